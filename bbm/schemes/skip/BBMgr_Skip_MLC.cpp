// "Skip Bad Blocks for MLC": "Skip Bad Blocks" placement; pages 2 to 5 (and 126,
// 127 on 128-page parts) of logical block 0 stay unwritten.
#include "bbm/schemes/skip/MLCBlock0PagesSkip.h"
#include "include/Kernel.h"

class BBMgr_Skip_MLC : public MLCBlock0PagesSkip {
public:
    BBMgr_Skip_MLC(BB_SCHEME_CTOR_PARAMS) : MLCBlock0PagesSkip(kMLCPages, BB_SCHEME_CTOR_ARGS) {}
    ~BBMgr_Skip_MLC() override { kern::dbg_printf("BBMgr_Skip_MLC: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_MLC>(params); }
};

BB_SCHEME_REGISTER("Skip Bad Blocks for MLC", 98, "..\\BBMgr_Skip_MLC", BBMgr_Skip_MLC::Construct);
