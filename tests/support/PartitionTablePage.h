// The table page of "Skip in Partitions with Table" (183), from its layout,
// for the scheme's tests: 4-byte fields (the value's low 16 bits, then two
// zero bytes) from one socket's map and counters, and the 13-byte BCH code
// of each coded sector (bit-serial, from the code's definition) in the
// sector's spare bytes 3 to 15.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "bbm/codes/BRCM_bch.h"
#include "support/BchReference.h"

// The code as its definition says: the sector's bytes pairwise swapped, then
// spare bytes 2, 1, 0, each byte bit 0 first; out[i] bit b = x^(8i + b).
inline std::vector<uint8_t> ReferenceCode(const uint8_t* sector, const uint8_t* spare3)
{
    std::vector<uint8_t> message;
    for (int i = 0; i < 512; i += 2) {
        message.push_back(sector[i + 1]);
        message.push_back(sector[i]);
    }
    for (int i = 2; i >= 0; --i)
        message.push_back(spare3[i]);
    const std::vector<int> p = BchReferenceRemainder(BchMessageBits(message, false), BchGeneratorTable(13, 8), 104);
    std::vector<uint8_t> out(13, 0);
    for (int i = 0; i < 104; ++i)
        out[size_t(i / 8)] |= uint8_t(p[size_t(i)] << (i % 8));
    return out;
}

inline void Field(std::vector<uint8_t>& page, uint32_t offset, uint32_t v)
{
    page[offset] = uint8_t(v);
    page[offset + 1] = uint8_t(v >> 8);
    page[offset + 2] = 0;
    page[offset + 3] = 0;
}

// One socket's map and counters.
struct SocketTable {
    std::function<uint32_t(uint32_t)> phys; // logical -> physical
    uint32_t avail, bad_pair_blocks, extra;
};

// The device and the table's settings: main-area bytes, the table partition
// start T, the data start D, pages per block, blocks, free blocks.
struct TableLayout {
    uint32_t main, table_start, data_start, pages, blocks, free_blocks;

    // The table page of (blk, page) for one socket, written over the image's
    // page.
    std::vector<uint8_t> Page(std::vector<uint8_t> page_bytes, uint32_t blk, uint32_t page, const SocketTable& t) const
    {
        const uint32_t m = page / 2 + (((blk - table_start) / 2) * pages) / 2;
        const bool extension = blk >= table_start + 6 && int(page) == 2 * (235 - 3 * int(pages / 2));
        std::vector<uint32_t> sectors;
        if (page % 2 == 0) {
            for (uint32_t i = 0; i < 24; ++i)
                Field(page_bytes, 12 + 4 * i, t.phys(64 + 2 * i));
            for (uint32_t i = 0; i < 8; ++i)
                Field(page_bytes, 1208 + 4 * i, t.phys(data_start + 16 * m + 2 * i));
            Field(page_bytes, 1804, t.phys(2 * (blk / 2)));
            Field(page_bytes, 3284, t.avail);
            Field(page_bytes, 3288, t.bad_pair_blocks);
            if (extension) {
                Field(page_bytes, 2256, t.extra);
                for (uint32_t j = 0; j < t.extra; ++j)
                    Field(page_bytes, 2260 + 4 * j, t.phys(blocks - free_blocks + 2 * j));
                sectors = {0, 1, 2, 3, 4, 5, 6, 7};
            } else {
                sectors = {0, 2, 3, 6};
            }
        } else {
            for (uint32_t i = 0; i < 8; ++i)
                Field(page_bytes, 16 + 4 * i, t.phys(data_start + 16 * m + 2 * i));
            sectors = {0};
        }
        for (uint32_t j : sectors) {
            uint8_t* spare = page_bytes.data() + main + 16 * j;
            const std::vector<uint8_t> code = ReferenceCode(page_bytes.data() + 512 * j, spare);
            std::copy(code.begin(), code.end(), spare + 3);
        }
        return page_bytes;
    }
};
