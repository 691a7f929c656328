// Systematic Reed-Solomon codes over GF(2^m), 2 <= m <= 16.
//
// GaloisField: GF(2^m) in polynomial basis (bit k of a symbol is the
// coefficient of x^k), given by a primitive field polynomial with its x^m
// term (0x409 for x^10 + x^3 + 1); alpha = x. Logarithm and exponent tables;
// SharedGaloisField gives the module's one instance of a field.
//
// ReedSolomonCode: a field, the first root b and the number n of parity
// symbols; the generator is g(x) = (x - alpha^b)(x - alpha^(b+1)) ...
// (x - alpha^(b+n-1)). Immutable once built; build it once (a function-local
// static) and share it.
//
// ReedSolomonEncoder: one division of M(x) x^n by g(x) with the usual
// register R0 .. R(n-1) (all zero at the start). Information symbols go in
// highest degree first; for each symbol s: f = s + R(n-1), then
// Rj = R(j-1) + g_j f for j = n-1 down to 1, and R0 = g_0 f. At the end Rj is
// the coefficient of x^j of the parity. How bytes become symbols and how the
// parity symbols become bytes differs per code: the Feed and Pack calls take
// that mapping as parameters.
//
// Example (one byte per symbol, parity R0 + R1 2^10 + ... as little-endian
// bytes):
//     static const ReedSolomonCode code(10, 0x409, 1, 8);
//     ReedSolomonEncoder rs(code);
//     rs.FeedBytes(sector, 512, false);
//     rs.Pack(parity, 10, {.highest_first = false, .symbol_lsb_first = true, .byte_lsb_first = true});
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class GaloisField {
public:
    GaloisField(int m, uint32_t polynomial);

    int Bits() const { return m_bits; }
    uint32_t Polynomial() const { return m_polynomial; }
    // 2^m - 1, the number of nonzero elements.
    uint32_t Order() const { return m_order; }

    uint32_t Multiply(uint32_t a, uint32_t b) const
    {
        return a == 0 || b == 0 ? 0 : m_exp[size_t(m_log[a]) + m_log[b]];
    }
    // alpha^i for any i (taken modulo the order).
    uint32_t Exp(long long i) const
    {
        long long r = i % (long long)m_order;
        if (r < 0)
            r += m_order;
        return m_exp[size_t(r)];
    }
    // The logarithm of a nonzero element, 0 .. Order() - 1.
    uint32_t Log(uint32_t a) const { return m_log[a]; }
    // alpha^(a + b) for two logarithms (each below Order()).
    uint32_t ExpOfLogSum(uint32_t a, uint32_t b) const { return m_exp[size_t(a) + b]; }

private:
    int m_bits;
    uint32_t m_polynomial;
    uint32_t m_order;
    std::vector<uint16_t> m_exp; // 2 * order entries, so that logs add without reduction
    std::vector<uint16_t> m_log; // 2^m entries; entry 0 unused
};

// The one GaloisField of the module for (m, polynomial), built at first use;
// every code over that field shares its tables.
const GaloisField& SharedGaloisField(int m, uint32_t polynomial);

class ReedSolomonCode {
public:
    static constexpr int kMaxParity = 64;

    // parity_symbols 1 .. kMaxParity. The field is SharedGaloisField(m, ...).
    ReedSolomonCode(int m, uint32_t field_polynomial, int first_root, int parity_symbols);

    const GaloisField& Field() const { return m_field; }
    int ParitySymbols() const { return m_parity; }
    int FirstRoot() const { return m_first_root; }
    // Coefficient of x^i of g(x), i = 0 .. ParitySymbols() (the last is 1).
    uint32_t Generator(int i) const { return m_generator[size_t(i)]; }

private:
    friend class ReedSolomonEncoder;

    const GaloisField& m_field;
    int m_first_root;
    int m_parity;
    std::array<uint32_t, kMaxParity + 1> m_generator{};
    std::array<uint32_t, kMaxParity> m_generator_log{}; // log g_j, or kNoLog for a zero coefficient
    static constexpr uint32_t kNoLog = 0xFFFFFFFFu;
};

// How symbols become bytes: the symbols are written one after another as a
// bit string, which then fills the bytes.
struct RsPacking {
    bool highest_first = true;      // parity registers R(n-1) first (true) or R0 first
    bool symbol_lsb_first = false;  // each symbol from bit 0 up (true) or from bit m-1 down
    bool byte_lsb_first = false;    // the string fills each byte from bit 0 up (true) or from bit 7 down
    int lead_zero_bits = 0;         // zero bits before the first symbol bit
};

// Writes `count` symbols of `bits` bits each (symbols[0] first) as one bit
// string into `out_bytes` bytes; bits past the string are 0, and string bits
// past the last byte are dropped.
void PackSymbolBits(const uint32_t* symbols, size_t count, int bits, const RsPacking& packing, unsigned char* out,
                    size_t out_bytes);

class ReedSolomonEncoder {
public:
    explicit ReedSolomonEncoder(const ReedSolomonCode& code) : m_code(code) {}

    void Reset() { m_reg.fill(0); }
    // One information symbol (its low m bits).
    void Feed(uint32_t symbol);
    // One symbol per byte: the byte as the symbol's low 8 bits, or, with
    // `reversed`, bit k of the byte as bit m-1-k of the symbol.
    void FeedBytes(const unsigned char* data, size_t bytes, bool reversed);
    // The bytes as one bit string (each byte from bit 0 up when
    // `lsb_first`, else from bit 7 down) cut into m-bit symbols, the first
    // string bit going to bit 0 of the symbol when `lsb_first`, else to bit
    // m-1; a last partial symbol is filled up with zero bits.
    void FeedBitStream(const unsigned char* data, size_t bytes, bool lsb_first);

    // Rj, the coefficient of x^j of the parity.
    uint32_t Remainder(int j) const { return m_reg[size_t(j)]; }
    // The n parity symbols as a bit string (PackSymbolBits) into `bytes` bytes.
    void Pack(unsigned char* out, size_t bytes, const RsPacking& packing) const;

private:
    const ReedSolomonCode& m_code;
    std::array<uint32_t, ReedSolomonCode::kMaxParity> m_reg{};
};
