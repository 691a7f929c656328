// Whole jobs of the i.MX boot partition schemes (281, 325, 326) through the
// job layer, on four sockets of 32 blocks with factory bad blocks in the FCB
// area, the DBBT area, the kept-in-place second partition and a skipped
// partition: the boot area in place, each socket's own DBBT pages with their
// parity, the skipped partitions around each socket's bad blocks; then a
// second job over the same devices that takes the bad blocks from the DBBT,
// and a set that mixes fresh and programmed devices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ImxBootPages.h"
#include "support/PartitionJobFixture.h"
#include "support/SchemeChecks.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace imx_pages;

class ImxBootJob : public PartitionJobTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    // Partition 1 the boot area 0-7, partition 2 blocks 8-15 with 6 of data
    // (kept in place), partitions 3 and 4 blocks 16-23 and 24-31 with 6 each.
    sim::job::JobSpec Spec()
    {
        SetQmpTable(host(), {{0, 7, 8}, {8, 15, 6}, {16, 23, 6}, {24, 31, 6}});
        sim::job::JobSpec spec;
        spec.features = {{"iMX DBBT Create?", 1}};
        for (uint32_t n = 1; n <= 16; ++n)
            spec.features.emplace_back("QMP Partition " + std::to_string(n) + " Attribute", 0);
        return spec;
    }

    // The image with a valid FCB at block 0 and the DBBT template at block 4.
    Bytes BootImage(unsigned seed)
    {
        Bytes image = MakeImage(seed);
        auto put = [&](uint32_t blk, const Bytes& page) {
            std::copy(page.begin(), page.end(),
                      image.begin() + static_cast<std::ptrdiff_t>((size_t(blk) * PagesPerBlock()) * PageBytes()));
        };
        put(0, FcbPage(ImagePage(image, 0, 0)));
        put(4, DbbtTemplate(ImagePage(image, 4, 0)));
        return image;
    }

    std::vector<uint32_t> Listed(int s)
    {
        const auto bad = Bad(s);
        return std::vector<uint32_t>(bad.begin(), bad.end());
    }

    // The first two partitions on their own blocks, the DBBT pages in each
    // good DBBT block, partitions 3 and 4 around the bad blocks.
    Layout BootLayout(const Bytes& image)
    {
        Layout layout = EmptyLayout();
        for (int s = 0; s < 4; ++s) {
            auto& l = layout[size_t(s)];
            const auto bad = Bad(s);
            for (uint32_t b = 0; b < 14; ++b) {
                if (bad.count(b))
                    continue;
                l.block[b] = b;
                if (b >= 4 && b < 8) {
                    l.pages[{b, 0}] = DbbtHeaderPage(ImagePage(image, 4, 0), Listed(s));
                    l.pages[{b, 4}] = DbbtListPage(PageBytes(), 2048, Listed(s));
                }
            }
        }
        PlaceRun(layout, 16, 16, 6, 24);
        PlaceRun(layout, 24, 24, 6, 32);
        return layout;
    }
};

} // namespace

TEST_P(ImxBootJob, EachSocketHoldsTheBootAreaItsDbbtAndItsPartitions)
{
    const uint32_t id = GetParam();
    FactoryBad(0, {2, 18});  // FCB area, partition 3
    FactoryBad(1, {5, 9});   // DBBT area, partition 2
    FactoryBad(2, {10, 26}); // partition 2, partition 4
    FactoryBad(3, {6, 20});  // DBBT area, partition 3
    sim::job::JobSpec spec = Spec();
    const Bytes image = BootImage(id);
    const sim::job::JobResult r = RunJob(image, id, spec);
    ExpectPassed(r);
    EXPECT_EQ(Deselected(), (std::vector<uint32_t>{14, 15, 22, 23, 30, 31}));
    EXPECT_EQ(LinesWith(r.event_log, "FCB  Blk:0 P:0 S:880 ECC-SED: recalculated & Verified with image.").size(), 2u)
        << "program and verify";

    const Layout layout = BootLayout(image);
    ExpectDevices(image, layout);
    // The data of partition 3 move past socket index 0's block 18.
    EXPECT_EQ(layout[0].block[22], 21);
    ReadPlanT plan = ReadPlan(layout);
    for (auto& p : plan)
        for (uint32_t b = 4; b < 8; ++b)
            p[b] = kAsDevice;
    ExpectReadBack(image, plan);

    // A second job over the same devices takes each socket's bad blocks from
    // its DBBT: a block gone bad since on socket index 0 is not among them.
    const auto first_lists = LinesWith(r.event_log, "bad blocks= ");
    ASSERT_EQ(first_lists.size(), 4u);
    FactoryBad(0, {14});
    spec.features.emplace_back("bad block detection", 1);
    spec.ops = {sim::job::Operation::Verify};
    const sim::job::JobResult again = RunJob(image, id, spec);
    ExpectPassed(again);
    EXPECT_TRUE(LinesWith(again.event_log, "BB mark style As error met").empty());
    const auto lists = LinesWith(again.event_log, "bad blocks= ");
    ASSERT_GE(lists.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lists.begin(), lists.begin() + 4), first_lists);
}

INSTANTIATE_TEST_SUITE_P(Schemes, ImxBootJob, ::testing::Values(281u, 325u, 326u),
                         [](const auto& info) { return "Id" + std::to_string(info.param); });

class ImxBootMixedJob : public ImxBootJob {};

// A set that mixes fresh and programmed devices fails the fresh one; a host
// that refuses that stops the job at power-up.
TEST_F(ImxBootMixedJob, AFreshDeviceAmongProgrammedOnesIsRejected)
{
    FactoryBad(1, {5});
    sim::job::JobSpec spec = Spec();
    const Bytes image = BootImage(9);
    ExpectPassed(RunJob(image, 281, spec));

    // Socket index 3 is a fresh device.
    for (uint32_t b = 0; b < Blocks(); ++b)
        for (uint32_t p = 0; p < PagesPerBlock(); ++p)
            device(3).SetArrayPage(b, p, Bytes(PageBytes(), 0xFF));
    spec.features.emplace_back("bad block detection", 1);
    spec.ops = {sim::job::Operation::Verify};
    const sim::job::JobResult r = RunJob(image, 281, spec);
    const auto reports = Reports(r, sim::job::Operation::PowerUp);
    ASSERT_EQ(reports.size(), 1u) << Describe(r);
    EXPECT_EQ(reports[0].socket_mask, 0x8);
    EXPECT_EQ(reports[0].address, 0x4242u);
    EXPECT_EQ(reports[0].data, 1u);
    EXPECT_TRUE(Logged("Fresh and Reprogram devices are mixed  skt:1 badDUT:8 7"));
    EXPECT_EQ(r.Cell(sim::job::Operation::Verify, 1), sim::job::Outcome::NotInJob);
    for (int socket = 2; socket <= 4; ++socket)
        EXPECT_EQ(r.Cell(sim::job::Operation::Verify, socket), sim::job::Outcome::Pass) << Describe(r);

    spec.refuse_failures = true;
    spec.ops = sim::job::DefaultDataOperations();
    ExpectStoppedAtPowerUp(RunJob(image, 281, spec), 3);
}
