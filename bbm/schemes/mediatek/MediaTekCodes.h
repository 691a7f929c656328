// The spare-area codes of the MediaTek schemes: line/column Hamming parities
// of main-area pieces, laid out over the shared parity core
// (bbm/codes/HammingParity.h).
//
// Training-board code: per 256-byte piece two 11-bit parities over its 2048
// bits, bit n being bit n % 8 of byte n / 8. Bit i of the first is the parity
// of the bits whose index n has bit i set, bit i of the second that of the
// bits whose index has it clear: bits 0 to 2 are the column parities (the bit
// position in its byte), bits 3 to 10 the line parities (the byte index).
#pragma once

#include <cstdint>

namespace MediaTekCodes {

inline constexpr uint32_t kPieceBytes = 256;
inline constexpr uint32_t kLargePagePieces = 8;
// Spare offset of each piece's two parities (the first parity, then the
// second, each little-endian 16-bit).
inline constexpr uint32_t kLargePageParityOffset[kLargePagePieces] = {8, 12, 24, 28, 40, 44, 56, 60};
inline constexpr uint32_t kLargePageSpareBytes = 64;
inline constexpr uint32_t kLargePageMainBytes = kPieceBytes * kLargePagePieces;

// The two parities of the 256 bytes at `piece`.
uint16_t calculate_ecc1(const uint8_t* piece);
uint16_t calculate_ecc2(const uint8_t* piece);

// The parities of the first eight pieces of `main` (2048 bytes) into spare
// bytes 8 to 63 at their offsets; no other spare byte is touched.
void UpdateECCLargeBlk(const uint8_t* main, uint8_t* spare);

} // namespace MediaTekCodes
