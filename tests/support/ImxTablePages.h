// The bad-block table pages of the i.MX controller schemes as their formats
// describe them, byte by byte, for the tests of schemes 220, 252, 270 and
// 173, and the boot information of scheme 134 (the codes themselves are
// checked against the reference vectors in the code tests):
//
//   NfcTablePage(2176, 2048, {5, 9}, false, {0, 1, 2, 3})   // 220's main copy
//   HammingTablePage(Bytes(2176, 0xFF), 512, {5}, false, false)  // 270's main copy
//   Mx31BootArea(image_pages, 2176, {{52, 2004}, ...})       // 134, one socket
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "bbm/schemes/imx/ImxCodes.h"

namespace imx_pages {

using Bytes = std::vector<uint8_t>;

inline void SwapPairs(Bytes& page)
{
    for (size_t i = 0; i + 1 < page.size(); i += 2)
        std::swap(page[i], page[i + 1]);
}

inline void ClearPair(Bytes& page, size_t at, uint32_t block)
{
    page[at] &= static_cast<uint8_t>(~(3u << (2 * (block % 4))));
}

// The i.MX35 / i.MX25 table page: four 528-byte sectors, table byte k at
// k + 16 (k / 512), "Bbt0"/"1tbB" 01 FF FF at 512 .. 518, the nine
// Reed-Solomon bytes of each sector in `coded` at 528 s + 519. The byte pairs
// exchanged before the codes (`swap_before`) or after them (`swap_after`).
inline Bytes NfcTablePage(size_t page_bytes, const std::vector<uint32_t>& bad, bool mirror,
                          const std::vector<uint32_t>& coded, bool swap_before = false, bool swap_after = false)
{
    Bytes page(page_bytes, 0xFF);
    std::memcpy(page.data() + 512, mirror ? "1tbB" : "Bbt0", 4);
    page[516] = 0x01;
    for (uint32_t b : bad)
        ClearPair(page, b / 4 + 16 * (b / 4 / 512), b);
    if (swap_before)
        SwapPairs(page);
    for (uint32_t s : coded)
        ComputeNFC_ECC_IMX35(page.data(), page.data() + 528 * s + 519, int(528 * s));
    if (swap_after)
        SwapPairs(page);
    return page;
}

// The i.MX27 table page over `base`: t table bytes from 0, the signature at
// t ("Bbt0" 01 FF for the image's table, `from_image`), the 24-bit code of
// bytes 0 .. 511 and the 10-bit code of bytes t .. t + 2 at t + 6 .. t + 10;
// the byte pairs exchanged before the codes with `swap`.
inline Bytes HammingTablePage(Bytes page, size_t t, const std::vector<uint32_t>& bad, bool mirror, bool from_image,
                              bool swap = false)
{
    if (from_image)
        std::fill_n(page.begin(), t, 0xFF);
    std::memcpy(page.data() + t, mirror ? "1tbB" : "Bbt0", 4);
    if (from_image) {
        page[t + 4] = 0x01;
        page[t + 5] = 0xFF;
    }
    for (uint32_t b : bad)
        ClearPair(page, b / 4, b);
    if (swap)
        SwapPairs(page);
    const uint32_t main = make_ecc_512byte(page.data());
    const uint32_t spare = make_ecc_3byte(page.data() + t);
    page[t + 6] = uint8_t(main);
    page[t + 7] = uint8_t(main >> 8);
    page[t + 8] = uint8_t(main >> 16);
    page[t + 9] = uint8_t(spare);
    page[t + 10] = uint8_t((spare >> 8) & 3);
    return page;
}

// Scheme 134's boot information: the image's eight pages (`area`, at a
// pitch of `page_bytes`) with the little-endian words `words` (area offset,
// value) written, then the codes of sectors 0 .. 11 (sector k at k / 4
// pages + 528 (k mod 4): the 24-bit code of its 512 bytes at + 518 .. 520,
// the 10-bit code of its bytes 512 .. 514 at + 521, 522).
inline Bytes Mx31BootArea(Bytes area, size_t page_bytes, const std::vector<std::pair<size_t, uint32_t>>& words)
{
    for (auto [at, v] : words)
        for (int k = 0; k < 4; ++k)
            area[at + size_t(k)] = uint8_t(v >> (8 * k));
    for (size_t k = 0; k < 12; ++k) {
        uint8_t* sector = area.data() + (k / 4) * page_bytes + 528 * (k % 4);
        const uint32_t main = make_ecc_512byte(sector);
        const uint32_t spare = make_ecc_3byte(sector + 512);
        sector[518] = uint8_t(main);
        sector[519] = uint8_t(main >> 8);
        sector[520] = uint8_t(main >> 16);
        sector[521] = uint8_t(spare);
        sector[522] = uint8_t((spare >> 8) & 3);
    }
    return area;
}

// The offset of boot entry i (0 .. 15) in the boot information.
inline size_t Mx31EntryOffset(size_t i) { return 96 + 48 * i + (i >= 9 ? 16 : 0); }

} // namespace imx_pages
