// "Techsonic Mode4 style" (unique ID 53): the Techsonic table page
// (TechsonicScheme.h) named "NAND128MMODE4" with an 8-bit count; the table
// block comes after the range (N = min(m_img_blocks, R) + 1).
#include "bbm/schemes/skip_bbt/TechsonicScheme.h"
#include "include/Kernel.h"

class BBMgr_MODE4 : public TechsonicScheme {
public:
    BBMgr_MODE4(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_MODE4() override { kern::dbg_printf("BBMgr_MODE4: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MODE4>(params); }
};

BB_SCHEME_REGISTER("Techsonic Mode4 style", 53, "..\\BBMgr_MODE4", BBMgr_MODE4::Construct);

namespace {
const TechsonicScheme::Style kStyle{_BBFileName, "NAND128MMODE4", false, false};
} // namespace

BBMgr_MODE4::BBMgr_MODE4(BB_SCHEME_CTOR_PARAMS) : TechsonicScheme(BB_SCHEME_CTOR_ARGS, kStyle) {}
