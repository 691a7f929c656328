#include "bbm/codes/BBMgr_ECC.h"

#include <cstdint>

#include "bbm/codes/HammingParity.h"

unsigned char ecc_gen[3];

namespace {

// Byte 0 LPe(0) LPo(0) .. LPe(3) LPo(3), byte 1 the same for address bits 4
// to 7, byte 2 LPe(8) LPo(8) CP0 .. CP5; bit 0 first.
constexpr HammingBit kCode512[24] = {
    Le(0), Lo(0), Le(1), Lo(1), Le(2), Lo(2), Le(3), Lo(3),
    Le(4), Lo(4), Le(5), Lo(5), Le(6), Lo(6), Le(7), Lo(7),
    Le(8), Lo(8), Ce(0), Co(0), Ce(1), Co(1), Ce(2), Co(2),
};

// make_ecc_512: the pairs of address bits 0 and 1 exchanged.
constexpr HammingBit kMake512[24] = {
    Lo(0), Le(0), Lo(1), Le(1), Le(2), Lo(2), Le(3), Lo(3),
    Le(4), Lo(4), Le(5), Lo(5), Le(6), Lo(6), Le(7), Lo(7),
    Le(8), Lo(8), Ce(0), Co(0), Ce(1), Co(1), Ce(2), Co(2),
};

void Code512(const unsigned char* data, unsigned char* out)
{
    LayOutParities(HammingParitiesOf(data, 512), kCode512, out);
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

// Spare bytes 8 to 13 of the 16-bit-bus code: per byte up to four code bits
// of a 256-byte stream, bit 0 first, each laid down as a pair, b's bit then
// a's. kStreamBits lists them byte after byte; kStreamPairs counts them.
constexpr HammingBit kStreamBits[22] = {
    Le(1), Le(2), Le(3), Le(4),
    Ce(0), Ce(1), Ce(2), Le(0),
    Co(1), Co(2), Lo(0), Lo(1),
    Le(5), Le(6), Le(7), Co(0),
    Lo(6), Lo(7),
    Lo(2), Lo(3), Lo(4), Lo(5),
};
constexpr int kStreamPairs[6] = {4, 4, 4, 4, 2, 4};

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
    LayOutParities(HammingParitiesOf(data, 512), kMake512, ecc_gen);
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
    const uint32_t ca = LayOutParities(HammingParitiesOf(a, 256), kStreamBits);
    const uint32_t cb = LayOutParities(HammingParitiesOf(b, 256), kStreamBits);
    for (int i = 0; i < 16; ++i)
        out[i] = 0xFF;
    int bit = 0;
    for (int i = 0; i < 6; ++i) {
        unsigned v = 0;
        for (int p = 0; p < kStreamPairs[i]; ++p, ++bit)
            v |= ((cb >> bit) & 1u) << (2 * p) | ((ca >> bit) & 1u) << (2 * p + 1);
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
