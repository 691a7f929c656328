// "Mixed style Multiple Partition" (203): a boot partition of 4 image blocks
// in physical blocks 0 to 7 and a file-system partition from block 8, each
// skipping its bad blocks; and "Block 0 Only" (209).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/SchemeFixture.h"
#include "support/SchemeChecks.h"
#include "support/SchemeDeviceWalk.h"
#include "platform/kernel/SimKernel.h"

namespace {

using Phys = std::array<unsigned long, 4>;

class PhoenixSkipType : public SchemeTest {
protected:
    static constexpr const char* kLength = "Phoenix FileSystem Partition Length";

    // The selection SectorSelSet calls left in job list 1, by block.
    std::vector<int> Selection(uint32_t blocks)
    {
        std::vector<int> sel(blocks, -1);
        for (const sim::SectorSelRecord& r : host().SectorSets()) {
            EXPECT_EQ(r.list, 1);
            if (r.sector < blocks)
                sel[r.sector] = r.selected;
        }
        return sel;
    }
};

class Block0Only : public SchemeTest {};

// The blocks of inclusive ranges, in order.
std::vector<uint32_t> Ranges(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges)
{
    std::vector<uint32_t> v;
    for (const auto& [first, last] : ranges)
        for (uint32_t b = first; b <= last; ++b)
            v.push_back(b);
    return v;
}

} // namespace

// 2048 blocks, at most 40 bad: the file system is 2000 blocks long, so image
// blocks 0 to 2003 take part and the 44 blocks after them are deselected, in
// one run with one commit at its end.
TEST_F(PhoenixSkipType, SelectsTheImageBlocksOfBothPartitions)
{
    sim::clear_debug_text();
    ASSERT_NE(Build(203), nullptr);
    EXPECT_EQ(sim::debug_text().rfind("BBMgr_PhoenixSkipType: construct\n", 0), 0u);
    EXPECT_EQ(host().SectorSets().size(), 2048u);
    const std::vector<int> sel = Selection(2048);
    for (uint32_t b = 0; b < 2048; ++b)
        ASSERT_EQ(sel[b], b <= 2003 ? 1 : 0) << "block " << b;
    ASSERT_EQ(host().SectorCommits().size(), 1u);
    EXPECT_EQ(host().SectorCommits()[0].sets_before, 2048u);
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(scheme()->NumBlocksReadGet(), 2048u);

    host().SetFeature(kLength, 2030);
    host().SetSectorCount(2048);
    Destroy();
    ASSERT_NE(Build(203), nullptr);
    const std::vector<int> sel2030 = Selection(2048);
    EXPECT_EQ(sel2030[2033], 1);
    EXPECT_EQ(sel2030[2034], 0);
}

// Each partition allows so many bad blocks: the boot partition 4, the file
// system the device's maximum, or the blocks after it when those are fewer
// than 20. One more is posted and the socket reported, and mapping goes on.
TEST_F(PhoenixSkipType, ReportsAPartitionWithMoreBadBlocksThanItAllows)
{
    struct Case {
        const char* name;
        std::optional<uint32_t> length;
        std::vector<uint32_t> bad; // on socket index 1 (socket 3)
        int partition;             // -1: nothing reported
    };
    const Case cases[] = {
        {"default length, 40 in the file system", {}, BlockRun(1000, 40), -1},
        {"length 2030, 10 after it", 2030u, BlockRun(100, 10), -1},
        {"length 2030, 11", 2030u, BlockRun(100, 11), 1},
        {"length 2040, none after it", 2040u, {2047}, 1},
        {"four in the boot partition", {}, {1, 3, 5, 7}, -1},
        {"five in the boot partition", {}, {1, 2, 3, 5, 7}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.length)
            host().SetFeature(kLength, *c.length);
        else
            host().RemoveFeature(kLength);
        ASSERT_NE(Build(203), nullptr);
        host().ClearEventLog();
        const size_t reports = host().MisCompares().size();
        EXPECT_FALSE(ReportScan({{{}, c.bad, {}, {}}}));
        const std::string line = "Not enough blocks in partition " + std::to_string(c.partition) + " on skt 3 \n";
        const bool posted = host().EventLogText().find("Not enough blocks") != std::string::npos;
        EXPECT_EQ(posted, c.partition >= 0) << host().EventLogText();
        if (c.partition >= 0) {
            EXPECT_NE(host().EventLogText().find(line), std::string::npos) << host().EventLogText();
            ASSERT_EQ(host().MisCompares().size(), reports + 1);
            const sim::MisCompareRecord& r = host().MisCompares().back();
            EXPECT_EQ(r.op, AlgorithmTypes::READ);
            EXPECT_EQ(r.socket_mask, 0x2);
            EXPECT_EQ(r.address, 0u);
            EXPECT_EQ(r.data, 1u);
        } else {
            EXPECT_EQ(host().MisCompares().size(), reports);
        }
        // The socket's blocks are mapped all the same.
        EXPECT_NE(Translate(4)[1], 0xFFFFFFFFul);
        Destroy();
        host().SetSectorCount(2048);
    }
}

// A report the host refuses stops the job (the answer is true), after every
// socket has been mapped; an accepted one lets the job go on.
TEST_F(PhoenixSkipType, ARefusedReportStopsTheJob)
{
    ASSERT_NE(Build(203), nullptr);
    const SocketBadBlocks bad = {{{1, 2, 3, 5, 7}, {}, {}, {6}}};
    EXPECT_FALSE(ReportScan(bad));
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan(bad));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x1, 0x1}));
    EXPECT_EQ(Translate(0), (Phys{0, 0, 0, 0}));
    EXPECT_EQ(Translate(3), (Phys{8, 3, 3, 3}));
    EXPECT_EQ(Translate(4), (Phys{8, 8, 8, 8}));
}

// Logical 0 to 3 are the first four good blocks from physical 0, logical 4 on
// the good blocks from physical 8 on, each socket with its own bad blocks.
TEST_F(PhoenixSkipType, MapsEachPartitionOntoItsOwnGoodBlocks)
{
    constexpr unsigned long kNo = 0xFFFFFFFFul;
    ASSERT_NE(Build(203), nullptr);
    ASSERT_FALSE(ReportScan({{{2}, {8, 9}, {1, 3, 4, 6}, {5, 7, 9, 2000}}}));
    const struct {
        unsigned long logical;
        Phys phys;
    } cases[] = {
        {0, {0, 0, 0, 0}},      {1, {1, 1, 2, 1}},      {2, {3, 2, 5, 2}},      {3, {4, 3, 7, 3}},
        {4, {8, 10, 8, 8}},     {5, {9, 11, 9, 10}},    {6, {10, 12, 10, 11}},  {1995, {1999, 2001, 1999, 2001}},
        {1996, {2000, 2002, 2000, 2002}},
        // Behind the file system (out of the job) the last logical blocks
        // run past the device: no physical block.
        {2042, {2046, kNo, 2046, kNo}}, {2043, {2047, kNo, 2047, kNo}}, {2044, {kNo, kNo, kNo, kNo}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Translate(c.logical), c.phys) << "logical " << c.logical;

    // The maps end with the device.
    auto e = Raised([&] { Translate(2048); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);

    // A new scan rebuilds the maps.
    ASSERT_FALSE(ReportScan({}));
    EXPECT_EQ(Translate(2), (Phys{2, 2, 2, 2}));
    EXPECT_EQ(Translate(4), (Phys{8, 8, 8, 8}));
}

// A file-system length that leaves fewer blocks after it than the partition
// allows bad blocks (or more than the device holds) would place the file
// system's last blocks past the device; such settings are refused before
// anything is selected.
TEST_F(PhoenixSkipType, RefusesALengthWhoseBadBlocksCouldRunPastTheDevice)
{
    const struct {
        uint32_t length;
        bool refused;
    } cases[] = {
        {2000, false}, {2001, true}, {2010, true}, {2020, true},  {2021, false},
        {2039, false}, {2040, false}, {2041, true}, {0xFFFFFFF0u, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        host().SetFeature(kLength, c.length);
        host().SetSectorCount(2048);
        BadBlockMgr* s = Construct(203);
        ASSERT_NE(s, nullptr);
        const size_t sets = host().SectorSets().size();
        auto e = Raised([&] { s->Initialize(); });
        EXPECT_EQ(bool(e), c.refused);
        if (e) {
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->file, "..\\BBMgr_PhoenixSkipType");
            EXPECT_NE(e->message.find("Phoenix FileSystem Partition Length"), std::string::npos) << e->message;
            EXPECT_EQ(host().SectorSets().size(), sets);
        }
        Destroy();
    }
}

// What lands on four devices: every image block of both partitions where the
// socket's map puts it, nothing in a deselected block, nothing past the
// device.
TEST_F(PhoenixSkipType, ProgramPutsTheImageWhereTheMapsSay)
{
    SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 64;
    g.blk_bad_max = 4;
    g.pages_per_block = 4;
    g.main_words = 16;
    g.spare_words = 4;
    host().SetSectorCount(64);
    ASSERT_NE(Build(203, g), nullptr); // file system of 64 - 4 - 8 = 52 blocks, image blocks 0 to 55
    const SocketBadBlocks bad = {{{2}, {8, 9}, {}, {3, 20, 63}}};
    ASSERT_FALSE(ReportScan(bad));
    const std::vector<uint8_t> image = PatternImage(g, g.img_blocks);
    host().SetImage(image);
    SocketDevices dev(*scheme());
    EXPECT_EQ(ProgramWalk(*scheme(), host(), dev, bad), std::vector<std::string>{});
    // The physical blocks of logical 0 to 55, per socket.
    const std::array<std::vector<uint32_t>, 4> used = {
        Ranges({{0, 1}, {3, 4}, {8, 59}}),
        Ranges({{0, 3}, {10, 61}}),
        Ranges({{0, 3}, {8, 59}}),
        Ranges({{0, 2}, {4, 4}, {8, 19}, {21, 60}}),
    };
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        ASSERT_EQ(used[s].size(), 56u);
        EXPECT_EQ(dev.ProgrammedPages(s), 56u * g.pages_per_block);
        for (uint32_t logical = 0; logical < 56; ++logical)
            for (uint32_t page = 0; page < g.pages_per_block; ++page)
                ASSERT_EQ(dev.PageData(s, used[s][logical], page), ImagePage(image, g, logical, page))
                    << "logical " << logical << " page " << page;
    }
}

TEST_F(PhoenixSkipType, WarnsOnA16BitBusAndReturnsItsMaps)
{
    SchemeGeometry g;
    g.bus_width = 16;
    g.main_words = 1024;
    g.spare_words = 64;
    ASSERT_NE(Build(203, g), nullptr);
    EXPECT_EQ(host().EventLog().back(),
              "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function "
              "under 16bit mode.\n");
    EXPECT_EQ(host().LiveAllocations(), 4u);
    sim::clear_debug_text();
    Destroy();
    EXPECT_EQ(host().LiveAllocations(), 0u);
    EXPECT_EQ(sim::debug_text(), "BBMgr_PhoenixSkipType: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

// Block 0 is selected and every other block deselected, the last one too
// (left selected, it would be placed past the device on a socket with a bad
// block); logical 0 goes to the socket's first good block, a logical block
// pushed past the device has no block.
TEST_F(Block0Only, SelectsBlock0Only)
{
    sim::clear_debug_text();
    ASSERT_NE(Build(209), nullptr);
    EXPECT_EQ(sim::debug_text().rfind("BBMgr_Block0OnlyType: construct\n", 0), 0u);
    const std::vector<sim::SectorSelRecord>& sets = host().SectorSets();
    ASSERT_EQ(sets.size(), 2048u);
    for (uint32_t b = 0; b < 2048; ++b) {
        ASSERT_EQ(sets[b].list, 1);
        ASSERT_EQ(sets[b].sector, b);
        ASSERT_EQ(sets[b].selected, b == 0 ? 1 : 0);
    }
    ASSERT_EQ(host().SectorCommits().size(), 1u);
    EXPECT_EQ(host().SectorCommits()[0].sets_before, 2048u);
    EXPECT_FALSE(host().Selected(1, 2047));
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(scheme()->NumBlocksReadGet(), 2048u);

    ASSERT_FALSE(ReportScan({{{1, 2}, {}, {3}, {}}}));
    EXPECT_EQ(Translate(0), (Phys{0, 0, 0, 0}));
    EXPECT_EQ(Translate(1), (Phys{3, 1, 1, 1}));
    EXPECT_EQ(Translate(2046), (Phys{0xFFFFFFFF, 2046, 2047, 2046}));
    EXPECT_EQ(Translate(2047), (Phys{0xFFFFFFFF, 2047, 0xFFFFFFFF, 2047}));
    sim::clear_debug_text();
    Destroy();
    EXPECT_EQ(sim::debug_text(), "BBMgr_Block0OnlyType: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");

    SchemeGeometry g;
    g.img_blocks = 100;
    ASSERT_NE(Build(209, g), nullptr);
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 100u);
}

// A bad block 0 is rejected by the base checks; the devices get image block
// 0 only, each in its own first good block.
TEST_F(Block0Only, ProgramsImageBlock0Only)
{
    SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 16;
    g.blk_bad_max = 2;
    g.pages_per_block = 4;
    g.main_words = 16;
    g.spare_words = 4;
    host().SetSectorCount(16);
    ASSERT_NE(Build(209, g), nullptr);
    const SocketBadBlocks bad = {{{0}, {}, {}, {}}};
    EXPECT_FALSE(ReportScan(bad));
    EXPECT_NE(host().EventLogText().find("Block 0 is bad on Skt4"), std::string::npos);
    ASSERT_EQ(host().MisCompares().size(), 1u);
    EXPECT_EQ(host().MisCompares()[0].socket_mask, 0x1);

    const std::vector<uint8_t> image = PatternImage(g, g.img_blocks);
    host().SetImage(image);
    SocketDevices dev(*scheme());
    EXPECT_EQ(ProgramWalk(*scheme(), host(), dev, bad), std::vector<std::string>{});
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(dev.ProgrammedPages(s), g.pages_per_block);
        for (uint32_t page = 0; page < g.pages_per_block; ++page)
            EXPECT_EQ(dev.PageData(s, s == 0 ? 1 : 0, page), ImagePage(image, g, 0, page));
    }
}
