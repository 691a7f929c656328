#include "bbm/schemes/monahans/MonahansReservedArea.h"

#include <algorithm>
#include <cstring>

#include "bbm/codes/HammingLayouts.h"
#include "bbm/codes/Monahans_BCH.h"
#include "bbm/schemes/skip/SkipStyleScheme.h"
#include "include/Kernel.h"

namespace {

constexpr uint32_t kBootRomCodedBytes = 2080; // main area and spare bytes 0 to 31
constexpr uint32_t kForcedPages = 23;         // the pages below the table page
constexpr uint64_t kTableBlockLimit = 65536;  // block numbers are stored in 16 bits

void Put16(uint8_t* at, uint32_t value, uint32_t word_size)
{
    const uint8_t lo = static_cast<uint8_t>(value), hi = static_cast<uint8_t>(value >> 8);
    at[0] = word_size == 2 ? hi : lo;
    at[1] = word_size == 2 ? lo : hi;
}

} // namespace

MonahansReservedArea::MonahansReservedArea(BB_SCHEME_CTOR_PARAMS, const MonahansStyle& style,
                                           uint32_t reserved_blocks)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
      m_reserved_blocks(reserved_blocks),
      m_reserved_next_block(m_dev_blocks),
      m_reserved_first_block(m_dev_blocks - reserved_blocks),
      m_style(style)
{
}

MonahansReservedArea::~MonahansReservedArea() { FreeBuffers(); }

void MonahansReservedArea::FreeBuffers()
{
    for (int s = 0; s < kMaxSockets; ++s) {
        if (m_replace_blk_p[s])
            m_flash_prog_api_p->MemFree(m_replace_blk_p[s]);
        if (m_table_page_p[s])
            m_flash_prog_api_p->MemFree(m_table_page_p[s]);
        m_replace_blk_p[s] = nullptr;
        m_table_page_p[s] = nullptr;
    }
    if (m_scratch_page_p)
        m_flash_prog_api_p->MemFree(m_scratch_page_p);
    m_scratch_page_p = nullptr;
    m_replace_capacity = 0;
}

uint32_t MonahansReservedArea::TablePageBytes() const { return std::max(PageBytes(), kBootRomCodedBytes); }

void MonahansReservedArea::Initialize()
{
    const MonahansStyle::Lines& lines = m_style.lines;
    BadBlockMgr::Initialize();
    LargePageRequire(*this, SpareCount::Bytes, lines.large_page, m_style.file);
    if (m_dev_blocks > kTableBlockLimit) {
        RaiseF(553, lines.device_too_large, m_style.file,
               "Devices of more than %u blocks are not supported by this BBM (%u blocks)",
               static_cast<unsigned>(kTableBlockLimit), m_dev_blocks);
        return;
    }
    if (m_style.boot_rom)
        BootRomAreaRead();
    else
        ReservedAreaRead();

    FlashProgAPI* api = m_flash_prog_api_p;
    for (uint32_t b = m_dev_blocks - m_reserved_blocks; b < m_dev_blocks; ++b)
        api->SectorSelSet(1, b, 0);
    api->SectorSelCommit(0, 0, 0);
    BuffersAllocate();
}

void MonahansReservedArea::ReservedAreaRead()
{
    const MonahansStyle::Lines& lines = m_style.lines;
    FlashProgAPI* api = m_flash_prog_api_p;
    m_reserved_blocks = 16;
    if (!api->SFValueGet("MON: Number of Reserved blocks", &m_reserved_blocks)) {
        api->ExceptionThrow(553, lines.feature_missing, m_style.file,
                            "Missed Special Feature 'MON: Number of Reserved blocks'");
        return;
    }
    if (m_reserved_blocks > m_dev_blocks) {
        api->ExceptionThrow(553, lines.over_range, m_style.file,
                            "the value of 'MON: Number of Reserved blocks' is over range!");
        return;
    }
    if (uint64_t{m_reserved_blocks} * 4 + 4 >= m_mainarea_sz_bytes) {
        api->ExceptionThrow(553, lines.table_space, m_style.file, "No Enough space for the BB table\n");
        return;
    }
    uint32_t value = 0;
    m_update_ecc = api->SFValueGet(m_spec_func_spare_area_type, &value) && value != 0;
    value = 0;
    m_force_ff_tables = api->SFValueGet("MON: Force filling FF to reserved bad block tables", &value) && value == 1;
    // Replacements are counted down from N - 1: N must lie on the device and
    // leave room for R blocks below it.
    m_reserved_next_block = m_dev_blocks;
    if (api->SFValueGet("MON: Next Block of Reserved Area", &value)) {
        if (value > m_dev_blocks || value < m_reserved_blocks) {
            api->ExceptionThrow(553, lines.next_over_range, m_style.file,
                                "the value of 'MON: Next Block of Reserved Area' is over range!");
            return;
        }
        m_reserved_next_block = value;
    }
}

void MonahansReservedArea::BootRomAreaRead()
{
    const MonahansStyle::Lines& lines = m_style.lines;
    FlashProgAPI* api = m_flash_prog_api_p;
    if (!api->SFValueGet(m_spec_func_RBA_size, &m_reserved_blocks)) {
        api->ExceptionThrow(553, lines.feature_missing, m_style.file,
                            "Missed Special Feature 'RBA area: Number of blocks'");
        return;
    }
    if (m_reserved_blocks > m_dev_blocks) {
        api->ExceptionThrow(553, lines.over_range, m_style.file,
                            "the value of 'RBA area: Number of blocks' is over range!");
        return;
    }
    // The table and its R entries must fit the page's main area.
    if (uint64_t{m_reserved_blocks} * 4 + 4 >= m_mainarea_sz_bytes) {
        api->ExceptionThrow(553, lines.table_space, m_style.file, "No Enough space for the BB table\n");
        return;
    }
    uint32_t value = 0;
    if (api->SFValueGet("Reserved block direction", &value))
        m_reserve_downward = value == 1;
    m_reserved_next_block = m_dev_blocks;
    const bool start_given = api->SFValueGet(m_spec_func_RBA_start, &value);
    if (start_given) {
        m_reserved_first_block = value;
        if (uint64_t{value} + m_reserved_blocks < m_dev_blocks)
            m_reserved_next_block = value + m_reserved_blocks;
    }
    // S, where it is used (given, or counted up from), lies on the device,
    // and counting upwards all R replacements do.
    const uint64_t end = uint64_t{m_reserved_first_block} + m_reserved_blocks;
    const bool start_used = start_given || !m_reserve_downward;
    if ((start_used && m_reserved_first_block >= m_dev_blocks) || (!m_reserve_downward && end > m_dev_blocks)) {
        api->ExceptionThrow(553, lines.next_over_range, m_style.file,
                            "the value of 'RBA area: Start block' is over range!");
        return;
    }
    m_update_ecc = true;
}

void MonahansReservedArea::BuffersAllocate()
{
    const MonahansStyle::Lines& lines = m_style.lines;
    FlashProgAPI* api = m_flash_prog_api_p;
    // At least one entry: with R = 0 a bad block rejects its socket anyway.
    const uint32_t entries = std::max(m_reserved_blocks, 1u);
    const uint32_t page_bytes = TablePageBytes();
    for (int s = 0; s < kMaxSockets; ++s) {
        if (m_replace_blk_p[s] && m_replace_capacity < entries) {
            api->MemFree(m_replace_blk_p[s]);
            m_replace_blk_p[s] = nullptr;
        }
        if (!m_replace_blk_p[s]) {
            m_replace_blk_p[s] = static_cast<uint32_t*>(api->MemAlloc(entries * 4));
            if (!m_replace_blk_p[s]) {
                api->ExceptionThrow(553, lines.memory_list, m_style.file, "No Enough memory allocated\n");
                return;
            }
            std::fill_n(m_replace_blk_p[s], entries, 0u);
        }
        if (!m_table_page_p[s]) {
            m_table_page_p[s] = static_cast<uint8_t*>(api->MemAlloc(page_bytes));
            if (!m_table_page_p[s]) {
                api->ExceptionThrow(553, lines.memory_page, m_style.file, "No Enough memory allocated\n");
                return;
            }
            std::memset(m_table_page_p[s], 0xFF, page_bytes);
        }
    }
    m_replace_capacity = entries;
    m_table_built[0] = m_table_built[1] = m_table_built[2] = m_table_built[3] = false;
    if (m_style.scratch_page && m_dev_word_size == 2 && !m_scratch_page_p) {
        m_scratch_page_p = static_cast<uint8_t*>(api->MemAlloc(page_bytes));
        if (!m_scratch_page_p) {
            api->ExceptionThrow(553, lines.memory_scratch, m_style.file, "No Enough memory allocated\n");
            return;
        }
    }
}

void MonahansReservedArea::BlockNumTranslate(unsigned long blk, unsigned long* phys) { BlockNumTranslate(blk, phys, 0); }

void MonahansReservedArea::BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long)
{
    for (int s = 0; s < kMaxSockets; ++s) {
        phys[s] = blk;
        if (m_table_built[s]) {
            for (uint32_t k = 0; k < m_bad_blk_listed[s]; ++k) {
                if (m_bad_blk_list_p[s][k].dwBlkNum == blk) {
                    phys[s] = m_replace_blk_p[s][k];
                    break;
                }
            }
        }
        if (phys[s] >= m_dev_blocks) {
            m_flash_prog_api_p->ExceptionThrow(40, m_style.lines.translate_range, m_style.file, nullptr);
            return;
        }
    }
}

uint32_t MonahansReservedArea::NumBlocksProgGet()
{
    return std::min(m_img_blocks, m_dev_blocks - m_reserved_blocks);
}

uint32_t MonahansReservedArea::NumBlocksReadGet() { return NumBlocksProgGet(); }

void MonahansReservedArea::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                       unsigned char** data_p, ImagePageInfo& ipi)
{
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        m_flash_prog_api_p->ExceptionThrow(40, m_style.lines.page_range, m_style.file, nullptr);
        return;
    }
    mode = DATA_MODE_COMMON;
    ImagePageGet(blk, page, data_p, ipi, m_style.file);
    if (blk != 0)
        return;
    if (page == m_pages_per_blk - 1) {
        const uint32_t from = 4 + 4 * m_reserved_blocks;
        const uint8_t* image = data_p[0];
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < kMaxSockets; ++s) {
            uint8_t* table = m_table_page_p[s];
            std::memcpy(table + from, image + from, PageBytes() - from);
            if (m_update_ecc && m_style.spare)
                m_style.spare(*this, s, table);
            data_p[s] = table;
        }
    } else if (m_force_ff_tables && page + 1 + kForcedPages >= m_pages_per_blk) {
        mode = DATA_MODE_COMMON;
        std::fill_n(data_p, kMaxSockets, nullptr);
    }
}

bool MonahansReservedArea::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return TablesBuild();
}

bool MonahansReservedArea::RejectSocket(int s)
{
    return m_flash_prog_api_p->MisCompareReport(AlgorithmTypes::DEV_OP_E(6), static_cast<uint8_t>(1u << s), 0, 1) == 0;
}

bool MonahansReservedArea::Replacement(int s, uint32_t k, uint32_t* block) const
{
    const BadBlkTable* list = m_bad_blk_list_p[s];
    const uint32_t count = m_bad_blk_listed[s];
    const uint32_t b = list[k].dwBlkNum;
    int64_t n = 0;
    for (uint32_t j = 0; j < count; ++j)
        n += list[j].dwBlkNum <= b;
    // The n-th block not in the list, counted down from the block above the
    // area, or up from its first block.
    const auto listed_in = [&](int64_t low, int64_t high) {
        int64_t c = 0;
        for (uint32_t j = 0; j < count; ++j)
            c += list[j].dwBlkNum >= low && list[j].dwBlkNum <= high;
        return c;
    };
    int64_t r;
    if (m_reserve_downward) {
        const int64_t top = m_reserved_next_block;
        r = top - n;
        for (int64_t next; r >= 0 && (next = top - n - listed_in(r, top - 1)) != r;)
            r = next;
        if (r < 0)
            return false;
    } else {
        const int64_t first = m_reserved_first_block;
        r = first + n - 1;
        for (int64_t next; r < int64_t{m_dev_blocks} && (next = first + n - 1 + listed_in(first, r)) != r;)
            r = next;
        if (r >= int64_t{m_dev_blocks})
            return false;
    }
    *block = static_cast<uint32_t>(r);
    return true;
}

bool MonahansReservedArea::TablesBuild()
{
    bool refused = false;
    FlashProgAPI* api = m_flash_prog_api_p;
    const uint32_t programmed = NumBlocksProgGet();
    const auto in_job = [&](uint32_t blk) { return blk < programmed && api->SectorSelGet(1, blk); };
    for (int s = 0; s < kMaxSockets; ++s) {
        m_table_built[s] = false;
        const uint32_t count = m_bad_blk_listed[s];
        const int socket = static_cast<int>(SocketNumChange(static_cast<unsigned long>(s) + 1));
        if (count > m_reserved_blocks) {
            PostF("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", static_cast<int>(count), socket,
                  static_cast<int>(m_reserved_blocks));
            refused |= RejectSocket(s);
            continue;
        }
        // A programmed bad block needs a replacement that the job does not
        // also program as a logical block of its own: two logical blocks
        // never share one physical block.
        bool rejected = false;
        for (uint32_t k = 0; k < count && !rejected; ++k) {
            const uint32_t b = m_bad_blk_list_p[s][k].dwBlkNum;
            uint32_t r = b;
            const bool found = Replacement(s, k, &r);
            m_replace_blk_p[s][k] = found ? r : b;
            if (!in_job(b))
                continue;
            if (!found) {
                PostF("No replacement block left for bad block %u on DUT%d\n", b, socket);
                rejected = true;
            } else if (in_job(r)) {
                PostF("Replacement block %u of bad block %u on DUT%d is a block of the image\n", r, b, socket);
                rejected = true;
            }
        }
        if (rejected) {
            refused |= RejectSocket(s);
            continue;
        }
        TableWrite(s);
        m_table_built[s] = true;
    }
    return refused;
}

void MonahansReservedArea::TableWrite(int s)
{
    uint8_t* page = m_table_page_p[s];
    std::memset(page, 0xFF, TablePageBytes());
    const uint32_t word_size = m_dev_word_size;
    if (word_size != 1 && word_size != 2) {
        if (m_style.boot_rom)
            m_flash_prog_api_p->ExceptionThrow(553, m_style.lines.bus_word, m_style.file, "Not Supportted A\n");
        return;
    }
    const uint32_t count = m_bad_blk_listed[s];
    const uint64_t unreplaced_from = uint64_t{m_reserved_next_block} - m_reserved_blocks;
    Put16(page, 0x524E, word_size); // 'N' then 'R' in the 8-bit order
    Put16(page + 2, count, word_size);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t b = m_bad_blk_list_p[s][k].dwBlkNum;
        Put16(page + 4 + 4 * k, b, word_size);
        Put16(page + 6 + 4 * k, b >= unreplaced_from ? 0xFFFFu : m_replace_blk_p[s][k], word_size);
    }
}

namespace MonahansSpare {

void PutSix(MonahansReservedArea& scheme, uint8_t* page, uint32_t k, const uint8_t* six, bool exchange)
{
    const uint32_t at = 40 + 6 * k;
    if (at + 6 > scheme.m_spare_sz_bytes)
        return;
    uint8_t* spare = page + scheme.m_mainarea_sz_bytes + at;
    if (exchange) {
        const uint8_t order[6] = {1, 0, 3, 2, 5, 4};
        for (int j = 0; j < 6; ++j)
            spare[j] = six[order[j]];
    } else {
        std::memcpy(spare, six, 6);
    }
}

void Ecc6Byte(MonahansReservedArea& scheme, int, uint8_t* page)
{
    for (uint32_t k = 0; k < scheme.m_mainarea_sz_bytes / 512; ++k) {
        uint8_t e[6];
        ECC_Monahans_6BYTE(page + 512 * k, e, scheme.m_dev_word_size);
        PutSix(scheme, page, k, e, scheme.m_dev_word_size == 2);
    }
}

void InternalEcc(MonahansReservedArea& scheme, int, uint8_t* page)
{
    for (uint32_t k = 0; k < scheme.m_mainarea_sz_bytes / 512; ++k) {
        const uint32_t at = 16 * k + 8;
        if (at + 8 <= scheme.m_spare_sz_bytes)
            std::memset(page + scheme.m_mainarea_sz_bytes + at, 0xFF, 8);
    }
}

void BootRomBch(MonahansReservedArea& scheme, uint8_t* page, bool swapped)
{
    uint8_t parity[30];
    if (swapped && scheme.m_dev_word_size == 2 && scheme.m_scratch_page_p) {
        scheme.BBMgr_SwapEndian(page, scheme.TablePageBytes(), scheme.m_scratch_page_p, 16);
        CalBootRomEcc(scheme.m_scratch_page_p, parity);
    } else {
        CalBootRomEcc(page, parity);
    }
    uint8_t* spare = page + scheme.m_mainarea_sz_bytes + 32;
    for (int m = 0; m < 15; ++m) {
        if (scheme.m_dev_word_size == 2) {
            spare[2 * m] = parity[28 - 2 * m];
            spare[2 * m + 1] = parity[29 - 2 * m];
        } else {
            spare[2 * m] = parity[29 - 2 * m];
            spare[2 * m + 1] = parity[28 - 2 * m];
        }
    }
}

} // namespace MonahansSpare
