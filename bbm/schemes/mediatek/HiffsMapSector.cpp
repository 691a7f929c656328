#include "bbm/schemes/mediatek/HiffsMapSector.h"

#include <algorithm>
#include <cstring>

#include "bbm/schemes/skip/ByteFields.h"

namespace HiffsMapSector {

namespace {
constexpr uint8_t kSignature[4] = {0x0E, 0xC7, 0xB3, 0x5D};
constexpr size_t kZeroOffset = kEntriesOffset + 4 * kEntries;
static_assert(kZeroOffset == 492 && kZeroOffset + 16 == kChecksumOffset && kChecksumOffset + 4 == kBytes);
} // namespace

void Write(uint8_t* out, uint32_t sequence, uint32_t sector, std::span<const uint32_t> entries)
{
    std::memcpy(out, kSignature, sizeof kSignature);
    PutLe32(out + 4, sequence);
    PutLe32(out + 8, sector);
    for (uint32_t i = 0; i < kEntries; ++i)
        PutLe32(out + kEntriesOffset + 4 * i, i < entries.size() ? entries[i] : kNone);
    std::fill(out + kZeroOffset, out + kChecksumOffset, uint8_t{0});
    PutLe32(out + kChecksumOffset, Checksum(out));
}

uint32_t Checksum(const uint8_t* sector)
{
    uint32_t sum = 0;
    for (size_t k = 0; k < kChecksumOffset; k += 4)
        sum += GetLe32(sector + k);
    return sum;
}

} // namespace HiffsMapSector
