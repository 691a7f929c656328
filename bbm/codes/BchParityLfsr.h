// Table-driven division of a binary message polynomial by a binary generator
// polynomial: the parity of a systematic binary BCH code (or of any cyclic
// code), computed several message bytes per step.
//
// The register holds the running remainder of message(x) * x^r by g(x), where
// r is the degree of g; it is kept left-aligned in 64-bit words (the
// coefficient of x^(r-1) is bit 63 of word 0). A step of n message bytes
// (n = BytesPerStep()) XORs them into the register's top 8n bits (bits past
// x^0 read as zero), shifts the register by 8n and XORs one row of each of n
// tables of 256 rows: table j holds what a byte leaves after 8 (n - j)
// steps of the bit-serial divider. Bytes after the last whole step go one at
// a time through the last table.
//
// Usage:
//     BchParityLfsr lfsr(generator, degree);   // once, builds the table
//     lfsr.Reset();
//     lfsr.FeedMsbFirst(data, bytes);          // or FeedLsbFirst
//     lfsr.FeedZeroBits(pad);                  // message bits after the bytes
//     lfsr.PackMsbFirst(parity, parity_bytes); // or PackMsbFirstLeft, or
//                                              // RemainderByte per byte
// The generator comes as coefficients (0 or 1, degree 0 first), as the
// coefficient array of BchGeneratorCoefficients, or as a Gf2Polynomial
// written as a number (Gf2Polynomial{{0x14523043AB86AB}, 52}).
//
// The object keeps the running remainder, so one object serves one division
// at a time (the module runs one operation at a time).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bbm/codes/BchGenerator.h"

class BchParityLfsr {
public:
    static constexpr int kMinDegree = 8;
    static constexpr int kMaxWords = 9;
    static constexpr int kMaxDegree = 64 * kMaxWords;
    // Message bytes per table step: 1, 2, 4 or 8.
    static constexpr int kDefaultBytesPerStep = 8;

    // generator[i] is the coefficient (0 or 1) of x^i for i = 0 to degree;
    // generator[degree] is 1. kMinDegree <= degree <= kMaxDegree: the callers
    // are the module's own codes, whose generators are fixed.
    // bytes_per_step other than 1, 2, 4 and 8 is taken as the default.
    BchParityLfsr(const int* generator, int degree, int bytes_per_step = kDefaultBytesPerStep);
    template <size_t N>
    explicit BchParityLfsr(const std::array<int, N>& generator) : BchParityLfsr(generator.data(), int(N) - 1)
    {
    }
    // bit i of g.bits is the coefficient of x^i, for i = 0 to g.degree.
    explicit BchParityLfsr(const Gf2Polynomial& g, int bytes_per_step = kDefaultBytesPerStep);

    int Degree() const { return m_degree; }
    int BytesPerStep() const { return m_step; }

    // Clears the remainder.
    void Reset();
    // Feeds `bytes` message bytes, each most significant bit first (bit 7 is
    // the higher-degree coefficient), byte 0 first.
    void FeedMsbFirst(const unsigned char* data, size_t bytes);
    // As FeedMsbFirst, each byte least significant bit first.
    void FeedLsbFirst(const unsigned char* data, size_t bytes);
    // Feeds `count` zero message bits.
    void FeedZeroBits(unsigned long count);
    // Feeds the low `count` bits of `value` (0 <= count <= 32), bit count - 1
    // first: message lengths that are not whole bytes.
    void FeedBitsMsbFirst(uint32_t value, int count);

    // The remainder's coefficients of degrees d0 + 7 (bit 7) down to d0
    // (bit 0); degrees outside 0 to Degree() - 1 read as 0.
    uint8_t RemainderByte(int d0) const;
    // The remainder packed into `count` bytes, most significant bit first and
    // right-aligned: the last bit written is the coefficient of x^0.
    void PackMsbFirst(unsigned char* out, size_t count) const;
    // The remainder packed into `count` bytes, most significant bit first and
    // left-aligned: bit 7 of out[0] is the coefficient of x^(Degree() - 1);
    // bits after the coefficient of x^0 are 0.
    void PackMsbFirstLeft(unsigned char* out, size_t count) const;
    // The remainder packed least significant bit first into
    // (Degree() + 7) / 8 bytes: the coefficient of x^(Degree() - 1) in bit 0
    // of out[0], the next lower one in bit 1, and so on through each byte,
    // so that the parity continues a message fed least significant bit
    // first. The bits of the last byte after the coefficient of x^0 keep
    // the values they had.
    void PackLsbFirst(unsigned char* out) const;

private:
    template <int W, int N, bool kReflect>
    void Feed(const unsigned char* data, size_t bytes);
    template <int W>
    void FeedWidth(const unsigned char* data, size_t bytes, bool reflect);
    void FeedBytes(const unsigned char* data, size_t bytes, bool reflect);
    void ShiftInBit(bool bit);

    int m_degree;
    int m_words;
    int m_step;
    std::array<uint64_t, kMaxWords> m_reg{};
    std::array<uint64_t, kMaxWords> m_feedback{}; // g(x) - x^r, left-aligned
    std::vector<uint64_t> m_table;                 // m_step tables of 256 rows of m_words words
};

// Bit reversal of a byte (bit 0 <-> bit 7, ...).
uint8_t BitReverse8(uint8_t value);
