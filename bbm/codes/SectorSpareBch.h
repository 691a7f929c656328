// Per-sector BCH codes written into 16-byte spare chunks (bytes 9 to 15 of
// the chunk of each 512-byte sector), on the framework's table-driven encoder
// BRCM_bch:
//   SectorBchGf14T4  t = 4 over GF(2^14) (x^14 + x^12 + x^11 + x + 1, g(x) =
//                    0x1B98B3A06375B75): message = the 512 sector bytes and
//                    chunk bytes 0 to 8 (521 bytes, 4,168 bits, most
//                    significant bit first); the 56 parity bits most
//                    significant first into chunk bytes 9 to 15.
//   SectorBchGf13T4  t = 4 over GF(2^13) (x^13 + x^4 + x^3 + x + 1, g(x) =
//                    0x14523043AB86AB): message = the 512 sector bytes, nine
//                    0xFF bytes and four zero bits (4,172 bits); four zero
//                    bits and the 52 parity bits into chunk bytes 9 to 15.
#pragma once

#include <cstdint>

// `chunk` is the sector's 16-byte spare chunk; only bytes 9 to 15 are written.
void SectorBchGf14T4(const unsigned char* sector, unsigned char* chunk);
void SectorBchGf13T4(const unsigned char* sector, unsigned char* chunk);

// Runs `code` over every whole 512-byte sector i of the main area that has a
// whole chunk in the spare area, with the chunk at spare + 16 i. Returns the
// number of sectors coded.
uint32_t SetSpareAreaValues(const unsigned char* main, uint32_t main_bytes, unsigned char* spare, uint32_t spare_bytes,
                            void (*code)(const unsigned char* sector, unsigned char* chunk));
