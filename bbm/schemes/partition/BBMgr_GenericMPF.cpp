#include "bbm/schemes/partition/BBMgr_GenericMPF.h"

#include "include/Kernel.h"

BB_SCHEME_REGISTER("Generic Multiple Partition", 116, "..\\BBMgr_GenericMPF", BBMgr_GenericMPF::Construct);

namespace {
// The deselection flags of the style are unused: Initialize builds the job
// list itself.
const BBMgr_GenericMPF::Style kStyle{
    _BBFileName, "QMP", &PartitionTable::kQmpNames, "DUT", nullptr, false, false,
};
} // namespace

BBMgr_GenericMPF::BBMgr_GenericMPF(BB_SCHEME_CTOR_PARAMS) : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle) {}

BBMgr_GenericMPF::~BBMgr_GenericMPF() { kern::dbg_printf("BBMgr_GenericMPF: dtor\n"); }

BadBlockMgr* BBMgr_GenericMPF::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_GenericMPF>(params);
}

void BBMgr_GenericMPF::Initialize()
{
    BadBlockMgr::Initialize();
    PostF("Generic Multiple Partition was built on %s %s", __DATE__, __TIME__);
    PartitionTableRead();
    SelectPartitionData();
    BlockMapsAllocate();
    if (m_SpecialBBmark_p == nullptr) {
        // c, 0, 0, 0, 0, c, 15 in an 18-byte allocation; without the memory
        // the set-up ends here, with no list.
        const FixedMarkLayout layout{9, 6, {0, 5}, 2};
        FixedSpecialBBmarkBuild(layout, layout, true);
    }
}

void BBMgr_GenericMPF::SelectPartitionData()
{
    DeselectAll();

    for (uint32_t k = 0; k < kPartitions; ++k) {
        if (!IsPartitionUsed(k))
            continue;
        const uint32_t start = m_dwPartStart[k];
        if (static_cast<int32_t>(start) < 0 || start > m_dev_blocks) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_style_p->file,
                                               "Partition Start Address is invalid value.");
            return;
        }
        // The end of the data in 64 bits: a Length that wraps the 32-bit sum
        // round to a small block would otherwise pass and select nothing.
        const uint64_t data_end = uint64_t{start} + m_dwPartLength[k];
        if (static_cast<int32_t>(static_cast<uint32_t>(data_end)) < 0 || data_end > m_dev_blocks) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_style_p->file, "Partition Length is invalid value.");
            return;
        }
        // Two partitions whose data share blocks would map two logical blocks
        // onto one physical block on a socket with bad blocks in the first:
        // one of them would be programmed over the other.
        for (uint32_t j = 0; j < k; ++j) {
            const uint64_t other_end = uint64_t{m_dwPartStart[j]} + m_dwPartLength[j];
            if (IsPartitionUsed(j) && start < other_end && m_dwPartStart[j] < data_end) {
                RaiseF(553, __LINE__, m_style_p->file, "QMP Partition %u overlaps QMP Partition %u.", k + 1, j + 1);
                return;
            }
        }
        SelectRun(start, data_end - start);
    }
    m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
}

int BBMgr_GenericMPF::HasSpecialBBmark() { return m_mainarea_sz_words <= 512 ? 1 : 0; }
