// Whole jobs of the skip-partition schemes (tables in pages) and of the QMP
// v2.1 engine (partitions from 0, a data offset) through the job layer, on
// four sockets of 32 blocks with bad blocks inside the partitions: what
// lands on each device, page for page, and what each socket reads back.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "support/PartitionJobFixture.h"

namespace {

// Partitions given in blocks, set as the "SMP" features in pages.
std::vector<PartitionBounds> InPages(const std::vector<PartitionBounds>& blocks, uint32_t pages_per_block)
{
    std::vector<PartitionBounds> pages;
    for (const PartitionBounds& b : blocks)
        pages.push_back({b.start * pages_per_block, b.end * pages_per_block + pages_per_block - 1,
                         b.length * pages_per_block});
    return pages;
}

struct SmpCase {
    uint32_t id;
    std::vector<uint32_t> deselected;
    sim::job::FpgaKind fpga = sim::job::FpgaKind::Standard;
};
void PrintTo(const SmpCase& c, std::ostream* os) { *os << "ID " << c.id; }

class SkipPartitionJob : public PartitionJobTest, public ::testing::WithParamInterface<SmpCase> {};

// Partition 1 = blocks 0-15 with 12 of data, partition 2 = blocks 16-31 with
// 14. Socket index 0 has bad block 3, socket index 1 blocks 2 and 5,
// socket index 2 block 20, socket index 3 block 17. Scheme 215 uses blocks
// 16-23 in pairs: socket index 2 loses the pair 20-21, socket index 3 the
// pair 16-17. Scheme 149 keeps partition 1's reserve in the job: on socket
// index 1 its last two blocks would land on partition 2's first two and are
// left out there, on the CPU path and on the accelerated FPGA's page
// machine.
TEST_P(SkipPartitionJob, EachSocketHoldsEachPartitionsDataAroundItsBadBlocks)
{
    const SmpCase& c = GetParam();
    UseFpgaKind(c.fpga);
    FactoryBad(0, {3});
    FactoryBad(1, {2, 5});
    FactoryBad(2, {20});
    FactoryBad(3, {17});
    SetSmpTable(host(), InPages({{0, 15, 12}, {16, 31, 14}}, PagesPerBlock()));
    if (c.id == 215) {
        host().SetFeature("SWP: Special Range Start Block", 16);
        host().SetFeature("SWP: Special Range End Block", 23);
    }
    const auto image = MakeImage(c.id);
    ExpectPassed(RunJob(image, c.id));
    EXPECT_EQ(Deselected(), c.deselected);

    Layout layout = EmptyLayout();
    PlaceRun(layout, 0, 0, c.id == 149 ? 16 : 12, 16);
    SocketBlocks broken_pairs;
    if (c.id == 215)
        broken_pairs = {{{}, {}, {21}, {16}}};
    PlaceRun(layout, 16, 16, 14, 32, broken_pairs);
    ExpectDevices(image, layout);
    if (c.id == 149) {
        EXPECT_EQ(layout[1].block[15], 13);
        EXPECT_EQ(layout[1].block[16], 16);
    }
    ExpectReadBack(image, ReadPlan(layout));
}

INSTANTIATE_TEST_SUITE_P(Schemes, SkipPartitionJob,
                         ::testing::Values(SmpCase{66, {12, 13, 14, 15, 30, 31}},
                                           SmpCase{215, {12, 13, 14, 15, 30, 31}}, SmpCase{149, {30, 31}},
                                           SmpCase{149, {30, 31}, sim::job::FpgaKind::Accelerated}),
                         [](const auto& info) {
                             return "Id" + std::to_string(info.param.id) +
                                    (info.param.fpga == sim::job::FpgaKind::Accelerated ? "OnTheAcceleratedFpga" : "");
                         });

class OmapBootJob : public PartitionJobTest, public ::testing::WithParamInterface<sim::job::FpgaKind> {};

// Partition 1 = pages 0-255 (blocks 0-3), partition 2 = blocks 4-31 with
// 26 of data. Socket index 0 has bad block 1, inside the boot partition.
TEST_P(OmapBootJob, EveryBootBlockHoldsTheImagesFirstBlock)
{
    UseFpgaKind(GetParam());
    FactoryBad(0, {1});
    FactoryBad(2, {10});
    FactoryBad(3, {29});
    SetSmpTable(host(), InPages({{0, 3, 4}, {4, 31, 26}}, PagesPerBlock()));
    host().SetWorkSpaceSize(BlockBytes()); // the boot block is fetched into it at Initialize
    const auto image = MakeImage(120);
    ExpectPassed(RunJob(image, 120));
    EXPECT_EQ(Deselected(), (std::vector<uint32_t>{3, 30, 31}));

    Layout layout = EmptyLayout();
    PlaceRun(layout, 0, 0, 3, 4);
    for (auto& s : layout)
        for (uint32_t b = 0; b < 4; ++b)
            if (s.block[b] > 0)
                s.block[b] = 0; // every boot block: image block 0
    PlaceRun(layout, 4, 4, 26, 32);
    ExpectDevices(image, layout);
    EXPECT_EQ(layout[0].block[3], 0);
    EXPECT_EQ(layout[1].block[3], kErased);
    ReadPlanT plan = ReadPlan(layout);
    for (auto& p : plan)
        p[1] = p[2] = 0;
    ExpectReadBack(image, plan);
}

INSTANTIATE_TEST_SUITE_P(Fpga, OmapBootJob,
                         ::testing::Values(sim::job::FpgaKind::Standard, sim::job::FpgaKind::Accelerated),
                         [](const auto& info) {
                             return info.param == sim::job::FpgaKind::Accelerated ? "Accelerated" : "Standard";
                         });

struct V21Case {
    uint32_t id;
    uint32_t offset_blocks; // "QMP Data Offset" in blocks
    bool logical_erase = false; // the device record asks for the erase by the scheme's logical blocks
};
void PrintTo(const V21Case& c, std::ostream* os) { *os << "ID " << c.id; }

class QmpV21Job : public PartitionJobTest, public ::testing::WithParamInterface<V21Case> {};

// Partition 0 = blocks 0-15 with 12 of data, partition 1 = blocks 16-31
// with 12, the data two blocks into the image (306 takes one block less of
// the offset, so it is given three). The bad blocks as above.
TEST_P(QmpV21Job, TheDataBehindTheOffsetLandOnEachPartitionsGoodBlocks)
{
    const V21Case& c = GetParam();
    FactoryBad(0, {3});
    FactoryBad(1, {2, 5});
    FactoryBad(2, {20});
    FactoryBad(3, {17});
    if (c.logical_erase)
        host().SetFeature("SFSPCFY: reserved4", 0xC1);
    SetV21Table(host(), {{0, 15, 12}, {16, 31, 12}}, c.offset_blocks * BlockBytes());
    for (uint32_t i = 0; i < 2; ++i)
        host().SetFeature(PartitionFeatureName("QMP", i, "Attribute"), 4); // 316: bad blocks allowed
    const auto image = MakeImage(c.id);
    ExpectPassed(RunJob(image, c.id));
    EXPECT_EQ(Deselected(), (std::vector<uint32_t>{0, 1, 14, 15, 16, 17, 30, 31}));

    Layout layout = EmptyLayout();
    PlaceRun(layout, 0, 2, 12, 16);
    PlaceRun(layout, 16, 18, 12, 32);
    if (c.logical_erase) {
        // Logical blocks 0 and 1 have no physical block and erase nothing;
        // the blocks past the last partition's 14 mapped blocks are no
        // logical block's and keep what they held.
        const std::array<std::vector<uint32_t>, 4> kept = {{{30, 31}, {30, 31}, {31}, {31}}};
        for (int s = 0; s < 4; ++s)
            for (uint32_t b : kept[static_cast<size_t>(s)])
                layout[static_cast<size_t>(s)].block[b] = kKept;
    }
    ExpectDevices(image, layout);
    // Image block 2 on physical block 0, everywhere.
    for (const auto& s : layout)
        EXPECT_EQ(s.block[0], 2);
    // The image's first two blocks are not device data: no physical block.
    ExpectReadBack(image, ReadPlan(layout, {0, 1}));
}

INSTANTIATE_TEST_SUITE_P(Schemes, QmpV21Job,
                         ::testing::Values(V21Case{115, 2}, V21Case{266, 2}, V21Case{293, 2}, V21Case{298, 2},
                                           V21Case{316, 2}, V21Case{306, 3}, V21Case{115, 2, true}),
                         [](const auto& info) {
                             return "Id" + std::to_string(info.param.id) +
                                    (info.param.logical_erase ? "ErasingByLogicalBlocks" : "");
                         });

} // namespace
