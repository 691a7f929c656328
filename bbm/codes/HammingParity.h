// The parities behind every line/column Hamming code of a sector: for each
// bit k of the byte index, the parity of the bytes whose index has bit k set
// and of those whose index has it clear (line parities); for each bit k of
// the bit position inside a byte, the parity of the bits whose position has
// bit k set or clear, over all bytes (column parities); and the parity of all
// bits. One pass, eight bytes per step.
//
// A code over 16-bit words reads the byte index as (row, lane): index bits 1
// and up are the word's row, index bit 0 the byte's lane, which holds bits 0
// to 7 or 8 to 15 of the word as the bus orders the two bytes. A parity over
// the word bits whose bit 3 is set is then a line parity of index bit 0 (odd
// when the second byte is the high one, even when the first is).
//
// A code is a layout: a list of which parity goes to code bit 0, 1, 2, ...
// (bit i is bit i % 8 of byte i / 8), laid out by LayOutParities. Example,
// the three bytes of a 512-byte code, bit 0 first:
//     constexpr HammingBit kLayout[24] = {Le(0), Lo(0), Le(1), Lo(1), ...};
//     const HammingParities p = HammingParitiesOf(data, 512);
//     LayOutParities(p, kLayout, out);          // out[0..2]
//     out[i] ^= 0xFF;                            // where the code is inverted
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct HammingParities {
    // Bit k: the parity of every bit of the bytes whose index has bit k set
    // (odd) or clear (even). For an index bit above the sector's length no
    // byte has it set: odd is 0 and even the total parity.
    uint32_t line_odd = 0;
    uint32_t line_even = 0;
    // Bit k (0 to 2): the parity of the bits, over all bytes, whose position
    // in the byte (0 = least significant) has bit k set (odd) or clear (even).
    uint8_t column_odd = 0;
    uint8_t column_even = 0;
    uint8_t total = 0;     // parity of every bit
    uint8_t xor_all = 0;   // the XOR of all bytes

    unsigned LineOdd(int k) const { return (line_odd >> k) & 1u; }
    unsigned LineEven(int k) const { return (line_even >> k) & 1u; }
    unsigned ColumnOdd(int k) const { return (column_odd >> k) & 1u; }
    unsigned ColumnEven(int k) const { return (column_even >> k) & 1u; }
};

// The parities of the `bytes` bytes at `data` (any length; the index bits
// counted are 0 to 31). Reads each byte once and nothing else. With a
// `bit_mask`, only the bits it selects in each byte count, as if every byte
// were ANDed with it first: 0x55 and 0xAA give the two halves of a code that
// protects the even and the odd bit positions apart.
HammingParities HammingParitiesOf(const unsigned char* data, size_t bytes, uint8_t bit_mask = 0xFF);

enum class HammingSource : uint8_t { Zero, One, LineOdd, LineEven, ColumnOdd, ColumnEven, Total };

struct HammingBit {
    HammingSource source;
    uint8_t index;
};

constexpr HammingBit Lo(int k) { return {HammingSource::LineOdd, uint8_t(k)}; }
constexpr HammingBit Le(int k) { return {HammingSource::LineEven, uint8_t(k)}; }
constexpr HammingBit Co(int k) { return {HammingSource::ColumnOdd, uint8_t(k)}; }
constexpr HammingBit Ce(int k) { return {HammingSource::ColumnEven, uint8_t(k)}; }
constexpr HammingBit kHammingTotal{HammingSource::Total, 0};
constexpr HammingBit kHammingZero{HammingSource::Zero, 0};
constexpr HammingBit kHammingOne{HammingSource::One, 0};

// The value of one layout entry.
unsigned ParityBit(const HammingParities& p, HammingBit bit);

// The code whose bit i is layout[i] (at most 32 entries).
uint32_t LayOutParities(const HammingParities& p, std::span<const HammingBit> layout);

// The same code written into (layout.size() + 7) / 8 bytes at `out`, bit i
// of the code as bit i % 8 of out[i / 8].
void LayOutParities(const HammingParities& p, std::span<const HammingBit> layout, unsigned char* out);
