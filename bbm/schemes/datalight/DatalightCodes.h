// Codes of the Datalight FlashFX schemes, each a layout over the shared
// Hamming parity core (bbm/codes/HammingParity.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The SmartMedia column-parity table: entry x holds in bits 0 to 5 the
// parities of x's bits {0,2,4,6}, {1,3,5,7}, {0,1,4,5}, {2,3,6,7}, {0,1,2,3},
// {4,5,6,7}, in bit 6 the parity of all of x, bit 7 clear (00 55 56 03 59 0C
// 0F 5A ...).
constexpr std::array<uint8_t, 256> MakeEccCpTable()
{
    std::array<uint8_t, 256> table{};
    const uint8_t masks[7] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0, 0xFF};
    for (unsigned x = 0; x < 256; ++x) {
        uint8_t entry = 0;
        for (int bit = 0; bit < 7; ++bit) {
            unsigned v = x & masks[bit], parity = 0;
            for (; v; v >>= 1)
                parity ^= v & 1u;
            entry = static_cast<uint8_t>(entry | parity << bit);
        }
        table[x] = entry;
    }
    return table;
}
inline constexpr std::array<uint8_t, 256> ECC_CP_TABLE = MakeEccCpTable();

// The FlashFX header code of `count` bytes, as the SmartMedia routine forms
// it: bits 0 to 5 the inverted column parities CP0 .. CP5; above them, for
// each bit k of the byte index, the inverted parity of the bytes whose index
// has bit k clear (bit 6 + 2k) and set (bit 7 + 2k), cut at 32 bits. An all
// 0x00 or all 0xFF piece of 512 bytes gives 0xFFFFFFFF.
uint32_t DclEccGenerate(const unsigned char* data, unsigned int count);

// The three record bytes of a code: bits 14 to 21, bits 6 to 13, and bits 0
// to 5 in bits 2 to 7 with bits 0 and 1 set. Bits 22 and up are not stored:
// of a 512-byte piece the record keeps the parities of index bits 0 to 7
// only.
void DclEccRecord(uint32_t code, unsigned char* record);

// The CRC-32 of the FlashFX Pro 3.3 header: the standard reflected CRC
// (0xEDB88320, initial value and final XOR 0xFFFFFFFF), on the table CRC
// core.
uint32_t DatalightHeaderCrc(const unsigned char* data, size_t bytes);

// The software Hamming code of FlashFX Pro 3.3 pages: over every set bit of
// the data, with a = 8 x byte index + bit index, the XOR of a OR (((NOT a)
// AND 0xFFF) shifted left by 12). For 512 bytes bits 0 to 11 are the
// parities of the set bits whose address has each bit set, bits 12 to 23
// those with it clear; an all 0x00 or all 0xFF block gives 0. Addresses
// have 12 bits: blocks of at most 512 bytes (a longer length codes its first
// 512 bytes).
uint32_t NANDCalcSwEcc(const unsigned char* data, unsigned long length);
// The three stored bytes of a code: NOT bits 0-7, NOT 8-15, NOT 16-23.
void NANDSwEccBytes(uint32_t code, unsigned char* bytes);
// The two-byte form of the spare code: b0, and (b1 >> 4) | (b2 << 4).
void NANDSwEccSpareBytes(uint32_t code, unsigned char* bytes);
