#include "bbm/BBMgr_ECC.h"

#include <bit>
#include <cstdint>

unsigned char ecc_gen[3];

namespace {

// Line and column parities of a sector of 8 * words bytes (words a multiple
// of 8): bit k of `odd` is LPo(k), `total` the parity of every bit, `x` the
// XOR of all bytes. LPe(k) is total ^ LPo(k).
struct Parities {
    unsigned odd;
    unsigned total;
    unsigned x;

    unsigned Even(int k) const { return total ^ Odd(k); }
    unsigned Odd(int k) const { return (odd >> k) & 1u; }
};

inline unsigned Parity(uint64_t v)
{
    return unsigned(std::popcount(v) & 1);
}

// Byte i of the sector is bits 8 * (i % 8) .. of word i / 8, whatever the
// host's byte order.
inline uint64_t LoadWord(const unsigned char* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Word-parallel: the parity of a set of bytes is the parity of their XOR, so
// one XOR per 8 bytes into the accumulator of the word's position inside its
// group of eight words (address bits 3-5), and one per group of 64 bytes for
// the higher address bits.
Parities SectorParities(const unsigned char* data, int words)
{
    uint64_t pos[8] = {};
    uint64_t high[3] = {};
    for (int group = 0; group < words / 8; ++group) {
        uint64_t block = 0;
        for (int s = 0; s < 8; ++s) {
            const uint64_t w = LoadWord(data + 64 * group + 8 * s);
            pos[s] ^= w;
            block ^= w;
        }
        for (int b = 0; b < 3; ++b) {
            if ((group >> b) & 1)
                high[b] ^= block;
        }
    }
    const uint64_t all = pos[0] ^ pos[1] ^ pos[2] ^ pos[3] ^ pos[4] ^ pos[5] ^ pos[6] ^ pos[7];
    unsigned odd = 0;
    odd |= Parity(all & 0xFF00FF00FF00FF00u) << 0;
    odd |= Parity(all & 0xFFFF0000FFFF0000u) << 1;
    odd |= Parity(all & 0xFFFFFFFF00000000u) << 2;
    odd |= Parity(pos[1] ^ pos[3] ^ pos[5] ^ pos[7]) << 3;
    odd |= Parity(pos[2] ^ pos[3] ^ pos[6] ^ pos[7]) << 4;
    odd |= Parity(pos[4] ^ pos[5] ^ pos[6] ^ pos[7]) << 5;
    for (int b = 0; (8 << b) < words; ++b)
        odd |= Parity(high[b]) << (6 + b);
    uint64_t x = all ^ (all >> 32);
    x ^= x >> 16;
    x ^= x >> 8;
    return Parities{odd, Parity(all), unsigned(x & 0xFFu)};
}

// CP0..CP5 in bits 0-5.
unsigned ColumnParities(unsigned x)
{
    return Parity(x & 0x55u) | Parity(x & 0xAAu) << 1 | Parity(x & 0x33u) << 2 | Parity(x & 0xCCu) << 3
        | Parity(x & 0x0Fu) << 4 | Parity(x & 0xF0u) << 5;
}

// LPe(k), LPo(k) for k = first .. first + 3, bit 0 first.
unsigned char LinePairs(const Parities& p, int first)
{
    unsigned v = 0;
    for (int i = 0; i < 4; ++i)
        v |= p.Even(first + i) << (2 * i) | p.Odd(first + i) << (2 * i + 1);
    return static_cast<unsigned char>(v);
}

void Code512(const unsigned char* data, unsigned char* out)
{
    const Parities p = SectorParities(data, 64);
    out[0] = LinePairs(p, 0);
    out[1] = LinePairs(p, 4);
    out[2] = static_cast<unsigned char>(p.Even(8) | p.Odd(8) << 1 | ColumnParities(p.x) << 2);
}

// Bits 0, 2, 4, ..., 14 of a 16-bit value, packed into bits 0 to 7.
inline unsigned EvenBits(unsigned v)
{
    v &= 0x5555u;
    v = (v | (v >> 1)) & 0x3333u;
    v = (v | (v >> 2)) & 0x0F0Fu;
    v = (v | (v >> 4)) & 0x00FFu;
    return v;
}

// Spare bytes 8 to 13: per byte, up to four code bits, bit 0 first; each is
// laid down as a pair, b's bit then a's.
enum class Source : uint8_t { Even, Odd, Column };
struct LayoutBit {
    Source source;
    uint8_t index;
};
struct LayoutByte {
    int pairs;
    LayoutBit bits[4];
};
constexpr LayoutByte kStreamLayout[6] = {
    {4, {{Source::Even, 1}, {Source::Even, 2}, {Source::Even, 3}, {Source::Even, 4}}},
    {4, {{Source::Column, 0}, {Source::Column, 2}, {Source::Column, 4}, {Source::Even, 0}}},
    {4, {{Source::Column, 3}, {Source::Column, 5}, {Source::Odd, 0}, {Source::Odd, 1}}},
    {4, {{Source::Even, 5}, {Source::Even, 6}, {Source::Even, 7}, {Source::Column, 1}}},
    {2, {{Source::Odd, 6}, {Source::Odd, 7}}},
    {4, {{Source::Odd, 2}, {Source::Odd, 3}, {Source::Odd, 4}, {Source::Odd, 5}}},
};

struct StreamCode {
    Parities lines;
    unsigned columns;

    unsigned Bit(LayoutBit which) const
    {
        switch (which.source) {
        case Source::Even:
            return lines.Even(which.index);
        case Source::Odd:
            return lines.Odd(which.index);
        case Source::Column:
            break;
        }
        return (columns >> which.index) & 1u;
    }
};

StreamCode Code256(const unsigned char* stream)
{
    const Parities p = SectorParities(stream, 32);
    return StreamCode{p, ColumnParities(p.x)};
}

} // namespace

void EccGen3(const unsigned char* data, bool complement)
{
    Code512(data, ecc_gen);
    if (complement) {
        for (unsigned char& b : ecc_gen)
            b = static_cast<unsigned char>(~b);
    }
}

void EccGen_S(const unsigned char* data, unsigned char* out)
{
    unsigned char code[3];
    Code512(data, code);
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<unsigned char>(~code[i]);
}

void make_ecc_512(const unsigned char* data)
{
    Code512(data, ecc_gen);
    // The two bits of the pairs LPe(0)/LPo(0) and LPe(1)/LPo(1) exchanged.
    const unsigned b0 = ecc_gen[0];
    ecc_gen[0] = static_cast<unsigned char>((b0 & 0xF0u) | ((b0 & 0x05u) << 1) | ((b0 & 0x0Au) >> 1));
}

void stream_split(const unsigned short* in, unsigned char* a, unsigned char* b)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(in);
    for (int n = 0; n < 256; ++n) {
        const unsigned word = unsigned(bytes[2 * n]) | unsigned(bytes[2 * n + 1]) << 8;
        a[n] = static_cast<unsigned char>(EvenBits(word >> 1));
        b[n] = static_cast<unsigned char>(EvenBits(word));
    }
}

void yaffs_ECCCalculate(const unsigned char* a, const unsigned char* b, unsigned char* out)
{
    const StreamCode ca = Code256(a);
    const StreamCode cb = Code256(b);
    for (int i = 0; i < 16; ++i)
        out[i] = 0xFF;
    for (int i = 0; i < 6; ++i) {
        const LayoutByte& layout = kStreamLayout[i];
        unsigned v = 0;
        for (int p = 0; p < layout.pairs; ++p)
            v |= cb.Bit(layout.bits[p]) << (2 * p) | ca.Bit(layout.bits[p]) << (2 * p + 1);
        out[8 + i] = static_cast<unsigned char>(v);
    }
}

void EccGen_IMI6B(const unsigned short* in, unsigned char* out)
{
    unsigned char a[256];
    unsigned char b[256];
    stream_split(in, a, b);
    yaffs_ECCCalculate(a, b, out);
}
