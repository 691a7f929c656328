#include "bbm/schemes/skip_bbt/SkipBbtCodes.h"

#include <cstring>

#include "bbm/codes/BchGenerator.h"
#include "bbm/codes/BchParityLfsr.h"
#include "bbm/codes/HammingParity.h"
#include "bbm/codes/TableCrc.h"

namespace {

constexpr TableCrc kCrc32Msb(32, 0x04C11DB7, 0xFFFFFFFF, false, 0);

uint32_t BigEndian(const unsigned char* p, uint32_t bytes)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Code bits 0 .. 13, bit 0 first; bit 15 is added from the others.
constexpr HammingBit kSgSector[14] = {
    Co(0), Co(1), Co(2), Lo(0), Lo(1), Lo(2), Lo(3), Lo(4), Lo(5), Lo(6), Lo(7),
    kHammingZero, Ce(0), Ce(1),
};
constexpr uint32_t kSgSectorBytes = 256;
constexpr uint32_t kSgBit15Sources = 0x27FE; // code bits 1 .. 10 and 13

unsigned Parity(uint32_t v)
{
    v ^= v >> 16;
    v ^= v >> 8;
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return v & 1u;
}

constexpr int kBchGf14Degree = 252;

} // namespace

uint32_t Crc32Msb(const unsigned char* data, size_t bytes)
{
    return kCrc32Msb.Compute(data, bytes);
}

uint32_t calc_crc(const unsigned char* data, uint32_t length)
{
    if (length < 4)
        return BigEndian(data, length);
    return Crc32Msb(data, length - 4) ^ BigEndian(data + length - 4, 4) ^ 0xFFFFFFFFu;
}

void NAND_m_Ecc1Calculate(const unsigned char* data, uint32_t* out, uint32_t length)
{
    for (uint32_t s = 0; s < length / kSgSectorBytes; ++s) {
        const uint32_t code = LayOutParities(HammingParitiesOf(data + s * kSgSectorBytes, kSgSectorBytes), kSgSector);
        out[s] = code | Parity(code & kSgBit15Sources) << 15;
    }
}

BchParityLfsr& BchGf14Encoder()
{
    static BchParityLfsr encoder(BchGeneratorCoefficients<14, 0x402B, 18>());
    encoder.Reset();
    return encoder;
}

void Ecc_bch_1kIn_Out32Byte(const unsigned char* sector, unsigned char* parity)
{
    BchParityLfsr& lfsr = BchGf14Encoder();
    lfsr.FeedLsbFirst(sector, kBchGf14SectorBytes);
    lfsr.PackMsbFirstLeft(parity, kBchGf14ParityBytes);
    for (size_t q = 0; q < kBchGf14ParityBytes; ++q)
        parity[q] = BitReverse8(parity[q]);
}

int bch_encoder(char* codeword, const char* data, int selector, int k, int n)
{
    if (selector != 0 || k < 0 || n - k != kBchGf14Degree)
        return -1;
    BchParityLfsr& lfsr = BchGf14Encoder();
    int i = 0;
    for (; i + 8 <= k; i += 8) {
        unsigned char byte = 0;
        for (int b = 0; b < 8; ++b)
            byte = static_cast<unsigned char>(byte << 1 | (data[i + b] & 1));
        lfsr.FeedMsbFirst(&byte, 1);
    }
    for (; i < k; ++i)
        lfsr.FeedBitsMsbFirst(uint32_t(data[i] & 1), 1);
    for (int j = 0; j < k; ++j)
        codeword[j] = data[j];
    for (int j = 0; j < kBchGf14Degree; ++j)
        codeword[k + j] = static_cast<char>(lfsr.RemainderByte(kBchGf14Degree - 1 - j) & 1u);
    return 0;
}

bool GenEccReConstruct(unsigned char* page, size_t bytes)
{
    if (bytes < kGenEccPageBytes)
        return false;
    unsigned char first[kBchGf14ParityBytes];
    unsigned char second[kBchGf14ParityBytes];
    Ecc_bch_1kIn_Out32Byte(page, first);
    Ecc_bch_1kIn_Out32Byte(page + kBchGf14SectorBytes, second);
    constexpr size_t kStride = kBchGf14SectorBytes + kBchGf14ParityBytes;
    std::memmove(page + kStride, page + kBchGf14SectorBytes, kBchGf14SectorBytes);
    std::memcpy(page + kBchGf14SectorBytes, first, kBchGf14ParityBytes);
    std::memcpy(page + kStride + kBchGf14SectorBytes, second, kBchGf14ParityBytes);
    return true;
}
