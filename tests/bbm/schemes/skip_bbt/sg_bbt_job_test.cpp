// The SG table schemes in whole jobs on four sockets with factory bad
// blocks: "Skip_SG_BBT" (227) through the job command, "Skip_SG_BBT_MPF"
// (244) through the job layer, each device held byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "support/CommandJobImage.h"
#include "support/PartitionFixture.h"
#include "support/PartitionJobFixture.h"
#include "support/ProgsimProcess.h"
#include "support/SgBbtPages.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Spare byte 48 of the mark pages (0 and 1), where these schemes move the
// bad-block mark, is 0xFF on every block of the image.
void MarkPagesGood(Bytes& image, uint32_t blocks, uint32_t page_bytes, uint32_t pages_per_block)
{
    for (uint32_t b = 0; b < blocks; ++b)
        for (uint32_t p : {0u, 1u})
            image[(size_t(b) * pages_per_block + p) * page_bytes + 2048 + 48] = 0xFF;
}

Bytes DumpPage(const Bytes& dump, uint32_t block, uint32_t page)
{
    const size_t at = block * kCommandBlock + page * kCommandPage;
    if (dump.size() < at + kCommandPage)
        return {};
    return Bytes(dump.begin() + static_cast<std::ptrdiff_t>(at),
                 dump.begin() + static_cast<std::ptrdiff_t>(at + kCommandPage));
}

} // namespace

// 32 blocks with 4 bad blocks allowed: logical blocks 0 to 27 skip each
// socket's bad blocks, 28 and 29 have no block, the tables go to the two
// highest good blocks. Socket 1: no bad blocks (BBT0 on 31, BBT1 on 30).
// Socket 2: the last block bad (30 and 29). Socket 3: blocks 3 and 7, whose
// entries are bits 6-7 of bytes 0 and 1. Socket 4: block 30 (31 and 29).
TEST(SgBbtJobCommand, EachSocketHoldsTheImageOnItsSkipMapAndItsTwoTables)
{
    TempDir dir;
    Bytes image = CommandJobImage(32);
    MarkPagesGood(image, 32, kCommandPage, kCommandPages);
    WriteFileBytes(dir / "image.bin", image);
    const ProgsimOutcome o = RunProgsim({"--blocks", "32", "--scheme", "227", "--feature", "Hardware ECC=0", "--image",
                                         dir / "image.bin", "--bad", "2:31", "--bad", "3:3,7", "--bad", "4:30",
                                         "--dump", dir / "dump"});
    ASSERT_EQ(o.status, 0) << o.out << o.err;

    const std::array<std::set<uint32_t>, 5> bad = {{{}, {}, {31}, {3, 7}, {30}}}; // by socket number
    const std::array<std::pair<uint32_t, uint32_t>, 5> tables = {{{}, {31, 30}, {30, 29}, {31, 30}, {31, 29}}};
    const SgPageForm f = SgPageForm::Sg(32);
    for (int socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const auto dump = ReadFileBytes(dir / ("dump/socket-" + std::to_string(socket) + ".bin"));
        const auto& b = bad[size_t(socket)];
        std::set<uint32_t> used;
        uint32_t at = 0;
        for (uint32_t l = 0; l < 28; ++l, ++at) {
            while (b.count(at))
                ++at;
            EXPECT_TRUE(CommandBlockIs(dump, at, image, l)) << "logical block " << l << " on " << at;
            used.insert(at);
        }
        const std::vector<uint32_t> listed(b.begin(), b.end());
        const auto [bbt0, bbt1] = tables[size_t(socket)];
        for (const auto& [block, copy] : {std::pair{bbt0, 0u}, std::pair{bbt1, 1u}}) {
            EXPECT_EQ(DumpPage(dump, block, 0), SgHeaderPage(f, copy, uint32_t(listed.size()))) << block;
            EXPECT_EQ(DumpPage(dump, block, 1), SgTablePage(f, listed)) << block;
            // Pages 2 and up: the image's logical block 31 or 30.
            const uint32_t logical = 31 - copy;
            for (uint32_t page = 2; page < kCommandPages; ++page) {
                const size_t from = logical * kCommandBlock + page * kCommandPage;
                ASSERT_EQ(DumpPage(dump, block, page), Bytes(image.begin() + ptrdiff_t(from),
                                                              image.begin() + ptrdiff_t(from + kCommandPage)))
                    << "block " << block << " page " << page;
            }
            used.insert(block);
        }
        if (socket == 3) {
            EXPECT_EQ(DumpPage(dump, bbt0, 1)[0], 0x3F);
            EXPECT_EQ(DumpPage(dump, bbt0, 1)[1], 0x3F);
        }
        for (uint32_t block = 0; block < 32; ++block) {
            if (!used.count(block) && !b.count(block)) {
                EXPECT_TRUE(CommandBlockBlank(dump, block)) << "block " << block;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// 244 through the job layer
// ---------------------------------------------------------------------------

namespace {

class SgBbtMpfJob : public PartitionJobTest {
protected:
    void SetSgTable(const std::vector<PartitionBounds>& used)
    {
        SetQmpTable(host(), used);
        for (uint32_t n = 1; n <= 16; ++n)
            host().SetFeature(PartitionFeatureName("QMP", n, "Attribute"), 7);
        host().SetFeature("Hardware ECC", 0);
    }
    Bytes SgImage(unsigned seed)
    {
        Bytes image = MakeImage(seed);
        MarkPagesGood(image, Blocks(), PageBytes(), PagesPerBlock());
        return image;
    }
};

} // namespace

// Partition 1 = blocks 0-13 with 10 of data, partition 2 = 14-27 with 10;
// logical 28 and 29 have no block. Socket index 0: partition 2's first block
// bad. Index 1: blocks 3 and 4. Index 2: the top block (tables on 30 and 29).
// Index 3: the top two (29 and 28) and block 20.
TEST_F(SgBbtMpfJob, EachSocketHoldsItsPartitionsAndItsTablesAtTheTop)
{
    FactoryBad(0, {14});
    FactoryBad(1, {3, 4});
    FactoryBad(2, {31});
    FactoryBad(3, {20, 30, 31});
    SetSgTable({{0, 13, 10}, {14, 27, 10}});
    const Bytes image = SgImage(244);
    ExpectPassed(RunJob(image, 244));
    EXPECT_EQ(Deselected(), Concat({Range(10, 13), Range(24, 29)}));

    Layout layout = EmptyLayout();
    PlaceRun(layout, 0, 0, 10, 14);
    PlaceRun(layout, 14, 14, 10, 28);
    ReadPlanT plan = ReadPlan(layout, {28, 29});
    const std::array<std::pair<uint32_t, uint32_t>, 4> copies = {{{31, 30}, {31, 30}, {30, 29}, {29, 28}}};
    const SgPageForm f = SgPageForm::Sg(Blocks());
    for (int s = 0; s < 4; ++s) {
        const auto [bbt0, bbt1] = copies[size_t(s)];
        const auto bad = Bad(s);
        const std::vector<uint32_t> listed(bad.begin(), bad.end());
        auto& l = layout[size_t(s)];
        l.block[bbt0] = 31;
        l.block[bbt1] = 30;
        l.pages[{bbt0, 0}] = SgHeaderPage(f, 0, uint32_t(listed.size()));
        l.pages[{bbt0, 1}] = SgTablePage(f, listed);
        l.pages[{bbt1, 0}] = SgHeaderPage(f, 1, uint32_t(listed.size()));
        l.pages[{bbt1, 1}] = SgTablePage(f, listed);
        plan[size_t(s)][31] = plan[size_t(s)][30] = kAnyRead;
    }
    ExpectDevices(image, layout);
    ExpectReadBack(image, plan);
}
