// "MPF - Davinci" (284): the boot signature of block 1, the first two
// partitions kept in place with their bad blocks' pages withheld per socket,
// the good-block check of those partitions, the scan hooks it leaves at the
// defaults, and whole jobs on four sockets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/EccTemplateFixture.h"
#include "support/PartitionJobFixture.h"
#include "support/SchemeChecks.h"

namespace {

class DaVinciBoot : public EccTemplateTest {
protected:
    // Block 1's page 0 with bytes 1 to 4 as given, in a window of its own.
    PageData BootPage(std::array<uint8_t, 4> bytes, uint32_t kind = IMG_KIND_BUFFER)
    {
        const uint32_t size = scheme()->m_page_sz_bytes;
        const uint64_t offset = uint64_t{scheme()->m_pages_per_blk} * size;
        ImagePageInfo ipi = host().MakeWindow(offset, size, 1, 1);
        ipi.data_kind = kind;
        std::memcpy(ipi.beg_data_p + 1, bytes.data(), 4);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        unsigned char* data[4] = {};
        scheme()->PageDataGet(1, 0, mode, data, ipi);
        PageData out;
        out.mode = mode;
        host().ClearWindows();
        return out;
    }
};

} // namespace

// Refused only when each of bytes 1 to 3 is neither 0 nor its signature
// byte; the engine's blank-check question, whose window holds no image, is
// never refused.
TEST_F(DaVinciBoot, ChecksTheBootSignatureOfBlock1)
{
    SetTable({{0, 9, 5}, {10, 19, 5}});
    ASSERT_NE(Build(284), nullptr);
    ReportScan({});
    EXPECT_TRUE(LoggedPrefix("BBMgr_MPF_DaVinci was built on "));
    EXPECT_EQ(Ecc()->m_dwKernelBlock, 50u);
    struct Case {
        std::array<uint8_t, 4> bytes;
        bool accepted;
    };
    const Case cases[] = {
        {{0xED, 0xAC, 0xA1, 0x77}, true},
        {{0x00, 0x00, 0x00, 0x00}, true},
        {{0xED, 0x11, 0x22, 0x33}, true},
        {{0x11, 0x22, 0x00, 0x33}, true},
        {{0x11, 0x22, 0x33, 0x44}, false},
        {{0xFF, 0xFF, 0xFF, 0xFF}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.bytes[0]));
        host().ClearEventLog();
        const auto e = Raised([&] { BootPage(c.bytes); });
        if (c.accepted) {
            EXPECT_FALSE(e);
            continue;
        }
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 552u);
        EXPECT_EQ(e->message, "Signature missing in image.");
        char line[80];
        std::snprintf(line, sizeof line, "Image does not have proper Signature- %2X %2X %2X %2X!", c.bytes[0],
                      c.bytes[1], c.bytes[2], c.bytes[3]);
        EXPECT_TRUE(Logged(line)) << line;
    }
    EXPECT_FALSE(Raised([&] { BootPage({0xFF, 0xFF, 0xFF, 0xFF}, 0); }));
}

TEST_F(DaVinciBoot, NoSignatureCheckWhenBlock1IsPastTheKernelBlock)
{
    SetTable({{0, 9, 5}});
    host().SetFeature("Kernel Block #", 1);
    ASSERT_NE(Build(284), nullptr);
    ReportScan({});
    EXPECT_FALSE(Raised([&] { BootPage({0x11, 0x22, 0x33, 0x44}); }));
}

// Partitions 1 (0-9) and 2 (10-19) keep their blocks in place; a page of a
// block that is bad on a socket is withheld there, below the kernel block
// and above it. Partition 3 skips bad blocks, and its pages go to every
// socket.
TEST_F(DaVinciBoot, WithholdsThePagesOfBadBlocksKeptInPlace)
{
    SetTable({{0, 9, 5}, {10, 19, 5}, {20, 99, 50}});
    host().SetFeature("Kernel Block #", 5);
    ASSERT_NE(Build(284), nullptr);
    EXPECT_FALSE(ReportScan({{{}, {3, 7, 12, 25}, {}, {}}}));
    for (unsigned long b : {3ul, 7ul, 12ul})
        EXPECT_EQ(Translate(b)[1], b);
    EXPECT_EQ(Translate(25)[1], 26u);
    EXPECT_TRUE(host().MisCompares().empty());
    for (unsigned long blk : {3ul, 7ul, 12ul}) {
        SCOPED_TRACE(blk);
        host().ClearEventLog();
        const PageData p = Page(blk, 0);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_TRUE(p.bytes[1].empty());
        for (int s : {0, 2, 3})
            EXPECT_EQ(p.bytes[s], ImagePageBytes(blk, 0));
        char line[64];
        std::snprintf(line, sizeof line, "Device bad block igored DUT 3 block#: %lx", blk); // block in hex
        EXPECT_TRUE(Logged(line)) << line;
    }
    EXPECT_EQ(Page(3, 5).bytes[1].size(), 0u);
    // Logical 25 lies on block 26 of that socket: its data go there.
    for (unsigned long blk : {25ul, 26ul, 4ul}) {
        const PageData p = Page(blk, 0);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_COMMON) << blk;
        EXPECT_EQ(p.bytes[1], ImagePageBytes(blk, 0)) << blk;
    }
}

// A partition kept in place fails a socket only when none of its blocks is
// good; the other partitions keep the reserve rule.
TEST_F(DaVinciBoot, APartitionKeptInPlaceNeedsOneGoodBlock)
{
    SetTable({{1, 3, 3}, {4, 9, 2}, {10, 19, 8}});
    host().SetFeature("Debug Messages in Eventlog", 2);
    ASSERT_NE(Build(284), nullptr);
    EXPECT_FALSE(ReportScan({{{1, 2}, {1, 2, 3}, {}, {10, 11, 12}}}));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x2, 0x8}));
    EXPECT_EQ(LinesWith(host().EventLog(), "Not enough"),
              (std::vector<std::string>{"Not enough good blocks in partition 0 on DUT3 \n",
                                        "Not enough blocks in partition 2 on DUT1 \n"}));
    EXPECT_TRUE(Logged("BB found & ignored for Skt: 4 P: 0 i:2 LogB:    2 Map2:    2 EndP:    3"));
    EXPECT_TRUE(Logged("SKT:4, Blocks mapped 1 --> Not used"));

    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{{}, {}, {4, 5, 6, 7, 8, 9}, {}}}));
}

// The "Not used" lines come only from debug level 2 on.
TEST_F(DaVinciBoot, ListsUnmovedBadBlocksOnlyAtDebugLevel2)
{
    SetTable({{1, 3, 3}});
    ASSERT_NE(Build(284), nullptr);
    ReportScan({{{2}, {}, {}, {}}});
    EXPECT_TRUE(LinesWith(host().EventLog(), "Not used").empty());
    EXPECT_TRUE(LinesWith(host().EventLog(), "BB found").empty());
    EXPECT_TRUE(Logged("Skt P StartB EndB Size BB"));
}

// Table style with every table hook at its default, the blank-check hint,
// and no pre-program block.
TEST_F(DaVinciBoot, LeavesTheTableHooksAtTheirDefaults)
{
    SetTable({{0, 9, 5}});
    ASSERT_NE(Build(284), nullptr);
    BadBlockMgr* s = scheme();
    EXPECT_EQ(s->BB_QueryStyle(), 2);
    EXPECT_EQ(s->BBMDisturbBlankCheck(), 1);
    EXPECT_EQ(s->BB_TableGetNumPages(), 0);
    int page = 0, blk = 0;
    EXPECT_EQ(s->BB_TableQueryPage(0, page, blk), 0);
    std::vector<unsigned char> info(2048, 0);
    EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 0);
    EXPECT_EQ(s->GetNumBlocksPreProg(), 0u);
    unsigned long phys[4] = {};
    EXPECT_EQ(s->GetPreProgBlock(0, phys), -1);
    EXPECT_EQ(s->HasSpecialBBmark(), 1);
    EXPECT_EQ(s->GetSpecialBBmark()[0], 3);
}

namespace {

class DaVinciBootJob : public PartitionJobTest, public ::testing::WithParamInterface<uint32_t> {};

} // namespace

// Partition 1 = blocks 1-4 and partition 2 = 5-7, kept in place, partition 3
// = 8-23 with 12 of data, partition 4 = 24-31 with 6. Socket index 0: block 2
// bad (kept in place: nothing written there, not blank-checked). Socket
// index 1: a run 8, 9 at partition 3's start. Socket index 2: the top block
// 31. Socket index 3: every block of partition 2 bad: rejected. The scan is
// the engine's own, directly or after the empty table style.
TEST_P(DaVinciBootJob, KeepsTheBootAreaInPlaceAndSkipsBadBlocksAbove)
{
    const uint32_t detection = GetParam();
    FactoryBad(0, {2});
    FactoryBad(1, {8, 9});
    FactoryBad(2, {31});
    FactoryBad(3, {5, 6, 7});
    SetQmpTable(host(), {{1, 4, 4}, {5, 7, 3}, {8, 23, 12}, {24, 31, 6}});
    auto image = MakeImage(284);
    const size_t boot = size_t(PagesPerBlock()) * PageBytes();
    image[boot + 1] = 0xED;
    image[boot + 2] = 0xAC;
    image[boot + 3] = 0xA1;
    sim::job::JobSpec spec;
    spec.features = {{"bad block detection", detection}};
    const sim::job::JobResult r = RunJob(image, 284, spec);
    ExpectRejectedAtPowerUp(r, 3, AlgorithmTypes::READ, 1);
    EXPECT_TRUE(Logged("Not enough good blocks in partition 1 on DUT1 \n"));
    EXPECT_EQ(Logged("Use BBMARK_DEFAULT BB mark style As error met\n"), detection == 2);

    Layout layout = EmptyLayout();
    for (int s = 0; s < 3; ++s)
        for (uint32_t b = 1; b <= 7; ++b)
            if (!Bad(s).count(b))
                layout[static_cast<size_t>(s)].block[b] = b;
    PlaceRun(layout, 8, 8, 12, 24);
    PlaceRun(layout, 24, 24, 6, 32);
    KeptSocket(layout, 3);
    ExpectDevices(image, layout);
    EXPECT_EQ(layout[1].block[10], 8);
    ReadPlanT plan = ReadPlan(layout);
    plan[3].clear();
    ExpectReadBack(image, plan);
}

INSTANTIATE_TEST_SUITE_P(Scans, DaVinciBootJob, ::testing::Values(0u, 2u),
                         [](const auto& info) { return info.param ? "AfterTheEmptyTableStyle" : "EnginesOwnScan"; });
