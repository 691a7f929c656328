#include "bbm/schemes/partition_bbt/PartitionBbtCodes.h"

#include "bbm/codes/BchGenerator.h"
#include "bbm/codes/BchParityLfsr.h"
#include "bbm/codes/HammingParity.h"

namespace {

constexpr uint32_t kIceraCodeField = 8;
constexpr uint32_t kIceraCodeStride = 16;

unsigned Bit(uint32_t v, int k)
{
    return (v >> k) & 1u;
}

// t = 4 over x^13 + x^10 + x^8 + x^7 + x^5 + x^3 + x^2 + x + 1, as written.
constexpr Gf2Polynomial kIceraBch4Generator{{0x1000061B19E2E9ull}, 52};
constexpr uint32_t kIceraBch4MaxBits = 8139;

// The byte's index bit 0 is the word's byte lane: on the 16-bit bus byte 2w
// is the word's high byte (bit positions 8 .. 15), on the 8-bit bus its low.
constexpr HammingBit kMotorola16[24] = {
    Le(1), Lo(1), Le(2), Lo(2), Le(3), Lo(3), Le(4), Lo(4),
    Le(5), Lo(5), Le(6), Lo(6), Le(7), Lo(7), Le(8), Lo(8),
    Ce(0), Co(0), Ce(1), Co(1), Ce(2), Co(2), Lo(0), Le(0),
};
constexpr HammingBit kMotorola8[24] = {
    Le(1), Lo(1), Le(2), Lo(2), Le(3), Lo(3), Le(4), Lo(4),
    Le(5), Lo(5), Le(6), Lo(6), Le(7), Lo(7), Le(8), Lo(8),
    Ce(0), Co(0), Ce(1), Co(1), Ce(2), Co(2), Le(0), Lo(0),
};
constexpr size_t kMotorolaSectorBytes = 512;

} // namespace

uint32_t CalculateChecksumI4(const unsigned char* data, uint32_t length)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i + 4 <= length; i += 4)
        sum += uint32_t{data[i + 1]} << 16 | uint32_t{data[i]} << 8 | data[i + 2];
    while (sum > 0xFFFF)
        sum = (sum & 0xFFFF) | (sum >> 16);
    return ~sum;
}

uint32_t mphalnand_ECCCalculate(const unsigned char* data, uint32_t length)
{
    const HammingParities p = HammingParitiesOf(data, length & ~3u);
    const uint32_t x = p.xor_all;
    const unsigned c0 = Bit(x, 0) ^ Bit(x, 1) ^ Bit(x, 5) ^ Bit(x, 6) ^ Bit(x, 7);
    const unsigned c1 = Bit(x, 1) ^ Bit(x, 3) ^ Bit(x, 4) ^ Bit(x, 7);
    const unsigned c2 = Bit(x, 0) ^ Bit(x, 1) ^ Bit(x, 2) ^ Bit(x, 4) ^ Bit(x, 6);
    const unsigned c3 = Bit(x, 0) ^ Bit(x, 2) ^ Bit(x, 3) ^ Bit(x, 5);
    return p.line_odd << 4 | c3 << 3 | c2 << 2 | c1 << 1 | c0;
}

uint32_t IceraCodeOffset(uint32_t main_bytes, uint32_t fragment)
{
    return main_bytes + kIceraCodeField + kIceraCodeStride * fragment;
}

uint32_t IceraSpareCode(unsigned char* page, uint32_t page_bytes, uint32_t main_bytes)
{
    uint32_t f = 0;
    for (; f < page_bytes / kIceraFragmentBytes; ++f) {
        const uint32_t field = IceraCodeOffset(main_bytes, f);
        if (field > page_bytes || page_bytes - field < 2)
            break;
        page[field] = 0;
        page[field + 1] = 0;
        const uint32_t code = mphalnand_ECCCalculate(page + f * kIceraFragmentBytes, kIceraFragmentBytes);
        page[field] = static_cast<unsigned char>(code);
        page[field + 1] = static_cast<unsigned char>(code >> 8);
    }
    return f;
}

uint64_t CalculateParity(const unsigned char* data, uint32_t bytes)
{
    static BchParityLfsr divider(kIceraBch4Generator);
    divider.Reset();
    uint32_t whole = bytes;
    uint32_t tail_bits = 0;
    if (uint64_t{bytes} * 8 >= kIceraBch4MaxBits) {
        whole = kIceraBch4MaxBits / 8;
        tail_bits = kIceraBch4MaxBits % 8;
    }
    divider.FeedLsbFirst(data, whole);
    if (tail_bits != 0)
        divider.FeedBitsMsbFirst(uint32_t{BitReverse8(data[whole])} >> (8 - tail_bits), int(tail_bits));
    // Byte q of the result: coefficients of x^(51 - 8q) (bit 0) down to
    // x^(44 - 8q) (bit 7).
    uint64_t r = 0;
    for (int q = 0; q < 7; ++q)
        r |= uint64_t{BitReverse8(divider.RemainderByte(44 - 8 * q))} << (8 * q);
    return r;
}

uint32_t Calculate4bitECC(unsigned char* page, uint32_t page_bytes, uint32_t main_bytes)
{
    const uint32_t fragments = page_bytes / kIceraFragmentBytes;
    uint32_t f = 0;
    for (; f < fragments; ++f) {
        const uint32_t field = IceraCodeOffset(main_bytes, f);
        if (field > page_bytes || page_bytes - field < 8)
            break;
        const uint32_t length = f + 1 == fragments ? kIceraLastFragment4bitBytes : kIceraFragmentBytes;
        const uint64_t r = CalculateParity(page + f * kIceraFragmentBytes, length);
        for (int b = 0; b < 8; ++b)
            page[field + uint32_t(b)] = static_cast<unsigned char>(r >> (8 * b));
    }
    return f;
}

void ECC_Hamming_3BYTE(const unsigned char* sector, unsigned char* out, int bus_width_bytes)
{
    LayOutParities(HammingParitiesOf(sector, kMotorolaSectorBytes), bus_width_bytes == 2 ? kMotorola16 : kMotorola8,
                   out);
}
