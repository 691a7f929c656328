/*
 * Computes the check codes that the schemes put into spare areas and generated pages. Most
 * functions first bring the bytes into the order their code expects, in a local copy, and then
 * hand them to a shared CRC, Hamming, Reed-Solomon or BCH core. Nothing is kept between calls but
 * constant tables, so a running value such as the UBI CRC is carried by the caller.
 */
#include "bbm/schemes/reserved_area/ReservedAreaCodes.h"

#include <algorithm>

#include "bbm/codes/Gf13Bch.h"
#include "bbm/codes/HammingParity.h"
#include "bbm/codes/ReedSolomon.h"
#include "bbm/codes/TableCrc.h"

namespace {

constexpr TableCrc kCrc16Mcrf4xx(16, 0x1021, 0xFFFF, true, 0);
// 0x84088000 is the reflection of 0x00011021.
constexpr TableCrc kBadBlockPageCrc(32, 0x00011021, 1, true, 0);
constexpr TableCrc kUbiCrc32(32, 0x04C11DB7, 0, true, 0);

// Entry i supplies bit i of the code, so the order is the layout. The four zero entries keep each
// Lo(k) exactly 16 bits below its Le(k).
constexpr HammingBit kProtectedSectorCode[28] = {
    Co(0), Co(1), Co(2), Lo(0), Lo(1), Lo(2), Lo(3), Lo(4),
    Lo(5), Lo(6), Lo(7), Lo(8), kHammingZero, kHammingZero, kHammingZero, kHammingZero,
    Ce(0), Ce(1), Ce(2), Le(0), Le(1), Le(2), Le(3), Le(4),
    Le(5), Le(6), Le(7), Le(8),
};

// All four bytes are read before one is written, so in and out may be the same buffer. A tail
// shorter than four bytes is not copied.
void ReverseGroupsOfFour(const unsigned char* in, unsigned char* out, size_t bytes)
{
    for (size_t i = 0; i + 3 < bytes; i += 4) {
        const unsigned char b0 = in[i], b1 = in[i + 1], b2 = in[i + 2], b3 = in[i + 3];
        out[i] = b3;
        out[i + 1] = b2;
        out[i + 2] = b1;
        out[i + 3] = b0;
    }
}

} // namespace

void GenerateECCandCRC_512(const unsigned char* view, uint32_t* ecc, unsigned char* crc)
{
    *ecc = LayOutParities(HammingParitiesOf(view, 512), kProtectedSectorCode);
    *crc = static_cast<unsigned char>(kCrc16Mcrf4xx.Compute(view, 512) & 0xFFu);
}

void ProtectedSectorSpare(const unsigned char* data, unsigned char* spare)
{
    unsigned char view[512];
    ReverseGroupsOfFour(data, view, sizeof view);
    uint32_t ecc = 0;
    unsigned char crc = 0;
    GenerateECCandCRC_512(view, &ecc, &crc);
    spare[0] = 0;
    spare[1] = spare[2] = spare[3] = crc;
    // A code of 0x0ABC0DEF is stored as EF 0D BC 0A, three times over.
    for (int copy = 0; copy < 3; ++copy)
        for (int k = 0; k < 4; ++k)
            spare[4 + 4 * copy + k] = static_cast<unsigned char>(ecc >> (8 * k));
}

void shm_gen_ecc520(const unsigned char* in, unsigned char* out)
{
    static const ReedSolomonCode code(10, 0x409, 0, 6);
    unsigned char reversed[520];
    ReverseGroupsOfFour(in, reversed, sizeof reversed);
    ReedSolomonEncoder rs(code);
    rs.FeedBytes(reversed, sizeof reversed, true);
    std::copy_n(reversed, sizeof reversed, out);
    // Four lead bits and six 10-bit symbols make 64 bits, exactly the 8 bytes after the data.
    rs.Pack(out + 520, 8,
            {.highest_first = true, .symbol_lsb_first = true, .byte_lsb_first = false, .lead_zero_bits = 4});
}

uint32_t BadBlockPageCrc(const unsigned char* data, size_t bytes)
{
    return kBadBlockPageCrc.Compute(data, bytes);
}

uint32_t BitPositionCode(const unsigned char* data, size_t bytes)
{
    uint32_t code = 0;
    for (size_t w = 0; w + 3 < bytes; w += 4) {
        const uint32_t word =
            uint32_t(data[w]) | uint32_t(data[w + 1]) << 8 | uint32_t(data[w + 2]) << 16 | uint32_t(data[w + 3]) << 24;
        // The + 1 lets bit 0 of the first word count, which would otherwise add nothing. That bit
        // alone gives 0xFFFF; bit 0 of the second word (n = 32) gives 33 * 0xFFFF = 0x20FFDF. Data
        // without a set bit gives 0.
        for (int bit = 0; bit < 32; ++bit)
            if ((word >> bit) & 1u)
                code ^= (uint32_t(8 * w) + uint32_t(bit) + 1u) * 0xFFFFu;
    }
    return code;
}

uint32_t UbiCrc32(uint32_t crc, const unsigned char* data, size_t bytes)
{
    return kUbiCrc32.Update(crc, data, bytes);
}

void reverse_bytes(unsigned char* sector)
{
    std::reverse(sector, sector + 512);
}

void ReversedSectorBch8(const unsigned char* buffer, unsigned char* out)
{
    unsigned char sector[512];
    std::reverse_copy(buffer, buffer + 512, sector);
    Gf13Bch8LsbFirst(sector, sizeof sector, out);
}
