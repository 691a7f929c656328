// Page and spare codes of the skip schemes that write a bad-block table,
// each a thin layout over the shared code cores (bbm/codes/).
#pragma once

#include <cstddef>
#include <cstdint>

class BchParityLfsr;

// --- The PalmOne table page -------------------------------------------------

// CRC-32/MPEG-2: polynomial 0x04C11DB7, each byte most significant bit first,
// register starting at 0xFFFFFFFF, no reflection, no final XOR.
// "123456789" gives 0x0376E6E7.
uint32_t Crc32Msb(const unsigned char* data, size_t bytes);

// The table page's routine: a 32-bit register loaded with the first four
// bytes, big-endian and inverted, then per further byte b register =
// T[register >> 24] ^ ((register << 8) | b) with T the table of 0x04C11DB7,
// and the register inverted at the end (no zero bytes appended). That is
// Crc32Msb of data[0 .. length - 5] ^ (data[length - 4 ..] big-endian) ^
// 0xFFFFFFFF; over a page whose last four bytes are 0xFF it is Crc32Msb of
// all but those four. A length below 4 loads only the bytes there are and
// gives them back as a big-endian number.
uint32_t calc_crc(const unsigned char* data, uint32_t length);

// --- The SG table pages ----------------------------------------------------------

// The 16-bit software code of every whole 256-byte sector of data[0 ..
// length - 1], one value per sector into out[0], out[1], ... Within a sector
// data bit i is bit i % 8 of byte i / 8 (bit 0 the least significant):
//   code bits 0 .. 10: the XOR of the data bits whose index i has that bit set;
//   bit 12 / 13: the XOR of the data bits whose index has bit 0 / 1 clear;
//   bit 15: the XOR of code bits 1 .. 10 and 13; bits 11 and 14 are 0.
// A zero sector gives 0; only bit 0 of byte 0 set gives 0xB000.
void NAND_m_Ecc1Calculate(const unsigned char* data, uint32_t* out, uint32_t length);

// --- BCH code over GF(2^14) for 1 KiB sectors -----------------------------------

// The binary BCH code of t = 18 over GF(2^14) with x^14 + x^5 + x^3 + x + 1
// (g(x) of degree 252, the product of the minimal polynomials of alpha^1,
// alpha^3, ..., alpha^35): the divider, cleared. Messages go in least
// significant bit first (bit 0 of the first byte is the highest degree).
BchParityLfsr& BchGf14Encoder();

constexpr size_t kBchGf14SectorBytes = 1024;
constexpr size_t kBchGf14ParityBytes = 32;

// The 32 parity bytes of a 1,024-byte sector: parity bit j (byte j / 8, bit
// j % 8) is the coefficient of x^(251 - j) of M(x) x^252 mod g(x); bits 4-7
// of parity[31] are 0. The sector is only read.
void Ecc_bch_1kIn_Out32Byte(const unsigned char* sector, unsigned char* parity);

// The same code on one value (0 or 1) per char: codeword[0 .. k - 1] =
// data[0 .. k - 1] (data[0] the highest degree), then codeword[k .. n - 1]
// = the n - k = 252 parity values from x^251 down. Selector 0 is the only
// generator; another selector or n - k other than 252 writes nothing and
// gives -1, otherwise 0.
int bch_encoder(char* codeword, const char* data, int selector, int k, int n);

// The two-sector form of a page whose first 2,048 bytes are data: bytes 0 ..
// 1,023 stay, the parity of the first kilobyte goes to 1,024 .. 1,055, data
// bytes 1,024 .. 2,047 move to 1,056 .. 2,079 and their parity goes to
// 2,080 .. 2,111 (both parities come from the data before anything moves).
// Reads and writes page[0 .. 2,111] only, whatever `bytes` is beyond that; a
// buffer of fewer than 2,112 bytes is left alone and gives false.
constexpr size_t kGenEccPageBytes = 2112;
bool GenEccReConstruct(unsigned char* page, size_t bytes);
