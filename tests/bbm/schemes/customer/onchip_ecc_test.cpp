// "MPF IECC" (257) and "Skip with mixed ECC" (259): the on-chip ECC boundary
// each answers, 257's partition table, maps, listings and refusals, and
// jobs on four sockets in which each programmed block gets the on-chip ECC
// state its logical block asks for.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "support/PartitionFixture.h"
#include "support/PartitionTables.h"
#include "support/SchemeChecks.h"
#include "support/SchemeJobFixture.h"

namespace {

using Phys = std::array<unsigned long, 4>;

class OnChipEcc : public PartitionSchemeTest {
protected:
    bool Logged(const std::string& line) { return !LinesWith(host().EventLog(), line).empty(); }
};

} // namespace

// 257: below "Internal ECC Starting Block #" 0, from it on 15; without the
// feature the boundary is the device's end. 259: from the start of
// partition 2 on 15, and 0 everywhere while it is unused.
TEST_F(OnChipEcc, AnswersTheStateOfEachBlockByItsBoundary)
{
    struct Case {
        const char* name;
        uint32_t id;
        std::vector<PartitionBounds> table;
        int boundary_feature; // -1: absent
        std::vector<std::pair<int, int>> answers;
        const char* banner;
    };
    const Case cases[] = {
        {"257 at 100", 257, {{0, 99, 90}, {100, 199, 50}}, 100, {{0, 0}, {99, 0}, {100, 15}, {2047, 15}},
         "BBMgr_MPF_IECC was built on Jan 30 2017 23:59:20  Int. ECC Block# :100 dbg:1"},
        {"257 without the feature", 257, {{0, 99, 90}}, -1, {{0, 0}, {2047, 0}},
         "BBMgr_MPF_IECC was built on Jan 30 2017 23:59:20  Int. ECC Block# :2048 dbg:1"},
        {"259 with partition 2 at 40", 259, {{0, 39, 30}, {40, 99, 50}}, -1, {{39, 0}, {40, 15}, {2047, 15}}, nullptr},
        {"259 with partition 2 unused", 259, {{0, 39, 30}}, -1, {{0, 0}, {40, 0}, {2047, 0}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTable(c.table);
        if (c.boundary_feature >= 0)
            host().SetFeature("Internal ECC Starting Block #", uint32_t(c.boundary_feature));
        else
            host().RemoveFeature("Internal ECC Starting Block #");
        ASSERT_NE(Build(c.id), nullptr);
        for (const auto& [blk, state] : c.answers)
            EXPECT_EQ(scheme()->QueryExpOnChipECCState(blk), state) << blk;
        if (c.banner) {
            EXPECT_TRUE(Logged(c.banner));
        }
        EXPECT_EQ(scheme()->HasSpecialBBmark(), c.id == 257 ? 1 : 0);
        Destroy();
    }
}

// 257: the partitions' data selected up to the last used partition, bad
// blocks skipped inside them, every other block on itself, 552 past the
// device; after the scan the partition table of each active socket and the
// block each bad block's logical block went to.
TEST_F(OnChipEcc, IeccMapsOutsideBlocksToThemselvesAndListsThePartitions)
{
    SetTable({{0, 99, 90}, {100, 199, 50}});
    host().SetSocketActive(2, false);
    ASSERT_NE(Build(257), nullptr);
    EXPECT_EQ(Deselected(), Concat({Range(90, 99), Range(150, 2047)}));
    host().ClearEventLog();
    EXPECT_FALSE(ReportScan({{{}, {}, {105}, {5, 300}}}));
    EXPECT_EQ(Translate(5), (Phys{5, 5, 5, 6}));
    EXPECT_EQ(Translate(105), (Phys{105, 105, 106, 105}));
    EXPECT_EQ(Translate(300), (Phys{300, 300, 300, 300}));
    EXPECT_EQ(Translate(2047), (Phys{2047, 2047, 2047, 2047}));
    const auto e = Raised([&] { Translate(2048); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 552u);
    EXPECT_EQ(e->message, "Wrong Block # Passed In");
    // Socket 2 (index 2) takes no part: its table is not listed.
    const std::vector<std::string> expected = {
        "Skt P StartB EndB Size BB", "  1 0    0   99   90    1", "  1 1  100  199   50    0",
        "Skt P StartB EndB Size BB", "  3 0    0   99   90    0", "  3 1  100  199   50    0",
        "Skt P StartB EndB Size BB", "  4 0    0   99   90    0", "  4 1  100  199   50    0",
        "SKT:1, Blocks mapped 5 --> 6", "SKT:1, Blocks mapped 300 --> 300", "SKT:2, Blocks mapped 105 --> 106",
    };
    std::vector<std::string> listed;
    for (const std::string& l : host().EventLog())
        if (l.rfind("Skt P", 0) == 0 || l.rfind("  ", 0) == 0 || l.rfind("SKT:", 0) == 0)
            listed.push_back(l);
    EXPECT_EQ(listed, expected);
}

// 257's table checks as each partition is read, a used partition without
// an End among them; a short partition fails the socket, a refusal stops
// the job.
TEST_F(OnChipEcc, IeccRefusesBrokenTables)
{
    struct Case {
        const char* name;
        std::vector<PartitionBounds> table;
        const char* message;
    };
    const Case cases[] = {
        {"End past the device", {{0, 2049, 10}}, "Partition End Address exceeds device size."},
        {"a used partition without an End", {{0, 0xFFFFFFFF, 10}}, "Partition End Address exceeds device size."},
        {"End below Start", {{100, 99, 0}}, "Partition Start address exceeds end address."},
        {"Length above the size", {{0, 9, 11}}, "Partition length exceeds partition size."},
        {"overlap", {{0, 99, 90}, {99, 199, 50}}, "Partition overlap."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTable(c.table);
        const auto e = Raised([&] { Build(257); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, c.message);
        Destroy();
    }
    SetTable({{0, 9, 9}});
    ASSERT_NE(Build(257), nullptr);
    EXPECT_FALSE(ReportScan({{{3, 4}, {}, {}, {}}}));
    EXPECT_TRUE(Logged("Not enough blocks in partition 0 on DUT4 \n"));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x1}));
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{{3, 4}, {}, {}, {}}}));
}

// ---------------------------------------------------------------------------
// Jobs
// ---------------------------------------------------------------------------

namespace {

class OnChipEccJob : public SchemeJobTest {};

} // namespace

// Four sockets of 32 blocks, partition 1 = 0-15 with 12 of data, 2 = 16-31
// with 12, the boundary at 16 (257's feature, 259's partition 2); bad blocks
// on both sides of it. Each programmed block has the image and the state of
// its logical block.
TEST_F(OnChipEccJob, EachBlockIsProgrammedWithItsLogicalBlocksEccState)
{
    const std::array<std::set<uint32_t>, 4> bad = {{{}, {15}, {16, 17}, {3, 20}}};
    for (const uint32_t id : {257u, 259u}) {
        SCOPED_TRACE(id);
        ClearExpectations();
        UseGeometry(32, 4);
        for (int s = 0; s < 4; ++s)
            for (uint32_t b : bad[size_t(s)])
                FactoryBad(s, {b});
        SetQmpTable(host(), {{0, 15, 12}, {16, 31, 12}});
        const Bytes image = MakeImage(id);
        sim::job::JobSpec spec = JobOf(id);
        spec.features = {{"Internal ECC Starting Block #", 16}};
        TraceProgram(spec);
        const sim::job::JobResult r = RunJobOf(spec, image);
        ExpectPassed(r);
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE("socket index " + std::to_string(s));
            std::map<uint32_t, std::set<bool>> want;
            for (const std::array<uint32_t, 2> run : {std::array<uint32_t, 2>{0, 0}, {16, 16}}) {
                uint32_t at = run[0];
                for (uint32_t l = run[1]; l < run[1] + 12; ++l, ++at) {
                    while (bad[size_t(s)].count(at))
                        ++at;
                    ExpectImageBlock(s, at, image, l);
                    want[at] = {l >= 16};
                }
            }
            EXPECT_EQ(ProgramEccStates(s), want);
        }
        ExpectOtpPages(image);
        ExpectDevices();
    }
}

// 257 answers the table style but reads and finds nothing: with "bad block
// detection" 1 the scan fails every socket, with 2 the engine reads the
// marks.
TEST_F(OnChipEccJob, IeccTableStyleLeavesTheScanToTheDetectionLevel)
{
    UseGeometry(32, 4);
    FactoryBad(1, {6});
    SetQmpTable(host(), {{0, 15, 12}, {16, 31, 12}});
    const Bytes image = MakeImage(257);
    sim::job::JobSpec spec = JobOf(257);
    spec.features = {{"bad block detection", 1}};
    sim::job::JobResult r = RunJobOf(spec, image);
    const sim::job::OperationResult* up = r.Find(sim::job::Operation::PowerUp);
    ASSERT_NE(up, nullptr);
    ASSERT_EQ(up->reports.size(), 1u) << Describe(r);
    EXPECT_EQ(up->reports[0].op, AlgorithmTypes::BADBLOCKINFO);
    EXPECT_EQ(up->reports[0].socket_mask, 0xF);

    spec.features = {{"bad block detection", 2}};
    r = RunJobOf(spec, image);
    ExpectPassed(r);
    EXPECT_FALSE(LinesWith(r.event_log, "Use BBMARK_DEFAULT BB mark style As error met").empty());
    EXPECT_FALSE(LinesWith(r.event_log, "SKT:3, Blocks mapped 6 --> 7").empty());
}
