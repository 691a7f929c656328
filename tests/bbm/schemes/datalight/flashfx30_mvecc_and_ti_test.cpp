// The earlier FlashFX Pro 3.0 map algorithm: "FlashFX Pro 3.0 with
// MarvelECC" (142) with the 6-byte code in its map pages, and "TI X-Loader
// and FFX3.0" (141) with two boot images and its padding before a FlashFX
// partition.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "DatalightPages.h"
#include "bbm/codes/HammingLayouts.h"
#include "bbm/schemes/datalight/DatalightV3Scheme.h"
#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"

namespace {

using namespace datalight_test;
using Phys = std::array<unsigned long, 4>;
using Entries = std::map<uint32_t, uint32_t>;

constexpr uint32_t kMapCopy = 0x7FFFFFFF, kBad = 0x7FFFFFFE, kReplaces = 0x80000000;

SchemeGeometry LargePages()
{
    SchemeGeometry g;
    g.spare_words = 64;
    return g;
}

class EarlierMap : public SchemeTest {
protected:
    DatalightV3Scheme& V3() { return *static_cast<DatalightV3Scheme*>(scheme()); }
    Bytes MapOf(int s, int copy = 0) { return PageOf(*scheme(), host(), V3().m_dwBMPBlock + copy, 0, s); }
    Entries EntriesOf(int s)
    {
        Bytes page = MapOf(s);
        if (V3().m_dev_word_size == 2)
            page = Swapped(page);
        Entries entries;
        for (uint32_t k = 0; 32 + 4 * k + 4 <= V3().m_mainarea_sz_bytes; ++k)
            if (Le32(page, 32 + 4 * k) != 0xFFFFFFFF)
                entries[k] = Le32(page, 32 + 4 * k);
        return entries;
    }
    // 142's page: the map page with the code of each piece at 40 + 6p.
    static Bytes WithCodes(Bytes page, uint32_t main, bool bus16)
    {
        for (uint32_t p = 0; p < main / 512; ++p) {
            uint8_t e[6];
            ECC_Monahans_6BYTE(page.data() + 512 * p, e, bus16 ? 2 : 1);
            for (uint32_t j = 0; j < 6; ++j)
                page[main + 40 + 6 * p + j] = e[bus16 ? j ^ 1 : j];
        }
        return page;
    }
    void SetTi(uint32_t start1, uint32_t start2, uint32_t fs, uint32_t size1, uint32_t size2)
    {
        host().SetFeature("TI Parition: 1st Image Start Block", start1);
        host().SetFeature("TI Partition: 2nd Image Start Block", start2);
        host().SetFeature("TI Partition: FS Image Start Block", fs);
        host().SetFeature("TI Partition: 1st Image Code Size (blocks)", size1);
        host().SetFeature("TI Partition: 2nd Image Code Size (blocks)", size2);
    }
};

} // namespace

// The pair from the top past bad blocks (a good top block above a bad one is
// given up), the replacements right below it, bad reserved blocks marked
// where the replacement walk meets them.
TEST_F(EarlierMap, MvEccMapPairAndReplacements)
{
    Build(142);
    ASSERT_FALSE(ReportScan({{{}, {100, 2047}, {100, 2046}, {100, 2045}}}));
    EXPECT_EQ(EntriesOf(0), (Entries{{0, kMapCopy}, {1, kMapCopy}}));
    EXPECT_EQ(EntriesOf(1), (Entries{{0, kBad}, {1, kMapCopy}, {2, kMapCopy}, {3, kReplaces + 100}}));
    EXPECT_EQ(EntriesOf(2), (Entries{{0, kBad}, {1, kBad}, {2, kMapCopy}, {3, kMapCopy}, {4, kReplaces + 100}}));
    EXPECT_EQ(EntriesOf(3), (Entries{{0, kMapCopy}, {1, kMapCopy}, {2, kBad}, {3, kReplaces + 100}}));
    EXPECT_EQ(Translate(2000), (Phys{2046, 2045, 2044, 2046}));
    EXPECT_EQ(Translate(2001), (Phys{2047, 2046, 2045, 2047}));
    EXPECT_EQ(Translate(100), (Phys{100, 2044, 2043, 2044}));
    EXPECT_TRUE(LinesWith(host().EventLog(), "RBA area").empty());
    EXPECT_TRUE(RejectionMasks(host()).empty());
}

// Given-up top blocks count against the reserved area: the replacements
// and the map copies never reach below it, though the count check passes.
TEST_F(EarlierMap, MvEccNeverHandsOutABlockBelowTheReservedArea)
{
    Build(142);
    std::vector<uint32_t> steps; // 2046, 2044, ..: each a block below the top
    for (uint32_t b = 2002; b <= 2046; b += 2)
        steps.push_back(b);
    std::vector<uint32_t> with_user = steps;
    with_user.insert(with_user.begin(), 100);
    std::vector<uint32_t> deeper = steps;
    deeper.insert(deeper.begin(), 2000);
    ASSERT_FALSE(ReportScan({{steps, with_user, deeper, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "too small"),
              (std::vector<std::string>{"Reserved block array too small, need:24 blocks on DUT2 \n",
                                        "Reserved block array too small, need:24 blocks on DUT3 \n"}));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x2, 0x4}));
    EXPECT_EQ(Translate(2000)[0], 2000u);
    EXPECT_EQ(Translate(100)[1], 100u);
}

// The records at spare 40 + 6p over the page as it stands in its buffer;
// everything else of the spare area 0xFF; on a 16-bit bus by exchanged
// pairs; a spare area without room for them is refused.
TEST_F(EarlierMap, MvEccCodesInTheMapPage)
{
    struct Case {
        const char* name;
        SchemeGeometry g;
    };
    SchemeGeometry bus16;
    bus16.main_words = 1024;
    bus16.spare_words = 64;
    bus16.bus_width = 16;
    const Case cases[] = {{"2048 + 64", LargePages()}, {"this device", SchemeGeometry{}}, {"16-bit bus", bus16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(142, c.g);
        ASSERT_FALSE(ReportScan({}));
        const bool wide = c.g.bus_width == 16;
        const uint32_t main = 2048, spare = c.g.spare_words * (wide ? 2 : 1);
        for (int copy : {0, 1}) {
            Bytes page = MapPage(main, spare, copy, 2000, 17, 48, {{0, kMapCopy}, {1, kMapCopy}});
            if (wide)
                page = Swapped(page);
            EXPECT_EQ(MapOf(0, copy), WithCodes(page, main, wide)) << copy;
        }
        Destroy();
    }
    SchemeGeometry small;
    small.main_words = 512;
    small.spare_words = 16;
    auto e = Raised([&] { Build(142, small); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Spare area of 16 bytes cannot hold the ECC of the block map page (46 bytes)");
    Destroy();
    Build(142);
    unsigned long v = 0;
    e = Raised([&] { V3().InsertParityBit(v, 1, 40); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->line, 1147u);
    EXPECT_EQ(e->file, "..\\BBMgr_Datalight_v3_MVECC");
    e = Raised([&] { PageOf(*scheme(), host(), 2002, 0, 0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->line, 1029u);
}

// 141's defaults: image 1 at 0 (52 blocks, one padding block), image 2 at 53
// (56, padding 109 to 164), the file system from 165 with R the job's 40.
TEST_F(EarlierMap, TiDefaultsMapTheImagesAndLeaveThePaddingOut)
{
    BadBlockMgr* s = Build(141);
    EXPECT_EQ(V3().m_dwBMPBlock, 2008u);
    EXPECT_EQ(s->NumBlocksProgGet(), 2010u);
    EXPECT_FALSE(s->HasSpecialBBmark());
    ASSERT_FALSE(ReportScan({}));
    for (uint32_t b = 0; b < 200; ++b) {
        const bool padding = b == 52 || (b >= 109 && b < 165);
        ASSERT_EQ(host().Selected(1, b), !padding) << b;
        ASSERT_EQ(Translate(b)[2], padding ? 0 : b) << b;
    }
    EXPECT_EQ(Translate(2008), (Phys{2046, 2046, 2046, 2046}));
    // The partition's header: 2048 - 165 = 1883 blocks, R' = 44, 1839 user
    // blocks, the block field (2048 words x 64 pages) mod 65536 = 0.
    EXPECT_EQ(MapOf(1, 1), MapPage(2048, 128, 1, 1839, 0, 44, {{0, kMapCopy}, {1, kMapCopy}}));
    EXPECT_EQ(Le32(MapOf(0), 12) & 0xFFFF, 0x8000u);
    EXPECT_EQ(LinesWith(host().EventLog(), "ptn"),
              (std::vector<std::string>{"1st ptn, start at blk #0, total #52 blks\n",
                                        "2nd ptn, start at blk #53, total #56 blks\n", "FFX ptn, start at blk #165\n"}));
}

// Bad blocks below the FS start are skipped inside their range and use its
// padding; they never take a reserved block. File-system bad blocks are
// replaced, their entries partition-relative with odd parity in bit 31.
TEST_F(EarlierMap, TiBadBlocksInEachRange)
{
    Build(141);
    ASSERT_FALSE(ReportScan({{{10}, {52, 60}, {10, 60, 200}, {2047}}}));
    for (uint32_t l = 10; l < 52; ++l)
        ASSERT_EQ(Translate(l)[0], l + 1) << l;
    EXPECT_EQ(Translate(9)[0], 9u);
    // A bad block in image 1's padding leaves image 2's skipping alone.
    EXPECT_EQ(Translate(59)[1], 59u);
    EXPECT_EQ(Translate(60)[1], 61u);
    EXPECT_EQ(Translate(108)[1], 109u);
    EXPECT_EQ(Translate(200), (Phys{200, 200, 2045, 200}));
    EXPECT_EQ(EntriesOf(2), (Entries{{0, kMapCopy}, {1, kMapCopy}, {2, 35}}));       // 200 - 165: odd already
    EXPECT_EQ(EntriesOf(3), (Entries{{0, kBad}, {1, kMapCopy}, {2, kMapCopy}}));
    EXPECT_EQ(Translate(2008)[3], 2045u);
    EXPECT_TRUE(RejectionMasks(host()).empty());
}

// The padding counts: blocks up to and including image 2's start count
// against image 1, those after it up to the FS start against image 2; one
// report a socket.
TEST_F(EarlierMap, TiSocketsWhoseBadBlocksDoNotFitThePadding)
{
    SetTi(0, 53, 165, 52, 112);
    Build(141);
    ASSERT_FALSE(ReportScan({{{10, 53}, {165}, {52}, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "too many"),
              (std::vector<std::string>{
                  "There are too many bad blocks in Image 1 on the device need:2 blocks of padding on DUT4 \n",
                  "There are too many bad blocks in Image 2 on the device need:1 blocks of padding on DUT3 \n"}));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x1, 0x2}));
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{{10, 53}, {}, {}, {}}}));
}

// Two cursors that would put two logical blocks on one physical block: the
// leading blocks pushed onto image 1's first block, and image 2 pushed onto
// the FS start by a bad block at its start that counts against image 1.
TEST_F(EarlierMap, TiRangesThatRunIntoTheNextAreRejected)
{
    SetTi(5, 53, 165, 47, 111);
    Build(141);
    ASSERT_FALSE(ReportScan({{{2}, {53, 100}, {}, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "too many"),
              (std::vector<std::string>{
                  "There are too many bad blocks in the leading blocks on the device need:1 blocks of padding on DUT4 \n",
                  "There are too many bad blocks in Image 2 on the device need:2 blocks of padding on DUT3 \n"}));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x1, 0x2}));
}

TEST_F(EarlierMap, TiRefusesSettingsThatDoNotLayOut)
{
    struct Case {
        const char* name;
        std::array<uint32_t, 5> ti; // start1, start2, fs, size1, size2
        std::string message;
        unsigned short line; // 0: not checked
    };
    const Case cases[] = {
        {"out of order", {0, 165, 53, 52, 56}, "Image 1 followed by 2 then File System", 277},
        {"image 1 larger than its room", {0, 53, 165, 54, 56},
         "the value of 'TI Partition: 1st Image Code Size (blocks)' is over range!", 0},
        {"image 2 larger than its room", {0, 53, 165, 52, 113},
         "the value of 'TI Partition: 2nd Image Code Size (blocks)' is over range!", 0},
        {"FS start past the device", {0, 53, 2048, 52, 56},
         "the value of 'TI Partition: FS Image Start Block' is over range!", 0},
        {"FS start above the map blocks", {0, 53, 2009, 52, 56},
         "the value of 'TI Partition: FS Image Start Block' is over range!", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTi(c.ti[0], c.ti[1], c.ti[2], c.ti[3], c.ti[4]);
        auto e = Raised([&] { Build(141); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->file, "..\\BBMgr_TI_XL_FFX3");
        EXPECT_EQ(e->message, c.message);
        if (c.line) {
            EXPECT_EQ(e->line, c.line);
        }
        Destroy();
    }
    // R is the job's maximum: below 3 there is no room for the map pair.
    SetTi(0, 53, 165, 52, 56);
    SchemeGeometry g;
    g.blk_bad_max = 2;
    auto e = Raised([&] { Build(141, g); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message,
              "Reserved block array of 2 blocks has no room for the two block map copies and a replacement");
}

// The scratch map holds the page's entries, however large the page: on
// 8192 + 256-byte pages 2,040 of them.
TEST_F(EarlierMap, TiScratchMapFollowsThePage)
{
    SchemeGeometry g;
    g.main_words = 8192;
    g.spare_words = 256;
    Build(141, g);
    ASSERT_FALSE(ReportScan({{{200}, {}, {}, {}}}));
    EXPECT_EQ(EntriesOf(0), (Entries{{0, kMapCopy}, {1, kMapCopy}, {2, 35}}));
    EXPECT_EQ(MapOf(0).size(), 8448u);
}
