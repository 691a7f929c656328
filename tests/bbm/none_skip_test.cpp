// The "None" and "Skip Bad Blocks" schemes: translation, block counts, the
// mark offset of "None", and their place in the pool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/SchemeFixture.h"
#include "bbm/BBMgr_None.h"
#include "bbm/BBMgr_Skip.h"
#include "frame/LM_Phapi.h"
#include "platform/kernel/SimKernel.h"

namespace {

using Phys = std::array<unsigned long, 4>;

class NoneScheme : public SchemeTest {};

SchemeGeometry SixteenBlocks()
{
    SchemeGeometry g;
    g.dev_blocks = 16;
    g.img_blocks = 16;
    g.blk_bad_max = 4;
    return g;
}
class SkipScheme : public SchemeTest {};

// A skip scheme that moves every translation from block 2 on, to show that
// the two-argument form goes through the three-argument one.
class SkipFromTwo : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long) override
    {
        BBMgr_Skip::BlockNumTranslate(blk, phys, 2);
    }
};

} // namespace

TEST_F(NoneScheme, MapsEveryBlockToItselfAndNeverRejects)
{
    SchemeGeometry g;
    g.dev_blocks = 64;
    g.img_blocks = 80;
    g.blk_bad_max = 2;
    BadBlockMgr* s = Build(0, g);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumBlocksProgGet(), 64u);
    EXPECT_EQ(s->NumBlocksReadGet(), 80u);

    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    // Block 0 bad and more bad blocks than allowed: still no rejection.
    EXPECT_FALSE(ReportScan({{{0, 1, 2, 3, 4}, {0}, {}, {}}}));
    EXPECT_TRUE(host().MisCompares().empty());
    for (const std::string& line : host().EventLog())
        EXPECT_EQ(line.find("on Skt"), std::string::npos) << line;
    EXPECT_EQ(Translate(0), (Phys{0, 0, 0, 0}));
    EXPECT_EQ(Translate(63), (Phys{63, 63, 63, 63}));
}

TEST_F(NoneScheme, MarkOffsetFromTheMarkerOffsetFeature)
{
    struct Case {
        std::optional<uint32_t> feature;
        uint32_t main_words;
        uint32_t offset;
    };
    const Case cases[] = {
        {std::nullopt, 2048, 0}, {0u, 2048, 0}, {1u, 2048, 48}, {2u, 2048, 0}, {2u, 512, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feature ? std::to_string(*c.feature) : "absent");
        if (c.feature)
            host().SetFeature("Bad Block Marker Offset", *c.feature);
        else
            host().RemoveFeature("Bad Block Marker Offset");
        SchemeGeometry g;
        g.main_words = c.main_words;
        BadBlockMgr* s = Construct(0, g);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetBadBlockMarkOffset(), c.offset);
        Destroy();
    }
}

// The offset-1 mark needs a 2048-word main area; the half-built scheme
// leaves the pool as it was (TearDown checks).
TEST_F(NoneScheme, RefusesTheMarkerOffsetOnOtherPageSizes)
{
    host().SetFeature("Bad Block Marker Offset", 1);
    SchemeGeometry g;
    g.main_words = 512;
    auto e = Raised([&] { Construct(0, g); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->file, "..\\BBMgr_None");
    EXPECT_EQ(e->message, "Invalid setting for \"BB Marker Offset\"");
    EXPECT_EQ(scheme(), nullptr);
}

// Socket index 0 has bad blocks {0, 1, 3}: its logical blocks go to the next
// good ones; the other sockets keep theirs in the same call.
TEST_F(SkipScheme, PlacesEachBlockOnTheNextGoodBlockOfItsSocket)
{
    ASSERT_NE(Build(1, SixteenBlocks()), nullptr);
    ASSERT_FALSE(ReportScan({{{0, 1, 3}, {}, {5, 6}, {15}}}));
    const struct {
        unsigned long logical;
        Phys phys;
    } cases[] = {
        {0, {2, 0, 0, 0}},   {1, {4, 1, 1, 1}},   {2, {5, 2, 2, 2}},    {4, {7, 4, 4, 4}},
        {5, {8, 5, 7, 5}},   {6, {9, 6, 8, 6}},   {11, {14, 11, 13, 11}}, {12, {15, 12, 14, 12}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Translate(c.logical), c.phys) << "logical " << c.logical;
}

// A walk past the last block ends the job with 40, on an inactive socket too.
TEST_F(SkipScheme, RaisesWhenASocketRunsPastTheDevice)
{
    ASSERT_NE(Build(1, SixteenBlocks()), nullptr);
    ASSERT_FALSE(ReportScan({{{}, {}, {}, {13, 14}}}));
    EXPECT_EQ(Translate(12), (Phys{12, 12, 12, 12}));
    EXPECT_EQ(Translate(13)[3], 15u);
    for (bool active : {true, false}) {
        host().SetSocketActive(1, active); // socket 1 is index 3
        for (unsigned long logical : {14ul, 15ul}) {
            auto e = Raised([&] { Translate(logical); });
            ASSERT_TRUE(e) << "logical " << logical << (active ? " active" : " inactive");
            EXPECT_EQ(e->code, 40u);
            EXPECT_EQ(e->file, "..\\BBMgr_Skip") << "the scheme's own translation";
            EXPECT_FALSE(e->has_message);
        }
    }
}

TEST_F(SkipScheme, ProgramsTheDeviceLessTheMaximumBadBlocks)
{
    const struct {
        uint32_t dev, img, max, count;
    } cases[] = {
        {2048, 2048, 40, 2008},
        {2048, 1000, 40, 1000},
        {2048, 2040, 40, 2008},
        {64, 50, 100, 50}, // the maximum beyond the device wraps: the range's count
    };
    for (const auto& c : cases) {
        SchemeGeometry g;
        g.dev_blocks = c.dev;
        g.img_blocks = c.img;
        g.blk_bad_max = c.max;
        BadBlockMgr* s = Construct(1, g);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->NumBlocksProgGet(), c.count) << c.dev << " " << c.img << " " << c.max;
        EXPECT_EQ(s->NumBlocksReadGet(), c.count);
        Destroy();
    }
}

TEST_F(SkipScheme, TwoArgumentFormGoesThroughTheThreeArgumentForm)
{
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    BadBlockMgr* s = BadBlockMgr::ConstructScheme<SkipFromTwo>(&p);
    Adopt(s);
    s->Initialize();
    ASSERT_FALSE(ReportScan({{{1, 2, 3}, {}, {}, {}}}));
    // From block 2 on the bad blocks 2 and 3 are skipped; block 1 is not.
    EXPECT_EQ(Translate(1)[0], 1u);
    EXPECT_EQ(Translate(2)[0], 4u);
}

TEST_F(SkipScheme, DestructorsPrintInOrderAndPopThePool)
{
    ASSERT_NE(Build(1), nullptr);
    void* where = scheme();
    sim::clear_debug_text();
    Destroy();
    EXPECT_EQ(sim::debug_text(), "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    void* next = LM_Phapi::AlignedBufGet(4);
    LM_Phapi::AlignedBufFree(next);
    EXPECT_EQ(next, where);

    ASSERT_NE(Build(0), nullptr);
    sim::clear_debug_text();
    Destroy();
    EXPECT_EQ(sim::debug_text(), "BBMgr_None: dtor\nBadBlockMgr: dtor\n");
}
