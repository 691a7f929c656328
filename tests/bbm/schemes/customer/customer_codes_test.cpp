// The table-page CRC and sector BCH of "Skip MPF BTSS", and the inverted
// three-byte Hamming code over 256 bytes of the "Skip ECC BL" boot page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/RandomBytes.h"
#include "tests/support/VectorFile.h"
#include "bbm/schemes/customer/CustomerCodes.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint16_t Crc(const Bytes& data)
{
    return Crc16Btts(data.data(), data.size());
}

TEST(Crc16Btts, KnownAnswersAndVectors)
{
    EXPECT_EQ(Crc({'a', 'b', 'c'}), 0x6B11);
    EXPECT_EQ(Crc({0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00}), 0xF734);
    EXPECT_EQ(Crc({}), 0x4F4E);
    // The status page of a socket without bad blocks: "STAT", count 0,
    // 00 01, 00 01, six zero bytes, four zero bytes at 1266, 0xFF elsewhere;
    // the CRC covers bytes 0 to 2019.
    Bytes status(2020, 0xFF);
    const uint8_t head[16] = {'S', 'T', 'A', 'T', 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    std::memcpy(status.data(), head, sizeof head);
    std::memset(status.data() + 1266, 0, 4);
    EXPECT_EQ(Crc(status), 0x1FB8);
    const auto rows = ReadVectorFile("crc16_8005_init4f4e.txt");
    ASSERT_GE(rows.size(), 8u);
    for (const auto& row : rows)
        EXPECT_EQ(Crc(HexBytes(row[0])), std::stoul(row[1], nullptr, 16)) << row[0].substr(0, 16);
}

std::string SectorBch(const Bytes& sector)
{
    uint8_t check[14];
    check[13] = 0xA5;
    BttsSectorBch(sector.data(), check);
    EXPECT_EQ(check[13], 0xA5);
    return HexString(check, 13);
}

TEST(BttsSectorBch, TablePageSectors)
{
    Bytes empty_table(512, 0xFF);
    const uint8_t fields[8] = {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00, 0x34, 0xF7};
    std::memcpy(empty_table.data(), fields, sizeof fields);
    EXPECT_EQ(SectorBch(empty_table), "901c3a0d2d49150f806d90328c");
    EXPECT_EQ(SectorBch(Bytes(512, 0xFF)), "10aed1f6126c653d68861adb4a");
}

std::string SmartMedia(const Bytes& chunk)
{
    uint8_t ecc[3];
    SmartMediaEcc21(chunk.data(), &ecc[0], &ecc[1], &ecc[2]);
    return HexString(ecc, 3);
}

TEST(SmartMediaEcc21, KnownChunksAndVectors)
{
    EXPECT_EQ(SmartMedia(Bytes(256, 0xFF)), "ffffff");
    EXPECT_EQ(SmartMedia(Bytes(256, 0x00)), "ffffff");
    Bytes first(256, 0);
    first[0] = 0x01;
    EXPECT_EQ(SmartMedia(first), "aaaaab");
    Bytes last(256, 0);
    last[255] = 0x80;
    EXPECT_EQ(SmartMedia(last), "555557");
    const auto rows = ReadVectorFile("hamming256_3byte.txt");
    ASSERT_GE(rows.size(), 8u);
    for (const auto& row : rows)
        EXPECT_EQ(SmartMedia(HexBytes(row[0])), row[1]) << row[0].substr(0, 16);
}

// The routine's parity table begins 00 55 56 03 59 0C 0F 5A 5A 0F 0C 59 03 56
// 55 00 65 30 33 66 (column parities in bits 0-5, the byte's parity in bit 6):
// a chunk holding only byte value v at index 0 shows entry v in ecc3, and its
// bit 6 in the line parities (index 0: the even line parities).
TEST(SmartMediaEcc21, SingleBytesShowTheParityTable)
{
    const uint8_t table[20] = {0x00, 0x55, 0x56, 0x03, 0x59, 0x0C, 0x0F, 0x5A, 0x5A, 0x0F,
                               0x0C, 0x59, 0x03, 0x56, 0x55, 0x00, 0x65, 0x30, 0x33, 0x66};
    for (unsigned v = 0; v < 20; ++v) {
        Bytes chunk(256, 0);
        chunk[0] = uint8_t(v);
        const uint8_t lines = (table[v] & 0x40) ? 0xAA : 0xFF;
        const uint8_t expected[3] = {lines, lines, uint8_t((~table[v] & 0x3F) << 2 | 0x03)};
        EXPECT_EQ(SmartMedia(chunk), HexString(expected, 3)) << "byte value " << v;
    }
}

// Undoing the inversion (and the two constant bits) leaves a linear code.
TEST(SmartMediaEcc21, IsLinearOnceUninverted)
{
    auto plain = [](const Bytes& chunk) {
        const Bytes code = HexBytes(SmartMedia(chunk));
        return Bytes{uint8_t(~code[0]), uint8_t(~code[1]), uint8_t(~code[2])};
    };
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const Bytes a = RandomBytes(256, seed), b = RandomBytes(256, seed + 50);
        Bytes x(256);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = a[i] ^ b[i];
        const Bytes pa = plain(a), pb = plain(b), px = plain(x);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(px[i], pa[i] ^ pb[i]) << "seed " << seed << " byte " << i;
    }
}

} // namespace
