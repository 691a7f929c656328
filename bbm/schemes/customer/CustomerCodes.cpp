#include "bbm/schemes/customer/CustomerCodes.h"

#include "bbm/codes/Gf13Bch.h"
#include "bbm/codes/HammingLayouts.h"
#include "bbm/codes/TableCrc.h"

namespace {

constexpr TableCrc kCrc16Btts(16, 0x8005, 0x4F4E, false, 0);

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
    // The SmartMedia code of 256 bytes is Compute256's.
    unsigned char code[3];
    Compute256(data, code);
    *ecc1 = code[0];
    *ecc2 = code[1];
    *ecc3 = code[2];
}
