// The HiFFS bad-block map sector as the format lays it out, for tests of the
// schemes that write it:
//
//   std::vector<uint32_t> entries(42, kHiffsFree);    // the reserved blocks
//   entries[0] = entries[1] = kHiffsMapCopy;
//   std::vector<uint8_t> page = HiffsMapPage(2176, 1, 0, entries);
//
// The page: the 512-byte sector (signature 0E C7 B3 5D, sequence and sector
// number, 120 entries with all ones past those given, 16 zero bytes, the sum
// of the 127 words before it), every byte after it 0xFF; all fields
// little-endian.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr uint32_t kHiffsFree = 0x00FFFFFF;
inline constexpr uint32_t kHiffsMapCopy = 0x00FFFFFC;
inline constexpr uint32_t kHiffsBad = 0x00FFFFF9;
inline constexpr uint32_t kHiffsNone = 0xFFFFFFFF;

inline uint32_t HiffsLe32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

inline std::vector<uint8_t> HiffsMapPage(size_t page_bytes, uint32_t sequence, uint32_t sector,
                                         const std::vector<uint32_t>& entries)
{
    std::vector<uint8_t> page(page_bytes, 0xFF);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            page[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    page[0] = 0x0E, page[1] = 0xC7, page[2] = 0xB3, page[3] = 0x5D;
    put(4, sequence);
    put(8, sector);
    for (size_t i = 0; i < 120; ++i)
        put(12 + 4 * i, i < entries.size() ? entries[i] : kHiffsNone);
    for (size_t i = 492; i < 508; ++i)
        page[i] = 0;
    uint32_t sum = 0;
    for (size_t at = 0; at < 508; at += 4)
        sum += HiffsLe32(page, at);
    put(508, sum);
    return page;
}
