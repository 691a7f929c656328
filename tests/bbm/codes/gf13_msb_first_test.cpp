// The GF(2^13) BCH codes fed most significant bit first (t = 8 with 13
// parity bytes, t = 4 with 7, left-aligned), and partial message bytes on the
// GF(2) divider.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/BchReference.h"
#include "tests/support/RandomBytes.h"
#include "tests/support/VectorFile.h"
#include "bbm/codes/BRCM_bch.h"
#include "bbm/codes/BchParityLfsr.h"
#include "bbm/codes/Gf13Bch.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Parity(int t, const Bytes& data)
{
    std::vector<uint8_t> parity(size_t(13 * t + 7) / 8 + 1, 0xA5);
    Gf13BchMsbFirst(t, data.data(), data.size(), parity.data());
    EXPECT_EQ(parity.back(), 0xA5) << "wrote past the parity";
    return HexString(parity.data(), parity.size() - 1);
}

TEST(Gf13BchMsbFirst, KnownAnswers)
{
    // M(x) = 1 leaves x^(13t) mod g(x): the generator's coefficients below
    // its top term.
    EXPECT_EQ(Parity(8, {0x01}), "15f914e07b0c138741c5c4fb23");
    EXPECT_EQ(Parity(4, {0x01}), "4523043ab86ab0");
    EXPECT_EQ(Parity(8, Bytes(512, 0)), std::string(26, '0'));
    EXPECT_EQ(Parity(8, Bytes(512, 0xFF)), "10aed1f6126c653d68861adb4a");
    EXPECT_EQ(Parity(4, Bytes(512, 0xFF)), "d7ec33c6695380");
    EXPECT_EQ(Parity(4, Bytes(29, 0xFF)), "1342a488a101d0");
    Bytes free_bytes(29, 0xFF);
    free_bytes[8] = free_bytes[9] = 0xBB;
    free_bytes[10] = free_bytes[11] = 0xAC;
    EXPECT_EQ(Parity(4, free_bytes), "801e86ec1f8490");
    Bytes signature(512, 0xFF);
    signature[3] = 0x00;
    signature[28] = signature[29] = 0xBB;
    signature[30] = signature[31] = 0xAC;
    EXPECT_EQ(Parity(4, signature), "9e4b78805e19a0");
}

TEST(Gf13BchMsbFirst, MatchesTheVectorFiles)
{
    for (const auto& [t, file] : {std::pair{8, "bch_gf13_t8_msb.txt"}, std::pair{4, "bch_gf13_t4_msb.txt"}}) {
        const auto rows = ReadVectorFile(file);
        ASSERT_GE(rows.size(), 8u) << file;
        for (const auto& row : rows)
            EXPECT_EQ(Parity(t, HexBytes(row[0])), row[1]) << file << " " << row[0].substr(0, 16);
    }
}

// Random messages against the bit-serial long division by the framework's
// generators, and linearity: code(a ^ b) = code(a) ^ code(b).
TEST(Gf13BchMsbFirst, IsTheRemainderOfLongDivisionAndLinear)
{
    for (int t : {4, 8}) {
        const int* g = BchGeneratorTable(13, t);
        for (unsigned seed = 1; seed <= 4; ++seed) {
            const Bytes a = RandomBytes(512, seed), b = RandomBytes(512, seed + 100);
            const std::vector<int> rem = BchReferenceRemainder(BchMessageBits(a, true), g, 13 * t);
            std::vector<uint8_t> expected(size_t(13 * t + 7) / 8, 0);
            for (int j = 0; j < 13 * t; ++j) {
                const int pos = 13 * t - 1 - j; // x^(13t-1) is bit 7 of byte 0
                if (rem[size_t(j)])
                    expected[size_t(pos / 8)] |= uint8_t(0x80 >> (pos % 8));
            }
            EXPECT_EQ(Parity(t, a), HexString(expected.data(), expected.size())) << "t " << t;
            Bytes x(512);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = a[i] ^ b[i];
            const Bytes pa = HexBytes(Parity(t, a)), pb = HexBytes(Parity(t, b));
            Bytes sum(pa.size());
            for (size_t i = 0; i < sum.size(); ++i)
                sum[i] = pa[i] ^ pb[i];
            EXPECT_EQ(Parity(t, x), HexString(sum.data(), sum.size())) << "t " << t;
        }
    }
}

// Bits fed one at a time, or as a short group followed by the rest, leave
// the same remainder as the whole bytes.
TEST(BchParityLfsr, FeedsPartialBytes)
{
    const Bytes data = RandomBytes(40, 9);
    BchParityLfsr& whole = Gf13BchEncoder(8);
    whole.FeedMsbFirst(data.data(), data.size());
    uint8_t expected[13];
    whole.PackMsbFirst(expected, 13);

    BchParityLfsr& bits = Gf13BchEncoder(8);
    for (size_t i = 0; i < data.size(); ++i) {
        if (i % 2 == 0) {
            bits.FeedBitsMsbFirst(data[i] >> 5, 3);
            bits.FeedBitsMsbFirst(data[i] & 0x1F, 5);
        } else {
            for (int b = 7; b >= 0; --b)
                bits.FeedBitsMsbFirst((data[i] >> b) & 1u, 1);
        }
    }
    bits.FeedBitsMsbFirst(0xFFFFFFFF, 0);
    uint8_t got[13];
    bits.PackMsbFirst(got, 13);
    EXPECT_EQ(HexString(got, 13), HexString(expected, 13));
}

} // namespace
