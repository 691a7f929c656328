// Binary BCH codes over GF(2^13) (field polynomial x^13 + x^4 + x^3 + x + 1)
// shared by the schemes that write such a code beside their generated
// pages. The generators are the framework's gtx13_t tables; the dividers
// are built once, at first use, and reused.
#pragma once

#include "bbm/codes/BchParityLfsr.h"

// The divider of the t-bit-correcting code (degree 13t), cleared. t is 1 to
// 40; the callers pass fixed values.
BchParityLfsr& Gf13BchEncoder(int t);

// The 13 parity bytes of the t = 8 code (degree 104) over `bytes` message
// bytes fed in order, each least significant bit first: byte b holds the
// remainder's coefficients of x^(96 - 8b) (bit 7) up to x^(103 - 8b) (bit 0),
// so that the parity continues the message's bit order.
void Gf13Bch8LsbFirst(const unsigned char* data, size_t bytes, unsigned char* parity);

// The parity of the t-bit code over `bytes` message bytes fed in order, each
// most significant bit first (the first bit the highest-degree coefficient):
// (13t + 7) / 8 bytes, the coefficient of x^(13t - 1) in bit 7 of parity[0]
// and downwards, the bits after x^0 zero. t = 8 gives 13 bytes (512 bytes of
// 0xFF: 10 AE D1 F6 12 6C 65 3D 68 86 1A DB 4A), t = 4 gives 7 bytes whose
// last four bits are 0 (512 bytes of 0xFF: D7 EC 33 C6 69 53 80).
void Gf13BchMsbFirst(int t, const unsigned char* data, size_t bytes, unsigned char* parity);

// The parity of the t-bit code over `bytes` message bytes fed in order, each
// least significant bit first (bit 0 of data[0] the highest-degree
// coefficient), packed the same way: the coefficient of x^(13t - 1) in bit 0
// of parity[0], then upwards through each byte, x^0 in bit (13t - 1) % 8 of
// parity[(13t - 1) / 8]; the bits of that last byte above x^0 keep their
// values. t = 4 over 520 bytes of 0xFF: 26 20 98 1B 87 6E and 0xC in the low
// four bits of the seventh byte.
void Gf13BchLsbFirst(int t, const unsigned char* data, size_t bytes, unsigned char* parity);
