// The controller codes of the controller-ECC partition schemes: three
// three-byte Hamming layouts and the GF(2^10) Reed-Solomon sector code.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/GfArithmetic.h"
#include "tests/support/RandomBytes.h"
#include "tests/support/VectorFile.h"
#include "bbm/codes/BBMgr_ECC.h"
#include "bbm/codes/BinaryGaloisField.h"
#include "bbm/codes/HammingLayouts.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Xil(const Bytes& d, uint32_t offset = 0)
{
    // The helper passes a three-byte buffer with no slack, so the code must fit those three bytes;
    // hex text makes a mismatch readable and matches the form of the vector files.
    uint8_t c[3];
    Compute512_Xil(d.data(), c, offset);
    return HexString(c, 3);
}

std::string Mpc8313(const Bytes& d, uint32_t offset = 0)
{
    uint8_t c[3];
    Compute512_MPC8313(d.data(), c, offset);
    return HexString(c, 3);
}

std::string Schneider(const Bytes& d)
{
    uint8_t c[3];
    ECC_Schneider_3BYTE(d.data(), 512, c);
    return HexString(c, 3);
}

TEST(ControllerHamming, KnownSectors)
{
    Bytes bit0(512, 0);
    bit0[0] = 0x01;
    struct Case {
        const char* name;
        Bytes data;
        const char *mpc, *schneider, *xil;
    };
    // The third row shows the Xil rule in numbers. With one set bit, in byte 0 and column 0, all
    // eight primed entries of code byte 0 are 1, giving ff; in byte 1 just L256' to L32' are,
    // giving 0f; byte 2 is 00. The weight is odd, so nothing is inverted, while the zero sector
    // has even weight and its plain 000000 becomes ffffff.
    const Case cases[] = {
        {"all 0x00", Bytes(512, 0x00), "ffffff", "ffffff", "ffffff"},
        {"all 0xFF", Bytes(512, 0xFF), "ffffff", "ffffff", "ffffff"},
        {"bit 0 of byte 0", bit0, "aaaaaa", "aaa5aa", "ff0f00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Mpc8313(c.data), c.mpc) << c.name;
        EXPECT_EQ(Schneider(c.data), c.schneider) << c.name;
        EXPECT_EQ(Xil(c.data), c.xil) << c.name;
    }
}

TEST(ControllerHamming, MatchesTheLayoutVectorsAndEccGen3)
{
    const auto rows = ReadVectorFile("hamming512_layouts.txt");
    ASSERT_EQ(rows.size(), 12u);
    for (const auto& row : rows) {
        const Bytes data = HexBytes(row[0]);
        ASSERT_EQ(data.size(), 512u);
        EXPECT_EQ(Mpc8313(data), row[1]);
        EXPECT_EQ(Schneider(data), row[2]);
        EXPECT_EQ(Xil(data), row[3]);
        // EccGen3 leaves its result in the shared ecc_gen, so it has to be read before another
        // call replaces it. The complemented code must equal the MPC8313 column: the two use one
        // layout.
        EccGen3(data.data(), true);
        EXPECT_EQ(HexString(ecc_gen, 3), row[1]);
        // The same sector at an offset inside a larger buffer.
        Bytes shifted(7 + 512 + 9, 0x5A);
        // Filler lies on both sides and offset 7 is odd, so the sector is not word-aligned within
        // the buffer. The codes must still be those found at offset 0.
        std::memcpy(shifted.data() + 7, data.data(), 512);
        EXPECT_EQ(Mpc8313(shifted, 7), row[1]);
        EXPECT_EQ(Xil(shifted, 7), row[3]);
    }
}

// Compute512_Xil from its definition, uninverted: L16' L8' L4' L2' L1' C4'
// C2' C1' | L1 C4 C2 C1 L256' L128' L64' L32' | L256 .. L2 (bit 7 first).
uint32_t XilUninverted(const Bytes& d)
{
    // Parity of the bytes whose index has the bit `weight` set (L) or clear (L'). For weight 16
    // and set == false these are bytes 0-15, 32-47 and so on. Each byte counts by its own parity,
    // popcount & 1.
    auto line = [&](int weight, bool set) {
        unsigned p = 0;
        for (size_t i = 0; i < d.size(); ++i)
            if (((i & size_t(weight)) != 0) == set)
                p ^= unsigned(std::popcount(d[i]) & 1);
        return p;
    };
    // The same split over bit positions instead of byte indices: column(4, true) is the parity of
    // bits 4 to 7 of all bytes, column(4, false) that of bits 0 to 3.
    auto column = [&](int weight, bool set) {
        unsigned p = 0;
        for (uint8_t v : d)
            for (int b = 0; b < 8; ++b)
                if (((b & weight) != 0) == set)
                    p ^= (v >> b) & 1u;
        return p;
    };
    const unsigned bits[24] = {// byte 0, bit 7 first
                               line(16, false), line(8, false), line(4, false), line(2, false), line(1, false),
                               column(4, false), column(2, false), column(1, false),
                               // byte 1
                               line(1, true), column(4, true), column(2, true), column(1, true), line(256, false),
                               line(128, false), line(64, false), line(32, false),
                               // byte 2
                               line(256, true), line(128, true), line(64, true), line(32, true), line(16, true),
                               line(8, true), line(4, true), line(2, true)};
    uint32_t code = 0; // byte 0 in bits 0-7
    // Entry i lands in byte i / 8 at bit 7 - i % 8. Entry 8, L1, therefore shifts by 8 + 7 = 15
    // and is the top bit of byte 1; entry 23, L2, shifts by 16.
    for (int i = 0; i < 24; ++i)
        code |= uint32_t(bits[i]) << (8 * (i / 8) + 7 - i % 8);
    return code;
}

// An even number of set bits gives the complement of the plain parities, an odd number the
// parities themselves. The weight's parity also equals the XOR of a pair such as L1 and L1',
// because the two split the sector between them.
TEST(ControllerHamming, XilIsInvertedExactlyOnEvenWeightSectors)
{
    for (unsigned seed = 1; seed <= 16; ++seed) {
        const Bytes d = RandomBytes(512, seed);
        unsigned weight = 0;
        for (uint8_t v : d)
            weight += unsigned(std::popcount(v));
        uint8_t c[3];
        Compute512_Xil(d.data(), c, 0);
        // Assembles the bytes with c[0] in bits 0-7, the packing XilUninverted returns, so the two
        // words compare directly.
        const uint32_t got = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16;
        const uint32_t plain = XilUninverted(d);
        EXPECT_EQ(got, weight % 2 == 0 ? plain ^ 0xFFFFFFu : plain) << "seed " << seed << " weight " << weight;
    }
}

// --- Reed-Solomon over GF(2^10) -----------------------------------------------

std::string DaVinci(const Bytes& d)
{
    uint8_t p[10];
    Compute512_ReedSolomon(d.data(), p);
    return HexString(p, 10);
}

TEST(DaVinciReedSolomon, KnownSectorsAndVectors)
{
    Bytes first(512, 0), last(512, 0);
    first[0] = 0x01;
    last[511] = 0x01;
    // Zero data gives zero parity: unlike the Hamming codes above, no inversion is applied, which
    // the linearity test below also depends on.
    EXPECT_EQ(DaVinci(Bytes(512, 0)), "00000000000000000000");
    EXPECT_EQ(DaVinci(first), "5c5cd972c79307a1bd73");
    EXPECT_EQ(DaVinci(last), "442fa903e8970e35837f");
    EXPECT_EQ(DaVinci(Bytes(512, 0xFF)), "3f2756f529d861d99d14");
    const auto rows = ReadVectorFile("rs10_512.txt");
    ASSERT_EQ(rows.size(), 9u);
    for (const auto& row : rows)
        EXPECT_EQ(DaVinci(HexBytes(row[0])), row[1]);
}

TEST(DaVinciReedSolomon, IsLinearAndWritesTenBytesOnly)
{
    for (unsigned seed = 1; seed <= 8; ++seed) {
        const Bytes a = RandomBytes(512, seed), b = RandomBytes(512, 100 + seed);
        Bytes x(512);
        for (size_t i = 0; i < 512; ++i)
            x[i] = a[i] ^ b[i];
        uint8_t pa[10], pb[10], px[10];
        Compute512_ReedSolomon(a.data(), pa);
        Compute512_ReedSolomon(b.data(), pb);
        Compute512_ReedSolomon(x.data(), px);
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(px[k], pa[k] ^ pb[k]) << "seed " << seed << " byte " << k;
    }
    // Into bytes 6 to 15 of a 16-byte spare slice: bytes 0 to 5 and what
    // follows the slice stay as they were.
    const Bytes d = RandomBytes(512, 77);
    uint8_t slice[20];
    std::memset(slice, 0xC3, sizeof slice);
    Compute512_ReedSolomon(d.data(), slice + 6);
    for (int k : {0, 1, 2, 3, 4, 5, 16, 17, 18, 19})
        EXPECT_EQ(slice[k], 0xC3) << k;
    EXPECT_EQ(HexString(slice + 6, 10), DaVinci(d));
}

TEST(BinaryGaloisField, MultipliesAndRaisesInGf1024)
{
    const BinaryGaloisField gf;
    // 1033 is 1024 + 8 + 1, that is x^10 + x^3 + 1. So x^10 reduces to x^3 + 1 = 9, the value
    // expected of alpha^10 further down.
    EXPECT_EQ(gf.Polynomial(), 1033u);
    EXPECT_EQ(gf.Elements(), 1024u);
    EXPECT_EQ(gf.Generator().Value(), 2u);
    const Bytes r = RandomBytes(400, 5);
    for (size_t i = 0; i + 3 < r.size(); i += 4) {
        // Reduced elements, and unreduced polynomials up to 16 bits.
        const uint32_t a = uint32_t(r[i] | r[i + 1] << 8), b = uint32_t(r[i + 2] | r[i + 3] << 8);
        // The first pair is masked to ten bits; the second requires Multiply to reduce oversized
        // operands itself.
        for (auto [x, y] : {std::pair{a & 0x3FFu, b & 0x3FFu}, std::pair{a, b}}) {
            // The slow product of the full polynomials, reduced afterwards.
            uint32_t product = 0;
            for (int k = 0; k < 16; ++k)
                if (x & (1u << k))
                    product ^= y << k;
            // Runs from the top down because each XOR clears bit k but can set lower bits, which
            // later steps must still see. For k = 10, 1024 ^ 1033 leaves 9.
            for (int k = 31; k >= 10; --k)
                if (product & (1u << k))
                    product ^= 1033u << (k - 10);
            EXPECT_EQ(gf.Multiply(x, y).Value(), product) << x << " * " << y;
        }
    }
    uint32_t power = 1;
    // The 1023 nonzero elements are the powers of alpha, so exponents repeat with period 1023. The
    // running power is advanced by the slow multiplication, independent of the class's own
    // arithmetic.
    for (int i = 0; i < 1023; ++i) {
        EXPECT_EQ(gf.AlphaFromIndex(i).Value(), power) << i;
        EXPECT_EQ(gf.AlphaFromIndex(i + 1023).Value(), power) << i;
        power = GfMultiplySlow(power, 2, 10, 1033);
    }
    EXPECT_EQ(gf.AlphaFromIndex(10).Value(), 0x009u);
    // Negative indices wrap as well: -1 is 1022 modulo 1023.
    EXPECT_EQ(gf.AlphaFromIndex(-1).Value(), gf.AlphaFromIndex(1022).Value());
    // Order is the position of the highest set bit, not limited to field elements. Zero has no set
    // bit and yields 0, the same result as for 1.
    const std::pair<uint32_t, int> orders[] = {{0, 0}, {1, 0}, {2, 1}, {0x3FF, 9}, {0x400, 10}, {0x80000000u, 31}};
    for (auto [value, order] : orders)
        EXPECT_EQ(BinaryGaloisFieldElement::Order(value), order) << value;
}

} // namespace
