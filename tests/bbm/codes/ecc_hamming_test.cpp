#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/support/RandomBytes.h"
#include "tests/support/VectorFile.h"
#include "bbm/codes/BBMgr_ECC.h"

namespace {

std::string Gen3(const std::vector<uint8_t>& data, bool complement)
{
    EccGen3(data.data(), complement);
    return HexString(ecc_gen, 3);
}

std::string Make512(const std::vector<uint8_t>& data)
{
    make_ecc_512(data.data());
    return HexString(ecc_gen, 3);
}

std::string GenS(const std::vector<uint8_t>& data)
{
    uint8_t out[3];
    EccGen_S(data.data(), out);
    return HexString(out, 3);
}

TEST(Hamming512, MatchesReferenceVectors)
{
    const auto rows = ReadVectorFile("hamming512.txt");
    ASSERT_EQ(rows.size(), 9u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 4u);
        const std::vector<uint8_t> data = HexBytes(row[0]);
        ASSERT_EQ(data.size(), 512u);
        EXPECT_EQ(Gen3(data, false), row[1]);
        EXPECT_EQ(Gen3(data, true), row[2]);
        EXPECT_EQ(GenS(data), row[2]);
        EXPECT_EQ(Make512(data), row[3]);
    }
}

TEST(Hamming512, ErasedAndSingleBitSectors)
{
    struct Case {
        const char* name;
        uint8_t fill;
        int byte;       // -1: no change to the fill
        uint8_t value;
        const char* plain;
        const char* complemented;
        const char* make512;
    };
    const Case cases[] = {
        {"erased", 0xFF, -1, 0, "000000", "ffffff", "000000"},
        {"bit 0 of byte 0", 0x00, 0, 0x01, "555555", "aaaaaa", "5a5555"},
        {"bit 7 of byte 511", 0x00, 511, 0x80, "aaaaaa", "555555", "a5aaaa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data(512, c.fill);
        if (c.byte >= 0)
            data[size_t(c.byte)] = c.value;
        EXPECT_EQ(Gen3(data, false), c.plain);
        EXPECT_EQ(Gen3(data, true), c.complemented);
        EXPECT_EQ(GenS(data), c.complemented);
        EXPECT_EQ(Make512(data), c.make512);
    }
}

// A flipped data bit at byte i, bit b changes, in each pair LPe(k)/LPo(k),
// the one selected by bit k of i, and one column parity of each of the pairs
// CP0/CP1, CP2/CP3, CP4/CP5, selected by bits 0, 1, 2 of b. Checked for every
// bit of a sector, this pins the whole (linear) code.
TEST(Hamming512, EveryFlippedBitIsLocated)
{
    std::vector<uint8_t> data = RandomBytes(512, 7);
    EccGen3(data.data(), false);
    const std::array<uint8_t, 3> base = {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
    for (int i = 0; i < 512; ++i) {
        for (int b = 0; b < 8; ++b) {
            uint32_t expected = 0;
            for (int k = 0; k < 9; ++k)
                expected |= 1u << (2 * k + ((i >> k) & 1));
            for (int j = 0; j < 3; ++j)
                expected |= 1u << (18 + 2 * j + ((b >> j) & 1));
            data[size_t(i)] ^= uint8_t(1u << b);
            for (bool complement : {false, true}) {
                EccGen3(data.data(), complement);
                const uint8_t inv = complement ? 0xFF : 0x00;
                const uint32_t diff = uint32_t(ecc_gen[0] ^ base[0] ^ inv) | uint32_t(ecc_gen[1] ^ base[1] ^ inv) << 8
                    | uint32_t(ecc_gen[2] ^ base[2] ^ inv) << 16;
                ASSERT_EQ(diff, expected) << "byte " << i << " bit " << b << " complement " << complement;
            }
            data[size_t(i)] ^= uint8_t(1u << b);
        }
    }
}

TEST(Hamming512, EccGenSWritesOnlyThreeBytes)
{
    const std::vector<uint8_t> data = RandomBytes(512, 11);
    uint8_t out[8];
    std::memset(out, 0x5C, sizeof out);
    EccGen_S(data.data(), out);
    EccGen3(data.data(), true);
    EXPECT_EQ(HexString(out, 3), HexString(ecc_gen, 3));
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(out[i], 0x5C) << i;
}

// 256 words from their bytes in memory order: the first byte of each word is
// its low-order byte, whatever the host's byte order.
std::array<unsigned short, 256> WordsFromBytes(const std::vector<uint8_t>& bytes)
{
    std::array<unsigned short, 256> words{};
    std::memcpy(words.data(), bytes.data(), 512);
    return words;
}

TEST(Hamming256Streams, SplitTakesOddBitsIntoAAndEvenBitsIntoB)
{
    struct Case {
        uint8_t first, second; // the word's two bytes in memory order
        uint8_t a, b;
    };
    const Case cases[] = {
        {0x02, 0x00, 0x01, 0x00}, {0x01, 0x00, 0x00, 0x01}, {0x00, 0x80, 0x80, 0x00},
        {0x00, 0x40, 0x00, 0x80}, {0xAA, 0xAA, 0xFF, 0x00}, {0x55, 0x55, 0x00, 0xFF},
        {0x08, 0x10, 0x02, 0x40}, // word 0x1008: bit 3 to a bit 1, bit 12 to b bit 6
    };
    std::vector<uint8_t> bytes(512, 0);
    for (size_t n = 0; n < std::size(cases); ++n) {
        bytes[2 * n] = cases[n].first;
        bytes[2 * n + 1] = cases[n].second;
    }
    const auto words = WordsFromBytes(bytes);
    uint8_t a[256], b[256];
    stream_split(words.data(), a, b);
    for (size_t n = 0; n < std::size(cases); ++n) {
        EXPECT_EQ(a[n], cases[n].a) << n;
        EXPECT_EQ(b[n], cases[n].b) << n;
    }
    for (size_t n = std::size(cases); n < 256; ++n)
        EXPECT_EQ(a[n] | b[n], 0) << n;
}

// The interleaved layout of the two 256-byte codes in spare bytes 8 to 13:
// per byte, the code bits of its pairs, bit 0 first; each pair is (b, a).
enum class Kind { Even, Odd, Column };
struct CodeBit {
    Kind kind;
    int index;
};
const std::vector<std::vector<CodeBit>> kYaffsLayout = {
    {{Kind::Even, 1}, {Kind::Even, 2}, {Kind::Even, 3}, {Kind::Even, 4}},
    {{Kind::Column, 0}, {Kind::Column, 2}, {Kind::Column, 4}, {Kind::Even, 0}},
    {{Kind::Column, 3}, {Kind::Column, 5}, {Kind::Odd, 0}, {Kind::Odd, 1}},
    {{Kind::Even, 5}, {Kind::Even, 6}, {Kind::Even, 7}, {Kind::Column, 1}},
    {{Kind::Odd, 6}, {Kind::Odd, 7}},
    {{Kind::Odd, 2}, {Kind::Odd, 3}, {Kind::Odd, 4}, {Kind::Odd, 5}},
};

// The code bit of a stream whose only set bit is bit `bit` of byte `byte`.
unsigned SingleBitCode(CodeBit which, int byte, int bit)
{
    switch (which.kind) {
    case Kind::Even:
        return ((byte >> which.index) & 1) ^ 1u;
    case Kind::Odd:
        return (byte >> which.index) & 1;
    case Kind::Column:
        return unsigned(((bit >> (which.index / 2)) & 1) == (which.index & 1));
    }
    return 0;
}

TEST(Hamming256Streams, SpareImageOfSingleBitStreams)
{
    struct Case {
        const char* name;
        bool in_a;
        int byte;
        uint8_t value;
        std::array<uint8_t, 6> code; // spare bytes 8 to 13
    };
    const Case cases[] = {
        {"zero streams", false, -1, 0, {0, 0, 0, 0, 0, 0}},
        {"b: bit 0 of byte 0", false, 0, 0x01, {0x55, 0x55, 0x00, 0x15, 0x00, 0x00}},
        {"a: bit 0 of byte 0", true, 0, 0x01, {0xAA, 0xAA, 0x00, 0x2A, 0x00, 0x00}},
        {"a: bit 7 of byte 255", true, 255, 0x80, {0x00, 0x00, 0xAA, 0x80, 0x0A, 0xAA}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t a[256] = {}, b[256] = {};
        if (c.byte >= 0)
            (c.in_a ? a : b)[c.byte] = c.value;
        uint8_t out[16];
        std::memset(out, 0, sizeof out);
        yaffs_ECCCalculate(a, b, out);
        for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 14, 15})
            EXPECT_EQ(out[i], 0xFF) << i;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(out[8 + i], c.code[size_t(i)]) << "spare byte " << 8 + i;
    }
}

// As for the 512-byte code: every single flipped bit of either stream changes
// exactly the spare bits of its code bits, which pins the whole code.
TEST(Hamming256Streams, EveryFlippedBitChangesItsCodeBits)
{
    std::vector<uint8_t> a = RandomBytes(256, 3), b = RandomBytes(256, 5);
    uint8_t base[16];
    yaffs_ECCCalculate(a.data(), b.data(), base);
    for (bool in_a : {false, true}) {
        std::vector<uint8_t>& stream = in_a ? a : b;
        for (int i = 0; i < 256; ++i) {
            for (int bit = 0; bit < 8; ++bit) {
                stream[size_t(i)] ^= uint8_t(1u << bit);
                uint8_t out[16];
                yaffs_ECCCalculate(a.data(), b.data(), out);
                stream[size_t(i)] ^= uint8_t(1u << bit);
                for (int j = 0; j < 16; ++j) {
                    unsigned expected = 0;
                    if (j >= 8 && j <= 13) {
                        const auto& pairs = kYaffsLayout[size_t(j - 8)];
                        for (size_t p = 0; p < pairs.size(); ++p)
                            expected |= SingleBitCode(pairs[p], i, bit) << (2 * p + (in_a ? 1 : 0));
                    }
                    ASSERT_EQ(unsigned(out[j] ^ base[j]), expected)
                        << (in_a ? "a" : "b") << " byte " << i << " bit " << bit << " spare " << j;
                }
            }
        }
    }
}

TEST(Hamming256Streams, Imi6bSplitsWordsInMemoryOrder)
{
    struct Case {
        const char* name;
        int word;
        uint8_t first, second;
        std::array<uint8_t, 6> code;
    };
    const Case cases[] = {
        {"word 0 = 0x0001", 0, 0x01, 0x00, {0x55, 0x55, 0x00, 0x15, 0x00, 0x00}},
        {"word 255 = 0x8000", 255, 0x00, 0x80, {0x00, 0x00, 0xAA, 0x80, 0x0A, 0xAA}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(512, 0);
        bytes[size_t(2 * c.word)] = c.first;
        bytes[size_t(2 * c.word + 1)] = c.second;
        const auto words = WordsFromBytes(bytes);
        uint8_t out[16];
        EccGen_IMI6B(words.data(), out);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(out[8 + i], c.code[size_t(i)]) << "spare byte " << 8 + i;
        EXPECT_EQ(out[0] & out[7] & out[14] & out[15], 0xFF);
    }
}

} // namespace
