#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/support/GfArithmetic.h"
#include "tests/support/RandomBytes.h"
#include "tests/support/VectorFile.h"
#include "bbm/codes/BRCM_bch.h"
#include "bbm/codes/Monahans_BCH.h"

namespace {

// Coefficients, lowest degree first, of a polynomial written in hex with bit i
// of the number the coefficient of x^i.
std::vector<int> CoefficientsOfHex(const std::string& hex)
{
    std::vector<int> c;
    for (size_t i = hex.size(); i-- > 0;) {
        const int digit = std::stoi(hex.substr(i, 1), nullptr, 16);
        for (int b = 0; b < 4; ++b)
            c.push_back((digit >> b) & 1);
    }
    while (!c.empty() && c.back() == 0)
        c.pop_back();
    return c;
}

std::vector<int> Table(int m, int t)
{
    const int* g = BchGeneratorTable(m, t);
    return std::vector<int>(g, g + m * t + 1);
}

TEST(TableBch, MatchesReferenceVectors)
{
    const auto rows = ReadVectorFile("bch_table_encoder.txt");
    ASSERT_EQ(rows.size(), 11u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 8u);
        const int m = std::stoi(row[0]), n = std::stoi(row[1]), k = std::stoi(row[2]), t = std::stoi(row[3]);
        const int d = std::stoi(row[4]), q = std::stoi(row[5]);
        SCOPED_TRACE("m " + row[0] + " n " + row[1] + " k " + row[2] + " t " + row[3]);
        const std::vector<uint8_t> data = HexBytes(row[6]);
        ASSERT_EQ(data.size(), size_t(d));
        std::vector<uint8_t> parity(size_t(q) + 4, 0xA5);
        EXPECT_EQ(BRCM_bch(data.data(), parity.data(), m, n, k, t, d, q), 0);
        EXPECT_EQ(HexString(parity.data(), size_t(q)), row[7]);
        for (size_t i = size_t(q); i < parity.size(); ++i)
            EXPECT_EQ(parity[i], 0xA5) << "written past the parity";

        if (m == 14 && n == 4224) {
            std::vector<uint8_t> general(size_t(q), 0);
            unsigned char count = 0;
            EXPECT_EQ(BCH_ECC_General(data.data(), general.data(), t, &count), 0);
            EXPECT_EQ(int(count), q);
            EXPECT_EQ(HexString(general.data(), general.size()), row[7]);
        }
    }
}

TEST(TableBch, GeneralCodewordReadsAndWritesExactlyItsBytes)
{
    struct Case {
        int t, data_bytes, parity_bytes, leading_zero_bits;
    };
    const Case cases[] = {{1, 526, 2, 2}, {4, 521, 7, 0}, {8, 514, 14, 0}, {7, 515, 13, 6}, {40, 458, 70, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("t " + std::to_string(c.t));
        std::vector<uint8_t> data = RandomBytes(528, unsigned(c.t));
        std::vector<uint8_t> parity(80, 0xA5);
        unsigned char count = 0;
        ASSERT_EQ(BCH_ECC_General(data.data(), parity.data(), c.t, &count), 0);
        EXPECT_EQ(int(count), c.parity_bytes);
        for (size_t i = size_t(c.parity_bytes); i < parity.size(); ++i)
            ASSERT_EQ(parity[i], 0xA5) << "written past the parity";
        EXPECT_EQ(parity[0] >> (8 - c.leading_zero_bits), 0) << "leading bits of byte 0";

        // The first byte past the data is not read; the last one is.
        const std::vector<uint8_t> first = parity;
        data[size_t(c.data_bytes)] ^= 0xFF;
        BCH_ECC_General(data.data(), parity.data(), c.t, nullptr);
        EXPECT_EQ(parity, first);
        data[size_t(c.data_bytes) - 1] ^= 0x01;
        BCH_ECC_General(data.data(), parity.data(), c.t, nullptr);
        EXPECT_NE(parity, first);
    }
}

TEST(TableBch, ZeroDataGivesZeroParityForEveryT)
{
    const std::vector<uint8_t> zeros(1024, 0);
    for (int t = 1; t <= 40; ++t) {
        for (int m : {13, 14}) {
            std::vector<uint8_t> parity(72, 0xA5);
            const int q = (m * t + 7) / 8;
            ASSERT_EQ(BRCM_bch(zeros.data(), parity.data(), m, 4096 + m * t, 4096, t, 512, q), 0);
            for (int i = 0; i < q; ++i)
                ASSERT_EQ(parity[size_t(i)], 0) << "m " << m << " t " << t;
        }
        std::vector<uint8_t> parity(72, 0xA5);
        ASSERT_EQ(BCH_ECC_General(zeros.data(), parity.data(), t, nullptr), 0);
        for (int i = 0; i < 528 - (4224 - 14 * t) / 8; ++i)
            ASSERT_EQ(parity[size_t(i)], 0) << "general, t " << t;
    }
}

TEST(TableBch, GeneratorTablesFollowTheirDefinition)
{
    // Fixed points the other codes of the system name.
    EXPECT_EQ(std::vector<int>(gtx13_1.begin(), gtx13_1.end()), CoefficientsOfHex("201B"));
    EXPECT_EQ(std::vector<int>(gtx14_1.begin(), gtx14_1.end()), CoefficientsOfHex("5803"));
    EXPECT_EQ(std::vector<int>(gtx14_4.begin(), gtx14_4.end()), CoefficientsOfHex("1B98B3A06375B75"));
    EXPECT_EQ(std::vector<int>(gtx13_8.begin(), gtx13_8.end()), CoefficientsOfHex("115F914E07B0C138741C5C4FB23"));
    EXPECT_EQ(BchGeneratorTable(13, 40), gtx13_40.data());
    EXPECT_EQ(BchGeneratorTable(14, 24), gtx14_24.data());
    EXPECT_EQ(gtx14_40.size(), 14u * 40 + 1);

    // Every table: binary, of degree m * t, zero at alpha^1 .. alpha^2t.
    for (int m : {13, 14}) {
        const uint32_t field = m == 13 ? 0x201B : 0x5803;
        for (int t = 1; t <= 40; ++t) {
            SCOPED_TRACE("m " + std::to_string(m) + " t " + std::to_string(t));
            const std::vector<int> g = Table(m, t);
            ASSERT_EQ(g.front(), 1);
            ASSERT_EQ(g.back(), 1);
            uint32_t alpha_j = 1;
            for (int j = 1; j <= 2 * t; ++j) {
                alpha_j = GfMultiplySlow(alpha_j, 2, m, field);
                uint32_t value = 0;
                for (size_t i = g.size(); i-- > 0;) {
                    ASSERT_TRUE(g[i] == 0 || g[i] == 1);
                    value = GfMultiplySlow(value, alpha_j, m, field) ^ uint32_t(g[i]);
                }
                ASSERT_EQ(value, 0u) << "g(alpha^" << j << ")";
            }
        }
    }
    EXPECT_EQ(BchGeneratorTable(12, 1), nullptr);
    EXPECT_EQ(BchGeneratorTable(13, 0), nullptr);
    EXPECT_EQ(BchGeneratorTable(14, 41), nullptr);
}

// Every register width, with 0 to 7 zero message bits after the bytes,
// against the plain long division of message(x) * x^(n-k).
TEST(TableBch, TableDrivenParityEqualsTheBitSerialDivision)
{
    const auto divider = std::make_unique<BCH>();
    for (int m : {13, 14}) {
        for (int t = 1; t <= 40; ++t) {
            SCOPED_TRACE("m " + std::to_string(m) + " t " + std::to_string(t));
            const int r = m * t, d = 61, pad = t % 8, k = 8 * d + pad, q = (r + 7) / 8 + t % 2;
            const std::vector<uint8_t> data = RandomBytes(size_t(d), unsigned(100 * m + t));
            std::vector<int> dividend(size_t(k + r), 0);
            for (int i = 0; i < 8 * d; ++i)
                dividend[size_t(k + r - 1 - i)] = (data[size_t(i / 8)] >> (7 - i % 8)) & 1;
            const std::vector<int> g = Table(m, t);
            std::vector<int> remainder(static_cast<size_t>(r));
            divider->findRemainderGF2(dividend.data(), k + r - 1, g.data(), r, remainder.data());
            std::vector<uint8_t> expected(size_t(q), 0);
            for (int deg = 0; deg < r; ++deg) {
                if (remainder[size_t(deg)])
                    expected[size_t(q - 1 - deg / 8)] |= uint8_t(1u << (deg % 8));
            }
            std::vector<uint8_t> parity(size_t(q), 0xA5);
            ASSERT_EQ(BRCM_bch(data.data(), parity.data(), m, k + r, k, t, d, q), 0);
            EXPECT_EQ(HexString(parity.data(), parity.size()), HexString(expected.data(), expected.size()));
        }
    }
}

TEST(TableBch, ArgumentsOutsideTheDomainWriteNothing)
{
    struct Case {
        const char* name;
        int m, n, k, t, d, q;
    };
    const Case cases[] = {
        {"m 12", 12, 4096 + 48, 4096, 4, 512, 6},     {"m 15", 15, 4096 + 60, 4096, 4, 512, 8},
        {"t 0", 13, 4096, 4096, 0, 512, 1},           {"t 41", 13, 4096 + 533, 4096, 41, 512, 67},
        {"n - k not m t", 13, 4096 + 50, 4096, 4, 512, 7}, {"data longer than k", 13, 4096 + 52, 4095, 4, 512, 7},
        {"parity too short", 13, 4096 + 52, 4096, 4, 512, 6}, {"negative byte count", 13, 4096 + 52, 4096, 4, -1, 7},
    };
    const std::vector<uint8_t> data = RandomBytes(512, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> parity(80, 0xA5);
        EXPECT_EQ(BRCM_bch(data.data(), parity.data(), c.m, c.n, c.k, c.t, c.d, c.q), -1);
        EXPECT_EQ(parity, std::vector<uint8_t>(80, 0xA5));
    }
    for (int t : {0, 41}) {
        std::vector<uint8_t> parity(80, 0xA5);
        unsigned char count = 0x5A;
        EXPECT_EQ(BCH_ECC_General(data.data(), parity.data(), t, &count), -1);
        EXPECT_EQ(count, 0x5A);
        EXPECT_EQ(parity, std::vector<uint8_t>(80, 0xA5));
    }
}

TEST(TableBch, Swap4Byte)
{
    const std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        std::vector<uint8_t> buf = source;
        EXPECT_EQ(Swap4Byte(buf.data(), 8, nullptr), 1);
        EXPECT_EQ(buf, (std::vector<uint8_t>{4, 3, 2, 1, 8, 7, 6, 5}));
    }
    {
        std::vector<uint8_t> buf = source, dst(8, 0);
        EXPECT_EQ(Swap4Byte(buf.data(), 8, dst.data()), 1);
        EXPECT_EQ(buf, source);
        EXPECT_EQ(dst, (std::vector<uint8_t>{4, 3, 2, 1, 8, 7, 6, 5}));
    }
    {
        std::vector<uint8_t> buf = source, dst(8, 0);
        EXPECT_EQ(Swap4Byte(buf.data(), 6, dst.data()), 0);
        EXPECT_EQ(buf, source);
        EXPECT_EQ(dst, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0}));
    }
    {
        std::vector<uint8_t> buf = source;
        EXPECT_EQ(Swap4Byte(buf.data(), 6, nullptr), 0);
        EXPECT_EQ(buf, source);
    }
}

} // namespace
