// "RBALGE22" (unique ID 280): "RBALGE25" on a device of at least 3,968
// blocks, its reserved area from block 3968, its map area from 3952.
#include "bbm/schemes/reserved_area/BBMgr_RBA_LGE25.h"
#include "include/Kernel.h"

class BBMgrRBALGE22 : public BBMgrRBALGE25 {
public:
    BBMgrRBALGE22(BB_SCHEME_CTOR_PARAMS);
    ~BBMgrRBALGE22() override { kern::dbg_printf("BBMgrRBALGE22: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgrRBALGE22>(params); }

    void Initialize() override { LayoutInitialize({3968, 3952, 3953, 3952, {261, 264, 267, 270}}); }
};

BB_SCHEME_REGISTER("RBALGE22", 280, "..\\BBMgr_RBA_LGE22.cpp", BBMgrRBALGE22::Construct);

BBMgrRBALGE22::BBMgrRBALGE22(BB_SCHEME_CTOR_PARAMS) : BBMgrRBALGE25(BB_SCHEME_CTOR_ARGS, _BBFileName) {}
