// Page and spare codes of the partition schemes that write a bad-block table,
// each a thin layout over the shared code cores (bbm/codes/). The L5000
// scheme's 7-byte sector code (t = 4 over GF(2^13), bytes most significant
// bit first) is Gf13BchMsbFirst(4, data, len, ecc) in bbm/codes/Gf13Bch.h.
#pragma once

#include <cstddef>
#include <cstdint>

// --- ICERA header copies ------------------------------------------------------------

// The header checksum: for each whole 4-byte group b0 b1 b2 b3 of data[0 ..
// length - 1] the value (b1 << 16) | (b0 << 8) | b2 is added to a 32-bit sum
// (b3 takes no part); while the sum is above 0xFFFF it becomes (sum &
// 0xFFFF) | (sum >> 16), a bitwise OR; the result is the complement of the
// sum, so its upper 16 bits are ones. "abcd" gives 0xFFFF9E9C.
uint32_t CalculateChecksumI4(const unsigned char* data, uint32_t length);

// The 14-bit code of a fragment of `length` bytes (its whole 4-byte groups):
// with X the XOR of all bytes (bits x0 .. x7) and I the XOR of the indices
// of the bytes of odd bit parity, the code is (I << 4) | c3 c2 c1 c0 with
// c0 = x0^x1^x5^x6^x7, c1 = x1^x3^x4^x7, c2 = x0^x1^x2^x4^x6, c3 = x0^x2^x3^x5.
uint32_t mphalnand_ECCCalculate(const unsigned char* data, uint32_t length);

// Fragments of a page for the header-copy spare codes: page_bytes / 528 of
// 528 bytes from byte 0; the code of fragment f lies at main_bytes + 8 + 16 f.
constexpr uint32_t kIceraFragmentBytes = 528;
constexpr uint32_t kIceraLastFragment4bitBytes = 520;
uint32_t IceraCodeOffset(uint32_t main_bytes, uint32_t fragment);

// The two-byte spare code of every fragment of a page (in device byte order),
// in fragment order: both bytes of the fragment's field set to 0, then its
// mphalnand_ECCCalculate stored low byte first (a later fragment covers the
// fields already written). Fragments whose field would not lie inside the
// page are not coded. Returns the fragments coded.
uint32_t IceraSpareCode(unsigned char* page, uint32_t page_bytes, uint32_t main_bytes);

// The 52-bit remainder of the binary BCH code with m = 13, t = 4 over the
// field x^13 + x^10 + x^8 + x^7 + x^5 + x^3 + x^2 + x + 1: g(x) = x^52 + x^34
// + x^33 + x^28 + x^27 + x^25 + x^24 + x^20 + x^19 + x^16 + x^15 + x^14 +
// x^13 + x^9 + x^7 + x^6 + x^5 + x^3 + 1. The bytes go in order, each least
// significant bit first, the first bit the highest degree, at most 8,139
// bits (longer input is cut there); bit i of the result is the coefficient
// of x^(51 - i) of M(x) x^52 mod g(x); bits 52 .. 63 are 0.
uint64_t CalculateParity(const unsigned char* data, uint32_t bytes);

// The 8-byte spare code of every fragment of a page (in device byte order):
// as IceraSpareCode, but each field is CalculateParity of the fragment as a
// 64-bit little-endian number, fields are not cleared first, and the last
// fragment is 520 bytes long (its own field lies behind it). Returns the
// fragments coded.
uint32_t Calculate4bitECC(unsigned char* page, uint32_t page_bytes, uint32_t main_bytes);

// --- Motorola NAND tables ---------------------------------------------------------

// The 24-bit Hamming code of a 512-byte sector seen as 256 16-bit words:
// with bus_width_bytes 2 each word is bytes 2w (high) and 2w + 1 (low), as
// the device delivers it on a 16-bit bus; otherwise (8-bit bus) the bytes of
// each pair are exchanged first, so that the words are the sector's
// little-endian words. With W(k) / W'(k) the parity of the words whose index
// has bit k set / clear, and B(k) / B'(k) the parity of the bits whose
// position in the word (0 = least significant) has bit k set / clear, over
// all words, the bytes are, bit 0 first:
//   out[0] = W'(0) W(0) W'(1) W(1) W'(2) W(2) W'(3) W(3)
//   out[1] = W'(4) W(4) .. W'(7) W(7)
//   out[2] = B'(0) B(0) B'(1) B(1) B'(2) B(2) B'(3) B(3)
// The code is not inverted: an erased sector gives 00 00 00.
void ECC_Hamming_3BYTE(const unsigned char* sector, unsigned char* out, int bus_width_bytes);
