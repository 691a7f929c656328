#include "bbm/codes/HammingParity.h"

#include <bit>

namespace {

inline unsigned Parity(uint64_t v)
{
    return unsigned(std::popcount(v) & 1);
}

// Byte i of the group is bits 8 * (i % 8) .. of word i / 8, whatever the
// host's byte order.
inline uint64_t LoadWord(const unsigned char* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

constexpr int kMaxHighBits = 26; // index bits 6 to 31

} // namespace

// Word-parallel over whole groups of 64 bytes: the parity of a set of bytes is
// the parity of their XOR, so one XOR per 8 bytes into the accumulator of the
// word's position inside its group of eight words (index bits 3-5), and one
// per group into the accumulators of the group number's set bits (index bits 6
// and up). Bytes after the last whole group are taken one at a time.
HammingParities HammingParitiesOf(const unsigned char* data, size_t bytes, uint8_t bit_mask)
{
    const uint64_t word_mask = 0x0101010101010101u * bit_mask;
    uint64_t pos[8] = {};
    uint64_t high[kMaxHighBits] = {};
    const size_t groups = bytes / 64;
    int high_bits = 0;
    while (high_bits < kMaxHighBits && (size_t(1) << high_bits) < groups)
        ++high_bits;
    for (size_t group = 0; group < groups; ++group) {
        uint64_t block = 0;
        for (int s = 0; s < 8; ++s) {
            const uint64_t w = LoadWord(data + 64 * group + 8 * size_t(s)) & word_mask;
            pos[s] ^= w;
            block ^= w;
        }
        for (int b = 0; b < high_bits; ++b) {
            if ((group >> b) & 1)
                high[b] ^= block;
        }
    }
    const uint64_t all = pos[0] ^ pos[1] ^ pos[2] ^ pos[3] ^ pos[4] ^ pos[5] ^ pos[6] ^ pos[7];
    uint32_t odd = 0;
    odd |= Parity(all & 0xFF00FF00FF00FF00u) << 0;
    odd |= Parity(all & 0xFFFF0000FFFF0000u) << 1;
    odd |= Parity(all & 0xFFFFFFFF00000000u) << 2;
    odd |= Parity(pos[1] ^ pos[3] ^ pos[5] ^ pos[7]) << 3;
    odd |= Parity(pos[2] ^ pos[3] ^ pos[6] ^ pos[7]) << 4;
    odd |= Parity(pos[4] ^ pos[5] ^ pos[6] ^ pos[7]) << 5;
    for (int b = 0; b < high_bits; ++b)
        odd |= uint32_t(Parity(high[b])) << (6 + b);
    uint64_t x = all ^ (all >> 32);
    x ^= x >> 16;
    x ^= x >> 8;
    unsigned xor_all = unsigned(x & 0xFFu);

    for (size_t i = 64 * groups; i < bytes; ++i) {
        const unsigned byte = data[i] & bit_mask;
        xor_all ^= byte;
        if (Parity(byte))
            odd ^= uint32_t(i);
    }

    HammingParities p;
    p.xor_all = uint8_t(xor_all);
    p.total = uint8_t(Parity(xor_all));
    p.line_odd = odd;
    p.line_even = odd ^ (p.total ? 0xFFFFFFFFu : 0u);
    p.column_odd = uint8_t(Parity(xor_all & 0xAAu) | Parity(xor_all & 0xCCu) << 1 | Parity(xor_all & 0xF0u) << 2);
    p.column_even = uint8_t(Parity(xor_all & 0x55u) | Parity(xor_all & 0x33u) << 1 | Parity(xor_all & 0x0Fu) << 2);
    return p;
}

unsigned ParityBit(const HammingParities& p, HammingBit bit)
{
    switch (bit.source) {
    case HammingSource::Zero:
        return 0;
    case HammingSource::One:
        return 1;
    case HammingSource::LineOdd:
        return p.LineOdd(bit.index);
    case HammingSource::LineEven:
        return p.LineEven(bit.index);
    case HammingSource::ColumnOdd:
        return p.ColumnOdd(bit.index);
    case HammingSource::ColumnEven:
        return p.ColumnEven(bit.index);
    case HammingSource::Total:
        break;
    }
    return p.total;
}

uint32_t LayOutParities(const HammingParities& p, std::span<const HammingBit> layout)
{
    uint32_t code = 0;
    for (size_t i = 0; i < layout.size() && i < 32; ++i)
        code |= uint32_t(ParityBit(p, layout[i])) << i;
    return code;
}

void LayOutParities(const HammingParities& p, std::span<const HammingBit> layout, unsigned char* out)
{
    const uint32_t code = LayOutParities(p, layout);
    for (size_t j = 0; j < (layout.size() + 7) / 8 && j < 4; ++j)
        out[j] = static_cast<unsigned char>(code >> (8 * j));
}
