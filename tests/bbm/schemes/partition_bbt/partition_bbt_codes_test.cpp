// The codes of the partition schemes with a bad-block table: the ICERA header
// checksum and its two spare codes (the 14-bit fragment code and the t = 4
// BCH over x^13 + x^10 + x^8 + x^7 + x^5 + x^3 + x^2 + x + 1), and the
// Motorola tables' 24-bit Hamming code over 16-bit words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/BchReference.h"
#include "tests/support/RandomBytes.h"
#include "tests/support/VectorFile.h"
#include "bbm/schemes/partition_bbt/PartitionBbtCodes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// --- ICERA ---------------------------------------------------------------------------

TEST(IceraChecksum, FoldsWithAnOr)
{
    struct Case {
        Bytes data;
        uint32_t expected;
    };
    const Case cases[] = {
        {{'a', 'b', 'c', 'd'}, 0xFFFF9E9C},
        {{'a', 'b', 'c', 'd', 'e'}, 0xFFFF9E9C}, // a partial group takes no part
        {Bytes(56, 0), 0xFFFFFFFF},
        // 0x3FFFF folds to 0xFFFF | 0x3 = 0xFFFF (an addition would give 0x0003).
        {{0xFF, 0x03, 0xFF, 0x77}, 0xFFFF0000},
        // Two groups: 0x00FF00 + 0x010100 = 0x020000 -> 0x0000 | 0x0002.
        {{0xFF, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00}, 0xFFFFFFFD},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalculateChecksumI4(c.data.data(), uint32_t(c.data.size())), c.expected)
            << HexString(c.data.data(), c.data.size());
}

// The fragment code as described, on little-endian 32-bit words.
uint32_t FragmentCodeReference(const uint8_t* data, uint32_t length)
{
    uint32_t x = 0, index = 0;
    for (uint32_t w = 0; w < length / 4; ++w)
        x ^= uint32_t{data[4 * w]} | uint32_t{data[4 * w + 1]} << 8 | uint32_t{data[4 * w + 2]} << 16 |
             uint32_t{data[4 * w + 3]} << 24;
    for (uint32_t i = 0; i < length / 4 * 4; ++i)
        if (__builtin_parity(data[i]))
            index ^= i;
    x ^= x >> 16;
    x ^= x >> 8;
    auto b = [&](int k) { return (x >> k) & 1u; };
    const uint32_t c0 = b(0) ^ b(1) ^ b(5) ^ b(6) ^ b(7), c1 = b(1) ^ b(3) ^ b(4) ^ b(7);
    const uint32_t c2 = b(0) ^ b(1) ^ b(2) ^ b(4) ^ b(6), c3 = b(0) ^ b(2) ^ b(3) ^ b(5);
    return index << 4 | c3 << 3 | c2 << 2 | c1 << 1 | c0;
}

TEST(IceraFragmentCode, KnownFragmentsAndTheWordRoutine)
{
    EXPECT_EQ(mphalnand_ECCCalculate(Bytes(528, 0).data(), 528), 0x0000u);
    EXPECT_EQ(mphalnand_ECCCalculate(Bytes(528, 0xFF).data(), 528), 0x0000u);
    Bytes one(528, 0);
    one[5] = 0x01;
    EXPECT_EQ(mphalnand_ECCCalculate(one.data(), 528), 0x005Du);
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const Bytes data = RandomBytes(531, seed);
        for (uint32_t length : {528u, 531u}) {
            const uint32_t code = mphalnand_ECCCalculate(data.data(), length);
            EXPECT_EQ(code, FragmentCodeReference(data.data(), length)) << "seed " << seed;
            EXPECT_LT(code, 1u << 14);
        }
    }
}

uint64_t Le64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int b = 7; b >= 0; --b)
        v = v << 8 | p[b];
    return v;
}

// On a 2,048 + 128-byte page: fragments at 0, 528, 1056, 1584, fields at
// spare bytes 8, 24, 40, 56. The last fragment reaches into the spare area
// and covers the fields before it as they were written, its own field as 0.
TEST(IceraFragmentCode, PageFieldsInFragmentOrder)
{
    const Bytes original = RandomBytes(2176, 5);
    Bytes page = original;
    EXPECT_EQ(IceraSpareCode(page.data(), 2176, 2048), 4u);
    const uint32_t fields[4] = {2056, 2072, 2088, 2104};
    for (int f = 0; f < 3; ++f) {
        const uint32_t code = mphalnand_ECCCalculate(original.data() + 528 * f, 528);
        EXPECT_EQ(page[fields[f]] | page[fields[f] + 1] << 8, int(code)) << "fragment " << f;
    }
    Bytes last(page.begin() + 1584, page.begin() + 2112);
    last[2104 - 1584] = last[2105 - 1584] = 0;
    EXPECT_EQ(page[2104] | page[2105] << 8, int(mphalnand_ECCCalculate(last.data(), 528)));
    for (size_t i = 0; i < page.size(); ++i) {
        const bool field = std::any_of(std::begin(fields), std::end(fields), [&](uint32_t at) { return i - at < 2; });
        if (!field) {
            ASSERT_EQ(page[i], original[i]) << "byte " << i;
        }
    }
}

// The right-shifting 64-bit register with the constant 0x000974798D860000.
uint64_t ParityRegister(const uint8_t* data, uint32_t bits)
{
    const uint64_t c = 0x000974798D860000ull;
    uint64_t s = 0;
    for (uint32_t i = 0; i < bits; ++i) {
        const uint64_t d = (data[i / 8] >> (i % 8)) & 1u;
        const uint64_t feedback = d ^ (s & 1u);
        s >>= 1;
        if (feedback)
            s ^= c;
    }
    return s & ((uint64_t{1} << 52) - 1);
}

TEST(Icera4bitCode, VectorsTheRegisterAndLongDivision)
{
    const auto rows = ReadVectorFile("bch_gf13_t4_52bit.txt");
    ASSERT_GE(rows.size(), 8u);
    bool cut = false;
    for (const auto& row : rows) {
        const Bytes data = HexBytes(row[0]);
        cut = cut || data.size() * 8 > 8139;
        const uint64_t r = CalculateParity(data.data(), uint32_t(data.size()));
        uint8_t le[8];
        for (int b = 0; b < 8; ++b)
            le[b] = uint8_t(r >> (8 * b));
        EXPECT_EQ(HexString(le, 8), row[1]) << row[0].substr(0, 16);
    }
    EXPECT_TRUE(cut) << "the file holds input past the 8,139-bit cut";

    // g(x) written from its exponents.
    int g[53] = {};
    for (int e : {52, 34, 33, 28, 27, 25, 24, 20, 19, 16, 15, 14, 13, 9, 7, 6, 5, 3, 0})
        g[e] = 1;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const Bytes data = RandomBytes(1100, seed);
        for (uint32_t bytes : {528u, 520u, 1017u, 1100u}) {
            const uint32_t bits = std::min(bytes * 8, 8139u);
            const uint64_t r = CalculateParity(data.data(), bytes);
            EXPECT_EQ(r, ParityRegister(data.data(), bits)) << bytes << " bytes";
            std::vector<int> message = BchMessageBits(Bytes(data.begin(), data.begin() + bytes), false);
            message.resize(bits);
            const std::vector<int> rem = BchReferenceRemainder(message, g, 52);
            uint64_t expected = 0;
            for (int i = 0; i < 52; ++i)
                expected |= uint64_t(rem[size_t(51 - i)]) << i;
            EXPECT_EQ(r, expected) << bytes << " bytes";
        }
    }
}

// The 8-byte fields: fragments 0 to 2 coded as they were, the 520-byte last
// fragment over the fields before it; nothing else changes.
TEST(Icera4bitCode, PageFields)
{
    const Bytes original = RandomBytes(2176, 9);
    Bytes page = original;
    EXPECT_EQ(Calculate4bitECC(page.data(), 2176, 2048), 4u);
    const uint32_t fields[4] = {2056, 2072, 2088, 2104};
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(Le64(page.data() + fields[f]), CalculateParity(original.data() + 528 * f, 528)) << "fragment " << f;
    EXPECT_EQ(Le64(page.data() + 2104), CalculateParity(page.data() + 1584, 520));
    for (size_t i = 0; i < page.size(); ++i) {
        const bool field = std::any_of(std::begin(fields), std::end(fields), [&](uint32_t at) { return i - at < 8; });
        if (!field) {
            ASSERT_EQ(page[i], original[i]) << "byte " << i;
        }
    }
}

// --- Motorola ----------------------------------------------------------------------

uint32_t Hamming3(const Bytes& sector, int width)
{
    uint8_t out[4] = {0, 0, 0, 0xA5};
    ECC_Hamming_3BYTE(sector.data(), out, width);
    EXPECT_EQ(out[3], 0xA5);
    return uint32_t{out[0]} | uint32_t{out[1]} << 8 | uint32_t{out[2]} << 16;
}

TEST(MotorolaHamming, ErasedSectorsAndSingleBitFlips)
{
    for (int width : {1, 2}) {
        EXPECT_EQ(Hamming3(Bytes(512, 0xFF), width), 0u);
        EXPECT_EQ(Hamming3(Bytes(512, 0x00), width), 0u);
    }
    const Bytes base = RandomBytes(512, 13);
    const struct {
        size_t byte;
        int bit;
    } flips[] = {{0, 0}, {1, 7}, {2, 3}, {255, 5}, {256, 1}, {300, 6}, {510, 2}, {511, 4}};
    for (int width : {1, 2}) {
        const uint32_t code = Hamming3(base, width);
        for (const auto& flip : flips) {
            Bytes s = base;
            s[flip.byte] ^= uint8_t(1u << flip.bit);
            // The word and the bit position inside it: byte 2w + 1 is the
            // high byte on the 8-bit bus (little-endian words), byte 2w on
            // the 16-bit bus.
            const uint32_t w = uint32_t(flip.byte / 2);
            const bool high = width == 2 ? flip.byte % 2 == 0 : flip.byte % 2 == 1;
            const uint32_t p = uint32_t(flip.bit) + (high ? 8u : 0u);
            uint32_t expected = 0;
            for (int k = 0; k < 8; ++k)
                expected |= 1u << (2 * k + int((w >> k) & 1u));
            for (int q = 0; q < 4; ++q)
                expected |= 1u << (16 + 2 * q + int((p >> q) & 1u));
            EXPECT_EQ(Hamming3(s, width) ^ code, expected) << "width " << width << " byte " << flip.byte;
        }
    }
}

TEST(MotorolaHamming, EightBitFormIsTheSixteenBitFormOfTheSwappedSector)
{
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const Bytes s = RandomBytes(512, seed);
        Bytes swapped = s;
        for (size_t i = 0; i < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
        EXPECT_EQ(Hamming3(s, 1), Hamming3(swapped, 2));
    }
}

} // namespace
