// "Boot Rom" (225): the relocation table over a reserved area placed by S,
// E and the direction, always with the boot ROM's BCH parity; the two
// 3-byte Hamming codes of 201; and the family's plain skip scheme 192.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "bbm/codes/Monahans_BCH.h"
#include "bbm/schemes/monahans/MonahansCodes.h"
#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"
#include "support/TestData.h"
#include "support/VectorFile.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Phys = std::array<unsigned long, 4>;

constexpr uint32_t kPage = 2112;

SchemeGeometry LargePages(uint32_t img_blocks = 2048)
{
    SchemeGeometry g;
    g.spare_words = 64;
    g.img_blocks = img_blocks;
    return g;
}

class BootRom : public SchemeTest {
protected:
    void Rba(int start, uint32_t size, int direction = -1)
    {
        host().SetFeature("RBA area: Number of blocks", size);
        if (start >= 0)
            host().SetFeature("RBA area: Start block", uint32_t(start));
        if (direction >= 0)
            host().SetFeature("Reserved block direction", uint32_t(direction));
    }
    // Entries (bad block, replacement) of socket index s's table.
    std::vector<std::pair<uint32_t, uint32_t>> Entries(int s)
    {
        const Bytes page = TablePage(s);
        std::vector<std::pair<uint32_t, uint32_t>> out;
        EXPECT_EQ(page[0], 'N');
        EXPECT_EQ(page[1], 'R');
        for (uint32_t k = 0; k < uint32_t(page[2] | page[3] << 8); ++k)
            out.emplace_back(page[4 + 4 * k] | page[5 + 4 * k] << 8, page[6 + 4 * k] | page[7 + 4 * k] << 8);
        return out;
    }
    Bytes TablePage(int s)
    {
        ImagePageInfo w = host().MakeWindow(0, 64 * kPage, 0, 1);
        std::fill(w.beg_data_p, w.beg_data_p + 64 * kPage, 0x6B);
        BadBlockMgr::DATA_MODE_E mode;
        unsigned char* data[4] = {};
        scheme()->PageDataGet(0, 63, mode, data, w);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        return Bytes(data[s], data[s] + kPage);
    }
};

} // namespace

TEST_F(BootRom, ReplacementsFollowStartAndDirection)
{
    struct Case {
        const char* name;
        int start;
        uint32_t size;
        int direction;
        uint32_t img_blocks; // the image ends below the replacements
        std::vector<uint32_t> bad;
        std::vector<std::pair<uint32_t, uint32_t>> entries;
        uint32_t next, first; // E and S
    };
    const Case cases[] = {
        {"defaults: from the device's end down", -1, 16, -1, 2048, {5, 9}, {{5, 2047}, {9, 2046}}, 2048, 2008},
        {"upwards from S = 1900", 1900, 16, 0, 1900, {5, 9}, {{5, 1900}, {9, 1901}}, 1916, 1900},
        {"upwards past a bad 1900", 1900, 16, 0, 1900, {5, 9, 1900}, {{5, 1901}, {9, 1902}, {1900, 0xFFFF}}, 1916,
         1900},
        {"S = 2040 keeps E at the device's end", 2040, 16, 1, 2048, {5}, {{5, 2047}}, 2048, 2040},
        {"upwards without S: S = 2008 for any R", -1, 8, 0, 2008, {5, 9}, {{5, 2008}, {9, 2009}}, 2048, 2008},
        {"direction 2 counts upwards", 1000, 16, 2, 1000, {5}, {{5, 1000}}, 1016, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"RBA area: Start block", "Reserved block direction"})
            host().RemoveFeature(f);
        Rba(c.start, c.size, c.direction);
        BadBlockMgr* s = Build(225, LargePages(c.img_blocks));
        for (uint32_t b = 2048 - c.size - 2; b < 2048; ++b)
            EXPECT_EQ(host().Selected(1, b), b < 2048 - c.size) << b;
        EXPECT_EQ(s->NumBlocksProgGet(), std::min(c.img_blocks, 2048 - c.size));
        ASSERT_FALSE(ReportScan({{c.bad, {}, {}, {}}}));
        EXPECT_EQ(Entries(0), c.entries);
        EXPECT_EQ(Entries(1), (std::vector<std::pair<uint32_t, uint32_t>>{}));
        EXPECT_EQ(Translate(5)[0], c.entries[0].second);
        EXPECT_TRUE(RejectionMasks(host()).empty());
        for (uint32_t b = 2000; b < 2048; ++b)
            host().SetSelected(1, b, true);
        Destroy();
    }
}

// Replacements in the image reject the socket (the reserved area below the
// deselected range, with the image reaching it).
TEST_F(BootRom, AReplacementInsideTheImageRejectsTheSocket)
{
    Rba(1900, 16, 0);
    Build(225, LargePages());
    ASSERT_FALSE(ReportScan({{{}, {}, {5}, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "Replacement block"),
              std::vector<std::string>{"Replacement block 1900 of bad block 5 on DUT2 is a block of the image\n"});
    EXPECT_EQ(RejectionMasks(host()), std::vector<uint8_t>{0x4});
}

// The table page always carries the BCH parity in reversed order, "Spare
// area" or not; every other byte after the table area is the image's.
TEST_F(BootRom, TablePageCarriesTheBchParity)
{
    Rba(-1, 16);
    host().SetFeature("Spare area", 0);
    Build(225, LargePages());
    ASSERT_FALSE(ReportScan({{{5, 9}, {}, {}, {}}}));
    Bytes want(kPage, 0x6B);
    std::fill_n(want.begin(), 4 + 4 * 16, 0xFF);
    const uint8_t head[12] = {'N', 'R', 2, 0, 5, 0, 0xFF, 0x07, 9, 0, 0xFE, 0x07};
    std::copy(head, head + 12, want.begin());
    uint8_t p[30];
    CalBootRomEcc(want.data(), p);
    for (int j = 0; j < 30; ++j)
        want[2048 + 32 + j] = p[29 - j];
    EXPECT_EQ(TablePage(0), want);
}

// The parity of the finished page, on a 16-bit bus too (no exchanged copy),
// by pairs; a bus word size other than 1 or 2 is refused when the table is
// written.
TEST_F(BootRom, SixteenBitBusStoresTheParityByPairs)
{
    Rba(-1, 16);
    SchemeGeometry g = LargePages();
    g.main_words = 1024;
    g.spare_words = 32;
    g.bus_width = 16;
    Build(225, g);
    ASSERT_FALSE(ReportScan({{{5}, {}, {}, {}}}));
    Bytes want(kPage, 0x6B);
    std::fill_n(want.begin(), 4 + 4 * 16, 0xFF);
    const uint8_t head[8] = {'R', 'N', 0, 1, 0, 5, 0x07, 0xFF};
    std::copy(head, head + 8, want.begin());
    uint8_t p[30];
    CalBootRomEcc(want.data(), p);
    for (int m = 0; m < 15; ++m) {
        want[2048 + 32 + 2 * m] = p[28 - 2 * m];
        want[2048 + 33 + 2 * m] = p[29 - 2 * m];
    }
    EXPECT_EQ(TablePage(0), want);
    Destroy();

    g.main_words = 512;
    g.spare_words = 16;
    g.bus_width = 32;
    Build(225, g);
    auto e = Raised([&] { ReportScan({}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Not Supportted A\n");
    EXPECT_EQ(e->line, 382u);
}

TEST_F(BootRom, InitializeRefusals)
{
    struct Case {
        const char* name;
        SchemeGeometry g;
        int size, start, direction;
        std::string message;
        unsigned short line; // 0: not checked
    };
    const Case cases[] = {
        {"this device", SchemeGeometry{}, 16, -1, -1, "Only Large page devices supportted by this BBM now", 168},
        {"no size", LargePages(), -1, -1, -1, "Missed Special Feature 'RBA area: Number of blocks'", 170},
        {"a size past the device", LargePages(), 2049, -1, -1, "the value of 'RBA area: Number of blocks' is over range!",
         172},
        {"a table past the page", LargePages(), 511, -1, -1, "No Enough space for the BB table\n", 0},
        {"S past the device", LargePages(), 16, 2048, -1, "the value of 'RBA area: Start block' is over range!", 0},
        {"counting up past the device", LargePages(), 16, 2040, 0,
         "the value of 'RBA area: Start block' is over range!", 0},
        {"counting up from the construction S with more than 2 %", LargePages(), 41, -1, 0,
         "the value of 'RBA area: Start block' is over range!", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"RBA area: Number of blocks", "RBA area: Start block", "Reserved block direction"})
            host().RemoveFeature(f);
        if (c.size >= 0)
            host().SetFeature("RBA area: Number of blocks", uint32_t(c.size));
        if (c.start >= 0)
            host().SetFeature("RBA area: Start block", uint32_t(c.start));
        if (c.direction >= 0)
            host().SetFeature("Reserved block direction", uint32_t(c.direction));
        auto e = Raised([&] { Build(225, c.g); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->file, "..\\BBMgr_BootRom");
        EXPECT_EQ(e->message, c.message);
        if (c.line) {
            EXPECT_EQ(e->line, c.line);
        }
        Destroy();
    }
    // The limits pass: 510 entries, and S + R at the device's end upwards.
    host().RemoveFeature("Reserved block direction");
    Rba(2032, 16, 0);
    EXPECT_NE(Build(225, LargePages()), nullptr);
    Destroy();
    Rba(-1, 510, 1);
    EXPECT_NE(Build(225, LargePages()), nullptr);
}

// 201's code: two Compute256 codes of the halves, each taken with its byte
// pairs exchanged.
TEST(MonahansAtmelEcc, KnownAnswers)
{
    struct Case {
        const char* name;
        Bytes data;
        const char* code;
    };
    Bytes one(512, 0);
    one[0] = 0x01;
    Bytes pattern(512);
    for (size_t i = 0; i < 512; ++i)
        pattern[i] = static_cast<uint8_t>(37 * i % 251);
    const Case cases[] = {
        {"512 zero bytes", Bytes(512, 0), "ffffffffffff"},
        {"only byte 0 = 0x01", one, "aaa9abffffff"},
        {"37 i mod 251", pattern, "cf3fc30fc00f"},
    };
    for (const Case& c : cases) {
        uint8_t e[6];
        ECC_Monahans_2_3BByte(c.data.data(), e);
        EXPECT_EQ(HexString(e, 6), c.code) << c.name;
    }
}

// 192: the plain skip translation, the device's last m_blk_bad_max blocks
// as skip room, code 40 at its own line.
TEST_F(BootRom, SkipWithMonahansEccIsAPlainSkipScheme)
{
    BadBlockMgr* s = Build(192);
    EXPECT_EQ(s->NumBlocksProgGet(), 2008u);
    EXPECT_EQ(s->NumBlocksReadGet(), 2008u);
    ASSERT_FALSE(ReportScan({{{}, {3, 4}, {}, BlockRun(2000, 40)}}));
    EXPECT_EQ(Translate(2), (Phys{2, 2, 2, 2}));
    EXPECT_EQ(Translate(3), (Phys{3, 5, 3, 3}));
    EXPECT_EQ(Translate(4), (Phys{4, 6, 4, 4}));
    EXPECT_EQ(Translate(2000), (Phys{2000, 2002, 2000, 2040}));
    EXPECT_EQ(Translate(2007), (Phys{2007, 2009, 2007, 2047}));
    auto e = Raised([&] { Translate(2008); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_EQ(e->line, 239u);
    EXPECT_EQ(e->file, "..\\BBMgr_Skip_Monahans_ECC");
}
