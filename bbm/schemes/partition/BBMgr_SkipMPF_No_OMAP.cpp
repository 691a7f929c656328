// "Skip with Partition style" (unique ID 149): up to 16 partitions given in
// pages by the "SMP Partition ..." features; the reserves of partitions 2 on
// leave the job, partition 1 and the blocks outside the partitions keep the
// host's selection, and no special-mark list is built.
//
// Partition 1's reserve stays in the job, so on a socket with bad blocks in
// partition 1 its last logical blocks map behind End, onto the blocks that
// follow (the first blocks of partition 2). Those pages are left out on that
// socket: writing them would program a block of the next partition twice.
#include "bbm/schemes/partition/SkipPartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_SkipMPF_No_OMAP : public SkipPartitionEngine<16> {
public:
    BBMgr_SkipMPF_No_OMAP(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_SkipMPF_No_OMAP() override { kern::dbg_printf("BBMgr_SkipMPF_No_OMAP: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_SkipMPF_No_OMAP>(params); }

    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
};

BB_SCHEME_REGISTER("Skip with Partition style", 149, "..\\BBMgr_Skip_Partition_NO_OMAP_boot",
                   BBMgr_SkipMPF_No_OMAP::Construct);

namespace {
const BBMgr_SkipMPF_No_OMAP::Style kStyle{_BBFileName, false, 1, false};
} // namespace

BBMgr_SkipMPF_No_OMAP::BBMgr_SkipMPF_No_OMAP(BB_SCHEME_CTOR_PARAMS) : SkipPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle)
{
}

void BBMgr_SkipMPF_No_OMAP::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                        unsigned char** data_p, ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    if (m_dwPartNum == 0 || m_dwBlockMap[0] == nullptr || blk >= m_dev_blocks || blk < m_dwPartStart[0] ||
        blk > m_dwPartEnd[0])
        return;
    bool overflow = false;
    for (int s = 0; s < kMaxSockets; ++s)
        overflow |= m_dwBlockMap[s][blk] > m_dwPartEnd[0];
    if (!overflow)
        return;
    unsigned char* page_p = data_p[0];
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s)
        data_p[s] = m_dwBlockMap[s][blk] > m_dwPartEnd[0] ? nullptr : page_p;
}
