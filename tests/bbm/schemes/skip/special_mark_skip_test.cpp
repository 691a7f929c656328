// Special-mark skip schemes 60 ("Skip with Specail Bad Block Mark") and 150
// ("Magellan Navigation large blocks"): the code lists the engine's scan
// judges marks with, the settings they refuse, and their translation.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "support/SchemeFixture.h"
#include "platform/kernel/SimKernel.h"

namespace {

using Phys = std::array<unsigned long, 4>;
using Codes = std::vector<std::pair<int, uint16_t>>; // entries other than 0

class SpecialMarkSkip : public SchemeTest {
protected:
    static SchemeGeometry Bus(uint8_t bits)
    {
        SchemeGeometry g;
        g.bus_width = bits;
        if (bits == 16) {
            g.main_words = 1024;
            g.spare_words = 64;
        }
        return g;
    }
    static std::vector<uint16_t> List(size_t entries, const Codes& codes)
    {
        std::vector<uint16_t> v(entries, 0);
        for (auto [entry, code] : codes)
            v[entry] = code;
        return v;
    }
    void MarkFeatures(std::optional<uint32_t> offset, std::optional<uint32_t> masks)
    {
        if (offset)
            host().SetFeature("Bad Block Marker Offset", *offset);
        else
            host().RemoveFeature("Bad Block Marker Offset");
        if (masks)
            host().SetFeature("Bad Block Mark Masks", *masks);
        else
            host().RemoveFeature("Bad Block Mark Masks");
    }
};

} // namespace

// 32 codes ended by 15: spare words 0, 5 and the offset, by bus width and,
// on a 16-bit bus, by the masks.
TEST_F(SpecialMarkSkip, Scheme60BuildsItsListFromTheTwoFeatures)
{
    const struct {
        uint8_t bus;
        uint32_t offset;
        std::optional<uint32_t> masks;
        Codes codes;
    } cases[] = {
        {8, 7, std::nullopt, {{0, 3}, {5, 3}, {7, 3}, {31, 15}}},
        {8, 0, std::nullopt, {{0, 3}, {5, 3}, {31, 15}}},
        {8, 30, 7u, {{0, 3}, {5, 3}, {30, 3}, {31, 15}}}, // the masks count on a 16-bit bus only
        {16, 9, 2u, {{0, 5}, {5, 5}, {9, 5}, {31, 15}}},
        {16, 9, std::nullopt, {{0, 1}, {5, 1}, {9, 1}, {31, 15}}},
        {16, 12, 1u, {{0, 3}, {5, 3}, {12, 3}, {31, 15}}},
        {16, 3, 0u, {{0, 1}, {5, 1}, {31, 15}}}, // words 1 to 4 are never part of a 16-bit mark
    };
    for (const auto& c : cases) {
        MarkFeatures(c.offset, c.masks);
        BadBlockMgr* s = Build(60, Bus(c.bus));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->HasSpecialBBmark(), 1);
        const uint16_t* list = s->GetSpecialBBmark();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(std::vector<uint16_t>(list, list + 32), List(32, c.codes))
            << "bus " << int(c.bus) << " offset " << c.offset;
        EXPECT_EQ(host().LiveBytes(), 64u);
        Destroy();
    }
}

// The list and the features it was built from stay for later Initialize
// calls.
TEST_F(SpecialMarkSkip, Scheme60KeepsItsFirstList)
{
    MarkFeatures(7, std::nullopt);
    BadBlockMgr* s = Build(60);
    ASSERT_NE(s, nullptr);
    const uint16_t* list = s->GetSpecialBBmark();
    MarkFeatures(9, std::nullopt);
    s->Initialize();
    EXPECT_EQ(s->GetSpecialBBmark(), list);
    EXPECT_EQ(list[7], 3u);
    EXPECT_EQ(list[9], 0u);
    EXPECT_EQ(host().LiveAllocations(), 1u);
}

// Refused settings: a missing offset; an offset on or past the list's end
// code; masks that would leave no word of a 16-bit mark in the list (the
// scan would then find no bad block at all); a bus neither 8 nor 16 bits.
// None leaves a list behind.
TEST_F(SpecialMarkSkip, Scheme60RefusesSettingsItCannotServe)
{
    const struct {
        uint8_t bus;
        std::optional<uint32_t> offset;
        std::optional<uint32_t> masks;
        const char* message;
    } cases[] = {
        {8, std::nullopt, std::nullopt, "Missing parameter: Bad Block Marker Offset"},
        {8, 31, std::nullopt, "Invalid setting for \"Bad Block Marker Offset\" (31, at most 30)"},
        {16, 32, 0u, "Invalid setting for \"Bad Block Marker Offset\" (32, at most 30)"},
        {8, 0xFFFFFFFFu, std::nullopt, "Invalid setting for \"Bad Block Marker Offset\" (4294967295, at most 30)"},
        {16, 9, 3u, "Invalid setting for \"Bad Block Mark Masks\" (3, at most 2)"},
        {16, 9, 7u, "Invalid setting for \"Bad Block Mark Masks\" (7, at most 2)"},
        {32, 9, std::nullopt, "device data width specified niether 16 nor 8!?"},
    };
    for (const auto& c : cases) {
        MarkFeatures(c.offset, c.masks);
        auto e = Raised([&] { Build(60, Bus(c.bus)); });
        ASSERT_TRUE(e) << c.message;
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, c.message);
        EXPECT_EQ(e->file, "..\\BBMgr_Skip_BBMark");
        EXPECT_EQ(scheme()->GetSpecialBBmark(), nullptr);
        EXPECT_EQ(host().LiveAllocations(), 0u);
        Destroy();
    }
}

TEST_F(SpecialMarkSkip, Scheme150MarksSpareByte5Only)
{
    BadBlockMgr* s = Build(150);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->HasSpecialBBmark(), 1);
    const uint16_t* list = s->GetSpecialBBmark();
    ASSERT_NE(list, nullptr);
    // 64 codes: the end lies inside this device's 128 spare words.
    EXPECT_EQ(std::vector<uint16_t>(list, list + 64), List(64, {{5, 3}, {63, 15}}));
    EXPECT_EQ(host().LiveBytes(), 128u);
    s->Initialize();
    EXPECT_EQ(s->GetSpecialBBmark(), list);
    EXPECT_EQ(host().LiveAllocations(), 1u);
}

TEST_F(SpecialMarkSkip, Scheme150ServesAn8BitBusOnly)
{
    auto e = Raised([&] { Build(150, Bus(16)); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "device data width specified niether 16 nor 8!?");
    EXPECT_EQ(e->file, "..\\BBMgr_Magellan_Nav_Skip");
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

// Without host memory for the list the scan could not judge any mark: both
// stop at Initialize.
TEST_F(SpecialMarkSkip, RefuseToGoOnWithoutAList)
{
    MarkFeatures(7, std::nullopt);
    for (uint32_t id : {60u, 150u}) {
        host().FailAllocation(1);
        auto e = Raised([&] { Build(id); });
        ASSERT_TRUE(e) << id;
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, "No enough memory for m_SpecialBBmark_p");
        EXPECT_EQ(scheme()->GetSpecialBBmark(), nullptr);
        Destroy();
    }
}

// Both lay the image out as "Skip Bad Blocks" and end the job past the
// device.
TEST_F(SpecialMarkSkip, SkipBadBlocksFromBlockZero)
{
    MarkFeatures(7, std::nullopt);
    for (uint32_t id : {60u, 150u}) {
        SchemeGeometry g;
        g.dev_blocks = 32;
        g.img_blocks = 32;
        g.blk_bad_max = 4;
        BadBlockMgr* s = Build(id, g);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->NumBlocksProgGet(), 28u);
        EXPECT_EQ(s->NumBlocksReadGet(), 28u);
        EXPECT_FALSE(ReportScan({{{1, 2}, {}, {30}, {}}}));
        EXPECT_EQ(Translate(0), (Phys{0, 0, 0, 0}));
        EXPECT_EQ(Translate(1), (Phys{3, 1, 1, 1}));
        EXPECT_EQ(Translate(29), (Phys{31, 29, 29, 29}));
        auto e = Raised([&] { Translate(30); });
        ASSERT_TRUE(e) << id;
        EXPECT_EQ(e->code, 40u);
        Destroy();
    }
}

TEST_F(SpecialMarkSkip, DestructorsTraceTheirClassAndReturnTheList)
{
    MarkFeatures(7, std::nullopt);
    const struct {
        uint32_t id;
        const char* trace;
    } cases[] = {
        {60, "BBMgr_Skip_BBMark: dtor\nBadBlockMgr: dtor\n"},
        {150, "BBMgr_Magellan_Nav_Skip: dtor\nBadBlockMgr: dtor\n"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(Build(c.id), nullptr);
        sim::clear_debug_text();
        Destroy();
        EXPECT_EQ(sim::debug_text(), c.trace);
        EXPECT_EQ(host().LiveAllocations(), 0u);
    }
}
