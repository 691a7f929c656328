// Whole jobs of the QMP partition engine and its family through the job
// layer, on four sockets of 32 blocks: each scheme's table, the blocks
// without image data left out of the job, each partition's data skipping
// each socket's own bad blocks, the read of every logical block, and a
// partition short of good blocks.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/PartitionJobFixture.h"

namespace {

struct FamilyCase {
    uint32_t id;
    const char* prefix;
};
void PrintTo(const FamilyCase& c, std::ostream* os) { *os << "ID " << c.id; }

class QmpFamilyJob : public PartitionJobTest, public ::testing::WithParamInterface<FamilyCase> {};

// Partition 1 = blocks 0-15 with 12 of data, partition 2 = 16-27 with 10,
// the rest unused. Socket index 0 has bad block 3, socket index 1 blocks 2
// and 5 (both in partition 1), socket index 2 block 17 (in partition 2),
// socket index 3 block 30 (outside every partition).
TEST_P(QmpFamilyJob, EachSocketHoldsEachPartitionsDataAroundItsBadBlocks)
{
    const FamilyCase& c = GetParam();
    FactoryBad(0, {3});
    FactoryBad(1, {2, 5});
    FactoryBad(2, {17});
    FactoryBad(3, {30});
    SetQmpTable(host(), {{0, 15, 12}, {16, 27, 10}}, c.prefix);
    const auto image = MakeImage(c.id);
    ExpectPassed(RunJob(image, c.id));
    EXPECT_EQ(Deselected(), (std::vector<uint32_t>{12, 13, 14, 15, 26, 27, 28, 29, 30, 31}));

    Layout layout = EmptyLayout();
    PlaceRun(layout, 0, 0, 12, 16);
    PlaceRun(layout, 16, 16, 10, 28);
    ExpectDevices(image, layout);
    // Logical 3 lands on 4 on socket index 0, logical 4 on 6 on socket
    // index 1.
    EXPECT_EQ(layout[0].block[4], 3);
    EXPECT_EQ(layout[1].block[6], 4);
    EXPECT_EQ(layout[1].block[13], 11);
    // The read walks every logical block: the data read back where the
    // image has them, the blocks outside every partition are left out.
    ExpectReadBack(image, ReadPlan(layout, {28, 29, 30, 31}));
}

INSTANTIATE_TEST_SUITE_P(Schemes, QmpFamilyJob,
                         ::testing::Values(FamilyCase{26, "QMP"}, FamilyCase{296, "QMP"}, FamilyCase{231, "QMP"},
                                           FamilyCase{217, "QMP"}, FamilyCase{105, "QMP"}, FamilyCase{283, "MMP"}),
                         [](const auto& info) { return "Id" + std::to_string(info.param.id); });

class QmpShortPartitionJob : public PartitionJobTest {
protected:
    // The layout above on devices that allow six bad blocks; socket index 2
    // (socket 2) has five in partition 1, whose reserve is four.
    void SetUpShortSocket()
    {
        UseGeometry(32, 6);
        FactoryBad(0, {3});
        FactoryBad(2, {1, 4, 6, 8, 10});
        SetQmpTable(host(), {{0, 15, 12}, {16, 27, 10}});
    }
};

TEST_F(QmpShortPartitionJob, AnAcceptedRejectionFailsTheSocketAndTheOthersAreProgrammed)
{
    SetUpShortSocket();
    const auto image = MakeImage(21);
    const sim::job::JobResult r = RunJob(image, 26);
    EXPECT_TRUE(Logged("Not enough blocks in partition 0 on SKT 2 \n"));
    ExpectRejectedAtPowerUp(r, 2, AlgorithmTypes::READ, 1); // 6: a rejected bad-block list

    Layout layout = EmptyLayout();
    PlaceRun(layout, 0, 0, 12, 16);
    PlaceRun(layout, 16, 16, 10, 28);
    KeptSocket(layout, 2); // out of the job from power-up on
    ExpectDevices(image, layout);
    ReadPlanT plan = ReadPlan(layout, {28, 29, 30, 31});
    plan[2].clear();
    ExpectReadBack(image, plan);
}

TEST_F(QmpShortPartitionJob, ARefusedRejectionStopsTheJob)
{
    SetUpShortSocket();
    sim::job::JobSpec spec;
    spec.refuse_failures = true;
    const auto image = MakeImage(21);
    const sim::job::JobResult r = RunJob(image, 26, spec);
    ExpectStoppedAtPowerUp(r, 2);
    EXPECT_TRUE(Logged("Not enough blocks in partition 0 on SKT 2 \n"));
    // Nothing was written to any device.
    Layout layout = EmptyLayout();
    for (int s = 0; s < 4; ++s)
        KeptSocket(layout, s);
    ExpectDevices(image, layout);
}

class QmpFullSizeJob : public PartitionJobTest {};

// The device's 2048 blocks: partition 1 = blocks 0-119 with 100 of data,
// partition 2 = 120-399 with 200, the rest unused; socket index 1 has bad
// blocks 3 and 4. The job runs over the blocks around the partitions' edges.
TEST_F(QmpFullSizeJob, TheTwoPartitionLayoutOnTheWholeDevice)
{
    UseGeometry(2048, 40);
    FactoryBad(1, {3, 4});
    host().SetFeature("Bad block handling type", 26);
    SetQmpTable(host(), {{0, 119, 100}, {120, 399, 200}});
    StartJob();
    std::vector<uint32_t> deselected;
    for (uint32_t b = 0; b < 2048; ++b)
        if (!host().Selected(1, b))
            deselected.push_back(b);
    std::vector<uint32_t> expected;
    for (uint32_t b = 100; b < 120; ++b)
        expected.push_back(b);
    for (uint32_t b = 320; b < 2048; ++b)
        expected.push_back(b);
    EXPECT_EQ(deselected, expected);
    EXPECT_EQ(host().SectorCommits().size(), 16u);

    // Logical block ranges: the start of partition 1, its last data blocks
    // with its reserve and the start of partition 2, the end of partition
    // 2's data.
    const std::vector<std::pair<uint32_t, uint32_t>> ranges = {{0, 6}, {96, 29}, {316, 4}};
    const uint64_t block_bytes = BlockBytes();
    EraseAndProgramRanges(ranges);

    // Socket index 1: logical 3 on 5 and 99 on 101; identity elsewhere.
    auto physical = [](int s, uint32_t logical) {
        if (s != 1 || logical >= 120)
            return logical;
        return logical < 3 ? logical : logical + 2;
    };
    std::vector<std::vector<bool>> written(4, std::vector<bool>(2048, false));
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        for (const auto& [first, count] : ranges)
            for (uint32_t l = first; l < first + count; ++l) {
                if (l >= 100 && l < 120)
                    continue; // reserve
                const uint32_t b = physical(s, l);
                written[size_t(s)][b] = true;
                for (uint32_t p = 0; p < PagesPerBlock(); ++p)
                    ASSERT_EQ(device(s).ArrayPage(b, p), GeneratedPage(l, p)) << "logical " << l << " page " << p;
            }
        for (uint32_t b = 0; b < 2048; ++b) {
            if (written[size_t(s)][b] || (s == 1 && (b == 3 || b == 4)))
                continue;
            for (uint32_t p = 0; p < PagesPerBlock(); ++p)
                ASSERT_TRUE(device(s).PageErased(b, p)) << "block " << b << " page " << p;
        }
    }
    EXPECT_EQ(physical(1, 3), 5u);
    EXPECT_EQ(physical(1, 99), 101u);

    // Each socket reads the data back where the image has them; logical
    // blocks 400 and 401 have no physical block and are left out.
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        SelectReadSocket(s);
        for (const auto& [first, count] : {std::pair<uint32_t, uint32_t>{0, 6}, {96, 4}, {120, 5}, {316, 4}}) {
            std::vector<uint8_t> read(size_t(count) * block_bytes, 0x00);
            ImagePageInfo w = WindowOverBlocks(read, first, count);
            EXPECT_EQ(Result(driver().Read(w)), 0);
            EXPECT_TRUE(read == GeneratedBlocks(first, count)) << "blocks from " << first;
        }
        std::vector<uint8_t> read(2 * block_bytes, 0x00);
        ImagePageInfo w = WindowOverBlocks(read, 400, 2);
        EXPECT_EQ(Result(driver().Read(w)), 0);
        EXPECT_TRUE(read == std::vector<uint8_t>(2 * block_bytes, 0x00));
    }
    Finish();
    EXPECT_TRUE(host().MisCompares().empty());
}

} // namespace
