// GF(2^10) with field polynomial x^10 + x^3 + 1 (1033) and generator element
// alpha = 2, as the DaVinci spare code uses it, and that code.
//
// BinaryGaloisField and BinaryGaloisFieldElement are a face over the shared
// field arithmetic of ReedSolomon.h (one set of tables for the whole module).
#pragma once

#include <cstdint>

class BinaryGaloisFieldElement {
public:
    BinaryGaloisFieldElement(uint32_t value = 0) : m_value(value) {}

    // The element's polynomial: bit k = coefficient of x^k.
    uint32_t Value() const { return m_value; }

    // The degree of the element's polynomial: the index of its highest set
    // bit (0 for the elements 0 and 1).
    static int Order(BinaryGaloisFieldElement e);

private:
    uint32_t m_value;
};

class BinaryGaloisField {
public:
    static constexpr uint32_t kPolynomial = 1033; // x^10 + x^3 + 1
    static constexpr int kDegree = 10;
    static constexpr uint32_t kElements = 1024;

    BinaryGaloisField();

    uint32_t Polynomial() const { return kPolynomial; }
    BinaryGaloisFieldElement Generator() const { return BinaryGaloisFieldElement(2); }
    uint32_t Elements() const { return kElements; }

    // The product of two field elements. Operands outside the field are taken
    // as polynomials (the first by its low 16 bits) and reduced first, which
    // gives the product of the two polynomials reduced by the field
    // polynomial.
    BinaryGaloisFieldElement Multiply(BinaryGaloisFieldElement a, BinaryGaloisFieldElement b) const;
    // alpha^(i mod 1023).
    BinaryGaloisFieldElement AlphaFromIndex(int i) const;
};

// The ten parity bytes of a 512-byte sector: the Reed-Solomon code over this
// field with g(x) = (x - alpha)(x - alpha^2) ... (x - alpha^8), one byte per
// information symbol (byte 0 the highest degree), parity R0 + R1 2^10 + ...
// + R7 2^70 written least significant byte first. Writes parity[0..9] only.
void Compute512_ReedSolomon(const unsigned char* sector, unsigned char* parity);
