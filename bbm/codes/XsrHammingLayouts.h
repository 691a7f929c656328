// Hamming codes of a 512-byte sector used by the XSR layouts, each a layout
// of the line and column parities (HammingParity.h). a0 .. a8 are the bits
// of the byte offset, k0 .. k2 those of the bit number in the byte (0 the
// least significant); P1(X) is the parity of the data bits whose X is 1,
// P0(X) of those whose X is 0; every parity is stored complemented. Each
// byte listed from bit 7 down to bit 0.
//
//   AdiEcc, bus word size 1    P1(a5) P0(a5) P1(a4) P0(a4) P1(a3) P0(a3) P1(a2) P0(a2) |
//                              P1(k0) P0(k0) P1(a8) P0(a8) P1(a7) P0(a7) P1(a6) P0(a6) |
//                              P1(a1) P0(a1) P1(a0) P0(a0) P1(k2) P0(k2) P1(k1) P0(k1)
//   AdiEcc, any other size     P1(a6) P0(a6) .. P1(a3) P0(a3) |
//                              P1(k1) P0(k1) P1(k0) P0(k0) P1(a8) P0(a8) P1(a7) P0(a7) |
//                              P1(a2) P0(a2) P1(a1) P0(a1) P1(a0) P0(a0) P1(k2) P0(k2)
//   XsrEcc4                    P1(a3) P0(a3) .. P1(a0) P0(a0) | P1(a7) P0(a7) .. P1(a4) P0(a4) |
//                              P1(k2) P0(k2) P1(k1) P0(k1) P1(k0) P0(k0) P1(a8) P0(a8) |
//                              1, T, 1, T, 0, 0, 0, 0 (T the complemented parity of all bits)
//   XsrRecordCodeM, record     8: P1(a8) P0(a8) .. P1(a5) P0(a5)
//   bytes 8, 9 and 11          9: P1(a4) P0(a4) .. P1(a1) P0(a1)
//                             11: P0(a0) P1(a0) P1(k2) P0(k2) P1(k1) P0(k1) P1(k0) P0(k0)
//                              and byte 10 takes the record's byte 11 as it was.
#pragma once

#include <cstdint>

// The ADI code of data[0..511] into ecc[0..2], in the layout of the bus
// word size (bytes per word).
void AdiEcc(const unsigned char* data, unsigned char* ecc, uint32_t word_size);

// The four-byte XSR code of data[0..511] into ecc[0..3].
void XsrEcc4(const unsigned char* data, unsigned char* ecc);

// The XSR sector code of the 512-byte sector into bytes 8 to 11 of its
// 16-byte spare record.
void XsrRecordCodeM(const unsigned char* sector, unsigned char* record);

// In place over len bytes: unit 2 exchanges the bytes of each pair, unit 4
// reverses each group of four; any other unit leaves the buffer as it is.
// (The ADI code reads its sector as little-endian 32-bit words this way.)
void SwapEndianUnits(unsigned char* buf, unsigned long len, unsigned long unit);
