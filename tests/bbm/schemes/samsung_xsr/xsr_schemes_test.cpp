// The XSR schemes on the GBBM machinery, scheme by scheme: "Samsung GBBM2.2
// For PIA File" (77), "XSR with ADI solution" (172) and "Samsung GBBM2 XSR"
// (262): their partition lists, their checks and refusals, their control
// blocks and translations, and their control pages as generated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <string>
#include <vector>

#include "support/GbbmFixture.h"
#include "support/XsrPages.h"

namespace {

using xsr::Bytes;

constexpr uint32_t kPia = 77;
constexpr uint32_t kAdi = 172;
constexpr uint32_t kXsr = 262;

class XsrSchemes : public GbbmSchemeTest {
protected:
    // Partitions 1 to n with ID 0x100 + k, Attribute k, Start and Length
    // from the lists.
    void Partitions(uint32_t n, const std::vector<uint32_t>& starts, const std::vector<uint32_t>& lengths)
    {
        for (uint32_t k = 0; k < n; ++k) {
            const std::string p = "Partition " + std::to_string(k + 1) + " ";
            host().SetFeature(p + "ID", 0x100 + k);
            host().SetFeature(p + "Attribute", k);
            host().SetFeature(p + "Start", starts[k]);
            host().SetFeature(p + "Length", lengths[k]);
        }
    }
    bool Logged(const std::string& line) const
    {
        const auto& log = const_cast<XsrSchemes*>(this)->host().EventLog();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    // The ADI layout: boot area 0-7, unlocked area from 12, RBA 52 to 63.
    GbbmScheme* BuildAdi(uint32_t boot_blocks)
    {
        Features({0, 12, 52, 12});
        host().SetFeature("BootCode SizeBlock", boot_blocks);
        return static_cast<GbbmScheme*>(Build(kAdi, SmallDevice()));
    }
};

} // namespace

// The first missing feature ends the list; the entries are 1 + the
// partitions read with a nonzero Start (77, 262) or those read (172).
TEST_F(XsrSchemes, PartitionListsEndAtTheFirstMissingFeature)
{
    struct Case {
        uint32_t scheme, partitions;
        std::vector<uint32_t> starts;
        uint32_t entries;
    };
    const std::vector<Case> cases = {{kPia, 3, {0, 5, 9}, 3},
                                     {kXsr, 3, {0, 5, 9}, 3},
                                     {kPia, 2, {4, 9}, 3},
                                     {kAdi, 4, {0, 5, 9, 12}, 4},
                                     {kPia, 0, {}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("scheme " + std::to_string(c.scheme) + ", " + std::to_string(c.partitions) + " partitions");
        Features({});
        Partitions(c.partitions, c.starts, std::vector<uint32_t>(c.partitions, 3));
        // The next partition has all but its Length.
        const std::string next = "Partition " + std::to_string(c.partitions + 1) + " ";
        host().SetFeature(next + "ID", 1);
        host().SetFeature(next + "Attribute", 1);
        host().SetFeature(next + "Start", 1);
        host().ClearEventLog();
        auto* g = static_cast<GbbmScheme*>(
            c.scheme == kAdi ? BuildAdi(0) : BuildGbbm(c.scheme));
        EXPECT_TRUE(Logged("Partition info number is " + std::to_string(c.partitions) + " \n"));
        if (c.partitions > 0) {
            const uint32_t k = c.partitions - 1;
            char line[160];
            snprintf(line, sizeof line,
                     "Last partition info = %u, ID = %4X, Attribute = %4X, Start = %4X, m_Length = %4X, \n",
                     c.partitions, 0x100 + k, k, c.starts[k], 3u);
            EXPECT_TRUE(Logged(line)) << line;
        }
        ASSERT_FALSE(ReportScan({}));
        const Bytes page = ControlPage(*g, GbbmScheme::kPartitionPage, 0);
        EXPECT_EQ(page[12], c.entries);
        Destroy();
        for (uint32_t k = 1; k <= c.partitions + 1; ++k)
            for (const char* f : {"ID", "Attribute", "Start", "Length"})
                host().RemoveFeature("Partition " + std::to_string(k) + " " + f);
    }
}

// 31 partitions, each with a nonzero Start, would ask for a 32nd entry.
TEST_F(XsrSchemes, ThirtyOneStartedPartitionsAreRefused)
{
    for (uint32_t id : {kPia, kXsr}) {
        Features({});
        Partitions(31, std::vector<uint32_t>(31, 7), std::vector<uint32_t>(31, 1));
        auto e = Raised([&] { Build(id, SmallDevice()); });
        ASSERT_TRUE(e) << id;
        EXPECT_EQ(e->code, 553u);
        EXPECT_NE(e->message.find("32"), std::string::npos) << e->message;
        Destroy();
    }
    // With partition 1 starting at 0 the 31 fit.
    Partitions(1, {0}, {1});
    EXPECT_NE(BuildGbbm(kPia), nullptr);
}

// "Partition Table Format start size" 1: Start and Length in bytes become
// blocks of main-area bytes.
TEST_F(XsrSchemes, TableFormatTurnsByteStartsIntoBlocks)
{
    Features({});
    host().SetFeature("Partition Table Format start size", 1);
    const uint32_t block = 64 * 2048;
    Partitions(2, {0, 5 * block}, {5 * block, 9 * block + 100});
    auto* g = static_cast<GbbmScheme*>(Build(kPia, SmallDevice()));
    ASSERT_FALSE(ReportScan({}));
    Bytes want = xsr::Erased(2176);
    xsr::PartitionPage(want, "XSRPARTI", {{0x100, 0, 0, 5}, {0x101, 1, 5, 9}});
    xsr::Xsr4Spare(want, 2048);
    EXPECT_EQ(ControlPage(*g, GbbmScheme::kPartitionPage, 1), want);
}

TEST_F(XsrSchemes, ChecksTheLayoutAtTheirOwnLines)
{
    struct Case {
        uint32_t scheme;
        GbbmLayout layout;
        const char* message;
        uint32_t line;
    };
    const std::vector<Case> cases = {
        {kPia, {2, 20, 40, 16}, "RBA area is not at the end of the device", 425},
        {kXsr, {2, 20, 40, 16}, "RBA area is not at the end of the device", 672},
        {kPia, {2, 48, 48, 16}, "Start of second partition overlaps with RBA area", 435},
        {kXsr, {2, 48, 48, 16}, "Start of second partition overlaps with RBA area", 682},
        {kPia, {50, 55, 48, 16}, "UBA start block is in RBA area.", 429},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scheme) + ": " + c.message);
        Features(c.layout);
        auto e = Raised([&] { Build(c.scheme, SmallDevice()); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, c.message);
        EXPECT_EQ(e->line, c.line);
        Destroy();
    }
    // An RBA smaller than the control blocks.
    for (const auto& [id, blocks, line] : {std::tuple{kPia, 5u, 331u}, std::tuple{kXsr, 2u, 578u}}) {
        Features({2, 20, 64 - blocks, blocks});
        auto e = Raised([&] { Build(id, SmallDevice()); });
        ASSERT_TRUE(e) << id;
        EXPECT_EQ(e->code, 553u);
        EXPECT_NE(e->message.find("RBA area: Number of blocks"), std::string::npos);
        EXPECT_EQ(e->line, line);
        Destroy();
    }
}

// 262 has the GBBM 2 capacity (three control blocks) and control indices.
TEST_F(XsrSchemes, GbbmTwoXsrHasThreeControlBlocks)
{
    auto* g = BuildGbbm(kXsr, {2, 10, 44, 20});
    EXPECT_EQ(g->m_blk_bad_max, 17u);
    ASSERT_FALSE(ReportScan({{{5, 20, 63}, {}, {}, {}}}));
    EXPECT_EQ(Controls(*g, 0), (std::vector<uint32_t>{44, 45, 62}));
    EXPECT_EQ(Replacements(*g, 0), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 61}, {20, 46}, {63, 63}}));
    EXPECT_EQ(g->NumBlocksReadGet(), 64u - 2 - 20);
    EXPECT_EQ(g->NumBlocksProgGet(), 64u - 2 - 20 + 3);
    unsigned long phys[4];
    auto e = Raised([&] { g->BlockNumTranslate(45, phys); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_EQ(e->line, 2240u);
}

// 128 listed bad blocks are more than a map of one sector takes: the socket
// is refused and has no pages. Block 20 replaced by the RBA's tenth block
// stands in the unlocked map as 14 00 09 00.
TEST_F(XsrSchemes, PiaMapsTakeOneSectorEach)
{
    SchemeGeometry g;
    auto* s = BuildGbbm(kPia, {2, 13, 1800, 248}, g);
    std::vector<uint32_t> bad;
    for (uint32_t b = 100; b < 228; ++b)
        bad.push_back(b);
    host().ClearEventLog();
    // Socket index 1: the bottom cursor passes five bad RBA blocks before
    // block 20's replacement.
    ASSERT_FALSE(ReportScan({{bad, {20, 1800, 1801, 1806, 1807, 1808}, {}, {}}}));
    EXPECT_TRUE(Logged("Map table is too small for 128 blocks on DUT1 \n"));
    ASSERT_EQ(host().MisCompares().size(), 1u);
    EXPECT_EQ(host().MisCompares()[0].socket_mask, 1u);
    for (uint32_t n = 0; n < 5; ++n)
        EXPECT_EQ(ControlPage(*s, n, 0), xsr::Erased(2176)) << n;
    EXPECT_EQ(Replacements(*s, 1)[0], (std::pair<uint32_t, uint32_t>{20, 1809}));
    const Bytes map = ControlPage(*s, GbbmScheme::kUnlockedMap, 1);
    EXPECT_EQ(Bytes(map.begin(), map.begin() + 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0x14, 0x00, 0x09, 0x00}));
}

// The boot area of 172: bad blocks below 8 are skipped inside it and get no
// replacement; the XSR area is replaced from the RBA; the control blocks
// are the logical blocks from the RBA start.
TEST_F(XsrSchemes, AdiBootAreaSkipsItsBadBlocks)
{
    auto* g = BuildAdi(3);
    ASSERT_FALSE(ReportScan({{{1, 2, 5, 9, 30}, {}, {}, {}}}));
    EXPECT_EQ(Translate(0)[0], 0u);
    EXPECT_EQ(Translate(1)[0], 3u);
    EXPECT_EQ(Translate(2)[0], 4u);
    EXPECT_EQ(Translate(9)[0], 61u);
    EXPECT_EQ(Translate(30)[0], 56u);
    EXPECT_EQ(Translate(12)[1], 12u);
    EXPECT_EQ(Translate(52)[0], 52u);
    EXPECT_EQ(Translate(57)[0], 62u);
    // Bad block 5 has no replacement and stands in neither map.
    const auto r = Replacements(*g, 0);
    EXPECT_EQ(r[2], (std::pair<uint32_t, uint32_t>{5, 0}));
    Bytes locked = xsr::Erased(2176), unlocked = xsr::Erased(2176);
    xsr::Map(locked, {{9, 61 - 52}}, 1);
    xsr::Map(unlocked, {{30, 56 - 52}}, 1);
    xsr::AdiSpare(locked, 2048, 1);
    xsr::AdiSpare(unlocked, 2048, 1);
    EXPECT_EQ(ControlPage(*g, GbbmScheme::kLockedMap, 0), locked);
    EXPECT_EQ(ControlPage(*g, GbbmScheme::kUnlockedMap, 0), unlocked);
    // Boot blocks from "BootCode SizeBlock" on are left out of the job, the
    // control blocks in, and nothing after them.
    std::vector<std::pair<uint32_t, int>> sets;
    for (const auto& r : host().SectorSets()) {
        EXPECT_EQ(r.list, 1);
        sets.push_back({r.sector, r.selected});
    }
    std::vector<std::pair<uint32_t, int>> want;
    for (uint32_t b = 3; b < 8; ++b)
        want.push_back({b, 0});
    for (uint32_t b = 52; b < 58; ++b)
        want.push_back({b, 1});
    for (uint32_t b = 58; b < 64; ++b)
        want.push_back({b, 0});
    EXPECT_EQ(sets, want);
    unsigned long phys[4];
    auto e = Raised([&] { g->BlockNumTranslate(58, phys); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_EQ(e->line, 2201u);
}

TEST_F(XsrSchemes, AdiRefusesItsLayoutErrors)
{
    struct Case {
        const char* what;
        GbbmLayout layout;
        uint32_t boot, line;
        const char* message; // null: names both values
    };
    const std::vector<Case> cases = {
        {"boot loader into the XSR area", {0, 12, 54, 10}, 8, 360, "bootloader block size overlaps with XSR area"},
        {"unlocked area in the boot area", {0, 7, 54, 10}, 2, 354, "Start of second partition is below UBA start"},
        {"RBA past the device", {0, 12, 56, 10}, 2, 351, "RBA area exceeds device size."},
        {"control blocks not at the RBA start", {0, 12, 50, 10}, 2, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Features(c.layout);
        host().SetFeature("BootCode SizeBlock", c.boot);
        auto e = Raised([&] { Build(kAdi, SmallDevice()); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        if (c.message) {
            EXPECT_EQ(e->message, c.message);
            EXPECT_EQ(e->line, c.line);
        } else {
            EXPECT_NE(e->message.find("= 50"), std::string::npos) << e->message;
            EXPECT_NE(e->message.find("54"), std::string::npos) << e->message;
        }
        Destroy();
    }
    // The RBA size read twice, different the second time.
    Features({0, 12, 54, 10});
    host().SetFeature("Spare area", 1);
    host().SetEventLogObserver([this](const std::string& line) {
        if (line.rfind("Spare Area settings", 0) == 0)
            host().SetFeature("RBA area: Number of blocks", 11);
    });
    auto e = Raised([&] { Build(kAdi, SmallDevice()); });
    host().SetEventLogObserver(nullptr);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "RBA block number does not match");
    EXPECT_EQ(e->line, 344u);
}

// Too many bad blocks in the boot area: the socket is refused, the line
// naming the blocks it lacks.
TEST_F(XsrSchemes, AdiRefusesASocketShortOfBootBlocks)
{
    BuildAdi(6);
    host().ClearEventLog();
    ASSERT_FALSE(ReportScan({{{1, 2, 3}, {}, {4}, {}}}));
    EXPECT_TRUE(Logged("There are too many bad blocks in BootLoader Area on the device need:1 blocks of padding on "
                       "DUT4 \n"));
    ASSERT_EQ(host().MisCompares().size(), 1u);
    EXPECT_EQ(host().MisCompares()[0].socket_mask, 1u);
}

// 262's large pages are coded per request in a copy: asking again gives the
// same bytes, and the shared 0xFF page stays 0xFF.
TEST_F(XsrSchemes, GbbmTwoXsrCodesEachRequestInACopy)
{
    SchemeGeometry geometry = SmallDevice();
    geometry.main_words = 1024;
    geometry.spare_words = 64;
    geometry.bus_width = 16;
    Partitions(2, {0, 3}, {3, 5});
    auto* g = BuildGbbm(kXsr, {2, 10, 44, 20}, geometry);
    ASSERT_FALSE(ReportScan({{{5}, {}, {}, {}}}));
    host().SetImage(std::vector<uint8_t>(64 * 64 * 2176, 0));
    ImagePageInfo w = host().MakeWindow(0, 64 * 64 * 2176, 0, 64);
    for (uint32_t c = 0; c < 3; ++c) {
        for (uint32_t page = 0; page < 3; ++page) {
            std::vector<Bytes> first;
            for (int round = 0; round < 2; ++round) {
                BadBlockMgr::DATA_MODE_E mode;
                unsigned char* data[4];
                g->PageDataGet(42 + c, page, mode, data, w);
                ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
                for (int s = 0; s < 4; ++s) {
                    const Bytes got(data[s], data[s] + 2176);
                    if (round == 0)
                        first.push_back(got);
                    else
                        EXPECT_EQ(got, first[size_t(s)]) << "block " << c << " page " << page;
                }
            }
        }
    }
    EXPECT_EQ(Bytes(g->m_pFFPage, g->m_pFFPage + 2176), xsr::Erased(2176));
    // The partition page: its entries, zero after them, in the bus order.
    Bytes parti = xsr::Erased(2176);
    std::fill(parti.begin(), parti.begin() + 2048, 0);
    xsr::PartitionPage(parti, "PARTI\0\0\0", {{0x100, 0, 0, 3}, {0x101, 1, 3, 5}});
    xsr::LargeMarker(parti, 2048);
    xsr::Swap16(parti);
    EXPECT_EQ(ControlPage(*g, GbbmScheme::kPartitionPage, 2), parti);
    host().ClearWindows();
}

// Requests and geometries the XSR schemes refuse: a page at the block's page
// count, 1,024 main words on an 8-bit bus (when the pages are built), and
// 262's control blocks of 2,048 main words.
TEST_F(XsrSchemes, RefusesPagesAndGeometriesWithoutALayout)
{
    struct Case {
        uint32_t scheme, page_line, geometry_line;
    };
    for (const Case& c : {Case{kPia, 1819, 1136}, Case{kAdi, 1641, 1020}, Case{kXsr, 1834, 1397}}) {
        SCOPED_TRACE(c.scheme);
        auto* g = c.scheme == kAdi ? BuildAdi(2) : BuildGbbm(c.scheme);
        ASSERT_FALSE(ReportScan({}));
        host().SetImage(std::vector<uint8_t>(64 * 64 * 2176, 0));
        ImagePageInfo w = host().MakeWindow(0, 64 * 64 * 2176, 0, 64);
        BadBlockMgr::DATA_MODE_E mode;
        unsigned char* data[4];
        auto e = Raised([&] { g->PageDataGet(1, 64, mode, data, w); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 40u);
        EXPECT_EQ(e->line, c.page_line);
        EXPECT_FALSE(Raised([&] { g->PageDataGet(1, 63, mode, data, w); }));
        if (c.scheme == kXsr) {
            e = Raised([&] { g->PageDataGet(g->m_UBABlkNum, 0, mode, data, w); });
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 552u);
            EXPECT_EQ(e->message, "Under development.");
            EXPECT_EQ(e->line, 2190u);
        }
        host().ClearWindows();
        Destroy();

        SchemeGeometry geometry = SmallDevice();
        geometry.main_words = 1024;
        geometry.spare_words = 32;
        Features({});
        if (c.scheme == kAdi)
            Features({0, 12, 52, 12});
        Build(c.scheme, geometry);
        e = Raised([&] { ReportScan({}); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 552u);
        EXPECT_EQ(e->message, "Not defined spare area.");
        EXPECT_EQ(e->line, c.geometry_line);
        Destroy();
    }
}
