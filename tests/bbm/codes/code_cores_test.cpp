// The four shared cores: GF(2) division with generators over any field,
// table-driven CRCs, Reed-Solomon over GF(2^m) and the Hamming parities.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/GfArithmetic.h"
#include "tests/support/RandomBytes.h"
#include "tests/support/VectorFile.h"
#include "bbm/codes/BchGenerator.h"
#include "bbm/codes/BchParityLfsr.h"
#include "bbm/codes/HammingParity.h"
#include "bbm/codes/ReedSolomon.h"
#include "bbm/codes/TableCrc.h"

namespace {

// --- GF(2) division ---------------------------------------------------------

// Bit i of the number (as hex) is the coefficient of x^i.
std::string HexOfCoefficients(const int* c, int degree)
{
    // Starts at the nibble that holds x^degree, so the text has degree / 4 + 1 digits: 14 for
    // degree 52, where the first digit holds x^52 alone. The test top + b <= degree keeps that
    // first nibble from reading past the degree + 1 coefficients.
    std::string hex;
    for (int top = (degree / 4) * 4; top >= 0; top -= 4) {
        int digit = 0;
        for (int b = 0; b < 4; ++b)
            if (top + b <= degree && c[top + b])
                digit |= 1 << b;
        hex += "0123456789abcdef"[digit];
    }
    return hex;
}

TEST(BchGenerator, BuildsTheGeneratorsOfEachField)
{
    // The arguments are m, the field polynomial and t, and the degrees here are m times t: 13 * 4
    // = 52 and 14 * 4 = 56. The first and third share m and t but not the field polynomial, so
    // their generators differ.
    constexpr auto g13 = BchGeneratorCoefficients<13, 0x201B, 4>();
    constexpr auto g14 = BchGeneratorCoefficients<14, 0x5803, 4>();
    constexpr auto g13b = BchGeneratorCoefficients<13, 0x25AF, 4>();
    EXPECT_EQ(HexOfCoefficients(g13.data(), 52), "14523043ab86ab");
    EXPECT_EQ(HexOfCoefficients(g14.data(), 56), "1b98b3a06375b75");
    // x^52+x^34+x^33+x^28+x^27+x^25+x^24+x^20+x^19+x^16+x^15+x^14+x^13+x^9+x^7+x^6+x^5+x^3+1
    EXPECT_EQ(HexOfCoefficients(g13b.data(), 52), "1000061b19e2e9");
}

// g(x) divides x^(2^m - 1) - 1: the division of x^(2^m - 1) leaves 1. The
// divider takes M(x) and divides M(x) x^deg, so M(x) = x^(2^m - 1 - deg): the
// byte 0x80 (x^7 here) and 2^m - 1 - deg - 7 zero bits behind it.
TEST(BchGenerator, EveryGeneratorDividesXToTheFieldOrderMinusOne)
{
    auto check = [](const auto& g, int m) {
        BchParityLfsr lfsr(g);
        const int r = lfsr.Degree();
        const unsigned char one = 0x80;
        lfsr.Reset();
        lfsr.FeedMsbFirst(&one, 1);
        // For m = 13 and degree 52 this is 8191 - 52 - 7 = 8132 zero bits. With x^7 from the byte
        // 0x80 the message is x^8139, and the divider's own factor x^52 brings it to x^8191.
        lfsr.FeedZeroBits((1ul << m) - 1 - unsigned(r) - 7);
        std::vector<unsigned char> rem(size_t((r + 7) / 8));
        // The remainder is packed right-aligned, so a remainder of 1 shows as a last byte of 1
        // behind zero bytes, whatever the degree.
        lfsr.PackMsbFirst(rem.data(), rem.size());
        for (size_t i = 0; i + 1 < rem.size(); ++i)
            EXPECT_EQ(rem[i], 0) << "m " << m << " byte " << i;
        EXPECT_EQ(rem.back(), 1) << "m " << m;
    };
    check(BchGeneratorCoefficients<14, 0x402B, 18>(), 14);
    check(BchGeneratorCoefficients<13, 0x25AF, 4>(), 13);
    check(BchGeneratorCoefficients<13, 0x201B, 24>(), 13);
}

// A generator over another field than the framework's: t = 18 over
// x^14 + x^5 + x^3 + x + 1, fed least significant bit first, packed least
// significant bit first from x^251 on.
TEST(BchGenerator, Gf14T18MatchesTheReferenceVectors)
{
    // The divider is set up once and the loop works on a copy of it.
    static const BchParityLfsr lfsr_proto(BchGeneratorCoefficients<14, 0x402B, 18>());
    BchParityLfsr lfsr = lfsr_proto;
    ASSERT_EQ(lfsr.Degree(), 252);
    const auto rows = ReadVectorFile("bch_gf14_t18_1k.txt");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        const std::vector<uint8_t> data = HexBytes(row[0]);
        // The register carries over from one feed to the next, so without the reset a row would
        // continue the message of the row before.
        lfsr.Reset();
        lfsr.FeedLsbFirst(data.data(), data.size());
        uint8_t parity[32];
        // 252 parity bits are packed to the left of 32 bytes, which leaves the low four bits of
        // the last byte zero. Reversing each byte afterwards moves x^251 to bit 0 of the first
        // byte and the four free bits to the top of the last.
        lfsr.PackMsbFirstLeft(parity, 32);
        for (uint8_t& b : parity)
            b = BitReverse8(b);
        EXPECT_EQ(HexString(parity, 32), row[1]);
    }
}

TEST(BchParityLfsr, PacksLeftOrRightAligned)
{
    // The message byte 0x01 is the polynomial 1, so the remainder is x^53 mod g, which is g
    // without its leading term: 0x1CF650C4FC8BFD. Three places to the left, that is the expected
    // e7b28627e45fe8.
    BchParityLfsr lfsr(Gf2Polynomial{{0x3CF650C4FC8BFDull}, 53});
    const unsigned char one = 0x01;
    lfsr.Reset();
    lfsr.FeedMsbFirst(&one, 1);
    uint8_t left[8], right[7];
    // The fill lets the check of left[7] show that packing seven bytes leaves the eighth alone.
    std::memset(left, 0x5A, sizeof left);
    lfsr.PackMsbFirstLeft(left, 7);
    lfsr.PackMsbFirst(right, 7);
    EXPECT_EQ(HexString(left, 7), "e7b28627e45fe8");
    EXPECT_EQ(left[7], 0x5A);
    // The same 53 bits, three places further right.
    uint64_t l = 0, r = 0;
    // Both results are read as 56-bit numbers; 56 - 53 leaves the three places between them.
    for (int i = 0; i < 7; ++i) {
        l = (l << 8) | left[i];
        r = (r << 8) | right[i];
    }
    EXPECT_EQ(l, r << 3);
}

// Every table step (1, 2, 4, 8 message bytes) leaves the same remainder, for
// registers narrower and wider than a step, over lengths with and without a
// tail, both bit orders, and zero bits behind the bytes.
TEST(BchParityLfsr, EveryStepWidthGivesTheSameRemainder)
{
    struct Case {
        const char* name;
        Gf2Polynomial g;
    };
    // A divisor need not be a BCH generator here, because the step widths are compared with one
    // another and not with a reference. This one is a repeated bit pattern that makes the register
    // far wider than the widest step.
    const auto g576 = []() {
        Gf2Polynomial p;
        for (uint64_t& w : p.bits)
            w = 0x9E3779B97F4A7C15ull;
        p.bits[0] |= 1;
        // Bit 63 of word 8 is the coefficient of x^575 (8 * 64 + 63). It has to be 1 to agree with
        // the degree set below.
        p.bits[8] = (p.bits[8] & 0x7FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
        p.degree = 575;
        return p;
    }();
    // Degree 8 is narrower than a step of 2, 4 or 8 bytes, degree 64 is exactly as wide as the
    // widest step, and 104 and 575 are wider. In the row for 64 the second word's 1 is x^64
    // itself.
    const Case cases[] = {
        {"degree 8", Gf2Polynomial{{0x107}, 8}},
        {"degree 52", Gf2Polynomial{{0x14523043AB86ABull}, 52}},
        {"degree 64", Gf2Polynomial{{0x000000000000001Bull, 1}, 64}},
        {"degree 104", Gf2Polynomial(BchGeneratorFamily<8>(13, 0x201B).g[8])},
        {"degree 575", g576},
    };
    unsigned seed = 40;
    for (const Case& c : cases) {
        std::vector<BchParityLfsr> steps;
        // The step width is fixed when a divider is constructed. The first one takes a byte at a
        // time and is the one the others are compared with.
        for (int step : {1, 2, 4, 8})
            steps.emplace_back(c.g, step);
        for (size_t bytes : {1u, 7u, 8u, 9u, 63u, 521u}) {
            const std::vector<uint8_t> data = RandomBytes(bytes, seed++);
            for (bool lsb : {false, true}) {
                std::vector<std::string> got;
                for (BchParityLfsr& lfsr : steps) {
                    lfsr.Reset();
                    // The first feed takes at most five bytes, so the rest starts from a register
                    // that is already in use and at an offset no step of 2, 4 or 8 divides. For
                    // 521 bytes the second feed has 516, which is 64 steps of 8 and a tail of 4.
                    lsb ? lfsr.FeedLsbFirst(data.data(), 5 < bytes ? 5 : bytes)
                        : lfsr.FeedMsbFirst(data.data(), 5 < bytes ? 5 : bytes);
                    if (bytes > 5)
                        lsb ? lfsr.FeedLsbFirst(data.data() + 5, bytes - 5) : lfsr.FeedMsbFirst(data.data() + 5, bytes - 5);
                    // 13 is not a multiple of 8, so these bits cannot be handled as whole zero
                    // bytes.
                    lfsr.FeedZeroBits(13);
                    std::vector<uint8_t> r(size_t((c.g.degree + 7) / 8));
                    lfsr.PackMsbFirst(r.data(), r.size());
                    got.push_back(HexString(r.data(), r.size()));
                }
                for (size_t s = 1; s < got.size(); ++s)
                    EXPECT_EQ(got[s], got[0]) << c.name << ", " << bytes << " bytes, step " << steps[s].BytesPerStep()
                                              << (lsb ? ", lsb first" : "");
            }
        }
    }
}

// --- CRC ------------------------------------------------------------------------

// Bit at a time, as the register is described.
uint32_t BitSerialCrc(int width, uint32_t poly, uint32_t init, bool reflected, uint32_t xor_out,
                      const std::vector<uint8_t>& data)
{
    // Width 32 is taken apart because shifting a 32-bit value by 32 is undefined in C++.
    const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    // init is used as it stands in both modes, and so is xor_out at the end; the polynomial alone
    // is mirrored for a reflected register.
    uint32_t reg = init & mask;
    const uint32_t rpoly = TableCrc::Reflect(poly & mask, width);
    for (uint8_t byte : data) {
        for (int b = 0; b < 8; ++b) {
            if (reflected) {
                const uint32_t bit = (byte >> b) & 1u;
                // In a reflected register the highest power sits in bit 0, so bits leave on the
                // right and bytes enter least significant bit first. The other branch is its
                // mirror image, with the top at bit width - 1, which also works for widths below
                // 8.
                reg = ((reg ^ bit) & 1u) ? (reg >> 1) ^ rpoly : reg >> 1;
            } else {
                const uint32_t bit = (byte >> (7 - b)) & 1u;
                const uint32_t top = (reg >> (width - 1)) & 1u;
                reg = ((reg << 1) & mask) ^ ((top ^ bit) ? (poly & mask) : 0);
            }
        }
    }
    return (reg ^ xor_out) & mask;
}

TEST(TableCrc, CatalogueCheckValues)
{
    struct Case {
        const char* name;
        TableCrc crc;
        uint32_t check; // of "123456789"
    };
    const Case cases[] = {
        {"CRC-32", TableCrc(32, 0x04C11DB7, 0xFFFFFFFF, true, 0xFFFFFFFF), 0xCBF43926},
        {"CRC-32/MPEG-2", TableCrc(32, 0x04C11DB7, 0xFFFFFFFF, false, 0), 0x0376E6E7},
        {"CRC-16/MCRF4XX", TableCrc(16, 0x1021, 0xFFFF, true, 0), 0x6F91},
        {"CRC-16/ARC", TableCrc(16, 0x8005, 0, true, 0), 0xBB3D},
        {"CRC-16/XMODEM", TableCrc(16, 0x1021, 0, false, 0), 0x31C3},
        {"CRC-8/SMBUS", TableCrc(8, 0x07, 0, false, 0), 0xF4},
        {"CRC-7/MMC", TableCrc(7, 0x09, 0, false, 0), 0x75},
        {"CRC-5/USB", TableCrc(5, 0x05, 0x1F, true, 0x1F), 0x19},
        {"CRC-3/ROHC", TableCrc(3, 0x3, 0x7, true, 0), 0x6},
    };
    const unsigned char* check = reinterpret_cast<const unsigned char*>("123456789");
    for (const Case& c : cases) {
        EXPECT_EQ(c.crc.Compute(check, 9), c.check) << c.name;
        // In pieces, the same.
        uint32_t r = c.crc.Start();
        // The register goes in and the new one comes out, so the caller holds the state between
        // pieces. Finish belongs after the last piece, not between them.
        r = c.crc.Update(r, check, 4);
        r = c.crc.Update(r, check + 4, 5);
        EXPECT_EQ(c.crc.Finish(r), c.check) << c.name;
    }
}

TEST(TableCrc, AgreesWithTheBitSerialRegisterForEveryWidth)
{
    unsigned seed = 1;
    for (int width = 1; width <= 32; ++width) {
        for (bool reflected : {false, true}) {
            const std::vector<uint8_t> p = RandomBytes(12, seed++);
            // The low bit is forced so that the polynomial has its constant term. The values are
            // not cut to the width: for width 3 they still carry 32 random bits, so TableCrc has
            // to ignore the excess just as the bit-serial register masks it. The top byte is
            // widened before its shift because p[3] << 24 as an int could reach the sign bit.
            const uint32_t poly = uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24) | 1u;
            const uint32_t init = uint32_t(p[4] | p[5] << 8 | p[6] << 16 | uint32_t(p[7]) << 24);
            const uint32_t xor_out = uint32_t(p[8] | p[9] << 8 | p[10] << 16 | uint32_t(p[11]) << 24);
            const TableCrc crc(width, poly, init, reflected, xor_out);
            const std::vector<uint8_t> data = RandomBytes(37, seed++);
            EXPECT_EQ(crc.Compute(data.data(), data.size()), BitSerialCrc(width, poly, init, reflected, xor_out, data))
                << "width " << width << " reflected " << reflected;
        }
    }
}

// --- Reed-Solomon ---------------------------------------------------------------

TEST(ReedSolomon, GeneratorsOfTheFirstRootAndParityCount)
{
    // The arguments are m, the field polynomial, the first root's exponent and the number of
    // parity symbols. The generator is the product of x - alpha^i over those roots, so its leading
    // coefficient is 1 and its constant term is the product of the roots.
    const ReedSolomonCode roots1to8(10, 0x409, 1, 8);
    const uint32_t gx[9] = {0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE, 0x001};
    for (int i = 0; i <= 8; ++i)
        EXPECT_EQ(roots1to8.Generator(i), gx[i]) << "x^" << i;
    // Roots alpha^0 to alpha^5 multiply to alpha^15. With 0x409, alpha^10 is 0x009, and five more
    // doublings give 0x120, the first entry below.
    const ReedSolomonCode roots0to5(10, 0x409, 0, 6);
    const uint32_t g6[7] = {0x120, 0x1C7, 0x011, 0x3EE, 0x326, 0x03F, 0x001};
    for (int i = 0; i <= 6; ++i)
        EXPECT_EQ(roots0to5.Generator(i), g6[i]) << "x^" << i;
}

// Every codeword (information symbols, then the parity from R(n-1) down)
// vanishes at the generator's roots, for several fields and first roots.
TEST(ReedSolomon, CodewordsVanishAtTheRoots)
{
    struct Case {
        int m;
        uint32_t poly;
        int first_root, parity;
    };
    const Case cases[] = {{9, 0x211, 1, 8}, {10, 0x409, 1, 8}, {10, 0x409, 0, 6}, {8, 0x11D, 0, 16}, {4, 0x13, 1, 4}};
    unsigned seed = 3;
    for (const Case& c : cases) {
        const ReedSolomonCode code(c.m, c.poly, c.first_root, c.parity);
        const uint32_t mask = (1u << c.m) - 1;
        // A word cannot be longer than 2^m - 1 symbols with its parity. For m = 4 that leaves 15 -
        // 4 = 11 information symbols; the larger fields stop at 200.
        const size_t k = std::min<size_t>(200, mask - size_t(c.parity));
        // Two bytes are drawn for a symbol because symbols have up to ten bits here; the mask cuts
        // them to m.
        const std::vector<uint8_t> r = RandomBytes(2 * k, seed++);
        std::vector<uint32_t> word;
        ReedSolomonEncoder rs(code);
        for (size_t i = 0; i < k; ++i) {
            word.push_back(uint32_t(r[2 * i] | r[2 * i + 1] << 8) & mask);
            rs.Feed(word.back());
        }
        // The parity goes on from the highest power down, so that the whole word stands in
        // descending powers, the order the evaluation below needs.
        for (int j = c.parity - 1; j >= 0; --j)
            word.push_back(rs.Remainder(j));
        // alpha is the element 2. This steps from alpha^0 = 1 to the first root, and the loop
        // below doubles it for the next one.
        uint32_t root = 1;
        for (int e = 0; e < c.first_root; ++e)
            root = GfMultiplySlow(root, 2, c.m, c.poly);
        for (int i = 0; i < c.parity; ++i) {
            uint32_t v = 0;
            // Horner's rule: multiplying before adding each symbol gives the first symbol the
            // highest power. The slow multiplication comes from the test support, so the check
            // does not lean on the encoder's own arithmetic.
            for (uint32_t s : word)
                v = GfMultiplySlow(v, root, c.m, c.poly) ^ s;
            EXPECT_EQ(v, 0u) << "m " << c.m << " root alpha^" << c.first_root + i;
            root = GfMultiplySlow(root, 2, c.m, c.poly);
        }
    }
}

TEST(ReedSolomon, SymbolMappingsAndPacking)
{
    const ReedSolomonCode code(10, 0x409, 1, 8);
    const std::vector<uint8_t> bytes = RandomBytes(40, 9);
    // A byte per symbol, reversed into ten bits: the same as feeding the
    // reversed symbols one by one.
    ReedSolomonEncoder a(code), b(code);
    a.FeedBytes(bytes.data(), bytes.size(), true);
    for (uint8_t v : bytes) {
        uint32_t s = 0;
        // Bit k goes to bit 9 - k, so 0x01 becomes 0x200 and 0x80 becomes 0x004. The two lowest
        // bits of a symbol stay zero.
        for (int k = 0; k < 8; ++k)
            if (v & (1 << k))
                s |= 1u << (9 - k);
        b.Feed(s);
    }
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(a.Remainder(j), b.Remainder(j));
    // A bit stream most significant bit first: 40 bytes are 32 symbols.
    ReedSolomonEncoder c(code), d(code);
    c.FeedBitStream(bytes.data(), bytes.size(), false);
    for (size_t s = 0; s < 32; ++s) {
        // Symbols run across byte borders: symbol 1 is stream bits 10 to 19, the low six bits of
        // byte 1 followed by the high four of byte 2.
        uint32_t v = 0;
        for (int i = 0; i < 10; ++i) {
            const size_t bit = 10 * s + size_t(i);
            v = (v << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1u);
        }
        d.Feed(v);
    }
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(c.Remainder(j), d.Remainder(j));

    // Packing: two 10-bit symbols 0x201 and 0x003, lead bits, both orders.
    const uint32_t symbols[2] = {0x201, 0x003};
    struct Pack {
        RsPacking packing;
        const char* bytes;
    };
    // Most significant bit first the symbols are 1000000001 and 0000000011, which cut into bytes
    // gives 80 40 3 and four zero bits of filling. Four lead bits move this by a nibble and use
    // the filling up: 08 04 03. Least significant bit first the stream is 1000000001 1100000000,
    // and filling each byte from bit 0 gives 01 0e 00.
    const Pack packs[] = {
        {{.highest_first = true, .symbol_lsb_first = false, .byte_lsb_first = false, .lead_zero_bits = 0}, "804030"},
        {{.highest_first = true, .symbol_lsb_first = true, .byte_lsb_first = true, .lead_zero_bits = 0}, "010e00"},
        {{.highest_first = true, .symbol_lsb_first = false, .byte_lsb_first = false, .lead_zero_bits = 4}, "080403"},
    };
    for (const Pack& p : packs) {
        uint8_t out[3];
        PackSymbolBits(symbols, 2, 10, p.packing, out, 3);
        EXPECT_EQ(HexString(out, 3), p.bytes);
    }
}

// --- Hamming parities ---------------------------------------------------------

// With a bit mask only the bits it selects count (the halves of a code over
// the even and the odd bit positions).
TEST(HammingParity, AgreesWithTheDefinitionForAnyLength)
{
    unsigned seed = 20;
    for (uint8_t mask : {0xFF, 0x55, 0xAA})
    for (size_t bytes : {1u, 3u, 8u, 63u, 64u, 100u, 256u, 512u, 520u, 2048u}) {
        // Lengths that are not powers of two, such as 3, 63, 100 and 520, make sure that the line
        // parities do not depend on a complete block.
        const std::vector<uint8_t> data = RandomBytes(bytes, seed++);
        uint32_t odd = 0, even = 0;
        unsigned cols_odd = 0, cols_even = 0, total = 0, x = 0;
        for (size_t i = 0; i < bytes; ++i) {
            for (int b = 0; b < 8; ++b) {
                if (((data[i] & mask) >> b & 1) == 0)
                    continue;
                total ^= 1;
                // A set bit in byte i toggles, for every index bit k, the odd parity if that bit
                // of i is 1 and the even one if it is 0. Byte 5 (101) toggles odd 0 and 2 and even
                // 1. All 32 index bits are run through even for short data, so above the highest
                // index in use line_odd is 0 and line_even repeats the total parity.
                for (int k = 0; k < 32; ++k) {
                    if ((i >> k) & 1)
                        odd ^= 1u << k;
                    else
                        even ^= 1u << k;
                }
                // The same rule for the position within the byte: bit 6 (110) toggles column_odd 1
                // and 2 and column_even 0.
                for (int k = 0; k < 3; ++k) {
                    if ((b >> k) & 1)
                        cols_odd ^= 1u << k;
                    else
                        cols_even ^= 1u << k;
                }
            }
            x ^= data[i] & mask;
        }
        SCOPED_TRACE(testing::Message() << bytes << " bytes, mask " << int(mask));
        // The call without a mask has to agree with the definition for 0xFF, so both ways of
        // calling are covered.
        const HammingParities p = mask == 0xFF ? HammingParitiesOf(data.data(), bytes)
                                               : HammingParitiesOf(data.data(), bytes, mask);
        EXPECT_EQ(p.line_odd, odd);
        EXPECT_EQ(p.line_even, even);
        EXPECT_EQ(p.column_odd, cols_odd);
        EXPECT_EQ(p.column_even, cols_even);
        EXPECT_EQ(p.total, total);
        EXPECT_EQ(p.xor_all, x);
    }
}

TEST(HammingParity, LaysOutEachSourceAtItsBit)
{
    HammingParities p;
    p.line_odd = 0x2;   // Lo(1)
    p.line_even = 0x4;  // Le(2)
    p.column_odd = 0x1; // Co(0)
    p.column_even = 0x4; // Ce(2)
    p.total = 1;
    // Entry i of the layout supplies bit i of the result, so the list reads from the lowest bit up
    // while the binary number below reads from the highest down. A source may be used twice, as
    // Lo(1) is at bits 1 and 11.
    const HammingBit layout[12] = {Lo(0), Lo(1), Le(1), Le(2), Co(0), Co(1), Ce(2), Ce(0),
                                   kHammingTotal, kHammingZero, kHammingOne, Lo(1)};
    EXPECT_EQ(LayOutParities(p, layout), 0b1'1'0'1'0'1'0'1'1'0'1'0u);
    uint8_t out[3] = {0, 0, 0x77};
    // The twelve bits are 0xD5A, stored low byte first: 0x5A, then 0x0D with its four unused bits
    // zero. The third byte lies beyond the layout and must keep its 0x77.
    LayOutParities(p, layout, out);
    EXPECT_EQ(out[0], 0x5A);
    EXPECT_EQ(out[1], 0x0D);
    EXPECT_EQ(out[2], 0x77);
}

} // namespace
