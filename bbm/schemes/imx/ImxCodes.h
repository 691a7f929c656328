// Page and spare codes of the i.MX NAND-controller schemes, each a thin
// layout over the shared code cores (bbm/codes/).
#pragma once

#include <cstddef>
#include <cstdint>

// --- BCH-8 of the i.MX28 / i.MX6 controller -------------------------------------

// The t = 8 binary BCH code over GF(2^13) (x^13 + x^4 + x^3 + x + 1, g(x) the
// product of the minimal polynomials of alpha^1 .. alpha^16, degree 104) of
// one chunk: with `offset` 0 the page's first chunk, the 522 bytes that start
// 10 bytes before `data` (the metadata, then 512 data bytes); otherwise the
// 512 bytes at `data`. Bytes in order, each least significant bit first,
// bit 0 of the first byte the highest-degree coefficient. Register cell j is
// taken as the remainder's coefficient of x^j: parity byte b (0 .. 12) holds
// cells 96 - 8b (bit 7) .. 103 - 8b (bit 0), so the parity continues the
// data's bit order (bit 0 of parity[0] is x^103). 512 bytes of 0xFF give
// 08 75 8B 6F 48 36 A6 BC 16 61 58 DB 52. Allocates nothing.
void BCH_8bits_m13(const unsigned char* data, unsigned char* parity, int offset);
// Nothing to prepare: the divider is built at its first use.
void Init_BCH_8bits_m13();

// The controller's chunk layout of a page of `page_bytes` bytes (main +
// spare): metadata at 0 .. 9; chunk c's 512 data bytes at 10 + 525 c and its
// 13 parity bytes at 522 + 525 c (chunk 0's parity also covers the metadata).
constexpr size_t kImxMetadataBytes = 10;
constexpr size_t kImxChunkDataBytes = 512;
constexpr size_t kImxChunkParityBytes = 13;
constexpr size_t kImxChunkStride = kImxChunkDataBytes + kImxChunkParityBytes;
constexpr size_t ImxChunkDataOffset(size_t c) { return kImxMetadataBytes + kImxChunkStride * c; }
constexpr size_t ImxChunkParityOffset(size_t c) { return ImxChunkDataOffset(c) + kImxChunkDataBytes; }

// The chunks a page holds: at most page_bytes / 512, and only those whose
// parity ends inside the page (four on 2,112- and 2,176-byte pages, none on
// a 528-byte page).
size_t ImxChunkCount(size_t page_bytes);

// Places a page in that layout: the 10 metadata bytes (none when `metadata`
// is null), then data[0 .. data_bytes - 1] into the data areas of the chunks
// in order (as far as the chunks reach), then the parity of every chunk.
// Page bytes the data does not reach keep their contents and are coded as
// they stand. Returns ImxChunkCount(page_bytes); with 0 nothing is written.
size_t ImxLayOutPage(const unsigned char* metadata, const unsigned char* data, size_t data_bytes, unsigned char* page,
                     size_t page_bytes);

// --- Boot control blocks of the i.MX28 / i.MX6 ------------------------------------

// The FCB and DBBT checksum: the one's complement of the 32-bit sum of the
// bytes as unsigned values (stored little-endian by the caller).
uint32_t ComputeCheckSum_IMX28(const unsigned char* data, size_t bytes);

// The FCB's parity byte of a byte b (bk its bit k), bits 5 .. 7 zero:
//   bit 0 = b6^b5^b3^b2, bit 1 = b7^b5^b4^b2^b1, bit 2 = b7^b6^b5^b1^b0,
//   bit 3 = b7^b4^b3^b0, bit 4 = b6^b4^b3^b2^b1^b0.
uint8_t FcbByteParity(uint8_t b);

// --- Reed-Solomon sector code of the i.MX25 / i.MX35 controllers ------------------

// The nine parity bytes of the 528-byte sector at page + offset into ecc[0 ..
// 8]: the Reed-Solomon code over GF(2^9) (x^9 + x^4 + 1, roots alpha^1 ..
// alpha^8) of sector bytes 0 .. 518 complemented, as calc_ecc computes it;
// the caller stores them at sector offsets 519 .. 527. Bytes 519 .. 527 are
// not read; the page is not written. An erased sector gives nine 0xFF.
// Returns 0.
int ComputeNFC_ECC_IMX35(const unsigned char* page, unsigned char* ecc, int offset);
// The same, and the trace line "ECC : " with the nine bytes ("%2X " each).
int ComputeNFC_ECC_IMX25(const unsigned char* page, unsigned char* ecc, int offset);

// Packs the 2 pairs parity registers (parity[0] = r0 ..) from r(2 pairs - 1)
// down, each least significant bit first, into 9 pairs / 4 bytes (rounded
// down) and writes them complemented at sector[519] ..; returns 0. Pairs 0
// writes nothing; pairs outside 0 .. 8 write nothing and give -1.
int calc_spare(int pairs, unsigned int* parity, unsigned char* sector);

// --- Hamming codes of the older i.MX controllers ------------------------------------

// out[0 .. 7] = bits 0 .. 7 of the byte, out[8] = their XOR.
void parity_code(char byte, int* out);

// The 24-bit code of data[0 .. 511], every bit inverted (bits 0 .. 23 of the
// result). With L(k) / L'(k) the parity of the bytes whose index has bit k
// set / clear and C0 .. C5 the parities of bits {0,2,4,6}, {1,3,5,7},
// {0,1,4,5}, {2,3,6,7}, {0,1,2,3}, {4,5,6,7} over all bytes:
//   bits 2(k - 1), 2(k - 1) + 1 = L'(k), L(k) for k = 1 .. 8;
//   bits 16 .. 21 = C0 .. C5; bits 22, 23 = L'(0), L(0).
// (The parities of EccGen3 in another order; not make_ecc_512.)
uint32_t make_ecc_512byte(const unsigned char* data);

// The 10-bit code of data[0 .. 2], every bit inverted: bits 0, 1 = L'(1),
// L(1); bits 2 .. 7 = C0 .. C5; bits 8, 9 = L'(0), L(0).
uint32_t make_ecc_3byte(const unsigned char* data);
