// "Multi bad block scheme multi partition style" (unique ID 243): up to 16
// partitions from the optional features "ALG_MBBS: Partition n Start /
// Length / Size" (n from 0; a partition missing any of the three is unused),
// in three ranges that handle bad blocks each their own way:
//   partitions 0 .. B0       a bad block is left out in place (its pages are
//                            not written on that socket, the good blocks
//                            keep their places);
//   partitions B0 + 1 .. B1  blocks go in pairs from each partition's Start,
//                            a pair with a bad block is left out whole (a
//                            last block without a partner stands alone);
//   the others               bad blocks are skipped as the QMP engine skips
//                            them;
// B0 and B1 from "ALG_MBBS: BBS 0 partition" and "ALG_MBBS: BBS 1 partition"
// (0 and 1 when absent). A range without a usable block, or a skipped
// partition with more bad blocks than Size - Length, fails the socket ("Not
// enough blocks in partition %d on SKT %d \n"). The blocks outside the
// partitions' data leave the job by the QMP rule; the QMP mark list is
// offered on main areas of 512, 2048 and 4096 bytes.
#include <algorithm>
#include <cstdio>

#include "bbm/schemes/partition/QmpDeselection.h"
#include "bbm/schemes/partition/QmpPartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_MBBS_MPF : public QmpPartitionEngine<16> {
public:
    BBMgr_MBBS_MPF(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_MBBS_MPF() override { kern::dbg_printf("BBMgr_MBBS_MPF: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MBBS_MPF>(params); }

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    // The map entry; a block left out in place is addressed on itself (its
    // pages carry no data there).
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    int BBMDisturbBlankCheck() override { return 1; }

    uint32_t m_dwBbsPartition[2] = {0, 1}; // the last partition of the first and of the second range

protected:
    void SpecialBBmarkBuild() override { UsualPagesSpecialBBmarkBuild(); }
    PartitionMap::Table MapTable() override;

private:
    static constexpr const char* kPrefix = "ALG_MBBS:";
    // Partition k of the first two ranges keeps its blocks in place.
    bool InPlace(uint32_t k) const { return k <= m_dwBbsPartition[1]; }
    void PartitionRead(uint32_t k);

    PartitionMap::Fill m_fill[16] = {};
};

BB_SCHEME_REGISTER("Multi bad block scheme multi partition style", 243, "..\\BBMgr_MBBS_MPF",
                   BBMgr_MBBS_MPF::Construct);

namespace {
const BBMgr_MBBS_MPF::Style kStyle{
    _BBFileName, "ALG_MBBS:", nullptr, "SKT ", nullptr, true, true,
};
} // namespace

BBMgr_MBBS_MPF::BBMgr_MBBS_MPF(BB_SCHEME_CTOR_PARAMS) : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle) {}

// ---------------------------------------------------------------------------
// Initialize
// ---------------------------------------------------------------------------

void BBMgr_MBBS_MPF::Initialize()
{
    BadBlockMgr::Initialize();
    std::fill_n(m_dwPartStart, kPartitions, PartitionTable::kUnused);
    std::fill_n(m_dwPartLength, kPartitions, PartitionTable::kUnused);
    std::fill_n(m_dwPartSize, kPartitions, PartitionTable::kUnused);
    PartitionTable::ReadOptional(*this, kPrefix, 0, kPartitions,
                                 {{"Start", m_dwPartStart}, {"Length", m_dwPartLength}, {"Size", m_dwPartSize}},
                                 __LINE__, _BBFileName, [&](uint32_t k) { PartitionRead(k); });

    char name[PartitionTable::kNameSize];
    for (uint32_t j = 0; j < 2; ++j) {
        std::snprintf(name, sizeof name, "ALG_MBBS: BBS %u partition", j);
        m_dwBbsPartition[j] = j;
        m_flash_prog_api_p->SFValueGet(name, &m_dwBbsPartition[j]);
        m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
        if (m_dwBbsPartition[j] >= kPartitions) {
            RaiseF(553, __LINE__, _BBFileName, "\"%s\" of %u names no partition (0 to 15)", name,
                   m_dwBbsPartition[j]);
            return;
        }
    }
    if (m_dwBbsPartition[0] > m_dwBbsPartition[1]) {
        RaiseF(553, __LINE__, _BBFileName,
               "\"ALG_MBBS: BBS 0 partition\" (%u) lies behind \"ALG_MBBS: BBS 1 partition\" (%u)",
               m_dwBbsPartition[0], m_dwBbsPartition[1]);
        return;
    }
    QmpDeselection::OutsideData(*this, kPartitions, m_dwPartStart, m_dwPartLength, m_dwPartGapBlks,
                                {_BBFileName, kPrefix, true, true, 0});
    BlockMapsAllocate();
    if (m_SpecialBBmark_p == nullptr)
        SpecialBBmarkBuild();
}

// A partition whose three features are all given is used; its End is
// Start + Size - 1. Each is checked against the one before it from
// partition 1 on, and against the device.
void BBMgr_MBBS_MPF::PartitionRead(uint32_t k)
{
    if (!PartitionTable::IsUsed(m_dwPartStart[k]) || !PartitionTable::IsUsed(m_dwPartLength[k]) ||
        !PartitionTable::IsUsed(m_dwPartSize[k])) {
        m_dwPartStart[k] = m_dwPartLength[k] = m_dwPartSize[k] = m_dwPartEnd[k] = PartitionTable::kUnused;
        return;
    }
    if (m_dwPartSize[k] < m_dwPartLength[k] || m_dwPartSize[k] == 0) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "Partition size too small for data.");
        return;
    }
    if (k >= 1 && m_dwPartStart[k] < uint64_t{m_dwPartStart[k - 1]} + m_dwPartSize[k - 1]) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "Partition overlap.");
        return;
    }
    const uint64_t end = uint64_t{m_dwPartStart[k]} + m_dwPartSize[k] - 1;
    if (end >= m_dev_blocks) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "Partition End Address exceeds device size.");
        return;
    }
    m_dwPartEnd[k] = static_cast<uint32_t>(end);
}

// ---------------------------------------------------------------------------
// The maps, the translation and the pages
// ---------------------------------------------------------------------------

PartitionMap::Table BBMgr_MBBS_MPF::MapTable()
{
    PartitionMap::Table t = QmpPartitionEngine::MapTable();
    for (uint32_t k = 0; k < kPartitions; ++k) {
        if (k <= m_dwBbsPartition[0])
            m_fill[k] = PartitionMap::Fill::LeftOut;
        else if (k <= m_dwBbsPartition[1])
            m_fill[k] = PartitionMap::Fill::PairsLeftOut;
        else
            m_fill[k] = PartitionMap::Fill::Up;
    }
    t.fill = m_fill;
    return t;
}

void BBMgr_MBBS_MPF::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    QmpPartitionEngine::BlockNumTranslate(blk, phys);
    for (uint32_t k = 0; k < kPartitions; ++k) {
        if (!InPlace(k) || !IsPartitionUsed(k) || blk < m_dwPartStart[k] || blk > m_dwPartEnd[k])
            continue;
        for (int s = 0; s < kMaxSockets; ++s)
            if (phys[s] == kNoBlock)
                phys[s] = blk;
        return;
    }
}

void BBMgr_MBBS_MPF::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                 ImagePageInfo& ipi)
{
    mode = DATA_MODE_COMMON;
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    if (blk >= m_dev_blocks)
        return;
    for (int s = 0; s < kMaxSockets; ++s) {
        if (m_dwBlockMap[s] && m_dwBlockMap[s][blk] == kNoBlock) {
            mode = DATA_MODE_PER_SOCKET;
            data_p[s] = nullptr;
        }
    }
}
