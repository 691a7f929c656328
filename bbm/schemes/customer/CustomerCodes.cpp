#include "bbm/schemes/customer/CustomerCodes.h"

#include "bbm/codes/Gf13Bch.h"
#include "bbm/codes/HammingParity.h"
#include "bbm/codes/TableCrc.h"

namespace {

constexpr TableCrc kCrc16Btts(16, 0x8005, 0x4F4E, false, 0);

// ecc1, ecc2, ecc3 as one 24-bit code, bit 0 first, before the inversion
// (the two constant bits of ecc3 are 0 here, 1 once inverted).
constexpr HammingBit kSmartMedia[24] = {
    Le(4), Lo(4), Le(5), Lo(5), Le(6), Lo(6), Le(7), Lo(7),
    Le(0), Lo(0), Le(1), Lo(1), Le(2), Lo(2), Le(3), Lo(3),
    kHammingZero, kHammingZero, Ce(0), Co(0), Ce(1), Co(1), Ce(2), Co(2),
};

constexpr size_t kSmartMediaChunk = 256;

} // namespace

uint16_t Crc16Btts(const unsigned char* data, size_t bytes)
{
    return static_cast<uint16_t>(kCrc16Btts.Compute(data, bytes));
}

void BttsSectorBch(const unsigned char* sector, unsigned char* check)
{
    Gf13BchMsbFirst(8, sector, 512, check);
}

void SmartMediaEcc21(const unsigned char* data, unsigned char* ecc1, unsigned char* ecc2, unsigned char* ecc3)
{
    unsigned char code[3];
    LayOutParities(HammingParitiesOf(data, kSmartMediaChunk), kSmartMedia, code);
    *ecc1 = static_cast<unsigned char>(~code[0]);
    *ecc2 = static_cast<unsigned char>(~code[1]);
    *ecc3 = static_cast<unsigned char>(~code[2]);
}
