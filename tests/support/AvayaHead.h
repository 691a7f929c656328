// The generated page 0 of block 0 of "Skip Avaya" (267), from its layout, for
// the scheme's tests: the boot head's nine entries, 0xFF elsewhere in the
// page, the marker and each main-area quarter's BCH code (over GF(2^13),
// eight bits corrected, bit-serial from the published generator) in the
// spare area.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "support/BchReference.h"

// The generator written as one number, bit i the coefficient of x^i.
constexpr std::string_view kAvayaGeneratorHex = "115F914E07B0C138741C5C4FB23";

inline std::vector<int> AvayaGenerator()
{
    std::vector<int> g(105, 0);
    int bit = 0;
    for (size_t i = kAvayaGeneratorHex.size(); i-- > 0; bit += 4) {
        const char c = kAvayaGeneratorHex[i];
        const int nibble = c <= '9' ? c - '0' : c - 'A' + 10;
        for (int b = 0; b < 4; ++b)
            if (bit + b < 105)
                g[size_t(bit + b)] = (nibble >> b) & 1;
    }
    return g;
}

// The code by its steps: the 512 bytes most significant bit first, divided
// bit by bit; byte q holds P(103 - 8q) down to P(96 - 8q).
inline std::vector<uint8_t> AvayaReferenceEcc(const uint8_t* data)
{
    const std::vector<int> g = AvayaGenerator();
    const std::vector<int> p = BchReferenceRemainder(BchMessageBits(std::vector<uint8_t>(data, data + 512), true),
                                                     g.data(), 104);
    std::vector<uint8_t> ecc(13, 0);
    for (int q = 0; q < 13; ++q)
        for (int b = 0; b < 8; ++b)
            ecc[size_t(q)] |= uint8_t(p[size_t(103 - 8 * q - b)] << (7 - b));
    return ecc;
}

inline const char* const kAvayaNames[9] = {"boot1", "boot2", "ctrl", "nvdata", "k0", "k1", "root0", "root1", "AvayaFS"};

// One head entry in blocks: the partition's offset on the socket, its
// Length, its extent.
struct AvayaEntry {
    uint32_t offset, length, extent;
};

inline std::vector<uint8_t> AvayaHeadPage(uint32_t main_bytes, uint32_t spare_bytes, uint32_t block_size,
                                          const std::array<AvayaEntry, 9>& entries)
{
    auto put = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
        for (int k = 0; k < 4; ++k)
            v[at + size_t(k)] = uint8_t(x >> (8 * k));
    };
    std::vector<uint8_t> page(main_bytes + spare_bytes, 0xFF);
    std::fill(page.begin(), page.begin() + 428, 0);
    put(page, 0, 0xB005F1AD);
    put(page, 4, 9);
    for (size_t j = 0; j < 9; ++j) {
        put(page, 8 + 28 * j, entries[j].offset * block_size);
        put(page, 12 + 28 * j, entries[j].length * block_size);
        put(page, 16 + 28 * j, entries[j].extent * block_size);
        std::memcpy(page.data() + 20 + 28 * j, kAvayaNames[j], std::strlen(kAvayaNames[j]));
    }
    page[main_bytes + 1] = 0x85;
    page[main_bytes + 2] = 0x19;
    for (uint32_t q = 0; q < 4; ++q) {
        const std::vector<uint8_t> ecc = AvayaReferenceEcc(page.data() + q * (main_bytes / 4));
        std::copy(ecc.begin(), ecc.end(), page.begin() + main_bytes + q * (spare_bytes / 4) + 3);
    }
    return page;
}
