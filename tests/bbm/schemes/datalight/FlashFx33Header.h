// The FlashFX Pro 3.3 header built from its definition, for the tests of
// 206, 208 and 263, with a CRC-32 of the test's own (bit by bit).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "bbm/schemes/datalight/DatalightCodes.h"

namespace datalight_test {

// The standard reflected CRC-32, one bit at a time.
inline uint32_t Crc32Bitwise(const uint8_t* data, size_t bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < bytes; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

struct HeaderFields {
    uint32_t serial = 0;
    uint32_t pages = 64;
    uint8_t log2_main = 11;
    uint32_t areas = 0;       // R + 2
    uint32_t dev_blocks = 0;
    uint32_t recorded = 0;    // bytes 36 to 38
    std::map<uint32_t, uint32_t> entries; // physical block -> entry
};

inline std::vector<uint8_t> Header(const HeaderFields& f)
{
    const uint32_t h = f.areas * 4 + 48;
    std::vector<uint8_t> out(h, 0xFF);
    const auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    std::memcpy(out.data(), "dBBM5.00", 8);
    put(8, f.serial, 4);
    put(12, 12, 4);
    put(16, f.pages, 2);
    out[18] = f.log2_main;
    out[19] = 0;
    put(20, f.areas, 2);
    put(22, 0, 2);
    put(24, f.dev_blocks - f.areas, 4);
    put(28, f.areas, 4);
    put(32, 1, 4);
    put(36, f.recorded, 3);
    out[39] = 0;
    put(40, 0, 4);
    put(44, 0, 4);
    for (const auto& [phys, value] : f.entries)
        put(44 + 4 * (f.dev_blocks - phys), value, 4);
    put(44, Crc32Bitwise(out.data(), h), 4);
    return out;
}

// The software codes of each 512-byte piece of the main area at spare byte
// `from` + 3k, where they lie inside the spare area.
inline void PutSwEccCodes(std::vector<uint8_t>& page, uint32_t main, uint32_t from)
{
    for (uint32_t k = 0; k < main / 512; ++k) {
        uint8_t code[3];
        NANDSwEccBytes(NANDCalcSwEcc(page.data() + 512 * k, 512), code);
        for (uint32_t i = 0; i < 3; ++i)
            if (main + from + 3 * k + i < page.size())
                page[main + from + 3 * k + i] = code[i];
    }
}

// 208's bytes of a header page with a 2048-byte main area: the markers at
// spare 1 to 5, the codes from `from`, the code of spare bytes 0 to 31 after
// them (as far as the spare area reaches).
inline void PutBcm5892Spare(std::vector<uint8_t>& page, uint32_t main, uint32_t from)
{
    const uint8_t small[5] = {0x42, 0x64, 0xD9, 0x12, 0x0F}, large[5] = {0x0F, 0x42, 0x64, 0xD9, 0x12};
    std::copy_n(main == 512 ? small : large, 5, page.begin() + main + (main == 512 ? 0 : 1));
    PutSwEccCodes(page, main, from);
    std::vector<uint8_t> lead(512, 0xFF);
    std::copy_n(page.begin() + main, main == 512 ? 8 : 32, lead.begin());
    uint8_t two[2];
    NANDSwEccSpareBytes(NANDCalcSwEcc(lead.data(), 512), two);
    for (uint32_t i = 0; i < 2; ++i)
        if (main + from + 3 * (main / 512) + i < page.size())
            page[main + from + 3 * (main / 512) + i] = two[i];
}

// 263's bytes of a header page with a 2048-byte main area: FF 0F 42 64 D9
// 12 at spare 0 to 5, C2 C2 at 44 and 45, then the codes from `from`.
inline void PutTeraSpare(std::vector<uint8_t>& page, uint32_t main, uint32_t from)
{
    const uint8_t fixed[6] = {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12};
    std::copy_n(fixed, 6, page.begin() + main);
    page[main + 44] = page[main + 45] = 0xC2;
    PutSwEccCodes(page, main, from);
}

} // namespace datalight_test
