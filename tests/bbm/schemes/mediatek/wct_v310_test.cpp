// "MTK WCT/SE2/CS5 Style V310" 232: the sector code and the conversion into
// the device's sector format, the IM file's checks, the block-indicator scan
// with fresh and re-marked devices, the remap tables and the generated
// pages, on the device's 2048 blocks over a sparse image.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bbm/codes/BRCM_bch.h"
#include "bbm/schemes/mediatek/BBMgr_MTK_WCT_V310.h"
#include "support/BchReference.h"
#include "support/MtkImFile.h"
#include "support/RandomBytes.h"
#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using V310 = BBMgr_MTK_WCT_V310;
using MtkPage::Le32;
using MtkPage::PutLe32;
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kMain = 2048, kPage = 2176;

// The sector code written from its definition: bytes 0 to 519 least
// significant bit first, divided bit by bit by 0x14523043AB86AB; x^51 in
// bit 0 of byte 520 and upwards, x^0 in bit 3 of byte 526.
Bytes ReferenceCoded(Bytes sector)
{
    int g[53];
    for (int i = 0; i <= 52; ++i)
        g[i] = static_cast<int>((0x14523043AB86ABull >> i) & 1);
    const std::vector<int> r =
        BchReferenceRemainder(BchMessageBits(Bytes(sector.begin(), sector.begin() + 520), false), g, 52);
    for (int i = 0; i < 52; ++i) {
        uint8_t& byte = sector[520 + i / 8];
        byte = static_cast<uint8_t>((byte & ~(1u << (i % 8))) | (unsigned(r[size_t(51 - i)]) << (i % 8)));
    }
    return sector;
}

Bytes Coded(Bytes sector)
{
    V310::make_ecc_512_4bit_v31(sector.data());
    return sector;
}

using MtkIm::DeviceFormat;
using MtkIm::Generated;

class MtkV310 : public SchemeTest {
public: // the cases of a table change the layout
    bool x16 = false;
    MtkWctImage image{2048, 64, kMain, 128};
    MtkImFile im;
    MtkImRegion region;
    uint32_t region_block = 100;
    uint32_t cbr_count = 2;

protected:
    void SetUp() override
    {
        SchemeTest::SetUp();
        Layout();
    }
    // The next case of a table: a new host, the layout again.
    void Reset()
    {
        TearDown();
        SetUp();
    }
    // Three code images: the CBR (10, kept count 2, doubled to 4 by the
    // count 2 at its byte 20), 14-17 with mapping-table pages and rotated,
    // 20-22 with a reserve of 5; their three boot images 1-2, 3 and none at
    // 4; the control information lists blocks 0 to 99; one FS image of one
    // region at 100: header block 100, table block 101 (4096 table bytes),
    // data blocks 102-141 on blocks 200-239 (groups 0 and 1 alternating),
    // the reserve from entry 40 on blocks 240-259.
    void Layout()
    {
        image = MtkWctImage(2048, 64, kMain, 128, x16);
        im = MtkImFile{};
        im.io_width = x16 ? 16 : 8;
        im.code_images = {{1, 2}, {3, 1}, {4, 0}};
        im.images = {{10, 2}, {14, 4, 0x41}, {20, 3, 0, 5}, {100, 42, 0x04}};
        im.ctrl = MtkIm::Iota(0, 100);
        region = MtkImRegion{};
        region.h0 = 1;
        region.group_num = 2;
        region.data_blocks = 40;
        region.rvd_start = 40;
        region.mapping_table_size = 4096;
        for (uint32_t e = 0; e < 60; ++e)
            region.table.push_back((200 + e) << 8 | (e % 2));
        region_block = 100;
        cbr_count = 2;
        image.MarkBlocks(1, 260);
        for (uint32_t p = 0; p < 4; ++p)
            image.FillPage(10, p, static_cast<uint8_t>(0x30 + p));
        image.FillPage(1, 1, 0x51);
        image.FillPage(14, 0, 0x61);
        image.FillPage(101, 0, 0x71);
        image.FillPage(101, 1, 0x72);
    }
    V310* BuildV310(const SchemeGeometry& g = {})
    {
        im.WriteTo(image, x16);
        if (region_block != kNone)
            WriteFsRegion(image, region_block, 64, region, x16);
        PutCbrCount(image, im.images.empty() ? 10 : im.images[0].start, cbr_count);
        image.ServeTo(host());
        return static_cast<V310*>(Build(232, g));
    }
    // A page of the image, in byte order.
    Bytes ImagePage(uint32_t block, uint32_t page) const { return image.Page(block, page); }
};

} // namespace

// ---------------------------------------------------------------------------
// The sector code and the conversion

TEST(MtkV310Code, SectorCodeKnownAnswersAndTheDivision)
{
    const Bytes ones = Coded(Bytes(528, 0xFF));
    EXPECT_EQ(Bytes(ones.begin() + 520, ones.end()), (Bytes{0x26, 0x20, 0x98, 0x1B, 0x87, 0x6E, 0xFC, 0xFF}));
    EXPECT_EQ(Coded(Bytes(528, 0x00)), Bytes(528, 0x00));
    // Bytes 0 to 519 are the message, bits 4-7 of byte 526 and byte 527 are
    // left as they were.
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        Bytes sector = RandomBytes(528, seed);
        const Bytes coded = Coded(sector);
        EXPECT_EQ(coded, ReferenceCoded(sector)) << "seed " << seed;
        EXPECT_TRUE(std::equal(coded.begin(), coded.begin() + 520, sector.begin()));
        EXPECT_EQ(coded[526] & 0xF0, sector[526] & 0xF0);
        EXPECT_EQ(coded[527], sector[527]);
        sector[520] ^= 0xFF; // the old parity does not count
        EXPECT_EQ(Coded(sector), coded);
    }
    // One generator for this code and the reserved-area code of the same
    // field (bytes most significant bit first there).
    const int* g = BchGeneratorTable(13, 4);
    for (int i = 0; i <= 52; ++i)
        EXPECT_EQ(g[i], static_cast<int>((0x14523043AB86ABull >> i) & 1)) << "x^" << i;
}

TEST_F(MtkV310, ConvertFormatInterleavesSectorsAndKeepsTheSparesTail)
{
    for (uint32_t spare : {64u, 128u}) {
        SCOPED_TRACE(spare);
        SchemeGeometry g;
        g.spare_words = spare;
        auto* s = static_cast<V310*>(Construct(232, g));
        const Bytes page = RandomBytes(kMain + spare, spare);
        Bytes out(kMain + spare, 0);
        s->ConvertFormat(out.data(), page.data());
        // Main 0-511 and spare 0-15, main 512-1023 and spare 16-31, ...
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_TRUE(std::equal(page.begin() + 512 * i, page.begin() + 512 * (i + 1), out.begin() + 528 * i));
            EXPECT_TRUE(std::equal(page.begin() + kMain + 16 * i, page.begin() + kMain + 16 * (i + 1),
                                   out.begin() + 528 * i + 512));
        }
        // Spare bytes 64 to 127 pass through at the page's end.
        EXPECT_TRUE(std::equal(page.begin() + kMain + 64, page.end(), out.begin() + 2112));
        Destroy();
    }
    // A spare under 16 bytes a sector has no sector format.
    SchemeGeometry g;
    g.spare_words = 32;
    image = MtkWctImage(2048, 64, kMain, 32);
    im.WriteTo(image);
    image.ServeTo(host());
    const auto e = Raised([&] { Build(232, g); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_NE(e->message.find("512 + 16 bytes a sector"), std::string::npos) << e->message;
}

// ---------------------------------------------------------------------------
// The IM file

TEST_F(MtkV310, ImFileAndImageErrorsAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(MtkV310&)> change;
        uint16_t line; // 0: any
        std::string message;
    };
    const std::vector<Case> cases = {
        {"FDM version 0x400", [](MtkV310& t) { t.im.fdm_version = 0x400; }, 599, "IM File is not supported"},
        {"ECC version 2", [](MtkV310& t) { t.im.ecc_version = 2; }, 599, "IM File is not supported"},
        {"4096-byte pages", [](MtkV310& t) { t.im.page_bytes = 4096; t.im.block_kb = 256; }, 607,
         "IM File is unmatch with device"},
        {"16-bit I/O", [](MtkV310& t) { t.im.io_width = 16; }, 607, "IM File is unmatch with device"},
        {"B-Image before the last", [](MtkV310& t) { t.im.images[1].flags |= 0x80; }, 1542,
         "B-Image is not the last code image"},
        {"U-Image without a B-Image", [](MtkV310& t) { t.im.images[1].flags |= 0x10; }, 1548,
         "U-Image is not the last code image"},
        {"block 0 in a boot image", [](MtkV310& t) { t.im.code_images[2] = {0, 1}; }, 760,
         "DummyBlk shouldn't be programmed!"},
        {"FS images without blocks", [](MtkV310& t) { t.im.images[3].count = 0; t.region_block = kNone; }, 1576,
         "There is no need to make FS.\n"},
        {"region past its image", [](MtkV310& t) { t.im.images[3].count = 41; }, 1616, "IM File Error.\n"},
        {"table of 15 bytes", [](MtkV310& t) { t.region.mapping_table_size = 15; }, 1616, "IM File Error.\n"},
        {"data blocks past the table",
         [](MtkV310& t) { t.region.mapping_table_size = 64; t.region.data_blocks = 40; }, 1616, "IM File Error.\n"},
        {"nine groups", [](MtkV310& t) { t.region.group_num = 9; }, 1616, "IM File Error.\n"},
        {"entry of group 2 of 2", [](MtkV310& t) { t.region.table[7] = 207 << 8 | 2; }, 1616, "IM File Error.\n"},
        {"region entry past the device", [](MtkV310& t) { t.region.table[7] = 2048 << 8; }, 1616, "IM File Error.\n"},
        {"more data blocks than entries", [](MtkV310& t) { t.region.table.resize(30); }, 1616, "IM File Error.\n"},
        {"code record past the programmed blocks", [](MtkV310& t) { t.im.images[2] = {2000, 9}; }, 0,
         "IM File Error.\n"},
        {"boot record past the device", [](MtkV310& t) { t.im.code_images[1] = {2047, 2}; }, 0, "IM File Error.\n"},
        {"doubled CBR past the device", [](MtkV310& t) { t.cbr_count = 0x80000000; }, 0, "IM File Error.\n"},
        {"listed block past the device", [](MtkV310& t) { t.im.ctrl[50] = 2048; }, 0, "IM File Error.\n"},
        {"image table past the image", [](MtkV310& t) { t.im.image_count = 0x10000000; }, 0, "IM File Error.\n"},
        {"control information past the image", [](MtkV310& t) { t.im.header_words[28] = 0xFFFFFFF0; }, 0,
         "IM File Error.\n"},
        {"code table past the image", [](MtkV310& t) { t.im.header_words[20] = 2048u * 64 * 2048 - 16; }, 0,
         "IM File Error.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.change(*this);
        host().ClearEventLog();
        const auto e = Raised([&] { BuildV310(); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        if (c.line) {
            EXPECT_EQ(e->line, c.line);
        }
        EXPECT_EQ(e->file, "..\\BBMgr_MTK_WCT_V310");
        EXPECT_EQ(e->message, c.message);
    }
}

TEST_F(MtkV310, UnsupportedImFilesPostTheirFields)
{
    im.fdm_version = 0x400;
    EXPECT_TRUE(Raised([&] { BuildV310(); }));
    EXPECT_EQ(LinesWith(host().EventLog(), "IM File is not supported"),
              std::vector<std::string>{"IM File is not supported. FeatureSet 0x0 FDMVer 0x400 ECCVer 0x3 IMEXVer 0x1\n"});
    Destroy();
    im.fdm_version = 0x500;
    im.page_bytes = 4096;
    im.block_kb = 256;
    host().ClearEventLog();
    EXPECT_TRUE(Raised([&] { BuildV310(); }));
    EXPECT_EQ(LinesWith(host().EventLog(), "unmatch"),
              std::vector<std::string>{"IM File is unmatch with device. blockSize 0x100 pageSize 0x1000 ioWidth 0x8\n"});
}

TEST_F(MtkV310, InitializeSelectsTheImagesBlocksAndTheRemarkBlock)
{
    V310* s = BuildV310();
    std::vector<uint32_t> selected;
    for (uint32_t b = 0; b < 2048; ++b)
        if (host().Selected(1, b))
            selected.push_back(b);
    // Block 0, the boot images, the doubled CBR and the code images, the
    // region's table and data blocks (not its header block), and the blocks
    // past the programmed range, which the engine never asks for.
    std::vector<uint32_t> expected = {0, 1, 2, 3, 10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 22};
    for (uint32_t b = 101; b < 142; ++b)
        expected.push_back(b);
    for (uint32_t b = 2008; b < 2048; ++b)
        expected.push_back(b);
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(s->m_codeImageCnt, 3u);
    EXPECT_EQ(s->m_fsImageCnt, 1u);
    EXPECT_EQ(s->m_image[0].count, 4u);
    EXPECT_EQ(s->m_keptCBRBlockCount, 2u);
    EXPECT_EQ(s->m_fsRegionCnt, 1u);
    EXPECT_EQ(s->NumBlocksProgGet(), 2008u);
}

TEST_F(MtkV310, TheRemarkPatternAndItsIndicator)
{
    struct Case {
        const char* name;
        const char* text; // null: no feature
        int64_t bi;       // < 0: no feature
        Bytes page0;      // the first bytes of page 0
    };
    auto with_bi = [](std::string text, uint8_t lo, uint8_t hi) {
        Bytes b(kPage, 0xFF);
        std::copy(text.begin(), text.end(), b.begin());
        b[512] = lo;
        b[513] = hi;
        return b;
    };
    const std::vector<Case> cases = {
        {"defaults", nullptr, -1, with_bi("REMARKED BLOCK", 0x34, 0x12)},
        {"both features", "USED", 0xA55A, with_bi("USED", 0x5A, 0xA5)},
        {"a 40-byte text", "0123456789012345678901234567890123456789", -1,
         with_bi("0123456789012345678901234567890123456789", 0x34, 0x12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        if (c.text)
            host().SetFeatureText("MTK: Rmark pattern", c.text);
        if (c.bi >= 0)
            host().SetFeature("MTK: Rmark pattern BI", static_cast<uint32_t>(c.bi));
        BuildV310();
        ASSERT_FALSE(ReportScan({}));
        EXPECT_EQ(Translate(0)[2], 2047u);
        EXPECT_EQ(PageFor(0, 0, 2).bytes, c.page0);
        EXPECT_EQ(PageFor(0, 5, 2).bytes, Bytes(kPage, 0xFF));
    }
    // A text reaching the indicator at byte 512 is refused.
    Reset();
    host().SetFeatureText("MTK: Rmark pattern", std::string(513, 'x'));
    const auto e = Raised([&] { BuildV310(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_NE(e->message.find("MTK: Rmark pattern"), std::string::npos) << e->message;
    Destroy();
    host().SetFeatureText("MTK: Rmark pattern", std::string(512, 'x'));
    EXPECT_FALSE(Raised([&] { BuildV310(); }));
}

// ---------------------------------------------------------------------------
// The block-indicator scan

TEST_F(MtkV310, IndicatorChecksOnBothBusWidths)
{
    for (uint8_t width : {uint8_t{8}, uint8_t{16}}) {
        SCOPED_TRACE(int(width));
        x16 = width == 16;
        Reset();
        SchemeGeometry g;
        if (x16) {
            g.bus_width = 16;
            g.main_words = 1024;
            g.spare_words = 64;
        }
        V310* s = BuildV310(g);
        ASSERT_NE(s, nullptr);
        const uint32_t words = width == 8 ? kPage : kPage / 2;
        std::vector<unsigned short> expected(words), masks(words), results(words, 0);
        for (int j = 0; j < 2; ++j) {
            int page = -1;
            s->BB_MarkQueryPage(j, 7, page, expected.data(), masks.data());
            EXPECT_EQ(page, 0);
            const uint16_t bi = j == 0 ? 0xFFFF : 0x1234;
            for (uint32_t w = 0; w < words; ++w) {
                const bool tested = width == 8 ? (w == 512 || w == 513) : w == 256;
                if (!tested) {
                    EXPECT_EQ(masks[w], 0xFFFF) << "word " << w;
                    continue;
                }
                if (width == 8) {
                    EXPECT_EQ(masks[w], 0xFF00);
                    EXPECT_EQ(expected[w], w == 512 ? (bi & 0xFF) : (bi >> 8));
                } else {
                    EXPECT_EQ(masks[w], 0);
                    EXPECT_EQ(expected[w], bi);
                }
            }
        }
        // 8 bits: a socket counts only where both bytes differ.
        if (width == 8) {
            results[512] = 0b0011;
            results[513] = 0b0101;
            EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 9, results.data()), 0b0001);
        } else {
            results[256] = 0b0110;
            EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 9, results.data()), 0b0110);
        }
        EXPECT_EQ(s->m_biTable[0][9], width == 8 ? 0b0001 : 0b0110);
        EXPECT_EQ(s->m_biTable[1][9], 0);
        const auto e = Raised([&] { s->BB_MarkAnalyzePageResult(1, 2048, results.data()); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->line, 1203);
        EXPECT_EQ(e->message, "Parament Error");
    }
}

TEST_F(MtkV310, BadBlockInfoOfFreshAndRemarkedDevices)
{
    // Per socket index: its highest blocks from 2047 down, each as the two
    // checks see it: 'b' bad (both differ), 'r' re-marked (only the first
    // differs), 'f' unmarked.
    struct Case {
        const char* name;
        std::array<const char*, 4> top;
        bool refuse;
        int answer;
        std::vector<uint8_t> reported; // masks of program failures
        bool notify;                   // BadBlocksReadNotify's answer
    };
    const std::vector<Case> cases = {
        {"four fresh", {"f", "bf", "f", "bbf"}, false, 0, {}, false},
        {"four re-marked", {"r", "br", "bbr", "r"}, false, 1, {}, false},
        {"two and two", {"r", "br", "f", "f"}, false, 0, {0x3}, false},
        {"two and two, refused", {"r", "f", "f", "r"}, true, 0, {0x9}, true},
        {"no decisive block on one", {"r", "r", "r", "x"}, false, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        V310* s = BuildV310();
        host().SetMisComparePolicy(c.refuse ? sim::MisComparePolicy::Refuse : sim::MisComparePolicy::AcceptKeep);
        std::vector<unsigned short> results(kPage, 0);
        std::vector<uint8_t> first(2048, 0), second(2048, 0);
        for (int k = 0; k < 4; ++k) {
            const std::string top = c.top[size_t(k)];
            if (top == "x") { // every block bad on both checks
                for (uint32_t b = 0; b < 2048; ++b)
                    first[b] |= 1u << k, second[b] |= 1u << k;
                continue;
            }
            for (size_t i = 0; i < top.size(); ++i) {
                const uint32_t b = 2047 - static_cast<uint32_t>(i);
                if (top[i] != 'f')
                    first[b] |= 1u << k;
                if (top[i] == 'b')
                    second[b] |= 1u << k;
            }
        }
        first[500] |= 0x4; // a bad block further down
        second[500] |= 0x4;
        for (uint32_t b = 0; b < 2048; ++b) {
            results[512] = results[513] = first[b];
            s->BB_MarkAnalyzePageResult(0, static_cast<int>(b), results.data());
            results[512] = results[513] = second[b];
            s->BB_MarkAnalyzePageResult(1, static_cast<int>(b), results.data());
        }
        std::vector<uint8_t> info(2048, 0xEE);
        EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), c.answer);
        std::vector<uint8_t> masks;
        for (const sim::MisCompareRecord& r : host().MisCompares()) {
            EXPECT_EQ(r.op, AlgorithmTypes::PROGRAM);
            masks.push_back(r.socket_mask);
        }
        EXPECT_EQ(masks, c.reported);
        if (c.answer) {
            // The re-mark block counts as good, the others as found.
            std::vector<uint8_t> want = first;
            for (int k = 0; k < 4; ++k)
                want[2047 - (std::string(c.top[size_t(k)]).size() - 1)] &= static_cast<uint8_t>(~(1u << k));
            EXPECT_EQ(info, want);
        }
        if (!c.reported.empty()) {
            EXPECT_EQ(LinesWith(host().EventLog(), "exception").size(), 1u);
        }
        if (std::string(c.name) == "no decisive block on one") {
            EXPECT_EQ(LinesWith(host().EventLog(), "BI != 0xFFFF"),
                      std::vector<std::string>{
                          "BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket 1\n"});
        }
        EXPECT_EQ(ReportScan({}), c.notify);
    }
}

// ---------------------------------------------------------------------------
// The remap tables

TEST_F(MtkV310, RemapTablesWithoutBadBlocks)
{
    V310* s = BuildV310();
    ASSERT_FALSE(ReportScan({}));
    // logical -> physical (and the running index) on every socket.
    const std::vector<std::array<uint32_t, 3>> placed = {
        {0, 2047, kNone}, {1, 0, 0},   {2, 1, 1},   {3, 3, 3},    {10, 6, 6},   {11, 7, 7},
        {12, 8, 8},       {13, 9, 9},  {14, 13, 13}, {15, 10, 10}, {16, 11, 11}, {17, 12, 12},
        {20, 14, 14},     {22, 16, 16}, {101, 258, kNone}, {102, 200, kNone}, {141, 239, kNone}};
    for (int k = 0; k < 4; ++k) {
        for (const auto& p : placed) {
            EXPECT_EQ(s->m_dwBlockMap[k][p[0]], p[1]) << "socket index " << k << " logical " << p[0];
            EXPECT_EQ(s->m_dwRemapIdx[k][p[0]], p[2]) << "socket index " << k << " logical " << p[0];
        }
        auto values = [](const V310::RemapRecord& r) { return std::array<uint32_t, 3>{r.first, r.second, r.third}; };
        // Boot records: first = start × 64; second = first + the kept count
        // × 64; third = the running index after it × 64 - 1.
        EXPECT_EQ(values(s->m_bootRemap[k][0]), (std::array<uint32_t, 3>{64, 192, 127}));
        EXPECT_EQ(values(s->m_bootRemap[k][1]), (std::array<uint32_t, 3>{192, 320, 255}));
        EXPECT_EQ(values(s->m_bootRemap[k][2]), (std::array<uint32_t, 3>{256, 384, 319}));
        // Code records from K = 384 / 64 = 6.
        EXPECT_EQ(values(s->m_codeRemap[k][0]), (std::array<uint32_t, 3>{384, 511, 639}));
        EXPECT_EQ(values(s->m_codeRemap[k][1]), (std::array<uint32_t, 3>{512, 895, 895}));
        EXPECT_EQ(values(s->m_codeRemap[k][2]), (std::array<uint32_t, 3>{896, 1087, 1087}));
    }
}

TEST_F(MtkV310, BootRecordsWithAndWithoutAKeptCount)
{
    // Socket index 1: block 1 bad. Record 0 takes 0 and 2, the running index
    // goes on after 2's place (3); record 1 then starts from the second
    // value: 192 / 64 = 3 with the kept count, 3 × 64 = 192 without it.
    for (bool kept : {true, false}) {
        SCOPED_TRACE(kept);
        Reset();
        V310* s = BuildV310();
        ASSERT_FALSE(ReportScan({{{}, {1}, {}, {}}}));
        if (!kept) {
            s->m_keptCBRBlockCount = 0;
            std::fill_n(s->m_dwBlockMap[1], 2048, kNone);
            std::fill_n(s->m_taken[1], 2048, uint8_t{0});
            s->m_taken[1][1] = V310::kTaken;
            s->m_taken[1][2047] = V310::kTaken;
            ASSERT_TRUE(s->MakeBootRemapTable(1));
        }
        auto values = [](const V310::RemapRecord& r) { return std::array<uint32_t, 3>{r.first, r.second, r.third}; };
        EXPECT_EQ(s->m_dwBlockMap[1][1], 0u);
        EXPECT_EQ(s->m_dwBlockMap[1][2], 2u);
        EXPECT_EQ(values(s->m_bootRemap[1][0]), (std::array<uint32_t, 3>{64, kept ? 192u : 192u, 191}));
        // Record 1 (logical 3): the control information from index 3.
        EXPECT_EQ(s->m_dwBlockMap[1][3], 3u);
        EXPECT_EQ(values(s->m_bootRemap[1][1]), (std::array<uint32_t, 3>{192, kept ? 320u : 256u, 255}));
        // Record 2 has no blocks: the running index stands.
        EXPECT_EQ(values(s->m_bootRemap[1][2]), (std::array<uint32_t, 3>{256, kept ? 384u : 256u, kept ? 319u : 255u}));
    }
}

TEST_F(MtkV310, CodeRecordsPassTakenBlocksAndRotate)
{
    // Socket index 0: block 7 (a CBR slot) and 12 bad. The CBR slot takes the
    // first free entry from K + 2 × 3 = 12 on (13, as 12 is bad) without
    // moving the running index; the rotated record gets 10, 11, 14, 15 and
    // maps 14-17 to 15, 10, 11, 14.
    V310* s = BuildV310();
    ASSERT_FALSE(ReportScan({{{7, 12}, {}, {}, {}}}));
    const std::vector<uint32_t> want = {6, 13, 8, 9, 15, 10, 11, 14, 16, 17, 18};
    const std::vector<uint32_t> logical = {10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 22};
    for (size_t i = 0; i < logical.size(); ++i)
        EXPECT_EQ(s->m_dwBlockMap[0][logical[i]], want[i]) << "logical " << logical[i];
    EXPECT_EQ(s->m_dwRemapIdx[0][11], 7u);
    EXPECT_EQ(s->m_codeRemap[0][0].third, 639u);
    EXPECT_EQ(s->m_codeRemap[0][1].third, 16u * 64 - 1);
}

TEST_F(MtkV310, SocketsShortOfBlocksAreFailed)
{
    struct Case {
        const char* name;
        std::function<void(MtkV310&)> change;
        SocketBadBlocks bad;
        bool refuse;
    };
    const std::vector<Case> cases = {
        {"control information used up", [](MtkV310& t) { t.im.ctrl = MtkIm::Iota(0, 17); }, {{{}, {}, {14}, {}}},
         false},
        {"the CBR's replacements used up", [](MtkV310& t) { t.im.ctrl = MtkIm::Iota(0, 20); },
         {{{}, {}, {6, 12, 13, 14, 15, 16, 17, 18, 19}, {}}}, false},
        {"too many taken in a record", [](MtkV310& t) { t.im.images[2].fourth = 1; t.im.images[2].count = 3; },
         {{{}, {}, {20, 21}, {}}}, false},
        {"a group's reserve used up", [](MtkV310& t) { t.region.table.resize(41); }, {{{}, {}, {201, 203}, {}}},
         false},
        {"no table block above the reserve", [](MtkV310& t) { t.region.rvd_start = 58; },
         {{{}, {}, {258}, {}}}, false},
        {"refused", [](MtkV310& t) { t.im.ctrl = MtkIm::Iota(0, 17); }, {{{}, {}, {14}, {}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.change(*this);
        BuildV310();
        host().SetMisComparePolicy(c.refuse ? sim::MisComparePolicy::Refuse : sim::MisComparePolicy::AcceptKeep);
        EXPECT_EQ(ReportScan(c.bad), c.refuse);
        EXPECT_EQ(RejectionMasks(host()), std::vector<uint8_t>{0x4});
        EXPECT_EQ(LinesWith(host().EventLog(), "Not enough blocks"),
                  std::vector<std::string>{"Not enough blocks on SKT 2 \n"});
    }
}

TEST_F(MtkV310, RecordZeroWithoutBlocksOrAKeptCount)
{
    for (int variant = 0; variant < 2; ++variant) {
        Reset();
        if (variant == 0)
            cbr_count = 0;
        else
            im.images[0].count = 0;
        BuildV310();
        const auto e = Raised([&] { ReportScan({}); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->line, 1764);
        EXPECT_EQ(e->message, "Invalid mImage[0] blocks");
    }
}

// ---------------------------------------------------------------------------
// The generated pages

TEST_F(MtkV310, GeneratedPagesOfTheCodeArea)
{
    struct Case {
        const char* name;
        std::function<void(MtkV310&)> change;
        uint32_t block, page;
        std::function<void(Bytes&)> expect; // from the image page (or 0xFF, when from_image is false)
        bool from_image = true;
    };
    auto words = [](std::vector<std::pair<uint32_t, uint32_t>> w) {
        return [w](Bytes& p) {
            for (auto [at, v] : w)
                PutLe32(p, 4 * at, v);
        };
    };
    auto space = [](std::vector<std::pair<uint32_t, uint32_t>> w) {
        return [w](Bytes& p) {
            for (auto [at, v] : w)
                PutLe32(p, 4 * at, v);
            MtkPage::PutSpaceSum(p);
        };
    };
    const uint32_t X = kNone;
    const std::vector<Case> cases = {
        {"BRLYT", nullptr, 1, 1, words({{3, 192}, {4, 384}, {6, 192}, {7, 320}, {10, 256}, {11, 384}})},
        {"CBR: K at byte 64", nullptr, 10, 0, words({{16, 6}})},
        {"list", nullptr, 10, 2, words({{5, 5}, {6, 6}, {7, 7}, {13, 512}, {14, 895}, {17, 896}, {18, 1087}})},
        {"space", nullptr, 10, 3,
         space({{2, 8}, {3, 13}, {4, 13}, {5, 14}, {6, 16}, {7, 18}, {32, X}, {33, X}, {34, X}, {35, X}})},
        {"list with U- and B-Image", [](MtkV310& t) { t.im.images[1].flags |= 0x10, t.im.images[2].flags |= 0x80; },
         10, 2, words({{5, 5}, {6, 6}, {7, 7}})},
        {"space with U- and B-Image", [](MtkV310& t) { t.im.images[1].flags |= 0x10, t.im.images[2].flags |= 0x80; },
         10, 3, space({{32, 8}, {33, 13}, {34, 14}, {35, 16}})},
        {"mapping table", nullptr, 14, 0, words({{0, 10}, {1, 11}, {2, 12}}), false},
        {"mapping table from page 1", [](MtkV310& t) { t.im.images[1].flags |= 0x20; }, 14, 1,
         words({{0, 10}, {1, 11}, {2, 12}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        if (c.change)
            c.change(*this);
        BuildV310();
        ASSERT_FALSE(ReportScan({}));
        Bytes page = c.from_image ? ImagePage(c.block, c.page) : Bytes(kPage, 0xFF);
        c.expect(page);
        const SchemePage got = PageFor(c.block, c.page, 3);
        EXPECT_EQ(got.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(got.bytes, Generated(page));
        EXPECT_TRUE(got.window_kept);
    }
    // Pages the dispatch leaves to the image: converted, the image's spare.
    Reset();
    BuildV310();
    ASSERT_FALSE(ReportScan({}));
    for (auto [block, page] : std::vector<std::pair<uint32_t, uint32_t>>{{10, 1}, {14, 1}, {1, 0}, {15, 0}, {102, 0}}) {
        const SchemePage got = PageFor(block, page, 0);
        EXPECT_EQ(got.mode, BadBlockMgr::DATA_MODE_COMMON) << block << "/" << page;
        EXPECT_EQ(got.bytes, DeviceFormat(ImagePage(block, page))) << block << "/" << page;
    }
}

TEST_F(MtkV310, FsRegionTablesArePatchedOnlyWhereADataBlockWasReplaced)
{
    V310* s = BuildV310();
    // Socket index 1: data block 5 (block 205, group 1) bad: its reserve
    // entry 41 (block 241, position 41 / 2 = 20); socket index 2: none.
    ASSERT_FALSE(ReportScan({{{}, {205}, {}, {}}}));
    EXPECT_EQ(s->m_dwBlockMap[1][107], 241u);
    EXPECT_EQ(s->m_dwBlockMap[2][107], 205u);
    EXPECT_EQ(s->m_dwBlockMap[1][101], 258u);
    for (uint32_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        Bytes patched = ImagePage(101, p);
        if (p == 0)
            MtkPage::PutLe16(patched, 10, 20);
        if (p == 1)
            MtkPage::PutLe16(patched, 4096 - 16 + 2 - 2048, 21);
        const SchemePage one = PageFor(101, p, 1), two = PageFor(101, p, 2);
        if (p < 2) {
            EXPECT_EQ(one.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            EXPECT_EQ(one.bytes, Generated(patched));
            EXPECT_EQ(two.bytes, DeviceFormat(ImagePage(101, p)));
        } else {
            // Past the 4096 table bytes: the image's page.
            EXPECT_EQ(one.mode, BadBlockMgr::DATA_MODE_COMMON);
            EXPECT_EQ(one.bytes, DeviceFormat(ImagePage(101, p)));
        }
    }
    // Without a replaced block anywhere the image's table pages stay, while
    // the table block still goes to the topmost free entry of group 0.
    Destroy();
    s = BuildV310();
    ASSERT_FALSE(ReportScan({{{258}, {}, {}, {}}}));
    EXPECT_EQ(s->m_dwBlockMap[0][101], 256u);
    const SchemePage page = PageFor(101, 0, 0);
    EXPECT_EQ(page.mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(page.bytes, DeviceFormat(ImagePage(101, 0)));
}
