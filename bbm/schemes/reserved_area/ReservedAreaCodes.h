// Spare and page codes of the reserved-area and file-system-image schemes,
// each a thin layout over the shared code cores (bbm/codes/).
#pragma once

#include <cstddef>
#include <cstdint>

// --- The description and list pages of the reserved-area scheme with a
// device description in block 0 -------------------------------------------

// The code of 512 bytes as the routine sees them (the protected bytes with
// every 4-byte group reversed): `crc` = the low byte of CRC-16/MCRF4XX
// (reflected 0x8408, init 0xFFFF, no final XOR); `ecc` = a 24-bit Hamming
// code: with X the XOR of all bytes, P_k the parity of the bytes whose index
// has bit k clear and T the parity of all bits, bits 0-2 = the parities of
// X's bits {1,3,5,7}, {2,3,6,7}, {4,5,6,7}; bits 3-11 = P_0 ^ T .. P_8 ^ T;
// bits 16-18 = of X's bits {0,2,4,6}, {0,1,4,5}, {0,1,2,3}; bits 19-27 =
// P_0 .. P_8; the other bits 0.
void GenerateECCandCRC_512(const unsigned char* view, uint32_t* ecc, unsigned char* crc);

// The 16 spare bytes of 512 protected bytes: byte 0 = 0; bytes 1, 2, 3 =
// the CRC byte; bytes 4-7, 8-11, 12-15 = the 32-bit code, low byte first
// (GenerateECCandCRC_512 over the group-reversed bytes).
void ProtectedSectorSpare(const unsigned char* data, unsigned char* spare);

// --- The system-block pages of the partition skip scheme with an OKNFS
// system block ---------------------------------------------------------------

// The 528-byte sector code: out[0..519] = in[0..519] with every 4-byte group
// reversed (out[4i + j] = in[4i + 3 - j]); out[520..527] = the parity of a
// Reed-Solomon code over GF(2^10) (x^10 + x^3 + 1) with roots alpha^0 ..
// alpha^5 over those 520 bytes, each byte reversed into a 10-bit symbol (bit
// k to bit 9 - k), the first the highest degree; the parity as four zero
// bits, then the six parity symbols from the highest degree down, each from
// bit 0 to bit 9, packed most significant bit first. `in` and `out` may be
// the same buffer.
void shm_gen_ecc520(const unsigned char* in, unsigned char* out);

// --- The bad-block page of the skip scheme for the HCC EFFS file system ----

// The bit-serial CRC: the register starts at 1; per bit, from bit 0 of each
// byte up: if (register ^ bit) is odd, register = (register >> 1) ^
// 0x84088000, else register >>= 1; no final inversion.
uint32_t BadBlockPageCrc(const unsigned char* data, size_t bytes);

// The bit-position code of `bytes` bytes (a multiple of 4) taken as
// little-endian 32-bit words: bit n = 32 word + bit (bit 0 the least
// significant); the XOR over every set bit of (n + 1) * 0xFFFF mod 2^32.
uint32_t BitPositionCode(const unsigned char* data, size_t bytes);

// --- UBI schemes ------------------------------------------------------------

// The UBI header CRC-32: reflected, polynomial 0x04C11DB7 (table of
// 0xEDB88320), continuing from `crc` (0xFFFFFFFF for a header), no final
// inversion.
uint32_t UbiCrc32(uint32_t crc, const unsigned char* data, size_t bytes);

// Reverses the order of the 512 bytes at `sector`.
void reverse_bytes(unsigned char* sector);

// The 13-byte sector code of the UBI scheme that writes a boot record: on a
// 512-byte buffer that holds the sector in reversed byte order (as
// reverse_bytes leaves it), the t = 8 BCH code over GF(2^13) of the sector's
// bytes in their own order, each least significant bit first
// (Gf13Bch8LsbFirst). The buffer is not changed.
void ReversedSectorBch8(const unsigned char* buffer, unsigned char* out);
