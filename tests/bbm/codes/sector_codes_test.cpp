// Sector codes shared by several scheme families: the GF(2^10) Reed-Solomon
// spare code, the per-sector BCH writers of the spare chunks, the t = 8
// GF(2^13) code fed least significant bit first, and the complemented
// three-byte Hamming code as those schemes store it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/RandomBytes.h"
#include "tests/support/VectorFile.h"
#include "bbm/codes/BBMgr_ECC.h"
#include "bbm/codes/Gf10ReedSolomon.h"
#include "bbm/codes/Gf13Bch.h"
#include "bbm/codes/SectorSpareBch.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Spare bytes 6 to 15 after Calculate_ECC, checking that bytes 0 to 5 (and
// the bytes after the chunk) are left as they were.
std::string SpareCode(const Bytes& sector, const Bytes& spare6)
{
    uint8_t spare[20];
    std::memset(spare, 0xA5, sizeof spare);
    std::memcpy(spare, spare6.data(), 6);
    Calculate_ECC(sector.data(), spare);
    EXPECT_EQ(HexString(spare, 6), HexString(spare6.data(), 6));
    for (int k = 16; k < 20; ++k)
        EXPECT_EQ(spare[k], 0xA5);
    return HexString(spare + 6, 10);
}

TEST(Gf10SpareCode, KnownSectorsAndVectors)
{
    Bytes first(512, 0);
    first[0] = 0x01;
    EXPECT_EQ(SpareCode(first, Bytes(6, 0)), "aee0ab37511ec1f03a7b");
    EXPECT_EQ(SpareCode(Bytes(512, 0), Bytes(6, 0)), "00000000000000000000");
    EXPECT_EQ(SpareCode(Bytes(512, 0), Bytes(6, 0xFF)), "835d1bfbf9e3c50ad1ca");
    const auto rows = ReadVectorFile("rs10_sector528.txt");
    ASSERT_EQ(rows.size(), 9u);
    for (const auto& row : rows)
        EXPECT_EQ(SpareCode(HexBytes(row[0]), HexBytes(row[1])), row[2]);
}

// Each spare byte 0 to 5 is covered, and the symbols of a 16-bit pair are
// taken high byte first: exchanging the two bytes of any pair changes the
// parity.
TEST(Gf10SpareCode, CoversTheSpareBytesAndTheOrderInsideEachPair)
{
    const Bytes sector = RandomBytes(512, 4), spare6 = RandomBytes(6, 5);
    const std::string base = SpareCode(sector, spare6);
    for (int k = 0; k < 6; ++k) {
        Bytes changed = spare6;
        changed[size_t(k)] ^= 0x10;
        EXPECT_NE(SpareCode(sector, changed), base) << "spare byte " << k;
    }
    for (int pair : {0, 1, 100, 255}) {
        Bytes swapped = sector;
        std::swap(swapped[size_t(2 * pair)], swapped[size_t(2 * pair + 1)]);
        if (swapped != sector) {
            EXPECT_NE(SpareCode(swapped, spare6), base) << "pair " << pair;
        }
    }
}

std::string Chunk(void (*code)(const unsigned char*, unsigned char*), const Bytes& sector, uint8_t fill = 0xFF)
{
    uint8_t chunk[16];
    std::memset(chunk, fill, sizeof chunk);
    code(sector.data(), chunk);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(chunk[k], fill) << "chunk byte " << k;
    return HexString(chunk + 9, 7);
}

TEST(SectorSpareBch, KnownSectors)
{
    EXPECT_EQ(Chunk(SectorBchGf14T4, Bytes(512, 0)), "ee94234ba37819");
    EXPECT_EQ(Chunk(SectorBchGf13T4, Bytes(512, 0)), "092f23d917cef6");
    // The GF(2^13) code takes nine 0xFF, not the chunk's bytes 0 to 8.
    EXPECT_EQ(Chunk(SectorBchGf13T4, Bytes(512, 0), 0x00), "092f23d917cef6");
}

// The GF(2^14) writer against the encoder's reference row (the message's last
// nine bytes are the chunk's bytes 0 to 8); the GF(2^13) writer against
// plain GF(2) long division, stored beside the tests.
TEST(SectorSpareBch, MatchesReferenceDivisions)
{
    bool found = false;
    for (const auto& row : ReadVectorFile("bch_table_encoder.txt")) {
        if (row[0] != "14" || row[1] != "4224" || row[2] != "4168")
            continue;
        found = true;
        const Bytes message = HexBytes(row[6]);
        ASSERT_EQ(message.size(), 521u);
        uint8_t chunk[16];
        std::memset(chunk, 0, sizeof chunk);
        std::memcpy(chunk, message.data() + 512, 9);
        SectorBchGf14T4(message.data(), chunk);
        EXPECT_EQ(HexString(chunk + 9, 7), row[7]);
    }
    EXPECT_TRUE(found);
    const auto rows = ReadVectorFile("bch_gf13_t4_sector_ff9.txt");
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& row : rows)
        EXPECT_EQ(Chunk(SectorBchGf13T4, HexBytes(row[0])), row[1]);
}

TEST(SectorSpareBch, CodesEveryWholeSectorIntoItsChunk)
{
    const Bytes main = RandomBytes(2048, 8);
    struct Case {
        uint32_t main_bytes, spare_bytes, sectors;
    };
    for (const Case& c : {Case{2048, 64, 4}, Case{2048, 128, 4}, Case{2048, 40, 2}, Case{1500, 64, 2}}) {
        Bytes spare(c.spare_bytes + 16, 0xFF);
        EXPECT_EQ(SetSpareAreaValues(main.data(), c.main_bytes, spare.data(), c.spare_bytes, SectorBchGf13T4),
                  c.sectors);
        for (uint32_t i = 0; i < c.sectors; ++i) {
            const Bytes sector(main.begin() + 512 * i, main.begin() + 512 * (i + 1));
            EXPECT_EQ(HexString(spare.data() + 16 * i + 9, 7), Chunk(SectorBchGf13T4, sector)) << "sector " << i;
            spare[16 * i + 9] = spare[16 * i + 10] = spare[16 * i + 11] = spare[16 * i + 12] = 0xFF;
            spare[16 * i + 13] = spare[16 * i + 14] = spare[16 * i + 15] = 0xFF;
        }
        EXPECT_EQ(std::count(spare.begin(), spare.end(), 0xFF), std::ptrdiff_t(spare.size()))
            << c.main_bytes << "+" << c.spare_bytes << ": a byte outside the coded chunks was written";
    }
}

TEST(Gf13Bch8LsbFirst, ZeroAndErasedSectors)
{
    uint8_t parity[14];
    std::memset(parity, 0x5A, sizeof parity);
    const Bytes zero(512, 0), erased(512, 0xFF);
    Gf13Bch8LsbFirst(zero.data(), zero.size(), parity);
    EXPECT_EQ(HexString(parity, 13), std::string(26, '0'));
    Gf13Bch8LsbFirst(erased.data(), erased.size(), parity);
    EXPECT_EQ(HexString(parity, 13), "08758b6f4836a6bc166158db52");
    EXPECT_EQ(parity[13], 0x5A);
}

// The complemented three-byte Hamming code, in the layout that the
// reserved-area table page documents (LP31 LP30 .. LP00 | LP71 .. LP40 |
// CP21 CP20 CP11 CP10 CP01 CP00 LP81 LP80, each inverted).
TEST(ComplementedHamming, ReservedAreaTableExamples)
{
    Bytes first(512, 0), last(512, 0);
    first[0] = 0x01;
    last[511] = 0x80;
    struct Case {
        const Bytes* data;
        const char* code;
    };
    const Bytes zero(512, 0);
    for (const Case& c : {Case{&zero, "ffffff"}, Case{&first, "aaaaaa"}, Case{&last, "555555"}}) {
        uint8_t out[3];
        EccGen_S(c.data->data(), out);
        EXPECT_EQ(HexString(out, 3), c.code);
    }
}

} // namespace
