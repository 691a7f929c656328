/*
 * Computes the error-correction, parity and checksum bytes of i.MX pages by handing byte ranges to
 * the shared code cores and arranging the results. ImxLayOutPage alone builds a whole page: it
 * takes the chunk count from ImxChunkCount, places metadata and data, then codes each chunk
 * through BCH_8bits_m13. The other routines work on buffers the caller owns, and the lookup tables
 * are constants built at compile time.
 */
#include "bbm/schemes/imx/ImxCodes.h"

#include <array>
#include <cstring>

#include "bbm/codes/Gf13Bch.h"
#include "bbm/codes/Gf9ReedSolomon.h"
#include "bbm/codes/HammingParity.h"
#include "include/Kernel.h"

namespace {

constexpr size_t kFirstChunkBytes = kImxMetadataBytes + kImxChunkDataBytes;

constexpr std::array<uint8_t, 256> MakeFcbParityTable()
{
    // The data bits of parity bits 0 .. 4.
    constexpr unsigned kMasks[5] = {0x6C, 0xB6, 0xE3, 0x99, 0x5F};
    std::array<uint8_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned p = 0;
        for (int k = 0; k < 5; ++k) {
            // The shifts fold the XOR of all masked bits into bit 0, which becomes parity bit k.
            // For v = 0x01 only the masks 0xE3, 0x99 and 0x5F contain bit 0, so the entry is 0x1C.
            unsigned x = v & kMasks[k];
            x ^= x >> 4;
            x ^= x >> 2;
            x ^= x >> 1;
            p |= (x & 1u) << k;
        }
        table[v] = static_cast<uint8_t>(p);
    }
    return table;
}

constexpr std::array<uint8_t, 256> kFcbParity = MakeFcbParityTable();

constexpr int kMaxPairs = 8;
constexpr size_t kSectorParityOffset = 519;

constexpr HammingBit kImx512[24] = {
    Le(1), Lo(1), Le(2), Lo(2), Le(3), Lo(3), Le(4), Lo(4),
    Le(5), Lo(5), Le(6), Lo(6), Le(7), Lo(7), Le(8), Lo(8),
    Ce(0), Co(0), Ce(1), Co(1), Ce(2), Co(2), Le(0), Lo(0),
};
constexpr HammingBit kImx3[10] = {
    Le(1), Lo(1), Ce(0), Co(0), Ce(1), Co(1), Ce(2), Co(2), Le(0), Lo(0),
};

} // namespace

void BCH_8bits_m13(const unsigned char* data, unsigned char* parity, int offset)
{
    // Only zero or non-zero matters in offset. With 0, the 10 bytes before data must be readable,
    // since the code starts there.
    if (offset == 0)
        Gf13Bch8LsbFirst(data - kImxMetadataBytes, kFirstChunkBytes, parity);
    else
        Gf13Bch8LsbFirst(data, kImxChunkDataBytes, parity);
}

void Init_BCH_8bits_m13() {}

size_t ImxChunkCount(size_t page_bytes)
{
    size_t c = 0;
    while (c < page_bytes / kImxChunkDataBytes && ImxChunkParityOffset(c) + kImxChunkParityBytes <= page_bytes)
        ++c;
    return c;
}

size_t ImxLayOutPage(const unsigned char* metadata, const unsigned char* data, size_t data_bytes, unsigned char* page,
                     size_t page_bytes)
{
    const size_t chunks = ImxChunkCount(page_bytes);
    if (chunks == 0)
        return 0;
    if (metadata != nullptr)
        std::memcpy(page, metadata, kImxMetadataBytes);
    // The test on data_bytes also keeps left from wrapping below zero: 700 bytes fill chunk 0, put
    // 188 in chunk 1 and end the loop before chunk 2.
    for (size_t c = 0; c < chunks && data_bytes > c * kImxChunkDataBytes; ++c) {
        const size_t left = data_bytes - c * kImxChunkDataBytes;
        std::memcpy(page + ImxChunkDataOffset(c), data + c * kImxChunkDataBytes,
                    left < kImxChunkDataBytes ? left : kImxChunkDataBytes);
    }
    // Parity comes last because chunk 0's code reads the metadata as well as its data.
    for (size_t c = 0; c < chunks; ++c)
        BCH_8bits_m13(page + ImxChunkDataOffset(c), page + ImxChunkParityOffset(c), c == 0 ? 0 : int(c * kImxChunkDataBytes));
    return chunks;
}

uint32_t ComputeCheckSum_IMX28(const unsigned char* data, size_t bytes)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes; ++i)
        sum += data[i];
    return ~sum;
}

uint8_t FcbByteParity(uint8_t b)
{
    return kFcbParity[b];
}

int ComputeNFC_ECC_IMX35(const unsigned char* page, unsigned char* ecc, int offset)
{
    unsigned char code[kGf9ParityOffset + kGf9ParityBytes];
    calc_ecc(page + offset, code);
    std::memcpy(ecc, code + kGf9ParityOffset, kGf9ParityBytes);
    return 0;
}

int ComputeNFC_ECC_IMX25(const unsigned char* page, unsigned char* ecc, int offset)
{
    ComputeNFC_ECC_IMX35(page, ecc, offset);
    kern::dbg_printf("ECC : ");
    for (uint32_t i = 0; i < kGf9ParityBytes; ++i)
        kern::dbg_printf("%2X ", ecc[i]);
    kern::dbg_printf("\n");
    return 0;
}

int calc_spare(int pairs, unsigned int* parity, unsigned char* sector)
{
    // Tested before the byte count is formed, where a negative pairs would become a huge size_t.
    // Four pairs write 9 bytes (519 .. 527); eight write 18, so the sector buffer must then reach
    // byte 536.
    if (pairs < 0 || pairs > kMaxPairs)
        return -1;
    Gf9PackParityInverted(parity, 2 * pairs, sector + kSectorParityOffset, size_t(9 * pairs / 4));
    return 0;
}

void parity_code(char byte, int* out)
{
    const unsigned v = static_cast<unsigned char>(byte);
    int all = 0;
    for (int k = 0; k < 8; ++k) {
        out[k] = int((v >> k) & 1u);
        all ^= out[k];
    }
    out[8] = all;
}

uint32_t make_ecc_512byte(const unsigned char* data)
{
    return ~LayOutParities(HammingParitiesOf(data, 512), kImx512) & 0xFFFFFFu;
}

uint32_t make_ecc_3byte(const unsigned char* data)
{
    // Bytes 01 00 00 set parities 0, 2, 4, 6 and 8 (0x155), so the inverted code is 0x2AA.
    return ~LayOutParities(HammingParitiesOf(data, 3), kImx3) & 0x3FFu;
}
