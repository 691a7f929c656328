// "Skip SG BBT MPF V2" (272): the table pages in the two-sector BCH form,
// pages 2 and 3 of the table blocks repeating 0 and 1, the QMP job list, the
// table read back at power-up (which sockets take which copy, which blocks
// a table names, a gang of fresh and programmed devices), and what it
// refuses.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "SgBbtFixture.h"
#include "support/VectorFile.h"

namespace {

class SgBbtV2 : public SgBbtTest {
protected:
    void SetUp() override
    {
        SgBbtTest::SetUp();
        SetSgTable({{0, 99, 90}, {100, 2045, 1900}});
    }

    // BB_TableAnalyzeResult(i) over one page per socket index, one value a
    // page byte as the engine reads them; an empty page reads erased.
    int Analyze(int i, const std::array<Bytes, 4>& pages)
    {
        std::array<std::vector<unsigned short>, 4> values;
        unsigned short* data[4] = {};
        for (int s = 0; s < 4; ++s) {
            const Bytes& p = pages[size_t(s)];
            values[size_t(s)].assign(scheme()->m_page_sz_words, 0xFF);
            for (size_t k = 0; k < p.size() && k < values[size_t(s)].size(); ++k)
                values[size_t(s)][k] = p[k];
            data[s] = values[size_t(s)].data();
        }
        return scheme()->BB_TableAnalyzeResult(i, data);
    }
    // The four table pages of a scan, then BB_GetBadBlockInfo; the info
    // array, empty when it answered false.
    Bytes ReadBack(const std::array<std::array<std::vector<uint8_t>, 4>, 4>& pages)
    {
        scheme()->BB_InitialHandleBBMark();
        for (int i = 0; i < 4; ++i) {
            int page = -1, blk = -1;
            EXPECT_EQ(scheme()->BB_TableQueryPage(i, page, blk), 1);
            EXPECT_EQ(blk, static_cast<int>(scheme()->m_dev_blocks) - 1 - i / 2);
            EXPECT_EQ(page, i % 2);
            Analyze(i, pages[size_t(i)]);
        }
        Bytes info(scheme()->m_dev_blocks, 0);
        if (!scheme()->BB_GetBadBlockInfo(info.data()))
            return {};
        return info;
    }
};

using Bytes = std::vector<uint8_t>;
using Scan = std::array<std::array<Bytes, 4>, 4>; // per table page i, per socket index

Bytes Slice(const Bytes& b, size_t from, size_t to)
{
    return Bytes(b.begin() + ptrdiff_t(from), b.begin() + ptrdiff_t(to));
}

} // namespace

// The four pages of each socket in the two-sector form byte for byte, pages
// 2 and 3 of a table block repeating pages 0 and 1, the header's table
// length 512 for 2,048 blocks; the parity of an erased kilobyte is the
// reference vector's. Its byte 16 lands on spare byte 48, the mark byte of
// the scheme's scan.
TEST_F(SgBbtV2, WritesItsPagesInTheTwoSectorForm)
{
    ASSERT_NE(Build(272), nullptr);
    EXPECT_FALSE(ReportScan({{{}, {}, {5, 2047}, {}}}));
    const SgPageForm f = SgPageForm::V2();
    EXPECT_EQ(Translate(2047)[2], 2046u);
    EXPECT_EQ(Translate(2046)[2], 2045u);
    for (int s : {0, 2}) {
        SCOPED_TRACE(s);
        const std::vector<uint32_t> bad = s == 2 ? std::vector<uint32_t>{5, 2047} : std::vector<uint32_t>{};
        const uint32_t count = static_cast<uint32_t>(bad.size());
        for (uint32_t page : {0u, 2u}) {
            EXPECT_EQ(Page(2047, page, s), SgHeaderPage(f, 0, count)) << page;
            EXPECT_EQ(Page(2047, page + 1, s), SgTablePage(f, bad)) << page;
            EXPECT_EQ(Page(2046, page, s), SgHeaderPage(f, 1, count)) << page;
            EXPECT_EQ(Page(2046, page + 1, s), SgTablePage(f, bad)) << page;
        }
    }
    EXPECT_FALSE(GeneratedPage(2047, 4));
    EXPECT_FALSE(GeneratedPage(2045, 0));

    const Bytes header = Page(2047, 0, 0);
    EXPECT_EQ(Slice(header, 8, 20), (Bytes{0, 0, 0, 0, 0x00, 0x02, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Slice(header, 20, 64), Bytes(44, 0x00));
    EXPECT_EQ(Slice(header, 2112, 2176), Bytes(64, 0xFF));
    Bytes erased_parity;
    for (const auto& row : ReadVectorFile("bch_gf14_t18_1k.txt"))
        if (HexBytes(row[0]) == Bytes(1024, 0xFF))
            erased_parity = HexBytes(row[1]);
    ASSERT_EQ(erased_parity.size(), 32u);
    EXPECT_EQ(Slice(header, 2080, 2112), erased_parity);
    EXPECT_EQ(Slice(Page(2046, 1, 2), 2080, 2112), erased_parity);
    EXPECT_EQ(header[2048 + 48], 0xEF);
}

// Bottom-filled partitions: the QMP rule from slot 16 down, a commit after
// each slot, then the table blocks in; a table the rule cannot take is
// refused.
TEST_F(SgBbtV2, LeavesOutWhatThePartitionsDataDoNotHold)
{
    SetSgTable({{0, 99, 90}, {100, 199, 50}});
    const size_t commits = host().SectorCommits().size();
    ASSERT_NE(Build(272), nullptr);
    EXPECT_EQ(Deselected(), Concat({Range(90, 99), Range(150, 2045)}));
    EXPECT_EQ(host().SectorCommits().size() - commits, 17u);
    Destroy();

    SetSgTable({{100, 199, 50}, {0, 99, 90}});
    const auto e = Raised([&] { Build(272); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "QMP Partition 2 starts inside the data of partition 1.");
}

// The table must fit one main area, and the two-sector form a page.
TEST_F(SgBbtV2, RefusesTablesItCannotWrite)
{
    SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 8196;
    auto e = Raised([&] { Build(272, g); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    const std::string line = "Current only support BBT 1 page,Device block is 8196, page main area size is 2048\n";
    EXPECT_EQ(e->message, line);
    EXPECT_TRUE(Logged(line));
    Destroy();

    e = Raised([&] { Build(272, Geometry(8, 2048, 32)); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Page of 2080 bytes cannot hold the two-sector table form of 2112 bytes");
}

// Which copy each socket takes, and what a table names. Socket index 0: BBT0
// with 0xFC in byte 1 (block 4 alone) and its own table block listed.
// Index 1: no BBT0 header (a bad block reads 0x00), BBT1 naming block 9.
// Index 2: table pages without their headers, taken for no table: a fresh
// device beside programmed ones, rejected. Index 3: an erased BBT0 table
// behind its header, and a BBT1 that is never analysed.
TEST_F(SgBbtV2, ReadsBackTheFirstTableBehindItsOwnHeader)
{
    ASSERT_NE(Build(272), nullptr);
    const Bytes header = SgHeaderPage(SgPageForm::V2(), 0, 0);
    const Bytes zeros(2176, 0x00);
    Bytes t0(2176, 0xFF);
    t0[1] = 0xFC;
    t0[511] = 0x3F;
    const Bytes t1 = SgTablePage(SgPageForm::V2(), {9});
    const Bytes marked = SgTablePage(SgPageForm::V2(), {20, 21});
    Scan scan;
    scan[0] = {header, zeros, {}, header};
    scan[1] = {t0, zeros, marked, {}};
    scan[2] = {Bytes{}, header, {}, header};
    scan[3] = {Bytes{}, t1, marked, marked};
    const Bytes info = ReadBack(scan);
    ASSERT_EQ(info.size(), 2048u);
    for (uint32_t b = 0; b < 2048; ++b) {
        uint8_t expected = 0;
        if (b == 4 || b == 2047)
            expected = 0x1;
        else if (b == 9)
            expected = 0x2;
        EXPECT_EQ(info[b], expected) << "block " << b;
    }
    const auto& reports = host().MisCompares();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(reports[0].socket_mask, 0x4);
    EXPECT_EQ(reports[0].address, 0x4242u);
    EXPECT_EQ(reports[0].data, 1u);
    EXPECT_TRUE(Logged("Fresh and Reprogram devices are mixed 3"));

    // A refused rejection stops the job at the reports that follow.
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    Scan one;
    one[0] = {header, Bytes{}, {}, {}};
    one[1] = {t0, Bytes{}, {}, {}};
    EXPECT_FALSE(ReadBack(one).empty());
    EXPECT_TRUE(ReportScan({{{4}, {}, {}, {}}}));
}

// No table on any socket: no information, the engine's fall-back decides.
TEST_F(SgBbtV2, AnswersNothingWhenNoSocketHasATable)
{
    ASSERT_NE(Build(272), nullptr);
    EXPECT_TRUE(ReadBack({}).empty());
    EXPECT_TRUE(host().MisCompares().empty());
}

// On 8,192 blocks the table's second kilobyte lies behind the first one's
// parity: a table the scheme wrote reads back whole.
TEST_F(SgBbtV2, ReadsTheSecondKilobyteOfALargeTable)
{
    SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 8192;
    host().SetSectorCount(8192);
    ASSERT_NE(Build(272, g), nullptr);
    EXPECT_FALSE(ReportScan({{{3, 5000, 8191}, {}, {}, {}}}));
    const Bytes header = Page(8191, 0, 0);
    const Bytes table = Page(8191, 1, 0);
    EXPECT_EQ(Slice(header, 12, 16), (Bytes{0x00, 0x08, 0, 0}));
    EXPECT_EQ(table[1024 + 32 + 226], 0xFC); // blocks 5000 to 5003 in table byte 1250
    Scan scan;
    scan[0] = {header, header, header, header};
    scan[1] = {table, table, table, table};
    const Bytes info = ReadBack(scan);
    ASSERT_EQ(info.size(), 8192u);
    for (uint32_t b = 0; b < 8192; ++b)
        ASSERT_EQ(info[b], (b == 3 || b == 5000 || b == 8191) ? 0xF : 0) << "block " << b;
}

// On a 16-bit bus the scan gives one value a bus word, as the engine sent
// it, high byte first from the page: the tables written there are found
// again (socket index 1's bad blocks 5 and 6).
TEST_F(SgBbtV2, ReadsItsOwnTablesBackOnA16BitBus)
{
    host().SetWorkSpaceSize(16 * 4224);
    ASSERT_NE(Build(272, Geometry(16, 2048, 64)), nullptr);
    EXPECT_FALSE(ReportScan({{{}, {5, 6}, {}, {}}}));
    scheme()->BB_InitialHandleBBMark();
    for (int i = 0; i < 2; ++i) {
        std::array<std::vector<unsigned short>, 4> words;
        unsigned short* data[4] = {};
        for (int s = 0; s < 4; ++s) {
            const Bytes page = Page(2047, static_cast<unsigned long>(i), s);
            ASSERT_EQ(page.size(), 4224u);
            for (size_t w = 0; w + 1 < page.size(); w += 2)
                words[size_t(s)].push_back(uint16_t(page[w] << 8 | page[w + 1]));
            data[s] = words[size_t(s)].data();
        }
        EXPECT_EQ(scheme()->BB_TableAnalyzeResult(i, data), 1);
    }
    Bytes info(2048, 0xEE);
    ASSERT_TRUE(scheme()->BB_GetBadBlockInfo(info.data()));
    for (uint32_t b = 0; b < 2048; ++b)
        ASSERT_EQ(info[b], (b == 5 || b == 6) ? 0x2 : 0) << "block " << b;
    EXPECT_TRUE(host().MisCompares().empty());
}
