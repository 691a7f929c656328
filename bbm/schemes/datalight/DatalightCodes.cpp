#include "bbm/schemes/datalight/DatalightCodes.h"

#include "bbm/codes/HammingParity.h"

namespace {

// Bit 0 first, before the inversion.
constexpr HammingBit kDclLayout[32] = {
    Ce(0), Co(0), Ce(1), Co(1), Ce(2), Co(2),
    Le(0), Lo(0), Le(1), Lo(1), Le(2), Lo(2), Le(3), Lo(3), Le(4), Lo(4), Le(5), Lo(5), Le(6), Lo(6),
    Le(7), Lo(7), Le(8), Lo(8), Le(9), Lo(9), Le(10), Lo(10), Le(11), Lo(11), Le(12), Lo(12),
};

} // namespace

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
