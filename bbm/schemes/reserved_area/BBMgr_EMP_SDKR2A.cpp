// "EMP File System for SDKR2A" (unique ID 146): "Skip Bad Blocks" for a
// file system whose MBBS and IFBS blocks are blocks 0 and 1: a device on
// which either is bad is rejected. Factory marks are judged by the mark list
// 3, 3, 0, 0, 0, 3, 15 (the first, second and sixth spare word under the
// mask 0xFF00), the same on either bus.
#include "bbm/schemes/partition/SpecialMarkList.h"
#include "bbm/schemes/skip/SkipStyleScheme.h"
#include "include/Kernel.h"

class BBMgr_EMP_SDKR2A : public SkipMarkListScheme {
public:
    using SkipMarkListScheme::SkipMarkListScheme;
    ~BBMgr_EMP_SDKR2A() override { kern::dbg_printf("BBMgr_EMP_SDKR2A: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_EMP_SDKR2A>(params); }

    void Initialize() override;
    using SkipStyleScheme::BlockNumTranslate;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override { return 1; }
};

BB_SCHEME_REGISTER("EMP File System for SDKR2A", 146, "..\\BBMgr_EMP_SDKR2A.cpp", BBMgr_EMP_SDKR2A::Construct);

namespace {

constexpr uint16_t kMarks[] = {3, 3, 0, 0, 0, 3, 15};
// The list takes 18 bytes of host memory.
constexpr uint32_t kListEntries = 9;

} // namespace

void BBMgr_EMP_SDKR2A::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    SkipWalk(blk, phys, 0, (1u << kMaxSockets) - 1, 367, _BBFileName);
}

void BBMgr_EMP_SDKR2A::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_SpecialBBmark_p == nullptr &&
        (m_SpecialBBmark_p = SpecialMarkList::FixedBuild(*this, kMarks, kListEntries, _BBFileName)) == nullptr)
        return;
    if (m_dev_width_bits != 8 && m_dev_width_bits != 16)
        m_flash_prog_api_p->ExceptionThrow(553, 216, _BBFileName, "device\tdata width specified niether 16\tnor\t8!?");
}

bool BBMgr_EMP_SDKR2A::BadBlocksReadNotify()
{
    bool refused = BadBlockMgr::BadBlocksReadNotify();
    if (refused)
        return true;
    for (int s = 0; s < kMaxSockets; ++s)
        for (uint32_t k = 0; k < m_bad_blk_listed[s]; ++k) {
            const uint32_t b = m_bad_blk_list_p[s][k].dwBlkNum;
            if (b > 1)
                continue;
            PostF(b == 0 ? "\tMBBS block of DUT%d\tis bad\n" : "\tIFBS block of DUT%d\tis bad\n", s + 1);
            refused |= m_flash_prog_api_p->MisCompareReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0,
                                                            0) == 0;
        }
    return refused;
}
