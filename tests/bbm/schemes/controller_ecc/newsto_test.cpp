// "NewSTO MP With BBT" (313): partitions filled from their start or from
// their end, the job list, the tables written into page 0 of the two
// pre-programmed top blocks byte for byte, the read-back of such tables in
// table style, what it refuses, and two jobs over the same devices, the
// second learning the bad blocks from the first one's tables.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/codes/HammingLayouts.h"
#include "support/EccTemplateFixture.h"
#include "support/PartitionJobFixture.h"
#include "support/SchemeChecks.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kBottom = 0xFFFFFFFFu;
constexpr uint32_t kTop = 0;

struct NewStoPartition {
    PartitionBounds bounds;
    uint32_t attribute;
};

void SetNewStoTable(sim::SimHost& host, const std::vector<NewStoPartition>& parts, uint32_t version = 1)
{
    std::vector<PartitionBounds> bounds;
    for (const auto& p : parts)
        bounds.push_back(p.bounds);
    SetQmpTable(host, bounds);
    for (uint32_t n = 1; n <= 16; ++n)
        host.SetFeature(PartitionFeatureName("QMP", n, "Attribute"), n <= parts.size() ? parts[n - 1].attribute : ~0u);
    host.SetFeature("Version Number", version);
}

// The table page as its format describes it: 0xFF, the low bit of each bad
// block's pair cleared, the signature at main + 8, the version at main + 12,
// and per main sector the code of the sector with each 32-bit group's bytes
// reversed, its bytes 1, 0, 2 at main + 16k + 2.
Bytes ExpectedNewStoPage(uint32_t main, uint32_t page_bytes, const std::vector<uint32_t>& bad, bool mirror,
                         uint8_t version)
{
    Bytes page(page_bytes, 0xFF);
    for (uint32_t b : bad)
        page[b / 4] &= static_cast<uint8_t>(~(1u << (2 * (b % 4))));
    std::memcpy(page.data() + main + 8, mirror ? "1tbB" : "Bbt0", 4);
    page[main + 12] = version;
    for (uint32_t k = 0; k < main / 512; ++k) {
        Bytes reversed(512);
        for (uint32_t i = 0; i < 512; ++i)
            reversed[i] = page[512 * k + (i & ~3u) + (3 - (i & 3u))];
        unsigned char code[3];
        ECC_Schneider_3BYTE(reversed.data(), 512, code);
        page[main + 16 * k + 2] = code[1];
        page[main + 16 * k + 3] = code[0];
        page[main + 16 * k + 4] = code[2];
    }
    return page;
}

class NewSto : public EccTemplateTest {
protected:
    // Partition 1 = 0-99 with 90 of data from its start, partition 2 =
    // 100-199 with 10 from its end, partition 3 = 200-2047 with 100 from its
    // end: the two table blocks on its top good blocks.
    void SetUsualTable(uint32_t version = 1)
    {
        SetNewStoTable(host(), {{{0, 99, 90}, kBottom}, {{100, 199, 10}, kTop}, {{200, 2047, 100}, kTop}}, version);
    }

    // A table page as the engine's table scan hands it over: one 16-bit cell
    // per bus word, the data byte low.
    std::vector<unsigned short> Cells(const Bytes& page)
    {
        std::vector<unsigned short> cells(page.size());
        for (size_t k = 0; k < page.size(); ++k)
            cells[k] = static_cast<unsigned short>(0xAB00 | page[k]);
        return cells;
    }
};

} // namespace

// Filled from the end: logical blocks End down to Start take the good blocks
// from End downward. Filled from the start as the other partition schemes.
TEST_F(NewSto, FillsEachPartitionFromItsStartOrItsEnd)
{
    SetUsualTable();
    ASSERT_NE(Build(313), nullptr);
    EXPECT_FALSE(ReportScan({{{}, {3, 199, 2047}, {}, {}}}));
    const std::pair<unsigned long, unsigned long> moves[] = {{3, 4},       {89, 90},     {199, 198},   {190, 189},
                                                             {101, 100},   {100, 99},    {2047, 2046}, {2046, 2045},
                                                             {1948, 1947}, {200, 198}};
    for (auto [logical, physical] : moves) {
        EXPECT_EQ(Translate(logical)[1], physical) << logical;
        EXPECT_EQ(Translate(logical)[0], logical) << logical;
    }
    EXPECT_TRUE(host().MisCompares().empty());
    const auto e = Raised([&] { Translate(2048); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_FALSE(e->has_message);

    // More bad blocks in partition 1 than its reserve: the socket is
    // rejected, and a host that refuses that stops the job.
    EXPECT_FALSE(ReportScan({{{}, {}, {}, Range(10, 20)}}));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x8}));
    EXPECT_TRUE(Logged("Not enough blocks in partition 0 on SKT 1 \n"));
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{{}, {}, {}, Range(10, 20)}}));
}

// The blocks around each partition's data leave job list 1, slot 16 down to
// slot 1 with a commit after each; nothing is selected.
TEST_F(NewSto, DeselectsAroundEachPartitionsData)
{
    SetUsualTable();
    host().SelectAll(1, true);
    const size_t sets = host().SectorSets().size();
    const size_t commits = host().SectorCommits().size();
    ASSERT_NE(Build(313), nullptr);
    EXPECT_EQ(Deselected(), Concat({Range(90, 189), Range(200, 1947)}));
    EXPECT_EQ(host().SectorCommits().size() - commits, 16u);
    for (size_t k = sets; k < host().SectorSets().size(); ++k)
        EXPECT_EQ(host().SectorSets()[k].selected, 0);
}

TEST_F(NewSto, RefusesWhatItCannotLayOut)
{
    struct Case {
        const char* name;
        std::vector<NewStoPartition> table;
        SchemeGeometry g;
        const char* message;
    };
    const Case cases[] = {
        {"a gap that comes out negative",
         {{{0, 99, 90}, kBottom}, {{50, 2047, 10}, kBottom}},
         {},
         "QMP Partition 2 starts inside the data of partition 1."},
        {"the table blocks outside every partition",
         {{{0, 99, 90}, kBottom}},
         {},
         "Bad block table blocks 2047 and 2046 must lie inside a partition; block 2047 lies outside every partition"},
        {"End past the device", {{{0, 2049, 10}, kBottom}}, {}, "Partition End Address exceeds device size."},
        {"a 1024-byte main area", {{{0, 2047, 10}, kTop}}, Geometry(8, 1024, 32), "Page Size is not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetNewStoTable(host(), c.table);
        const auto e = Raised([&] { Build(313, c.g); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, c.message);
        Destroy();
    }
    host().RemoveFeature("Version Number");
    const auto e = Raised([&] { Build(313); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "Missing parameter: Version Number");
}

// No bad blocks: 0xFF with the signature, the version's low byte and codes
// of erased sectors (FF FF FF). Bad block 5 clears only bit 2 of byte 1; the
// bad block whose byte reverses onto a reference sector gives that sector's
// code. Pages other than 0 are left unwritten.
TEST_F(NewSto, WritesTheTablesIntoPage0OfTheTopBlocks)
{
    SetUsualTable(0x1234);
    ASSERT_NE(Build(313), nullptr);
    EXPECT_FALSE(ReportScan({{{}, {5}, {1261}, {}}}));
    EXPECT_EQ(scheme()->GetNumBlocksPreProg(), 2u);
    unsigned long phys[4] = {};
    EXPECT_EQ(scheme()->GetPreProgBlock(1, phys), 2046);
    EXPECT_EQ(phys[0], 2046u);
    EXPECT_TRUE(Logged("PreProgram (BB-table) Block # 2046 "));

    for (unsigned long blk : {2047ul, 2046ul}) {
        SCOPED_TRACE(blk);
        const PageData p = Page(blk, 0);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        const bool mirror = blk == 2046;
        Bytes erased = ExpectedNewStoPage(2048, 2176, {}, mirror, 0x34);
        EXPECT_EQ(p.bytes[0], erased);
        EXPECT_EQ(std::count(erased.begin(), erased.end(), 0xFF), 2176 - 5);
        EXPECT_EQ(p.bytes[1], ExpectedNewStoPage(2048, 2176, {5}, mirror, 0x34));
        EXPECT_EQ(p.bytes[1][1], 0xFB);
        // Table byte 315 = 0xFB reverses onto byte 312 of the reference
        // sector whose column-B code is A5 65 99.
        EXPECT_EQ(p.bytes[2][315], 0xFB);
        EXPECT_EQ(Bytes(p.bytes[2].begin() + 2050, p.bytes[2].begin() + 2053), (Bytes{0x65, 0xA5, 0x99}));
        EXPECT_EQ(p.bytes[2], ExpectedNewStoPage(2048, 2176, {1261}, mirror, 0x34));
    }
    const PageData other = Page(2047, 1);
    EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_COMMON);
    for (const Bytes& b : other.bytes)
        EXPECT_TRUE(b.empty());
    EXPECT_EQ(Page(2045, 1).bytes[0], ImagePageBytes(2045, 1));
    const auto e = Raised([&] { Page(2047, 64); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
}

// The read-back: page 0 of the top m_blk_bad_max blocks, accepted with
// either signature at main + 8; pairs 10 are bad blocks of that socket,
// pairs 00 and 01 are not; a page without a signature adds nothing.
TEST_F(NewSto, ReadsTheTablesBack)
{
    SetUsualTable();
    ASSERT_NE(Build(313), nullptr);
    BadBlockMgr* s = scheme();
    EXPECT_EQ(s->BB_QueryStyle(), 2);
    EXPECT_EQ(s->BB_TableGetNumPages(), 40);
    int page = -1, blk = -1;
    EXPECT_EQ(s->BB_TableQueryPage(39, page, blk), 1);
    EXPECT_EQ(blk, 2047 - 39);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(s->BB_TableQueryPage(40, page, blk), 0);

    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    std::vector<unsigned char> info(2048, 0xEE);
    EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 0); // nothing found yet

    Bytes with_table = ExpectedNewStoPage(2048, 2176, {5, 2047}, false, 1);
    with_table[2] = 0x0F; // blocks 8, 9 as 11; 10 as 00, 11 as 00: not bad
    with_table[3] = 0x7F; // block 15 as 01: not bad
    Bytes mirror = ExpectedNewStoPage(2048, 2176, {9}, true, 1);
    Bytes unsigned_page = ExpectedNewStoPage(2048, 2176, {100}, false, 1);
    unsigned_page[2056] = 'X';
    auto c0 = Cells(with_table), c1 = Cells(mirror), c2 = Cells(unsigned_page), c3 = Cells(Bytes(2176, 0xFF));
    unsigned short* pages[4] = {c0.data(), c1.data(), c2.data(), c3.data()};
    EXPECT_EQ(s->BB_TableAnalyzeResult(0, pages), 1);
    EXPECT_EQ(s->BB_TableAnalyzeResult(40, pages), 0);
    ASSERT_EQ(s->BB_GetBadBlockInfo(info.data()), 1);
    std::vector<unsigned char> expected(2048, 0);
    expected[5] = 0x1;
    expected[2047] = 0x1;
    expected[9] = 0x2;
    EXPECT_EQ(info, expected);

    // A new scan starts empty.
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 0);
}

// The signature is looked for where the writer puts it, main + 8, on any
// page size: here 4104 on pages of 4096 + 224 bytes.
TEST_F(NewSto, FindsItsTablesOnLargerPages)
{
    SetUsualTable();
    ASSERT_NE(Build(313, Geometry(8, 4096, 224)), nullptr);
    BadBlockMgr* s = scheme();
    s->BB_InitialHandleBBMark();
    Bytes table = ExpectedNewStoPage(4096, 4320, {6}, false, 1);
    auto c0 = Cells(table), none = Cells(Bytes(4320, 0xFF));
    unsigned short* pages[4] = {c0.data(), none.data(), none.data(), none.data()};
    EXPECT_EQ(s->BB_TableAnalyzeResult(0, pages), 1);
    std::vector<unsigned char> info(2048, 0);
    ASSERT_EQ(s->BB_GetBadBlockInfo(info.data()), 1);
    EXPECT_EQ(info[6], 0x1);
    EXPECT_EQ(std::count(info.begin(), info.end(), 0), 2047);
}

// With more bad blocks allowed than the device has blocks the reading stops
// at block 0.
TEST_F(NewSto, ReadsNoBlockBelow0)
{
    SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 64;
    g.blk_bad_max = 100;
    SetNewStoTable(host(), {{{0, 63, 10}, kTop}});
    ASSERT_NE(Build(313, g), nullptr);
    int page = -1, blk = -1;
    EXPECT_EQ(scheme()->BB_TableQueryPage(63, page, blk), 1);
    EXPECT_EQ(blk, 0);
    EXPECT_EQ(scheme()->BB_TableQueryPage(64, page, blk), 0);
}

TEST_F(NewSto, RefusesA16BitBus)
{
    SetUsualTable();
    ASSERT_NE(Build(313, Geometry(16, 1024, 64)), nullptr);
    const auto e = Raised([&] { ReportScan({}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "16 bit width is not supported!");
}

namespace {

class NewStoJob : public PartitionJobTest {
protected:
    // Partition 1 = blocks 0-13 with 10 of data from its start, partition 2
    // = 14-31 with 12 from its end (logical 20-31): the two table blocks on
    // each socket's top good blocks.
    void SetTable() { SetNewStoTable(host(), {{{0, 13, 10}, kBottom}, {{14, 31, 12}, kTop}}, 7); }

    Layout ExpectedLayout()
    {
        Layout layout = EmptyLayout();
        PlaceRun(layout, 0, 0, 10, 14);
        for (int s = 0; s < 4; ++s) {
            const auto bad = Bad(s);
            const std::vector<uint32_t> listed(bad.begin(), bad.end());
            auto& l = layout[static_cast<size_t>(s)];
            int64_t b = 31;
            for (uint32_t logical = 31; logical >= 20; --logical, --b) {
                while (bad.count(static_cast<uint32_t>(b)))
                    --b;
                if (logical >= 30)
                    l.pages[{static_cast<uint32_t>(b), 0}] =
                        ExpectedNewStoPage(2048, PageBytes(), listed, logical == 30, 7);
                else
                    l.block[static_cast<size_t>(b)] = logical;
            }
        }
        return layout;
    }
};

} // namespace

// Socket index 0: bad block 14, partition 2's start. Socket index 1: a run
// 3, 4, 5. Socket index 2: the top block (tables on 30 and 29). Socket index
// 3: the top two (tables on 29 and 28). The first job finds them by the
// engine's own scan (no table yet), the second, which verifies the devices,
// reads them from the first one's tables.
TEST_F(NewStoJob, ASecondJobLearnsTheBadBlocksFromTheTables)
{
    FactoryBad(0, {14});
    FactoryBad(1, {3, 4, 5});
    FactoryBad(2, {31});
    FactoryBad(3, {30, 31});
    SetTable();
    sim::job::JobSpec spec;
    spec.features = {{"bad block detection", 2}};
    const auto image = MakeImage(313);
    const sim::job::JobResult first = RunJob(image, 313, spec);
    ExpectPassed(first);
    EXPECT_EQ(LinesWith(first.event_log, "Use BBMARK_DEFAULT BB mark style").size(), 1u);
    // The pre-programmed table blocks stay out of the list until the next
    // power-up.
    EXPECT_EQ(Deselected(), Concat({Range(10, 19), {30, 31}}));
    const Layout layout = ExpectedLayout();
    ExpectDevices(image, layout);
    ReadPlanT plan = ReadPlan(layout);
    for (auto& p : plan)
        p[30] = p[31] = kAnyRead;
    ExpectReadBack(image, plan);

    // The second job verifies the same devices.
    const auto lists = LinesWith(first.event_log, "bad blocks= ");
    EXPECT_EQ(lists.size(), 4u);
    host().ClearEventLog();
    spec.ops = {sim::job::Operation::Verify};
    const sim::job::JobResult second = RunJob(image, 313, spec);
    ExpectPassed(second);
    EXPECT_TRUE(LinesWith(second.event_log, "Use BBMARK_DEFAULT BB mark style").empty());
    EXPECT_EQ(LinesWith(second.event_log, "bad blocks= "), lists);
}
