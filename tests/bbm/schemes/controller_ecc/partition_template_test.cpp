// The controller-ECC partition template, through each scheme built on it:
// the partition checks in their order, the job list, the maps (the partition
// walk and the two table copies of the last partition), the socket
// rejections, the special-mark list, the settings it refuses, and the scan
// hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bbm/schemes/controller_ecc/ControllerEccPartition.h"
#include "support/EccTemplateFixture.h"
#include "support/SchemeChecks.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
using Phys = std::array<unsigned long, 4>;

class EccTemplate : public EccTemplateTest, public ::testing::WithParamInterface<uint32_t> {};

} // namespace

// Each used partition is checked as it is read, in this order; the first
// check a partition fails names the fault.
TEST_P(EccTemplate, ChecksEachPartitionInOrder)
{
    struct Case {
        const char* name;
        std::vector<PartitionBounds> table;
        const char* message; // null: accepted
    };
    const Case cases[] = {
        {"End past the device", {{0, 2049, 10}}, "Partition End Address exceeds device size."},
        {"End past the device and below Start", {{3000, 2049, 1}}, "Partition End Address exceeds device size."},
        {"End below Start", {{10, 5, 0}}, "Partition Start address exceeds end address."},
        {"End below Start and Length too large", {{10, 5, 100}}, "Partition Start address exceeds end address."},
        {"Length above the size", {{0, 9, 11}}, "Partition length exceeds partition size."},
        {"Start on the End before it", {{0, 9, 5}, {9, 20, 5}}, "Partition overlap."},
        {"slot 2 after an unused slot 1", {{kNone, kNone, kNone}, {10, 20, 5}}, "Partition overlap."},
        {"End equal to the block count", {{0, 2048, 10}}, nullptr},
        {"Length equal to the size", {{0, 9, 10}, {10, 29, 20}}, nullptr},
        {"Start set, End not: not checked", {{5, kNone, 3}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTable(c.table);
        host().SetFeature("BBT Enabled", 1);
        const auto e = Raised([&] { Build(GetParam()); });
        if (c.message == nullptr) {
            EXPECT_FALSE(e) << e->describe();
        } else {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->message, c.message);
        }
        Destroy();
    }
}

// Table off, every block leaves job list 1, then the first Length blocks of
// each partition come back; table on, the last partition's top Length
// blocks instead, from its End down. One commit.
TEST_P(EccTemplate, SelectsThePartitionsData)
{
    struct Case {
        const char* name;
        uint32_t bbt;
        std::vector<PartitionBounds> table;
        std::vector<uint32_t> selected; // in the order they are selected
    };
    const Case cases[] = {
        {"table off", 1, {{2, 9, 5}, {20, 29, 3}}, Concat({Range(2, 6), Range(20, 22)})},
        {"table on", 0, {{2, 9, 5}, {2040, 2047, 3}}, Concat({Range(2, 6), {2047, 2046, 2045}})},
        {"table on, only the table partition", 0, {{2044, 2047, 2}}, {2047, 2046}},
        {"table off, no partition", 1, {}, {}},
        {"data past the device are not asked for", 1, {{2046, 2048, 3}}, {2046, 2047}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host().SelectAll(1, true);
        SetTable(c.table);
        host().SetFeature("BBT Enabled", c.bbt);
        const size_t sets = host().SectorSets().size();
        const size_t commits = host().SectorCommits().size();
        ASSERT_NE(Build(GetParam()), nullptr);
        const std::vector<sim::SectorSelRecord> made(host().SectorSets().begin() + sets, host().SectorSets().end());
        ASSERT_EQ(made.size(), 2048 + c.selected.size());
        for (uint32_t b = 0; b < 2048; ++b)
            EXPECT_TRUE(made[b].list == 1 && made[b].sector == b && made[b].selected == 0) << b;
        for (size_t k = 0; k < c.selected.size(); ++k)
            EXPECT_TRUE(made[2048 + k].list == 1 && made[2048 + k].sector == c.selected[k] &&
                        made[2048 + k].selected == 1)
                << k;
        EXPECT_EQ(host().SectorCommits().size() - commits, 1u);
        EXPECT_EQ(scheme()->NumBlocksProgGet(), 2048u);
        EXPECT_EQ(scheme()->NumBlocksReadGet(), 2048u);
        Destroy();
    }
}

// The partition walk: bad blocks at a partition's start, a run of bad
// blocks skipped as one, data behind End for blocks the selection left out;
// blocks outside the partitions on themselves. (Partitions 0-9 with 5 and
// 10-29 with 10, socket index 0 with bad blocks 0, 1, 12, 13, 14.)
TEST_P(EccTemplate, SkipsEachSocketsBadBlocksInsideEachPartition)
{
    SetTable({{0, 9, 5}, {10, 29, 10}});
    host().SetFeature("BBT Enabled", 1);
    ASSERT_NE(Build(GetParam()), nullptr);
    EXPECT_FALSE(ReportScan({{{0, 1, 12, 13, 14}, {}, {}, {}}}));
    const std::pair<unsigned long, unsigned long> moves[] = {{0, 2}, {4, 6}, {7, 9}, {8, 10}, {10, 10},
                                                             {11, 11}, {12, 15}, {19, 22}, {30, 30}, {2047, 2047}};
    for (auto [logical, physical] : moves) {
        const Phys phys = Translate(logical);
        EXPECT_EQ(phys[0], physical) << logical;
        EXPECT_EQ(phys[1], logical) << logical;
    }
    EXPECT_EQ(Ecc()->m_dwPartBadBlks[0][0], 2u);
    EXPECT_EQ(Ecc()->m_dwPartBadBlks[0][1], 3u);
    // Only the framework's own check reports the socket (block 0 bad).
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x1}));
    EXPECT_TRUE(LinesWith(host().EventLog(), "Not enough").empty());
    EXPECT_TRUE(Logged("SKT:4, Blocks mapped 0 --> 2"));
    EXPECT_TRUE(Logged("SKT:4, Blocks mapped 14 --> 17"));
    EXPECT_TRUE(Logged("  4 1   10   29   10    3"));
}

// As many bad blocks as the reserve (Size - Length) pass; one more fails the
// socket, mapping goes on, and a host that refuses stops the job.
TEST_P(EccTemplate, RejectsASocketShortOfGoodBlocks)
{
    SetTable({{0, 9, 7}, {10, 19, 10}});
    host().SetFeature("BBT Enabled", 1);
    ASSERT_NE(Build(GetParam()), nullptr);
    EXPECT_FALSE(ReportScan({{{1, 2, 3}, {}, {1, 2, 3, 4}, {}}}));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x4}));
    EXPECT_EQ(LinesWith(host().EventLog(), "Not enough"),
              (std::vector<std::string>{"Not enough blocks in partition 0 on DUT2 \n"}));
    EXPECT_EQ(Translate(6)[2], 10u);

    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{{}, {10}, {}, {}}}));
}

TEST_P(EccTemplate, AnEndOnTheBlockCountIsCaughtWhenTheBlocksAreMapped)
{
    SetTable({{0, 2048, 10}});
    host().SetFeature("BBT Enabled", 1);
    ASSERT_NE(Build(GetParam()), nullptr);
    const auto e = Raised([&] { ReportScan({}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->message, "assert failed: endPart<m_dev_blocks");
}

// With the table on, the main copy (logical 2047) goes to the highest good
// block of the last partition, the mirror (logical 2046) to the next good
// block below it; the other blocks of the partition stay on themselves. A
// socket without two good blocks for the copies, or whose selected table
// blocks would land on a bad block or on a block already taken, fails.
TEST_P(EccTemplate, PutsTheTwoCopiesOnTheHighestGoodBlocksOfTheLastPartition)
{
    struct Case {
        const char* name;
        PartitionBounds table_partition;
        std::vector<uint32_t> bad; // on socket index 1
        uint32_t main, mirror;     // 0: rejected
        const char* moved;         // the line posted, or null
    };
    const Case cases[] = {
        {"both top blocks good", {2040, 2047, 2}, {}, 2047, 2046, nullptr},
        {"top block bad", {2040, 2047, 2}, {2047}, 2046, 2045, "Mapped socket: 3  BB/PP-table blocks to: 2046 "},
        {"second block bad", {2040, 2047, 2}, {2046}, 2047, 2045, nullptr},
        {"both bad", {2040, 2047, 2}, {2046, 2047}, 2045, 2044, "Mapped socket: 3  BB/PP-table blocks to: 2045 "},
        {"no two good blocks", {2045, 2047, 1}, {2045, 2047}, 0, 0, nullptr},
        {"the mirror on a selected block", {2040, 2047, 3}, {2047}, 0, 0,
         "Mapped socket: 3  BB/PP-table blocks to: 2046 "},
        {"a selected block bad", {2040, 2047, 3}, {2045}, 0, 0, nullptr},
        {"data below the copies good", {2040, 2047, 3}, {2041}, 2047, 2046, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTable({{0, 1999, 1990}, c.table_partition});
        host().SetFeature("BBT Enabled", 0);
        ASSERT_NE(Build(GetParam()), nullptr);
        const size_t reports = host().MisCompares().size();
        host().ClearEventLog();
        EXPECT_FALSE(ReportScan({{{}, c.bad, {}, {}}}));
        const std::vector<sim::MisCompareRecord> made(host().MisCompares().begin() + reports,
                                                      host().MisCompares().end());
        const auto too_many = LinesWith(host().EventLog(), "Too many bad");
        if (c.main == 0) {
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(made[0].op, AlgorithmTypes::READ);
            EXPECT_EQ(made[0].socket_mask, 0x2);
            EXPECT_EQ(made[0].address, c.bad.size());
            EXPECT_EQ(made[0].data, 0x4444u);
            EXPECT_EQ(too_many, (std::vector<std::string>{"Too many bad (" + std::to_string(c.bad.size()) +
                                                          ") blocks in partition 1 on DUT3"}));
        } else {
            EXPECT_TRUE(made.empty());
            EXPECT_TRUE(too_many.empty());
            EXPECT_EQ(Translate(2047)[1], c.main);
            EXPECT_EQ(Translate(2046)[1], c.mirror);
            EXPECT_EQ(Translate(2047)[0], 2047u);
            EXPECT_EQ(Translate(2046)[0], 2046u);
        }
        EXPECT_EQ(LinesWith(host().EventLog(), "Mapped socket").size(), c.moved ? 1u : 0u);
        if (c.moved) {
            EXPECT_TRUE(Logged(c.moved));
        }
        Destroy();
    }
}

// The table partition counts against its reserve as every partition does:
// more bad blocks than Size - Length report the socket as short of blocks,
// and the data that then land on a bad block report it for the table area.
TEST_P(EccTemplate, ATableAreaShortOfItsReserveIsReportedAsAnyPartition)
{
    SetTable({{0, 1999, 1990}, {2040, 2047, 6}});
    host().SetFeature("BBT Enabled", 0);
    ASSERT_NE(Build(GetParam()), nullptr);
    host().ClearEventLog();
    EXPECT_FALSE(ReportScan({{{}, {2041, 2042, 2043}, {}, {}}}));
    ASSERT_EQ(host().MisCompares().size(), 2u);
    const sim::MisCompareRecord& shortage = host().MisCompares()[0];
    EXPECT_EQ(shortage.socket_mask, 0x2);
    EXPECT_EQ(shortage.address, 0u);
    EXPECT_EQ(shortage.data, 1u);
    const sim::MisCompareRecord& table = host().MisCompares()[1];
    EXPECT_EQ(table.socket_mask, 0x2);
    EXPECT_EQ(table.address, 3u);
    EXPECT_EQ(table.data, 0x4444u);
    EXPECT_EQ(LinesWith(host().EventLog(), "Not enough"),
              (std::vector<std::string>{"Not enough blocks in partition 1 on DUT3 \n"}));
    EXPECT_EQ(LinesWith(host().EventLog(), "Too many bad"),
              (std::vector<std::string>{"Too many bad (3) blocks in partition 1 on DUT3"}));
}

TEST_P(EccTemplate, AOneBlockTablePartitionFailsEverySocket)
{
    SetTable({{0, 99, 90}, {2047, 2047, 1}});
    host().SetFeature("BBT Enabled", 0);
    ASSERT_NE(Build(GetParam()), nullptr);
    EXPECT_FALSE(ReportScan({}));
    ASSERT_EQ(host().MisCompares().size(), 4u);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(host().MisCompares()[s].socket_mask, 1u << s);
        EXPECT_EQ(host().MisCompares()[s].data, 0x4444u);
        EXPECT_TRUE(Logged("Too many bad (0) blocks in partition 1 on DUT" + std::to_string(4 - s)));
    }
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({}));
}

// 64 entries, 15 at the last. 8-bit bus: the usual mark at entry 5 on
// 512-byte pages and at entry 0 on larger ones, never both; 16-bit bus: the
// QMP rule.
TEST_P(EccTemplate, BuildsTheSpecialMarkList)
{
    struct Case {
        const char* name;
        SchemeGeometry g;
        std::vector<std::pair<const char*, uint32_t>> features;
        std::vector<std::pair<uint32_t, uint16_t>> codes; // entry, code (other entries below 63: 0)
    };
    const Case cases[] = {
        {"8 bits, 2048-byte pages", {}, {}, {{0, 3}}},
        {"8 bits, 512-byte pages", Geometry(8, 512, 16), {}, {{5, 3}}},
        {"8 bits, marker offset 7",
         {},
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 7}},
         {{0, 3}, {7, 3}}},
        {"16 bits, 256-word pages", Geometry(16, 256, 8), {}, {{0, 1}, {5, 1}}},
        {"16 bits, masks 2",
         Geometry(16, 1024, 64),
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 3}, {"Bad Block Mark Masks", 2}},
         {{0, 5}, {3, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTable({{0, 9, 5}});
        host().SetFeature("BBT Enabled", 1);
        for (auto [name, value] : c.features)
            host().SetFeature(name, value);
        ASSERT_NE(Build(GetParam(), c.g), nullptr);
        EXPECT_EQ(scheme()->HasSpecialBBmark(), 1);
        const uint16_t* list = scheme()->GetSpecialBBmark();
        ASSERT_NE(list, nullptr);
        std::vector<uint16_t> expected(64, 0);
        expected[63] = 15;
        for (auto [entry, code] : c.codes)
            expected[entry] = code;
        EXPECT_EQ(std::vector<uint16_t>(list, list + 64), expected);
        Destroy();
        for (auto [name, value] : c.features)
            host().SetFeature(name, 0);
    }
}

// Settings the template cannot take are refused at Initialize.
TEST_P(EccTemplate, RefusesWhatItCannotLayOut)
{
    struct Case {
        const char* name;
        std::vector<PartitionBounds> table;
        std::vector<std::pair<const char*, uint32_t>> features;
        SchemeGeometry g;
        const char* message;
    };
    const Case cases[] = {
        {"BBT Enabled 2", {{0, 9, 5}}, {{"BBT Enabled", 2}}, {},
         "BBT Enabled 2 is neither 0 (table on) nor 1 (table off)"},
        {"marker offset on the end code",
         {{0, 9, 5}},
         {{"BBT Enabled", 1}, {"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}},
         {},
         "Bad Block Marker Offset 63 is not below 63, the end of the special bad block mark list"},
        {"table on without a partition", {}, {{"BBT Enabled", 0}}, {},
         "BBT Enabled is 0, but no partition is configured to hold the bad block table"},
        {"a bus neither 8 nor 16 bits wide", {{0, 9, 5}}, {{"BBT Enabled", 1}}, Geometry(32, 512, 32),
         "device data width specified nither 16 nor 8!?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTable(c.table);
        for (auto [name, value] : c.features)
            host().SetFeature(name, value);
        const auto e = Raised([&] { Build(GetParam(), c.g); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, c.message);
        Destroy();
        for (auto [name, value] : c.features)
            host().SetFeature(name, 0);
    }
}

// Without "BBT Enabled" there is no table: the last partition is mapped and
// selected as any other.
TEST_P(EccTemplate, NoTableWhenBbtEnabledIsAbsent)
{
    SetTable({{0, 9, 5}, {2040, 2047, 2}});
    ASSERT_NE(Build(GetParam()), nullptr);
    EXPECT_EQ(Ecc()->m_dwBbtEnabled, 1u);
    EXPECT_TRUE(host().Selected(1, 2040));
    EXPECT_FALSE(host().Selected(1, 2047));
    EXPECT_FALSE(ReportScan({{{2040}, {}, {}, {}}}));
    EXPECT_EQ(Translate(2040)[0], 2041u);
}

TEST_P(EccTemplate, TranslatesOnlyTheDevicesBlocks)
{
    SetTable({{0, 9, 5}});
    ASSERT_NE(Build(GetParam()), nullptr);
    const auto e = Raised([&] { Translate(2048); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 552u);
    EXPECT_EQ(e->message, "Wrong Block # Passed In");
}

// Table style that never reports: the four top blocks' page 0 are asked
// for, the first read ends the reading, and no information comes back.
// Nothing is programmed first; the pre-program block names the main copy.
TEST_P(EccTemplate, TableStyleScanHooksReportNothing)
{
    SetTable({{0, 9, 5}, {2040, 2047, 2}});
    host().SetFeature("BBT Enabled", 0);
    ASSERT_NE(Build(GetParam()), nullptr);
    BadBlockMgr* s = scheme();
    EXPECT_EQ(s->BB_QueryStyle(), 2);
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    EXPECT_EQ(Ecc()->m_TableFoundMask, 0xFFFFFFFFu);
    EXPECT_EQ(s->BB_TableGetNumPages(), 4);
    for (int i = 0; i < 4; ++i) {
        int page = -1, blk = -1;
        EXPECT_EQ(s->BB_TableQueryPage(i, page, blk), 1);
        EXPECT_EQ(blk, 2044 + i);
        EXPECT_EQ(page, 0);
    }
    int page = -1, blk = -1;
    EXPECT_EQ(s->BB_TableQueryPage(4, page, blk), 0);
    EXPECT_EQ(s->BB_TableAnalyzeResult(0, nullptr), 0);
    std::vector<unsigned char> info(2048, 0xAB);
    EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 0);

    EXPECT_EQ(s->GetNumBlocksPreProg(), 0u);
    ReportScan({{{2047}, {}, {}, {}}});
    unsigned long phys[4] = {};
    EXPECT_EQ(s->GetPreProgBlock(0, phys), 2047);
    EXPECT_EQ(phys[0], 2046u);
    EXPECT_TRUE(Logged("PreProgram (BB-table) Block # 2047 "));
}

INSTANTIATE_TEST_SUITE_P(Schemes, EccTemplate, ::testing::ValuesIn(kEccTemplateIds),
                         [](const auto& info) { return "Id" + std::to_string(info.param); });
