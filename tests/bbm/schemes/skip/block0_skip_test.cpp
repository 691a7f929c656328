// Block-0 skip schemes 228 ("SKIP OMAP4FX7500") and 254 ("Skip with Check
// image ECC"): logical block 0 stays on block 0, their own list checks, and
// 254's erase through the scheme.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"
#include "bbm/BBMgr_Skip.h"
#include "platform/kernel/SimKernel.h"

namespace {

using Phys = std::array<unsigned long, 4>;

class Block0Skip : public SchemeTest {};

} // namespace

// Block 0 bad on socket index 0: logical 0 still goes to block 0 there, and
// logical 1 skips it to block 2.
TEST_F(Block0Skip, KeepLogicalBlock0OnBlock0)
{
    for (uint32_t id : {228u, 254u}) {
        BadBlockMgr* s = Build(id);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(dynamic_cast<BBMgr_Skip*>(s), nullptr);
        ReportScan({{{0}, {1}, {0, 1, 2}, {}}});
        EXPECT_EQ(Translate(0), (Phys{0, 0, 0, 0})) << id;
        EXPECT_EQ(Translate(1), (Phys{2, 2, 4, 1})) << id;
        EXPECT_EQ(Translate(2), (Phys{3, 3, 5, 2})) << id;
        EXPECT_EQ(s->NumBlocksProgGet(), 2008u);
        EXPECT_EQ(s->NumBlocksReadGet(), 2008u);
        Destroy();
    }
}

TEST_F(Block0Skip, RaisePastTheDeviceOnAnySocket)
{
    for (uint32_t id : {228u, 254u}) {
        ASSERT_NE(Build(id), nullptr);
        host().SetSocketActive(4, false); // socket index 0
        ReportScan({{{2040, 2041}, {}, {}, {}}});
        EXPECT_EQ(Translate(2045)[0], 2047u);
        auto e = Raised([&] { Translate(2046); });
        ASSERT_TRUE(e) << id;
        EXPECT_EQ(e->code, 40u);
        EXPECT_FALSE(e->has_message);
        host().SetSocketActive(4, true);
        Destroy();
    }
}

// The rejections, per scheme: block 0 rejects on 228 only, where it also
// hides a later bad block in the required area; 254 walks on to that one.
TEST_F(Block0Skip, JudgeTheListsTheirOwnWay)
{
    const struct {
        uint32_t id;
        uint32_t area_start, area_blocks;
        SocketBadBlocks bad;
        std::vector<std::string> lines;
        std::vector<uint8_t> masks;
    } cases[] = {
        {228, 4, 4, {{{0, 5}, {}, {}, {}}}, {"Block 0 is bad on Skt4"}, {1}},
        {254, 4, 4, {{{0, 5}, {}, {}, {}}}, {"Bad block in Required good block area on Skt4"}, {1}},
        {228, 0, 0, {{{}, {0}, {}, {}}}, {"Block 0 is bad on Skt3"}, {2}},
        {254, 0, 0, {{{}, {0}, {}, {}}}, {}, {}},
        {254, 0, 2, {{{}, {0}, {1}, {}}}, {"Bad block in Required good block area on Skt2"}, {4}},
        {228, 4, 4, {{{}, {}, {}, {3, 8}}}, {}, {}},
        {228, 10, 0, {{{10}, {}, {}, {}}}, {}, {}}, // an area of no blocks rejects nothing
        {254, 4, 4, {{{}, {}, {}, {6, 0}}}, {"Bad block in Required good block area on Skt1"}, {8}},
    };
    for (const auto& c : cases) {
        host().ClearEventLog();
        SetRequiredGoodArea(host(), c.area_start, c.area_blocks);
        ASSERT_NE(Build(c.id), nullptr);
        const size_t before = host().MisCompares().size();
        EXPECT_FALSE(ReportScan(c.bad));
        EXPECT_EQ(LinesWith(host().EventLog(), " on Skt"), c.lines) << c.id;
        EXPECT_EQ(RejectionMasks(host(), before), c.masks) << c.id;
        Destroy();
    }
}

// 41 bad blocks with a maximum of 40: the line asks for 42 blocks and the
// list is cut to 40; a refused rejection stops the job.
TEST_F(Block0Skip, RejectASocketWithTooManyBadBlocks)
{
    for (uint32_t id : {228u, 254u}) {
        host().ClearEventLog();
        host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
        ASSERT_NE(Build(id), nullptr);
        EXPECT_TRUE(ReportScan({{BlockRun(100, 41), {}, {}, {}}}));
        EXPECT_EQ(LinesWith(host().EventLog(), " on Skt"),
                  std::vector<std::string>{"To many bad blocks on Skt4, need:42 blocks"});
        EXPECT_EQ(scheme()->m_bad_blk_listed[0], 40u);
        Destroy();
    }
}

TEST_F(Block0Skip, Scheme254ErasesThroughTheScheme)
{
    ASSERT_NE(Build(228), nullptr);
    EXPECT_EQ(scheme()->NeedBBMStyleErase(), 0);
    Destroy();
    ASSERT_NE(Build(254), nullptr);
    EXPECT_EQ(scheme()->NeedBBMStyleErase(), 1);
}

TEST_F(Block0Skip, DestructorsTraceTheirClassThenTheSkipBase)
{
    const struct {
        uint32_t id;
        const char* trace;
    } cases[] = {
        {228, "BBMgr_SKIP_OMAP4FX7500: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {254, "BBMgr_Skip_with_Check_image_ECC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(Build(c.id), nullptr);
        sim::clear_debug_text();
        Destroy();
        EXPECT_EQ(sim::debug_text(), c.trace);
    }
}
