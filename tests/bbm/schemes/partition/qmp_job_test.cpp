// Whole jobs of the QMP partition engine and its family on four sockets of
// 32 blocks: each scheme's table, the blocks without image data left out of
// the job, each partition's data skipping each socket's own bad blocks, the
// read of every logical block, and a partition short of good blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PartitionJobFixture.h"

namespace {

struct FamilyCase {
    uint32_t id;
    const char* prefix;
};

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
    host().SetFeature("Bad block handling type", c.id);
    SetQmpTable(host(), {{0, 15, 12}, {16, 27, 10}}, c.prefix);
    StartJob();
    EXPECT_EQ(Deselected(), (std::vector<uint32_t>{12, 13, 14, 15, 26, 27, 28, 29, 30, 31}));

    const auto image = MakeImage(c.id);
    RunJob(image);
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
    Finish();
    ExpectNoReports();
}

INSTANTIATE_TEST_SUITE_P(Schemes, QmpFamilyJob,
                         ::testing::Values(FamilyCase{26, "QMP"}, FamilyCase{296, "QMP"}, FamilyCase{231, "QMP"},
                                           FamilyCase{217, "QMP"}, FamilyCase{105, "QMP"}, FamilyCase{283, "MMP"}),
                         [](const auto& info) { return "Id" + std::to_string(info.param.id); });

class QmpShortPartitionJob : public PartitionJobTest {
protected:
    // The layout above on devices that allow six bad blocks; socket index 2
    // has five in partition 1, whose reserve is four.
    void SetUpShortSocket()
    {
        UseGeometry(32, 6);
        FactoryBad(0, {3});
        FactoryBad(2, {1, 4, 6, 8, 10});
        host().SetFeature("Bad block handling type", 26);
        SetQmpTable(host(), {{0, 15, 12}, {16, 27, 10}});
    }
};

TEST_F(QmpShortPartitionJob, AnAcceptedRejectionFailsTheSocketAndTheOthersAreProgrammed)
{
    SetUpShortSocket();
    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptSwitchOff);
    StartJob();
    EXPECT_TRUE(Logged("Not enough blocks in partition 0 on SKT 2 \n"));
    ASSERT_EQ(host().MisCompares().size(), 1u);
    const auto& r = host().MisCompares()[0];
    EXPECT_EQ(r.op, AlgorithmTypes::DEV_OP_E(6));
    EXPECT_EQ(r.socket_mask, 0x4);
    EXPECT_EQ(r.address, 0u);
    EXPECT_EQ(r.data, 1u);

    const auto image = MakeImage(21);
    RunJob(image);
    Layout layout = EmptyLayout();
    PlaceRun(layout, 0, 0, 12, 16);
    PlaceRun(layout, 16, 16, 10, 28);
    layout[2].block.assign(Blocks(), kErased); // out of the job: nothing written
    ExpectDevices(image, layout);
    ReadPlanT plan = ReadPlan(layout, {28, 29, 30, 31});
    plan[2].clear();
    ExpectReadBack(image, plan);
    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
    Finish();
}

TEST_F(QmpShortPartitionJob, ARefusedRejectionStopsTheJob)
{
    SetUpShortSocket();
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    Load();
    EXPECT_FALSE(driver().Initialize().raised);
    const sim::OpResult up = driver().PowerUp();
    ASSERT_TRUE(up.raised);
    EXPECT_EQ(up.exception.code, 553u);
    EXPECT_EQ(up.exception.message, "unexpected number or position of bad blocks see eventlog");
    EXPECT_TRUE(Logged("Not enough blocks in partition 0 on SKT 2 \n"));
    ASSERT_EQ(host().MisCompares().size(), 1u);
    EXPECT_EQ(host().MisCompares()[0].socket_mask, 0x4);
    // Nothing was written to any device.
    for (int s = 0; s < 4; ++s)
        for (uint32_t b = 0; b < Blocks(); ++b)
            if (!BadBlocks(s).count(b)) {
                ASSERT_TRUE(device(s).PageErased(b, 0)) << s << " " << b;
            }
    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
}

} // namespace
