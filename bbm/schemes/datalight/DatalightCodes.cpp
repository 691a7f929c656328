#include "bbm/schemes/datalight/DatalightCodes.h"

#include "bbm/codes/HammingParity.h"
#include "bbm/codes/TableCrc.h"

namespace {

// Bit 0 first, before the inversion.
constexpr HammingBit kDclLayout[32] = {
    Ce(0), Co(0), Ce(1), Co(1), Ce(2), Co(2),
    Le(0), Lo(0), Le(1), Lo(1), Le(2), Lo(2), Le(3), Lo(3), Le(4), Lo(4), Le(5), Lo(5), Le(6), Lo(6),
    Le(7), Lo(7), Le(8), Lo(8), Le(9), Lo(9), Le(10), Lo(10), Le(11), Lo(11), Le(12), Lo(12),
};

constexpr TableCrc rgulCrc32Table(32, 0x04C11DB7, 0xFFFFFFFF, true, 0xFFFFFFFF);

// Bit 0 first: the address bits of the set bits (bits 0 to 2 the bit
// position, bits 3 and up the byte index), then the same clear.
constexpr HammingBit kSwEccLayout[24] = {
    Co(0), Co(1), Co(2), Lo(0), Lo(1), Lo(2), Lo(3), Lo(4), Lo(5), Lo(6), Lo(7), Lo(8),
    Ce(0), Ce(1), Ce(2), Le(0), Le(1), Le(2), Le(3), Le(4), Le(5), Le(6), Le(7), Le(8),
};

} // namespace

uint32_t DatalightHeaderCrc(const unsigned char* data, size_t bytes) { return rgulCrc32Table.Compute(data, bytes); }

uint32_t NANDCalcSwEcc(const unsigned char* data, unsigned long length)
{
    // Addresses of 12 bits: the callers code 512-byte blocks.
    return LayOutParities(HammingParitiesOf(data, length < 512 ? length : 512), kSwEccLayout);
}

void NANDSwEccBytes(uint32_t code, unsigned char* bytes)
{
    for (int i = 0; i < 3; ++i)
        bytes[i] = static_cast<unsigned char>(~(code >> (8 * i)));
}

void NANDSwEccSpareBytes(uint32_t code, unsigned char* bytes)
{
    unsigned char b[3];
    NANDSwEccBytes(code, b);
    bytes[0] = b[0];
    bytes[1] = static_cast<unsigned char>((b[1] >> 4) | ((b[2] << 4) & 0xF0));
}

uint32_t DclEccGenerate(const unsigned char* data, unsigned int count)
{
    return ~LayOutParities(HammingParitiesOf(data, count), kDclLayout);
}

void DclEccRecord(uint32_t code, unsigned char* record)
{
    record[0] = static_cast<unsigned char>(code >> 14);
    record[1] = static_cast<unsigned char>(code >> 6);
    record[2] = static_cast<unsigned char>((code & 0x3F) << 2 | 0x03);
}
