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
