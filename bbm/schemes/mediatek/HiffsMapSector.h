// The HiFFS bad-block map sector: 512 bytes that record, one 32-bit entry per
// block of a reserved area, which reserved block replaces which user block.
// All fields little-endian:
//
//   0    4    signature 0E C7 B3 5D
//   4    4    sequence number
//   8    4    sector number
//   12   480  120 entries; entry i describes reserved block (first + i)
//   492  16   zero
//   508  4    checksum: the sum, modulo 2^32, of the 127 words at 0 to 507
//
// An entry is a free block, a map copy, a bad block, the number of the user
// block it replaces (below 2^24), or all ones past the reserved area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace HiffsMapSector {

inline constexpr size_t kBytes = 512;
inline constexpr uint32_t kEntries = 120;
inline constexpr size_t kEntriesOffset = 12;
inline constexpr size_t kChecksumOffset = 508;

inline constexpr uint32_t kFree = 0x00FFFFFFu;    // good, not used
inline constexpr uint32_t kMapCopy = 0x00FFFFFCu; // holds a copy of the map
inline constexpr uint32_t kBad = 0x00FFFFF9u;     // a bad reserved block
inline constexpr uint32_t kNone = 0xFFFFFFFFu;    // a slot past the reserved area

// The entry of a reserved block that replaces user block `block`.
constexpr uint32_t Replaces(uint32_t block) { return block & 0x00FFFFFFu; }

// Writes a whole sector at `out`: the signature, the two numbers, the first
// 120 of `entries` (kNone for the slots past them), the zero bytes and the
// checksum.
void Write(uint8_t* out, uint32_t sequence, uint32_t sector, std::span<const uint32_t> entries);

// The sum of the 127 little-endian words at offsets 0 to 507.
uint32_t Checksum(const uint8_t* sector);

} // namespace HiffsMapSector
