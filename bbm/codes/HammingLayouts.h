// Three-byte Hamming codes of controllers, each a layout of the line and
// column parities of a 512-byte sector (HammingParity.h). Names as in the
// documents: L1, L2, L4, ... L256 the line parity of the bytes whose index
// has that bit set, L1', ... those with it clear; C1, C2, C4 the column
// parities of the bit positions with bit 0, 1, 2 set, C1', C2', C4' clear;
// T the parity of all bits. Each byte listed from bit 7 down to bit 0:
//
//   Compute512_MPC8313   L8 L8' L4 L4' L2 L2' L1 L1' | L128 L128' .. L16 L16' |
//                        C4 C4' C2 C2' C1 C1' L256 L256'; every bit inverted.
//                        The same code as EccGen3(data, true).
//   ECC_Schneider_3BYTE  L128 L128' .. L16 L16' | L8 L8' L4 L4' L2' L2 L1' L1 |
//                        as MPC8313 byte 2; every bit inverted.
//   Compute512_Xil       L16' L8' L4' L2' L1' C4' C2' C1' |
//                        L1 C4 C2 C1 L256' L128' L64' L32' |
//                        L256 L128 L64 L32 L16 L8 L4 L2;
//                        all three bytes inverted when T = 0, none when T = 1.
#pragma once

#include <cstdint>

// The code of buffer[offset .. offset + 511] into code[0..2].
void Compute512_Xil(const unsigned char* buffer, unsigned char* code, uint32_t offset);
void Compute512_MPC8313(const unsigned char* buffer, unsigned char* code, uint32_t offset);

// The code of data[0 .. length - 1] (the callers pass 512) into code[0..2].
void ECC_Schneider_3BYTE(const unsigned char* data, int length, unsigned char* code);
