// The Monahans 6-byte code of a 512-byte sector and the complemented 3-byte
// Hamming code of 256 bytes, against independent readings of their
// definitions, known answers and the reference vectors.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/RandomBytes.h"
#include "tests/support/VectorFile.h"
#include "bbm/codes/HammingLayouts.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The 6-byte code as defined: 256 words, two halves of the even and odd
// bits, each with 22 parities over columns (bit j / 2) and rows (word
// index), packed four pairs a byte.
std::array<uint8_t, 6> Ecc6Reference(const Bytes& data, int word_size)
{
    // parity[h][name]: names 0-2 CPk0, 3-5 CPk1, 6-13 RPk0, 14-21 RPk1.
    unsigned parity[2][22] = {};
    // Visits the set bits one at a time and toggles eleven parities for each: three column names
    // and eight row names, one from each 0/1 pair.
    for (int i = 0; i < 256; ++i) {
        // Word size 1 takes the low byte first, word size 2 the high byte first. With byte 1 =
        // 0x01 the word is 0x0100 in the first case and 0x0001 in the second, which is why the
        // known answers below differ.
        const unsigned w = word_size == 1 ? data[2 * i] | data[2 * i + 1] << 8 : data[2 * i] << 8 | data[2 * i + 1];
        for (int j = 0; j < 16; ++j) {
            if (!((w >> j) & 1))
                continue;
            // h picks the half by even or odd bit number, c is the column within it. Bit 8 gives h
            // = 0 and c = 4, so it toggles CP00, CP10 and CP21.
            const int h = j % 2, c = j / 2;
            for (int k = 0; k < 3; ++k)
                parity[h][((c >> k) & 1 ? 3 : 0) + k] ^= 1;
            for (int k = 0; k < 8; ++k)
                parity[h][((i >> k) & 1 ? 14 : 6) + k] ^= 1;
        }
    }
    // These turn a parity's name into its index in the array above; the offsets 3, 6 and 14 must
    // agree with those used in the counting loop.
    const auto CP = [](int k, int v) { return v ? 3 + k : k; };
    const auto RP = [](int k, int v) { return v ? 14 + k : 6 + k; };
    // Per byte, the pairs from bits 1-0 up to bits 7-6; -1 is a zero pair.
    const int pairs[6][4] = {
        {CP(0, 0), CP(1, 0), CP(2, 0), RP(0, 0)}, {RP(1, 0), RP(2, 0), RP(3, 0), RP(4, 0)},
        {RP(5, 0), RP(6, 0), RP(7, 0), CP(0, 1)}, {CP(1, 1), CP(2, 1), RP(0, 1), RP(1, 1)},
        {RP(2, 1), RP(3, 1), RP(4, 1), RP(5, 1)}, {RP(6, 1), RP(7, 1), -1, -1},
    };
    // Each pair puts the even half in its lower bit and the odd half in the upper one. A set bit 0
    // of word 0 therefore gives 0x55 in byte 0, and bit 1 gives 0xaa. The -1 pairs leave the top
    // four bits of byte 5 at zero.
    std::array<uint8_t, 6> out{};
    for (int b = 0; b < 6; ++b)
        for (int q = 0; q < 4; ++q)
            if (pairs[b][q] >= 0)
                out[size_t(b)] = static_cast<uint8_t>(out[size_t(b)] | parity[0][pairs[b][q]] << (2 * q) |
                                                      parity[1][pairs[b][q]] << (2 * q + 1));
    return out;
}

std::string Ecc6(const Bytes& data, int word_size)
{
    uint8_t ecc[6];
    ECC_Monahans_6BYTE(data.data(), ecc, static_cast<uint32_t>(word_size));
    return HexString(ecc, 6);
}

Bytes Sector(int byte = -1, uint8_t value = 0, uint8_t fill = 0)
{
    // With the default byte of -1 the sector is pure fill and `value` is ignored; otherwise one
    // byte is replaced.
    Bytes data(512, fill);
    if (byte >= 0)
        data[size_t(byte)] = value;
    return data;
}

Bytes Pattern37()
{
    Bytes data(512);
    // The product is taken before the remainder, so values run from 0 to 250 and fit a byte. They
    // repeat every 251 bytes, which does not line up with the power-of-two groups of the parities.
    for (size_t i = 0; i < 512; ++i)
        data[i] = static_cast<uint8_t>(37 * i % 251);
    return data;
}

// The 3-byte code of 256 bytes as defined: XORs of the indices of the bytes
// with odd parity and of the set column bits, interleaved and inverted.
std::array<uint8_t, 3> Code256Reference(const uint8_t* data)
{
    // Bit k of l1 is the parity of the bytes whose index has bit k set; l0 collects the
    // complemented index and so covers those with bit k clear. c1 and c0 do the same for the
    // column number.
    unsigned l0 = 0, l1 = 0, c0 = 0, c1 = 0, sum = 0;
    for (unsigned i = 0; i < 256; ++i) {
        // After the loop, bit b of sum is the parity of column b over all 256 bytes.
        sum ^= data[i];
        if (__builtin_popcount(data[i]) & 1) {
            l1 ^= i;
            l0 ^= 255 - i;
        }
    }
    for (unsigned b = 0; b < 8; ++b) {
        if ((sum >> b) & 1) {
            c1 ^= b;
            c0 ^= 7 - b;
        }
    }
    const auto pair = [](unsigned odd, unsigned even, int bit) { return ((odd >> bit) & 1) << 1 | ((even >> bit) & 1); };
    std::array<uint8_t, 3> code{};
    for (int q = 0; q < 4; ++q) {
        // Code byte 0 takes index bits 7 to 4 and code byte 1 bits 3 to 0, highest first, with the
        // l1 bit above the l0 bit in each pair.
        code[0] = static_cast<uint8_t>(code[0] | pair(l1, l0, 7 - q) << (6 - 2 * q));
        code[1] = static_cast<uint8_t>(code[1] | pair(l1, l0, 3 - q) << (6 - 2 * q));
    }
    // Three column pairs fill bits 7 to 2. Bits 1 and 0 stay 0 here and come out as 1 after the
    // inversion.
    for (int q = 0; q < 3; ++q)
        code[2] = static_cast<uint8_t>(code[2] | pair(c1, c0, 2 - q) << (6 - 2 * q));
    for (uint8_t& b : code)
        b = static_cast<uint8_t>(~b);
    return code;
}

} // namespace

// Zero sectors and 0xFF sectors both give a zero code, since each parity covers an even number of
// bits and this code is not complemented. Swapping the bytes of a word changes the column parities
// but not its row.
TEST(MonahansEcc6, KnownAnswersOnBothBusWidths)
{
    struct Case {
        const char* name;
        Bytes data;
        int word_size;
        const char* code;
    };
    const Case cases[] = {
        {"all 0x00", Sector(), 1, "000000000000"},
        {"all 0xFF", Sector(-1, 0, 0xFF), 1, "000000000000"},
        {"all 0xFF, 16-bit", Sector(-1, 0, 0xFF), 2, "000000000000"},
        {"bit 0 of word 0", Sector(0, 0x01), 1, "555515000000"},
        {"bit 1 of word 0", Sector(0, 0x02), 1, "aaaa2a000000"},
        {"bit 15 of word 255", Sector(511, 0x80), 1, "000080aaaa0a"},
        {"byte 1 = 0x01, 16-bit: bit 0 of word 0", Sector(1, 0x01), 2, "555515000000"},
        {"byte 1 = 0x01, 8-bit: bit 8 of word 0", Sector(1, 0x01), 1, "455515040000"},
        {"37 i mod 251", Pattern37(), 1, "540af46afd02"},
        {"37 i mod 251, 16-bit", Pattern37(), 2, "640af466fd02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Ecc6(c.data, c.word_size), c.code);
        // The reference is held to the same literal as the routine, so a failure shows which of
        // the two departs from the expected code.
        const auto ref = Ecc6Reference(c.data, c.word_size);
        EXPECT_EQ(HexString(ref.data(), 6), c.code) << "the reference reading";
    }
}

TEST(MonahansEcc6, MatchesTheReferenceVectors)
{
    const auto rows = ReadVectorFile("ecc6_words.txt");
    ASSERT_EQ(rows.size(), 18u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        const Bytes data = HexBytes(row[1]);
        ASSERT_EQ(data.size(), 512u);
        // Column 0 of a row is the word size as decimal text, column 1 the sector and column 2 its
        // code.
        EXPECT_EQ(Ecc6(data, std::stoi(row[0])), row[2]) << row[2];
    }
}

// The code of an XOR of two sectors is the XOR of their codes, and every
// sector agrees with the reading of the definition.
TEST(MonahansEcc6, IsLinearAndAgreesWithTheDefinition)
{
    // Both word sizes are run because the linearity and the definition must hold for either byte
    // order within a word.
    for (int word_size : {1, 2}) {
        for (unsigned seed = 0; seed < 6; ++seed) {
            const Bytes a = RandomBytes(512, 100 + seed), b = RandomBytes(512, 200 + seed);
            Bytes x(512);
            for (size_t i = 0; i < 512; ++i)
                x[i] = a[i] ^ b[i];
            uint8_t ea[6], eb[6], ex[6];
            ECC_Monahans_6BYTE(a.data(), ea, uint32_t(word_size));
            ECC_Monahans_6BYTE(b.data(), eb, uint32_t(word_size));
            ECC_Monahans_6BYTE(x.data(), ex, uint32_t(word_size));
            for (int j = 0; j < 6; ++j)
                EXPECT_EQ(ex[j], ea[j] ^ eb[j]) << word_size << " " << seed << " byte " << j;
            const auto ref = Ecc6Reference(a, word_size);
            EXPECT_EQ(HexString(ea, 6), HexString(ref.data(), 6)) << word_size << " " << seed;
        }
    }
}

TEST(Compute256, KnownAnswersAndReferenceVectors)
{
    uint8_t code[3];
    Bytes chunk(256, 0);
    Compute256(chunk.data(), code);
    EXPECT_EQ(HexString(code, 3), "ffffff");
    // With index 0 and column 0, l1 = 0, l0 = 255, c1 = 0 and c0 = 7. The plain code is 55 55 54,
    // and inverted it is aa aa ab; the last digit is b because of the two unused bits.
    chunk[0] = 0x01;
    Compute256(chunk.data(), code);
    EXPECT_EQ(HexString(code, 3), "aaaaab");

    const auto rows = ReadVectorFile("hamming256_3byte.txt");
    ASSERT_EQ(rows.size(), 13u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 2u);
        const Bytes data = HexBytes(row[0]);
        ASSERT_EQ(data.size(), 256u);
        Compute256(data.data(), code);
        EXPECT_EQ(HexString(code, 3), row[1]);
        const auto ref = Code256Reference(data.data());
        EXPECT_EQ(HexString(ref.data(), 3), row[1]) << "the reference reading";
    }
    // These chunks have no stored answer, so they lean on Code256Reference, which the rows above
    // have already compared with the vectors.
    for (unsigned seed = 0; seed < 4; ++seed) {
        const Bytes data = RandomBytes(256, 300 + seed);
        Compute256(data.data(), code);
        const auto ref = Code256Reference(data.data());
        EXPECT_EQ(HexString(code, 3), HexString(ref.data(), 3)) << seed;
    }
}
