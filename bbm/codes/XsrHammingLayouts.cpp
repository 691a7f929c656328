/*
 * Produces several Hamming codes from one parity calculation, each described by a table that names
 * the parity for every output bit. Complemented does the shared work, and the public functions
 * choose a table and place the bytes. Data is read as it stands, so any SwapEndianUnits call has
 * to come before the code is taken.
 */
#include "bbm/codes/XsrHammingLayouts.h"

#include "bbm/codes/HammingParity.h"

#include <utility>

namespace {

// Bit 0 first, before the complement of the whole code.
constexpr HammingBit kAdi8[24] = {
    Le(2), Lo(2), Le(3), Lo(3), Le(4), Lo(4), Le(5), Lo(5),
    Le(6), Lo(6), Le(7), Lo(7), Le(8), Lo(8), Ce(0), Co(0),
    Ce(1), Co(1), Ce(2), Co(2), Le(0), Lo(0), Le(1), Lo(1),
};

// The same sequence as kAdi8 moved on by one pair: Le(2), Lo(2) go from the front to the end.
constexpr HammingBit kAdi16[24] = {
    Le(3), Lo(3), Le(4), Lo(4), Le(5), Lo(5), Le(6), Lo(6),
    Le(7), Lo(7), Le(8), Lo(8), Ce(0), Co(0), Ce(1), Co(1),
    Ce(2), Co(2), Le(0), Lo(0), Le(1), Lo(1), Le(2), Lo(2),
};

// The constant bits of byte 3 are given complemented: the whole code is.
constexpr HammingBit kXsr4[32] = {
    Le(0), Lo(0), Le(1), Lo(1), Le(2), Lo(2), Le(3), Lo(3),
    Le(4), Lo(4), Le(5), Lo(5), Le(6), Lo(6), Le(7), Lo(7),
    Le(8), Lo(8), Ce(0), Co(0), Ce(1), Co(1), Ce(2), Co(2),
    kHammingOne, kHammingOne, kHammingOne, kHammingOne, kHammingTotal, kHammingZero, kHammingTotal, kHammingZero,
};

// Record bytes 8, 9 and 11.
constexpr HammingBit kRecordM[24] = {
    Le(5), Lo(5), Le(6), Lo(6), Le(7), Lo(7), Le(8), Lo(8),
    Le(1), Lo(1), Le(2), Lo(2), Le(3), Lo(3), Le(4), Lo(4),
    Ce(0), Co(0), Ce(1), Co(1), Ce(2), Co(2), Lo(0), Le(0),
};

// N comes from the table, 8 entries per output byte. The inversion makes a sector of all 0xFF,
// whose parities are all 0, give 0xFF in each byte of the 24-bit codes.
template <size_t N>
void Complemented(const unsigned char* data, const HammingBit (&layout)[N], unsigned char* out)
{
    LayOutParities(HammingParitiesOf(data, 512), layout, out);
    for (size_t i = 0; i < N / 8; ++i)
        out[i] = static_cast<unsigned char>(~out[i]);
}

} // namespace

void AdiEcc(const unsigned char* data, unsigned char* ecc, uint32_t word_size)
{
    if (word_size == 1)
        Complemented(data, kAdi8, ecc);
    else
        Complemented(data, kAdi16, ecc);
}

void XsrEcc4(const unsigned char* data, unsigned char* ecc) { Complemented(data, kXsr4, ecc); }

void XsrRecordCodeM(const unsigned char* sector, unsigned char* record)
{
    unsigned char code[3];
    Complemented(sector, kRecordM, code);
    record[8] = code[0];
    record[9] = code[1];
    // Byte 11 must be saved before the code overwrites it. A second call on the same record would
    // move the first call's code byte into byte 10 and lose the saved value.
    record[10] = record[11];
    record[11] = code[2];
}

void SwapEndianUnits(unsigned char* buf, unsigned long len, unsigned long unit)
{
    if (unit != 2 && unit != 4)
        return;
    // A tail shorter than one unit stays as it is: with len 7 and unit 4, bytes 4 to 6 are
    // untouched.
    for (unsigned long i = 0; i + unit <= len; i += unit)
        for (unsigned long j = 0; j < unit / 2; ++j)
            std::swap(buf[i + j], buf[i + unit - 1 - j]);
}
