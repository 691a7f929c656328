#include "bbm/schemes/partition/QmpPartitionEngine.h"

#include <algorithm>
#include <cstring>

#include "frame/LM_Phapi.h"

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
    for (uint32_t*& map : m_dwBlockMap) {
        if (map)
            m_flash_prog_api_p->MemFree(map);
        map = nullptr;
    }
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
void QmpPartitionEngine<P, kNameTables>::PartitionTableRead()
{
    const char* file = m_style_p->file;
    PartitionTable::Read(*this, m_style_p->prefix, 1, P,
                         {{"Start", m_dwPartStart}, {"End", m_dwPartEnd}, {"Length", m_dwPartLength}}, __LINE__,
                         file, [&](uint32_t k) {
                             m_dwPartSize[k] = m_dwPartEnd[k] - m_dwPartStart[k] + 1;
                             PartitionTable::EndCheck(*this, m_dwPartEnd[k], __LINE__, file);
                         });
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
    auto data_end = [&](uint32_t k) { return uint64_t{m_dwPartStart[k]} + m_dwPartLength[k]; };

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
            pass.hi = m_dwPartStart[k];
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
    const uint64_t bytes = uint64_t{m_dev_blocks} * sizeof(uint32_t);
    for (uint32_t*& map : m_dwBlockMap) {
        if (map)
            continue;
        void* memory = bytes <= 0xFFFFFFFFu ? m_flash_prog_api_p->MemAlloc(static_cast<uint32_t>(bytes)) : nullptr;
        if (memory == nullptr) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_style_p->file, "Not enough host memory for the block maps");
            return;
        }
        map = static_cast<uint32_t*>(memory);
        // No physical block until the first scan maps the partitions.
        std::fill_n(map, m_dev_blocks, kNoBlock);
    }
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
    void* memory = m_flash_prog_api_p->MemAlloc(entries * 2u);
    if (memory == nullptr) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_style_p->file,
                                           "Not enough host memory for the special bad block mark list");
        return nullptr;
    }
    auto* list = static_cast<uint16_t*>(memory);
    std::fill_n(list, entries, uint16_t{0});
    return list;
}

template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::MarkListFree(uint16_t* list)
{
    if (list)
        m_flash_prog_api_p->MemFree(list);
}

template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::SpecialBBmarkBuild()
{
    QmpSpecialBBmarkBuild(m_spare_sz_words * m_dev_word_size);
}

// The list is assigned only when it is complete, so that a refused set-up
// leaves no half-built list for the next initialisation to keep.
template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::QmpSpecialBBmarkBuild(uint32_t entries)
{
    const char* file = m_style_p->file;
    // At least the end code, even without a spare area.
    const uint32_t count = std::max<uint32_t>(entries, 1);
    const uint32_t end = count - 1;
    uint16_t* list = MarkListAlloc(count);
    if (list == nullptr)
        return;
    list[end] = 15;

    uint32_t valid = 0;
    uint32_t offset = 0;
    uint32_t masks = 0;
    m_flash_prog_api_p->SFValueGet("Special BB Mark Valid", &valid);
    m_flash_prog_api_p->SFValueGet("Bad Block Marker Offset", &offset);
    m_flash_prog_api_p->SFValueGet("Bad Block Mark Masks", &masks);

    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        MarkListFree(list);
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, file, "device data width specified niether 16 nor 8!?");
        return;
    }
    // The offset indexes the list: on or past the end code it would end the
    // list early or write outside it.
    if (valid && offset >= end) {
        MarkListFree(list);
        RaiseF(553, __LINE__, file,
               "Bad Block Marker Offset %u is not below %u, the end of the special bad block mark list", offset, end);
        return;
    }
    // Fixed positions beyond a short list are left out; the end code stays.
    auto set = [&](uint32_t i, uint16_t code) {
        if (i < end)
            list[i] = code;
    };
    if (m_dev_word_size == 1) {
        set(0, 3);
        if (m_mainarea_sz_words == 512)
            set(5, 3);
        if (valid)
            set(offset, 3);
    } else {
        const bool small_page = m_mainarea_sz_words == 256;
        set(0, 1);
        if (small_page)
            set(5, 1);
        if (valid) {
            set(offset, 1);
            const uint16_t code = masks == 1 ? 3 : masks == 2 ? 5 : 1;
            if (code != 1) {
                set(0, code);
                set(offset, code);
                if (small_page)
                    set(5, code);
            }
        }
    }
    m_SpecialBBmark_p = list;
}

template <uint32_t P, bool kNameTables>
void QmpPartitionEngine<P, kNameTables>::FixedSpecialBBmarkBuild(const FixedMarkLayout& x8, const FixedMarkLayout& x16)
{
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_style_p->file,
                                           "device data width specified niether 16 nor 8!?");
        return;
    }
    const FixedMarkLayout& layout = m_dev_word_size == 1 ? x8 : x16;
    const uint16_t code = m_dev_word_size == 1 ? 3 : 1;
    uint16_t* list = MarkListAlloc(layout.entries);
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
    if (blk >= m_dev_blocks || m_dwBlockMap[0] == nullptr) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, m_style_p->file, nullptr);
        return;
    }
    for (int s = 0; s < kMaxSockets; ++s)
        phys[s] = m_dwBlockMap[s][blk];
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
bool QmpPartitionEngine<P, kNameTables>::MapBlocks()
{
    const char* file = m_style_p->file;
    bool refused = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        uint32_t* map = m_dwBlockMap[s];
        if (map == nullptr) {
            ExcErrorMsg(32, __LINE__, file, "assert failed: m_dwBlockMap[s]!=NULL");
            return refused;
        }
        std::fill_n(map, m_dev_blocks, kNoBlock);
        std::fill_n(m_dwPartBadBlks[s], P, 0u);
        const BadBlkTable* list = m_bad_blk_list_p[s];
        const uint32_t listed = list ? m_bad_blk_listed[s] : 0;

        for (uint32_t j = 0; j < P; ++j) {
            if (!IsPartitionUsed(j))
                continue;
            const uint32_t start = m_dwPartStart[j];
            const uint32_t end = m_dwPartEnd[j];
            uint32_t bad = 0;
            for (uint32_t k = 0; k < listed; ++k)
                if (start <= list[k].dwBlkNum && list[k].dwBlkNum <= end)
                    ++bad;
            m_dwPartBadBlks[s][j] = bad;
            // Unsigned: a Length above the Size leaves a huge reserve.
            if (bad > m_dwPartSize[j] - m_dwPartLength[j]) {
                PostF("Not enough blocks in partition %d on %s%d \n", static_cast<int>(j), m_style_p->socket_label,
                      static_cast<int>(SocketNumChange(s + 1)));
                // A refusal must stop the job: the partition's data would
                // otherwise run into the next partition on this socket.
                if (m_flash_prog_api_p->MisCompareReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) ==
                    0)
                    refused = true;
            }
            if (end >= m_dev_blocks) {
                ExcErrorMsg(32, __LINE__, file, "assert failed: endPart<m_dev_blocks");
                return refused;
            }
            if (static_cast<int32_t>(start) < 0) {
                ExcErrorMsg(32, __LINE__, file, "assert failed: logBlock>=0");
                return refused;
            }
            // The whole partition is mapped, reserve included: with bad
            // blocks its last logical blocks land behind End, where they are
            // deselected. One pushed past the device has no physical block,
            // so that a read, which walks every logical block, leaves it out.
            // The list is in ascending block order.
            uint64_t b = start;
            uint32_t k = 0;
            for (uint64_t logical = start; logical <= end; ++logical) {
                while (k < listed && list[k].dwBlkNum < start)
                    ++k;
                while (k < listed && list[k].dwBlkNum == b) {
                    ++b;
                    ++k;
                }
                map[logical] = b < m_dev_blocks ? static_cast<uint32_t>(b) : kNoBlock;
                ++b;
            }
        }
    }
    return refused;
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
