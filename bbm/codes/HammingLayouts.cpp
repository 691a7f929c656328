#include "bbm/codes/HammingLayouts.h"

#include <array>

#include "bbm/codes/BBMgr_ECC.h"
#include "bbm/codes/HammingParity.h"

namespace {

// Bit 0 first.
constexpr HammingBit kSchneider[24] = {
    Le(4), Lo(4), Le(5), Lo(5), Le(6), Lo(6), Le(7), Lo(7),
    Lo(0), Le(0), Lo(1), Le(1), Le(2), Lo(2), Le(3), Lo(3),
    Le(8), Lo(8), Ce(0), Co(0), Ce(1), Co(1), Ce(2), Co(2),
};

constexpr HammingBit kXil[24] = {
    Ce(0), Ce(1), Ce(2), Le(0), Le(1), Le(2), Le(3), Le(4),
    Le(5), Le(6), Le(7), Le(8), Co(0), Co(1), Co(2), Lo(0),
    Lo(1), Lo(2), Lo(3), Lo(4), Lo(5), Lo(6), Lo(7), Lo(8),
};

constexpr HammingBit kCode256[24] = {
    Le(4), Lo(4), Le(5), Lo(5), Le(6), Lo(6), Le(7), Lo(7),
    Le(0), Lo(0), Le(1), Lo(1), Le(2), Lo(2), Le(3), Lo(3),
    kHammingZero, kHammingZero, Ce(0), Co(0), Ce(1), Co(1), Ce(2), Co(2),
};

// One half of the 6-byte code, the pair of code bits 2m and 2m + 1 taking
// entry m. A byte's lane is column bit 2 of its bits (the word's bits 8 to
// 15 have columns 4 to 7): the second byte of a pair with the low byte first,
// the first one with the high byte first. Column bits 0 and 1 are the bit
// position's bits 1 and 2 (bit 0 chooses the half); row bit k is index bit
// k + 1.
constexpr HammingBit kMonahansHalf(int m, bool high_byte_first)
{
    const HammingBit lane_set = high_byte_first ? Le(0) : Lo(0);
    const HammingBit lane_clear = high_byte_first ? Lo(0) : Le(0);
    const HammingBit table[24] = {
        Ce(1), Ce(2), lane_clear, Le(1), Le(2), Le(3), Le(4), Le(5), Le(6), Le(7), Le(8), Co(1),
        Co(2), lane_set, Lo(1), Lo(2), Lo(3), Lo(4), Lo(5), Lo(6), Lo(7), Lo(8), kHammingZero, kHammingZero,
    };
    return table[m];
}

template <bool kHighByteFirst>
constexpr std::array<HammingBit, 24> MonahansHalfLayout()
{
    std::array<HammingBit, 24> layout{};
    for (int m = 0; m < 24; ++m)
        layout[size_t(m)] = kMonahansHalf(m, kHighByteFirst);
    return layout;
}

constexpr auto kMonahansLowFirst = MonahansHalfLayout<false>();
constexpr auto kMonahansHighFirst = MonahansHalfLayout<true>();

void Invert3(unsigned char* code)
{
    for (int i = 0; i < 3; ++i)
        code[i] = static_cast<unsigned char>(~code[i]);
}

} // namespace

void Compute512_Xil(const unsigned char* buffer, unsigned char* code, uint32_t offset)
{
    const HammingParities p = HammingParitiesOf(buffer + offset, 512);
    LayOutParities(p, kXil, code);
    if (p.total == 0)
        Invert3(code);
}

void Compute512_MPC8313(const unsigned char* buffer, unsigned char* code, uint32_t offset)
{
    EccGen_S(buffer + offset, code);
}

void ECC_Schneider_3BYTE(const unsigned char* data, int length, unsigned char* code)
{
    LayOutParities(HammingParitiesOf(data, length > 0 ? size_t(length) : 0), kSchneider, code);
    Invert3(code);
}

void Compute256(const unsigned char* data, unsigned char* code)
{
    LayOutParities(HammingParitiesOf(data, 256), kCode256, code);
    Invert3(code);
}

void ECC_Monahans_6BYTE(const unsigned char* data, unsigned char* ecc, uint32_t bus_word_size)
{
    const auto& layout = bus_word_size == 2 ? kMonahansHighFirst : kMonahansLowFirst;
    const uint32_t even = LayOutParities(HammingParitiesOf(data, 512, 0x55), layout);
    const uint32_t odd = LayOutParities(HammingParitiesOf(data, 512, 0xAA), layout);
    uint64_t code = 0;
    for (int m = 0; m < 24; ++m)
        code |= uint64_t((even >> m) & 1u) << (2 * m) | uint64_t((odd >> m) & 1u) << (2 * m + 1);
    for (int j = 0; j < 6; ++j)
        ecc[j] = static_cast<unsigned char>(code >> (8 * j));
}
