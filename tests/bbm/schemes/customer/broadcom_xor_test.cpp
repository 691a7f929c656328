// "BroadCom XOR Remapping" (86): the partitions mapped in the target's
// block order (on this device p = q XOR 0x7E0), bad blocks skipped there,
// the start offset by device size, the geometries it refuses, and a job
// through the job command on this device.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "CommandJob.h"
#include "support/PartitionFixture.h"
#include "support/SchemeChecks.h"

namespace {

using Phys = std::array<unsigned long, 4>;

class BroadcomXor : public PartitionSchemeTest {};

} // namespace

// No bad blocks: logical block 0 on block 2016, 2016 on 0, each group of 32
// in reversed group order. Socket index 1 has block 2016 bad: position 0 is
// skipped and logical 0 goes to position 1, block 2017. Blocks outside the
// partitions have none.
TEST_F(BroadcomXor, MapsThePartitionsInTheTargetsBlockOrder)
{
    SetTable({{0, 2047, 2040}});
    ASSERT_NE(Build(86), nullptr);
    EXPECT_EQ(scheme()->HasSpecialBBmark(), 0);
    EXPECT_FALSE(ReportScan({{{}, {2016}, {}, {5}}}));
    EXPECT_EQ(Translate(0), (Phys{2016, 2017, 2016, 2016}));
    EXPECT_EQ(Translate(2016), (Phys{0, 1, 0, 0}));
    EXPECT_EQ(Translate(31), (Phys{2047, 1984, 2047, 2047}));
    // Physical 5 is position 2021: logical 2021 moves to 2022's block, 6.
    EXPECT_EQ(Translate(2021), (Phys{5, 6, 5, 6}));
    EXPECT_EQ(Translate(32), (Phys{1984, 1985, 1984, 1984}));
    Destroy();

    SetTable({{0, 99, 90}});
    ASSERT_NE(Build(86), nullptr);
    EXPECT_FALSE(ReportScan({}));
    EXPECT_EQ(Translate(100)[0], 0xFFFFFFFFu);
    EXPECT_EQ(Translate(99)[0], 99u ^ 0x7E0u);
}

// The start offset follows the device's size: 0x18000000 up to 128 MiB,
// 0x10000000 up to 256 MiB, 0 above; the block that logical block q goes to
// shows it. A geometry whose translation leaves the device is refused, as
// is a partition starting past the target's window.
TEST_F(BroadcomXor, TakesTheStartOffsetFromTheDeviceSize)
{
    struct Case {
        uint32_t blocks;
        unsigned long logical; // goes to block 0
    };
    for (const Case& c : {Case{1024, 992}, Case{2048, 2016}, Case{4096, 4064}}) {
        SCOPED_TRACE(c.blocks);
        SchemeGeometry g;
        g.dev_blocks = g.img_blocks = c.blocks;
        host().SetSectorCount(c.blocks);
        SetTable({{0, c.blocks - 1, c.blocks - 40}});
        ASSERT_NE(Build(86, g), nullptr);
        EXPECT_FALSE(ReportScan({}));
        EXPECT_EQ(Translate(c.logical)[0], 0u);
        EXPECT_EQ(Translate(0)[0], c.logical);
        Destroy();
    }

    // 64 MiB in blocks of 16 KiB: block 0 would be position 7,936.
    SchemeGeometry small = Geometry(8, 512, 16);
    small.pages_per_block = 32;
    small.dev_blocks = small.img_blocks = 4096;
    host().SetSectorCount(4096);
    SetTable({{0, 99, 90}});
    auto e = Raised([&] { Build(86, small); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Blocks of 16384 bytes on 4096 blocks do not map one to one through the XOR remapping");
    Destroy();

    host().SetSectorCount(2048);
    SetTable({{0, 99, 90}, {4096, 2047, 1}});
    e = Raised([&] { Build(86); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "QMP Partition 2 starts at 4096, past the 4096 blocks of the window");
}

// A partition short of good positions fails the socket ("on DUT"); a
// refusal stops the job.
TEST_F(BroadcomXor, RejectsSocketsShortOfGoodBlocks)
{
    SetTable({{0, 9, 9}});
    ASSERT_NE(Build(86), nullptr);
    EXPECT_FALSE(ReportScan({{{2016, 2017}, {}, {}, {}}}));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x1}));
    EXPECT_FALSE(LinesWith(host().EventLog(), "Not enough blocks in partition 0 on DUT4 \n").empty());
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{{2016, 2017}, {}, {}, {}}}));
}

// This device through the job command: partition 1 = positions 0-31 with 28
// of data (blocks 2016-2047), 2 = 32-63 with 28 (1984-2015); bad blocks
// around block 2016.
TEST(BroadcomXorJobCommand, EachSocketHoldsThePartitionsInTheTargetsOrder)
{
    TempDir dir;
    const std::vector<uint8_t> image = CommandJobImage(64);
    const CommandDumps d = RunCommand(dir, 86, QmpFeatures({{0, 31, 28}, {32, 63, 28}}, false), image,
                                      {"--bad", "2:2016", "--bad", "3:2017,2018", "--bad", "4:2015", "--ops",
                                       "erase,program,verify,read", "--dump-blocks", "1984-2047"});
    ASSERT_EQ(d.outcome.status, 0) << d.outcome.out << d.outcome.err;
    const std::array<std::set<uint32_t>, 5> bad = {{{}, {}, {2016}, {2017, 2018}, {2015}}};
    for (int socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const auto& b = bad[size_t(socket)];
        for (const std::array<uint32_t, 2> run : {std::array<uint32_t, 2>{0, 28}, {32, 60}}) {
            uint32_t position = run[0];
            for (uint32_t l = run[0]; l < run[1]; ++l, ++position) {
                while (b.count(position ^ 0x7E0))
                    ++position;
                EXPECT_TRUE(DumpBlockIs(d.dump[size_t(socket)], position ^ 0x7E0, image, l, 1984))
                    << "logical block " << l;
            }
        }
    }
}
