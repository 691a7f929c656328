// What the Monahans schemes write into the spare area of their table page,
// from the code routines (tested on their own against their definitions):
// the expectation of a finished page.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "bbm/codes/HammingLayouts.h"
#include "bbm/codes/Monahans_BCH.h"
#include "bbm/schemes/monahans/MonahansCodes.h"

namespace monahans_test {

using Bytes = std::vector<uint8_t>;

// The six code bytes of each 512-byte sector k at spare 40 + 6k: the 6-byte
// code for that bus word size, or with `atmel` the two 3-byte codes; in code
// order, or by exchanged pairs.
inline void PutSixByteCodes(Bytes& page, uint32_t main, bool atmel, uint32_t word_size, bool exchange)
{
    for (uint32_t k = 0; k < main / 512; ++k) {
        uint8_t e[6];
        if (atmel)
            ECC_Monahans_2_3BByte(page.data() + 512 * k, e);
        else
            ECC_Monahans_6BYTE(page.data() + 512 * k, e, word_size);
        for (uint32_t j = 0; j < 6; ++j)
            page[main + 40 + 6 * k + j] = e[exchange ? j ^ 1 : j];
    }
}

// 0xFF at spare 16k + 8 to 16k + 15.
inline void PutInternalEccBytes(Bytes& page, uint32_t main)
{
    for (uint32_t k = 0; k < main / 512; ++k)
        std::fill_n(page.begin() + main + 16 * k + 8, 8, 0xFF);
}

// The boot ROM's parity of the first 2,080 bytes (of a copy with every pair
// exchanged, with `swapped_copy` on a 16-bit bus) at spare 32 to 61, in
// reversed order, by pairs on a 16-bit bus.
inline void PutBootRomParity(Bytes& page, uint32_t main, bool bus16, bool swapped_copy)
{
    Bytes data = page;
    if (bus16 && swapped_copy)
        for (size_t i = 0; i + 1 < data.size(); i += 2)
            std::swap(data[i], data[i + 1]);
    data.resize(std::max<size_t>(data.size(), 2080), 0xFF);
    uint8_t p[30];
    CalBootRomEcc(data.data(), p);
    for (int m = 0; m < 15; ++m) {
        page[main + 32 + 2 * m] = p[bus16 ? 28 - 2 * m : 29 - 2 * m];
        page[main + 33 + 2 * m] = p[bus16 ? 29 - 2 * m : 28 - 2 * m];
    }
}

} // namespace monahans_test
