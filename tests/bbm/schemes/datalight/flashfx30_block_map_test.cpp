// "Datalight FlashFX Pro 3.0" (76): the reserved area, the block map and its
// page, the translation, and the sockets the map cannot serve.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "DatalightPages.h"
#include "bbm/schemes/datalight/DatalightV3Scheme.h"
#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"

namespace {

using namespace datalight_test;
using Phys = std::array<unsigned long, 4>;

constexpr uint32_t kMapCopy = 0x7FFFFFFF, kBad = 0x7FFFFFFE, kReplaces = 0x80000000;

class FlashFx30 : public SchemeTest {
protected:
    DatalightV3Scheme& V3() { return *static_cast<DatalightV3Scheme*>(scheme()); }
    Bytes MapOf(int s, int copy) { return PageOf(*scheme(), host(), V3().m_dwBMPBlock + copy, 0, s); }
    std::map<uint32_t, uint32_t> EntriesOf(int s)
    {
        const Bytes page = MapOf(s, 0);
        std::map<uint32_t, uint32_t> entries;
        for (uint32_t k = 0; 32 + 4 * k + 4 <= V3().m_mainarea_sz_bytes; ++k)
            if (Le32(page, 32 + 4 * k) != 0xFFFFFFFF)
                entries[k] = Le32(page, 32 + 4 * k);
        return entries;
    }
};

} // namespace

// This device: R 48, 2000 user blocks, the map blocks 2000 and 2001 (the
// image less R); copy 0's header as on 2048 + 64 (no field depends on the
// spare), copy 1 differing in its marker, the spare area all 0xFF.
TEST_F(FlashFx30, MapPageOnThisDevice)
{
    BadBlockMgr* s = Build(76);
    EXPECT_EQ(s->m_blk_bad_max, 48u);
    EXPECT_EQ(V3().m_dwBMPBlock, 2000u);
    EXPECT_EQ(s->NumBlocksProgGet(), 2002u);
    EXPECT_EQ(s->NumBlocksReadGet(), 2000u);
    EXPECT_TRUE(host().Selected(1, 2000));
    EXPECT_TRUE(host().Selected(1, 2001));
    ASSERT_FALSE(ReportScan({}));
    const Bytes copy0 = MapOf(0, 0), copy1 = MapOf(0, 1);
    const Bytes head = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0xD0, 0x07, 0x00, 0x80, 0x11, 0x80, 0x00, 0x00,
                        0xD0, 0x07, 0x00, 0x80, 0x11, 0x80, 0x00, 0x08, 0xFF, 0xFF, 0x30, 0x80, 0x30, 0x80, 0xFF, 0xFF};
    EXPECT_EQ(Bytes(copy0.begin(), copy0.begin() + 32), head);
    Bytes want1 = copy0;
    want1[14] = want1[15] = 0xFF;
    EXPECT_EQ(copy1, want1);
    EXPECT_EQ(copy0, MapPage(2048, 128, 0, 2000, 17, 48, {{0, kMapCopy}, {1, kMapCopy}}));
    EXPECT_EQ(Translate(2000), (Phys{2046, 2046, 2046, 2046}));
    EXPECT_EQ(Translate(2001), (Phys{2047, 2047, 2047, 2047}));
    // The other pages of the map blocks are blank, for every socket.
    BadBlockMgr::DATA_MODE_E mode;
    EXPECT_EQ(PageOf(*s, host(), 2001, 5, 2, &mode), Bytes(2176, 0xFF));
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(PageOf(*s, host(), 1999, 5, 2), Bytes(2176, 0xA5));
    auto e = Raised([&] { PageOf(*s, host(), 2002, 0, 0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->line, 1199u);
    EXPECT_EQ(e->message, "assert failed: bmp_copy<2 && bmp_copy>=0");
}

// The map pair on the first two adjacent good reserved blocks from the top;
// the replacements from the top block down past bad and map blocks.
TEST_F(FlashFx30, MapPairAndReplacementsOfEachSocket)
{
    Build(76);
    ASSERT_FALSE(ReportScan({{{100}, {100, 2047}, {100, 2046}, {100, 1500}}}));
    EXPECT_EQ(EntriesOf(0), (std::map<uint32_t, uint32_t>{{0, kMapCopy}, {1, kMapCopy}, {2, kReplaces + 100}}));
    EXPECT_EQ(EntriesOf(1),
              (std::map<uint32_t, uint32_t>{{0, kBad}, {1, kMapCopy}, {2, kMapCopy}, {3, kReplaces + 100}}));
    EXPECT_EQ(EntriesOf(2),
              (std::map<uint32_t, uint32_t>{{0, kReplaces + 100}, {1, kBad}, {2, kMapCopy}, {3, kMapCopy}}));
    EXPECT_EQ(EntriesOf(3),
              (std::map<uint32_t, uint32_t>{{0, kMapCopy}, {1, kMapCopy}, {2, kReplaces + 100}, {3, kReplaces + 1500}}));
    EXPECT_EQ(Translate(2000), (Phys{2046, 2045, 2044, 2046}));
    EXPECT_EQ(Translate(2001), (Phys{2047, 2046, 2045, 2047}));
    EXPECT_EQ(Translate(100), (Phys{2045, 2044, 2047, 2045}));
    EXPECT_EQ(Translate(1500), (Phys{1500, 1500, 1500, 2044}));
    EXPECT_EQ(Translate(101), (Phys{101, 101, 101, 101}));
    EXPECT_EQ(LinesWith(host().EventLog(), "RBA area"),
              (std::vector<std::string>{"RBA area bad blocks - Skt:1 Index:0", "RBA area bad blocks - Skt:2 Index:1"}));
    EXPECT_TRUE(LinesWith(host().EventLog(), "Main Area").empty());
}

// Exactly R - 2 bad blocks pass; one more is reported. A reported socket
// stops its replacements at the reserved area's end instead of raising.
TEST_F(FlashFx30, SocketsTheMapCannotServeAreReported)
{
    Build(76);
    ASSERT_FALSE(ReportScan({{BlockRun(10, 46), BlockRun(10, 47), {}, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "too small"),
              std::vector<std::string>{"Reserved block array too small, need:47 blocks on DUT2 \n"});
    EXPECT_EQ(RejectionMasks(host()), std::vector<uint8_t>{0x2});
    EXPECT_EQ(Translate(55), (Phys{2000, 2000, 55, 55}));
    EXPECT_EQ(Translate(56), (Phys{56, 56, 56, 56}));

    // Every other reserved block bad: no two adjacent good ones for the map.
    host().ClearEventLog();
    std::vector<uint32_t> alternate;
    for (uint32_t b = 2047; b >= 2001; b -= 2)
        alternate.insert(alternate.begin(), b);
    ASSERT_EQ(alternate.size(), 24u);
    ASSERT_FALSE(ReportScan({{{}, {}, alternate, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "adjacent"),
              std::vector<std::string>{
                  "No two adjacent good blocks for the block map in the reserved block array on DUT3 \n"});
    EXPECT_EQ(RejectionMasks(host(), 1), std::vector<uint8_t>{0x4});
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{{}, {}, alternate, {}}}));
}

// Page size and block size fields; the 16-bit page with every pair
// exchanged; its code list.
TEST_F(FlashFx30, FieldsOfOtherGeometries)
{
    struct Case {
        const char* name;
        uint32_t main, spare, pages, blocks;
        uint8_t bus;
        uint16_t code;
    };
    const Case cases[] = {
        {"4096-byte pages: page size 2048", 4096, 128, 64, 2048, 8, 18},
        {"16 KiB blocks: the byte count", 512, 16, 32, 2048, 8, 16384},
        {"16-bit bus", 1024, 64, 64, 2048, 16, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeGeometry g;
        g.main_words = c.main;
        g.spare_words = c.spare;
        g.pages_per_block = c.pages;
        g.bus_width = c.bus;
        BadBlockMgr* s = Build(76, g);
        ASSERT_FALSE(ReportScan({}));
        const uint32_t bytes = c.bus == 16 ? 2 : 1;
        Bytes want = MapPage(c.main * bytes, c.spare * bytes, 1, 2000, c.code, 48, {{0, kMapCopy}, {1, kMapCopy}});
        if (c.bus == 16) {
            want = Swapped(want);
            EXPECT_EQ(Bytes(want.begin(), want.begin() + 8), (Bytes{0xC0, 0xDB, 0x77, 0x95, 0x5C, 0x7A, 0x2C, 0xF7}));
            ASSERT_TRUE(s->HasSpecialBBmark());
            const uint16_t* codes = s->GetSpecialBBmark();
            EXPECT_EQ(std::vector<uint16_t>(codes, codes + 7), (std::vector<uint16_t>{3, 0, 3, 0, 0, 0, 15}));
        } else {
            EXPECT_FALSE(s->HasSpecialBBmark());
        }
        EXPECT_EQ(MapOf(0, 1), want);
        Destroy();
    }
}

TEST_F(FlashFx30, RefusalsAndChecks)
{
    struct Case {
        const char* name;
        SchemeGeometry g;
        std::string message;
        unsigned short line; // 0: not checked
    };
    SchemeGeometry long_image, tiny, big_small_pages, short_image;
    long_image.img_blocks = 2049;
    tiny.dev_blocks = tiny.img_blocks = 100;
    host().SetSectorCount(8192);
    big_small_pages.dev_blocks = big_small_pages.img_blocks = 8192;
    big_small_pages.main_words = 512;
    big_small_pages.spare_words = 16;
    big_small_pages.pages_per_block = 4;
    short_image.img_blocks = 47;
    const Case cases[] = {
        {"an image larger than the device", long_image, "Image blks exceed device blks", 452},
        {"R 2: no room for the map pair", tiny,
         "Reserved block array of 2 blocks has no room for the two block map copies and a replacement", 0},
        {"R 192 past a map of 120 entries", big_small_pages,
         "Block map of 120 entries cannot describe the 192 reserved blocks", 0},
        {"an image shorter than R", short_image,
         "Image of 47 blocks is shorter than the reserved block array of 48 blocks", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = Raised([&] { Build(76, c.g); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->file, "..\\BBMgr_Datalight_v3");
        EXPECT_EQ(e->message, c.message);
        if (c.line) {
            EXPECT_EQ(e->line, c.line);
        }
        Destroy();
    }
    // The parity bit's place; the word counts with and without the spare
    // area in the image (the map blocks always have it).
    Build(76);
    unsigned long v32 = 0x7D0;
    V3().InsertParityBit(v32, 1, 31);
    EXPECT_EQ(v32, 0x800007D0ul);
    unsigned short v16 = 0x8001;
    V3().InsertParityBit(v16, 1, 15);
    EXPECT_EQ(v16, 0x0001);
    for (auto [bit, line] : {std::pair{32, 1317}, std::pair{-1, 1317}}) {
        auto e = Raised([&] { V3().InsertParityBit(v32, 1, bit); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->message, "parity bit location invalid");
        EXPECT_EQ(e->line, line);
    }
    auto e = Raised([&] { V3().InsertParityBit(v16, 1, 16); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->line, 1360u);
    EXPECT_EQ(scheme()->NumWordsProgPerPageGet(0, 0), 2176u);
    scheme()->m_spare_enabled = 0;
    EXPECT_EQ(scheme()->NumWordsProgPerPageGet(1999, 0), 2048u);
    EXPECT_EQ(scheme()->NumWordsProgPerPageGet(2000, 0), 2176u);
    EXPECT_EQ(scheme()->NumWordsReadPerPageGet(2000, 0), 2048u);
    // Initialize again takes nothing more.
    scheme()->m_spare_enabled = 1;
    const size_t live = host().LiveAllocations();
    scheme()->Initialize();
    EXPECT_EQ(host().LiveAllocations(), live);
}

// The scratch map comes from the host: without it the map is not built.
TEST_F(FlashFx30, ScratchMapMemoryRefused)
{
    Build(76);
    host().FailAllocation(1);
    auto e = Raised([&] { ReportScan({}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Malloc is not successful.");
    EXPECT_EQ(e->line, 712u);
}
