// "Motorola NAND" (174): the replacement of data blocks from the pool, the
// five table blocks on each socket's topmost good blocks, the BBT and BBM
// pages with their codes and markers byte for byte (8- and 16-bit buses),
// the job-list selection, what Initialize and the table build refuse, and
// a socket whose pool runs out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EccTemplateFixture.h"
#include "support/PartitionBbtPages.h"
#include "support/SchemeChecks.h"

namespace {

using bbt_pages::Bytes;
using bbt_pages::MotorolaLayout;

constexpr uint32_t kId = 174;
constexpr unsigned long kNone = 0xFFFFFFFFul; // no physical block
const char* const kMarkers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};

class Motorola : public EccTemplateTest {
protected:
    // A scan whose lists hold the blocks in the order given (the engine's
    // own scan reports them ascending).
    bool ReportInOrder(const SocketBadBlocks& bad)
    {
        BadBlockMgr* s = scheme();
        s->NewDevicesNotify();
        for (int i = 0; i < 4; ++i)
            for (uint32_t b : bad[size_t(i)])
                s->ReportBadBlock(static_cast<unsigned short>(1u << i), b);
        s->PostBadBlockInfo();
        return s->BadBlocksReadNotify();
    }
};

} // namespace

// 2048 blocks, 40 bad allowed: D = 2008, data blocks 0-2002, the table
// blocks 2003-2007 on the top five good blocks, the pool from 2003 up. The
// list [10, 2010, 20] (pool entries use up a pool position too): 10 takes
// the first good pool block, 20 the third.
TEST_F(Motorola, ReplacesDataBlocksFromThePool)
{
    ASSERT_NE(Build(kId), nullptr);
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 2008u);
    EXPECT_FALSE(ReportInOrder({{{}, {10, 2010, 20}, {5, 2003, 2047}, {2045}}}));
    EXPECT_TRUE(host().MisCompares().empty());
    const std::vector<std::pair<unsigned long, std::array<unsigned long, 4>>> expected = {
        {0, {0, 0, 0, 0}},
        {10, {10, 2003, 10, 10}},
        {20, {20, 2005, 20, 20}},
        {5, {5, 5, 2004, 5}},
        {2002, {2002, 2002, 2002, 2002}},
        {2003, {2047, 2047, 2046, 2047}},
        {2004, {2046, 2046, 2045, 2046}},
        {2005, {2045, 2045, 2044, 2044}},
        {2006, {2044, 2044, 2043, 2043}},
        {2007, {2043, 2043, 2042, 2042}},
    };
    for (const auto& [logical, phys] : expected)
        EXPECT_EQ(Translate(logical), phys) << logical;
    EXPECT_EQ(ListedBadBlocks(*scheme(), 1), (std::vector<uint32_t>{10, 2010, 20}));
    EXPECT_EQ(scheme()->m_bad_blk_list_p[1][2].dwAux, 2005u);
}

// BBT page 0: block 5 bad is byte 1 = 0xF3; the BBM entry of block 7
// replaced by R + 2 is bytes 14-15 = 02 00; codes from spare byte 40; the
// marker of each table block at the page's end with spare byte 1 = 0x00;
// pages past the tables blank. Each block's page shows its own marker only.
TEST_F(Motorola, WritesTheTablesWithCodesAndMarkers)
{
    ASSERT_NE(Build(kId), nullptr);
    // Socket index 2: 7 takes R + 2 (R, R + 1 are taken before it).
    const SocketBadBlocks bad = {{{5}, {}, {2, 3, 7}, {}}};
    EXPECT_FALSE(ReportScan(bad));
    const MotorolaLayout l;
    const std::vector<std::vector<std::pair<uint32_t, uint32_t>>> replaced = {{{5, 2003}}, {}, {{2, 2003}, {3, 2004}, {7, 2005}}, {}};
    for (uint32_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const unsigned long blk = 2003 + k;
        for (unsigned long page : {0ul, 1ul, 2ul, 3ul, 63ul}) {
            const PageData p = Page(blk, page);
            EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            for (int s = 0; s < 4; ++s) {
                const bool bbm = k >= 3;
                const uint32_t pages = bbm ? 3 : 1;
                Bytes expected(2176, 0xFF);
                if (page < pages) {
                    const Bytes table = bbm ? bbt_pages::MotorolaBbmPage(l, uint32_t(page), replaced[size_t(s)])
                                            : bbt_pages::MotorolaBbtPage(l, uint32_t(page), bad[size_t(s)]);
                    expected = bbt_pages::MotorolaTablePage(l, table, page == 0, kMarkers[k]);
                }
                EXPECT_EQ(p.bytes[size_t(s)], expected) << "page " << page << " socket index " << s;
            }
        }
    }
    const Bytes bbt = Page(2003, 0).bytes[0];
    EXPECT_EQ(bbt[1], 0xF3);
    EXPECT_EQ(bbt[2049], 0x00);
    EXPECT_EQ(std::string(bbt.end() - 4, bbt.end()), "fN0i");
    const Bytes bbm = Page(2007, 0).bytes[2];
    EXPECT_EQ(Bytes(bbm.begin() + 14, bbm.begin() + 16), (Bytes{0x02, 0x00}));
    EXPECT_EQ(bbm[2049], 0x00);
    EXPECT_EQ(std::string(bbm.end() - 4, bbm.end()), "m1Bb");
    EXPECT_EQ(Page(2002, 0).bytes[0], ImagePageBytes(2002, 0));
}

// On a 16-bit bus each table entry is a bus word (a block's pair in the
// word's bit 2 (b mod 8)), and the codes of two sectors are stored as c1
// c0 d0 c2 d2 d1.
TEST_F(Motorola, StoresWordsAndCodePairsOnA16BitBus)
{
    ASSERT_NE(Build(kId, Geometry(16, 1024, 64)), nullptr);
    const SocketBadBlocks bad = {{{5, 12}, {}, {}, {}}};
    EXPECT_FALSE(ReportScan(bad));
    MotorolaLayout l;
    l.x16 = true;
    const Bytes bbt = Page(2004, 0).bytes[0];
    EXPECT_EQ(bbt, bbt_pages::MotorolaTablePage(l, bbt_pages::MotorolaBbtPage(l, 0, bad[0]), true, "bB0t"));
    EXPECT_EQ(bbt[0], 0xF3); // block 5: word 0's high byte, bits 10-11
    EXPECT_EQ(bbt[2], 0xFC); // block 12: word 1's high byte
    const Bytes bbm = Page(2006, 0).bytes[0];
    EXPECT_EQ(bbm, bbt_pages::MotorolaTablePage(l, bbt_pages::MotorolaBbmPage(l, 0, {{5, 2003}, {12, 2004}}), true,
                                                "bB0m"));
    EXPECT_EQ(Bytes(bbm.begin() + 24, bbm.begin() + 26), (Bytes{0x00, 0x01}));
}

// The table blocks join job list 1, the blocks above the reserve limit
// leave it (and join the erase list); with an image smaller than the
// device the blocks D .. of the range have no physical block and leave the
// job.
TEST_F(Motorola, SelectsTheTableBlocksAndLeavesOutTheRest)
{
    SchemeGeometry g;
    g.img_blocks = 1500;
    host().SelectAll(1, false);
    host().SelectAll(0, false);
    for (uint32_t b = 1455; b < 1500; ++b)
        host().SetSelected(1, b, true);
    ASSERT_NE(Build(kId, g), nullptr);
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 1500u);
    EXPECT_FALSE(ReportScan({}));
    for (uint32_t b = 1455; b < 1460; ++b)
        EXPECT_TRUE(host().Selected(1, b)) << b;
    for (uint32_t b = 1460; b < 1500; ++b)
        EXPECT_FALSE(host().Selected(1, b)) << b;
    for (uint32_t b = 2008; b < 2048; ++b) {
        EXPECT_TRUE(host().Selected(0, b)) << b;
        EXPECT_FALSE(host().Selected(1, b)) << b;
    }
    EXPECT_FALSE(host().Selected(0, 2007));
    EXPECT_EQ(Translate(1459)[0], 2043u);
    EXPECT_EQ(Translate(1460), (std::array<unsigned long, 4>{kNone, kNone, kNone, kNone}));
    EXPECT_EQ(Translate(1499)[3], kNone);
}

TEST_F(Motorola, RefusesWhatItCannotLayOut)
{
    struct Case {
        const char* name;
        SchemeGeometry g;
        std::string message;
        bool at_scan = false;
    };
    SchemeGeometry large;
    large.dev_blocks = large.img_blocks = 8200;
    host().SetSectorCount(8200);
    SchemeGeometry small_image;
    small_image.img_blocks = 44;
    SchemeGeometry more_image;
    more_image.img_blocks = 2049;
    const Case cases[] = {
        {"more than one block of map", large, "BBM table is larger than one block", true},
        {"no room for the table blocks", small_image,
         "44 image blocks and 2048 device blocks leave no room for the five table blocks with 40 bad blocks allowed"},
        {"image past the device", more_image, "Image blks exceed device blks"},
        {"codes and marker past a small spare area", Geometry(8, 512, 16),
         "Spare area of 16 bytes is too small for the table pages' codes and marker (47 bytes needed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.at_scan) {
            ASSERT_NE(Build(kId, c.g), nullptr);
            const auto e = Raised([&] { ReportScan({}); });
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->message, c.message);
        } else {
            const auto e = Raised([&] { Build(kId, c.g); });
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->message, c.message);
        }
        Destroy();
    }
    host().SetFeature("Special BB Mark Valid", 1);
    host().SetFeature("Bad Block Marker Offset", 63);
    const auto e = Raised([&] { Build(kId); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message,
              "Bad Block Marker Offset 63 is not below 63, the end of the special bad block mark list");
}

// The 64-entry special-mark list of the mark features: the usual mark at
// entry 0 and the offset's entry, the end code in the last.
TEST_F(Motorola, BuildsTheSpecialMarkList)
{
    host().SetFeature("Special BB Mark Valid", 1);
    host().SetFeature("Bad Block Marker Offset", 7);
    ASSERT_NE(Build(kId), nullptr);
    EXPECT_EQ(scheme()->HasSpecialBBmark(), 1);
    const uint16_t* list = scheme()->GetSpecialBBmark();
    ASSERT_NE(list, nullptr);
    std::vector<uint16_t> expected(64, 0);
    expected[0] = expected[7] = 3;
    expected[63] = 15;
    EXPECT_EQ(std::vector<uint16_t>(list, list + 64), expected);
}

// A pool used up before a data block is replaced: listed out of order, the
// block's position points past the pool's good blocks, which end where the
// table blocks start. The socket is rejected; no data block lands on a
// table block.
TEST_F(Motorola, RejectsASocketWhosePoolRunsOut)
{
    SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 64;
    g.blk_bad_max = 4;
    ASSERT_NE(Build(kId, g), nullptr);
    // R = 55: pool 55-63, table blocks 59-63; 56, 57, 58 bad, then 9: its
    // position 3 would be the fourth good pool block.
    EXPECT_FALSE(ReportInOrder({{{}, {}, {56, 57, 58, 9}, {}}}));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x4}));
    EXPECT_TRUE(Logged("There is no replacement block for bad block 9 on SKT 2 \n"));
    EXPECT_EQ(Translate(9)[2], kNone);
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportInOrder({{{}, {}, {56, 57, 58, 9}, {}}}));
}
