// "Harman Multiple Partition V2 style" (unique ID 221): the partition layout
// of "Harman Multiple Partition style" (every page size, a 64-entry mark
// list, "DUT<n>" for a socket short of blocks), where partitions from the
// fifth on may end their data inside their last data block: with more than
// four partitions used in a row from partition 1, each of partitions 5 on
// has a count of valid pages from its first block ("QMP Partition <n>
// validpagecnt", required), and the pages of its last data block behind
// that count are left out of program, verify and blank check (they stay
// erased). A read takes every page.
#include <algorithm>

#include "bbm/schemes/partition/QmpPartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_HarmanMPF_V2 : public QmpPartitionEngine<16> {
public:
    BBMgr_HarmanMPF_V2(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_HarmanMPF_V2() override { kern::dbg_printf("BBMgr_HarmanMPF_V2: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_HarmanMPF_V2>(params); }

    void Initialize() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    void PageDataGetRead(unsigned long blk, unsigned long page, unsigned char*& data_p, ImagePageInfo& ipi) override;

    // Valid pages of partition n (index from 0) counted from its first
    // block; read for partitions 5 to m_dwNumPartUsed only.
    uint32_t m_dwPartValidPages[kPartitions] = {};
    // Partitions used in a row from partition 1.
    uint32_t m_dwNumPartUsed = 0;

protected:
    void SpecialBBmarkBuild() override { QmpSpecialBBmarkBuild(64); }

private:
    // Partitions 1 to 4 are never shortened.
    static constexpr uint32_t kFirstCounted = 4;

    void ValidPagesRead();
    // Page `page` of logical block `blk` lies behind the valid pages of the
    // partition whose last data block `blk` is.
    bool PastValidPages(unsigned long blk, unsigned long page) const;
};

BB_SCHEME_REGISTER("Harman Multiple Partition V2 style", 221, "..\\BBMgr_HarmanMPF_V2",
                   BBMgr_HarmanMPF_V2::Construct);

namespace {
const BBMgr_HarmanMPF_V2::Style kStyle{
    _BBFileName, "QMP", &PartitionTable::kQmpNames, "DUT", nullptr, true, true,
};
} // namespace

BBMgr_HarmanMPF_V2::BBMgr_HarmanMPF_V2(BB_SCHEME_CTOR_PARAMS) : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle) {}

// The engine's steps, with the valid-page counts read once the table is
// read and checked.
void BBMgr_HarmanMPF_V2::Initialize()
{
    BadBlockMgr::Initialize();
    PartitionTableRead();
    ValidPagesRead();
    DeselectOutsideData();
    BlockMapsAllocate();
    PageSizeCheck();
    if (m_SpecialBBmark_p == nullptr)
        SpecialBBmarkBuild();
}

void BBMgr_HarmanMPF_V2::ValidPagesRead()
{
    m_dwNumPartUsed = 0;
    while (m_dwNumPartUsed < kPartitions && IsPartitionUsed(m_dwNumPartUsed))
        ++m_dwNumPartUsed;
    std::fill(std::begin(m_dwPartValidPages), std::end(m_dwPartValidPages), 0u);
    char name[PartitionTable::kNameSize];
    for (uint32_t k = kFirstCounted; k < m_dwNumPartUsed; ++k) {
        PartitionTable::FeatureName(name, sizeof name, m_style_p->prefix, k + 1, "validpagecnt");
        if (!SFValueGetPrivate(name, &m_dwPartValidPages[k], __LINE__, _BBFileName))
            return;
    }
}

bool BBMgr_HarmanMPF_V2::PastValidPages(unsigned long blk, unsigned long page) const
{
    for (uint32_t k = kFirstCounted; k < m_dwNumPartUsed; ++k) {
        const uint32_t length = m_dwPartLength[k];
        // A partition without data blocks has no last data block: Start + 0
        // - 1 would be the block below it, another partition's.
        if (length == 0)
            continue;
        if (blk != uint64_t{m_dwPartStart[k]} + length - 1)
            continue;
        // The valid pages that fall in the last data block, as the count
        // goes: wrapped (a count short of the blocks before) it keeps the
        // whole block.
        const uint32_t kept = m_dwPartValidPages[k] - (length - 1) * m_pages_per_blk;
        if (page > kept && page < m_pages_per_blk)
            return true;
    }
    return false;
}

void BBMgr_HarmanMPF_V2::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                     unsigned char** data_p, ImagePageInfo& ipi)
{
    mode = DATA_MODE_COMMON;
    if (PastValidPages(blk, page)) {
        std::fill_n(data_p, kMaxSockets, nullptr);
        return;
    }
    ImagePageGet(blk, page, data_p, ipi, _BBFileName);
}

void BBMgr_HarmanMPF_V2::PageDataGetRead(unsigned long blk, unsigned long page, unsigned char*& data_p,
                                         ImagePageInfo& ipi)
{
    unsigned char* pointers[kMaxSockets] = {};
    ImagePageGet(blk, page, pointers, ipi, _BBFileName);
    data_p = pointers[0];
}
