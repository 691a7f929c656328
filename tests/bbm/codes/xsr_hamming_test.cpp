// The XSR layouts' Hamming codes: the ADI code in both bus layouts against
// the reference vectors and the cases that pin each parity's place, the
// four-byte XSR code, and the record code with its borrowed byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/codes/XsrHammingLayouts.h"
#include "support/VectorFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Sector(std::initializer_list<std::pair<int, uint8_t>> bytes)
{
    Bytes s(512, 0);
    for (const auto& [at, v] : bytes)
        s[size_t(at)] = v;
    return s;
}

Bytes Abc() { return Sector({{0, 'a'}, {1, 'b'}, {2, 'c'}}); }

Bytes Ramp()
{
    Bytes s(512);
    for (size_t i = 0; i < 512; ++i)
        s[i] = uint8_t(i);
    return s;
}

std::string Adi(const Bytes& data, uint32_t word_size)
{
    unsigned char ecc[3];
    AdiEcc(data.data(), ecc, word_size);
    return HexString(ecc, 3);
}

} // namespace

TEST(XsrHamming, AdiCodeAgreesWithTheReferenceVectors)
{
    const auto rows = ReadVectorFile("hamming512_addrbits.txt");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        const Bytes data = HexBytes(row[0]);
        ASSERT_EQ(data.size(), 512u);
        EXPECT_EQ(Adi(data, 1), row[1]) << row[0].substr(0, 16);
        EXPECT_EQ(Adi(data, 2), row[2]) << row[0].substr(0, 16);
    }
}

TEST(XsrHamming, AdiCodePlacesEachParityByTheBusWidth)
{
    struct Case {
        const char* what;
        Bytes data;
        const char* code8;
        const char* code16;
    };
    const std::vector<Case> cases = {
        {"zeros", Bytes(512, 0), "ffffff", "ffffff"},
        {"0xFF", Bytes(512, 0xFF), "ffffff", "ffffff"},
        {"bit 0 of byte 0", Sector({{0, 0x01}}), "aaaaaa", "aaaaaa"},
        {"bit 7 of byte 511", Sector({{511, 0x80}}), "555555", "555555"},
        {"bit 0 of byte 1", Sector({{1, 0x01}}), "aaaa9a", "aaaaa6"},
        {"abc", Abc(), "ff3fcc", "ff0ff3"},
        {"0 to 255 twice", Ramp(), "ffffff", "ffffff"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Adi(c.data, 1), c.code8) << c.what;
        EXPECT_EQ(Adi(c.data, 2), c.code16) << c.what;
        EXPECT_EQ(Adi(c.data, 4), c.code16) << c.what << ": any word size but 1 takes the 16-bit layout";
    }
}

TEST(XsrHamming, FourByteCodeCarriesTheTotalParity)
{
    const std::vector<std::pair<Bytes, const char*>> cases = {
        {Bytes(512, 0), "fffffff0"}, {Sector({{0, 0x01}}), "aaaaaaa0"}, {Abc(), "fcffc3f0"}};
    for (const auto& [data, code] : cases) {
        unsigned char ecc[4];
        XsrEcc4(data.data(), ecc);
        EXPECT_EQ(HexString(ecc, 4), code);
    }
}

// Bytes 8, 9 and 11 carry the code; byte 10 takes what byte 11 held; the
// rest of the record is left alone.
TEST(XsrHamming, RecordCodeBorrowsByteElevenForByteTen)
{
    const std::vector<std::pair<Bytes, const char*>> cases = {{Bytes(512, 0), "ffff5aff"}, {Abc(), "ffff5a30"}};
    for (const auto& [data, code] : cases) {
        Bytes record(16, 0x11);
        record[11] = 0x5A;
        XsrRecordCodeM(data.data(), record.data());
        EXPECT_EQ(HexString(record.data() + 8, 4), code);
        EXPECT_EQ(HexString(record.data(), 8), "1111111111111111");
        EXPECT_EQ(HexString(record.data() + 12, 4), "11111111");
    }
}

TEST(XsrHamming, SwapsByPairsOrByFours)
{
    const Bytes in = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<std::pair<unsigned long, Bytes>> cases = {
        {2, {1, 0, 3, 2, 5, 4, 7, 6, 8}}, {4, {3, 2, 1, 0, 7, 6, 5, 4, 8}}, {3, in}, {8, in}};
    for (const auto& [unit, want] : cases) {
        Bytes b = in;
        SwapEndianUnits(b.data(), b.size(), unit);
        EXPECT_EQ(b, want) << unit;
    }
}
