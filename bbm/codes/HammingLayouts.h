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
//
// Compute256, the SmartMedia code of a 256-byte chunk (L1 .. L128 over the
// byte index, bits 0 to 7):
//                        L128 L128' L64 L64' L32 L32' L16 L16' |
//                        L8 L8' L4 L4' L2 L2' L1 L1' |
//                        C4 C4' C2 C2' C1 C1' 0 0; every bit inverted, so
//                        256 zero bytes give FF FF FF.
//
// ECC_Monahans_6BYTE, six bytes over a 512-byte sector read as 256 16-bit
// words W0 .. W255: with bus word size 1 the first byte of each pair is the
// low byte of its word, with 2 the high byte. The even bits (0, 2, .. 14) and
// the odd bits (1, 3, .. 15) of the words are two halves; bit j of Wi has
// column j / 2 (0 to 7) and row i. Each half gets, for each bit k of the
// column (CPk0 over the columns with bit k clear, CPk1 set) and of the row
// (RPk0, RPk1), the parity of its bits there. Every code byte holds four
// pairs, the odd half's parity above the even half's, from bits 7-6 down:
//   RP00 CP20 CP10 CP00 | RP40 RP30 RP20 RP10 | CP01 RP70 RP60 RP50 |
//   RP11 RP01 CP21 CP11 | RP51 RP41 RP31 RP21 | 0 0 RP71 RP61
// Nothing is inverted: an all-0x00 or all-0xFF sector gives six zero bytes.
#pragma once

#include <cstdint>

// The code of buffer[offset .. offset + 511] into code[0..2].
void Compute512_Xil(const unsigned char* buffer, unsigned char* code, uint32_t offset);
void Compute512_MPC8313(const unsigned char* buffer, unsigned char* code, uint32_t offset);

// The code of data[0 .. length - 1] (the callers pass 512) into code[0..2].
void ECC_Schneider_3BYTE(const unsigned char* data, int length, unsigned char* code);

// The code of data[0 .. 255] into code[0..2].
void Compute256(const unsigned char* data, unsigned char* code);

// The code of data[0 .. 511] into ecc[0..5], in code order (a caller on a
// 16-bit bus places it as 1, 0, 3, 2, 5, 4). bus_word_size is 1 or 2.
void ECC_Monahans_6BYTE(const unsigned char* data, unsigned char* ecc, uint32_t bus_word_size);
