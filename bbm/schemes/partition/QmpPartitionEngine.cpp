/*
 * Runs a scheme that keeps a table of P partitions and one logical-to-physical block map per
 * socket. Initialize reads the table, takes blocks without image data out of job list 1, allocates
 * the maps, checks the page size and prepares the special-mark list. The maps get their contents
 * later, when BadBlocksReadNotify has the bad blocks and calls MapBlocks; BlockNumTranslate then
 * looks blocks up in them. Table arrays, maps and mark list belong to the object, while texts and
 * options come from the Style.
 */
#include "bbm/schemes/partition/QmpPartitionEngine.h"

#include "bbm/schemes/partition/QmpDeselection.h"
#include "bbm/schemes/skip/SocketBlockMaps.h"

// Only the address of style is kept and later calls read through it, so the Style must outlive the
// engine.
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
    // The names are pointers into style.names, not copies. Without kNameTables, or with null
    // names, the pointers stay null.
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
    // Maps and list are given back here, while the base class part that the helpers receive
    // through *this still exists.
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
    // The order matters: the deselection takes its ranges from the table, so the table has to be
    // read first.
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
        // End is inclusive, so Start 4 and End 9 give Size 6. The size is set before
        // PartitionCheck runs, which can therefore rely on it.
        m_dwPartSize[k] = m_dwPartEnd[k] - m_dwPartStart[k] + 1;
        PartitionTable::EndCheck(*this, m_dwPartEnd[k], __LINE__, file);
        PartitionCheck(k);
    };
    const PartitionTable::Field start{"Start", m_dwPartStart}, end{"End", m_dwPartEnd},
        length{"Length", m_dwPartLength};
    // The extra field is read after Length and before after_each, so PartitionCheck(k) already
    // finds its value for partition k.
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
    // Widened before adding, so a large Length shows up as data past the device end instead of
    // wrapping to a low block.
    return uint64_t{m_dwPartStart[k]} + m_dwPartLength[k];
}

template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::DeselectAll()
{
    for (uint32_t b = 0; b < m_dev_blocks; ++b)
        m_flash_prog_api_p->SectorSelSet(1, b, 0);
}

// Selects count blocks from first, upward or downward, and drops those outside the device. With 8
// blocks, first 9 and count 4, the downward run skips 9 and 8 and selects 7 and 6.
template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::SelectRun(uint64_t first, uint64_t count, bool downward)
{
    for (uint64_t i = 0; i < count; ++i) {
        // Stops below block 0: first 2 with count 5 selects 2, 1, 0, and i = 3 would wrap the
        // subtraction.
        if (downward && i > first)
            return;
        const uint64_t b = downward ? first - i : first + i;
        if (b >= m_dev_blocks) {
            // Going down, later blocks may still fall inside the device; going up, none can.
            if (downward)
                continue;
            return;
        }
        m_flash_prog_api_p->SectorSelSet(1, static_cast<uint32_t>(b), 1);
    }
}

// Accepts every partition; PartitionTableRead calls it once per partition, after EndCheck.
template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::PartitionCheck(uint32_t)
{
}

// Every block that holds no image data leaves job list 1, by the QMP rule
// (QmpDeselection.h).
template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::DeselectOutsideData()
{
    QmpDeselection::OutsideData(
        *this, P, m_dwPartStart, [this](uint32_t k) { return DataStart(k); },
        [this](uint32_t k) { return DataEnd(k); }, m_dwPartGapBlks,
        {m_style_p->file, m_style_p->prefix, m_style_p->tail_deselect, m_style_p->commit});
}

template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::BlockMapsAllocate()
{
    PartitionMap::Allocate(*this, m_dwBlockMap, m_style_p->file);
}

template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::PageSizeCheck()
{
    // The list holds main-area sizes in bytes and ends with 0; a null list turns the check off. A
    // 1024-word main area of 2-byte words is compared as 2048.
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

// The list gets one entry per spare byte: 32 spare words of 2 bytes make 64 entries.
template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::SpecialBBmarkBuild()
{
    QmpSpecialBBmarkBuild(m_spare_sz_words * m_dev_word_size);
}

// With another page size the list stays null, so a later Initialize tries again. The qualified
// call runs this class's own build even when a derived class overrides it.
template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::UsualPagesSpecialBBmarkBuild()
{
    const uint64_t main_bytes = uint64_t{m_mainarea_sz_words} * m_dev_word_size;
    if (main_bytes == 512 || main_bytes == 2048 || main_bytes == 4096)
        QmpPartitionEngine::SpecialBBmarkBuild();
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

// Builds the list from a fixed layout chosen by word size. With optional set, a failed allocation
// ends quietly with no list, and it is tried before the width check; otherwise the width is
// checked first and MarkListAlloc does the allocation.
template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::FixedSpecialBBmarkBuild(const FixedMarkLayout& x8, const FixedMarkLayout& x16,
                                                                  bool optional)
{
    const bool width_known = m_dev_word_size == 1 || m_dev_word_size == 2;
    // An unknown width falls back to x8 here, which then only sets the size of the optional
    // allocation.
    const FixedMarkLayout& layout = m_dev_word_size == 2 ? x16 : x8;
    uint16_t* list = nullptr;
    if (optional) {
        list = SpecialMarkList::TryAlloc(*this, layout.entries);
        if (list == nullptr)
            return;
    }
    if (!width_known) {
        // In the optional case the list is already allocated and not yet owned by the member, so
        // it has to be freed before the error is raised.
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
    // Written after the marks, so it wins if a mark has the same index.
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
    // True from the base ends the notification before mapping, and the maps keep their earlier
    // contents.
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return MapBlocks();
}

// Fields not set here keep their defaults, so every partition is filled Up with no data offset.
// Start 10, End 14 and Length 4 give Size 5 and a reserve of 1; with block 11 bad, logical 10 to
// 14 take 10, 12, 13, 14 and 15. The pointers refer to the engine's own arrays, so the table must
// not outlive it.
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
    // One row of counts per socket index, each with P entries that Build rewrites.
    uint32_t* const counts[4] = {m_dwPartBadBlks[0], m_dwPartBadBlks[1], m_dwPartBadBlks[2], m_dwPartBadBlks[3]};
    return PartitionMap::Build(*this, m_dwBlockMap, counts, MapTable(), {m_style_p->file, m_style_p->socket_label});
}

// n counts from 0, so n = 0 is the partition the features call 1. The range test comes first to
// keep the array read in bounds.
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

// The engine keeps ownership and frees the list in its destructor, so callers must not free it.
// Null until a build has succeeded.
template <uint32_t P, bool kNameTables>
uint16_t* QmpPartitionEngine<P, kNameTables>::GetSpecialBBmark()
{
    return m_SpecialBBmark_p;
}

// The member definitions are in this source file, so another partition count needs its own
// instantiation here to link.
template class QmpPartitionEngine<16>;
template class QmpPartitionEngine<256, false>;
