// Zone skip schemes 21 ("1000 Logical Block Skip") and 54 ("1000 Logical
// Block Skip 2.0"): zones of 1024 blocks, the zone translations and counts,
// the zone limit of 21, the rejection of a zone that runs into the next one,
// the mark offset of 21 and the device-size check.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"
#include "platform/kernel/SimKernel.h"

namespace {

using Phys = std::array<unsigned long, 4>;

class ZoneSkip : public SchemeTest {};

} // namespace

// Without bad blocks the zones show: 21's first zone holds 1001 logical
// blocks, every other zone of both schemes 1000, each starting on the zone's
// first physical block.
TEST_F(ZoneSkip, TranslatesIntoZonesOfTheirOwn)
{
    const struct {
        uint32_t id;
        unsigned long logical, phys;
    } cases[] = {
        {21, 0, 0},    {21, 999, 999},   {21, 1000, 1000}, {21, 1001, 1024},
        {21, 1500, 1523}, {21, 2000, 2023}, {54, 0, 0},       {54, 999, 999},
        {54, 1000, 1024}, {54, 1500, 1524}, {54, 1999, 2023},
    };
    for (uint32_t id : {21u, 54u}) {
        ASSERT_NE(Build(id), nullptr);
        ASSERT_FALSE(ReportScan({}));
        for (const auto& c : cases) {
            if (c.id != id)
                continue;
            EXPECT_EQ(Translate(c.logical), (Phys{c.phys, c.phys, c.phys, c.phys})) << id << ": logical " << c.logical;
        }
        Destroy();
    }
}

// 21's logical 2001 lies in the part zone past the last whole one.
TEST_F(ZoneSkip, BlocksPastTheWholeZonesFormAZoneOfTheirOwn)
{
    SchemeGeometry g;
    g.dev_blocks = 2100;
    g.img_blocks = 2100;
    ASSERT_NE(Build(21, g), nullptr);
    ASSERT_FALSE(ReportScan({{{2040}, {2048}, {}, {}}}));
    EXPECT_EQ(Translate(2001), (Phys{2048, 2049, 2048, 2048}));
    EXPECT_EQ(Translate(2000), (Phys{2023, 2023, 2023, 2023}));
}

TEST_F(ZoneSkip, CountsTheBlocksTheZonesHold)
{
    const struct {
        uint32_t id, dev, img, count;
    } cases[] = {
        {21, 2048, 2048, 2001}, {54, 2048, 2048, 2000}, {21, 2048, 1500, 1500}, {54, 2048, 1500, 1500},
        {21, 1024, 2048, 1001}, {54, 1024, 2048, 1000}, {21, 2100, 4096, 2053}, {54, 2100, 4096, 2052},
        {21, 4096, 4096, 4001}, {54, 4096, 4096, 4000},
    };
    for (const auto& c : cases) {
        SchemeGeometry g;
        g.dev_blocks = c.dev;
        g.img_blocks = c.img;
        BadBlockMgr* s = Build(c.id, g);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->NumBlocksProgGet(), c.count) << c.id << " dev " << c.dev << " img " << c.img;
        EXPECT_EQ(s->NumBlocksReadGet(), c.count);
        Destroy();
    }
}

// Bad blocks below a zone do not move its logical blocks; those from the
// zone's first block on do, on their own socket only.
TEST_F(ZoneSkip, SkipsOnlyTheBadBlocksOfTheBlocksZone)
{
    for (bool with_block_5 : {false, true}) {
        ASSERT_NE(Build(21), nullptr);
        std::vector<uint32_t> bad = {1024, 1030};
        if (with_block_5)
            bad.insert(bad.begin(), 5);
        ASSERT_FALSE(ReportScan({{bad, {}, {}, {}}}));
        EXPECT_EQ(Translate(1001), (Phys{1025, 1024, 1024, 1024}));
        EXPECT_EQ(Translate(1006), (Phys{1031, 1029, 1029, 1029}));
        EXPECT_EQ(Translate(4)[0], 4u);
        EXPECT_EQ(Translate(5)[0], with_block_5 ? 6u : 5u);
        Destroy();
    }
}

// A zone whose bad blocks run its last logical block past the device ends
// the job with 40, for a socket outside the job too.
TEST_F(ZoneSkip, RaisesWhenATranslationRunsPastTheDevice)
{
    for (uint32_t id : {21u, 54u}) {
        ASSERT_NE(Build(id), nullptr);
        host().SetSocketActive(1, false); // socket index 3
        // Zone 1 keeps 996 good blocks on that socket: 1024 to 2019.
        ReportScan({{{}, {}, {}, BlockRun(2020, 28)}});
        const unsigned long last_fit = id == 21 ? 1996 : 1995;
        EXPECT_EQ(Translate(last_fit), (Phys{2019, 2019, 2019, 2019})) << id;
        auto e = Raised([&] { Translate(last_fit + 1); });
        ASSERT_TRUE(e) << id;
        EXPECT_EQ(e->code, 40u);
        EXPECT_FALSE(e->has_message);
        Destroy();
    }
}

// 22 bad blocks in a zone pass; 23 reject the socket with a line that numbers
// it from index 0 as DUT1; the socket's later zones are then not counted.
TEST_F(ZoneSkip, Scheme21RejectsAZoneWithMoreThan22BadBlocks)
{
    const struct {
        SocketBadBlocks bad;
        std::vector<std::string> lines;
        std::vector<uint8_t> masks;
    } cases[] = {
        {{{BlockRun(1, 22), BlockRun(1024, 22), {}, {}}}, {}, {}},
        {{{BlockRun(1, 23), {}, {}, {}}}, {"Too many bad blocks in DUT1 (Zone 0: 23 blks)"}, {1}},
        {{{{}, {}, BlockRun(1030, 30, 2), {}}}, {"Too many bad blocks in DUT3 (Zone 1: 30 blks)"}, {4}},
        {{{BlockRun(1, 23), {}, {}, BlockRun(1000, 48)}},
         {"Too many bad blocks in DUT1 (Zone 0: 23 blks)", "Too many bad blocks in DUT4 (Zone 0: 24 blks)"},
         {8, 1, 8}}, // the base rejects socket index 3 first for its 48 bad blocks
    };
    for (const auto& c : cases) {
        host().ClearEventLog();
        host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
        ASSERT_NE(Build(21), nullptr);
        const size_t reports_before = host().MisCompares().size();
        EXPECT_FALSE(ReportScan(c.bad));
        EXPECT_EQ(LinesWith(host().EventLog(), "Too many bad blocks in DUT"), c.lines);
        EXPECT_EQ(RejectionMasks(host(), reports_before), c.masks);
        Destroy();
    }
}

TEST_F(ZoneSkip, Scheme21StopsTheJobWhenTheHostRefusesAZoneRejection)
{
    ASSERT_NE(Build(21), nullptr);
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{{}, BlockRun(1100, 23), {}, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "Zone"),
              std::vector<std::string>{"Too many bad blocks in DUT2 (Zone 1: 23 blks)"});
}

// The base's rejection the host refuses ends the check before the zones.
TEST_F(ZoneSkip, Scheme21ChecksNoZoneAfterARefusedBaseRejection)
{
    ASSERT_NE(Build(21), nullptr);
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    std::vector<uint32_t> bad = BlockRun(0, 23);
    EXPECT_TRUE(ReportScan({{bad, {}, {}, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "is bad on"), (std::vector<std::string>{"Block 0 is bad on Skt4"}));
    EXPECT_TRUE(LinesWith(host().EventLog(), "Zone").empty());
    EXPECT_EQ(host().MisCompares().size(), 1u);
}

// 54 has no zone limit: 24 bad blocks in zone 0 still leave room for its
// 1000 logical blocks, the last on the zone's highest good block.
TEST_F(ZoneSkip, Scheme54FillsAZoneUpToItsLastGoodBlock)
{
    ASSERT_NE(Build(54), nullptr);
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    std::vector<uint32_t> bad = BlockRun(100, 23);
    bad.push_back(1023);
    EXPECT_FALSE(ReportScan({{{}, {}, bad, {}}}));
    EXPECT_TRUE(host().MisCompares().empty());
    EXPECT_EQ(Translate(999), (Phys{999, 999, 1022, 999}));
    EXPECT_EQ(Translate(1000), (Phys{1024, 1024, 1024, 1024}));
}

// A 54 zone with 25 bad blocks would put its last logical block on the first
// good block of the next zone, where the next zone's first logical block
// goes: the socket is rejected instead of programmed twice over. Only blocks
// that are programmed count.
TEST_F(ZoneSkip, Scheme54RejectsAZoneThatRunsIntoTheNextOne)
{
    const struct {
        uint32_t img_blocks;
        SocketBadBlocks bad;
        std::vector<std::string> lines;
        std::vector<uint8_t> masks;
    } cases[] = {
        {2048,
         {{{}, BlockRun(10, 25), {}, {}}},
         {"Not enough good blocks in Zone 0 on Skt3: logical block 999 falls on block 1024 of the next zone"},
         {2}},
        {2048,
         {{{}, {}, {}, BlockRun(1030, 40)}},
         {},
         {}}, // the last zone has no successor
        {2048,
         {{BlockRun(2, 26), {}, {}, {1024, 1025}}},
         {"Not enough good blocks in Zone 0 on Skt4: logical block 999 falls on block 1025 of the next zone"},
         {1}},
        {1000, {{{}, BlockRun(10, 25), {}, {}}}, {}, {}}, // zone 1 holds nothing programmed
        {1001,
         {{{}, BlockRun(10, 25), {}, {}}},
         {"Not enough good blocks in Zone 0 on Skt3: logical block 999 falls on block 1024 of the next zone"},
         {2}},
    };
    for (const auto& c : cases) {
        host().ClearEventLog();
        SchemeGeometry g;
        g.img_blocks = c.img_blocks;
        ASSERT_NE(Build(54, g), nullptr);
        const size_t reports_before = host().MisCompares().size();
        EXPECT_FALSE(ReportScan(c.bad));
        EXPECT_EQ(LinesWith(host().EventLog(), "Zone"), c.lines) << c.img_blocks;
        EXPECT_EQ(RejectionMasks(host(), reports_before), c.masks);
        Destroy();
    }
}

TEST_F(ZoneSkip, Scheme54StopsTheJobWhenTheHostRefusesAnOverrunRejection)
{
    ASSERT_NE(Build(54), nullptr);
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{{}, {}, {}, BlockRun(1, 30)}}));
    EXPECT_EQ(host().MisCompares().size(), 1u);
    EXPECT_EQ(host().MisCompares()[0].socket_mask, 8u);
}

TEST_F(ZoneSkip, Scheme21MovesTheMarkOnLargePagesOnly)
{
    const struct {
        std::optional<uint32_t> feature;
        uint32_t offset;
    } cases[] = {{std::nullopt, 0}, {0u, 0}, {1u, 53}, {2u, 0}};
    for (const auto& c : cases) {
        if (c.feature)
            host().SetFeature("Bad Block Marker Offset", *c.feature);
        else
            host().RemoveFeature("Bad Block Marker Offset");
        for (uint32_t id : {21u, 54u}) {
            BadBlockMgr* s = Build(id);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->GetBadBlockMarkOffset(), id == 21 ? c.offset : 0u) << id;
            Destroy();
        }
    }

    host().SetFeature("Bad Block Marker Offset", 1);
    SchemeGeometry g;
    g.main_words = 512;
    auto e = Raised([&] { Construct(21, g); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->file, "..\\BBMgr_1000_Logical_Block_Skip");
    EXPECT_EQ(e->message, "Invalid setting for \"BB Marker Offset\"");
    EXPECT_EQ(scheme(), nullptr);
}

TEST_F(ZoneSkip, RefusesADeviceWithoutAWholeZone)
{
    for (uint32_t id : {21u, 54u}) {
        for (uint32_t blocks : {1023u, 1024u}) {
            SchemeGeometry g;
            g.dev_blocks = blocks;
            g.img_blocks = blocks;
            auto e = Raised([&] { Build(id, g); });
            if (blocks == 1024) {
                EXPECT_FALSE(e) << id;
            } else {
                ASSERT_TRUE(e) << id;
                EXPECT_EQ(e->code, 553u);
                EXPECT_EQ(e->message, "Device does not contain the correct number of blocks for this method");
                EXPECT_EQ(e->file,
                          id == 21 ? "..\\BBMgr_1000_Logical_Block_Skip" : "..\\BBMgr_1000_Logical_Block_Skip_2");
            }
            Destroy();
        }
    }
}

TEST_F(ZoneSkip, DestructorsTraceTheirClass)
{
    for (uint32_t id : {21u, 54u}) {
        ASSERT_NE(Build(id), nullptr);
        sim::clear_debug_text();
        Destroy();
        EXPECT_EQ(sim::debug_text(), id == 21 ? "BBMgr_1000_Logical_Block_Skip: dtor\nBadBlockMgr: dtor\n"
                                              : "BBMgr_2_1000_LogBlock_Skip: dtor\nBadBlockMgr: dtor\n");
    }
}
