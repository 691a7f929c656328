#include "bbm/schemes/partition/SkipPartitionEngine.h"

#include <algorithm>

#include "bbm/schemes/partition/SpecialMarkList.h"
#include "bbm/schemes/skip/SocketBlockMaps.h"

namespace {

// The "SMP" names of partitions 1 to N.
template <uint32_t N>
inline constexpr PartitionTable::NameTable<N> kSmpNames{"SMP"};

constexpr const char* kPartNumName = "SMP Partition Number";

// A page count in blocks, rounded up, without wrapping.
uint32_t BlocksRoundedUp(uint32_t pages, uint32_t per_block)
{
    return pages / per_block + (pages % per_block != 0 ? 1u : 0u);
}

} // namespace

template <uint32_t P>
SkipPartitionEngine<P>::SkipPartitionEngine(BB_SCHEME_CTOR_PARAMS, const Style& style)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS),
      m_dwPartStart{},
      m_dwPartEnd{},
      m_dwPartLength{},
      m_dwPartSize{},
      m_dwPartBadBlks{},
      m_dwPartNum(0),
      m_SpecialBBmark_p(nullptr),
      m_dwPartGapBlks{},
      m_dwBlockMap{},
      m_pPartNumName(kPartNumName),
      m_pPartLengthName{},
      m_pPartStartName{},
      m_pPartEndName{},
      m_style_p(&style)
{
    for (uint32_t k = 0; k < P; ++k) {
        m_pPartLengthName[k] = kSmpNames<P>.length[k];
        m_pPartStartName[k] = kSmpNames<P>.start[k];
        m_pPartEndName[k] = kSmpNames<P>.end[k];
    }
}

template <uint32_t P>
SkipPartitionEngine<P>::~SkipPartitionEngine()
{
    SocketBlockMaps::Release(*this, m_dwBlockMap);
    SpecialMarkList::Free(*this, m_SpecialBBmark_p);
    m_SpecialBBmark_p = nullptr;
}

template <uint32_t P>
void SkipPartitionEngine<P>::Initialize()
{
    BadBlockMgr::Initialize();
    PartitionTableRead();
    SchemeFeaturesRead();
    TableCheck();
    ReserveDeselect();
    if (m_style_p->deselect_outside)
        OutsideDeselect();
    m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
    BlockMapsAllocate();
    // Built once: a later initialisation keeps the list and reads no mark
    // feature again.
    if (m_style_p->mark_list && m_SpecialBBmark_p == nullptr)
        m_SpecialBBmark_p = SpecialMarkList::QmpBuild(*this, 64, m_style_p->file);
}

// The features hold pages; the partitions are kept in blocks.
template <uint32_t P>
void SkipPartitionEngine<P>::PartitionTableRead()
{
    const char* file = m_style_p->file;
    m_dwPartNum = 0;
    uint32_t count = 0;
    if (!SFValueGetPrivate(m_pPartNumName, &count, __LINE__, file))
        return;
    const uint32_t per_block = m_pages_per_blk;
    PartitionTable::Read(*this, "SMP", 1, count,
                         {{"Start", m_dwPartStart}, {"End", m_dwPartEnd}, {"Length", m_dwPartLength}}, __LINE__, file,
                         [&](uint32_t k) {
                             if (per_block == 0) {
                                 m_dwPartStart[k] = m_dwPartEnd[k] = m_dwPartLength[k] = kNoBlock;
                             } else {
                                 m_dwPartStart[k] /= per_block;
                                 m_dwPartEnd[k] /= per_block;
                                 m_dwPartLength[k] = BlocksRoundedUp(m_dwPartLength[k], per_block);
                             }
                             m_dwPartSize[k] = m_dwPartEnd[k] - m_dwPartStart[k] + 1;
                             PartitionTable::EndCheck(*this, m_dwPartEnd[k], __LINE__, file);
                         });
    // Kept only once the whole table is read: the arrays hold P partitions.
    m_dwPartNum = count;
}

// Every partition lies inside itself: it starts no later than it ends and
// holds no more data than blocks, so its reserve is Size - Length and never
// wraps. No two partitions share a block, so no reserve pass takes another
// partition's data out of the job; a style that walks the blocks outside the
// partitions needs them in ascending order as well.
template <uint32_t P>
void SkipPartitionEngine<P>::TableCheck()
{
    const char* file = m_style_p->file;
    for (uint32_t j = 0; j < m_dwPartNum; ++j) {
        const unsigned n = j + 1;
        if (m_dwPartStart[j] > m_dwPartEnd[j]) {
            RaiseF(553, __LINE__, file, "SMP Partition %u ends before it starts.", n);
            return;
        }
        if (m_dwPartLength[j] > m_dwPartSize[j]) {
            RaiseF(553, __LINE__, file, "SMP Partition %u Length of %u blocks exceeds its size of %u blocks.", n,
                   m_dwPartLength[j], m_dwPartSize[j]);
            return;
        }
        for (uint32_t k = 0; k < j; ++k) {
            if (m_dwPartStart[j] <= m_dwPartEnd[k] && m_dwPartStart[k] <= m_dwPartEnd[j]) {
                RaiseF(553, __LINE__, file, "SMP Partition %u overlaps SMP Partition %u.", n, k + 1);
                return;
            }
        }
        if (m_style_p->deselect_outside && j > 0 && m_dwPartStart[j] < m_dwPartStart[j - 1]) {
            RaiseF(553, __LINE__, file,
                   "SMP Partition %u lies below SMP Partition %u: list the partitions in ascending order.", n, j);
            return;
        }
    }
}

template <uint32_t P>
void SkipPartitionEngine<P>::DeselectDown(uint64_t lo, uint64_t hi)
{
    // Blocks past the device are no sectors of the job.
    hi = std::min<uint64_t>(hi, m_dev_blocks);
    for (uint64_t b = hi; b > lo; --b)
        m_flash_prog_api_p->SectorSelSet(1, static_cast<uint32_t>(b - 1), 0);
}

// The reserve of each partition (Start + Length to End) leaves the job,
// partitions from the last down, highest block first.
template <uint32_t P>
void SkipPartitionEngine<P>::ReserveDeselect()
{
    std::fill_n(m_dwPartGapBlks, P, 0u);
    for (uint32_t j = m_dwPartNum; j-- > m_style_p->first_reserve;) {
        m_dwPartGapBlks[j] = m_dwPartSize[j] - m_dwPartLength[j];
        DeselectDown(uint64_t{m_dwPartStart[j]} + m_dwPartLength[j], uint64_t{m_dwPartEnd[j]} + 1);
    }
}

// Every block below the first partition, between two partitions and after
// the last leaves the job, in ascending order.
template <uint32_t P>
void SkipPartitionEngine<P>::OutsideDeselect()
{
    uint32_t j = 0;
    for (uint64_t k = 0; k < m_dev_blocks; ++k) {
        if (j >= m_dwPartNum || k < m_dwPartStart[j]) {
            m_flash_prog_api_p->SectorSelSet(1, static_cast<uint32_t>(k), 0);
        } else {
            k = m_dwPartEnd[j];
            ++j;
        }
    }
}

template <uint32_t P>
void SkipPartitionEngine<P>::BlockMapsAllocate()
{
    PartitionMap::Allocate(*this, m_dwBlockMap, m_style_p->file);
}

template <uint32_t P>
void SkipPartitionEngine<P>::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    PartitionMap::Translate(*this, m_dwBlockMap, blk, phys, m_style_p->file);
}

template <uint32_t P>
uint32_t SkipPartitionEngine<P>::NumBlocksProgGet()
{
    return m_dev_blocks;
}

template <uint32_t P>
bool SkipPartitionEngine<P>::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return MapBlocks();
}

template <uint32_t P>
PartitionMap::Table SkipPartitionEngine<P>::MapTable()
{
    PartitionMap::Table t;
    t.count = m_dwPartNum;
    t.start = m_dwPartStart;
    t.end = m_dwPartEnd;
    t.length = m_dwPartLength;
    t.size = m_dwPartSize;
    // Every partition counts as used.
    t.unused_marker = false;
    return t;
}

template <uint32_t P>
bool SkipPartitionEngine<P>::MapBlocks()
{
    uint32_t* const counts[4] = {m_dwPartBadBlks[0], m_dwPartBadBlks[1], m_dwPartBadBlks[2], m_dwPartBadBlks[3]};
    return PartitionMap::Build(*this, m_dwBlockMap, counts, MapTable(), {m_style_p->file, "DUT"});
}

template <uint32_t P>
bool SkipPartitionEngine<P>::IsPartitionUsed(unsigned long n)
{
    return n < P && PartitionTable::IsUsed(m_dwPartStart[n]);
}

template <uint32_t P>
int SkipPartitionEngine<P>::HasSpecialBBmark()
{
    return m_style_p->mark_list ? 1 : 0;
}

template <uint32_t P>
uint16_t* SkipPartitionEngine<P>::GetSpecialBBmark()
{
    return m_SpecialBBmark_p;
}

template class SkipPartitionEngine<28>;
template class SkipPartitionEngine<16>;
