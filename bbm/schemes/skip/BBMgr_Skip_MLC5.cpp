// "Skip bad blocks MLC5": "Skip Bad Blocks" placement; the same pages of
// logical block 0 as "Skip bad blocks MLC2" stay unwritten.
#include "bbm/schemes/skip/MLCBlock0PagesSkip.h"
#include "include/Kernel.h"

class BBMgr_Skip_MLC5 : public MLCBlock0PagesSkip {
public:
    BBMgr_Skip_MLC5(BB_SCHEME_CTOR_PARAMS) : MLCBlock0PagesSkip(kMLC2Pages, BB_SCHEME_CTOR_ARGS) {}
    ~BBMgr_Skip_MLC5() override { kern::dbg_printf("BBMgr_Skip_MLC5: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_MLC5>(params); }
};

BB_SCHEME_REGISTER("Skip bad blocks MLC5", 186, "..\\BBMgr_Skip_MLC5", BBMgr_Skip_MLC5::Construct);
