// The reserved-block replacement of the GBBM layouts: control blocks and
// replacements per socket, the layout checks of the set-up, and the
// translation of logical blocks that follows from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/GbbmFixture.h"

namespace {

constexpr uint32_t kGbbm22 = 95;
constexpr uint32_t kGbbm2 = 33;

using Layout = GbbmLayout;
using GbbmReplacement = GbbmSchemeTest;

struct ReplacementCase {
    const char* what;
    uint32_t scheme;
    std::vector<uint32_t> bad;
    std::vector<uint32_t> controls;
    std::vector<std::pair<uint32_t, uint32_t>> replacements;
};

} // namespace

// UBA 2, unlocked area from 20, RBA 48 to 63.
TEST_F(GbbmReplacement, AssignsControlBlocksAndReplacementsPerSocket)
{
    const std::vector<ReplacementCase> cases = {
        {"no bad blocks", kGbbm22, {}, {48, 49, 50, 51, 63, 62}, {}},
        {"no bad blocks, three control blocks", kGbbm2, {}, {48, 49, 63}, {}},
        {"listed would-be control blocks are stepped past", kGbbm22, {49, 63},
         {48, 50, 51, 52, 62, 61}, {{49, 49}, {63, 63}}},
        {"three control blocks past listed ones", kGbbm2, {48, 63}, {49, 50, 62}, {{48, 48}, {63, 63}}},
        // Below the UBA and in the locked area: from the top down, in list
        // order; the unlocked area from the bottom up; the RBA maps to itself.
        {"locked, unlocked and RBA blocks", kGbbm22, {1, 5, 9, 25, 30, 55},
         {48, 49, 50, 51, 63, 62}, {{1, 61}, {5, 60}, {9, 59}, {25, 52}, {30, 53}, {55, 55}}},
        {"the cursors step past listed RBA blocks", kGbbm22, {5, 21, 52, 61},
         {48, 49, 50, 51, 63, 62}, {{5, 60}, {21, 53}, {52, 52}, {61, 61}}},
        {"three control blocks, cursors below and above them", kGbbm2, {3, 40, 62},
         {48, 49, 63}, {{3, 61}, {40, 50}, {62, 62}}},
    };
    for (const ReplacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        GbbmScheme* g = BuildGbbm(c.scheme);
        ASSERT_FALSE(ReportScan({{c.bad, {}, c.bad, {}}}));
        for (int s : {0, 2})
            EXPECT_EQ(Controls(*g, s), c.controls) << "socket index " << s;
        EXPECT_EQ(Replacements(*g, 0), c.replacements);
        // A socket without bad blocks keeps the lowest and the highest blocks.
        EXPECT_EQ(Controls(*g, 1)[0], 48u);
        EXPECT_EQ(Controls(*g, 1).back(), c.scheme == kGbbm22 ? 62u : 63u);
        Destroy();
    }
}

TEST_F(GbbmReplacement, TranslatesImageBlocksAndControlBlocks)
{
    GbbmScheme* g = BuildGbbm(kGbbm22);
    ASSERT_FALSE(ReportScan({{{5, 25}, {}, {}, {49}}}));
    // 64 - 2 - 16 image blocks from block 2, then the six control blocks.
    ASSERT_EQ(g->NumBlocksReadGet(), 46u);
    ASSERT_EQ(g->NumBlocksProgGet(), 52u);
    EXPECT_EQ(Translate(0), (std::array<unsigned long, 4>{2, 2, 2, 2}));
    EXPECT_EQ(Translate(3), (std::array<unsigned long, 4>{61, 5, 5, 5}));
    EXPECT_EQ(Translate(23), (std::array<unsigned long, 4>{52, 25, 25, 25}));
    EXPECT_EQ(Translate(45), (std::array<unsigned long, 4>{47, 47, 47, 47}));
    EXPECT_EQ(Translate(46), (std::array<unsigned long, 4>{48, 48, 48, 48}));
    EXPECT_EQ(Translate(47), (std::array<unsigned long, 4>{49, 49, 49, 50}));
    EXPECT_EQ(Translate(51), (std::array<unsigned long, 4>{62, 62, 62, 62}));
    unsigned long phys[4];
    for (unsigned long blk : {52ul, 53ul}) {
        auto e = Raised([&] { g->BlockNumTranslate(blk, phys); });
        ASSERT_TRUE(e) << blk;
        EXPECT_EQ(e->code, 40u);
        EXPECT_EQ(e->line, blk == 52 ? 2734u : 2724u);
    }
}

// The RBA holds the control blocks: fewer RBA blocks than control blocks are
// refused, and exactly as many leave no room for a bad block.
TEST_F(GbbmReplacement, RbaSizeBoundsTheBadBlocks)
{
    for (uint32_t id : {kGbbm22, kGbbm2}) {
        const uint32_t controls = id == kGbbm22 ? 6 : 3;
        Layout l;
        l.rba_start = 64 - controls;
        l.rba_blocks = controls;
        GbbmScheme* g = BuildGbbm(id, l);
        EXPECT_EQ(g->m_blk_bad_max, 0u);
        Destroy();

        l.rba_blocks = controls - 1;
        l.rba_start = 64 - l.rba_blocks;
        Features(l);
        auto e = Raised([&] { Build(id, SmallDevice()); });
        ASSERT_TRUE(e) << id;
        EXPECT_EQ(e->code, 553u);
        EXPECT_NE(e->message.find("RBA area: Number of blocks"), std::string::npos) << e->message;
        EXPECT_EQ(e->line, id == kGbbm22 ? 361u : 337u);
        Destroy();
    }
}

// More replacements than the RBA has free blocks (a list longer than the
// RBA allows): the raise ends the operation and nothing of the failed
// assignment is recorded.
TEST_F(GbbmReplacement, CursorsMeetingRaiseAndRecordNothing)
{
    GbbmScheme* g = BuildGbbm(kGbbm22);
    ASSERT_FALSE(ReportScan({{{5}, {}, {}, {}}}));
    const auto before = Controls(*g, 0);
    g->m_blk_bad_max = 11;
    g->NewDevicesNotify();
    for (uint32_t b = 3; b < 14; ++b)
        g->ReportBadBlock(1, b);
    ASSERT_EQ(g->m_bad_blk_listed[0], 11u);
    auto e = Raised([&] { g->CalculateReplacementBlks(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 552u);
    EXPECT_EQ(e->line, 1610u);
    EXPECT_EQ(e->message, "RBA table overflow");
    EXPECT_EQ(Controls(*g, 0), before);
    for (const auto& [bad, aux] : Replacements(*g, 0))
        EXPECT_EQ(aux, 0u) << bad;
}

// Each check of the set-up, in order, with its message and line; the area
// values are posted before them.
TEST_F(GbbmReplacement, ChecksTheLayoutInOrder)
{
    struct Check {
        Layout layout;
        uint32_t img_blocks;
        const char* message;
        uint32_t lines[3]; // 95, 33, 28
    };
    const std::vector<Check> checks = {
        {{}, 65, "Image blks exceed device blks", {481, 423, 463}},
        {{64, 20, 48, 16}, 64, "UBA area exceeds device size.", {484, 426, 466}},
        {{2, 20, 50, 16}, 64, "RBA area exceeds device size.", {487, 429, 469}},
        {{2, 20, 40, 16}, 64, "RBA area is not at the end of the device", {500, 440, 480}},
        {{50, 55, 48, 16}, 64, "UBA start block is in RBA area.", {504, 444, 484}},
        {{48, 20, 48, 16}, 64, "UBA start block is in RBA area.", {504, 444, 484}},
        {{10, 9, 48, 16}, 64, "Start of second partition is below UBA start", {507, 447, 487}},
        {{2, 48, 48, 16}, 64, "Start of second partition overlaps with RBA area", {510, 450, 490}},
        // A start and size that wrap 32 bits to the device's end.
        {{2, 20, 0xFFFFFFF0u, 80}, 64, "RBA area exceeds device size.", {487, 429, 469}},
    };
    const uint32_t ids[3] = {kGbbm22, kGbbm2, 28};
    for (const Check& c : checks) {
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(std::string(c.message) + ", scheme " + std::to_string(ids[k]));
            Features(c.layout);
            host().ClearEventLog();
            SchemeGeometry geometry = SmallDevice();
            geometry.img_blocks = c.img_blocks;
            auto e = Raised([&] { Build(ids[k], geometry); });
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->message, c.message);
            EXPECT_EQ(e->line, c.lines[k]);
            const auto& log = host().EventLog();
            const std::string rba = "m_usRBAStartNo=" + std::to_string(int(c.layout.rba_start)) +
                                    ", m_usRBABlkAmount=" + std::to_string(c.layout.rba_blocks);
            EXPECT_NE(std::find(log.begin(), log.end(), rba), log.end());
            EXPECT_NE(std::find(log.begin(), log.end(), "m_usUBAStartNo=" + std::to_string(c.layout.uba)), log.end());
            EXPECT_NE(std::find(log.begin(), log.end(),
                                "m_UnlockedAreaStartBlk=" + std::to_string(c.layout.unlocked)),
                      log.end());
            Destroy();
        }
    }
}
