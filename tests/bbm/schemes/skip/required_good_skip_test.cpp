// Required-good-area and private-area skip schemes 88 ("Skip_Inventec"), 94
// ("Skip with Required Good Blocks") and 107 ("Skip Bad Blocks within
// PrivateArea"): written for large pages with 64 spare words, so tested on
// such a geometry besides this device.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"
#include "platform/kernel/SimKernel.h"

namespace {

using Phys = std::array<unsigned long, 4>;

class RequiredGoodSkip : public SchemeTest {
protected:
    // 2048 blocks of 64 pages of 2048 + 64 words.
    static SchemeGeometry LargePage(uint8_t bus_width = 8)
    {
        SchemeGeometry g;
        g.spare_words = 64;
        g.bus_width = bus_width;
        return g;
    }
};

} // namespace

// This device has 128 spare words (8-bit bus): every one of the three
// refuses it after the base's Initialize.
TEST_F(RequiredGoodSkip, RefuseThisDevice)
{
    SetRequiredGoodArea(host(), 100, 20);
    host().SetFeature("Blocks of Private Area", 33);
    const struct {
        uint32_t id;
        const char* file;
    } cases[] = {
        {88, "..\\BBMgr_Skip_Inventec"}, {94, "..\\BBMgr_Skip_RGB"}, {107, "..\\BBMgr_Skip_PrivateArea"}};
    for (const auto& c : cases) {
        auto e = Raised([&] { Build(c.id); });
        ASSERT_TRUE(e) << c.id;
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, "Only Large page devices supportted by this BBM now");
        EXPECT_EQ(e->file, c.file);
        ASSERT_NE(scheme(), nullptr);
        EXPECT_TRUE(scheme()->m_is_initialized) << "the base's Initialize runs first";
        Destroy();
    }
}

// A bad block inside blocks 0 to 9 is reported on its socket as found and
// kept out of the list; the found count still counts it.
TEST_F(RequiredGoodSkip, Scheme88RefusesBadBlocksInItsFirstTenBlocks)
{
    ASSERT_NE(Build(88, LargePage()), nullptr);
    sim::clear_debug_text();
    EXPECT_FALSE(ReportScan({{{}, {}, {9, 10, 700}, {0}}}));
    // The scan reports block by block: block 0 of socket index 3 first.
    ASSERT_EQ(host().MisCompares().size(), 2u);
    EXPECT_EQ(host().MisCompares()[0].socket_mask, 8u);
    EXPECT_EQ(host().MisCompares()[0].address, 2048u);
    const sim::MisCompareRecord& r9 = host().MisCompares()[1];
    EXPECT_EQ(r9.op, AlgorithmTypes::READ);
    EXPECT_EQ(r9.socket_mask, 4u);
    EXPECT_EQ(r9.address, 9u * 4096 + 2048);
    EXPECT_EQ(r9.data, 0u);
    EXPECT_EQ(ListedBadBlocks(*scheme(), 2), (std::vector<uint32_t>{10, 700}));
    EXPECT_EQ(scheme()->m_bad_blk_found[2], 3u);
    EXPECT_TRUE(ListedBadBlocks(*scheme(), 3).empty());
    EXPECT_EQ(scheme()->m_bad_blk_found[3], 1u);
    EXPECT_NE(sim::debug_text().find("BBMgr_Skip_Inventec::ReportBadBlock() ERROR:  badblk#9 found within the "
                                     "block#0~#9 is not allowed\n"),
              std::string::npos);
    // The listed blocks are skipped as "Skip Bad Blocks" skips them.
    EXPECT_EQ(Translate(9), (Phys{9, 9, 9, 9}));
    EXPECT_EQ(Translate(10), (Phys{10, 10, 11, 10}));
    EXPECT_EQ(Translate(698), (Phys{698, 698, 699, 698}));
    EXPECT_EQ(Translate(699), (Phys{699, 699, 701, 699}));
}

TEST_F(RequiredGoodSkip, Scheme94RefusesBadBlocksInTheHostsArea)
{
    SetRequiredGoodArea(host(), 100, 20);
    sim::clear_debug_text();
    ASSERT_NE(Build(94, LargePage()), nullptr);
    EXPECT_NE(sim::debug_text().find("RequiredGood Block start=#100, Number of Required good block=#20\n"),
              std::string::npos);
    EXPECT_FALSE(ReportScan({{{99, 100, 119, 120}, {}, {}, {}}}));
    ASSERT_EQ(host().MisCompares().size(), 2u);
    EXPECT_EQ(host().MisCompares()[0].address, 100u * 4096 + 2048);
    EXPECT_EQ(host().MisCompares()[1].address, 119u * 4096 + 2048);
    EXPECT_EQ(ListedBadBlocks(*scheme(), 0), (std::vector<uint32_t>{99, 120}));
    EXPECT_EQ(scheme()->m_bad_blk_found[0], 4u);
    EXPECT_NE(sim::debug_text().find("BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#119 found within the "
                                     "block#100~#119 is not allowed\n"),
              std::string::npos);
}

// A refused report makes ReportBadBlock answer 1 (the engine then stops with
// its own 553); an accepted one 0.
TEST_F(RequiredGoodSkip, AnswersOneWhenTheHostRefusesAReport)
{
    ASSERT_NE(Build(88, LargePage()), nullptr);
    scheme()->NewDevicesNotify();
    EXPECT_EQ(scheme()->ReportBadBlock(0x3, 4), 0);
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_EQ(scheme()->ReportBadBlock(0x3, 5), 1);
    EXPECT_EQ(scheme()->ReportBadBlock(0x3, 50), 0);
    EXPECT_EQ(host().MisCompares().size(), 4u);
}

TEST_F(RequiredGoodSkip, ReportsBeforeInitializeAreAnInternalError)
{
    SchemeGeometry g = LargePage();
    ASSERT_NE(Construct(88, g), nullptr);
    auto e = Raised([&] { scheme()->ReportBadBlock(1, 3); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->message, "not intialized");
}

TEST_F(RequiredGoodSkip, Scheme94NeedsBothAreaFeatures)
{
    const struct {
        bool start, count;
        const char* message;
    } cases[] = {
        {false, true, "Missed Special Feature 'Required good block area: Start block'"},
        {true, false, "Missed Special Feature 'Required good block area: Number of blocks'"},
    };
    for (const auto& c : cases) {
        SetRequiredGoodArea(host(), 100, 20);
        if (!c.start)
            host().RemoveFeature("Required good block area: Start block");
        if (!c.count)
            host().RemoveFeature("Required good block area: Number of blocks");
        auto e = Raised([&] { Build(94, LargePage()); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, c.message);
        EXPECT_EQ(e->file, "..\\BBMgr_Skip_RGB");
        Destroy();
    }
}

// The code lists, one code per spare word; handed out although the schemes
// have no special mark for the engine's scan.
TEST_F(RequiredGoodSkip, BuildACodeListTheyDoNotAskTheScanToUse)
{
    const struct {
        uint32_t id;
        uint8_t bus;
        std::vector<std::pair<int, uint16_t>> codes; // entries other than 0
    } cases[] = {
        {88, 8, {{5, 4}, {21, 4}, {37, 4}, {53, 4}, {63, 15}}},
        {94, 8, {{5, 3}, {63, 15}}},
        {88, 16, {{0, 1}, {63, 15}}},
        {94, 16, {{0, 1}, {63, 15}}},
    };
    SetRequiredGoodArea(host(), 100, 20);
    for (const auto& c : cases) {
        BadBlockMgr* s = Build(c.id, LargePage(c.bus));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->HasSpecialBBmark(), 0);
        const uint16_t* list = s->GetSpecialBBmark();
        ASSERT_NE(list, nullptr);
        std::vector<uint16_t> expected(64, 0);
        for (auto [entry, code] : c.codes)
            expected[entry] = code;
        EXPECT_EQ(std::vector<uint16_t>(list, list + 64), expected) << c.id << " bus " << int(c.bus);
        // A second Initialize keeps the list.
        s->Initialize();
        EXPECT_EQ(s->GetSpecialBBmark(), list);
        EXPECT_EQ(host().LiveAllocations(), 1u);
        Destroy();
        EXPECT_EQ(host().LiveAllocations(), 0u);
    }
}

// Without host memory there is simply no list: nothing uses it.
TEST_F(RequiredGoodSkip, GoOnWithoutAList)
{
    host().FailAllocation(1);
    BadBlockMgr* s = Build(88, LargePage());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
    EXPECT_FALSE(ReportScan({{{12}, {}, {}, {}}}));
    EXPECT_EQ(Translate(12)[0], 13u);
}

TEST_F(RequiredGoodSkip, RefuseABusNeither8Nor16BitsWide)
{
    auto e = Raised([&] { Build(88, LargePage(32)); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "device data width specified niether 16 nor 8!?");
}

TEST_F(RequiredGoodSkip, Scheme107LimitsTheImageToThePrivateArea)
{
    host().SetFeature("Blocks of Private Area", 33);
    sim::clear_debug_text();
    BadBlockMgr* s = Build(107, LargePage());
    ASSERT_NE(s, nullptr);
    EXPECT_NE(sim::debug_text().find("BBMgr_Skip_PRA::Initialize ()\n"), std::string::npos);
    EXPECT_NE(sim::debug_text().find("Blocks of Private Area=#33\n"), std::string::npos);
    EXPECT_EQ(s->NumBlocksProgGet(), 33u);
    EXPECT_EQ(s->NumBlocksReadGet(), 33u);
    EXPECT_FALSE(ReportScan({{{3, 20, 40}, {}, {}, {}}}));
    EXPECT_EQ(Translate(32), (Phys{34, 32, 32, 32}));
    Destroy();

    SchemeGeometry small = LargePage();
    small.img_blocks = 20;
    ASSERT_NE(Build(107, small), nullptr);
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 20u);
}

TEST_F(RequiredGoodSkip, Scheme107RefusesAnAreaBeyondTheDeviceLessTheMaximum)
{
    const struct {
        std::optional<uint32_t> blocks;
        const char* message; // null: accepted
    } cases[] = {
        {2008u, nullptr},
        {2009u, "the value of 'Blocks of Private Area' is over range!"},
        {std::nullopt, "Missed Special Feature 'Blocks of Private Area'"},
    };
    for (const auto& c : cases) {
        if (c.blocks)
            host().SetFeature("Blocks of Private Area", *c.blocks);
        else
            host().RemoveFeature("Blocks of Private Area");
        auto e = Raised([&] { Build(107, LargePage()); });
        if (!c.message) {
            EXPECT_FALSE(e);
            EXPECT_EQ(scheme()->NumBlocksProgGet(), 2008u);
        } else {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->message, c.message);
            EXPECT_EQ(e->file, "..\\BBMgr_Skip_PrivateArea");
        }
        Destroy();
    }
}

// The skip translation of all three ends the job with 40 past the device.
TEST_F(RequiredGoodSkip, RaisePastTheDevice)
{
    for (uint32_t id : {88u, 94u, 107u}) {
        SchemeGeometry g = LargePage();
        g.dev_blocks = 64;
        g.img_blocks = 64;
        g.blk_bad_max = 4;
        SetRequiredGoodArea(host(), 20, 4);
        host().SetFeature("Blocks of Private Area", 60);
        ASSERT_NE(Build(id, g), nullptr);
        EXPECT_FALSE(ReportScan({{{}, {40, 41}, {}, {}}}));
        EXPECT_EQ(Translate(61)[1], 63u);
        auto e = Raised([&] { Translate(62); });
        ASSERT_TRUE(e) << id;
        EXPECT_EQ(e->code, 40u);
        Destroy();
    }
}

TEST_F(RequiredGoodSkip, DestructorsTraceTheirClass)
{
    SetRequiredGoodArea(host(), 100, 20);
    host().SetFeature("Blocks of Private Area", 33);
    const struct {
        uint32_t id;
        const char* trace;
    } cases[] = {
        {88, "BBMgr_Skip_Inventec: dtor\nBadBlockMgr: dtor\n"},
        {94, "BBMgr_Skip_RGB: dtor\nBadBlockMgr: dtor\n"},
        {107, "BBMgr_Skip_PRA: dtor\nBadBlockMgr: dtor\n"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(Build(c.id, LargePage()), nullptr);
        sim::clear_debug_text();
        Destroy();
        EXPECT_EQ(sim::debug_text(), c.trace);
    }
}
