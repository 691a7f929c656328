// Three-byte Hamming codes of a 512-byte sector, shared by the schemes that
// write spare-area codes, and the 16-bit-bus variant of two 256-byte streams.
//
// Code of bytes D[0..511], P(i) the parity of D[i], X the XOR of all bytes:
//   LPe(k) / LPo(k) = XOR of P(i) over the i whose address bit k is 0 / 1
//   (k = 0 to 8); CP0..CP5 = parities of X's bits {0,2,4,6}, {1,3,5,7},
//   {0,1,4,5}, {2,3,6,7}, {0,1,2,3}, {4,5,6,7}.
//   Bytes, bit 0 first: LPe(0) LPo(0) LPe(1) LPo(1) LPe(2) LPo(2) LPe(3) LPo(3)
//                       LPe(4) LPo(4) LPe(5) LPo(5) LPe(6) LPo(6) LPe(7) LPo(7)
//                       LPe(8) LPo(8) CP0 CP1 CP2 CP3 CP4 CP5
// The complemented form inverts all three bytes, so that an erased sector
// (all 0xFF, plain code 00 00 00) carries FF FF FF.
#pragma once

// Receives the result of EccGen3 and make_ecc_512; copy it out before the
// next call.
extern unsigned char ecc_gen[3];

// The code of the 512 bytes at `data` into ecc_gen, complemented when
// `complement` is true.
void EccGen3(const unsigned char* data, bool complement);

// The complemented code of the 512 bytes at `data` into out[0..2]; nothing
// else of `out` is touched.
void EccGen_S(const unsigned char* data, unsigned char* out);

// The plain code into ecc_gen with byte 0 laid out, bit 0 first, as
// LPo(0) LPe(0) LPo(1) LPe(1) LPe(2) LPo(2) LPe(3) LPo(3).
void make_ecc_512(const unsigned char* data);

// Splits 256 16-bit words, each taken with its first byte as the low-order
// byte, into two 256-byte streams: bits 1, 3, ..., 15 of word n form byte n
// of `a` (bit 1 as bit 0), bits 0, 2, ..., 14 form byte n of `b`.
void stream_split(const unsigned short* in, unsigned char* a, unsigned char* b);

// A 16-byte spare image: bytes 0-7, 14 and 15 are 0xFF; bytes 8-13 carry the
// plain Hamming codes of the 256-byte streams `a` and `b` bit-interleaved,
// b's bit first in each pair.
void yaffs_ECCCalculate(const unsigned char* a, const unsigned char* b, unsigned char* out);

// stream_split of the 256 words at `in`, then yaffs_ECCCalculate into out[0..15].
void EccGen_IMI6B(const unsigned short* in, unsigned char* out);
