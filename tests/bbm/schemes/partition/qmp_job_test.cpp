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

} // namespace
