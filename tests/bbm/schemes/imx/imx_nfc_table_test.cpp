// The i.MX35 and i.MX25 controller-table schemes (220, 252) one operation at
// a time: each socket's main and mirror table page byte for byte, the pages
// around them, the pre-program block, the sizes they refuse, the 16-bit
// bus, and the tables read back at a scan.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/schemes/imx/ImxCodes.h"
#include "bbm/schemes/imx/ImxNfcTable.h"
#include "support/ImxSchemeFixture.h"
#include "support/ImxTablePages.h"
#include "support/SchemeChecks.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace imx_pages;

class ImxNfc : public ImxSchemeTest {
protected:
    // Partition 1 blocks 0-1999, partition 2 the table area 2040-2047.
    BadBlockMgr* BuildTable(uint32_t id, const SchemeGeometry& g = {}, uint32_t bbt = 0)
    {
        const uint32_t top = g.dev_blocks - 1;
        host().SetSectorCount(g.dev_blocks);
        SetTable({{0, 1999, 1990}, {top - 7, top, 2}});
        host().SetFeature("BBT Enabled", bbt);
        return Build(id, g);
    }
    ImxNfcTable* Nfc() { return dynamic_cast<ImxNfcTable*>(scheme()); }
};

// Socket index 2 takes no part in the job.
class ImxNfcThreeSockets : public ImxNfc {
protected:
    sim::ProgrammerConfig Config() const override
    {
        sim::ProgrammerConfig c;
        c.active_dut_mask = 0xB;
        return c;
    }
};

} // namespace

// 220: page 0 of the last two blocks per active socket; the table's bits at
// byte b / 4, the signature at 512, the parity of all four sectors (an
// erased sector's is FF x 9), bytes 2,112 on erased; a socket out of the job
// keeps the image page; every other page is the image's.
TEST_F(ImxNfcThreeSockets, TheI35TablePagesByteForByte)
{
    ASSERT_NE(BuildTable(220), nullptr);
    EXPECT_TRUE(LoggedPrefix("BBMgr_GMPF_NFC_BBT_ECC was built on "));
    EXPECT_FALSE(ReportScan({{{}, {5, 2047}, {}, {0x7F1}}}));
    for (unsigned long blk : {2047ul, 2046ul}) {
        SCOPED_TRACE(blk);
        const bool mirror = blk == 2046;
        host().ClearEventLog();
        const PageData p = Page(blk, 0);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(p.bytes[0], NfcTablePage(2176, {}, mirror, {0, 1, 2, 3}));
        EXPECT_EQ(p.bytes[1], NfcTablePage(2176, {5, 2047}, mirror, {0, 1, 2, 3}));
        EXPECT_EQ(p.bytes[1][1], 0xF3);
        EXPECT_EQ(p.bytes[1][511], 0x3F);
        EXPECT_TRUE(p.image[2]);
        EXPECT_EQ(p.bytes[3], NfcTablePage(2176, {0x7F1}, mirror, {0, 1, 2, 3}));
        for (uint32_t at : {1047u, 1575u, 2103u})
            EXPECT_EQ(Bytes(p.bytes[3].begin() + at, p.bytes[3].begin() + at + 9), Bytes(9, 0xFF)) << at;
        EXPECT_EQ(Bytes(p.bytes[3].begin() + 2112, p.bytes[3].end()), Bytes(64, 0xFF));
        EXPECT_EQ(Bytes(p.bytes[0].begin() + 512, p.bytes[0].begin() + 519),
                  (Bytes{uint8_t(mirror ? '1' : 'B'), uint8_t(mirror ? 't' : 'b'), uint8_t(mirror ? 'b' : 't'),
                         uint8_t(mirror ? 'B' : '0'), 0x01, 0xFF, 0xFF}));
        // The code's check against the known results, and sector 0's parity.
        EXPECT_EQ(LinesWith(host().EventLog(), "ecc-SanityChk").size(), 3u);
        EXPECT_EQ(LinesWith(host().EventLog(), "ecc-tbl0Check").size(), 3u);
        EXPECT_TRUE(LinesWith(host().EventLog(), "ecc-tbl1Check").empty());
        EXPECT_EQ(LinesWith(host().EventLog(), "Added BB-TABLE in image.bin " + std::to_string(blk) + " 0 ").size(),
                  1u);
    }
    for (auto [blk, page] : {std::pair{2047ul, 1ul}, std::pair{2046ul, 63ul}, std::pair{100ul, 0ul}}) {
        const PageData p = Page(blk, page);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_EQ(p.bytes[0], Image(uint32_t(blk), uint32_t(page)));
    }
    // The two known results are the codes of an empty main and mirror
    // table's sector 0.
    for (bool mirror : {false, true}) {
        const Bytes empty = NfcTablePage(2176, {}, mirror, {});
        unsigned char code[9];
        ComputeNFC_ECC_IMX35(empty.data(), code, 0);
        const uint8_t* known = mirror ? ImxNfcTable::kMirrorCheck : ImxNfcTable::kMainCheck;
        EXPECT_EQ(Bytes(code, code + 9), Bytes(known, known + 9));
    }
}

// "BBT Enabled" other than 0 leaves the last two blocks to the image (and
// the table partition is mapped as the others).
TEST_F(ImxNfc, ANonzeroBbtEnabledLeavesTheBlocksToTheImage)
{
    for (uint32_t bbt : {1u, 5u}) {
        SCOPED_TRACE(bbt);
        ASSERT_NE(BuildTable(220, {}, bbt), nullptr);
        EXPECT_EQ(Nfc()->m_dwBbtEnabled, 1u);
        ReportScan({{{5}, {}, {}, {}}});
        const PageData p = Page(2047, 0);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_EQ(p.bytes[0], Image(2047, 0));
        EXPECT_EQ(scheme()->GetNumBlocksPreProg(), 0u);
        EXPECT_TRUE(host().Selected(1, 2040));
        Destroy();
    }
}

// 252: the table always; on this device (2,048 / 4 = 512) only sector 0 is
// coded; the later pages of the table blocks go out erased, and so does the
// page of a socket out of the job.
TEST_F(ImxNfcThreeSockets, TheI25TablePagesOnThisDevice)
{
    ASSERT_NE(BuildTable(252, {}, 1), nullptr);
    EXPECT_EQ(Nfc()->m_dwBbtEnabled, 0u);
    EXPECT_FALSE(ReportScan({{{}, {5, 2047}, {}, {}}}));
    const PageData p = Page(2047, 0);
    EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(p.bytes[1], NfcTablePage(2176, {5, 2047}, false, {0}));
    EXPECT_EQ(p.bytes[2], Bytes(2176, 0xFF));
    EXPECT_EQ(Page(2046, 0).bytes[0], NfcTablePage(2176, {}, true, {0}));
    for (unsigned long page : {1ul, 63ul}) {
        const PageData later = Page(2046, page);
        EXPECT_EQ(later.mode, BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_EQ(later.bytes[0], Bytes(2176, 0xFF));
    }
    EXPECT_TRUE(host().EventLog().end() ==
                std::find_if(host().EventLog().begin(), host().EventLog().end(),
                             [](const std::string& l) { return l.rfind("Added BB-TABLE", 0) == 0; }));
}

// 252 on 4,096 blocks: blocks above 2,047 land 16 bytes further and sector
// 1 is coded.
TEST_F(ImxNfc, TheI25TableOnFourThousandBlocks)
{
    SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 4096;
    ASSERT_NE(BuildTable(252, g), nullptr);
    EXPECT_FALSE(ReportScan({{{3000, 4095}, {}, {}, {}}}));
    const Bytes page = Page(4095, 0).bytes[0];
    EXPECT_EQ(page, NfcTablePage(2176, {3000, 4095}, false, {0, 1}));
    EXPECT_EQ(page[750 + 16], 0xFC);
    EXPECT_EQ(page[1023 + 16], 0x3F);
    EXPECT_NE(Bytes(page.begin() + 1047, page.begin() + 1056), Bytes(9, 0xFF));
}

// The pre-program block is the last logical block with each socket's
// physical block; 220 posts it.
TEST_F(ImxNfc, ThePreProgramBlockIsTheTableBlockOnEachSocket)
{
    host().SetFeature("Debug Messages in Eventlog", 2);
    for (uint32_t id : {220u, 252u}) {
        SCOPED_TRACE(id);
        ASSERT_NE(BuildTable(id), nullptr);
        host().ClearEventLog();
        ReportScan({{{}, {2047}, {2046, 2047}, {3}}});
        // From debug level 2 on, the skipped partitions' maps are posted.
        EXPECT_TRUE(Logged("Relocating whole Partition Skt: 1 P: 0 StartP:    0 Map2:    0 EndP: 1999"));
        EXPECT_EQ(LinesWith(host().EventLog(), "Relocating whole Partition").size(), 4u);
        EXPECT_EQ(scheme()->GetNumBlocksPreProg(), 1u);
        host().ClearEventLog();
        unsigned long phys[4] = {};
        EXPECT_EQ(scheme()->GetPreProgBlock(0, phys), 2047);
        EXPECT_EQ(std::vector<unsigned long>(phys, phys + 4), (std::vector<unsigned long>{2047, 2046, 2045, 2047}));
        EXPECT_EQ(Logged("PreProgram (BB-table) Block # 2047 "), id == 220);
        Destroy();
    }
}

// Pages below 2,112 bytes are refused, and devices beyond what the table
// holds: 8,192 blocks for 220, 4,096 for 252.
TEST_F(ImxNfc, RefusesPagesAndDevicesTheTableCannotServe)
{
    SchemeGeometry small = SmallPageGeometry();
    SchemeGeometry wide220, wide252;
    wide220.dev_blocks = wide220.img_blocks = 8196;
    wide252.dev_blocks = wide252.img_blocks = 4100;
    const struct {
        uint32_t id;
        SchemeGeometry g;
        const char* message;
    } cases[] = {
        {220, small, "Page size of 528 bytes is too small for the bad block table of 2048 blocks (2112 bytes needed)"},
        {252, small, "Page size of 528 bytes is too small for the bad block table of 2048 blocks (2112 bytes needed)"},
        {220, wide220, "The bad block table holds at most 8192 blocks; the device has 8196"},
        {252, wide252, "The bad block table holds at most 4096 blocks; the device has 4100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto e = Raised([&] { BuildTable(c.id, c.g); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, c.message);
        Destroy();
    }
    // The table off, 220 takes them.
    EXPECT_FALSE(Raised([&] { BuildTable(220, small, 1); }));
    Destroy();
    SchemeGeometry g8192;
    g8192.dev_blocks = g8192.img_blocks = 8192;
    EXPECT_FALSE(Raised([&] { BuildTable(220, g8192); }));
}

// On a 16-bit bus 220 exchanges the byte pairs after the codes when job
// parameter 8 is 0 and not at all otherwise; 252 always, before the codes.
TEST_F(ImxNfc, TheByteOrderOfA16BitBus)
{
    const struct {
        uint32_t id;
        int order;
        bool before, after;
    } cases[] = {{220, 0, false, true}, {220, 1, false, false}, {252, 0, true, false}, {252, 1, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " order " + std::to_string(c.order));
        host().SetJobParam(8, c.order);
        ASSERT_NE(BuildTable(c.id, Geometry(16, 1024, 64)), nullptr);
        ReportScan({{{5, 100}, {}, {}, {}}});
        const std::vector<uint32_t> coded = c.id == 220 ? std::vector<uint32_t>{0, 1, 2, 3} : std::vector<uint32_t>{0};
        EXPECT_EQ(Page(2047, 0).bytes[0], NfcTablePage(2176, {5, 100}, false, coded, c.before, c.after));
        Destroy();
    }
}

namespace {

// The scan's page 0 of the last four blocks, as bus cells.
class ImxNfcReadBack : public ImxNfc {
protected:
    using Cells = std::vector<uint16_t>;
    // pages[s][i]: socket index s's page 0 of block m_dev_blocks - 4 + i
    // (empty: erased).
    int Scan(const std::array<std::array<Bytes, 4>, 4>& pages, std::vector<uint8_t>& info, bool wide = false)
    {
        BadBlockMgr* s = scheme();
        s->BB_InitialHandleBBMark();
        EXPECT_EQ(s->BB_TableGetNumPages(), 4);
        for (int i = 0; i < 4; ++i) {
            int page = -1, blk = -1;
            EXPECT_EQ(s->BB_TableQueryPage(i, page, blk), 1);
            EXPECT_EQ(blk, int(s->m_dev_blocks) - 4 + i);
            EXPECT_EQ(page, 0);
            std::array<Cells, 4> cells;
            unsigned short* data[4];
            for (int k = 0; k < 4; ++k) {
                const Bytes& bytes = pages[size_t(k)][size_t(i)].empty() ? Bytes(2176, 0xFF) : pages[size_t(k)][size_t(i)];
                if (wide) {
                    cells[size_t(k)].resize(bytes.size() / 2);
                    for (size_t w = 0; w < cells[size_t(k)].size(); ++w)
                        cells[size_t(k)][w] = static_cast<uint16_t>(bytes[2 * w] << 8 | bytes[2 * w + 1]);
                } else {
                    cells[size_t(k)].assign(bytes.begin(), bytes.end());
                }
                data[k] = cells[size_t(k)].data();
            }
            EXPECT_EQ(s->BB_TableAnalyzeResult(i, data), 1);
        }
        info.assign(s->m_dev_blocks, 0xEE);
        return s->BB_GetBadBlockInfo(info.data());
    }
};

} // namespace

// Each socket's bad blocks come from the first main copy found in page 0 of
// the last four blocks; a mirror copy is not looked for; a socket without a
// table is rejected when others have one.
TEST_F(ImxNfcReadBack, TakesEachSocketsBadBlocksFromItsMainTable)
{
    for (uint32_t id : {220u, 252u}) {
        SCOPED_TRACE(id);
        ASSERT_NE(BuildTable(id), nullptr);
        const std::vector<uint32_t> coded = {0};
        std::array<std::array<Bytes, 4>, 4> pages;
        pages[0][3] = NfcTablePage(2176, {5, 700}, false, coded);
        pages[0][2] = NfcTablePage(2176, {5, 700}, true, coded);
        pages[1][1] = NfcTablePage(2176, {2047, 33}, false, coded); // top block bad: the table one below
        pages[2][3] = NfcTablePage(2176, {9}, true, coded);         // a mirror alone
        pages[3][3] = NfcTablePage(2176, {}, false, coded);
        std::vector<uint8_t> info;
        const size_t reports = host().MisCompares().size();
        host().ClearEventLog();
        EXPECT_EQ(Scan(pages, info), 1);
        std::vector<uint8_t> expected(2048, 0);
        expected[5] = expected[700] = 0x1;
        expected[2047] = expected[33] = 0x2;
        EXPECT_EQ(info, expected);
        EXPECT_EQ(Nfc()->m_bTableFound[0], 2047u);
        EXPECT_EQ(Nfc()->m_bTableFound[1], 2045u);
        EXPECT_EQ(Nfc()->m_bTableFound[2], 0u);
        EXPECT_TRUE(Logged("BB-Signature found in device: 4  block: 2047  index: 3"));
        EXPECT_TRUE(Logged("GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#0 Blk#:7fc Psize:800"));
        ASSERT_EQ(host().MisCompares().size(), reports + 1);
        EXPECT_EQ(host().MisCompares().back().socket_mask, 0x4);
        EXPECT_EQ(host().MisCompares().back().address, 0x4242u);
        EXPECT_EQ(LinesWith(host().EventLog(), "Fresh and Reprogram"),
                  (std::vector<std::string>{"Fresh and Reprogram devices are mixed 3"}));
        // No table anywhere: no information.
        EXPECT_EQ(Scan({}, info), 0);
        // A host that refuses the rejection stops the job at the notification.
        host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
        EXPECT_EQ(Scan(pages, info), 1);
        EXPECT_TRUE(ReportScan({}));
        host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
        Destroy();
    }
}

// A table that marks its own block bad: the mark is not taken; at debug
// level 1 the table block leaves the erase and program lists, from level 2
// it is selected again.
TEST_F(ImxNfcReadBack, ABadMarkOnTheTablesOwnBlock)
{
    for (uint32_t level : {1u, 2u}) {
        SCOPED_TRACE(level);
        host().SetFeature("Debug Messages in Eventlog", level);
        ASSERT_NE(BuildTable(220), nullptr);
        std::array<std::array<Bytes, 4>, 4> pages;
        for (auto& p : pages)
            p[3] = NfcTablePage(2176, {2047, 12}, false, {0, 1, 2, 3});
        std::vector<uint8_t> info;
        const size_t sets = host().SectorSets().size();
        host().ClearEventLog();
        EXPECT_EQ(Scan(pages, info), 1);
        EXPECT_EQ(info[2047], 0);
        EXPECT_EQ(info[12], 0xF);
        const char* what = level == 1 ? "Disabling" : "Enabling";
        EXPECT_TRUE(Logged(std::string("BBmark found: s:4 b:2047 i:3 ofst:0, ") + what +
                           " Erase & Program for BBTABLE block."));
        for (int list : {0, 1})
            EXPECT_EQ(host().Selected(list, 2047), level != 1) << list;
        EXPECT_GT(host().SectorSets().size(), sets);
        Destroy();
    }
}

// A device whose block count is not a multiple of four: the pairs past its
// last block are not read; a 16-bit bus reads the pages in the order the
// writer exchanged them.
TEST_F(ImxNfcReadBack, ReadsOnlyTheDevicesBlocksAndTheByteOrderOfTheBus)
{
    SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 2045;
    ASSERT_NE(BuildTable(220, g), nullptr);
    Bytes page = NfcTablePage(2176, {2044, 17}, false, {0});
    page[511] = 0x00; // blocks 2044 .. 2047 all marked bad
    std::array<std::array<Bytes, 4>, 4> pages;
    pages[0][2] = page; // block 2043
    std::vector<uint8_t> info;
    EXPECT_EQ(Scan(pages, info), 1);
    ASSERT_EQ(info.size(), 2045u);
    EXPECT_EQ(info[2044], 0x1);
    EXPECT_EQ(info[17], 0x1);
    Destroy();

    host().SetJobParam(8, 0);
    ASSERT_NE(BuildTable(220, Geometry(16, 1024, 64)), nullptr);
    std::array<std::array<Bytes, 4>, 4> wide;
    wide[1][3] = NfcTablePage(2176, {40}, false, {0, 1, 2, 3}, false, true);
    EXPECT_EQ(Scan(wide, info, true), 1);
    EXPECT_EQ(info[40], 0x2);
}
