// BadBlockMgr: construction, the default operations, the per-socket
// bad-block lists with their reports and validation, and the helpers that
// schemes share. The registry is in BBSchemeRegistry.cpp.
#include "bbm/BadBlockMgr.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "frame/LM_Phapi.h"
#include "include/Kernel.h"

namespace {

const char* const kFile = "..\\BadBlockMgr";

// Event-log lines of PostBadBlockInfo are cut before they pass this length.
constexpr size_t kInfoLineMax = 85;

const char* SpareAreaSettingName(uint32_t value)
{
    switch (value) {
    case 0: return "unused";
    case 1: return "enabled";
    case 2: return "ecc";
    case 3: return "ecc linux";
    case 4: return "update ecc field";
    case 5: return "ecc imx31";
    default: return "unkonw option";
    }
}

} // namespace

const char* BadBlockMgr::m_spec_func_RBA_start = "RBA area: Start block";
const char* BadBlockMgr::m_spec_func_RBA_size = "RBA area: Number of blocks";
const char* BadBlockMgr::m_spec_func_UBA_start = "UBA area: Start block";
const char* BadBlockMgr::m_spec_func_BB_type = "Bad block handling type";
const char* BadBlockMgr::m_spec_func_spare_area_type = "Spare area";
const char* BadBlockMgr::m_spec_func_needed_good_blk_start = "Required good block area: Start block";
const char* BadBlockMgr::m_spec_func_needed_good_blk_size = "Required good block area: Number of blocks";

BadBlockMgr::BadBlockMgr(unsigned long dev_blocks, unsigned long img_blocks, unsigned long pages_per_block,
                         unsigned long blk_bad_max, unsigned long main_words, unsigned long spare_words,
                         FlashProgAPI* api, unsigned char bus_width, unsigned long die_avail_start,
                         unsigned long die_image_start, unsigned long die_avail_end,
                         unsigned long die_image_end, unsigned long dev_avail_size,
                         unsigned long bb_mark_offset)
    : m_dev_blocks(static_cast<uint32_t>(dev_blocks)),
      m_img_blocks(static_cast<uint32_t>(img_blocks)),
      m_die_avail_start(static_cast<uint32_t>(die_avail_start)),
      m_die_img_start(static_cast<uint32_t>(die_image_start)),
      m_dev_avail_max(static_cast<uint32_t>(dev_avail_size)),
      m_die_avail_end(static_cast<uint32_t>(die_avail_end)),
      m_die_img_end(static_cast<uint32_t>(die_image_end)),
      m_pages_per_blk(static_cast<uint32_t>(pages_per_block)),
      m_mainarea_sz_words(static_cast<uint32_t>(main_words)),
      m_data_sz_words(static_cast<uint32_t>(main_words)),
      m_spare_sz_words(static_cast<uint32_t>(spare_words)),
      m_page_sz_words(m_mainarea_sz_words + m_spare_sz_words),
      m_mainarea_sz_bytes(m_mainarea_sz_words * bus_width / 8u),
      m_spare_sz_bytes(m_spare_sz_words * bus_width / 8u),
      m_page_total_bytes(m_page_sz_words * (bus_width / 8u)),
      m_page_sz_bytes(m_page_total_bytes),
      m_dev_word_size(bus_width / 8u),
      m_dev_width_bits(bus_width),
      m_spare_enabled(0),
      m_blk_bad_max(static_cast<uint32_t>(blk_bad_max)),
      m_needed_good_blk_start(0),
      m_needed_good_blk_size(0),
      m_is_initialized(false),
      m_flash_prog_api_p(api),
      m_bad_blk_list_p{},
      m_bad_blk_array_p(nullptr),
      m_bad_blk_listed{},
      m_bad_blk_found{},
      m_bb_mark_offset(static_cast<uint32_t>(bb_mark_offset)),
      m_post_info_count(0),
      m_bad_blk_capacity(0)
{
}

BadBlockMgr::~BadBlockMgr()
{
    kern::dbg_printf("BadBlockMgr: dtor\n");
    FreeLists();
}

void BadBlockMgr::FreeLists()
{
    for (auto& list : m_bad_blk_list_p) {
        delete[] list;
        list = nullptr;
    }
    delete[] m_bad_blk_array_p;
    m_bad_blk_array_p = nullptr;
    m_bad_blk_capacity = 0;
}

// ---------------------------------------------------------------------------
// Pool placement
// ---------------------------------------------------------------------------

void* BadBlockMgr::PoolEntryGet(std::size_t size)
{
    // Scheme objects are a few hundred bytes; a size beyond 32 bits cannot
    // fit the pool and is handed on as the largest request, which it refuses.
    const unsigned request = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned>(size);
    return LM_Phapi::AlignedBufGet(request);
}

void* BadBlockMgr::operator new(std::size_t size, ALIGNED_BUF_E) { return PoolEntryGet(size); }

void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E)
{
    if (p)
        LM_Phapi::AlignedBufFree(p);
}

void BadBlockMgr::operator delete(void* p)
{
    if (p)
        LM_Phapi::AlignedBufFree(p);
}

BadBlockMgr::PoolEntryGuard::~PoolEntryGuard()
{
    if (m_entry)
        LM_Phapi::AlignedBufFree(m_entry);
}

void BadBlockMgr::DeleteObj()
{
    void* self = this;
    this->~BadBlockMgr();
    LM_Phapi::AlignedBufFree(self);
}

// ---------------------------------------------------------------------------
// Formatted raising and posting
// ---------------------------------------------------------------------------

void BadBlockMgr::RaiseF(unsigned code, unsigned short line, const char* file, const char* format, ...) const
{
    char message[256];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    m_flash_prog_api_p->ExceptionThrow(code, line, file, message);
}

void BadBlockMgr::PostF(const char* format, ...) const
{
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    m_flash_prog_api_p->EvtLogPost(line);
}

unsigned BadBlockMgr::ActiveSocketMask()
{
    if (!LM_Phapi::m_initialized)
        LM_Phapi::Initialize();
    return LM_Phapi::ActiveDUTMaskGet();
}

// ---------------------------------------------------------------------------
// Initialisation and the bad-block lists
// ---------------------------------------------------------------------------

void BadBlockMgr::Initialize()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    api->SFValueGet(m_spec_func_needed_good_blk_start, &m_needed_good_blk_start);
    api->SFValueGet(m_spec_func_needed_good_blk_size, &m_needed_good_blk_size);
    // Summed in 64 bits: a start and size that wrap 32 bits are not inside.
    if (uint64_t{m_needed_good_blk_start} + m_needed_good_blk_size > m_dev_blocks) {
        api->ExceptionThrow(553, __LINE__, kFile, "NeededGoodBlock area exceeds device size.");
        return;
    }

    m_spare_enabled = 1;
    uint32_t spare_setting = 0;
    if (api->SFValueGet(m_spec_func_spare_area_type, &spare_setting)) {
        PostF("Spare Area settings = %s", SpareAreaSettingName(spare_setting));
        kern::dbg_printf(
            "Please note spare area will normally programmed even set as DISABLED unless BBM has other handling\n");
    }
    kern::dbg_printf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

    // One entry more than the maximum, so that a socket with too many bad
    // blocks shows it. Counted in 64 bits so that the maximum cannot wrap,
    // and never more than the device's blocks: a scan reports each block
    // once, so a larger maximum could never fill a larger list.
    FreeLists();
    const uint64_t entries = uint64_t{std::min(m_blk_bad_max, m_dev_blocks)} + 1;
    bool allocated = entries <= SIZE_MAX / sizeof(BadBlkTable);
    for (int i = 0; allocated && i < kMaxSockets; ++i) {
        m_bad_blk_list_p[i] = new (std::nothrow) BadBlkTable[entries]();
        allocated = m_bad_blk_list_p[i] != nullptr;
    }
    if (allocated) {
        m_bad_blk_array_p = new (std::nothrow) uint32_t[entries]();
        allocated = m_bad_blk_array_p != nullptr;
    }
    if (!allocated) {
        FreeLists();
        RaiseF(553, __LINE__, kFile, "No enough memory for %u bad blocks per socket", m_blk_bad_max);
        return;
    }
    m_bad_blk_capacity = entries;
    std::fill(std::begin(m_bad_blk_listed), std::end(m_bad_blk_listed), 0u);
    std::fill(std::begin(m_bad_blk_found), std::end(m_bad_blk_found), 0u);

    m_post_info_count = 0;
    m_is_initialized = true;

    if (!LM_Phapi::m_initialized)
        LM_Phapi::Initialize();
    LM_Phapi::m_BBMgr_p = this;
}

void BadBlockMgr::NewDevicesNotify()
{
    if (!m_is_initialized) {
        m_flash_prog_api_p->ExceptionThrow(32, __LINE__, kFile, "not intialized");
        return;
    }
    for (int i = 0; i < kMaxSockets; ++i) {
        std::fill_n(m_bad_blk_list_p[i], m_bad_blk_capacity, BadBlkTable{0, 0});
        m_bad_blk_listed[i] = 0;
        m_bad_blk_found[i] = 0;
    }
}

int BadBlockMgr::ReportBadBlock(unsigned short socket_mask, unsigned long blk)
{
    if (!m_is_initialized) {
        m_flash_prog_api_p->ExceptionThrow(32, __LINE__, kFile, "not intialized");
        return 0;
    }
    for (int i = 0; i < kMaxSockets; ++i) {
        if (!(socket_mask & (1u << i)))
            continue;
        // The list holds m_blk_bad_max + 1 entries; the capacity also guards
        // a maximum raised after the lists were made.
        const uint32_t listed = m_bad_blk_listed[i];
        if (listed <= m_blk_bad_max && listed < m_bad_blk_capacity) {
            m_bad_blk_list_p[i][listed].dwBlkNum = static_cast<uint32_t>(blk);
            m_bad_blk_listed[i] = listed + 1;
        }
        ++m_bad_blk_found[i];
    }
    return 0;
}

void BadBlockMgr::PostBadBlockInfo()
{
    ++m_post_info_count;
    const unsigned active = ActiveSocketMask();
    for (int i = 0; i < kMaxSockets; ++i) {
        char line[160];
        size_t len = static_cast<size_t>(
            snprintf(line, sizeof line, "Skt%d bad blocks= ", static_cast<int>(SocketNumChange(i + 1))));
        if (!(active & (1u << i))) {
            len += static_cast<size_t>(snprintf(line + len, sizeof line - len, "<disabled> "));
        } else {
            len += static_cast<size_t>(snprintf(line + len, sizeof line - len, "<%2u>", m_bad_blk_found[i]));
            if (m_bad_blk_found[i] > m_bad_blk_listed[i])
                len += static_cast<size_t>(
                    snprintf(line + len, sizeof line - len, " found(only %2u listed)", m_bad_blk_listed[i]));
        }
        for (uint32_t k = 0; k < m_bad_blk_listed[i]; ++k) {
            char item[24];
            const size_t item_len =
                static_cast<size_t>(snprintf(item, sizeof item, " %u,", m_bad_blk_list_p[i][k].dwBlkNum));
            if (len + item_len > kInfoLineMax) {
                m_flash_prog_api_p->EvtLogPost(line);
                len = 0;
                line[0] = '\0';
            }
            memcpy(line + len, item, item_len + 1);
            len += item_len;
        }
        m_flash_prog_api_p->EvtLogPost(line);
    }
}

bool BadBlockMgr::BadBlocksReadNotify() { return BadBlockListsCheck(false); }

BadBlockMgr::BadBlkTable* BadBlockMgr::ListEntry(int s, uint64_t blk) const
{
    BadBlkTable* list = m_bad_blk_list_p[s];
    for (uint32_t k = 0; list != nullptr && k < m_bad_blk_listed[s]; ++k)
        if (list[k].dwBlkNum == blk)
            return &list[k];
    return nullptr;
}

bool BadBlockMgr::BadBlockListsCheck(bool block0_ok)
{
    bool declined = false;
    const uint64_t good_start = m_needed_good_blk_start;
    const uint64_t good_end = good_start + m_needed_good_blk_size;
    for (int i = 0; i < kMaxSockets; ++i) {
        const int skt = static_cast<int>(SocketNumChange(i + 1));
        char message[96] = "";
        if (m_bad_blk_listed[i] > m_blk_bad_max) {
            snprintf(message, sizeof message, "To many bad blocks on Skt%d, need:%u blocks", skt,
                     m_bad_blk_listed[i] + 1);
            m_bad_blk_listed[i] = m_blk_bad_max;
        } else {
            bool broken = false;
            for (uint32_t k = 0; k < m_bad_blk_listed[i] && !broken; ++k) {
                const uint32_t b = m_bad_blk_list_p[i][k].dwBlkNum;
                if (b == 0) {
                    if (block0_ok)
                        continue;
                    snprintf(message, sizeof message, "Block 0 is bad on Skt%d", skt);
                    broken = true;
                } else if (good_start <= b && b < good_end) {
                    snprintf(message, sizeof message, "Bad block in Required good block area on Skt%d", skt);
                    broken = true;
                }
            }
            if (!broken)
                continue;
        }
        m_flash_prog_api_p->EvtLogPost(message);
        if (m_flash_prog_api_p->MisCompareReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << i), 0, 1) == 0)
            declined = true;
    }
    return declined;
}

unsigned long BadBlockMgr::GetBadBlockTable(unsigned long socket, uint32_t** table)
{
    if (table == nullptr) {
        ExcErrorMsg(32, __LINE__, kFile, "assert failed: pBBTable != NULL");
        return 0;
    }
    if (socket >= static_cast<unsigned long>(kMaxSockets)) {
        ExcErrorMsg(32, __LINE__, kFile, "assert failed: nDUT < MAX_SOCKET_NUM");
        return 0;
    }
    std::fill_n(m_bad_blk_array_p, m_bad_blk_capacity, 0u);
    const uint64_t count = std::min<uint64_t>(m_bad_blk_listed[socket], m_bad_blk_capacity);
    for (uint64_t k = 0; k < count; ++k)
        m_bad_blk_array_p[k] = m_bad_blk_list_p[socket][k].dwBlkNum;
    *table = m_bad_blk_array_p;
    return static_cast<unsigned long>(count);
}

// ---------------------------------------------------------------------------
// Default operations
// ---------------------------------------------------------------------------

uint32_t BadBlockMgr::NumWordsProgPerPageGet(unsigned long, unsigned long)
{
    return m_mainarea_sz_words + (m_spare_enabled ? m_spare_sz_words : 0);
}

uint32_t BadBlockMgr::NumWordsReadPerPageGet(unsigned long blk, unsigned long page)
{
    return NumWordsProgPerPageGet(blk, page);
}

void BadBlockMgr::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                              ImagePageInfo& ipi)
{
    mode = DATA_MODE_COMMON;
    ImagePageGet(blk, page, data_p, ipi, kFile);
}

void BadBlockMgr::ImagePageGet(unsigned long blk, unsigned long page, unsigned char** data_p, ImagePageInfo& ipi,
                               const char* file)
{
    const uint64_t ppb = m_pages_per_blk;
    const uint64_t page_bytes = m_page_sz_bytes;
    const bool block_out = blk > NumBlocksProgGet() && blk > NumBlocksReadGet();
    if (block_out || page > ppb) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, file, nullptr);
        return;
    }
    // Block and page are within 32 bits here, so the offsets fit 64 bits.
    const uint64_t offset = (uint64_t{blk} * ppb + page) * page_bytes;
    const uint64_t image_bytes = uint64_t{m_img_blocks} * ppb * page_bytes;
    if (offset >= image_bytes) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, file, nullptr);
        return;
    }
    // The page must lie wholly inside the window: neither before its first
    // byte nor past its last valid byte.
    const uint64_t window_offset = (uint64_t{ipi.img_offset_hi} << 32) | ipi.img_offset_lo;
    const uintptr_t beg = reinterpret_cast<uintptr_t>(ipi.beg_data_p);
    const uintptr_t end = reinterpret_cast<uintptr_t>(ipi.end_data_p);
    if (offset < window_offset || end < beg || offset - window_offset > end - beg ||
        end - beg - (offset - window_offset) < page_bytes - 1) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, file, nullptr);
        return;
    }
    unsigned char* p = ipi.beg_data_p + (offset - window_offset);
    for (int i = 0; i < kMaxSockets; ++i)
        data_p[i] = p;
}

void BadBlockMgr::PageDataGetRead(unsigned long blk, unsigned long page, unsigned char*& data_p,
                                  ImagePageInfo& ipi)
{
    DATA_MODE_E mode;
    unsigned char* pointers[kMaxSockets] = {};
    BadBlockMgr::PageDataGet(blk, page, mode, pointers, ipi);
    data_p = pointers[0];
}

int BadBlockMgr::ReportBackBadBlock(unsigned char*) { return 0; }
void BadBlockMgr::NewImageDataNotify() {}
uint32_t BadBlockMgr::GetBadBlockMarkOffset() { return m_bb_mark_offset; }
int BadBlockMgr::GetBlocksToMarkBad(int*, unsigned long**, unsigned char*, int*) { return 2; }
void BadBlockMgr::CleanUpGetBlocksToMarkBad(int*, unsigned long**) {}
int BadBlockMgr::FillBadBlocksWithZeros() { return 0; }
int BadBlockMgr::EraseBadBlockBeforeFillWithZeros() { return 0; }
int BadBlockMgr::HasSpecialBBmark() { return 0; }
uint16_t* BadBlockMgr::GetSpecialBBmark() { return nullptr; }
void BadBlockMgr::ResetVariantBeforeBBScan() {}
uint32_t BadBlockMgr::GetNumBlocksPreProg() { return 0; }
int BadBlockMgr::GetPreProgBlock(unsigned long, unsigned long*) { return -1; }
int BadBlockMgr::BBMDisturbBlankCheck() { return 0; }
int BadBlockMgr::BB_QueryStyle() { return 0; }
int BadBlockMgr::BB_InitialHandleBBMark() { return 1; }
int BadBlockMgr::BB_MarkQueryPage(int, int, int&, unsigned short*, unsigned short*) { return 0; }
int BadBlockMgr::BB_MarkAnalyzePageResult(int, int, unsigned short*) { return 0xFF00; }
int BadBlockMgr::BB_MarkGetNumPages(int) { return 0; }
int BadBlockMgr::BB_TableQueryPage(int, int&, int&) { return 0; }
int BadBlockMgr::BB_TableAnalyzeResult(int, unsigned short**) { return 0; }
int BadBlockMgr::BB_TableGetNumPages() { return 0; }
int BadBlockMgr::BB_GetBadBlockInfo(unsigned char*) { return 0; }
int BadBlockMgr::GetPIValue(unsigned long*, unsigned long) { return 0; }
int BadBlockMgr::QueryExpOnChipECCState(int) { return 0; }
int BadBlockMgr::NeedBBMStyleErase() { return 0; }
int BadBlockMgr::ErrorBitsAllowedPerPage(int) { return -1; }
int BadBlockMgr::ErrorBitsAllowedPerSector(int n) { return ErrorBitsAllowedPerPage(n); }
int BadBlockMgr::TotallyErrorBitsAllowedInBlock(int) { return -1; }

// ---------------------------------------------------------------------------
// Skip translation
// ---------------------------------------------------------------------------

void BadBlockMgr::SkipWalk(unsigned long blk, unsigned long* phys, unsigned long start, unsigned raise_mask)
{
    SkipWalk(blk, phys, start, raise_mask, __LINE__, kFile);
}

void BadBlockMgr::SkipWalk(unsigned long blk, unsigned long* phys, unsigned long start, unsigned raise_mask,
                           unsigned short line, const char* file)
{
    for (int i = 0; i < kMaxSockets; ++i)
        phys[i] = blk;
    for (int i = 0; i < kMaxSockets; ++i) {
        // Each pass counts the listed bad blocks in [lower, p] and moves p on
        // by that many; the next pass looks only above the old p. In 64 bits
        // p cannot wrap, so the walk ends after at most one pass per entry.
        uint64_t p = phys[i];
        uint64_t lower = start;
        uint64_t n;
        do {
            n = 0;
            for (uint32_t k = 0; k < m_bad_blk_listed[i]; ++k) {
                const uint32_t e = m_bad_blk_list_p[i][k].dwBlkNum;
                if (lower <= e && e <= p)
                    ++n;
            }
            lower = p + 1;
            p += n;
        } while (n != 0);
        phys[i] = static_cast<unsigned long>(p);
        if (p >= m_dev_blocks && (raise_mask & (1u << i))) {
            m_flash_prog_api_p->ExceptionThrow(40, line, file, nullptr);
            return;
        }
    }
}

uint32_t BadBlockMgr::SkipBlockCount() const
{
    const uint32_t usable = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < usable ? m_img_blocks : usable;
}

void BadBlockMgr::BlockNumTranslate_Skip(unsigned long blk, unsigned long* phys, unsigned long start)
{
    SkipWalk(blk, phys, start, ActiveSocketMask());
}

// ---------------------------------------------------------------------------
// Byte-order copies
// ---------------------------------------------------------------------------

void BadBlockMgr::BBMgr_SwapEndian(unsigned char* src, unsigned long count, unsigned char* dst, unsigned char width)
{
    // Nothing to copy from is refused whether or not a destination is given.
    if (src == nullptr) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, kFile, "wrong parameters 1\n");
        return;
    }
    if (dst == nullptr)
        dst = src;
    const unsigned bits = width ? width : m_dev_word_size * 8;
    const unsigned long bytes = count ? count : m_page_sz_bytes;
    unsigned unit;
    switch (bits) {
    case 8:
        if (dst != src)
            memmove(dst, src, bytes);
        return;
    case 16: unit = 2; break;
    case 32: unit = 4; break;
    default:
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, kFile, "wrong parameters 2\n");
        return;
    }
    if (bytes % unit != 0) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, kFile, "wrong parameters A\n");
        return;
    }
    for (unsigned long k = 0; k < bytes; k += unit) {
        unsigned char group[4];
        memcpy(group, src + k, unit);
        for (unsigned b = 0; b < unit; ++b)
            dst[k + b] = group[unit - 1 - b];
    }
}

void BadBlockMgr::BBTable_Flexmemcpy(unsigned char* dst, unsigned char* src, unsigned long n, unsigned char width)
{
    const unsigned bits = width ? width : m_dev_word_size * 8;
    const unsigned long words = n ? n : uint64_t{m_mainarea_sz_words} + m_spare_sz_words;
    if (bits == 16) {
        memmove(dst, src, 2 * words);
    } else if (bits == 8) {
        // The data byte of each big-endian 16-bit cell is its second byte.
        for (unsigned long k = 0; k < words; ++k)
            dst[k] = src[2 * k + 1];
    } else {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, kFile, "BBTable_Flexmemcpy Error\n");
    }
}

// ---------------------------------------------------------------------------
// Special features and the user-data size
// ---------------------------------------------------------------------------

void BadBlockMgr::MarkOffsetFeatureApply(uint32_t offset, unsigned short line, const char* file)
{
    uint32_t marker = 0;
    if (!m_flash_prog_api_p->SFValueGet("Bad Block Marker Offset", &marker) || marker != 1)
        return;
    if (m_mainarea_sz_words == 2048)
        m_bb_mark_offset = offset;
    else
        m_flash_prog_api_p->ExceptionThrow(553, line, file, "Invalid setting for \"BB Marker Offset\"");
}

bool BadBlockMgr::SFValueGetPrivate(const char* name, uint32_t* value, unsigned short line, const char* file)
{
    if (m_flash_prog_api_p->SFValueGet(name, value))
        return true;
    RaiseF(553, line, file, "Missing parameter: %s", name);
    return false;
}

bool BadBlockMgr::SFValueGetPrivate(const char* name, unsigned long* value, unsigned short line, const char* file)
{
    uint32_t v = 0;
    const bool found = SFValueGetPrivate(name, &v, line, file);
    if (found)
        *value = v;
    return found;
}

unsigned long BadBlockMgr::UserDataSizeCheck(unsigned long max)
{
    // Read in 64 bits: a size past 4 GiB must not wrap into one that fits.
    const char* text = m_flash_prog_api_p->JobParamTextGet(18);
    const unsigned long long size = text ? strtoull(text, nullptr, 10) : 0;
    const char* reason = nullptr;
    unsigned long long provided = 0;
    unsigned long long limit = 0;
    if (m_dev_avail_max == 0) {
        if (size > max) {
            reason = "User data image size exceeds maximum available size";
            provided = size;
            limit = max;
        }
    } else {
        const uint32_t die_image = m_die_img_end - m_die_img_start;
        const uint32_t die_avail = m_die_avail_end - m_die_avail_start;
        if (size > m_dev_avail_max) {
            reason = "Whole user data image size exceeds whole maximum available size on the devic";
            provided = size;
            limit = m_dev_avail_max;
        } else if (die_image > die_avail) {
            reason = "User data image size for the Die exceeds maximum available size on the Die";
            provided = die_image;
            limit = die_avail;
        } else if (die_avail > max) {
            reason = "User data image size exceeds maximum available size on the Die for the requirement of the "
                     "BadBlockScheme";
            provided = die_avail;
            limit = max;
        }
    }
    if (reason)
        RaiseF(41, __LINE__, kFile, "%s (%llu bytes provided, %llu bytes max)", reason, provided, limit);
    return static_cast<unsigned long>(size);
}
