#include "bbm/schemes/partition/QmpPartitionEngine.h"

#include "bbm/schemes/skip/SocketBlockMaps.h"

template <uint32_t P, bool kNameTables>
QmpPartitionEngine<P, kNameTables>::QmpPartitionEngine(BB_SCHEME_CTOR_PARAMS, const Style& style)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS),
      m_dwPartStart{},
      m_dwPartEnd{},
      m_dwPartLength{},
      m_dwPartSize{},
      m_dwPartBadBlks{},
      m_SpecialBBmark_p(nullptr),
      m_dwPartGapBlks{},
      m_dwBlockMap{},
      m_pPartLengthName{},
      m_pPartStartName{},
      m_pPartEndName{},
      m_style_p(&style)
{
    if constexpr (kNameTables) {
        if (style.names) {
            for (uint32_t k = 0; k < P; ++k) {
                m_pPartLengthName[k] = style.names->length[k];
                m_pPartStartName[k] = style.names->start[k];
                m_pPartEndName[k] = style.names->end[k];
            }
        }
    }
}

template <uint32_t P, bool kNameTables>
QmpPartitionEngine<P, kNameTables>::~QmpPartitionEngine()
{
    SocketBlockMaps::Release(*this, m_dwBlockMap);
    MarkListFree(m_SpecialBBmark_p);
    m_SpecialBBmark_p = nullptr;
}

// ---------------------------------------------------------------------------
// Initialize and its steps
// ---------------------------------------------------------------------------

template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::Initialize()
{
    BadBlockMgr::Initialize();
    PartitionTableRead();
    DeselectOutsideData();
    BlockMapsAllocate();
    PageSizeCheck();
    // Built once: a later initialisation keeps the list and reads no mark
    // feature again.
    if (m_SpecialBBmark_p == nullptr)
        SpecialBBmarkBuild();
}

template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::PartitionTableRead(const PartitionTable::Field* extra)
{
    const char* file = m_style_p->file;
    auto after_each = [&](uint32_t k) {
        m_dwPartSize[k] = m_dwPartEnd[k] - m_dwPartStart[k] + 1;
        PartitionTable::EndCheck(*this, m_dwPartEnd[k], __LINE__, file);
        PartitionCheck(k);
    };
    const PartitionTable::Field start{"Start", m_dwPartStart}, end{"End", m_dwPartEnd},
        length{"Length", m_dwPartLength};
    if (extra)
        PartitionTable::Read(*this, m_style_p->prefix, 1, P, {start, end, length, *extra}, __LINE__, file, after_each);
    else
        PartitionTable::Read(*this, m_style_p->prefix, 1, P, {start, end, length}, __LINE__, file, after_each);
}

template <uint32_t P, bool kNameTables>
uint64_t QmpPartitionEngine<P, kNameTables>::DataStart(uint32_t k) const
{
    return m_dwPartStart[k];
}

template <uint32_t P, bool kNameTables>
uint64_t QmpPartitionEngine<P, kNameTables>::DataEnd(uint32_t k) const
{
    return uint64_t{m_dwPartStart[k]} + m_dwPartLength[k];
}

template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::DeselectAll()
{
    for (uint32_t b = 0; b < m_dev_blocks; ++b)
        m_flash_prog_api_p->SectorSelSet(1, b, 0);
}

template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::SelectRun(uint64_t first, uint64_t count, bool downward)
{
    for (uint64_t i = 0; i < count; ++i) {
        if (downward && i > first)
            return;
        const uint64_t b = downward ? first - i : first + i;
        if (b >= m_dev_blocks) {
            if (downward)
                continue;
            return;
        }
        m_flash_prog_api_p->SectorSelSet(1, static_cast<uint32_t>(b), 1);
    }
}

template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::PartitionCheck(uint32_t)
{
}

template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::DeselectRange(uint64_t lo, uint64_t hi)
{
    // Highest first, one call a block.
    for (uint64_t b = hi; b > lo; --b)
        m_flash_prog_api_p->SectorSelSet(1, static_cast<uint32_t>(b - 1), 0);
}

// Every block that holds no image data leaves job list 1: the blocks below
// each used partition down to the data of the one before it, and the blocks
// behind the data of the last used partition. The scheme never selects.
//
// All bounds are taken in 64 bits, and the whole table is checked before the
// first block is deselected. A table whose partitions overlap, come out of
// order, follow an unused partition or run past the device would make a gap
// negative or place it outside the device; such a table is refused rather
// than deselecting other partitions' data or blocks the device does not have.
template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::DeselectOutsideData()
{
    const char* file = m_style_p->file;
    const char* prefix = m_style_p->prefix;
    const uint64_t dev = m_dev_blocks;
    auto data_end = [&](uint32_t k) { return DataEnd(k); };

    // The blocks [lo, hi) of each pass, and the tail behind partition P.
    struct Pass {
        uint64_t lo = 0, hi = 0;
    };
    Pass passes[P];
    Pass tail;
    for (uint32_t k = P; k-- > 0;) {
        const unsigned n = k + 1; // partition number as the features count it
        Pass& pass = passes[k];
        if (IsPartitionUsed(k)) {
            if (k == P - 1 && m_style_p->tail_deselect) {
                tail = {data_end(k), dev};
                if (tail.lo > tail.hi) {
                    RaiseF(553, __LINE__, file, "The data of %s Partition %u runs past the device end.", prefix, n);
                    return;
                }
            }
            pass.hi = DataStart(k);
            if (k > 0) {
                if (!IsPartitionUsed(k - 1)) {
                    RaiseF(553, __LINE__, file, "%s Partition %u is used, but partition %u before it is not.", prefix,
                           n, n - 1);
                    return;
                }
                pass.lo = data_end(k - 1);
                if (pass.lo > pass.hi) {
                    RaiseF(553, __LINE__, file, "%s Partition %u starts inside the data of partition %u.", prefix, n,
                           n - 1);
                    return;
                }
            }
            if (pass.hi > dev && pass.lo < pass.hi) {
                RaiseF(553, __LINE__, file, "%s Partition %u starts beyond the device end.", prefix, n);
                return;
            }
        } else if (k > 0 && IsPartitionUsed(k - 1)) {
            pass = {data_end(k - 1), dev};
            if (pass.lo > pass.hi) {
                RaiseF(553, __LINE__, file, "The data of %s Partition %u runs past the device end.", prefix, n - 1);
                return;
            }
        }
    }

    for (uint32_t k = P; k-- > 0;) {
        if (k == P - 1)
            DeselectRange(tail.lo, tail.hi);
        m_dwPartGapBlks[k] = static_cast<uint32_t>(passes[k].hi - passes[k].lo);
        DeselectRange(passes[k].lo, passes[k].hi);
        if (m_style_p->commit)
            m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
    }
}

template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::BlockMapsAllocate()
{
    PartitionMap::Allocate(*this, m_dwBlockMap, m_style_p->file);
}

template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::PageSizeCheck()
{
    const uint32_t* sizes = m_style_p->page_sizes;
    if (sizes == nullptr)
        return;
    const uint64_t main_bytes = uint64_t{m_dev_word_size} * m_mainarea_sz_words;
    for (; *sizes != 0; ++sizes)
        if (main_bytes == *sizes)
            return;
    m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_style_p->file, "Page Size is not supported");
}

// ---------------------------------------------------------------------------
// Special-mark code lists
// ---------------------------------------------------------------------------

template <uint32_t P, bool kNameTables>
uint16_t* QmpPartitionEngine<P, kNameTables>::MarkListAlloc(uint32_t entries)
{
    return SpecialMarkList::Alloc(*this, entries, m_style_p->file);
}

template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::MarkListFree(uint16_t* list)
{
    SpecialMarkList::Free(*this, list);
}

template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::SpecialBBmarkBuild()
{
    QmpSpecialBBmarkBuild(m_spare_sz_words * m_dev_word_size);
}

// The list is assigned only when it is complete, so that a refused set-up
// leaves no half-built list for the next initialisation to keep.
template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::QmpSpecialBBmarkBuild(uint32_t entries,
                                                                const SpecialMarkList::QmpRule& rule)
{
    if (uint16_t* list = SpecialMarkList::QmpBuild(*this, entries, m_style_p->file, rule))
        m_SpecialBBmark_p = list;
}

template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::FixedSpecialBBmarkBuild(const FixedMarkLayout& x8, const FixedMarkLayout& x16,
                                                                  bool optional)
{
    const bool width_known = m_dev_word_size == 1 || m_dev_word_size == 2;
    const FixedMarkLayout& layout = m_dev_word_size == 2 ? x16 : x8;
    uint16_t* list = nullptr;
    if (optional) {
        list = SpecialMarkList::TryAlloc(*this, layout.entries);
        if (list == nullptr)
            return;
    }
    if (!width_known) {
        MarkListFree(list);
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_style_p->file,
                                           "device data width specified niether 16 nor 8!?");
        return;
    }
    const uint16_t code = m_dev_word_size == 1 ? 3 : 1;
    if (list == nullptr)
        list = MarkListAlloc(layout.entries);
    if (list == nullptr)
        return;
    for (uint32_t i = 0; i < layout.mark_count; ++i)
        list[layout.marks[i]] = code;
    list[layout.end] = 15;
    m_SpecialBBmark_p = list;
}

// ---------------------------------------------------------------------------
// Translation and the maps
// ---------------------------------------------------------------------------

template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    PartitionMap::Translate(*this, m_dwBlockMap, blk, phys, m_style_p->file);
}

template <uint32_t P, bool kNameTables>
uint32_t QmpPartitionEngine<P, kNameTables>::NumBlocksProgGet()
{
    return m_dev_blocks;
}

template <uint32_t P, bool kNameTables>
bool QmpPartitionEngine<P, kNameTables>::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return MapBlocks();
}

template <uint32_t P, bool kNameTables>
PartitionMap::Table QmpPartitionEngine<P, kNameTables>::MapTable()
{
    PartitionMap::Table t;
    t.count = P;
    t.start = m_dwPartStart;
    t.end = m_dwPartEnd;
    t.length = m_dwPartLength;
    t.size = m_dwPartSize;
    return t;
}

template <uint32_t P, bool kNameTables>
bool QmpPartitionEngine<P, kNameTables>::MapBlocks()
{
    uint32_t* const counts[4] = {m_dwPartBadBlks[0], m_dwPartBadBlks[1], m_dwPartBadBlks[2], m_dwPartBadBlks[3]};
    return PartitionMap::Build(*this, m_dwBlockMap, counts, MapTable(), {m_style_p->file, m_style_p->socket_label});
}

template <uint32_t P, bool kNameTables>
bool QmpPartitionEngine<P, kNameTables>::IsPartitionUsed(unsigned long n)
{
    return n < P && PartitionTable::IsUsed(m_dwPartStart[n]);
}

template <uint32_t P, bool kNameTables>
int QmpPartitionEngine<P, kNameTables>::HasSpecialBBmark()
{
    return 1;
}

template <uint32_t P, bool kNameTables>
uint16_t* QmpPartitionEngine<P, kNameTables>::GetSpecialBBmark()
{
    return m_SpecialBBmark_p;
}

template class QmpPartitionEngine<16>;
template class QmpPartitionEngine<256, false>;
