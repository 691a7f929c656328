// The Reed-Solomon sector code over GF(2^10) (x^10 + x^3 + 1, alpha = 2) with
// eight parity symbols, g(x) = (x - alpha)(x - alpha^2) ... (x - alpha^8),
// that protects a 512-byte sector and the first six bytes of its 16-byte
// spare chunk:
//   - 259 words, word j = sector[2j] | sector[2j+1] << 8 (j < 256), then the
//     spare bytes 0-1, 2-3, 4-5 the same way; each word gives two symbols,
//     its high byte first, so the 518 symbols are sector[1], sector[0],
//     sector[3], ..., spare[5], spare[4], the first the highest degree;
//   - the parity symbols P0 = R7 (highest degree) .. P7 = R0, each bit 9
//     first, as one 80-bit string cut into five 16-bit words W0 .. W4 (W0
//     the first 16 bits), stored little-endian at spare[6 + 2k].
#pragma once

class ReedSolomonCode;

// Reads sector[0..511] and spare[0..5]; writes spare[6..15] only.
void Calculate_ECC(const unsigned char* sector, unsigned char* spare);

// The code object (field and generator) of this code, which every code over
// GF(2^10) with roots alpha^1 .. alpha^8 shares.
const ReedSolomonCode& Gf10Roots1To8Code();
