// The i.MX Hamming-table schemes (270, 173) one operation at a time: the
// table pages byte for byte with their two codes, the pages around them, the
// image page 173 rewrites and the one it refuses, the devices they refuse,
// the 16-bit bus.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/ImxSchemeFixture.h"
#include "support/ImxTablePages.h"
#include "support/SchemeChecks.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace imx_pages;

class ImxTableOfHamming : public ImxSchemeTest {
protected:
    // Partition 1 blocks 0-999, partition 2 the table area at the top.
    BadBlockMgr* BuildTable(uint32_t id, const SchemeGeometry& g = {})
    {
        const uint32_t top = g.dev_blocks - 1;
        SetTable({{0, 999, 990}, {top - 7, top, 2}});
        return Build(id, g);
    }

    // The image's page of the last block with the table's signature at `at`.
    Bytes SignedImagePage(size_t at)
    {
        Bytes page = Image(2047, 0);
        std::memcpy(page.data() + at, "Bbt0\x01\xFF", 6);
        Patch(2047, 0, page);
        return page;
    }
};

} // namespace

// 270, T = 512: main and mirror on an erased page, the signature at 512 and
// the codes at 518-520 and 521-522 of every socket; the other pages of the
// two blocks unwritten.
TEST_F(ImxTableOfHamming, TheI27TablesByteForByte)
{
    ASSERT_NE(BuildTable(270), nullptr);
    EXPECT_EQ(scheme()->BB_QueryStyle(), 0);
    EXPECT_FALSE(ReportScan({{{}, {5, 2047}, {}, {1000, 1003}}}));
    for (unsigned long blk : {2047ul, 2046ul}) {
        SCOPED_TRACE(blk);
        const bool mirror = blk == 2046;
        const PageData p = Page(blk, 0);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(p.bytes[0], HammingTablePage(Bytes(2176, 0xFF), 512, {}, mirror, false));
        EXPECT_EQ(p.bytes[1], HammingTablePage(Bytes(2176, 0xFF), 512, {5, 2047}, mirror, false));
        EXPECT_EQ(p.bytes[3], HammingTablePage(Bytes(2176, 0xFF), 512, {1000, 1003}, mirror, false));
        const Bytes signature = mirror ? Bytes{'1', 't', 'b', 'B', 0xFF, 0xFF} : Bytes{'B', 'b', 't', '0', 0xFF, 0xFF};
        EXPECT_EQ(Bytes(p.bytes[0].begin() + 512, p.bytes[0].begin() + 518), signature);
        // An empty table is all ones: its 24-bit code is FF FF FF.
        EXPECT_EQ(Bytes(p.bytes[0].begin() + 518, p.bytes[0].begin() + 521), Bytes(3, 0xFF));
        EXPECT_EQ(p.bytes[3][250], 0x3C);
        for (unsigned long page : {1ul, 63ul}) {
            const PageData later = Page(blk, page);
            EXPECT_TRUE(later.bytes[0].empty() && later.bytes[1].empty()) << page;
        }
    }
    EXPECT_EQ(Page(2045, 0).bytes[0], Image(2045, 0));
}

// "BBT Enabled" 1 leaves the last blocks to the image.
TEST_F(ImxTableOfHamming, TheTableCanBeTurnedOff)
{
    for (uint32_t id : {270u, 173u}) {
        SCOPED_TRACE(id);
        host().SetFeature("BBT Enabled", 1);
        ASSERT_NE(BuildTable(id), nullptr);
        ReportScan({{{5}, {}, {}, {}}});
        for (unsigned long page : {0ul, 1ul})
            EXPECT_EQ(Page(2047, page).bytes[0], Image(2047, page));
        Destroy();
    }
}

// 173: the image page must carry "Bbt0" 01 FF at its start or at T; its
// bytes beyond the table and the signature are kept.
TEST_F(ImxTableOfHamming, TheImxTableFromTheImage)
{
    ASSERT_NE(BuildTable(173), nullptr);
    ReportScan({{{5}, {}, {}, {2046}}});
    host().ClearEventLog();
    auto e = Raised([&] { Page(2047, 0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 552u);
    EXPECT_EQ(e->message, "Bbt0 Signature not found in image.bin");
    EXPECT_EQ(e->file, "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT");
    EXPECT_TRUE(Logged("BB-TABLE not found in image.bin - 0"));
    for (size_t at : {size_t{0}, size_t{512}}) {
        SCOPED_TRACE(at);
        const Bytes image = SignedImagePage(at);
        const PageData p = Page(2047, 0);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(p.bytes[0], HammingTablePage(image, 512, {5}, false, true));
        EXPECT_EQ(p.bytes[3], HammingTablePage(image, 512, {2046}, false, true));
        EXPECT_EQ(Bytes(p.bytes[0].begin() + 523, p.bytes[0].end()), Bytes(image.begin() + 523, image.end()));
        EXPECT_EQ(Bytes(p.bytes[0].begin() + 512, p.bytes[0].begin() + 518), (Bytes{'B', 'b', 't', '0', 0x01, 0xFF}));
    }
    // Only the last block's page 0.
    for (auto [blk, page] : {std::pair{2047ul, 1ul}, std::pair{2046ul, 0ul}})
        EXPECT_EQ(Page(blk, page).bytes[0], Image(uint32_t(blk), uint32_t(page)));
}

// The table's T = main words / 4 bytes cover 4 T blocks: a larger device is
// refused; on a 16-bit bus the page's byte pairs are exchanged before the
// codes.
TEST_F(ImxTableOfHamming, TheTableAreaOfTheBusWidth)
{
    for (uint32_t id : {270u, 173u}) {
        SCOPED_TRACE(id);
        const auto e = Raised([&] { BuildTable(id, Geometry(16, 1024, 64)); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, "The bad block table (256 bytes, its codes ending at byte 267) holds 1024 blocks; the "
                              "device has 2048 blocks in pages of 2176 bytes");
        Destroy();
    }
    SchemeGeometry g = Geometry(16, 1024, 64);
    g.dev_blocks = g.img_blocks = 1024;
    host().SetSectorCount(1024);
    ASSERT_NE(BuildTable(270, g), nullptr);
    ReportScan({{{7, 1023}, {}, {}, {}}});
    EXPECT_EQ(Page(1023, 0).bytes[0], HammingTablePage(Bytes(2176, 0xFF), 256, {7, 1023}, false, false, true));
}
