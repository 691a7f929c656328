// "Skip_SG_BBT" (227) and "Skip_SG_BBT_MPF" (244): the two table copies on
// each socket's two highest good blocks, their pages byte for byte, the skip
// and partition maps beside them, the job list, what they refuse and which
// sockets they reject.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "SgBbtFixture.h"

namespace {

class SgBbt : public SgBbtTest {};

} // namespace

// The copies go to the highest good block and the next good one below it;
// each is a header page and a table page, the table blocks' other pages are
// the image's. Socket index 1 carries the bad blocks of each case, the
// others none.
TEST_F(SgBbt, WritesBothCopiesOnTheTwoHighestGoodBlocks)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> bad;
        uint32_t bbt0, bbt1;
    };
    const Case cases[] = {
        {"no bad blocks", {}, 2047, 2046},
        {"the last block bad", {2047}, 2046, 2045},
        {"the block below it bad", {2046}, 2047, 2045},
        {"a block with b mod 4 = 3 and the top three but one", {7, 2045, 2047}, 2046, 2044},
    };
    const SgPageForm f = SgPageForm::Sg();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Build(227), nullptr);
        EXPECT_FALSE(ReportScan({{{}, c.bad, {}, {}}}));
        EXPECT_TRUE(host().MisCompares().empty());
        EXPECT_EQ(Translate(2047), (std::array<unsigned long, 4>{2047, c.bbt0, 2047, 2047}));
        EXPECT_EQ(Translate(2046), (std::array<unsigned long, 4>{2046, c.bbt1, 2046, 2046}));
        for (int s : {0, 1}) {
            const std::vector<uint32_t> bad = s == 1 ? c.bad : std::vector<uint32_t>{};
            const uint32_t count = static_cast<uint32_t>(bad.size());
            EXPECT_EQ(Page(2047, 0, s), SgHeaderPage(f, 0, count));
            EXPECT_EQ(Page(2047, 1, s), SgTablePage(f, bad));
            EXPECT_EQ(Page(2046, 0, s), SgHeaderPage(f, 1, count));
            EXPECT_EQ(Page(2046, 1, s), SgTablePage(f, bad));
        }
        EXPECT_FALSE(GeneratedPage(2047, 2));
        EXPECT_EQ(Page(2046, 63, 1), Bytes(2176, 0xA5));
        Destroy();
    }
    // Block 7 is bits 6 and 7 of byte 1.
    ASSERT_NE(Build(227), nullptr);
    ReportScan({{{}, {7}, {}, {}}});
    const Bytes table = Page(2047, 1, 1);
    EXPECT_EQ(table[1], 0x3F);
    EXPECT_EQ(Page(2047, 0, 1)[16], 1);
}

// The header page byte for byte, and the codes of both kinds of page:
// "BBT" 00, 0, the copy number, 512, the count, zeros to byte 30; the code
// of each 256-byte eighth of the main area at spare bytes 2k (low), 2k + 1.
// An all-0xFF piece codes to 0x0000, a piece that is 0xFF but for bit 0 of
// byte 0 to 0xB000 away from it.
TEST_F(SgBbt, HeaderFieldsAndSpareCodes)
{
    ASSERT_NE(Build(227), nullptr);
    ReportScan({{{}, {}, {5, 300, 301}, {}}});
    const Bytes header = Page(2046, 0, 2);
    const Bytes fields = {0x42, 0x42, 0x54, 0x00, 0, 0, 0, 0, 1, 0, 0, 0, 0x00, 0x02, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(Bytes(header.begin(), header.begin() + 20), fields);
    EXPECT_EQ(Bytes(header.begin() + 20, header.begin() + 31), Bytes(11, 0x00));
    EXPECT_EQ(Bytes(header.begin() + 31, header.begin() + 2048), Bytes(2017, 0xFF));
    // Pieces 1 to 7 of the header are erased: their codes are 0.
    EXPECT_EQ(Bytes(header.begin() + 2050, header.begin() + 2064), Bytes(14, 0x00));
    EXPECT_EQ(Bytes(header.begin() + 2064, header.end()), Bytes(112, 0xFF));
    // Block 5 clears bits 2-3 of byte 1; 300 and 301 bits 0-3 of byte 75.
    const Bytes table = Page(2046, 1, 2);
    EXPECT_EQ(table[1], 0xF3);
    EXPECT_EQ(table[75], 0xF0);
    EXPECT_EQ(table, SgTablePage(SgPageForm::Sg(), {5, 300, 301}));
    Destroy();

    // The rule's own examples on a piece.
    Bytes piece(256, 0x00);
    EXPECT_EQ(SgPieceCode(piece.data()), 0x0000);
    piece[0] = 0x01;
    EXPECT_EQ(SgPieceCode(piece.data()), 0xB000);
}

// "Hardware ECC" nonzero: the spare areas of the four pages stay 0xFF.
TEST_F(SgBbt, HardwareEccLeavesTheSpareAreasErased)
{
    host().SetFeature("Hardware ECC", 1);
    ASSERT_NE(Build(227), nullptr);
    EXPECT_TRUE(Logged("ECC config for BBT 1 \n"));
    ReportScan({{{9}, {}, {}, {}}});
    SgPageForm f = SgPageForm::Sg();
    f.code = SgPageForm::Code::None;
    EXPECT_EQ(Page(2047, 0, 0), SgHeaderPage(f, 0, 1));
    EXPECT_EQ(Page(2047, 1, 0), SgTablePage(f, {9}));
    EXPECT_EQ(Page(2046, 0, 0), SgHeaderPage(f, 1, 1));
    EXPECT_EQ(Page(2046, 1, 0), SgTablePage(f, {9}));
}

// Logical blocks 0 to 2007 skip each socket's bad blocks; 2008 to 2045 have
// no physical block and leave the job in the commit that takes the two table
// blocks in.
TEST_F(SgBbt, SkipsBadBlocksBelowTheTablesAndLeavesTheBlocksBetweenOut)
{
    const size_t commits = host().SectorCommits().size();
    ASSERT_NE(Build(227), nullptr);
    EXPECT_EQ(Deselected(), Range(2008, 2045));
    EXPECT_EQ(host().SectorCommits().size() - commits, 1u);
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(scheme()->NumBlocksReadGet(), 2048u);
    EXPECT_EQ(scheme()->GetBadBlockMarkOffset(), 48u);
    ReportScan({{{0x10}, {3, 4}, {}, {2000}}});
    EXPECT_EQ(Translate(0), (std::array<unsigned long, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Translate(3), (std::array<unsigned long, 4>{3, 5, 3, 3}));
    EXPECT_EQ(Translate(16), (std::array<unsigned long, 4>{17, 18, 16, 16}));
    EXPECT_EQ(Translate(2007), (std::array<unsigned long, 4>{2008, 2009, 2007, 2008}));
    ExpectNoPhysicalBlock(2008, 2045);
    const auto e = Raised([&] { Translate(2048); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
}

// With m_blk_bad_max - 1 bad blocks or more the last logical blocks of the
// skip range would land on the table blocks: the socket is rejected (once,
// also when the defaults rejected it already); a refusal stops the job.
TEST_F(SgBbt, RejectsASocketWhoseSkipRangeReachesItsTables)
{
    const std::vector<uint32_t> thirty_eight = BlockRun(100, 38), thirty_nine = BlockRun(100, 39);
    ASSERT_NE(Build(227), nullptr);
    EXPECT_FALSE(ReportScan({{thirty_eight, thirty_nine, {}, {}}}));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x2}));
    EXPECT_TRUE(Logged("Not enough good blocks for the bad block tables on DUT3 \n"));
    EXPECT_EQ(Translate(2007)[0], 2045u);
    EXPECT_EQ(Translate(2047)[0], 2047u);
    EXPECT_EQ(Translate(2046)[0], 2046u);
    Destroy();

    ASSERT_NE(Build(227), nullptr);
    const size_t reports = host().MisCompares().size();
    EXPECT_FALSE(ReportScan({{BlockRun(100, 41), {}, {}, {}}}));
    EXPECT_EQ(RejectionMasks(host(), reports), (std::vector<uint8_t>{0x1}));
    Destroy();

    ASSERT_NE(Build(227), nullptr);
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{{}, {}, thirty_nine, {}}}));
}

// What the three refuse at set-up: the missing setting, a work space short
// of 16 pages of this device (0x8400 bytes is 16 pages of 2,112), a page
// other than 2048 main-area words, no host memory for the maps.
TEST_F(SgBbt, RefusesWhatItCannotServe)
{
    struct Case {
        const char* name;
        uint32_t id;
        uint32_t work_space;
        SchemeGeometry g;
        bool no_ecc_feature;
        unsigned fail_alloc; // the n-th allocation from Build on fails; 0 none
        uint32_t code;
        std::string message;
    };
    const std::string short_space = "Work Space not large enough, check Database !!!";
    const Case cases[] = {
        {"227 without Hardware ECC", 227, kWorkSpace, {}, true, 0, 553, "Missing parameter: Hardware ECC"},
        {"244 without Hardware ECC", 244, kWorkSpace, {}, true, 0, 553, "Missing parameter: Hardware ECC"},
        {"227, 0x8400 bytes", 227, 0x8400, {}, false, 0, 545, "ECC config for BBT 0 \n" + short_space},
        {"244, 0x8400 bytes", 244, 0x8400, {}, false, 0, 545, "ECC config for BBT 0 \n" + short_space},
        {"272, 0x8400 bytes", 272, 0x8400, {}, false, 0, 545, short_space},
        {"227, 512-byte pages", 227, kWorkSpace, SmallPageGeometry(), false, 0, 553, "Not supported NAND GEOMETRY "},
        {"272, 512-byte pages", 272, kWorkSpace, SmallPageGeometry(), false, 0, 553, "Not supported NAND GEOMETRY "},
        {"227, no memory for a map", 227, kWorkSpace, {}, false, 1, 553, "No enough memory m_dwBlockMap"},
        {"244, no memory for a map", 244, kWorkSpace, {}, false, 1, 553, "No enough memory m_dwBlockMap"},
        {"272, no memory for the bad-block bytes", 272, kWorkSpace, {}, false, 1, 553,
         "No enough memory for m_BadBlockInfo_p"},
        {"272, no memory for a map", 272, kWorkSpace, {}, false, 2, 545, "No engoht memory for m_dwBlockMap\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSgTable({{0, 99, 90}});
        host().SetWorkSpaceSize(c.work_space);
        if (c.no_ecc_feature)
            host().RemoveFeature("Hardware ECC");
        else
            host().SetFeature("Hardware ECC", 0);
        if (c.fail_alloc)
            host().FailAllocation(c.fail_alloc);
        const auto e = Raised([&] { Build(c.id, c.g); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, c.code);
        EXPECT_EQ(e->message, c.message);
        Destroy();
    }
    // 16 pages of 2,176 bytes are enough.
    for (uint32_t id : {227u, 244u, 272u}) {
        host().SetWorkSpaceSize(kWorkSpace);
        EXPECT_NE(Build(id), nullptr) << id;
        Destroy();
    }
}

// ---------------------------------------------------------------------------
// 244: the partitions
// ---------------------------------------------------------------------------

namespace {

class SgBbtMpf : public SgBbtTest {};

} // namespace

// Only the partitions' data and the two table blocks are in the job, in one
// commit.
TEST_F(SgBbtMpf, SelectsThePartitionsDataAndTheTableBlocks)
{
    SetSgTable({{0, 99, 90}, {100, 199, 50}, {1000, 1999, 0}});
    const size_t commits = host().SectorCommits().size();
    ASSERT_NE(Build(244), nullptr);
    EXPECT_TRUE(Logged("ECC config for BBT 0 \n"));
    EXPECT_EQ(Deselected(), Concat({Range(90, 99), Range(150, 2045)}));
    EXPECT_EQ(host().SectorCommits().size() - commits, 1u);
}

// The partition maps and their failures, a table of cases; partitions 1 =
// 0-99 with 90 of data and 2 = 100-2047 with 1,940 unless a case says
// otherwise, the bad blocks on socket index 3 (socket 1).
TEST_F(SgBbtMpf, MapsEachPartitionAroundItsBadBlocks)
{
    struct Case {
        const char* name;
        std::vector<PartitionBounds> table;
        std::vector<uint32_t> bad;
        bool rejected;
        std::vector<std::pair<uint32_t, uint32_t>> maps; // logical -> physical on socket index 3
    };
    const std::vector<PartitionBounds> two = {{0, 99, 90}, {100, 2047, 1940}};
    const Case cases[] = {
        {"exactly Size - Length bad blocks", two, BlockRun(10, 10), false, {{9, 9}, {10, 20}, {89, 99}}},
        {"one more", two, BlockRun(10, 11), true, {}},
        {"two bad blocks at a partition's start", two, {100, 101}, false, {{100, 102}, {99, 99}, {199, 201}}},
        // Partition 2's data pushed by two bad blocks onto the table block
        // below the top one.
        {"data pushed onto a table block", {{0, 99, 90}, {100, 2047, 1946}}, {200, 201}, true, {}},
        {"data pushed up to just below the tables", {{0, 99, 90}, {100, 2047, 1944}}, {2040, 2041}, false,
         {{2043, 2045}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSgTable(c.table);
        ASSERT_NE(Build(244), nullptr);
        const size_t reports = host().MisCompares().size();
        host().ClearEventLog();
        EXPECT_FALSE(ReportScan({{{}, {}, {}, c.bad}}));
        if (c.rejected) {
            EXPECT_EQ(RejectionMasks(host(), reports), (std::vector<uint8_t>{0x8}));
            EXPECT_EQ(LinesWith(host().EventLog(), "Not enough blocks in partition").size(), 1u);
        } else {
            EXPECT_EQ(host().MisCompares().size(), reports);
        }
        for (const auto& [logical, physical] : c.maps)
            EXPECT_EQ(Translate(logical)[3], physical) << "logical block " << logical;
        Destroy();
    }
    // The line names the partition from 0 and the socket as DUT; a refusal
    // stops the job.
    SetSgTable(two);
    ASSERT_NE(Build(244), nullptr);
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{{}, BlockRun(10, 11), {}, {}}}));
    EXPECT_TRUE(Logged("Not enough blocks in partition 0 on DUT3 \n"));
}

// Blocks outside every partition and outside the two table blocks have no
// physical block; the tables are those of "Skip_SG_BBT".
TEST_F(SgBbtMpf, BlocksOutsideThePartitionsHaveNoPhysicalBlock)
{
    SetSgTable({{10, 99, 90}, {200, 299, 50}});
    ASSERT_NE(Build(244), nullptr);
    EXPECT_FALSE(ReportScan({{{2047}, {}, {}, {}}}));
    ExpectNoPhysicalBlock(0, 9);
    ExpectNoPhysicalBlock(100, 199);
    ExpectNoPhysicalBlock(300, 2045);
    EXPECT_EQ(Translate(2047), (std::array<unsigned long, 4>{2046, 2047, 2047, 2047}));
    EXPECT_EQ(Translate(2046), (std::array<unsigned long, 4>{2045, 2046, 2046, 2046}));
    EXPECT_EQ(Page(2047, 1, 0), SgTablePage(SgPageForm::Sg(), {2047}));
    EXPECT_EQ(Page(2046, 0, 0), SgHeaderPage(SgPageForm::Sg(), 1, 1));
}

// The checks of the table at set-up and at the first scan.
TEST_F(SgBbtMpf, RefusesPartitionsOutsideTheDevice)
{
    struct Case {
        const char* name;
        std::vector<PartitionBounds> table;
        bool at_scan;
        uint32_t code;
        const char* message;
    };
    const Case cases[] = {
        {"End past the device", {{0, 2049, 10}}, false, 553, "Partition End Address exceeds device size."},
        {"Start past the device", {{2049, 2047, 10}}, false, 553, "Partition Start Address is invalid value."},
        {"Start + Length past the device", {{2000, 2047, 49}}, false, 553, "Partition Length is invalid value."},
        {"End = the device's blocks", {{2000, 2048, 10}}, true, 32, "assert failed: endPart<m_dev_blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSgTable(c.table);
        if (!c.at_scan) {
            const auto e = Raised([&] { Build(244); });
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, c.code);
            EXPECT_EQ(e->message, c.message);
        } else {
            ASSERT_NE(Build(244), nullptr);
            const auto e = Raised([&] { ReportScan({}); });
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, c.code);
            EXPECT_EQ(e->message, c.message);
        }
        Destroy();
    }
    // Every one of the 64 partition features is required.
    SetSgTable({{0, 99, 90}});
    host().RemoveFeature("QMP Partition 16 Attribute");
    const auto e = Raised([&] { Build(244); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "Missing parameter: QMP Partition 16 Attribute");
}
