/*
 * Checks the boot ROM parity routine CalBootRomEcc against stored vectors and against plain
 * polynomial division by the BCH class. Two helpers join their formats: one spreads data bytes
 * into an array of coefficients, the other packs a remainder into parity bytes. Because BCH serves
 * as the yardstick, its generator, field tables and polynomial routines get tests of their own.
 * Field elements appear there as exponents of alpha, with kZero standing for 0, whereas binary
 * polynomials hold plain 0 and 1 coefficients, lowest degree first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "tests/support/RandomBytes.h"
#include "tests/support/VectorFile.h"
#include "bbm/codes/Monahans_BCH.h"
#include "platform/kernel/SimKernel.h"

namespace {

std::string BootRomParity(const std::vector<uint8_t>& data)
{
    uint8_t parity[BCH::kParityBytes];
    CalBootRomEcc(data.data(), parity);
    return HexString(parity, sizeof parity);
}

// Parity byte j, bit 7 - u = coefficient of x^(8j + u).
std::string PackRemainder(const int* remainder)
{
    // Must start at zero, since the loop just ORs bits in. The coefficient of x^9, for instance,
    // becomes mask 0x40 of byte 1.
    uint8_t bytes[BCH::kParityBytes] = {};
    for (int d = 0; d < BCH::kParityBits; ++d) {
        if (remainder[d])
            bytes[d / 8] |= uint8_t(0x80u >> (d % 8));
    }
    return HexString(bytes, sizeof bytes);
}

// Bit k of data byte j = coefficient of x^(16879 - 8j - k).
std::vector<int> Codeword(const std::vector<uint8_t>& data)
{
    // The lowest 240 degrees stay 0 as room for the parity. The data fills the rest: bit 0 of byte
    // 0 is x^16879, and bit 7 of byte 2079 is 16879 - 16632 - 7 = x^240. Data bytes thus run from
    // high degrees down, while parity bytes run from low degrees up.
    std::vector<int> codeword(BCH::kCodewordBits, 0);
    for (int j = 0; j < BCH::kDataBytes; ++j) {
        for (int k = 0; k < 8; ++k)
            codeword[size_t(BCH::kCodewordBits - 1 - 8 * j - k)] = (data[size_t(j)] >> k) & 1;
    }
    return codeword;
}

class BootRomBch : public ::testing::Test {
protected:
    // googletest constructs a new fixture for each test, so no test sees a BCH object used by
    // another.
    std::unique_ptr<BCH> bch = std::make_unique<BCH>();
};

TEST_F(BootRomBch, MatchesReferenceVectors)
{
    const auto rows = ReadVectorFile("bch_gf15_t16_2080.txt");
    ASSERT_EQ(rows.size(), 5u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 2u);
        const std::vector<uint8_t> data = HexBytes(row[0]);
        ASSERT_EQ(data.size(), size_t(BCH::kDataBytes));
        EXPECT_EQ(BootRomParity(data), row[1]);
    }
}

TEST_F(BootRomBch, ZeroDataGivesZeroParity)
{
    EXPECT_EQ(BootRomParity(std::vector<uint8_t>(BCH::kDataBytes, 0)), std::string(60, '0'));
}

TEST_F(BootRomBch, SingleBitsGiveTheRemaindersOfTheirMonomials)
{
    // Bit 0 of byte 0: x^16879 mod g(x).
    std::vector<uint8_t> data(BCH::kDataBytes, 0);
    data[0] = 0x01;
    std::vector<int> monomial(BCH::kCodewordBits, 0);
    monomial.back() = 1;
    std::vector<int> remainder(BCH::kParityBits);
    // The lengths passed are degrees, not coefficient counts: the dividend has kCodewordBits
    // entries but degree one less, and the generator has kParityBits + 1 entries.
    bch->findRemainderGF2(monomial.data(), BCH::kCodewordBits - 1, bch->generator(), BCH::kParityBits,
                          remainder.data());
    EXPECT_EQ(BootRomParity(data), PackRemainder(remainder.data()));

    // Bit 7 of byte 2079: x^240 mod g(x) = g(x) - x^240, whose x^0 term is
    // the most significant bit of parity byte 0.
    data[0] = 0;
    data[BCH::kDataBytes - 1] = 0x80;
    uint8_t parity[BCH::kParityBytes];
    CalBootRomEcc(data.data(), parity);
    // The generator has 241 coefficients, and PackRemainder reads the first 240. That drops the
    // x^240 term, which leaves exactly the remainder of x^240.
    EXPECT_EQ(HexString(parity, sizeof parity), PackRemainder(bch->generator()));
    EXPECT_EQ(parity[0] & 0x80, 0x80);
}

TEST_F(BootRomBch, TableDrivenParityEqualsTheBitSerialDivision)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        const std::vector<uint8_t> data = RandomBytes(BCH::kDataBytes, seed);
        std::vector<int> codeword = Codeword(data);
        // Filled with ones so that a leftover value shows. After encode these positions must be 0,
        // and the parity is found in the separate array.
        for (int i = 0; i < BCH::kParityBits; ++i)
            codeword[size_t(i)] = 1; // encode clears the parity degrees
        std::vector<int> parity(BCH::kParityBits);
        bch->encode(codeword.data(), parity.data());
        for (int i = 0; i < BCH::kParityBits; ++i)
            ASSERT_EQ(codeword[size_t(i)], 0);
        const std::string expected = PackRemainder(parity.data());
        EXPECT_EQ(BootRomParity(data), expected) << "seed " << seed;
        // Repeating the call shows that no register or table state carries over from the first
        // one.
        EXPECT_EQ(BootRomParity(data), expected) << "second call, seed " << seed;
    }
}

TEST_F(BootRomBch, GeneratorIsBinaryOfDegree240WithRootsAlpha1To32)
{
    // Clearing comes before the construction below, so the text examined is what building this BCH
    // wrote. The fixture's own object was built earlier and cannot serve for that.
    sim::clear_debug_text();
    const auto fresh = std::make_unique<BCH>();
    EXPECT_EQ(sim::debug_text(), "") << "every coefficient converts to 0 or 1";
    const int* g = fresh->generator();
    EXPECT_EQ(g[0], 1);
    EXPECT_EQ(g[BCH::kParityBits], 1);
    for (int i = 0; i <= BCH::kParityBits; ++i)
        ASSERT_TRUE(g[i] == 0 || g[i] == 1) << i;
    for (int j = 1; j <= 32; ++j) {
        // multiply(value, j) multiplies by alpha^j, and a coefficient 1 is added as exponent 0,
        // since alpha^0 = 1. Ending at kZero means that alpha^j is a root.
        int value = BCH::kZero; // Horner's rule in exponent form
        for (int i = BCH::kParityBits; i >= 0; --i)
            value = bch->add(bch->multiply(value, j), g[i] ? 0 : BCH::kZero);
        EXPECT_EQ(value, BCH::kZero) << "g(alpha^" << j << ")";
    }
}

TEST_F(BootRomBch, FieldTablesAndArithmetic)
{
    const auto& exp = BCH::exp2IntConversionTable;
    EXPECT_EQ(exp[0], 1);
    EXPECT_EQ(exp[1], 2);
    // alpha^15 = 3 means x^15 = x + 1, the field's reduction rule; add(0, 1) == 15 below is the
    // same fact in exponent form.
    EXPECT_EQ(exp[15], 3);
    EXPECT_EQ(exp[BCH::kZero], 0);
    // The round trip includes the kZero entry and succeeds only if all table values differ.
    for (int e = 0; e < BCH::kTableSize; ++e)
        ASSERT_EQ(bch->exponentOf(exp[size_t(e)]), e);

    EXPECT_EQ(bch->multiply(BCH::kZero, 5), BCH::kZero);
    EXPECT_EQ(bch->multiply(5, BCH::kZero), BCH::kZero);
    // Exponents add modulo 32767: 32766 + 2 = 32768, which wraps to 1.
    EXPECT_EQ(bch->multiply(32766, 2), 1);
    EXPECT_EQ(bch->multiply(0, 0), 0);
    EXPECT_EQ(bch->add(0, 1), 15); // 1 + alpha = alpha^15
    EXPECT_EQ(bch->add(7, 7), BCH::kZero);
    EXPECT_EQ(bch->add(7, BCH::kZero), 7);
    EXPECT_EQ(bch->add(BCH::kZero, BCH::kZero), BCH::kZero);

    // Copying into a set exposes duplicates: the size would fall below kRootCount.
    const std::set<int> roots(BCH::root.begin(), BCH::root.end());
    EXPECT_EQ(roots.size(), size_t(BCH::kRootCount));
    for (int j = 1; j <= 32; ++j)
        EXPECT_TRUE(roots.count(j)) << j;
    // Squaring a root must give another root. This closure is what makes the product of the
    // factors (x + alpha^r) have coefficients 0 and 1.
    for (int r : roots)
        EXPECT_TRUE(roots.count(2 * r % BCH::kFieldOrder)) << r;
}

TEST_F(BootRomBch, PolynomialProductAndRemainder)
{
    const int z = BCH::kZero;
    // (alpha + x)(alpha^2 + x) = alpha^3 + (alpha + alpha^2) x + x^2.
    const int p[2] = {1, 0}, q[2] = {2, 0};
    // The -1 entries are neither exponents nor kZero, so a coefficient that polyMult fails to
    // write is noticed.
    int product[3] = {-1, -1, -1};
    bch->polyMult(p, 1, q, 1, product);
    EXPECT_EQ(product[0], 3);
    EXPECT_EQ(product[1], bch->add(1, 2));
    EXPECT_EQ(product[2], 0);
    // (1 + x)(1 + x) = 1 + x^2 over GF(2).
    const int one_x[2] = {0, 0};
    bch->polyMult(one_x, 1, one_x, 1, product);
    EXPECT_EQ(product[0], 0);
    EXPECT_EQ(product[1], z);
    EXPECT_EQ(product[2], 0);

    // x^5 + 1 = (x^2 + x + 1)(x^3 + x^2 + 1) + x; the dividend is untouched.
    int dividend[6] = {1, 0, 0, 0, 0, 1};
    const int divisor[3] = {1, 1, 1};
    int remainder[2] = {-1, -1};
    bch->findRemainderGF2(dividend, 5, divisor, 2, remainder);
    EXPECT_EQ(remainder[0], 0);
    EXPECT_EQ(remainder[1], 1);
    EXPECT_EQ(dividend[0] + dividend[5], 2);
    // A dividend of lower degree than the divisor is its own remainder.
    const int small[1] = {1};
    // The remainder still holds 0 and 1 from the division above, so both entries must be
    // rewritten, including the zero padding above the dividend's degree.
    bch->findRemainderGF2(small, 0, divisor, 2, remainder);
    EXPECT_EQ(remainder[0], 1);
    EXPECT_EQ(remainder[1], 0);
}

} // namespace
