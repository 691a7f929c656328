// The LGE and BCM reserved-area schemes: replacements from the reserved
// area's top, the block maps, the map pages in their two layouts and the
// map blocks, the sockets they reject and the layouts they refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ReservedAreaFixture.h"
#include "bbm/codes/Gf10ReedSolomon.h"
#include "bbm/codes/SectorSpareBch.h"
#include "bbm/schemes/reserved_area/RbaLgeScheme.h"

namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
constexpr unsigned long kNone = 0xFFFFFFFFul;

class RbaLge : public ReservedAreaTest {
protected:
    RbaLgeScheme& Lge() { return *static_cast<RbaLgeScheme*>(scheme()); }
    // The data parts of a page of 528-byte sectors, in order.
    static Bytes SectorData(const Bytes& page, uint32_t sectors = 4)
    {
        Bytes data;
        for (uint32_t q = 0; q < sectors; ++q)
            data.insert(data.end(), page.begin() + 528 * q, page.begin() + 528 * q + 512);
        return data;
    }
    // The map's entries as the page holds them: `slots` pairs from byte 12.
    static Pairs Entries(const Bytes& map, uint32_t slots, bool big_endian)
    {
        Pairs p;
        for (uint32_t k = 0; k < slots; ++k) {
            const size_t at = 12 + 8 * k;
            p.push_back(big_endian ? std::pair{Be32(map, at), Be32(map, at + 4)}
                                   : std::pair{Le32(map, at), Le32(map, at + 4)});
        }
        return p;
    }
};

// ---------------------------------------------------------------------------
// RBALGE14 (277): the block-0 map

struct Lge14Case {
    const char* name;
    std::vector<uint32_t> bad;
    Pairs slots; // the page's entry slots
    uint32_t count, next;
    std::vector<std::pair<unsigned long, unsigned long>> translations;
};

TEST_F(RbaLge, Lge14MapsUserBlocksOneUpAndReplacesThemFromTheTop)
{
    const Lge14Case cases[] = {
        {"no bad blocks", {}, {}, 0, 2047, {{0, 0}, {1, 2}, {4, 5}, {958, 959}, {959, 960}}},
        {"user blocks 5 and 7", {5, 7}, {{5, 2047}, {7, 2046}}, 2, 2045, {{4, 2047}, {5, 6}, {6, 2046}, {959, 960}}},
        {"a bad candidate", {5, 2047}, {{5, 2046}, {0, 0}}, 2, 2045, {{4, 2046}, {6, 7}}},
    };
    for (const Lge14Case& c : cases) {
        SCOPED_TRACE(c.name);
        Destroy();
        BuildOn(277, Device());
        ASSERT_FALSE(ReportScan({{c.bad, {}, {}, {}}}));
        EXPECT_EQ(scheme()->NumBlocksProgGet(), 960u);
        EXPECT_EQ(scheme()->NumBlocksReadGet(), 960u);
        for (const auto& [logical, physical] : c.translations) {
            EXPECT_EQ(Translate(logical)[0], physical) << "logical " << logical;
            EXPECT_EQ(Translate(logical)[1], logical == 0 ? 0 : logical + 1) << "logical " << logical;
        }
        const Handed h = Hand(0, 0);
        ASSERT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        const Bytes map = SectorData(h.pages[0]);
        EXPECT_EQ(Slice(map, 0, 4), (Bytes{0xA6, 0xA5, 0x92, 0x81}));
        EXPECT_EQ(Le32(map, 4), c.count);
        EXPECT_EQ(Le32(map, 8), c.next);
        EXPECT_EQ(Entries(map, uint32_t(c.slots.size()), false), c.slots);
        const size_t end = 12 + 8 * c.slots.size();
        EXPECT_TRUE(std::all_of(map.begin() + static_cast<std::ptrdiff_t>(end), map.end(), [](uint8_t b) { return b == 0; }));
        // Socket index 1 has no bad blocks.
        const Bytes other = SectorData(h.pages[1]);
        EXPECT_EQ(Le32(other, 8), 2047u);
        EXPECT_EQ(Lge().m_stBadBlkInfo[0].dwBadBlkCnt, c.count);
    }
}

// Every generated page is four 528-byte sectors: 512 data bytes, six 0xFF,
// the sector's Reed-Solomon parity; the page's last 64 bytes stay zero. A
// map of more than 62 entries runs on into sector 1's data, never into
// sector 0's spare bytes. The other pages of block 0 are the same sectors
// over zero data; the other blocks are the image's.
TEST_F(RbaLge, Lge14PagesAreSectorsOfDataAndParity)
{
    SchemeGeometry g = Device(2048, 80);
    BuildOn(277, g);
    const std::vector<uint32_t> bad = BlockRun(10, 70);
    ASSERT_FALSE(ReportScan({{bad, {}, {}, {}}}));
    const Bytes page = Hand(0, 0).pages[0];
    const Bytes map = SectorData(page);
    Pairs expected;
    for (uint32_t k = 0; k < 70; ++k)
        expected.push_back({10 + k, 2047 - k});
    EXPECT_EQ(Entries(map, 70, false), expected);
    // Entry 62 is cut at the sector's end: its replacement lies in sector 1.
    EXPECT_EQ(Le32(page, 508), 72u);
    EXPECT_EQ(Le32(page, 528), 2047u - 62);
    for (uint32_t q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        Bytes sector = Slice(page, 528 * q, 528);
        EXPECT_EQ(Slice(sector, 512, 6), Bytes(6, 0xFF));
        Bytes spare(16, 0xFF);
        Calculate_ECC(sector.data(), spare.data());
        EXPECT_EQ(Slice(sector, 512, 16), spare);
    }
    EXPECT_EQ(Slice(page, 2112, 64), Bytes(64, 0x00));

    const Handed bank = Hand(0, 1);
    EXPECT_EQ(bank.mode, BadBlockMgr::DATA_MODE_COMMON);
    const Bytes zero_sector = [] {
        Bytes s(512, 0x00);
        const Bytes tail = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x83, 0x5D, 0x1B, 0xFB, 0xF9, 0xE3, 0xC5, 0x0A, 0xD1, 0xCA};
        s.insert(s.end(), tail.begin(), tail.end());
        return s;
    }();
    for (uint32_t q = 0; q < 4; ++q)
        EXPECT_EQ(Slice(bank.pages[0], 528 * q, 528), zero_sector) << "sector " << q;
    EXPECT_EQ(Slice(bank.pages[0], 2112, 64), Bytes(64, 0x00));
    EXPECT_EQ(Hand(0, 63).pages[3], bank.pages[3]);
    EXPECT_TRUE(Hand(1, 0).image);
    EXPECT_TRUE(Hand(959, 63).image);
}

// The map must hold a slot for each of m_blk_bad_max + 1 list entries: 253
// at most in four sectors. Job list 1 keeps block 0 and leaves the reserved
// area out.
TEST_F(RbaLge, Lge14BoundsTheBadBlocksByTheMapAndLeavesTheReserveOut)
{
    BuildOn(277, Device(2048, 400));
    EXPECT_EQ(scheme()->m_blk_bad_max, 253u);
    std::vector<uint32_t> expected;
    for (uint32_t b = 960; b < 2048; ++b)
        expected.push_back(b);
    EXPECT_EQ(Deselected(2048), expected);
    EXPECT_TRUE(Logged("Device Total Blocks=2048, Reserved Area Blocks = 1088"));
    EXPECT_TRUE(Logged("User Block Start=1"));
}

struct RejectCase {
    const char* name;
    uint32_t blocks, bad_max;
    std::vector<uint32_t> bad;
    std::string line;
    std::vector<std::pair<unsigned long, unsigned long>> translations; // on the rejected socket
};

// Socket index 0 is rejected, with its line; the others are mapped as
// usual. The reserve's first block is never handed out: on a 1,024-block
// device 63 of the 64 reserve blocks serve, and a 64th user bad block gets
// no block at all.
TEST_F(RbaLge, Lge14RejectsBlockZeroTheLastUserBlocksPlaceAndAnExhaustedReserve)
{
    const RejectCase cases[] = {
        {"block 0", 2048, 40, {0, 9}, "0 block is bad block on DUT4 \n", {{0, 0}, {8, 2046}}},
        {"block 960", 2048, 40, {960}, "Block 960 for the last user block is bad on DUT4 \n", {{959, kNone}}},
        {"reserve exhausted", 1024, 64, BlockRun(100, 64),
         "No replacement block left in the reserved area for 1 bad blocks from block 163 on DUT4 \n",
         {{99, 1023}, {161, 961}, {162, kNone}}},
    };
    for (const RejectCase& c : cases) {
        SCOPED_TRACE(c.name);
        Destroy();
        host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
        BuildOn(277, Device(c.blocks, c.bad_max));
        const size_t reports = host().MisCompares().size();
        EXPECT_FALSE(ReportScan({{c.bad, {}, {}, {}}}));
        EXPECT_TRUE(Logged(c.line));
        EXPECT_EQ(RejectionMasks(host(), reports), std::vector<uint8_t>{0x01});
        for (const auto& [logical, physical] : c.translations)
            EXPECT_EQ(Translate(logical)[0], physical) << "logical " << logical;
        EXPECT_EQ(Translate(5)[1], 6u);
        for (int s = 0; s < 4; ++s)
            for (const auto& [bad, rep] : Replacements(s))
                EXPECT_NE(rep, 960u);

        // A host that refuses the rejection stops the power-up.
        RefuseReports();
        EXPECT_TRUE(ReportScan({{c.bad, {}, {}, {}}}));
    }
}

TEST_F(RbaLge, Lge14RefusesLayoutsAndMissingMemory)
{
    SchemeGeometry g = Device();
    g.img_blocks = 2049;
    host().SetSectorCount(2049);
    auto e = Raised([&] { Build(277, g); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->line, 343);
    EXPECT_EQ(e->file, "..\\BBMgr_RBA_LGE14.cpp");
    EXPECT_EQ(e->message, "Image blks exceed device blks");
    Destroy();

    e = Raised([&] { BuildOn(277, Device(900, 40)); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->line, 349);
    EXPECT_EQ(e->message, "RBA area exceeds device size.");
    Destroy();

    // The maps and pages come first (eight allocations), then the bank page.
    host().FailAllocation(9);
    e = Raised([&] { BuildOn(277, Device()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->line, 372);
    EXPECT_EQ(e->message, "No enough space for malloc m_PBankpage.");
}

// ---------------------------------------------------------------------------
// RBALGE25 (275) and RBALGE22 (280): two map blocks below the reserve

TEST_F(RbaLge, Lge25PutsTheMapOnTheMapAreasLowestAndHighestGoodBlocks)
{
    BuildOn(275, Device());
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 1978u);
    std::vector<uint32_t> left_out;
    for (uint32_t b = 1978; b < 2048; ++b)
        left_out.push_back(b);
    EXPECT_EQ(Deselected(2048), left_out);

    // Socket index 1: 1976 bad; index 2: user block 7 and reserve block 2047.
    ASSERT_FALSE(ReportScan({{{}, {1976}, {7, 2047}, {}}}));
    EXPECT_EQ(Translate(0), (std::array<unsigned long, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Translate(1975), (std::array<unsigned long, 4>{1975, 1975, 1975, 1975}));
    EXPECT_EQ(Translate(7), (std::array<unsigned long, 4>{7, 7, 2046, 7}));
    EXPECT_EQ(Translate(1976), (std::array<unsigned long, 4>{1976, 1977, 1976, 1976}));
    EXPECT_EQ(Translate(1977), (std::array<unsigned long, 4>{1983, 1983, 1983, 1983}));

    for (uint32_t blk : {1976u, 1977u}) {
        const Handed h = Hand(blk, 0);
        ASSERT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        const Bytes& map = h.pages[0];
        EXPECT_EQ(Slice(map, 0, 12), (Bytes{0x81, 0x92, 0xA5, 0xA7, 0, 0, 0, 0, 0, 0, 0x07, 0xFF}));
        EXPECT_TRUE(std::all_of(map.begin() + 12, map.begin() + 2048, [](uint8_t b) { return b == 0; }));
        // The map area's bad block counts and takes a replacement; it is
        // an entry of the map.
        EXPECT_EQ(Slice(h.pages[1], 0, 20),
                  (Bytes{0x81, 0x92, 0xA5, 0xA7, 0, 0, 0, 0, 0, 0, 0x07, 0xFE, 0, 0, 0x07, 0xB8, 0, 0, 0x07, 0xFF}));
        // Block 7 is counted, 2047 passed over and counted.
        EXPECT_EQ(Slice(h.pages[2], 4, 16), (Bytes{0, 0, 0, 2, 0, 0, 0x07, 0xFD, 0, 0, 0, 7, 0, 0, 0x07, 0xFE}));
        EXPECT_EQ(Slice(h.pages[2], 20, 8), Bytes(8, 0x00)); // the reserve block's slot
        for (int s = 0; s < 4; ++s) {
            for (uint32_t q = 0; q < 4; ++q) {
                const Bytes& p = h.pages[size_t(s)];
                Bytes chunk(16, 0xFF);
                SectorBchGf14T4(p.data() + 512 * q, chunk.data());
                EXPECT_EQ(Slice(p, 2048 + 16 * q, 16), chunk) << "socket " << s << " sector " << q;
            }
            EXPECT_EQ(Slice(h.pages[size_t(s)], 2112, 64), Bytes(64, 0xFF));
        }
    }
    // The map blocks' other pages carry the spare template.
    const Handed t = Hand(1977, 5);
    EXPECT_EQ(t.mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(Slice(t.pages[0], 0, 2048), Bytes(2048, 0x00));
    EXPECT_EQ(Slice(t.pages[0], 2048, 16),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEE, 0x94, 0x23, 0x4B, 0xA3, 0x78, 0x19}));
    EXPECT_TRUE(Hand(1975, 0).image);
}

// The reserve's first block serves once the candidates come down to it; a
// map area without two good blocks stops the power-up after the line.
TEST_F(RbaLge, Lge25UsesTheWholeReserveAndNeedsTwoMapBlocks)
{
    BuildOn(275, Device(2048, 100));
    EXPECT_EQ(scheme()->m_blk_bad_max, 64u);
    ASSERT_FALSE(ReportScan({{BlockRun(100, 64), {}, {}, {}}}));
    EXPECT_EQ(Translate(163)[0], 1984u);
    EXPECT_EQ(Lge().m_stBadBlkInfo[0].dwBadBlkCnt, 64u);
    EXPECT_EQ(Lge().m_stBadBlkInfo[0].dwReDirectBlkIdx, 1983u);

    std::vector<uint32_t> crowded = BlockRun(1977, 7);
    const auto e = Raised([&] { ReportScan({{{}, {}, crowded, {}}}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->line, 615);
    EXPECT_EQ(e->file, "..\\BBMgr_RBA_LGE25.cpp");
    EXPECT_EQ(e->message, ".");
    EXPECT_TRUE(Logged("Not enough good blocks for the bad block map in blocks 1976 to 1983 on DUT2 \n"));
}

TEST_F(RbaLge, Lge22IsRefusedHereAndMapsAFourThousandBlockDevice)
{
    auto e = Raised([&] { BuildOn(280, Device()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->line, 267);
    EXPECT_EQ(e->file, "..\\BBMgr_RBA_LGE22.cpp");
    EXPECT_EQ(e->message, "RBA area exceeds device size.");
    EXPECT_FALSE(LoggedPrefix("Device Total Blocks="));
    Destroy();

    BuildOn(280, Device(4096, 200));
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 3954u);
    EXPECT_EQ(scheme()->m_blk_bad_max, 128u);
    EXPECT_FALSE(host().Selected(1, 3954));
    EXPECT_TRUE(host().Selected(1, 3953));
    ASSERT_FALSE(ReportScan({{{3967, 10}, {}, {}, {}}}));
    EXPECT_EQ(Translate(3952)[0], 3952u);
    EXPECT_EQ(Translate(3953)[0], 3966u);
    EXPECT_EQ(Translate(10)[0], 4095u);
    // The map area's bad block takes a replacement too.
    EXPECT_EQ(Slice(Hand(3953, 0).pages[0], 0, 28),
              (Bytes{0x81, 0x92, 0xA5, 0xA7, 0, 0, 0, 1, 0, 0, 0x0F, 0xFD, 0, 0, 0, 10, 0, 0, 0x0F, 0xFF, 0, 0, 0x0F,
                     0x7F, 0, 0, 0x0F, 0xFE}));
}

// ---------------------------------------------------------------------------
// BCM Rererved Style (193)

TEST_F(RbaLge, BcmReplacesUpToTheMapAreaAndNeverHandsOutTheReservesFirstBlock)
{
    BuildOn(193, Device(2048, 100));
    EXPECT_EQ(scheme()->m_blk_bad_max, 64u);
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 1986u);
    std::vector<uint32_t> left_out;
    for (uint32_t b = 1984; b < 2048; ++b)
        left_out.push_back(b);
    EXPECT_EQ(Deselected(2048), left_out);
    EXPECT_TRUE(Logged("Device Total Blocks=2048, Reserved Area Blocks"));

    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
    // Index 0: 64 user bad blocks, one more than the reserve serves; index
    // 1: block 10 and candidate 2047.
    ASSERT_FALSE(ReportScan({{BlockRun(100, 64), {10, 2047}, {}, {}}}));
    EXPECT_TRUE(Logged(
        "No replacement block left in the reserved area for 1 bad blocks from block 163 on DUT4 \n"));
    EXPECT_EQ(RejectionMasks(host()), std::vector<uint8_t>{0x01});
    EXPECT_EQ(Translate(100)[0], 2047u);
    EXPECT_EQ(Translate(162)[0], 1985u);
    EXPECT_EQ(Translate(163)[0], kNone);
    EXPECT_EQ(Translate(10)[1], 2046u);
    EXPECT_EQ(Translate(1952), (std::array<unsigned long, 4>{1952, 1952, 1952, 1952}));
    EXPECT_EQ(Translate(1983), (std::array<unsigned long, 4>{1983, 1983, 1983, 1983}));
    EXPECT_EQ(Lge().m_stBadBlkInfo[0].dwBadBlkCnt, 63u);
    // A passed candidate and a replacement count one each.
    const Bytes map = Hand(1983, 0).pages[1];
    EXPECT_EQ(Slice(map, 0, 20),
              (Bytes{0x81, 0x92, 0xA5, 0xA7, 0, 0, 0, 2, 0, 0, 0x07, 0xFD, 0, 0, 0, 10, 0, 0, 0x07, 0xFE}));
    EXPECT_EQ(Slice(map, 20, 8), Bytes(8, 0x00));
    // Sectors 1 to 3 of the map are zero: each chunk holds the zero
    // sector's code behind nine 0xFF.
    for (uint32_t q = 1; q < 4; ++q)
        EXPECT_EQ(Slice(map, 2048 + 16 * q, 16), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x09,
                                                        0x2F, 0x23, 0xD9, 0x17, 0xCE, 0xF6}));
    Bytes chunk(16, 0xFF);
    SectorBchGf13T4(map.data(), chunk.data());
    EXPECT_EQ(Slice(map, 2048, 16), chunk);
    // The map blocks' other pages are the image's.
    EXPECT_TRUE(Hand(1952, 1).image);
}

TEST_F(RbaLge, BcmMapAreaAboveLargePages)
{
    SchemeGeometry g = Device();
    g.main_words = 4096;
    g.spare_words = 224;
    BuildOn(193, g);
    ASSERT_FALSE(ReportScan({}));
    EXPECT_TRUE(host().Selected(1, 1968));
    EXPECT_EQ(Hand(1968, 0).mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_TRUE(Hand(1952, 0).image);
}

// The user blocks inside the map area get no replacement: a bad one, and
// one taken for a map when the first map block moves up, get no physical
// block on their socket (and no page data there); a map area whose second
// map block comes down to the first rejects the socket.
TEST_F(RbaLge, BcmLeavesOutUserBlocksOfTheMapAreaItCannotPlace)
{
    BuildOn(193, Device());
    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
    std::vector<uint32_t> crowded = BlockRun(1953, 31);
    const size_t log = host().EventLog().size();
    ASSERT_FALSE(ReportScan({{{1960}, {1952}, crowded, {}}}));
    const auto lines = LogSince(log);
    for (const char* line : {"Block 1960 in the bad block table area is bad on DUT4: its data is not written there \n",
                             "Block 1953 holds the bad block table on DUT3: the data of logical block 1953 is not "
                             "written there \n",
                             "Not enough blocks for bad block table area 1952 on DUT2 \n"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    EXPECT_EQ(RejectionMasks(host()), std::vector<uint8_t>{0x04});
    EXPECT_EQ(Translate(1960), (std::array<unsigned long, 4>{kNone, 1960, kNone, 1960}));
    EXPECT_EQ(Translate(1953), (std::array<unsigned long, 4>{1953, kNone, kNone, 1953}));
    EXPECT_EQ(Translate(1952), (std::array<unsigned long, 4>{1952, 1953, 1952, 1952}));
    EXPECT_EQ(Translate(1983), (std::array<unsigned long, 4>{1983, 1983, 1952, 1983}));
    const Handed h = Hand(1960, 4);
    EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_TRUE(h.pages[0].empty());
    EXPECT_EQ(h.pages[1], ImagePageOf(1960, 4));
    EXPECT_EQ(scheme()->BBMDisturbBlankCheck(), 1);
}

} // namespace
