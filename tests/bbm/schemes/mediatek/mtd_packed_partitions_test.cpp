// "MTK_MTD_MP" 213: partitions packed in the image and placed on the device
// at their own physical starts, skipping bad blocks counted from block 0;
// and the two schemes registered under that one name, told apart by ID.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/PartitionJobFixture.h"
#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"

namespace {

using Phys = std::array<unsigned long, 4>;
constexpr uint32_t kBlockBytes = 2048 * 64; // main-area bytes of a block

class MtdPackedPartitions : public SchemeTest {
protected:
    void SetPartition(uint32_t n, uint64_t start_bytes, uint64_t size_bytes)
    {
        host().SetFeature("Partition " + std::to_string(n) + " Physical Start", static_cast<uint32_t>(start_bytes));
        host().SetFeature("Partition " + std::to_string(n) + " Data Size", static_cast<uint32_t>(size_bytes));
    }
    // Image blocks first to first + count - 1 on the consecutive blocks from
    // `phys` on socket index s.
    void ExpectRun(uint32_t first, uint32_t count, int s, uint32_t phys)
    {
        for (uint32_t l = first; l < first + count; ++l)
            EXPECT_EQ(Translate(l)[s], phys + (l - first)) << "image block " << l << " socket index " << s;
    }
};

} // namespace

TEST_F(MtdPackedPartitions, BothSchemesOfTheNameAreBuiltByTheirId)
{
    for (uint32_t id : {213u, 214u}) {
        BadBlockMgr::BBQueryFn query = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(id), &query));
        const char* name = nullptr;
        ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(query, &name));
        EXPECT_STREQ(name, "MTK_MTD_MP");
    }
    EXPECT_EQ(RegisteredFileName(213), "..\\BBMgr_MTK_MTD_MP");
    EXPECT_EQ(RegisteredFileName(214), "..\\BBMgr_TD_HIFFS");
    SetPartition(0, 0, 8 * kBlockBytes);
    Build(213);
    ASSERT_FALSE(ReportScan({}));
    // 213 places the partition's blocks; 214 keeps every block its own.
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 2048u);
    auto e = Raised([&] { Translate(8); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    Destroy();
    Build(214);
    ASSERT_FALSE(ReportScan({}));
    EXPECT_EQ(Translate(8), (Phys{8, 8, 8, 8}));
}

// Partition 0 at block 0 with 1,048,576 bytes (8 blocks), partition 1 at
// 2,621,440 bytes (block 20) with 4,194,304 bytes (32 blocks).
TEST_F(MtdPackedPartitions, PartitionsLandAtTheirStartsPastBadBlocksFromBlockZero)
{
    SetPartition(0, 0, 1048576);
    SetPartition(1, 2621440, 4194304);
    Build(213);
    EXPECT_EQ(LinesWith(host().EventLog(), "Partition #"),
              (std::vector<std::string>{"Partition #0: PhyStartBlock#0, DataStartBlock#0, DataBlocks#8\n",
                                        "Partition #1: PhyStartBlock#20, DataStartBlock#8, DataBlocks#32\n"}));
    EXPECT_EQ(LinesWith(host().EventLog(), "Please note"),
              (std::vector<std::string>{"Please note data blocks should be continuously allocated, NO padding data!!!!\n",
                                        "Please note FW >= 5.35.00 required!!!!\n"}));
    for (uint32_t b = 0; b < 2048; ++b)
        ASSERT_EQ(host().Selected(1, b), b < 40) << b;

    ASSERT_FALSE(ReportScan({{{}, {5}, {}, {}}}));
    for (int s : {0, 2, 3}) {
        ExpectRun(0, 8, s, 0);
        ExpectRun(8, 32, s, 20);
    }
    ExpectRun(0, 5, 1, 0);
    ExpectRun(5, 3, 1, 6);
    ExpectRun(8, 32, 1, 21);

    auto e = Raised([&] { Translate(40); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_EQ(e->line, 253u);
    EXPECT_EQ(e->file, "..\\BBMgr_MTK_MTD_MP");
}

// A used partition without a data size takes no image blocks; a start that
// is not a whole block is rounded down to its block; a size with a tail
// loses the tail, with a line naming the partition.
TEST_F(MtdPackedPartitions, SizesAndStartsInWholeBlocks)
{
    SetPartition(0, 0, 4 * kBlockBytes + 100);
    host().SetFeature("Partition 1 Physical Start", 10 * kBlockBytes);
    SetPartition(2, 30 * kBlockBytes + 5000, 2 * kBlockBytes);
    Build(213);
    EXPECT_EQ(LinesWith(host().EventLog(), "Partition #"),
              (std::vector<std::string>{
                  "Partition #0: PhyStartBlock#0, DataStartBlock#0, DataBlocks#4\n",
                  "Partition #0: Data Size is not a multiple of the block size, its last 100 bytes are not "
                  "programmed\n",
                  "Partition #1: PhyStartBlock#10, DataStartBlock#4, DataBlocks#0\n",
                  "Partition #2: PhyStartBlock#30, DataStartBlock#4, DataBlocks#2\n"}));
    ASSERT_FALSE(ReportScan({}));
    ExpectRun(0, 4, 0, 0);
    ExpectRun(4, 2, 0, 30);
    for (uint32_t b = 0; b < 2048; ++b)
        ASSERT_EQ(host().Selected(1, b), b < 6) << b;
}

// Two partitions whose blocks meet on the device before skipping would put
// two image blocks on one physical block; partitions that only touch pass.
TEST_F(MtdPackedPartitions, OverlappingPartitionsAreRefused)
{
    SetPartition(0, 0, 8 * kBlockBytes);
    SetPartition(1, 7 * kBlockBytes, 2 * kBlockBytes);
    auto e = Raised([&] { Build(213); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Partition 1 overlaps Partition 0 on the device.");
    Destroy();
    SetPartition(1, 8 * kBlockBytes, 2 * kBlockBytes);
    // An empty partition inside another takes no block.
    SetPartition(2, 3 * kBlockBytes, 0);
    Build(213);
    ASSERT_FALSE(ReportScan({}));
    ExpectRun(8, 2, 0, 8);
}

namespace {

class MtdPackedPartitionsJob : public PartitionJobTest {};

} // namespace

// 32-block devices: partition 0 at block 2 with 6 blocks (image 0-5),
// partition 1 at block 12 with 10 (image 6-15), partition 2 unused,
// partition 3 at block 26 with 3 (image 16-18); image blocks 19-31 are left
// out. Bad blocks below partition 0 (socket index 0), inside partition 1
// (socket index 1), between partitions (socket index 2), inside partition 3
// (socket index 3). The read would meet the image blocks of no partition,
// whose translation the scheme refuses: the job has none.
TEST_F(MtdPackedPartitionsJob, EachPartitionOnItsGoodBlocksCountedFromBlockZero)
{
    FactoryBad(0, {1});
    FactoryBad(1, {14});
    FactoryBad(2, {24});
    FactoryBad(3, {27, 31});
    const struct {
        uint32_t start, size, first_image;
    } parts[] = {{2, 6, 0}, {12, 10, 6}, {26, 3, 16}};
    const uint32_t numbers[] = {0, 1, 3};
    for (int k = 0; k < 3; ++k) {
        const std::string n = "Partition " + std::to_string(numbers[k]);
        host().SetFeature(n + " Physical Start", parts[k].start * kBlockBytes);
        host().SetFeature(n + " Data Size", parts[k].size * kBlockBytes);
    }
    const auto image = MakeImage(213);
    sim::job::JobSpec spec;
    spec.ops = {sim::job::Operation::Erase, sim::job::Operation::BlankCheck, sim::job::Operation::Program,
                sim::job::Operation::Verify};
    ExpectPassed(RunJob(image, 213, spec));
    EXPECT_EQ(Deselected(), BlockRun(19, 13));

    Layout layout = EmptyLayout();
    for (const auto& p : parts) {
        // The partition's first block: good block number `start` counted
        // from block 0 on each socket.
        std::array<uint32_t, 4> first{};
        for (int s = 0; s < 4; ++s) {
            const auto bad = Bad(s);
            uint32_t good = 0, b = 0;
            for (; b < Blocks(); ++b)
                if (!bad.count(b) && good++ == p.start)
                    break;
            first[s] = b;
        }
        PlaceRun(layout, first, p.first_image, p.size);
    }
    EXPECT_EQ(layout[0].block[3], 0);
    EXPECT_EQ(layout[1].block[15], 8);
    EXPECT_EQ(layout[2].block[27], 16);
    EXPECT_EQ(layout[3].block[28], 17);
    ExpectDevices(image, layout);
}
