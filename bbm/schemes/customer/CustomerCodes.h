// Page and spare codes of the customer partition schemes, each a thin layout
// over the shared code cores (bbm/codes/).
#pragma once

#include <cstddef>
#include <cstdint>

// --- The table pages of "Skip MPF BTSS" -----------------------------------------

// CRC-16 of the table and status pages: polynomial 0x8005, each byte most
// significant bit first into a left-shifting register that starts at 0x4F4E,
// no reflection, no final XOR. "abc" gives 0x6B11; BA DD B1 0C 00 00 (the
// fields of a table page without bad blocks) give 0xF734.
uint16_t Crc16Btts(const unsigned char* data, size_t bytes);

// The 13 check bytes of one 512-byte sector of those pages: the t = 8 binary
// BCH code over GF(2^13) (x^13 + x^4 + x^3 + x + 1), bytes in order, each
// most significant bit first, the remainder most significant byte first
// (Gf13BchMsbFirst(8, ...)).
void BttsSectorBch(const unsigned char* sector, unsigned char* check);

// --- The boot page of "Skip ECC BL" ---------------------------------------------

// The three-byte Hamming code of a 256-byte chunk, every bit inverted. With
// LP(2k + 1) / LP(2k) the parity of the bytes whose index has bit k set /
// clear, and CP0 .. CP5 the parities of bits {0,2,4,6}, {1,3,5,7},
// {0,1,4,5}, {2,3,6,7}, {0,1,2,3}, {4,5,6,7} over all bytes, bit 7 first:
//   ecc1 = LP15 .. LP08, ecc2 = LP07 .. LP00, ecc3 = CP5 .. CP0, 1, 1.
// An erased chunk (all 0xFF) and a zero chunk give FF FF FF. The code is
// Compute256 (bbm/codes/HammingLayouts.h).
void SmartMediaEcc21(const unsigned char* data, unsigned char* ecc1, unsigned char* ecc2, unsigned char* ecc3);
