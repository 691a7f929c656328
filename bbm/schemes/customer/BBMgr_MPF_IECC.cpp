// "MPF IECC" (unique ID 257): the controller-ECC partition template without a
// table (ControllerEccPartition.h: the 16 QMP partitions checked as they are
// read, only the data of the partitions up to the last used one in the job,
// bad blocks skipped inside each partition and every other block on itself,
// the 64-entry mark list offered to the scan, 552 for a block past the
// device), whose blocks from "Internal ECC Starting Block #" on are
// programmed and verified with the device's on-chip ECC on (slot 39 answers
// 15 there, 0 below). Without the feature the boundary is the device's end:
// on-chip ECC stays off.
//
// After each scan it lists, per active socket, the partitions ("Skt P StartB
// EndB Size BB") and, per socket, where each bad block's logical block went
// ("SKT:%d, Blocks mapped %d --> %d"). The table-style scan reads page 0 of
// the last four blocks and analyses nothing (the engine falls back as "bad
// block detection" says).
#include "bbm/schemes/controller_ecc/ControllerEccPartition.h"
#include "include/Kernel.h"

class BBMgr_MPF_IECC : public ControllerEccPartition {
public:
    BBMgr_MPF_IECC(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_MPF_IECC() override { kern::dbg_printf("BBMgr_MPF_IECC: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MPF_IECC>(params); }

    void Initialize() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;
    int BB_TableGetNumPages() override { return BadBlockMgr::BB_TableGetNumPages(); }
    int QueryExpOnChipECCState(int blk) override;

    uint32_t m_dwIntEccStartBlock = 0; // the boundary block

protected:
    // The template's checks, and a used partition without an End.
    void PartitionCheck(uint32_t k) override;
};

BB_SCHEME_REGISTER("MPF IECC", 257, "..\\BBMgr_MPF_IECC", BBMgr_MPF_IECC::Construct);

namespace {
const ControllerEccPartition::Style kStyle = ControllerEccPartition::TemplateStyle(_BBFileName);
const ControllerEccPartition::EccStyle kEccStyle{
    .name = "BBMgr_MPF_IECC",
    .table = nullptr,
    .setting = "Internal ECC Starting Block #",
};
} // namespace

BBMgr_MPF_IECC::BBMgr_MPF_IECC(BB_SCHEME_CTOR_PARAMS) : ControllerEccPartition(BB_SCHEME_CTOR_ARGS, kStyle, kEccStyle)
{
}

void BBMgr_MPF_IECC::Initialize()
{
    m_dwDebugMsg = 1;
    m_flash_prog_api_p->SFValueGet("Debug Messages in Eventlog", &m_dwDebugMsg);
    m_dwIntEccStartBlock = m_dev_blocks;
    m_flash_prog_api_p->SFValueGet(kEccStyle.setting, &m_dwIntEccStartBlock);
    PostF("BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d", "Jan 30 2017", "23:59:20",
          static_cast<int>(m_dwIntEccStartBlock), static_cast<int>(m_dwDebugMsg));
    BadBlockMgr::Initialize();
    BuffersAllocate();
    PartitionsRead();
    SelectPartitionData();
    MapsAllocate();
    if (m_SpecialBBmark_p == nullptr)
        SpecialBBmarkBuild();
}

void BBMgr_MPF_IECC::PartitionCheck(uint32_t k)
{
    // Without an End the partition would pass every check and select its
    // data wherever they run.
    if (IsPartitionUsed(k) && m_dwPartEnd[k] == PartitionTable::kUnused) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "Partition End Address exceeds device size.");
        return;
    }
    ControllerEccPartition::PartitionCheck(k);
}

void BBMgr_MPF_IECC::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                 ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
}

bool BBMgr_MPF_IECC::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    const bool refused = MapBlocks();
    const unsigned active = ActiveSocketMask();
    for (int s = kMaxSockets; s-- > 0;)
        if (active & (1u << s))
            for (uint32_t p = 0; p < m_dwNumParts; ++p)
                PrintPartitionTable(s, p);
    for (int s = kMaxSockets; s-- > 0;) {
        const BadBlkTable* list = m_bad_blk_list_p[s];
        const uint32_t* map = m_dwBlockMap[s];
        for (uint32_t k = 0; list && map && k < m_bad_blk_listed[s]; ++k) {
            const uint32_t b = list[k].dwBlkNum;
            if (b < m_dev_blocks)
                PostF("SKT:%d, Blocks mapped %d --> %d", static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(b),
                      static_cast<int>(map[b]));
        }
    }
    return refused;
}

int BBMgr_MPF_IECC::QueryExpOnChipECCState(int blk)
{
    return static_cast<uint32_t>(blk) < m_dwIntEccStartBlock ? 0 : 15;
}
