// Helpers of the FlashFX block-map tests: the map page of a socket as a
// scheme hands it out, its fields and entries read back, and the page a
// test expects built from its definition.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "platform/host/SimHost.h"

namespace datalight_test {

using Bytes = std::vector<uint8_t>;

// Page `page` of logical block `blk` for socket index s (an image block
// over a window of `fill`); empty when the scheme hands out no data.
inline Bytes PageOf(BadBlockMgr& scheme, sim::SimHost& host, uint32_t blk, uint32_t page, int s,
                    BadBlockMgr::DATA_MODE_E* mode_out = nullptr, uint8_t fill = 0xA5)
{
    const uint32_t page_bytes = scheme.m_page_sz_bytes;
    const uint32_t block_bytes = scheme.m_pages_per_blk * page_bytes;
    ImagePageInfo w = host.MakeWindow(uint64_t{blk} * block_bytes, block_bytes, blk, 1);
    std::memset(w.beg_data_p, fill, block_bytes);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[4] = {};
    scheme.PageDataGet(blk, page, mode, data, w);
    if (mode_out)
        *mode_out = mode;
    const unsigned char* p = data[mode == BadBlockMgr::DATA_MODE_COMMON ? 0 : s];
    return p ? Bytes(p, p + page_bytes) : Bytes{};
}

// The 32-bit little-endian value at `at` of an 8-bit-order page.
inline uint32_t Le32(const Bytes& page, size_t at)
{
    return page[at] | page[at + 1] << 8 | page[at + 2] << 16 | uint32_t(page[at + 3]) << 24;
}

// Exchanges every byte pair (a 16-bit page to the 8-bit order and back).
inline Bytes Swapped(Bytes page)
{
    for (size_t i = 0; i + 1 < page.size(); i += 2)
        std::swap(page[i], page[i + 1]);
    return page;
}

// The field with odd parity in bit `bit`.
inline uint32_t OddParity(uint32_t value, int bit)
{
    value &= ~(1u << bit);
    return __builtin_popcount(value) % 2 == 0 ? value | 1u << bit : value;
}

// A FlashFX Pro 3.0 map page in the 8-bit order: the header fields (raw,
// parity added here), copy marker, page size, the map (entries not named
// 0xFFFFFFFF), spare area 0xFF.
inline Bytes MapPage(uint32_t main_bytes, uint32_t spare_bytes, int copy, uint32_t user_blocks, uint16_t block_code,
                     uint16_t reserved, const std::map<uint32_t, uint32_t>& entries)
{
    Bytes page(main_bytes + spare_bytes, 0xFF);
    const uint8_t signature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
    std::memcpy(page.data(), signature, 8);
    const auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            page[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    const uint32_t users = OddParity(user_blocks, 31), code = OddParity(block_code, 15),
                   r = OddParity(reserved, 15);
    put(8, users, 4), put(16, users, 4);
    put(12, code, 2), put(20, code, 2);
    put(14, copy ? 0xFFFF : 0, 2);
    put(22, main_bytes <= 512 ? 512 : 2048, 2);
    put(26, r, 2), put(28, r, 2);
    for (uint32_t k = 0; 32 + 4 * k + 4 <= main_bytes; ++k) {
        auto it = entries.find(k);
        put(32 + 4 * k, it == entries.end() ? 0xFFFFFFFFu : it->second, 4);
    }
    return page;
}

} // namespace datalight_test
