// "Skip bad blocks MLC2": "Skip Bad Blocks" placement; pages 4 to 9 (and 126,
// 127 on 128-page parts) of logical block 0 stay unwritten.
#include "bbm/schemes/skip/MLCBlock0PagesSkip.h"
#include "include/Kernel.h"

class BBMgr_Skip_MLC2 : public MLCBlock0PagesSkip {
public:
    BBMgr_Skip_MLC2(BB_SCHEME_CTOR_PARAMS) : MLCBlock0PagesSkip(kMLC2Pages, BB_SCHEME_CTOR_ARGS) {}
    ~BBMgr_Skip_MLC2() override { kern::dbg_printf("BBMgr_Skip_MLC2: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_MLC2>(params); }
};

BB_SCHEME_REGISTER("Skip bad blocks MLC2", 138, "..\\BBMgr_Skip_MLC2", BBMgr_Skip_MLC2::Construct);
