// Whole jobs with the schemes written for large-page devices of 64 spare
// bytes (88, 94, 107): this device (128 spare bytes) is refused at
// Initialize, and on four sockets of 2048 + 64-byte pages built for the test
// each places the image as "Skip Bad Blocks" does, with its own rule about
// bad blocks; under 88 the engine also rewrites the marks of every bad block
// at the first program.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/SchemeJobFixture.h"

namespace {

constexpr uint32_t kBlocks = 16, kBadMax = 2;

class LargePageJob : public SchemeJobTest {
protected:
    void UseLargePages()
    {
        UsePages(2048, 64, 64);
        UseGeometry(kBlocks, kBadMax);
    }
};

struct RuleCase {
    uint32_t id;
    std::vector<std::pair<std::string, uint32_t>> features;
    uint32_t forbidden; // the refused block of socket index 1, or 0: none
    std::set<uint32_t> bad2;
    uint32_t logical;
    bool marks_rewritten;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.id; }

class LargePageRuleJob : public LargePageJob, public ::testing::WithParamInterface<RuleCase> {};

} // namespace

TEST_F(LargePageJob, ThisDeviceIsRefusedAtInitialize)
{
    for (uint32_t id : {88u, 94u, 107u}) {
        SCOPED_TRACE(id);
        ClearExpectations();
        UseGeometry(8, 2);
        DirtyGoodBlocks();
        for (int s = 0; s < 4; ++s)
            KeepSocket(s);
        ExpectRefusedAtInitialize(RunJobOf(JobOf(id), MakeImage(1)),
                                  "Only Large page devices supportted by this BBM now");
        ExpectDevices(); // nothing touched
    }
}

// Socket index 0 without bad blocks, index 1 with one where the scheme
// forbids it (refused during the scan, with the block's address, and taken
// out of the job), index 2 with two allowed ones, index 3 with one past the
// range.
TEST_P(LargePageRuleJob, EachSchemePlacesTheImageByItsOwnRule)
{
    const RuleCase& c = GetParam();
    UseLargePages();
    ASSERT_EQ(PageBytes(), 2112u);
    const std::set<uint32_t> bad[4] = {{}, {c.forbidden ? c.forbidden : 2}, c.bad2, {15}};
    for (int s = 1; s < 4; ++s)
        for (uint32_t b : bad[s])
            device(s).AddFactoryBadBlock(b);
    DirtyGoodBlocks();
    if (c.forbidden)
        KeepSocket(1);
    const Bytes image = MakeImage(c.id);
    sim::job::JobSpec spec = JobOf(c.id);
    spec.features = c.features;
    const sim::job::JobResult r = RunJobOf(spec, image);

    std::vector<int> placed = {0, 2, 3};
    if (c.forbidden) {
        const sim::job::OperationResult* up = r.Find(sim::job::Operation::PowerUp);
        ASSERT_NE(up, nullptr);
        ASSERT_EQ(up->reports.size(), 1u) << Describe(r);
        EXPECT_EQ(up->reports[0].op, AlgorithmTypes::READ);
        EXPECT_EQ(up->reports[0].socket_mask, 0x2);
        EXPECT_EQ(up->reports[0].address, uint64_t{c.forbidden} * 4096 + 2048);
        EXPECT_EQ(up->reports[0].data, 0u);
        EXPECT_EQ(r.Cell(sim::job::Operation::PowerUp, 3), sim::job::Outcome::Fail);
    } else {
        placed.push_back(1);
    }
    for (int s : placed)
        for (auto op : {sim::job::Operation::Erase, sim::job::Operation::BlankCheck, sim::job::Operation::Program,
                        sim::job::Operation::Verify, sim::job::Operation::Read})
            EXPECT_EQ(r.Cell(op, 4 - s), sim::job::Outcome::Pass) << "socket index " << s << "\n" << Describe(r);

    // Under 88 every page of a bad block but the factory's first two
    // carries the rewritten mark bytes (spare bytes 5, 21, 37, 53).
    Bytes mark_page(PageBytes(), 0xFF);
    for (uint32_t byte : {2053u, 2069u, 2085u, 2101u})
        mark_page[byte] = 0x00;
    for (int s : placed) {
        for (uint32_t l = 0; l < c.logical; ++l)
            ExpectImageBlock(s, SkipOver(bad[s], l), image, l);
        for (uint32_t b : bad[s])
            for (uint32_t p = 2; p < PagesPerBlock() && c.marks_rewritten; ++p)
                ExpectPage(s, b, p, mark_page);
    }
    ExpectOtpPages(image, placed);
    ExpectDevices();
    ExpectJobRead(image, c.logical, placed);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, LargePageRuleJob,
    ::testing::Values(RuleCase{88, {}, 9, {10, 12}, kBlocks - kBadMax, true},
                      RuleCase{94,
                               {{"Required good block area: Start block", 4},
                                {"Required good block area: Number of blocks", 3}},
                               6, {7, 12}, kBlocks - kBadMax, false},
                      RuleCase{107, {{"Blocks of Private Area", 5}}, 0, {1, 3}, 5, false}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::to_string(info.param.id); });
