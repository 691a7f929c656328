// "HYUNDAI" (218): replacements from below the table blocks, the table page
// with its entries and spare code, the table blocks left out where they are
// bad, the sockets it rejects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReservedAreaFixture.h"
#include "ReservedAreaPages.h"
#include "support/VectorFile.h"

namespace {

constexpr unsigned long kNone = 0xFFFFFFFFul;

using reserved_pages::TableCode;

TEST(HyundaiTableCode, IsTheComplementedHammingCodeOfTheVectors)
{
    const auto rows = ReadVectorFile("hamming512.txt");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        const std::vector<uint8_t> data = HexBytes(row[0]);
        EXPECT_EQ(TableCode(data.data()), HexBytes(row[2])) << row[2];
    }
    std::vector<uint8_t> one(512, 0);
    one[0] = 0x01;
    EXPECT_EQ(TableCode(one.data()), (std::vector<uint8_t>{0xAA, 0xAA, 0xAA}));
    one[0] = 0;
    one[511] = 0x80;
    EXPECT_EQ(TableCode(one.data()), (std::vector<uint8_t>{0x55, 0x55, 0x55}));
}

class Hyundai : public ReservedAreaTest {
protected:
    static Bytes Table(uint32_t count, const reserved_pages::Pairs& entries, uint32_t main = 2048,
                       uint32_t page_bytes = 2176, uint32_t spare_copied = 64)
    {
        return reserved_pages::HyundaiTable(count, entries, main, page_bytes, spare_copied);
    }
};

TEST_F(Hyundai, ReplacesFromBelowTheTableBlocksAndWritesTheTableTwice)
{
    BuildOn(218, Device());
    EXPECT_TRUE(Logged("Device Total Blocks=2048, Reserved Area Blocks = 40"));
    EXPECT_TRUE(Logged("User Block Start=0"));
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 2048u);
    std::vector<uint32_t> left_out;
    for (uint32_t b = 2006; b < 2046; ++b)
        left_out.push_back(b);
    EXPECT_EQ(Deselected(2048), left_out);

    // Index 0: user blocks 10 and 20; index 1: 10 and the top candidate;
    // index 2: the first block of the reserve, which is replaced too.
    ASSERT_FALSE(ReportScan({{{10, 20}, {10, 2045}, {2006}, {}}}));
    EXPECT_EQ(Translate(10), (std::array<unsigned long, 4>{2045, 2044, 10, 10}));
    EXPECT_EQ(Translate(20), (std::array<unsigned long, 4>{2044, 20, 20, 20}));
    EXPECT_EQ(Translate(2045), (std::array<unsigned long, 4>{2045, kNone, 2045, 2045}));
    EXPECT_EQ(Translate(2047), (std::array<unsigned long, 4>{2047, 2047, 2047, 2047}));
    for (uint32_t blk : {2046u, 2047u}) {
        const Handed h = Hand(blk, 0);
        ASSERT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(h.pages[0], Table(2, {{10, 2045}, {20, 2044}}));
        EXPECT_EQ(h.pages[1], Table(2, {{10, 2044}, {2045, 0}}));
        EXPECT_EQ(h.pages[2], Table(1, {{2006, 2045}}));
        EXPECT_EQ(h.pages[3], Table(0, {}));
    }
    EXPECT_TRUE(Hand(2046, 1).image);
    EXPECT_TRUE(Hand(5, 0).image);
}

// A bad table block is left out of the job for every socket, and is back
// for the next scan's devices; both bad reject the socket, which leaves
// them to the others. The reserve's
// first block is never handed out: 39 of its 40 blocks serve.
TEST_F(Hyundai, LeavesOutBadTableBlocksAndRejectsSocketsItCannotServe)
{
    BuildOn(218, Device());
    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
    ASSERT_FALSE(ReportScan({{{}, {2046}, {}, {}}}));
    EXPECT_FALSE(host().Selected(1, 2046));
    EXPECT_TRUE(host().Selected(1, 2047));
    EXPECT_EQ(Translate(2046), (std::array<unsigned long, 4>{2046, kNone, 2046, 2046}));
    EXPECT_TRUE(RejectionMasks(host()).empty());

    ASSERT_FALSE(ReportScan({{{}, {}, {}, {}}}));
    EXPECT_TRUE(host().Selected(1, 2046));

    ASSERT_FALSE(ReportScan({{BlockRun(100, 40), {}, {}, {2046, 2047}}}));
    EXPECT_TRUE(Logged("No replacement block left in the reserved area for 1 bad blocks from block 139 on DUT4 \n"));
    EXPECT_TRUE(Logged("Not enough blocks for bad block table area 2046 on DUT1 \n"));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x01, 0x08}));
    // The rejected socket leaves the others both table blocks.
    EXPECT_TRUE(host().Selected(1, 2046));
    EXPECT_TRUE(host().Selected(1, 2047));
    EXPECT_EQ(Translate(138)[0], 2007u);
    EXPECT_EQ(Translate(139)[0], kNone);

    RefuseReports();
    EXPECT_TRUE(ReportScan({{{}, {}, {}, {2046, 2047}}}));
}

// On a 16-bit bus the spare image lies behind the main area's bytes; a
// spare area shorter than 64 bytes takes only what it holds.
TEST_F(Hyundai, SpareImageFollowsTheMainAreasBytes)
{
    SchemeGeometry wide = Device();
    wide.main_words = 1024;
    wide.spare_words = 64;
    wide.bus_width = 16;
    BuildOn(218, wide);
    ASSERT_FALSE(ReportScan({{{10}, {}, {}, {}}}));
    EXPECT_EQ(Hand(2047, 0).pages[0], Table(1, {{10, 2045}}));
    Destroy();

    SchemeGeometry small = Device();
    small.main_words = 512;
    small.spare_words = 16;
    BuildOn(218, small);
    ASSERT_FALSE(ReportScan({{{10}, {}, {}, {}}}));
    EXPECT_EQ(Hand(2047, 0).pages[0], Table(1, {{10, 2045}}, 512, 528, 16));
}

TEST_F(Hyundai, RefusesLayoutsItCannotHold)
{
    SchemeGeometry g = Device();
    g.img_blocks = 2049;
    host().SetSectorCount(2049);
    auto e = Raised([&] { Build(218, g); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->line, 256);
    EXPECT_EQ(e->file, "..\\BBMgr_HyundaiTelecom.cpp");
    EXPECT_EQ(e->message, "Image blks exceed device blks");
    Destroy();

    e = Raised([&] { BuildOn(218, Device(1, 0)); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->line, 262);
    EXPECT_EQ(e->message, "RBA area exceeds device size.");
}

} // namespace
