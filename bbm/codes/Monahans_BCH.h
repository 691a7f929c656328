// The binary BCH code over GF(2^15) (field polynomial x^15 + x + 1) that
// corrects 16 bit errors in 2,080 data bytes with 30 parity bytes, as a boot
// ROM reads it; and class BCH, its field arithmetic and generator polynomial.
//
// Field elements are handled in exponent form: e stands for alpha^e
// (0 <= e < 32767) and kZero (32767) for the zero element.
#pragma once

#include <array>

class BCH {
public:
    static constexpr int kFieldOrder = 32767; // 2^15 - 1
    static constexpr int kZero = 32767;       // exponent form of the zero element
    static constexpr int kTableSize = 32768;
    static constexpr int kRootCount = 240;
    static constexpr int kParityBits = 240; // degree of g(x)
    static constexpr int kCodewordBits = 16880;
    static constexpr int kDataBytes = 2080;
    static constexpr int kParityBytes = 30;

    // Entry e (0 to 32766) is alpha^e in integer form (a 15-bit polynomial
    // basis value); entry 32767 is 0.
    static const std::array<int, kTableSize> exp2IntConversionTable;
    // The exponents of the generator's roots: every j * 2^s mod 32767 for
    // j = 1 to 32 and s = 0 to 14, each once.
    static const std::array<int, kRootCount> root;

    // Builds the log table and g(x), the product of (x + alpha^r) over the
    // roots, with binary coefficients.
    BCH();

    // Exponent form: kZero when either is kZero, else (a + b) mod 32767.
    // Both in 0 to 32767.
    int multiply(int a, int b) const;
    // Exponent form of alpha^a + alpha^b. Both in 0 to 32767.
    int add(int a, int b) const;
    // The exponent of an integer-form value (0 to 32767; 0 gives kZero).
    int exponentOf(int value) const { return m_int2ExpConversionTable[value]; }

    // Product of two polynomials with exponent-form coefficients, lowest
    // degree first; `result` receives deg_p + deg_q + 1 coefficients and must
    // not overlap p or q.
    void polyMult(const int* p, int deg_p, const int* q, int deg_q, int* result) const;
    // Remainder of binary polynomials held one coefficient (0 or 1) per int,
    // lowest degree first, by bit-serial long division; `remainder` receives
    // deg_divisor coefficients. The divisor's leading coefficient is 1; the
    // dividend is left as it is.
    void findRemainderGF2(const int* dividend, int deg_dividend, const int* divisor, int deg_divisor,
                          int* remainder) const;
    // Clears coefficients 0 to 239 of a 16,880-coefficient binary codeword
    // and stores its remainder by g(x) in parity[0..239].
    void encode(int* codeword, int* parity) const;

    // g(x): kParityBits + 1 coefficients, 0 or 1, lowest degree first.
    const int* generator() const { return m_generator.data(); }

private:
    std::array<int, kTableSize> m_int2ExpConversionTable;
    std::array<int, kParityBits + 1> m_generator;
};

// Writes the 30 parity bytes of the 2,080 bytes at `data` into `parity`.
// Bit k of data byte j is the coefficient of x^(16879 - 8j - k); bit 7 - u of
// parity byte j is the coefficient of x^(8j + u) of the remainder by g(x).
// The first call builds the code's tables; calls must not overlap.
void CalBootRomEcc(const unsigned char* data, unsigned char* parity);
