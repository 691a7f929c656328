// The UBI image-header schemes (282, 260, 250, 253): the header and its
// refusals, the data and blank blocks of each partition on each socket, the
// erase-counter pages (checked against the headers ubinize writes), the
// blank-block decisions, the boot record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReservedAreaFixture.h"
#include "UbiImage.h"
#include "bbm/codes/SectorSpareBch.h"
#include "bbm/schemes/reserved_area/ReservedAreaCodes.h"
#include "bbm/schemes/reserved_area/UbiScheme.h"
#include "support/VectorFile.h"

namespace {

constexpr unsigned long kNone = 0xFFFFFFFFul;
using Bytes = std::vector<uint8_t>;
using ubi_image::Layout;
using ubi_image::Record;

// The Parts' example: a plain partition of 10 data blocks on 10..29 and a
// UBI partition of 50 on 40..139.
Layout Example()
{
    Layout l;
    l.count = 2;
    l.records = {{0, 10, 10, 20, false}, {10, 50, 40, 100, true}};
    Bytes ec(2176, 0xFF);
    for (size_t i = 0; i < 64; ++i)
        ec[i] = uint8_t(0xE0 + i);
    l.ec_pages[1] = ec;
    return l;
}

class Ubi : public ReservedAreaTest {
protected:
    UbiScheme* BuildUbi(uint32_t id, const Layout& l, SchemeGeometry g = Device())
    {
        m_layout = l;
        host().SetImageReader([this](uint64_t offset, uint8_t* out, size_t count) {
            ubi_image::Read(m_layout, offset, out, count);
        }, ubi_image::Size(m_layout));
        return static_cast<UbiScheme*>(BuildOn(id, g));
    }
    // What the scheme hands socket index s for (blk, page), over a window
    // of that image page.
    Handed HandUbi(uint32_t blk, uint32_t page)
    {
        Bytes window = ubi_image::Page(m_layout, blk, page);
        ImagePageInfo ipi = PageWindow(window, (uint64_t{blk} * 64 + page) * m_page_bytes);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        unsigned char* data[4] = {};
        scheme()->PageDataGet(blk, page, mode, data, ipi);
        Handed h{mode, {}, true};
        for (int s = 0; s < 4; ++s) {
            const unsigned char* p = data[mode == BadBlockMgr::DATA_MODE_COMMON ? 0 : s];
            if (p)
                h.pages[size_t(s)].assign(p, p + m_page_bytes);
            h.image = h.image && p == window.data();
        }
        return h;
    }
    Layout m_layout;
};

TEST_F(Ubi, MapsDataThenBlankBlocksOfEachPartition)
{
    UbiScheme* u = BuildUbi(282, Example());
    EXPECT_EQ(u->m_tot_real_img_blks, 61u);
    EXPECT_EQ(u->m_tot_img_blks, 111u);
    EXPECT_EQ(u->NumBlocksProgGet(), 2048u);
    std::vector<uint32_t> left_out = {0};
    for (uint32_t b = 111; b < 2048; ++b)
        left_out.push_back(b);
    EXPECT_EQ(Deselected(2048), left_out);

    ASSERT_FALSE(ReportScan({{{}, {45, 46}, {}, {}}}));
    struct Expect {
        uint32_t logical;
        unsigned long socket0, socket1;
    };
    for (const Expect& e : {Expect{1, 10, 10}, Expect{10, 19, 19}, Expect{11, 40, 40}, Expect{15, 44, 44},
                            Expect{16, 45, 47}, Expect{60, 89, 91}, Expect{61, 90, 92}, Expect{108, 137, 139},
                            Expect{109, 138, kNone}, Expect{110, 139, kNone}, Expect{111, kNone, kNone}}) {
        EXPECT_EQ(Translate(e.logical)[0], e.socket0) << e.logical;
        EXPECT_EQ(Translate(e.logical)[1], e.socket1) << e.logical;
    }
    // A blank block: the erase-counter page of image page 2 of block 0 in
    // page 0, nothing in the others; none on a socket without its block.
    const Handed blank = HandUbi(109, 0);
    ASSERT_EQ(blank.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(blank.pages[0], m_layout.ec_pages[1]);
    EXPECT_TRUE(blank.pages[1].empty());
    const Handed rest = HandUbi(61, 1);
    for (int s = 0; s < 4; ++s)
        EXPECT_TRUE(rest.pages[size_t(s)].empty());
    EXPECT_TRUE(HandUbi(60, 3).image);
}

// A socket with more bad blocks in a partition than its spare blocks is
// rejected with the partition's line; its data never run into the next
// partition's blocks.
TEST_F(Ubi, RejectsASocketShortOfBlocksAndKeepsItsDataInsideThePartition)
{
    BuildUbi(282, Example(), Device(2048, 60));
    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
    ASSERT_FALSE(ReportScan({{BlockRun(40, 51), BlockRun(11, 11), {}, {}}}));
    EXPECT_TRUE(Logged("Not enough blocks in partition 1 on SKT 4 \n"));
    EXPECT_TRUE(Logged("Not enough blocks in partition 0 on SKT 3 \n"));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x01, 0x02}));
    EXPECT_EQ(Translate(1)[1], 10u);
    EXPECT_EQ(Translate(2)[1], 22u);
    EXPECT_EQ(Translate(9)[1], 29u);
    // The last data blocks would lie past the partitions' ends: they have none.
    EXPECT_EQ(Translate(10)[1], kNone);
    EXPECT_EQ(Translate(59)[0], 139u);
    EXPECT_EQ(Translate(60)[0], kNone);
    RefuseReports();
    EXPECT_TRUE(ReportScan({{{}, BlockRun(11, 11), {}, {}}}));
}

// An image too short for the blank range: the range is cut at its end and
// block 0 takes its place, on the device's last block where there are no
// bad blocks.
TEST_F(Ubi, CutsTheBlankRangeAtTheImagesEnd)
{
    SchemeGeometry g = Device();
    g.img_blocks = 100;
    Layout l = Example();
    l.blocks = 100;
    UbiScheme* u = BuildUbi(282, l, g);
    EXPECT_EQ(u->m_img_clamped, 1);
    EXPECT_TRUE(host().Selected(1, 0));
    ASSERT_FALSE(ReportScan({{{}, {5}, {}, {}}}));
    EXPECT_EQ(Translate(0)[0], 2047u);
    EXPECT_EQ(Translate(0)[1], kNone);
    const Handed first = HandUbi(0, 0);
    ASSERT_EQ(first.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(first.pages[0], m_layout.ec_pages[1]);
    EXPECT_TRUE(first.pages[1].empty());
    EXPECT_TRUE(HandUbi(0, 1).pages[0].empty());
    EXPECT_EQ(Translate(99)[0], 128u);
}

// On a 16-bit device the records are stored with the bytes of every 16-bit
// unit exchanged.
TEST_F(Ubi, ReadsSixteenBitRecords)
{
    SchemeGeometry g = Device();
    g.main_words = 1024;
    g.spare_words = 64;
    g.bus_width = 16;
    Layout l = Example();
    l.swap16 = true;
    UbiScheme* u = BuildUbi(282, l, g);
    EXPECT_EQ(u->m_ubi_part[1].PStart, 40u);
    EXPECT_EQ(u->m_tot_img_blks, 111u);
}

struct HeaderCase {
    const char* name;
    uint32_t count;
    std::vector<Record> records;
    uint32_t code;
    std::string message;
};

TEST_F(Ubi, RefusesHeadersItCannotMap)
{
    const HeaderCase cases[] = {
        {"no partition", 0, {}, 553, "Image Error: Number of Partitions set to 0."},
        {"16 partitions", 16, {{0, 1, 0, 1, false}}, 553, "Image Error: Number of Partitions 16 exceeds the 15 records."},
        {"more data than blocks", 1, {{0, 21, 10, 20, false}}, 553,
         "Image Error: Partition 0 holds 21 data blocks in 20 blocks."},
        {"data past the image", 1, {{2040, 10, 0, 20, false}}, 553,
         "Image Error: Partition 0 data blocks 2041 to 2050 lie past the image's 2048 blocks."},
        {"blocks past the device", 1, {{0, 10, 2040, 20, false}}, 553,
         "Image Error: Partition 0 blocks 2040 to 2059 lie past the device's 2048 blocks."},
        {"data after an empty partition", 3, {{0, 10, 10, 20, false}, {10, 0, 40, 10, true}, {10, 5, 60, 10, false}},
         553, "Image Error: Partition 2 follows the empty partition 1."},
        {"blank range to the image's end", 1, {{0, 10, 1, 2047, true}}, 32, "assert failed: dwEnd < m_img_blocks"},
        // The blank blocks follow the data blocks' count: data lying past it
        // would share logical blocks with them, data on data with another
        // partition.
        {"data apart from the others", 2, {{0, 10, 10, 20, false}, {12, 5, 40, 10, true}}, 553,
         "Image Error: Partition 1 data blocks 13 to 17 lie past the 15 data blocks."},
        {"data over another's", 2, {{0, 10, 10, 20, false}, {5, 10, 40, 20, true}}, 553,
         "Image Error: Partition 1 data blocks 6 to 15 overlap those of partition 0."},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Destroy();
        Layout l;
        l.count = c.count;
        l.records = c.records;
        const auto e = Raised([&] { BuildUbi(260, l); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, c.code);
        EXPECT_EQ(e->message, c.message);
        EXPECT_EQ(e->file, "..\\BBMgr_H4XX_UBIFS");
    }
    // Each scheme's line for the empty count.
    for (const auto& [id, line] : {std::pair{282u, 263}, std::pair{260u, 270}, std::pair{250u, 331},
                                   std::pair{253u, 359}}) {
        SCOPED_TRACE(id);
        Destroy();
        const auto e = Raised([&] { BuildUbi(id, Layout{}); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->line, line);
        EXPECT_EQ(e->message, "Image Error: Number of Partitions set to 0.");
    }
}

// A UBI data block whose page 0 is erased in the image becomes an erased UBI
// block; one whose page 5 alone is erased keeps the image; a blank block
// whose page 0 holds data is not written.
TEST_F(Ubi, DecidesBlankBlocksFromTheirPageZero)
{
    Layout l = Example();
    l.erased = {{20, 0}, {25, 5}};
    for (uint32_t p = 0; p < 64; ++p)
        l.erased.insert({62, p});
    l.blocks = 2048;
    BuildUbi(260, l);
    ASSERT_FALSE(ReportScan({}));
    const Handed first = HandUbi(20, 0);
    EXPECT_EQ(first.pages[0], m_layout.ec_pages[1]);
    for (uint32_t p : {1u, 2u, 63u})
        EXPECT_TRUE(HandUbi(20, p).pages[0].empty()) << p;
    for (uint32_t p : {0u, 4u, 5u, 6u})
        EXPECT_TRUE(HandUbi(25, p).image) << p;
    // Blank block 61 holds data in the image (the partition's blank range
    // starts behind the data): nothing of it is written.
    EXPECT_TRUE(HandUbi(61, 0).pages[0].empty());
    // Blank block 62 is erased in the image: its erase-counter page.
    EXPECT_EQ(HandUbi(62, 0).pages[2], m_layout.ec_pages[1]);
    // The plain partition's blocks are the image's, erased or not.
    EXPECT_TRUE(HandUbi(5, 0).image);
}

// 250 and 253 build the erase-counter page from the partition's own
// sequence number: 253 in the header's order, 250 with its words reversed;
// both equal what ubinize writes. 260 and 282 copy the header block's page.
TEST_F(Ubi, ErasedCounterPagesEqualUbinizes)
{
    const auto rows = ReadVectorFile("ubinize_ec_headers.txt");
    std::map<std::string, Bytes> ubinize;
    for (const auto& row : rows)
        ubinize[row[0]] = HexBytes(row[1]);
    auto reversed_words = [](Bytes b) {
        for (size_t k = 0; k + 3 < b.size(); k += 4) {
            std::swap(b[k], b[k + 3]);
            std::swap(b[k + 1], b[k + 2]);
        }
        return b;
    };
    struct Case {
        uint32_t id;
        uint8_t seq[4];
        Bytes header;
    };
    const Case cases[] = {
        {253, {0x12, 0x34, 0x56, 0x78}, ubinize.at("12345678")},
        {250, {0x12, 0x34, 0x56, 0x78}, reversed_words(ubinize.at("78563412"))},
        {250, {0x12, 0x34, 0x34, 0x12}, reversed_words(ubinize.at("12343412"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Destroy();
        Layout l = Example();
        std::copy(c.seq, c.seq + 4, l.seq);
        UbiScheme* u = BuildUbi(c.id, l);
        const uint8_t* page = u->m_EcPage_p[1];
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Bytes(page, page + 64), c.header);
        EXPECT_EQ(Bytes(page + 24, page + 28), Bytes(c.seq, c.seq + 4));
        EXPECT_EQ(Bytes(page + 64, page + 2048), Bytes(1984, 0xFF));
        Bytes spare(page + 2048, page + 2176);
        Bytes want(128, 0xFF);
        for (int q = 0; q < 4; ++q) {
            if (c.id == 250) {
                SectorBchGf14T4(page + 512 * q, want.data() + 16 * q);
            } else {
                Bytes sector(page + 512 * q, page + 512 * (q + 1));
                reverse_bytes(sector.data());
                ReversedSectorBch8(sector.data(), want.data() + 12 + 13 * q);
            }
        }
        EXPECT_EQ(spare, want);
        EXPECT_EQ(u->m_EcPage_p[0], nullptr);
    }
    for (uint32_t id : {260u, 282u}) {
        SCOPED_TRACE(id);
        Destroy();
        Layout l = Example();
        Bytes ec(2176, 0xFF);
        const Bytes& h = ubinize.at("12345678");
        std::copy(h.begin(), h.end(), ec.begin());
        l.ec_pages[1] = ec;
        UbiScheme* u = BuildUbi(id, l);
        EXPECT_EQ(Bytes(u->m_EcPage_p[1], u->m_EcPage_p[1] + 2176), ec);
    }
}

// 253's boot record in page 0 of block 0, per socket: the second record's
// start (8) plus the socket's bad blocks below it, in pages; the device's
// size at 48.
TEST_F(Ubi, BootRecordCountsTheBadBlocksBeforeTheSecondPartition)
{
    Layout l;
    l.count = 2;
    l.records = {{0, 4, 1, 6, false}, {4, 10, 8, 20, true}};
    Bytes ec(2176, 0xFF);
    l.ec_pages[1] = ec;
    UbiScheme* u = BuildUbi(253, l);
    EXPECT_FALSE(host().Selected(1, 1));
    EXPECT_TRUE(host().Selected(1, 0));
    EXPECT_TRUE(host().Selected(1, 100));
    ASSERT_FALSE(ReportScan({{{3, 20}, {}, {}, {}}}));
    EXPECT_EQ(Translate(0), (std::array<unsigned long, 4>{0, 0, 0, 0}));
    const Handed h = HandUbi(0, 0);
    ASSERT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    const Bytes fixed = {0x53, 0x34, 0x35, 0x33, 0x1F, 0x0B, 0x0E, 0x0E, 0x0F, 0x0E, 0x00, 0x00,
                         0x33, 0x00, 0x00, 0x00, 0x05, 0x03, 0x03, 0x01, 0x40, 0x40, 0x01, 0x01};
    for (int s = 0; s < 2; ++s) {
        const Bytes& page = h.pages[size_t(s)];
        EXPECT_EQ(Slice(page, 0, 24), fixed);
        EXPECT_EQ(Le32(page, 24), s == 0 ? 0x240u : 0x200u);
        EXPECT_EQ(Le32(page, 28), 0u);
        EXPECT_EQ(Slice(page, 32, 16), Bytes(16, 0xFF));
        EXPECT_EQ(Slice(page, 48, 4), (Bytes{0x00, 0x08, 0x00, 0x00}));
        EXPECT_EQ(Slice(page, 52, 2048 - 52), Bytes(2048 - 52, 0xFF));
        Bytes sector(page.begin(), page.begin() + 512);
        reverse_bytes(sector.data());
        Bytes code(13);
        ReversedSectorBch8(sector.data(), code.data());
        EXPECT_EQ(Slice(page, 2048 + 12, 13), code);
    }
    EXPECT_TRUE(HandUbi(0, 1).pages[0].empty());
    // A block past the partitions stays in the job without a block or data.
    EXPECT_EQ(Translate(100)[0], kNone);
    EXPECT_TRUE(HandUbi(100, 0).pages[3].empty());
    EXPECT_EQ(u->m_tot_img_blks, 1u + 14 + 10);
    Destroy();

    const auto e = Raised([&] {
        BuildUbi(253, l, Device(3000, 40));
        ReportScan({});
    });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->line, 705);
    EXPECT_EQ(e->message, "Number of Block Error: Number of block exceeded the range.");
}

} // namespace
