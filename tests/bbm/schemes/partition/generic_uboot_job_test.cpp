// Whole jobs of the generic partition scheme and its variants through the
// job layer, on four sockets of 32 blocks: exactly the partitions' data
// blocks in the job, the data skipping each socket's bad blocks, the NFC
// scheme's zero-filled bad blocks, and the U-Boot scheme's two table blocks
// at the top of each device, byte for byte per socket.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/PartitionJobFixture.h"
#include "support/UbootTable.h"

namespace {

class GenericJob : public PartitionJobTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    // A mark the engine's scan and 129's own mark list both see: spare
    // bytes 0 and 53 of pages 0 and 1 zero, the rest of the block erased.
    void SpareMark(int socket_index, uint32_t block)
    {
        std::vector<uint8_t> page(PageBytes(), 0xFF);
        page[2048] = 0x00;
        page[2048 + 53] = 0x00;
        for (uint32_t p = 0; p < 2; ++p)
            device(socket_index).SetArrayPage(block, p, page);
        ExtraBad(socket_index, block);
    }
};

// Partition 1 = blocks 2-13 with 10 of data, partition 2 = 16-29 with 12.
// Socket index 0 has bad block 5, socket index 1 blocks 2 and 3 (the start
// of partition 1), socket index 2 block 20, socket index 3 block 1 (outside
// every partition) and a mark of its own on block 18.
TEST_P(GenericJob, OnlyThePartitionsDataAreWrittenAroundEachSocketsBadBlocks)
{
    const uint32_t id = GetParam();
    FactoryBad(0, {5});
    FactoryBad(1, {2, 3});
    FactoryBad(2, {20});
    FactoryBad(3, {1});
    SpareMark(3, 18);
    SetQmpTable(host(), {{2, 13, 10}, {16, 29, 12}});
    const auto image = MakeImage(id);
    ExpectPassed(RunJob(image, id));
    EXPECT_EQ(Deselected(), (std::vector<uint32_t>{0, 1, 12, 13, 14, 15, 28, 29, 30, 31}));
    EXPECT_EQ(host().SectorCommits().size(), 1u);

    Layout layout = EmptyLayout();
    PlaceRun(layout, 2, 2, 10, 14);
    PlaceRun(layout, 16, 16, 12, 30);
    // "NFC MPF" fills every bad block's mark pages with zeros at the
    // first program.
    ExpectDevices(image, layout, id == 129 ? BadFill::Zeros : BadFill::Untouched);
    EXPECT_EQ(layout[1].block[4], 2);
    EXPECT_EQ(layout[3].block[19], 18);
    ExpectReadBack(image, ReadPlan(layout, {0, 1, 14, 15, 30, 31}));
}

INSTANTIATE_TEST_SUITE_P(Schemes, GenericJob, ::testing::Values(116u, 114u, 129u),
                         [](const auto& info) { return "Id" + std::to_string(info.param); });

class UbootJobBase : public PartitionJobTest {
protected:
    void SetUbootTable() { SetQmpTable(host(), {{0, 13, 12}, {14, 27, 12}}); }

    // The partitions' data and, on each socket in `sockets` (socket index
    // bits), the two table blocks: page 0 the socket's table, pages 1 to 63
    // blank; the other sockets as they were.
    Layout UbootLayout(unsigned sockets)
    {
        Layout layout = EmptyLayout();
        PlaceRun(layout, 0, 0, 12, 14);
        PlaceRun(layout, 14, 14, 12, 28);
        for (int s = 0; s < 4; ++s) {
            if (!(sockets & (1u << s))) {
                KeptSocket(layout, s);
                continue;
            }
            const auto bad = Bad(s);
            const std::vector<uint32_t> listed(bad.begin(), bad.end());
            auto& pages = layout[static_cast<size_t>(s)].pages;
            for (uint32_t b : {Blocks() - 2, Blocks() - 1}) {
                pages[{b, 0}] = ExpectedUbootTablePage(listed, b == Blocks() - 1);
                for (uint32_t p = 1; p < PagesPerBlock(); ++p)
                    pages[{b, p}] = std::vector<uint8_t>(PageBytes(), 0xFF);
            }
        }
        return layout;
    }
};

struct UbootCase {
    uint32_t detection; // "bad block detection"
    sim::job::FpgaKind fpga;
};
void PrintTo(const UbootCase& c, std::ostream* os) { *os << "detection " << c.detection; }

class UbootJob : public UbootJobBase, public ::testing::WithParamInterface<UbootCase> {};

// Socket index 0 has bad blocks 5 and 9, socket index 1 block 16, socket
// index 3 block 27; found by the engine's mark reading or by the scheme's
// own page check (bytes 512, 517 and 2048 of page 0). The tables are pages
// of their own for each socket, on the CPU path and on the accelerated
// FPGA's page machine.
TEST_P(UbootJob, EachSocketCarriesItsOwnTablesInTheLastTwoBlocks)
{
    const UbootCase& c = GetParam();
    UseFpgaKind(c.fpga);
    FactoryBad(0, {5, 9});
    FactoryBad(1, {16});
    FactoryBad(3, {27});
    SetUbootTable();
    sim::job::JobSpec spec;
    spec.features = {{"bad block detection", c.detection}};
    const auto image = MakeImage(184);
    ExpectPassed(RunJob(image, 184, spec));
    EXPECT_EQ(Logged("BBM Use BBMARK_PAGECHECK BB mark style\n"), c.detection == 1);
    EXPECT_EQ(Deselected(), (std::vector<uint32_t>{12, 13, 26, 27, 28, 29}));

    const Layout layout = UbootLayout(0xF);
    ExpectDevices(image, layout);
    // The tables differ per socket: socket index 0's main table clears the
    // two bits of blocks 5 and 9.
    const auto table = device(0).ArrayPage(31, 0);
    EXPECT_EQ(table[0], 0xFF);
    EXPECT_EQ(table[1], 0xF3);
    EXPECT_EQ(table[2], 0xF3);
    EXPECT_EQ(std::string(table.begin() + 512, table.begin() + 516), "Bbt0");
    const auto mirror = device(0).ArrayPage(30, 0);
    EXPECT_EQ(std::string(mirror.begin() + 512, mirror.begin() + 516), "1tbB");
    EXPECT_NE(device(1).ArrayPage(31, 0), table);
    // Read back: the data, and the table blocks as the devices hold them.
    ReadPlanT plan = ReadPlan(layout, {28, 29});
    for (auto& p : plan)
        p[30] = p[31] = kAsDevice;
    ExpectReadBack(image, plan);
}

INSTANTIATE_TEST_SUITE_P(Detection, UbootJob,
                         ::testing::Values(UbootCase{0, sim::job::FpgaKind::Standard},
                                           UbootCase{1, sim::job::FpgaKind::Standard},
                                           UbootCase{0, sim::job::FpgaKind::Accelerated}),
                         [](const auto& info) {
                             return std::string(info.param.detection ? "SchemesPageCheck" : "EnginesMarkReading") +
                                    (info.param.fpga == sim::job::FpgaKind::Accelerated ? "OnTheAcceleratedFpga" : "");
                         });

class UbootTableAreaJob : public UbootJobBase {};

// A bad block among the last four blocks of socket index 2 (socket 2): the
// socket is failed, the others get their data and tables.
TEST_F(UbootTableAreaJob, ABadBlockInTheTableAreaFailsThatSocket)
{
    FactoryBad(0, {5});
    FactoryBad(2, {29});
    SetUbootTable();
    const auto image = MakeImage(29);
    const sim::job::JobResult r = RunJob(image, 184);
    EXPECT_TRUE(Logged("Device failed due to bad block in table area: skt:2 blkNum:29"));
    ExpectRejectedAtPowerUp(r, 2, AlgorithmTypes::BADBLOCKINFO, 0);
    ExpectDevices(image, UbootLayout(0xB));
}

TEST_F(UbootTableAreaJob, ARefusedTableAreaReportStopsTheJob)
{
    FactoryBad(2, {29});
    SetUbootTable();
    sim::job::JobSpec spec;
    spec.refuse_failures = true;
    const sim::job::JobResult r = RunJob(MakeImage(29), 184, spec);
    ExpectStoppedAtPowerUp(r, 2);
    EXPECT_TRUE(Logged("Device failed due to bad block in table area: skt:2 blkNum:29"));
}

class UbootFullSizeJob : public PartitionJobTest {};

// The device's 2048 blocks: socket index 1 has bad blocks 5 and 9, socket
// index 2 block 1000. Partition 1 = blocks 0-1999 with 1990 of data,
// partition 2 = 2000-2043 with 40. The job runs over the first blocks and
// the last twelve, which hold the two tables.
TEST_F(UbootFullSizeJob, TheTablesOfTheWholeDeviceInItsLastTwoBlocks)
{
    UseGeometry(2048, 40);
    FactoryBad(1, {5, 9});
    FactoryBad(2, {1000});
    host().SetFeature("Bad block handling type", 184);
    SetQmpTable(host(), {{0, 1999, 1990}, {2000, 2043, 40}});
    StartJob();
    EXPECT_TRUE(host().Selected(1, 2046));
    EXPECT_TRUE(host().Selected(1, 2047));
    EXPECT_FALSE(host().Selected(1, 2040));
    EXPECT_FALSE(host().Selected(1, 2045));

    EraseAndProgramRanges({{0, 12}, {2036, 12}});

    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const auto bad = BadBlocks(s);
        const std::vector<uint32_t> listed(bad.begin(), bad.end());
        std::vector<bool> written(2048, false);
        // Logical 0-11 on the socket's good blocks from 0; 2036-2039 on
        // themselves (no bad block before them in partition 2).
        uint32_t b = 0;
        for (uint32_t l = 0; l < 12; ++l, ++b) {
            while (bad.count(b))
                ++b;
            written[b] = true;
            for (uint32_t p = 0; p < PagesPerBlock(); ++p)
                ASSERT_EQ(device(s).ArrayPage(b, p), GeneratedPage(l, p)) << "logical " << l << " page " << p;
        }
        for (uint32_t l = 2036; l < 2040; ++l) {
            written[l] = true;
            ASSERT_EQ(device(s).ArrayPage(l, 7), GeneratedPage(l, 7)) << "logical " << l;
        }
        // The main table on the last block, the mirror on the one before it.
        for (uint32_t t : {2046u, 2047u}) {
            written[t] = true;
            ASSERT_EQ(device(s).ArrayPage(t, 0), ExpectedUbootTablePage(listed, t == 2047)) << "table block " << t;
            for (uint32_t p = 1; p < PagesPerBlock(); ++p)
                ASSERT_EQ(device(s).ArrayPage(t, p), std::vector<uint8_t>(PageBytes(), 0xFF)) << t << " " << p;
        }
        for (uint32_t blk = 0; blk < 2048; ++blk) {
            if (written[blk] || bad.count(blk))
                continue;
            for (uint32_t p = 0; p < PagesPerBlock(); ++p)
                ASSERT_TRUE(device(s).PageErased(blk, p)) << "block " << blk << " page " << p;
        }
    }
    // Socket index 1's table clears blocks 5 and 9; socket index 2's block
    // 1000 (byte 250, its lowest two bits).
    EXPECT_EQ(device(1).ArrayPage(2047, 0)[1], 0xF3);
    EXPECT_EQ(device(1).ArrayPage(2047, 0)[2], 0xF3);
    EXPECT_EQ(device(2).ArrayPage(2047, 0)[250], 0xFC);
    Finish();
    EXPECT_TRUE(host().MisCompares().empty());
}

} // namespace
