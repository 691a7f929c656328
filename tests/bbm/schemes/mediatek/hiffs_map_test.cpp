// "MTK_MTD_MP" 214: bad user blocks replaced from the top of a reserved area
// of M + 2 blocks, and the HiFFS map sector in page 0 of its two lowest good
// blocks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/HiffsSector.h"
#include "support/SchemeChecks.h"
#include "support/SchemeDeviceWalk.h"
#include "support/SchemeFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The device's 2048 blocks, with two pages of 512 + 16 bytes.
SchemeGeometry Geometry(uint32_t img_blocks = 2048, uint32_t bad_max = 40)
{
    SchemeGeometry g;
    g.img_blocks = img_blocks;
    g.blk_bad_max = bad_max;
    g.pages_per_block = 2;
    g.main_words = 512;
    g.spare_words = 16;
    return g;
}
constexpr uint32_t kPageBytes = 528;
constexpr uint32_t kFree = kHiffsFree, kMapCopy = kHiffsMapCopy, kBad = kHiffsBad, kNone = kHiffsNone;

Bytes MapPage(uint32_t sequence, const std::vector<uint32_t>& entries)
{
    return HiffsMapPage(kPageBytes, sequence, 0, entries);
}

class HiffsMap : public SchemeTest {
protected:
    Bytes PageOf(uint32_t blk, uint32_t page, int s) { return PageFor(blk, page, s).bytes; }
};

} // namespace

// D 2048, M 40: reserved area 2006-2047. Each case lists the bad blocks of
// socket index 1, where each map copy lands (logical and physical) and the
// entries that differ from the free area (2006-2047 free, 42-119 beyond).
TEST_F(HiffsMap, SectorEntriesAndPlacementFollowTheBadBlocks)
{
    struct Case {
        const char* name;
        uint32_t img_blocks;
        std::vector<uint32_t> bad;
        uint32_t copy1_logical, copy1_phys, copy2_logical, copy2_phys;
        std::map<uint32_t, uint32_t> entries;     // index: value
        std::map<uint32_t, uint32_t> translation; // logical: physical on socket index 1
    };
    const Case cases[] = {
        {"no bad blocks", 2048, {}, 2007, 2007, 2006, 2006, {{0, kMapCopy}, {1, kMapCopy}}, {{100, 100}}},
        {"user bad blocks from the top", 2048, {100, 200}, 2007, 2007, 2006, 2006,
         {{0, kMapCopy}, {1, kMapCopy}, {41, 100}, {40, 200}}, {{100, 2047}, {200, 2046}, {150, 150}}},
        {"a bad top block is passed over", 2048, {100, 2047}, 2007, 2007, 2006, 2006,
         {{0, kMapCopy}, {1, kMapCopy}, {40, 100}, {41, kBad}}, {{100, 2046}}},
        {"a bad lowest reserved block moves both copies", 2048, {2006}, 2007, 2008, 2006, 2007,
         {{0, kBad}, {1, kMapCopy}, {2, kMapCopy}}, {}},
        {"a short image keeps the copies in the reserved area", 1024, {100}, 983, 2007, 982, 2006,
         {{0, kMapCopy}, {1, kMapCopy}, {41, 100}}, {{100, 2047}, {981, 981}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(214, Geometry(c.img_blocks));
        ASSERT_FALSE(ReportScan({{{}, c.bad, {}, {}}}));

        std::vector<uint32_t> entries(120, kNone);
        for (uint32_t i = 0; i < 42; ++i)
            entries[i] = kFree;
        for (auto [i, v] : c.entries)
            entries[i] = v;
        EXPECT_EQ(PageOf(c.copy2_logical, 0, 1), MapPage(1, entries));
        EXPECT_EQ(PageOf(c.copy1_logical, 0, 1), MapPage(0, entries));
        EXPECT_EQ(Translate(c.copy1_logical)[1], c.copy1_phys);
        EXPECT_EQ(Translate(c.copy2_logical)[1], c.copy2_phys);
        EXPECT_EQ(Translate(c.copy1_logical)[0], 2007u);
        EXPECT_EQ(Translate(c.copy2_logical)[0], 2006u);
        for (auto [l, p] : c.translation)
            EXPECT_EQ(Translate(l), (std::array<unsigned long, 4>{l, p, l, l})) << "logical " << l;
        // The other sockets keep the sector of a device without bad blocks.
        std::vector<uint32_t> clean(120, kNone);
        for (uint32_t i = 0; i < 42; ++i)
            clean[i] = i < 2 ? kMapCopy : kFree;
        EXPECT_EQ(PageOf(c.copy2_logical, 0, 3), MapPage(1, clean));
        Destroy();
        host().ClearWindows();
    }
}

// The entries' bytes as the format gives them, the two copies one apart in
// their checksums, and a bad reserved block recorded as its own replacement.
TEST_F(HiffsMap, EntryBytesAndTheTwoCopies)
{
    Build(214, Geometry());
    ASSERT_FALSE(ReportScan({{{100, 2047}, {}, {}, {}}}));
    EXPECT_EQ(PageFor(2006, 0, 0).mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    const Bytes copy2 = PageOf(2006, 0, 0);
    const Bytes copy1 = PageOf(2007, 0, 0);
    auto entry = [](const Bytes& p, int i) { return Bytes(p.begin() + 12 + 4 * i, p.begin() + 16 + 4 * i); };
    EXPECT_EQ(Bytes(copy2.begin(), copy2.begin() + 12), (Bytes{0x0E, 0xC7, 0xB3, 0x5D, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(copy1[4], 0);
    EXPECT_EQ(entry(copy2, 0), (Bytes{0xFC, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(entry(copy2, 2), (Bytes{0xFF, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(entry(copy2, 40), (Bytes{0x64, 0x00, 0x00, 0x00}));
    EXPECT_EQ(entry(copy2, 41), (Bytes{0xF9, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(entry(copy2, 42), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(HiffsLe32(copy1, 508) + 1, HiffsLe32(copy2, 508));
    EXPECT_EQ(scheme()->m_bad_blk_list_p[0][1].dwAux, 2047u);
    // Pages 1 of the map blocks and page 0 of other blocks are the image's.
    const SchemePage page1 = PageFor(2006, 1, 0, 0x5A);
    EXPECT_EQ(page1.bytes, Bytes(kPageBytes, 0x5A));
    EXPECT_EQ(page1.mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(PageFor(5, 0, 0).mode, BadBlockMgr::DATA_MODE_COMMON);
}

// Initialize: the map blocks selected; logical blocks in the reserved area
// other than the map blocks left out (they would land on replacements and
// map copies); the refusals of maxima the sector cannot record and of ranges
// too short for the map blocks.
TEST_F(HiffsMap, InitializeSelectsTheMapBlocksAndLeavesOutTheReservedArea)
{
    Build(214, Geometry());
    EXPECT_EQ(LinesWith(host().EventLog(), "The two sectors"),
              std::vector<std::string>{"The two sectors(#2007, #2006) of sector table are reserved as 'BBM map "
                                       "blocks' and there should be empty in your data file\n"});
    EXPECT_TRUE(host().Selected(1, 2006));
    EXPECT_TRUE(host().Selected(1, 2007));
    EXPECT_TRUE(host().Selected(1, 2005));
    for (uint32_t b = 2008; b < 2048; ++b)
        EXPECT_FALSE(host().Selected(1, b)) << b;
    Destroy();

    host().SelectAll(1, true);
    Build(214, Geometry(1024));
    for (uint32_t b = 0; b < 1024; ++b)
        ASSERT_TRUE(host().Selected(1, b)) << b;
    Destroy();

    struct Refusal {
        uint32_t img_blocks, bad_max;
        unsigned short line; // 0: not checked
        std::string message;
    };
    const Refusal refusals[] = {
        {2048, 121, 187, "Too many bad block allowed"},
        {2048, 119, 187, "Too many bad block allowed"},
        {41, 40, 0, "Programming range of 41 blocks too small for the 'BBM map blocks' (at least 42 blocks)"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.bad_max);
        host().ClearEventLog();
        auto e = Raised([&] { Build(214, Geometry(r.img_blocks, r.bad_max)); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->file, "..\\BBMgr_TD_HIFFS");
        EXPECT_EQ(e->message, r.message);
        if (r.line) {
            EXPECT_EQ(e->line, r.line);
            EXPECT_EQ(LinesWith(host().EventLog(), "ERROR"),
                      std::vector<std::string>{"ERROR: ONLY 120 bad blocks at maximum supported!, but currently "
                                               "m_blk_bad_max = #" + std::to_string(r.bad_max) + "\n"});
        }
        Destroy();
    }
    // The largest maximum the sector holds, and the shortest range.
    Build(214, Geometry(2048, 118));
    ASSERT_FALSE(ReportScan({}));
    Destroy();
    Build(214, Geometry(42, 40));
    ASSERT_FALSE(ReportScan({}));
    EXPECT_EQ(Translate(0)[0], 2006u);
    EXPECT_EQ(Translate(1)[0], 2007u);
}
