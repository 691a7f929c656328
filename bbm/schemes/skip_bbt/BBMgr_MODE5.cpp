// "Techsonic Mode5 style" (unique ID 72): the Techsonic table page
// (TechsonicScheme.h) named "NAND002GMODE5" with a 16-bit count; with a
// programming range shorter than R the table takes its last block; block
// N - 1 is selected in job lists 1 and 0.
#include "bbm/schemes/skip_bbt/TechsonicScheme.h"
#include "include/Kernel.h"

class BBMgr_MODE5 : public TechsonicScheme {
public:
    BBMgr_MODE5(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_MODE5() override { kern::dbg_printf("BBMgr_MODE5: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MODE5>(params); }
};

BB_SCHEME_REGISTER("Techsonic Mode5 style", 72, "..\\BBMgr_MODE5", BBMgr_MODE5::Construct);

namespace {
const TechsonicScheme::Style kStyle{_BBFileName, "NAND002GMODE5", true, true};
} // namespace

BBMgr_MODE5::BBMgr_MODE5(BB_SCHEME_CTOR_PARAMS) : TechsonicScheme(BB_SCHEME_CTOR_ARGS, kStyle) {}
