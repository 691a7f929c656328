/*
 * Places blocks by a per-socket replacement map and programs that same map, so the target is told
 * where the data really went. Initialize must come first: it allocates the buffers, fetches the
 * image's first page and checks that the map fits its block. BadBlocksReadNotify then fills the
 * maps from the bad-block scan. After that BlockNumTranslate looks entries up in them, and
 * PageDataGet hands out their bytes as the map block's pages and shifted image pages for the rest.
 */
#include "bbm/schemes/samsung_xsr/BBMgr_SamMS.h"

#include <algorithm>
#include <cstring>

#include "bbm/codes/BBMgr_ECC.h"
#include "bbm/schemes/skip/ByteFields.h"
#include "include/Kernel.h"

BB_SCHEME_REGISTER("Samsung Windows CE style", 16, "..\\BBMgr_SamMS", BBMgr_SamMS::Construct);

namespace {

constexpr uint16_t kGoodEntry = 0xFFFF;
constexpr uint32_t kEccBytes = 3;
constexpr uint32_t kEccAt = 8; // in the spare area
constexpr uint32_t kEccSpan = 512;
// Given to ExceptionThrow in place of __LINE__, so Initialize and PageDataGet report the same
// number for a map that does not fit.
constexpr unsigned short kBadMapPageLine = 534; // "Bad pBFFI"

} // namespace

BBMgr_SamMS::BBMgr_SamMS(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS)
{
    m_blk_bad_max = static_cast<uint32_t>(blk_bad_max);
    m_spare_bytes = m_spare_sz_words * m_dev_word_size;
}

BBMgr_SamMS::~BBMgr_SamMS()
{
    kern::dbg_printf("BBMgr_SamMS: dtor\n");
    FlashProgAPI* api = m_flash_prog_api_p;
    for (unsigned short*& map : m_bbfi_p) {
        if (map)
            api->MemFree(map);
        map = nullptr;
    }
    for (unsigned char** buffer : {&m_first_page_p, &m_next_page_p, &m_spare_tmpl_p}) {
        if (*buffer)
            api->MemFree(*buffer);
        *buffer = nullptr;
    }
}

BadBlockMgr* BBMgr_SamMS::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_SamMS>(params, 2); }

// Unit 0 holds the count, so block a is main word a + 1, and S units are skipped for each full
// page of M words before it. With M = 1024 and S = 32, block 1022 is unit 1023, the last main word
// of page 0, and block 1023 is unit 1 + 1023 + 32 = 1056, the first of page 1.
unsigned short* BBMgr_SamMS::GetPointerToBlockInBBFI(unsigned short* map, unsigned long block) const
{
    const uint64_t a = block;
    return map + (1 + a + (a + 1) / m_mainarea_sz_words * m_spare_sz_words);
}

// The largest end offset among the last block's entry, the last complete page's spare area and the
// bytes its code covers. With 2,048 blocks, M = 1024 and S = 32 on a 16-bit bus, the second spare
// area ends at byte 4224 and the last entry, unit 2112, at 4226, which is the result.
uint64_t BBMgr_SamMS::MapBytesUsed() const
{
    const uint64_t m = m_mainarea_sz_words, s = m_spare_sz_words, dev = m_dev_blocks;
    uint64_t used = 2;
    if (dev > 0)
        used = std::max(used, 2 * (1 + (dev - 1) + dev / m * s) + 2);
    // Map pages 0 .. complete - 1 are complete: their last entry,
    // (p + 1) * M - 2, is a block of the device.
    const uint64_t complete = (dev + 1) / m;
    if (complete > 0) {
        const uint64_t p = complete - 1;
        const uint64_t spare = 2 * ((p + 1) * m + p * s);
        used = std::max(used, spare + std::max<uint64_t>(m_spare_bytes, kEccAt + kEccBytes));
        used = std::max(used, spare - m * m_dev_word_size + kEccSpan);
    }
    return used;
}

void BBMgr_SamMS::Initialize()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    for (unsigned char** buffer : {&m_first_page_p, &m_next_page_p, &m_spare_tmpl_p}) {
        if (*buffer)
            continue;
        const uint32_t bytes = buffer == &m_spare_tmpl_p ? m_spare_bytes : m_page_sz_bytes;
        *buffer = static_cast<unsigned char*>(api->MemAlloc(bytes));
        if (*buffer == nullptr) {
            api->ExceptionThrow(553, __LINE__, _BBFileName, "No enough memory for the BBFI pages");
            return;
        }
    }

    // The image's first page goes to the map block; its spare area is the
    // map's spare template.
    if (api->ImageBufGet(0, m_first_page_p, m_page_sz_bytes) < m_page_sz_bytes) {
        api->ExceptionThrow(553, __LINE__, _BBFileName, "ImageBufGet Failed");
        return;
    }
    std::memcpy(m_spare_tmpl_p, m_first_page_p + m_mainarea_sz_words * m_dev_word_size, m_spare_bytes);

    // The map fills the pages of its block after page 0.
    const uint64_t bbfi = m_pages_per_blk >= 1 ? uint64_t{m_page_sz_bytes} * (m_pages_per_blk - 1) : 0;
    // The zero test has to come first, since MapBytesUsed divides by the main words. The size test
    // is what keeps the writes of BadBlocksReadNotify inside the buffer, as that method does not
    // compare its offsets with m_bbfi_sz.
    if (m_mainarea_sz_words == 0 || bbfi > UINT32_MAX || MapBytesUsed() > bbfi) {
        api->ExceptionThrow(553, kBadMapPageLine, _BBFileName, "Bad pBFFI");
        return;
    }
    m_bbfi_sz = static_cast<uint32_t>(bbfi);
    for (unsigned short*& map : m_bbfi_p) {
        if (map)
            continue;
        map = static_cast<unsigned short*>(api->MemAlloc(m_bbfi_sz));
        if (map == nullptr) {
            api->ExceptionThrow(553, __LINE__, _BBFileName, "No enough memory for the BBFI map");
            return;
        }
    }

    BadBlockMgr::Initialize();
}

uint32_t BBMgr_SamMS::NumBlocksProgGet() { return SkipBlockCount(); }

uint32_t BBMgr_SamMS::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_SamMS::Reject(int s)
{
    PostF("Number of bad blocks exceeds maximum on dut%d", static_cast<int>(SocketNumChange(s + 1)));
    return m_flash_prog_api_p->MisCompareReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0;
}

bool BBMgr_SamMS::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;

    const uint32_t dev = m_dev_blocks;
    const uint32_t max = m_blk_bad_max;
    const uint64_t m = m_mainarea_sz_words, sw = m_spare_sz_words;
    bool declined = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        unsigned char* map = MapBytes(s);
        m_bbfi_bad_cnt[s] = 0;
        m_bbfi_blk[s] = dev - 1;
        if (map == nullptr)
            continue;
        std::memset(map, 0xFF, m_bbfi_sz);
        uint32_t& count = m_bbfi_bad_cnt[s];

        // The map block: the highest good block of the reserve.
        const uint32_t bound = dev - max - 2;
        // With fewer than max + 2 blocks the subtraction wraps to a huge value and the search is
        // skipped. With dev = 1024 and max = 20 the bound is 1002, so blocks 1023 down to 1003 can
        // be tried.
        if (bound < dev - 1) {
            while (m_bbfi_blk[s] > bound && Listed(s, m_bbfi_blk[s])) {
                ++count;
                --m_bbfi_blk[s];
            }
        }
        if (count >= max) {
            declined |= Reject(s);
            continue;
        }

        // Replacements from the block below the map block downward; a bad
        // candidate is counted and passed over.
        uint32_t cursor = (m_bbfi_blk[s] - 1) & 0xFFFF;
        // Example with 1,024 blocks and max = 20, where only 5 and 1023 are bad: the map goes to
        // 1022 and the cursor starts at 1021. Block 5 gets 1021, block 1023 gets 1020, and the
        // count ends at 3, because 1023 was also counted in the search for the map block.
        for (uint32_t a = 0; a < dev; ++a) {
            unsigned char* entry = reinterpret_cast<unsigned char*>(GetPointerToBlockInBBFI(m_bbfi_p[s], a));
            if (!Listed(s, a)) {
                PutLe16(entry, kGoodEntry);
                continue;
            }
            ++count;
            // The test against max ends the walk even when no good candidate is left; a count past
            // max is rejected after the loop.
            while (Listed(s, cursor) && count <= max) {
                ++count;
                cursor = (cursor - 1) & 0xFFFF;
            }
            PutLe16(entry, cursor);
            cursor = (cursor - 1) & 0xFFFF;
        }
        if (count >= max)
            declined |= Reject(s);

        // The count, then the spare area of every complete map page, so that
        // each code covers its page's final content.
        PutLe16(map, count);
        for (uint64_t p = 0; (p + 1) * m <= uint64_t{dev} + 1; ++p) {
            unsigned char* spare = map + 2 * ((p + 1) * m + p * sw);
            // Copied before the code is stored, since the copy would overwrite bytes 8 to 10.
            std::memcpy(spare, m_spare_tmpl_p, m_spare_bytes);
            make_ecc_512(spare - m * m_dev_word_size);
            for (uint32_t k = 0; k < kEccBytes && kEccAt + k < m_spare_bytes; ++k)
                spare[kEccAt + k] = ecc_gen[k];
        }
    }
    return declined;
}

// Needs the maps and m_bbfi_blk as BadBlocksReadNotify leaves them. The map's logical block
// bypasses its own entry and goes to the block the search found. For other blocks an entry of
// 0xFFFF, or a socket without a map, gives the block itself.
void BBMgr_SamMS::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    if (blk >= m_dev_blocks) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, _BBFileName, nullptr);
        return;
    }
    for (int s = 0; s < kMaxSockets; ++s) {
        if (blk == MapLogicalBlock()) {
            phys[s] = m_bbfi_blk[s];
            continue;
        }
        uint32_t value = kGoodEntry;
        if (m_bbfi_p[s]) {
            const unsigned char* entry = reinterpret_cast<unsigned char*>(GetPointerToBlockInBBFI(m_bbfi_p[s], blk));
            value = GetLe16(entry);
        }
        phys[s] = value == kGoodEntry ? blk : value;
    }
}

void BBMgr_SamMS::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                              ImagePageInfo& ipi)
{
    const uint64_t last_page = m_pages_per_blk - 1;
    if (blk == MapLogicalBlock()) {
        mode = DATA_MODE_PER_SOCKET;
        if (page == 0) {
            for (int s = 0; s < kMaxSockets; ++s)
                data_p[s] = m_first_page_p;
            return;
        }
        // Page 0 is the image's, so page 1 starts at byte 0 of the buffer. With 2,112-byte pages
        // and 64 pages a block, page 63 covers bytes 130944 to 133055, the buffer's end, and page
        // 64 fails the test below.
        const uint64_t at = (uint64_t{page} - 1) * m_page_sz_bytes;
        if (at + m_page_sz_bytes > m_bbfi_sz) {
            m_flash_prog_api_p->ExceptionThrow(553, kBadMapPageLine, _BBFileName, "Bad pBFFI");
            return;
        }
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = MapBytes(s) + at;
        return;
    }
    if (page > last_page) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, _BBFileName, nullptr);
        return;
    }
    if (page < last_page) {
        BadBlockMgr::PageDataGet(blk, page + 1, mode, data_p, ipi);
        return;
    }
    const uint64_t next = uint64_t{blk} + 1;
    if (next >= m_img_blocks || next == uint64_t{ipi.first_blk} + ipi.num_blks) {
        // The next block's first page lies outside the window: fetched from
        // the image, or erased when the image ends before it.
        if (next >= m_img_blocks) {
            std::memset(m_next_page_p, 0xFF, m_page_sz_bytes);
        } else if (m_flash_prog_api_p->ImageBufGet(next * m_pages_per_blk * m_page_sz_bytes, m_next_page_p,
                                                   m_page_sz_bytes) < m_page_sz_bytes) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "ImageBufGet Failed");
            return;
        }
        // One buffer serves all sockets and is refilled by the next request of this kind, so its
        // content holds only until then.
        mode = DATA_MODE_COMMON;
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = m_next_page_p;
        return;
    }
    BadBlockMgr::PageDataGet(blk + 1, 0, mode, data_p, ipi);
}
