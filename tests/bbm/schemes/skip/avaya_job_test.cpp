// A whole job with "Skip Avaya" (267) on four sockets with bad blocks: page 0
// of block 0 holds each socket's boot head (offsets and extents from that
// socket's bad blocks), the marker and the quarters' codes; the partitions'
// data lie where "Skip Bad Blocks" puts them; the reserves and the tail are
// out of the job and stay erased.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "support/AvayaHead.h"
#include "support/SchemeJobFixture.h"

namespace {

class AvayaJob : public SchemeJobTest {};

struct Bounds {
    uint32_t start, end, length;
};

} // namespace

TEST_F(AvayaJob, EachSocketsHeadLeadsTheImage)
{
    constexpr uint32_t kBlocks = 24, kBadMax = 3, kLogical = kBlocks - kBadMax;
    // Nine contiguous partitions, each with a block of reserve but 7
    // (two data blocks and one of reserve); blocks 20 to 23 are the tail.
    const Bounds table[9] = {{0, 2, 2},   {3, 4, 1},   {5, 6, 1},   {7, 8, 1},  {9, 10, 1},
                             {11, 12, 1}, {13, 15, 2}, {16, 17, 1}, {18, 19, 1}};
    UseGeometry(kBlocks, kBadMax);
    // Index 1: a bad block in partition 1; index 2: one in partition 7;
    // index 3: one in the tail.
    const std::set<uint32_t> bad[4] = {{}, {1}, {14}, {22}};
    for (int s = 1; s < 4; ++s)
        for (uint32_t b : bad[s])
            device(s).AddFactoryBadBlock(b);
    DirtyGoodBlocks();

    sim::job::JobSpec spec = JobOf(267);
    std::set<uint32_t> data_blocks;
    for (uint32_t n = 1; n <= 9; ++n) {
        const Bounds& p = table[n - 1];
        const std::string prefix = "QMP Partition " + std::to_string(n) + " ";
        spec.features.push_back({prefix + "Start", p.start});
        spec.features.push_back({prefix + "End", p.end});
        spec.features.push_back({prefix + "Length", p.length});
        for (uint32_t b = p.start; b < p.start + p.length; ++b)
            data_blocks.insert(b);
    }
    const Bytes image = MakeImage(267);
    const sim::job::JobResult r = RunJobOf(spec, image);
    ExpectPassed(r);

    const uint32_t block_size = PagesPerBlock() * 2048;
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket index " + std::to_string(s));
        Bytes read(image.size(), 0xFF);
        std::copy(image.begin() + std::ptrdiff_t(Blocks()) * BlockBytes(), image.end(),
                  read.begin() + std::ptrdiff_t(Blocks()) * BlockBytes());
        for (uint32_t l = 0; l < kLogical; ++l) {
            if (!data_blocks.count(l))
                continue; // reserve: not programmed, read back erased
            ExpectImageBlock(s, SkipOver(bad[s], l), image, l);
            std::copy(image.begin() + std::ptrdiff_t(l) * BlockBytes(),
                      image.begin() + std::ptrdiff_t(l + 1) * BlockBytes(), read.begin() + std::ptrdiff_t(l) * BlockBytes());
        }
        // The head: entry 0 from partition 1's translated Start and End,
        // each later one from the entry before and its partition's End.
        std::array<AvayaEntry, 9> entries{};
        uint32_t offset = SkipOver(bad[s], table[0].start);
        for (size_t j = 0; j < 9; ++j) {
            const uint32_t end = SkipOver(bad[s], table[j].end);
            entries[j] = {offset, table[j].length, end - offset + 1};
            offset = end + 1;
        }
        // Index 0 has the table's own offsets and extents; index 1's entry 0
        // is one block larger and every later offset one block on.
        for (size_t j = 0; j < 9 && s < 2; ++j) {
            EXPECT_EQ(entries[j].offset, table[j].start + (s == 1 && j > 0 ? 1 : 0)) << j;
            EXPECT_EQ(entries[j].extent, table[j].end - table[j].start + 1 + (s == 1 && j == 0 ? 1 : 0)) << j;
        }
        const Bytes head = AvayaHeadPage(2048, 128, block_size, entries);
        ExpectPage(s, SkipOver(bad[s], 0), 0, head);
        std::copy(head.begin(), head.end(), read.begin());
        ExpectJobRead(s, read);
    }
    ExpectOtpPages(image);
    ExpectDevices();
}
