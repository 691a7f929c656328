// The one-page bad-block table of "Multiple Partition Uboot" (184) as the
// format lays it out, for this device's pages of 2048 + 128 bytes:
//
//   std::vector<uint8_t> page = ExpectedUbootTablePage({5, 9}, true); // "Bbt0"
//
// Bad blocks cleared two bits each in the main area, the signature and
// version in the spare area, the nine parity bytes of each 512-byte sector
// (UbootParity, through the scheme's calc_ecc, which its own tests check
// against the reference vectors), then the four sectors interleaved with
// their 16 spare bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bbm/schemes/partition/BBMgr_MPF_Uboot.h"

using UbootParity = std::array<uint8_t, 9>;

// The parity of one 519-byte input; calc_ecc must leave code buffer bytes
// 0 to 6 alone.
inline UbootParity UbootParityOf(const std::vector<uint8_t>& input)
{
    unsigned char ecc[16];
    std::memset(ecc, 0xA5, sizeof ecc);
    calc_ecc(input.data(), ecc);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(ecc[k], 0xA5) << "code buffer byte " << k << " written";
    UbootParity p;
    std::copy_n(ecc + 7, 9, p.begin());
    return p;
}

inline std::vector<uint8_t> ExpectedUbootTablePage(const std::vector<uint32_t>& bad, bool main_table)
{
    using Bytes = std::vector<uint8_t>;
    Bytes main(2048, 0xFF), spare(128, 0xFF);
    for (uint32_t b : bad)
        main[b / 4] &= static_cast<uint8_t>(~(3u << (2 * (b % 4))));
    const char* sig = main_table ? "Bbt0" : "1tbB";
    std::memcpy(spare.data(), sig, 4);
    spare[4] = 0x01;
    spare[7] = 0x00;
    for (int i = 0; i < 4; ++i) {
        // Sized once and filled in place: growing it by insert trips a false
        // array-bounds warning in optimised builds.
        Bytes input(512 + 7);
        std::copy_n(main.begin() + 512 * i, 512, input.begin());
        std::copy_n(spare.begin() + 16 * i, 7, input.begin() + 512);
        const UbootParity p = UbootParityOf(input);
        std::copy(p.begin(), p.end(), spare.begin() + 16 * i + 7);
    }
    Bytes page;
    for (int u = 0; u < 4; ++u) {
        page.insert(page.end(), main.begin() + 512 * u, main.begin() + 512 * u + 512);
        page.insert(page.end(), spare.begin() + 16 * u, spare.begin() + 16 * u + 16);
    }
    page.insert(page.end(), spare.begin() + 64, spare.end());
    return page;
}
