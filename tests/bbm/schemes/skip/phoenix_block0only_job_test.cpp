// Whole jobs with "Mixed style Multiple Partition" (203) and "Block 0 Only"
// (209) on four sockets with bad blocks: only the blocks each scheme selects
// are programmed, where its map puts them; everything else stays erased.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/SchemeJobFixture.h"

namespace {

class PhoenixBlock0OnlyJob : public SchemeJobTest {};

} // namespace

// 16 blocks, 2 bad allowed: image blocks 0 to 3 on the first four good
// blocks from block 0, the file system (6 blocks by default) on the good
// blocks from block 8 on; image blocks 10 to 15 are out of the job.
TEST_F(PhoenixBlock0OnlyJob, MixedStylePlacesBothPartitions)
{
    constexpr uint32_t kBlocks = 16;
    UseGeometry(kBlocks, 2);
    const std::set<uint32_t> bad[4] = {{}, {2}, {8, 9}, {5, 14}};
    for (int s = 1; s < 4; ++s)
        for (uint32_t b : bad[s])
            device(s).AddFactoryBadBlock(b);
    DirtyGoodBlocks();
    const Bytes image = MakeImage(203);
    const sim::job::JobResult r = RunJobOf(JobOf(203), image);
    ExpectPassed(r);
    for (int s = 0; s < 4; ++s) {
        // The n-th good block from `first` on.
        auto good = [&](uint32_t first, uint32_t n) {
            uint32_t b = first;
            for (;; ++b)
                if (!bad[s].count(b) && n-- == 0)
                    return b;
        };
        for (uint32_t l = 0; l < 10; ++l)
            ExpectImageBlock(s, l < 4 ? good(0, l) : good(8, l - 4), image, l);
    }
    ExpectOtpPages(image);
    ExpectDevices();
    // The read walks all 16 logical blocks: past the image's 10 they read
    // erased blocks, or nothing where the map runs past the device.
    ExpectJobRead(image, 10);
}

// Block 0 alone is selected: logical block 0 on each socket's first good
// block; a socket with a bad block 0 is rejected by the base checks and
// left out; no other block of any socket is written.
TEST_F(PhoenixBlock0OnlyJob, BlockZeroOnlyWritesLogicalBlockZeroOnly)
{
    constexpr uint32_t kBlocks = 8;
    UseGeometry(kBlocks, 2);
    FactoryBad(1, {0});
    FactoryBad(2, {3});
    FactoryBad(3, {7});
    DirtyGoodBlocks();
    KeepSocket(1);
    const Bytes image = MakeImage(209);
    const sim::job::JobResult r = RunJobOf(JobOf(209), image);
    EXPECT_TRUE(std::count(r.event_log.begin(), r.event_log.end(), "Block 0 is bad on Skt3"));
    EXPECT_EQ(r.Cell(sim::job::Operation::PowerUp, 3), sim::job::Outcome::Fail) << Describe(r);
    for (int socket : {1, 2, 4})
        for (auto op : {sim::job::Operation::Erase, sim::job::Operation::BlankCheck, sim::job::Operation::Program,
                        sim::job::Operation::Verify, sim::job::Operation::Read})
            EXPECT_EQ(r.Cell(op, socket), sim::job::Outcome::Pass) << Describe(r);
    for (int s : {0, 2, 3})
        ExpectImageBlock(s, 0, image, 0);
    ExpectOtpPages(image, {0, 2, 3});
    ExpectDevices();
    // The read walks the whole device through the skip: image block 0, then
    // erased blocks, and nothing for the blocks pushed past the device.
    ExpectJobRead(image, 1, {0, 2, 3});
}
