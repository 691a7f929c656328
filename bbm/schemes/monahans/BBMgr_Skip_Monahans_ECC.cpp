// "Skip With Monahans ECC" (192): despite its name a plain skip scheme. Each
// logical block goes to the next good physical block of its socket, the
// device's last m_blk_bad_max blocks are the skip room, and every page is
// the image's own; nothing is generated.
#include "bbm/schemes/skip/SkipStyleScheme.h"
#include "include/Kernel.h"

class BBMgr_Skip_Monahans_ECC : public SkipStyleScheme {
public:
    using SkipStyleScheme::SkipStyleScheme;
    ~BBMgr_Skip_Monahans_ECC() override { kern::dbg_printf("BBMgr_Skip_Monahans_ECC: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_Monahans_ECC>(params); }

    using SkipStyleScheme::BlockNumTranslate;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long start) override;
};

BB_SCHEME_REGISTER("Skip With Monahans ECC", 192, "..\\BBMgr_Skip_Monahans_ECC", BBMgr_Skip_Monahans_ECC::Construct);

namespace {

constexpr unsigned short kLineTranslateRange = 239;

} // namespace

void BBMgr_Skip_Monahans_ECC::BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long start)
{
    SkipWalk(blk, phys, start, (1u << kMaxSockets) - 1, kLineTranslateRange, _BBFileName);
}
