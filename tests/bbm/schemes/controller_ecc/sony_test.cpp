// "SONY Multiple Partition style" (308): the inverted Reed-Solomon sector
// code, the 540-byte-sector table pages byte for byte, the table blocks at
// the top of each socket's device, the bottom-filled partitions and their
// job list, what it refuses, and whole jobs on four sockets.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/EccTemplateFixture.h"
#include "support/PartitionJobFixture.h"
#include "support/SchemeChecks.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Parity = std::array<uint8_t, 10>;

class Sony : public EccTemplateTest {
protected:
    Bytes Table(unsigned long blk, int s) { return Page(blk, 0).bytes[static_cast<size_t>(s)]; }
};

Parity ParityAt(const Bytes& page, size_t at)
{
    Parity p{};
    std::copy_n(page.begin() + static_cast<std::ptrdiff_t>(at), 10, p.begin());
    return p;
}

} // namespace

// The test's own reference of the code holds the format's examples.
TEST(SonyCode, TheReferenceHoldsTheExamples)
{
    Bytes erased(512, 0xFF);
    Parity all_ff;
    all_ff.fill(0xFF);
    EXPECT_EQ(SonyParity(erased.data(), 512), all_ff);
    erased[511] = 0xFE;
    EXPECT_EQ(SonyParity(erased.data(), 512), (Parity{0x01, 0x32, 0xCF, 0x2B, 0x5A, 0x5F, 0x14, 0x4F, 0xDB, 0x2E}));
}

// No bad blocks: 0xFF but sector 0's bytes 522 to 539, the main copy in
// block 2047 and the mirror in 2046 on every socket.
TEST_F(Sony, WritesTheFixedBytesOfAnEmptyTable)
{
    SetTable({{0, 99, 90}, {100, 2045, 1900}});
    ASSERT_NE(Build(308), nullptr);
    EXPECT_FALSE(ReportScan({}));
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(Translate(2047)[s], 2047u);
        EXPECT_EQ(Translate(2046)[s], 2046u);
        const Bytes main = Table(2047, s);
        const Bytes mirror = Table(2046, s);
        EXPECT_EQ(ParityAt(main, 530), (Parity{0x75, 0xC9, 0xE0, 0x4D, 0xCA, 0xB4, 0xEB, 0x39, 0x17, 0x93}));
        EXPECT_EQ(ParityAt(mirror, 530), (Parity{0x1A, 0xBA, 0x08, 0x2F, 0xE9, 0x8E, 0x15, 0x84, 0x5E, 0xBD}));
        EXPECT_EQ(main, ExpectedSonyTablePage(2176, 2048, {}, false));
        EXPECT_EQ(mirror, ExpectedSonyTablePage(2176, 2048, {}, true));
    }
    // The table blocks' other pages are the image's.
    const PageData p = Page(2047, 1);
    EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(p.bytes[0], ImagePageBytes(2047, 1));
}

// Bad blocks 5, 6, 101 and 2046: the bits, the sector's parity, the map
// skipping them, the mirror moved below the bad block.
TEST_F(Sony, EntersEachBadBlockAndMapsAroundIt)
{
    SetTable({{0, 99, 90}, {100, 2047, 1900}});
    ASSERT_NE(Build(308), nullptr);
    EXPECT_FALSE(ReportScan({{{}, {5, 6, 101, 2046}, {}, {}}}));
    const Bytes main = Table(2047, 1);
    EXPECT_EQ(main[1], 0xC3);
    EXPECT_EQ(main[25], 0xF3);
    EXPECT_EQ(main[511], 0xCF);
    EXPECT_EQ(ParityAt(main, 512), (Parity{0x9E, 0xA1, 0x4E, 0xCB, 0x06, 0xDE, 0xB2, 0xBC, 0x34, 0x78}));
    EXPECT_EQ(main, ExpectedSonyTablePage(2176, 2048, {5, 6, 101, 2046}, false));
    EXPECT_EQ(Table(2046, 1), ExpectedSonyTablePage(2176, 2048, {5, 6, 101, 2046}, true));
    EXPECT_EQ(Translate(5)[1], 7u);
    EXPECT_EQ(Translate(101)[1], 102u);
    EXPECT_EQ(Translate(2047)[1], 2047u);
    EXPECT_EQ(Translate(2046)[1], 2045u);
    EXPECT_TRUE(host().MisCompares().empty());
}

// The main copy on the highest good block, the mirror on the next good one;
// a socket whose partition data reach them, or without two good blocks for
// them, is rejected.
TEST_F(Sony, PlacesTheTablesOnTheTwoHighestGoodBlocks)
{
    struct Case {
        const char* name;
        std::vector<PartitionBounds> table;
        std::vector<uint32_t> bad; // socket index 2
        uint32_t main, mirror;     // 0: rejected
        const char* line;
    };
    const Case cases[] = {
        {"the top two bad", {{0, 99, 90}}, {2046, 2047}, 2045, 2044, nullptr},
        {"only the second bad", {{0, 99, 90}}, {2046}, 2047, 2045, nullptr},
        {"partition data pushed onto the mirror", {{0, 2047, 2046}}, {5}, 0, 0,
         "Bad block table block 2046 holds data of partition 0 on SKT 2 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTable(c.table);
        ASSERT_NE(Build(308), nullptr);
        const size_t reports = host().MisCompares().size();
        EXPECT_FALSE(ReportScan({{{}, {}, c.bad, {}}}));
        if (c.main) {
            EXPECT_EQ(host().MisCompares().size(), reports);
            EXPECT_EQ(Translate(2047)[2], c.main);
            EXPECT_EQ(Translate(2046)[2], c.mirror);
        } else {
            EXPECT_EQ(RejectionMasks(host(), reports), (std::vector<uint8_t>{0x4}));
            EXPECT_TRUE(Logged(c.line));
        }
        Destroy();
    }
    SetTable({{0, 2047, 2046}});
    ASSERT_NE(Build(308), nullptr);
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{{7}, {}, {}, {}}}));
}

// Blocks 2048 and up go to the following sectors; from 6144 up they have no
// place.
TEST_F(Sony, PutsLaterBlocksIntoLaterSectors)
{
    SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 4096;
    host().SetSectorCount(8192);
    SetTable({{0, 99, 90}});
    ASSERT_NE(Build(308, g), nullptr);
    EXPECT_FALSE(ReportScan({{{2048}, {}, {}, {}}}));
    const Bytes main = Table(4095, 0);
    EXPECT_EQ(main[540], 0xFC);
    EXPECT_EQ(main, ExpectedSonyTablePage(2176, 4096, {2048}, false));
    Destroy();

    g.dev_blocks = g.img_blocks = 8192;
    ASSERT_NE(Build(308, g), nullptr);
    const auto e = Raised([&] { ReportScan({{{6144}, {}, {}, {}}}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Can't find the location of Bad Block Marking in Bad Block Table. It would be exceeded the "
                          "range.");
}

// Bottom-filled partitions: the QMP engine's deselection from slot 16 down,
// a commit after each slot, then the two table blocks selected again.
TEST_F(Sony, LeavesOnlyThePartitionsDataAndTheTableBlocksInTheJob)
{
    SetTable({{0, 99, 90}, {100, 199, 50}});
    host().SelectAll(1, true);
    const size_t commits = host().SectorCommits().size();
    ASSERT_NE(Build(308), nullptr);
    EXPECT_EQ(Deselected(), Concat({Range(90, 99), Range(150, 2045)}));
    EXPECT_EQ(host().SectorCommits().size() - commits, 17u);
    EXPECT_EQ(host().SectorSets().back().sector, 2047u);
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 2048u);
}

TEST_F(Sony, RefusesWhatItCannotLayOut)
{
    struct Case {
        const char* name;
        std::vector<PartitionBounds> table;
        SchemeGeometry g;
        uint32_t code;
        const char* message;
    };
    const Case cases[] = {
        {"a page shorter than a sector", {{0, 99, 90}}, SmallPageGeometry(), 553,
         "Page size of 528 bytes is too small for the bad block table sectors of 2048 blocks (540 bytes needed)"},
        {"End past the device", {{0, 2049, 10}}, {}, 553, "Partition End Address exceeds device size."},
        {"partitions out of order", {{100, 199, 50}, {0, 99, 90}}, {}, 553,
         "QMP Partition 2 starts inside the data of partition 1."},
        {"a bus neither 8 nor 16 bits wide", {{0, 99, 90}}, Geometry(32, 512, 32), 553,
         "device data width specified niether 16 nor 8!?"},
        {"a marker offset on the end code", {{0, 99, 90}}, {}, 553,
         "Bad Block Marker Offset 127 is not below 127, the end of the special bad block mark list"},
    };
    host().SetFeature("Bad Block Marker Offset", 127);
    host().SetFeature("Special BB Mark Valid", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTable(c.table);
        const auto e = Raised([&] { Build(308, c.g); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, c.code);
        EXPECT_EQ(e->message, c.message);
        Destroy();
    }
}

// One entry per spare byte on 512-, 2048- and 4096-byte main areas; no list
// elsewhere, so that the engine checks the usual mark.
TEST_F(Sony, BuildsTheMarkListForTheUsualPageSizes)
{
    SetTable({{0, 99, 90}});
    ASSERT_NE(Build(308), nullptr);
    EXPECT_EQ(scheme()->HasSpecialBBmark(), 1);
    const uint16_t* list = scheme()->GetSpecialBBmark();
    std::vector<uint16_t> expected(128, 0);
    expected[0] = 3;
    expected[127] = 15;
    EXPECT_EQ(std::vector<uint16_t>(list, list + 128), expected);
    Destroy();
    ASSERT_NE(Build(308, Geometry(8, 1024, 32)), nullptr);
    EXPECT_EQ(scheme()->HasSpecialBBmark(), 0);
    EXPECT_EQ(scheme()->GetSpecialBBmark(), nullptr);
}

TEST_F(Sony, TranslatesOnlyTheDevicesBlocks)
{
    SetTable({{0, 99, 90}});
    ASSERT_NE(Build(308), nullptr);
    ReportScan({});
    const auto e = Raised([&] { Translate(2048); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_FALSE(e->has_message);
}

// On a 16-bit bus the finished pages go out with their byte pairs exchanged.
TEST_F(Sony, ExchangesBytePairsOnA16BitBus)
{
    SetTable({{0, 99, 90}});
    ASSERT_NE(Build(308, Geometry(16, 1024, 64)), nullptr);
    ReportScan({{{5}, {}, {}, {}}});
    EXPECT_EQ(Table(2047, 0), SwappedPairs(ExpectedSonyTablePage(2176, 2048, {5}, false)));
}

namespace {

class SonyJob : public PartitionJobTest {};

} // namespace

// Partition 1 = blocks 0-13 with 10 of data, partition 2 = 14-27 with 10.
// Socket index 0: bad block 14 (partition 2's start). Socket index 1: a run
// 3, 4, 5. Socket index 2: the top block (tables on 30 and 29). Socket index
// 3: the top two (tables on 29 and 28).
TEST_F(SonyJob, EachSocketHoldsItsDataAndItsTablesAtTheTop)
{
    FactoryBad(0, {14});
    FactoryBad(1, {3, 4, 5});
    FactoryBad(2, {31});
    FactoryBad(3, {30, 31});
    SetQmpTable(host(), {{0, 13, 10}, {14, 27, 10}});
    const auto image = MakeImage(308);
    ExpectPassed(RunJob(image, 308));
    EXPECT_EQ(Deselected(), Concat({Range(10, 13), Range(24, 29)}));

    Layout layout = EmptyLayout();
    PlaceRun(layout, 0, 0, 10, 14);
    PlaceRun(layout, 14, 14, 10, 28);
    ReadPlanT plan = ReadPlan(layout, {28, 29});
    const std::array<std::pair<uint32_t, uint32_t>, 4> copies = {{{31, 30}, {31, 30}, {30, 29}, {29, 28}}};
    for (int s = 0; s < 4; ++s) {
        const auto [main, mirror] = copies[static_cast<size_t>(s)];
        const auto bad = Bad(s);
        const std::vector<uint32_t> listed(bad.begin(), bad.end());
        auto& l = layout[static_cast<size_t>(s)];
        l.block[main] = 31;
        l.block[mirror] = 30;
        l.pages[{main, 0}] = ExpectedSonyTablePage(PageBytes(), Blocks(), listed, false);
        l.pages[{mirror, 0}] = ExpectedSonyTablePage(PageBytes(), Blocks(), listed, true);
        plan[static_cast<size_t>(s)][31] = plan[static_cast<size_t>(s)][30] = kAnyRead;
    }
    ExpectDevices(image, layout);
    ExpectReadBack(image, plan);
}
