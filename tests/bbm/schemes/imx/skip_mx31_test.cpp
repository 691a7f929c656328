// "Skip_MX31" (134) one operation at a time: the top four logical blocks on
// each socket's good blocks counted from the device end, the boot
// information patched per socket with its codes, the pages it serves, the
// mark offset, and what it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/ImxSchemeFixture.h"
#include "support/ImxTablePages.h"
#include "support/SchemeChecks.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace imx_pages;

constexpr uint32_t kPage = 2176;
constexpr uint32_t kBootBlock = 2044; // 2048 - 4

class SkipMx31 : public ImxSchemeTest {
protected:
    struct Entry {
        size_t index;
        uint32_t key, block;
    };
    // The image's boot information: the signature, every entry unused (key
    // 255) but those given.
    Bytes BootInfo(const std::vector<Entry>& entries, const Bytes& signature = {0xB1, 0xB1, 0x0D, 0x40})
    {
        Bytes area;
        for (uint32_t p = 0; p < 8; ++p) {
            const Bytes page = Image(kBootBlock, p);
            area.insert(area.end(), page.begin(), page.end());
        }
        std::copy(signature.begin(), signature.end(), area.begin());
        auto put = [&](size_t at, uint32_t v) {
            for (int k = 0; k < 4; ++k)
                area[at + size_t(k)] = uint8_t(v >> (8 * k));
        };
        for (size_t i = 0; i < 16; ++i)
            put(Mx31EntryOffset(i) + 4, 255);
        for (const Entry& e : entries) {
            put(Mx31EntryOffset(e.index) + 4, e.key);
            put(Mx31EntryOffset(e.index) + 8, e.block);
        }
        return area;
    }
    void UseBootInfo(const Bytes& area) { Patch(kBootBlock, 0, area); }

    // Entry 0 names block 0, entry 1 is unused (block 1234), entry 2 names
    // 100, entry 9 (past sector 0's spare bytes) 2046, entry 15 2003.
    const std::vector<Entry> kEntries = {{0, 1, 0}, {1, 255, 1234}, {2, 2, 100}, {9, 3, 2046}, {15, 4, 2003}};

    // Socket index s's boot pages as the format gives them.
    Bytes Patched(const Bytes& area, uint32_t at52, uint32_t listed, uint32_t b0, uint32_t b100, uint32_t b2046,
                  uint32_t b2003)
    {
        return Mx31BootArea(area, kPage,
                            {{52, at52},
                             {68, listed},
                             {Mx31EntryOffset(0) + 8, b0},
                             {Mx31EntryOffset(2) + 8, b100},
                             {Mx31EntryOffset(9) + 8, b2046},
                             {Mx31EntryOffset(15) + 8, b2003}});
    }
    static Bytes PageOf(const Bytes& area, uint32_t p)
    {
        return Bytes(area.begin() + long(p * kPage), area.begin() + long((p + 1) * kPage));
    }
};

} // namespace

// Socket index 0 has no bad blocks: the top four on the top four blocks,
// offset 68 = 0. Socket index 1: block 2046 bad, the top blocks move down
// into the reserve band. Socket index 2: block 10 pushes the skipped blocks,
// 2045 the top ones. Socket index 3: a bad block in the band changes
// nothing. Offset 52 names the skip-mapped block 2004 each time; the unused
// entry keeps its block; every top block serves the same eight boot pages;
// pages 8 on and sectors 12 on are the image's.
TEST_F(SkipMx31, EachSocketsTopBlocksAndBootInformation)
{
    const Bytes area = BootInfo(kEntries);
    UseBootInfo(area);
    ASSERT_NE(Build(134), nullptr);
    EXPECT_FALSE(ReportScan({{{}, {2046}, {10, 2045}, {2030}}}));
    const std::array<std::array<unsigned long, 4>, 4> top = {{
        {2044, 2045, 2046, 2047},
        {2043, 2044, 2045, 2047},
        {2043, 2044, 2046, 2047},
        {2044, 2045, 2046, 2047},
    }};
    for (uint32_t t = 0; t < 4; ++t) {
        const auto phys = Translate(2044 + t);
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(phys[size_t(s)], top[size_t(s)][t]) << "socket index " << s << " block " << 2044 + t;
    }
    EXPECT_EQ(Translate(100)[2], 101u);
    EXPECT_EQ(Translate(2003)[2], 2004u);
    const std::array<Bytes, 4> expected = {
        Patched(area, 2004, 0, 0, 100, 2046, 2003),
        Patched(area, 2004, 1, 0, 100, 2045, 2003),
        Patched(area, 2005, 2, 0, 101, 2046, 2004),
        Patched(area, 2004, 1, 0, 100, 2046, 2003),
    };
    for (unsigned long blk : {2044ul, 2047ul}) {
        for (uint32_t p = 0; p < 8; ++p) {
            const PageData page = Page(blk, p);
            EXPECT_EQ(page.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            for (int s = 0; s < 4; ++s)
                EXPECT_EQ(page.bytes[size_t(s)], PageOf(expected[size_t(s)], p)) << s << " page " << p;
        }
    }
    // The unused entry, and pages 6 and 7 (sectors 12 on): as the image has
    // them.
    EXPECT_EQ(Bytes(expected[2].begin() + long(Mx31EntryOffset(1) + 8), expected[2].begin() + long(Mx31EntryOffset(1) + 12)),
              (Bytes{0xD2, 0x04, 0, 0}));
    EXPECT_EQ(Bytes(expected[0].begin() + 6 * kPage, expected[0].end()), Bytes(area.begin() + 6 * kPage, area.end()));
    EXPECT_NE(Bytes(expected[0].begin() + 518, expected[0].begin() + 523), Bytes(area.begin() + 518, area.begin() + 523));
    const PageData later = Page(2047, 8);
    EXPECT_EQ(later.mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(later.bytes[0], Image(2047, 8));
    EXPECT_EQ(Page(2000, 0).bytes[0], Image(2000, 0));
    // The reserve band leaves the job.
    EXPECT_EQ(Deselected(), Range(2004, 2043));
}

// The boot information must begin with B1 B1 0D 40 and lie wholly in the
// image; otherwise the set-up ends with code 40.
TEST_F(SkipMx31, TheBootInformationMustBeThere)
{
    UseBootInfo(BootInfo(kEntries, {0xB1, 0xB1, 0x0D, 0x41}));
    auto e = Raised([&] { Build(134); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_FALSE(e->has_message);
    Destroy();

    UseBootInfo(BootInfo(kEntries));
    UseImageOf(Offset(kBootBlock, 0, kPage) + 8 * kPage - 1);
    e = Raised([&] { Build(134); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
}

// "Bad Block Marker Offset" 1 puts the mark at spare byte 48 on 2,048-word
// pages and is refused on others.
TEST_F(SkipMx31, TheMarkerOffsetSetting)
{
    UseBootInfo(BootInfo(kEntries));
    host().SetFeature("Bad Block Marker Offset", 1);
    ASSERT_NE(Build(134), nullptr);
    EXPECT_EQ(scheme()->GetBadBlockMarkOffset(), 48u);
    Destroy();
    const auto e = Raised([&] { Build(134, Geometry(8, 1024, 32)); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Invalid setting for \"BB Marker Offset\"");
    Destroy();
    host().SetFeature("Bad Block Marker Offset", 2);
    ASSERT_NE(Build(134), nullptr);
    EXPECT_EQ(scheme()->GetBadBlockMarkOffset(), 0u);
}

// What the set-up refuses: a work space short of five areas of eight pages,
// an entry naming a block the scheme does not place, a device without room
// for the band.
TEST_F(SkipMx31, RefusesWhatItCannotServe)
{
    UseBootInfo(BootInfo(kEntries));
    host().SetWorkSpaceSize(5 * 8 * kPage - 1);
    auto e = Raised([&] { Build(134); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Work Space not large enough, check Database !!!");
    Destroy();
    host().SetWorkSpaceSize(5 * 8 * kPage);
    EXPECT_NE(Build(134), nullptr);
    Destroy();

    for (uint32_t block : {2004u, 2043u, 2048u}) {
        SCOPED_TRACE(block);
        UseBootInfo(BootInfo({{3, 7, block}}));
        e = Raised([&] { Build(134); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, "Boot entry 3 names block " + std::to_string(block) +
                                  ", which the scheme does not place (blocks 2004 to 2043 are its reserve)");
        Destroy();
    }
    UseBootInfo(BootInfo({{3, 255, 2010}, {4, 7, 2044}, {5, 7, 2003}}));
    EXPECT_NE(Build(134), nullptr);
    Destroy();

    SchemeGeometry g;
    g.blk_bad_max = 2044;
    e = Raised([&] { Build(134, g); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "2048 blocks leave no room below the top 4 blocks and a reserve of 2044");
}
