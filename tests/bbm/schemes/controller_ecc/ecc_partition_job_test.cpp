// Whole jobs of the controller-ECC partition schemes through the job layer,
// on four sockets of 32 blocks with factory bad blocks: each partition's
// data where the socket's map puts them, the main and mirror tables in page
// 0 of their blocks byte for byte per socket, nothing in a bad block, and a
// socket short of good blocks rejected while the job goes on for the others.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/EccTemplateFixture.h"
#include "support/PartitionJobFixture.h"
#include "support/SchemeChecks.h"

namespace {

struct JobCase {
    uint32_t id;
    uint32_t bbt; // "BBT Enabled"
};
void PrintTo(const JobCase& c, std::ostream* os) { *os << c.id << " BBT Enabled " << c.bbt; }

class EccPartitionJob : public PartitionJobTest, public ::testing::WithParamInterface<JobCase> {
protected:
    // Partition 1 = blocks 0-13 with 10 of data, partition 2 = 14-23 with
    // 8, partition 3 = 26-31 with 2: with the table on, the table area.
    void SetPartitions() { SetQmpTable(host(), {{0, 13, 10}, {14, 23, 8}, {26, 31, 2}}); }
};

} // namespace

// Socket index 0: bad block 14, the start of partition 2. Socket index 1: a
// run of bad blocks 3, 4, 5 and the top block 31 (the main table moves to
// 30, the mirror to 29). Socket index 2: block 30 bad (the mirror moves to
// 29). Socket index 3: three bad blocks in partition 2, one more than its
// reserve: rejected at power-up.
TEST_P(EccPartitionJob, EachSocketHoldsItsDataAndItsTables)
{
    const JobCase& c = GetParam();
    const bool table = c.bbt == 0;
    FactoryBad(0, {14});
    FactoryBad(1, {3, 4, 5, 31});
    FactoryBad(2, {30});
    FactoryBad(3, {15, 16, 17});
    SetPartitions();
    sim::job::JobSpec spec;
    spec.features = {{"BBT Enabled", c.bbt}};
    const auto image = MakeImage(c.id);
    const sim::job::JobResult r = RunJob(image, c.id, spec);
    ExpectRejectedAtPowerUp(r, 3, AlgorithmTypes::READ, 1);
    EXPECT_TRUE(Logged("Not enough blocks in partition 1 on DUT1 \n"));
    EXPECT_EQ(Deselected(), table ? Concat({Range(10, 13), Range(22, 29)})
                                  : Concat({Range(10, 13), Range(22, 25), Range(28, 31)}));

    Layout layout = EmptyLayout();
    PlaceRun(layout, 0, 0, 10, 14);
    PlaceRun(layout, 14, 14, 8, 24);
    if (!table)
        PlaceRun(layout, 26, 26, 2, 32);
    KeptSocket(layout, 3);
    ReadPlanT plan = ReadPlan(layout);
    plan[3].clear(); // out of the job
    if (table) {
        // The copies: the two highest good blocks of each socket.
        const std::array<std::pair<uint32_t, uint32_t>, 3> copies = {{{31, 30}, {30, 29}, {31, 29}}};
        for (int s = 0; s < 3; ++s) {
            SCOPED_TRACE(s);
            const auto [main, mirror] = copies[static_cast<size_t>(s)];
            const auto bad = Bad(s);
            const std::vector<uint32_t> listed(bad.begin(), bad.end());
            auto& l = layout[static_cast<size_t>(s)];
            l.block[main] = 31;
            l.block[mirror] = 30;
            l.pages[{main, 0}] = ExpectedEccTablePage(c.id, ImagePage(image, 31, 0), listed, false, false);
            l.pages[{mirror, 0}] = ExpectedEccTablePage(c.id, ImagePage(image, 30, 0), listed, true, false);
            // The read takes the tables back from the copies' blocks.
            plan[static_cast<size_t>(s)][31] = kAnyRead;
            plan[static_cast<size_t>(s)][30] = kAnyRead;
        }
        EXPECT_TRUE(Logged("Mapped socket: 3  BB/PP-table blocks to: 30 "));
        EXPECT_EQ(LinesWith(r.event_log, "Mapped socket").size(), 1u);
        EXPECT_TRUE(Logged("PageDataGet Blk:31 P:0 S:2176 BBT-enabled? 0"));
    } else {
        EXPECT_TRUE(LinesWith(r.event_log, "Mapped socket").empty());
    }
    ExpectDevices(image, layout);
    ExpectReadBack(image, plan);
    EXPECT_EQ(layout[1].block[6], 3);
    EXPECT_EQ(layout[0].block[15], 14);
}

INSTANTIATE_TEST_SUITE_P(Schemes, EccPartitionJob,
                         ::testing::Values(JobCase{289, 0}, JobCase{291, 0}, JobCase{291, 1}, JobCase{304, 0},
                                           JobCase{318, 0}),
                         [](const auto& info) {
                             return "Id" + std::to_string(info.param.id) + (info.param.bbt ? "TableOff" : "TableOn");
                         });

class EccPartitionTableAreaJob : public PartitionJobTest {};

// A socket whose table area has no room for both copies is rejected with
// its bad count; a host that refuses that stops the job.
TEST_F(EccPartitionTableAreaJob, ASocketWithoutRoomForTheCopiesIsRejected)
{
    FactoryBad(2, {29, 31});
    SetQmpTable(host(), {{0, 13, 10}, {29, 31, 1}});
    sim::job::JobSpec spec;
    spec.features = {{"BBT Enabled", 0}};
    const auto image = MakeImage(7);
    const sim::job::JobResult r = RunJob(image, 304, spec);
    const auto reports = Reports(r, sim::job::Operation::PowerUp);
    ASSERT_EQ(reports.size(), 1u) << Describe(r);
    EXPECT_EQ(reports[0].socket_mask, 0x4);
    EXPECT_EQ(reports[0].address, 2u);
    EXPECT_EQ(reports[0].data, 0x4444u);
    EXPECT_TRUE(Logged("Too many bad (2) blocks in partition 1 on DUT2"));
    Layout layout = EmptyLayout();
    PlaceRun(layout, 0, 0, 10, 14);
    KeptSocket(layout, 2);
    // A one-block table area selects only the main copy's block.
    for (int s : {0, 1, 3}) {
        auto& l = layout[static_cast<size_t>(s)];
        l.block[31] = 31;
        l.pages[{31, 0}] = ExpectedEccTablePage(304, ImagePage(image, 31, 0), {}, false, false);
    }
    ExpectDevices(image, layout);

    spec.refuse_failures = true;
    ExpectStoppedAtPowerUp(RunJob(image, 304, spec), 2);
}
