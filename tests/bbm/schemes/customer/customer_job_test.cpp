// Whole jobs of the customer partition schemes through the job layer, on
// four sockets of 32 blocks with factory bad blocks inside partitions, at a
// partition's start and enough to fail one socket in one partition: what
// each device holds, page by page, what each socket reads back, the pages
// the MLC skip and Harman V2 leave unwritten, and what the host was told.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CustomerSchemes.h"
#include "support/PartitionJobFixture.h"

namespace {

using PageSet = std::set<std::pair<uint32_t, uint32_t>>; // logical block, page

constexpr uint32_t kPages = 64;

// Six partitions over 30 of the 32 blocks; partitions 5 and 6 end their
// data inside their last data block for Harman V2 (valid pages from the
// first block: 3 x 64 + 10 and 3 x 64).
const std::vector<PartitionBounds> kSix = {{0, 5, 4},     {6, 9, 3},     {10, 13, 3},
                                           {14, 17, 3},   {18, 23, 4},   {24, 29, 4}};
constexpr uint32_t kDataBlocks = 4 + 3 + 3 + 3 + 4 + 4;

PageSet PagesOf(uint32_t block, uint32_t first, uint32_t last)
{
    PageSet s;
    for (uint32_t p = first; p <= last; ++p)
        s.insert({block, p});
    return s;
}

class CustomerJob : public PartitionJobTest, public ::testing::WithParamInterface<CustomerScheme> {
protected:
    void FillPage(std::vector<uint8_t>& image, uint32_t block, uint32_t page, uint8_t value)
    {
        const auto at = image.begin() + static_cast<std::ptrdiff_t>((size_t(block) * PagesPerBlock() + page) * PageBytes());
        std::fill(at, at + PageBytes(), value);
    }
};

} // namespace

// Bad blocks: socket 4 (index 0) block 2 in partition 1; socket 3 block 18,
// partition 5's first; socket 2 blocks 6 and 8, two in partition 2, whose
// reserve is one; socket 1 block 25 in partition 6 and 31 outside.
TEST_P(CustomerJob, EachDeviceHoldsThePartitionsDataAndTheShortSocketIsRejected)
{
    const CustomerScheme& c = GetParam();
    UseGeometry(32, 6);
    FactoryBad(0, {2});
    FactoryBad(1, {18});
    FactoryBad(2, {6, 8});
    FactoryBad(3, {25, 31});
    SetQmpTable(host(), kSix, c.prefix, c.partitions);
    host().SetFeature("QMP Partition 5 validpagecnt", 3 * kPages + 10);
    host().SetFeature("QMP Partition 6 validpagecnt", 3 * kPages);

    std::vector<uint8_t> image = MakeImage(c.id);
    // Erased image pages, and one with a single byte that is not.
    FillPage(image, 1, 3, 0xFF);
    FillPage(image, 19, 0, 0xFF);
    FillPage(image, 26, 5, 0xFF);
    image[(size_t(26) * PagesPerBlock() + 6) * PageBytes() - 1] = 0xFE;

    PageSet left_out;
    if (c.id == 153)
        left_out = {{1, 3}, {19, 0}};
    if (c.id == 221) {
        left_out = PagesOf(21, 11, kPages - 1);
        const PageSet p6 = PagesOf(27, 1, kPages - 1);
        left_out.insert(p6.begin(), p6.end());
    }
    std::vector<uint8_t> held = image; // what the devices hold and read back
    for (const auto& [block, page] : left_out)
        FillPage(held, block, page, 0xFF);

    const sim::job::JobResult r = RunJob(image, c.id);
    EXPECT_TRUE(Logged(ShortPartitionLine(c, 1, 2))) << Describe(r);
    ExpectRejectedAtPowerUp(r, 2, AlgorithmTypes::READ, 1);
    EXPECT_EQ(Deselected(), (std::vector<uint32_t>{4, 5, 9, 13, 17, 22, 23, 28, 29, 30, 31}));

    Layout layout = EmptyLayout();
    for (const PartitionBounds& p : kSix)
        PlaceRun(layout, p.start, p.start, p.length, p.end + 1);
    KeptSocket(layout, 2);
    ExpectDevices(held, layout);
    // Socket 3's partition 5 starts one block up, socket 1's partition 6
    // passes over block 25.
    EXPECT_EQ(layout[1].block[22], 21);
    EXPECT_EQ(layout[3].block[28], 27);
    ReadPlanT plan = ReadPlan(layout, {30, 31});
    plan[2].clear();
    ExpectReadBack(held, plan);

    // Every data page is programmed once, but those left out; then the OTP
    // pages. The rejected socket is never programmed.
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(device(s).Count().programs, s == 2 ? 0 : kDataBlocks * kPages - left_out.size() + OtpPages())
            << "socket index " << s;
}

INSTANTIATE_TEST_SUITE_P(Schemes, CustomerJob, ::testing::ValuesIn(CustomerSchemes()),
                         [](const auto& info) { return "Id" + std::to_string(info.param.id); });

class CustomerWideJob : public PartitionJobTest {};

// On a 16-bit bus a page's main and spare words are half its bytes: a page
// erased only in its first half is programmed, a wholly erased one is not.
TEST_F(CustomerWideJob, TheMlcSkipComparesTheWholePage)
{
    UseBusWidth16();
    FactoryBad(1, {3});
    FactoryBad(3, {30});
    SetQmpTable(host(), {{0, 31, 28}});
    std::vector<uint8_t> image = MakeImage(153);
    const auto page_at = [&](uint32_t b, uint32_t p) {
        return image.begin() + static_cast<std::ptrdiff_t>((size_t(b) * PagesPerBlock() + p) * PageBytes());
    };
    std::fill(page_at(2, 4), page_at(2, 4) + PageBytes() / 2, 0xFF);
    std::fill(page_at(5, 9), page_at(5, 10), 0xFF);

    ExpectPassed(RunJob(image, 153));
    Layout layout = EmptyLayout();
    PlaceRun(layout, 0, 0, 28, 32);
    ExpectDevices(image, layout);
    ExpectReadBack(image, ReadPlan(layout));
    EXPECT_FALSE(device(0).PageErased(2, 4));
    EXPECT_FALSE(device(1).PageErased(2, 4));
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(device(s).Count().programs, 28 * kPages - 1 + OtpPages()) << "socket index " << s;
}
