// "BBM ICERA" (152) and "BBM ICERA 4bit ECC" (240): the layout of header
// copies, boot code copies and file-system partitions, what Initialize
// refuses, the per-area socket checks, the header and bitmap pages byte for
// byte (8- and 16-bit buses), bad header copies left unwritten, and the
// read-back of the bitmaps in table style.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/schemes/partition_bbt/IceraHeaderScheme.h"
#include "support/EccTemplateFixture.h"
#include "support/PartitionBbtPages.h"
#include "support/SchemeChecks.h"

namespace {

using bbt_pages::Bytes;
using bbt_pages::IceraLayout;

class Icera : public EccTemplateTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    uint32_t Id() const { return GetParam(); }
    bool Bch4() const { return GetParam() == 240; }
    IceraHeaderScheme* Scheme() { return dynamic_cast<IceraHeaderScheme*>(scheme()); }

    // The engine's read of a page: one 16-bit cell a bus word.
    static std::vector<unsigned short> Cells(const Bytes& page, bool x16)
    {
        std::vector<unsigned short> cells;
        if (x16) {
            for (size_t k = 0; k + 1 < page.size(); k += 2)
                cells.push_back(static_cast<unsigned short>(page[k] << 8 | page[k + 1]));
        } else {
            for (uint8_t b : page)
                cells.push_back(static_cast<unsigned short>(0x5A00 | b));
        }
        return cells;
    }

    // The skip translation of `logical` from `start` over `bad`.
    static uint32_t Skip(uint32_t logical, uint32_t start, const std::vector<uint32_t>& bad)
    {
        uint32_t phys = logical;
        for (uint32_t b : bad) // ascending
            if (start <= b && b <= phys)
                ++phys;
        return phys;
    }
};

} // namespace

// Defaults: 4 header copies, 4 boot copies of 1 block from block 4, the
// file system from 16; blocks 8-15 (the boot area's 8 spare blocks) leave
// the job. Partition 2 from 1000 with partition 1 holding 900 blocks: the
// blocks between them leave the job too, and each partition skips only its
// own bad blocks. Header copies stay on their blocks, bad or not.
TEST_P(Icera, LaysOutHeadersBootCopiesAndPartitions)
{
    host().SelectAll(1, true);
    ASSERT_NE(Build(Id()), nullptr);
    EXPECT_EQ(Deselected(), Range(8, 15));
    EXPECT_EQ(Scheme()->m_dwMaxBBallowedWithinBootArea, 8u);
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 2008u);
    Destroy();

    host().SelectAll(1, true);
    host().SetFeature("ICERA: Filesystem 1st Partition Blocks", 900);
    host().SetFeature("ICERA: Filesystem 2nd Partition Start Block", 1000);
    ASSERT_NE(Build(Id()), nullptr);
    EXPECT_EQ(Deselected(), Concat({Range(8, 15), Range(916, 999)}));
    EXPECT_EQ(Scheme()->m_dwFSPartBBMax[0], 84);
    EXPECT_EQ(Scheme()->m_dwFSPartBBMax[1], 40);
    EXPECT_FALSE(ReportScan({{{}, {5, 20, 999, 1000}, {}, {}}}));
    const std::pair<unsigned long, unsigned long> moves[] = {{2, 2},     {4, 4},     {5, 6},       {7, 8},
                                                             {19, 19},   {20, 21},   {915, 916},   {1000, 1001},
                                                             {1500, 1501}, {2007, 2008}};
    for (auto [logical, physical] : moves) {
        EXPECT_EQ(Translate(logical)[1], physical) << logical;
        EXPECT_EQ(Translate(logical)[0], logical) << logical;
    }
    EXPECT_TRUE(host().MisCompares().empty());
}

// Partition n + 1 counts only when it starts above partition n and below
// the range's end; each one's data run to the range's end unless their
// feature gives fewer (nonzero) blocks.
TEST_P(Icera, IgnoresPartitionStartsOutOfOrder)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, uint32_t>> features;
        uint32_t starts[3];
        uint32_t blocks[3];
    };
    const char* start2 = "ICERA: Filesystem 2nd Partition Start Block";
    const char* start3 = "ICERA: Filesystem 3rd Partition Start Block";
    const char* blocks1 = "ICERA: Filesystem 1st Partition Blocks";
    const char* blocks2 = "ICERA: Filesystem 2nd Partition Blocks";
    const char* blocks3 = "ICERA: Filesystem 3rd Partition Blocks";
    const Case cases[] = {
        {"not above the first", {{start2, 16}, {blocks1, 0}}, {16, 2008, 2008}, {1992, 0, 0}},
        {"not below the range's end", {{start2, 2008}}, {16, 2008, 2008}, {1992, 0, 0}},
        {"the third below the second",
         {{blocks1, 900}, {start2, 1000}, {start3, 900}},
         {16, 1000, 2008},
         {900, 1008, 0}},
        {"more blocks than the range leaves",
         {{blocks1, 900}, {start2, 1000}, {blocks2, 400}, {start3, 1500}, {blocks3, 5000}},
         {16, 1000, 1500},
         {900, 400, 508}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, value] : c.features)
            host().SetFeature(name, value);
        ASSERT_NE(Build(Id()), nullptr);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(Scheme()->m_dwFSPartStart[k], c.starts[k]) << k;
            EXPECT_EQ(Scheme()->m_dwFSPartDataBlocks[k], c.blocks[k]) << k;
            EXPECT_EQ(Scheme()->FSPartitionUsed(uint32_t(k)), c.blocks[k] != 0) << k;
        }
        Destroy();
        for (const auto& f : c.features)
            host().RemoveFeature(f.first);
    }
}

TEST_P(Icera, RefusesLayoutsAndPagesItCannotWrite)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, uint32_t>> features;
        SchemeGeometry g;
        std::string message; // empty: accepted
        bool only_bch4 = false;
    };
    SchemeGeometry more_image;
    more_image.img_blocks = 2049;
    SchemeGeometry long_device;
    long_device.dev_blocks = long_device.img_blocks = 4200;
    long_device.main_words = 512;
    long_device.spare_words = 16;
    const Case cases[] = {
        {"no header copy", {{"ICERA: Header Copies", 0}}, {}, "ICERA: Header Copies must be at least 1"},
        {"one header copy", {{"ICERA: Header Copies", 1}}, {}, "Too many BB allowed in header area!"},
        {"3 of 4 header copies bad", {{"ICERA: Max BB in Header Area", 3}}, {}, "Too many BB allowed in header area!"},
        {"2 of 4 header copies bad", {{"ICERA: Max BB in Header Area", 2}}, {}, ""},
        {"file system past the range",
         {{"ICERA: Filesystem Start Block", 2009}},
         {},
         "ICERA: Filesystem Start Block 2009 lies past the 2008 blocks of the programming range"},
        {"boot copies past the file system", {{"ICERA: Boot Code Blocks", 4}}, {}, "Filesystem start block error"},
        {"boot copies whose size wraps",
         {{"ICERA: Boot Code Blocks", 0x40000000}, {"ICERA: Boot Code Copies", 4}},
         {},
         "Filesystem start block error"},
        {"four boot copies past the device",
         {{"ICERA: Boot Code Blocks", 600}, {"ICERA: Boot Code Copies", 1}, {"ICERA: Filesystem Start Block", 700}},
         {},
         "ICERA: Boot Code Blocks 600: four boot code copies after 4 header copies run past the device's 2048 blocks"},
        {"partitions overlapping",
         {{"ICERA: Filesystem 1st Partition Blocks", 100}, {"ICERA: Filesystem 2nd Partition Start Block", 110}},
         {},
         "FS partition settings overlapped!"},
        {"image past the device", {}, more_image, "Image blks exceed device blks"},
        {"no whole fragment", {}, Geometry(8, 512, 8), "Pages of 520 bytes are shorter than one 528-byte code fragment"},
        {"a code field past the page",
         {},
         Geometry(8, 2048, 32),
         Bch4() ? "The spare code of fragment 2 ends at byte 2096, past the page of 2080 bytes"
                : "The spare code of fragment 2 ends at byte 2090, past the page of 2080 bytes"},
        {"room for the short code only",
         {},
         Geometry(8, 2048, 42),
         "The spare code of fragment 2 ends at byte 2096, past the page of 2090 bytes",
         true},
        {"a bitmap past the main area",
         {},
         long_device,
         "The bad block bitmap of 4200 blocks does not fit a main area of 512 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, value] : c.features)
            host().SetFeature(name, value);
        const auto e = Raised([&] { Build(Id(), c.g); });
        const bool refused = !c.message.empty() && (!c.only_bch4 || Bch4());
        if (refused) {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->message, c.message);
        } else {
            EXPECT_FALSE(e) << e->message;
        }
        Destroy();
        for (const auto& f : c.features)
            host().RemoveFeature(f.first);
    }
}

// Each area has its own line, with the count, the socket and the budget;
// a bad block 0 is the defaults' (one report). A refused rejection stops
// the job.
TEST_P(Icera, RejectsSocketsByArea)
{
    host().SetFeature("ICERA: Filesystem 1st Partition Blocks", 982); // 16-997, 2 spare blocks
    host().SetFeature("ICERA: Filesystem 2nd Partition Start Block", 1000);
    struct Case {
        std::vector<uint32_t> bad;
        std::string line;
    };
    const Case cases[] = {
        {{1}, "There are too many bad blocks(1) within header copy area on DUT3, only #0 BB allowed\n"},
        {Range(4, 12), "There are too many bad blocks(9) within boot code copy area on DUT3, only #8 BB allowed\n"},
        {{16, 500, 999}, "There are too many bad blocks(3) within FS partition(0) on DUT3, only #2 BB allowed\n"},
        {{0}, "Block 0 is bad on Skt3"},
    };
    ASSERT_NE(Build(Id()), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const size_t reports = host().MisCompares().size();
        EXPECT_FALSE(ReportScan({{{}, c.bad, {}, {}}}));
        EXPECT_EQ(RejectionMasks(host(), reports), (std::vector<uint8_t>{0x2}));
        EXPECT_TRUE(Logged(c.line));
    }
    // Partition 1's budget reaches to partition 2: two of these are inside.
    const size_t reports = host().MisCompares().size();
    EXPECT_FALSE(ReportScan({{{16, 999, 1000}, {}, {}, {}}}));
    EXPECT_EQ(host().MisCompares().size(), reports);
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{{}, {}, {2}, {}}}));
}

// Page 0 of each header copy: the image page with the device size, the
// copy number, S1-S4 (and 240's E) on the socket's own device, the
// checksum and the codes; page 1: the socket's bitmap. Codes at spare
// bytes 8, 24, 40, 56; spare bytes 64-127 stay as they were.
TEST_P(Icera, WritesEachSocketsHeaderAndBitmapPages)
{
    host().SetFeature("ICERA: Boot Code Blocks", 2);
    host().SetFeature("ICERA: Boot Code Copies", 2);
    host().SetFeature("ICERA: Filesystem Start Block", 12);
    ASSERT_NE(Build(Id()), nullptr);
    const SocketBadBlocks bad = {{{}, {5}, {4, 9, 20, 1300}, {6, 7, 13, 2047}}};
    EXPECT_FALSE(ReportScan(bad));
    const IceraLayout layout{2048, Bch4(), false};
    for (uint32_t copy = 0; copy < 4; ++copy) {
        SCOPED_TRACE(copy);
        const PageData header = Page(copy, 0);
        const PageData bitmap = Page(copy, 1);
        EXPECT_EQ(header.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(bitmap.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE(s);
            const auto& b = bad[size_t(s)];
            bbt_pages::IceraHeader h{2048, copy, {}, Skip(4 + 8 - 1, 4, b)};
            for (uint32_t c = 0; c < 4; ++c)
                h.starts[c] = Skip(4 + 2 * c, 4, b);
            const Bytes image = ImagePageBytes(copy, 0);
            EXPECT_EQ(header.bytes[size_t(s)], bbt_pages::IceraHeaderPage(image, h, layout));
            EXPECT_EQ(Bytes(header.bytes[size_t(s)].begin() + 2112, header.bytes[size_t(s)].end()),
                      Bytes(image.begin() + 2112, image.end()));
            EXPECT_EQ(bitmap.bytes[size_t(s)], bbt_pages::IceraBitmapPage(2176, b, layout));
            EXPECT_TRUE(std::all_of(bitmap.bytes[size_t(s)].begin() + 2112, bitmap.bytes[size_t(s)].end(),
                                    [](uint8_t x) { return x == 0xFF; }));
        }
    }
    // Socket index 3: copy 1 on block 4, copy 2 pushed past 6 and 7 onto 8
    // (S3 and S4, past the two copies, on 10 and 12); bad blocks 6, 7, 13
    // and 2047 in its bitmap.
    const Bytes h3 = Page(1, 0).bytes[3];
    EXPECT_EQ(Bytes(h3.begin() + 16, h3.begin() + 40),
              (Bytes{0x00, 0x08, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0, 10, 0, 0, 0, 12, 0, 0, 0}));
    if (Bch4()) {
        EXPECT_EQ(Bytes(h3.begin() + 56, h3.begin() + 60), (Bytes{14, 0, 0, 0}));
    }
    const Bytes b3 = Page(1, 1).bytes[3];
    EXPECT_EQ(b3[0], 0xC0);
    EXPECT_EQ(b3[1], 0x20);
    EXPECT_EQ(b3[255], 0x80);
    EXPECT_EQ(Page(3, 2).bytes[0], ImagePageBytes(3, 2));
    EXPECT_EQ(Page(4, 0).mode, BadBlockMgr::DATA_MODE_COMMON);
}

// On a 16-bit bus the pages are laid out in device byte order, the bytes
// of every word exchanged in the buffer: 2048 blocks read 08 00 00 00.
TEST_P(Icera, ExchangesTheBytesOfEachWordOnA16BitBus)
{
    ASSERT_NE(Build(Id(), Geometry(16, 1024, 64)), nullptr);
    const SocketBadBlocks bad = {{{}, {5, 17}, {}, {}}};
    EXPECT_FALSE(ReportScan(bad));
    const IceraLayout layout{2048, Bch4(), true};
    const Bytes header = Page(2, 0).bytes[1];
    bbt_pages::IceraHeader h{2048, 2, {4, 6, 7, 8}, 8};
    EXPECT_EQ(header, bbt_pages::IceraHeaderPage(ImagePageBytes(2, 0), h, layout));
    EXPECT_EQ(Bytes(header.begin() + 16, header.begin() + 20), (Bytes{0x08, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Bytes(header.begin() + 20, header.begin() + 24), (Bytes{0x00, 0x02, 0x00, 0x00}));
    const Bytes bitmap = Page(2, 1).bytes[1];
    EXPECT_EQ(bitmap, bbt_pages::IceraBitmapPage(2176, bad[1], layout));
    EXPECT_EQ(bitmap[1], 0x20); // block 5: device byte 0
    EXPECT_EQ(bitmap[3], 0x02); // block 17: device byte 2
}

// With a maximum in the header area a bad header copy is left unwritten on
// its socket, every page of it; the blank check then asks the scheme.
TEST_P(Icera, LeavesABadHeaderCopyUnwrittenOnItsSocket)
{
    host().SetFeature("ICERA: Max BB in Header Area", 2);
    ASSERT_NE(Build(Id()), nullptr);
    EXPECT_EQ(scheme()->BBMDisturbBlankCheck(), 1);
    EXPECT_FALSE(ReportScan({{{}, {1, 3}, {}, {1}}}));
    EXPECT_TRUE(host().MisCompares().empty());
    for (unsigned long page : {0ul, 1ul, 5ul}) {
        SCOPED_TRACE(page);
        const PageData p = Page(1, page);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_TRUE(p.bytes[1].empty());
        EXPECT_TRUE(p.bytes[3].empty());
        EXPECT_FALSE(p.bytes[0].empty());
        EXPECT_FALSE(p.bytes[2].empty());
    }
    EXPECT_EQ(Page(1, 5).bytes[0], ImagePageBytes(1, 5));
    EXPECT_FALSE(Page(0, 0).bytes[1].empty());
    Destroy();
    host().RemoveFeature("ICERA: Max BB in Header Area");
    ASSERT_NE(Build(Id()), nullptr);
    EXPECT_EQ(scheme()->BBMDisturbBlankCheck(), 0);
}

// Table style: page 1 of each header copy. The bitmaps the scheme wrote
// read back into each socket's bits, only once every copy checked; bits
// past the device's blocks are left out; a page whose code does not match
// ends the read, and the table is not taken.
TEST_P(Icera, ReadsTheBitmapsBack)
{
    SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 2044; // not a multiple of 8
    for (bool x16 : {false, true}) {
        SCOPED_TRACE(x16);
        if (x16) {
            g.bus_width = 16;
            g.main_words = 1024;
            g.spare_words = 64;
        }
        ASSERT_NE(Build(Id(), g), nullptr);
        BadBlockMgr* s = scheme();
        EXPECT_EQ(s->BB_QueryStyle(), 2);
        EXPECT_EQ(s->BB_TableGetNumPages(), 4);
        int page = -1, blk = -1;
        EXPECT_EQ(s->BB_TableQueryPage(3, page, blk), 1);
        EXPECT_EQ(blk, 3);
        EXPECT_EQ(page, 1);
        EXPECT_EQ(s->BB_TableQueryPage(4, page, blk), 0);

        const SocketBadBlocks bad = {{{5, 2043}, {}, {100, 101, 1999}, {8}}};
        EXPECT_FALSE(ReportScan(bad));
        std::array<Bytes, 4> written;
        for (int k = 0; k < 4; ++k)
            written[size_t(k)] = Page(0, 1).bytes[size_t(k)];
        // Bits for blocks 2044-2047 on socket index 1.
        const IceraLayout layout{2048, Bch4(), x16};
        Bytes past = bbt_pages::IceraBitmapPage(2176, {2044, 2045, 2046, 2047, 7}, layout);
        auto c0 = Cells(written[0], x16), c1 = Cells(past, x16), c2 = Cells(written[2], x16),
             c3 = Cells(written[3], x16);
        unsigned short* pages[4] = {c0.data(), c1.data(), c2.data(), c3.data()};

        EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
        std::vector<unsigned char> info(2044, 0xEE);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 0) << i;
            EXPECT_EQ(s->BB_TableAnalyzeResult(i, pages), 1) << i;
        }
        ASSERT_EQ(s->BB_GetBadBlockInfo(info.data()), 1);
        std::vector<unsigned char> expected(2044, 0);
        expected[5] = expected[2043] = 0x1;
        expected[7] = 0x2;
        expected[100] = expected[101] = expected[1999] = 0x4;
        expected[8] = 0x8;
        EXPECT_EQ(info, expected);

        // One flipped bit on one socket.
        s->BB_InitialHandleBBMark();
        c2[40] ^= 0x1;
        EXPECT_EQ(s->BB_TableAnalyzeResult(0, pages), 0);
        EXPECT_TRUE(Logged("BB_TableAnalyzeResult ECC mismatch!\n"));
        EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 0);
        Destroy();
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, Icera, ::testing::Values(152u, 240u),
                         [](const auto& info) { return "Id" + std::to_string(info.param); });
