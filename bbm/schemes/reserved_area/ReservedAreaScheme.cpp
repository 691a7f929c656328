/*
 * Checks a scheme's block layout, owns the page buffers, and assigns reserved blocks to bad ones.
 * At setup a scheme fills in the start blocks before LayoutCheck, which derives the size of the
 * reserved area from them. At a scan, ReplaceTopDown has to come before MapUserBlocks, because the
 * replacements pass between them only in the dwAux words of the bad-block list. RejectExhausted
 * turns a shortage found by the first into a failed socket.
 */
#include "bbm/schemes/reserved_area/ReservedAreaScheme.h"

#include <algorithm>
#include <cstring>

#include "bbm/schemes/partition/SocketChecks.h"

ReservedAreaScheme::ReservedAreaScheme(BB_SCHEME_CTOR_PARAMS, const char* file)
    : BlockMapScheme(BB_SCHEME_CTOR_ARGS, file)
{
}

ReservedAreaScheme::~ReservedAreaScheme() { PageBuffersRelease(); }

void ReservedAreaScheme::PageBuffersRelease()
{
    for (uint8_t*& page : m_PageBuf_p) {
        if (page)
            m_flash_prog_api_p->MemFree(page);
        page = nullptr;
    }
}

bool ReservedAreaScheme::LayoutCheck(const LayoutLines& lines, uint32_t tail)
{
    FlashProgAPI* api = m_flash_prog_api_p;
    if (m_dev_blocks < m_img_blocks) {
        api->ExceptionThrow(553, lines.image_exceeds, m_map_file, "Image blks exceed device blks");
        return false;
    }
    if (m_dev_blocks <= m_dwUBAStartNo) {
        api->ExceptionThrow(553, lines.uba_exceeds, m_map_file, "UBA area exceeds device size.");
        return false;
    }
    // The first comparison keeps the subtraction from wrapping below zero, and the second does the
    // same for the amount computed after it.
    if (m_dev_blocks < m_usRBAStart || m_dev_blocks - m_usRBAStart < tail) {
        api->ExceptionThrow(553, lines.rba_exceeds, m_map_file, "RBA area exceeds device size.");
        return false;
    }
    m_dwRBABlkAmount = m_dev_blocks - m_usRBAStart - tail;
    if (m_usRBAStart <= m_dwUBAStartNo && uint64_t{m_dwUBAStartNo} <= uint64_t{m_usRBAStart} + m_dwRBABlkAmount) {
        api->ExceptionThrow(553, lines.uba_in_rba, m_map_file, "UBA start block is in RBA area.");
        return false;
    }
    return true;
}

void ReservedAreaScheme::PostLayout() const
{
    PostF("Device Total Blocks=%d, Reserved Area Blocks = %d", static_cast<int>(m_dev_blocks),
          static_cast<int>(m_dwRBABlkAmount));
    PostF("User Block Start=%d", static_cast<int>(m_dwUBAStartNo));
}

void ReservedAreaScheme::BaseInitialize(uint64_t limit)
{
    // The limit has to be in place before the base Initialize runs.
    if (m_blk_bad_max > limit)
        m_blk_bad_max = static_cast<uint32_t>(limit);
    BadBlockMgr::Initialize();
}

bool ReservedAreaScheme::BuffersAllocate(uint8_t fill)
{
    if (!BlockMapsAllocate())
        return false;
    m_dwPageBytes = m_page_sz_words * m_dev_word_size;
    for (uint8_t*& page : m_PageBuf_p) {
        // A buffer from an earlier call is kept with its contents; only a new one receives the
        // fill. After a failure the buffers already obtained stay until the destructor frees them.
        if (page)
            continue;
        page = static_cast<uint8_t*>(m_flash_prog_api_p->MemAlloc(m_dwPageBytes));
        if (page == nullptr) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_map_file, "No enough memory m_PageBuf_p");
            return false;
        }
        std::memset(page, fill, m_dwPageBytes);
    }
    return true;
}

// With top = 1023, lowest, replace_below and count_below = 1000, and the list {5, 9, 1022}, the
// count starts at 2. Block 5 gets 1023; block 9 passes over the listed 1022, which makes the count
// 3, and gets 1021; next is 1020. With count_replacements set the count would be 5.
ReservedAreaScheme::Replacement ReservedAreaScheme::ReplaceTopDown(int s, const ReplacementRule& rule)
{
    Replacement r;
    BadBlkTable* list = m_bad_blk_list_p[s];
    const uint32_t listed = list ? m_bad_blk_listed[s] : 0;
    for (uint32_t k = 0; k < listed; ++k) {
        // Clears what the last scan left, since MapUserBlocks reads 0 as no replacement.
        list[k].dwAux = 0;
        if (list[k].dwBlkNum < rule.count_below)
            ++r.count;
    }
    // One below `lowest` marks the candidates as spent.
    int64_t c = static_cast<int64_t>(rule.top);
    const int64_t lowest = static_cast<int64_t>(rule.lowest);
    for (uint32_t k = 0; k < listed; ++k) {
        if (list[k].dwBlkNum >= rule.replace_below)
            continue;
        while (c >= lowest && Listed(s, static_cast<uint64_t>(c))) {
            --c;
            ++r.count;
        }
        if (c < lowest) {
            // Once the candidates are spent they stay spent, so each later entry that needs one is
            // counted here too, and first_missing keeps the first in list order.
            if (r.missing++ == 0)
                r.first_missing = list[k].dwBlkNum;
            continue;
        }
        list[k].dwAux = static_cast<uint32_t>(c);
        if (rule.count_replacements)
            ++r.count;
        --c;
    }
    r.next = static_cast<uint64_t>(std::max<int64_t>(c, 0));
    return r;
}

bool ReservedAreaScheme::RejectExhausted(int s, const Replacement& r) const
{
    if (r.missing == 0)
        return false;
    return SocketChecks::Reject(*this, s,
                                "No replacement block left in the reserved area for %d bad blocks from block %d on "
                                "DUT%d \n",
                                static_cast<int>(r.missing), static_cast<int>(r.first_missing),
                                static_cast<int>(SocketNumChange(s + 1)));
}

void ReservedAreaScheme::MapUserBlocks(int s, uint64_t offset, uint64_t replace_below)
{
    uint32_t* map = m_dwBlockMap[s];
    for (uint64_t v = 0; v < m_dev_blocks; ++v) {
        const uint64_t p = v + offset;
        const BadBlkTable* e = ListEntry(s, p);
        // With offset = 10, logical block 5 means physical 15: it maps to 15 when that is not
        // listed, and to 1023 when it is listed with that replacement. The last 10 logical blocks
        // would run past the device and get kNoBlock unless their number is listed.
        if (e != nullptr)
            map[v] = p < replace_below && e->dwAux != 0 ? e->dwAux : kNoBlock;
        else
            map[v] = p < m_dev_blocks ? static_cast<uint32_t>(p) : kNoBlock;
    }
}

void ReservedAreaScheme::ProgramSelect(uint64_t first, uint64_t end, bool select)
{
    for (uint64_t b = first; b < end; ++b)
        m_flash_prog_api_p->SectorSelSet(1, static_cast<uint32_t>(b), select ? 1 : 0);
}
