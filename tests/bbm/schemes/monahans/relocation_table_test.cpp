// The Monahans relocation schemes (108, 201, 225, 230, 233, 248, 286): the
// reserved area, the replacement rule, the relocation table in block 0's
// last page with each member's spare code, and their refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "MonahansSpareCodes.h"
#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"
#include "support/TestData.h"

namespace {

using namespace monahans_test;
using Phys = std::array<unsigned long, 4>;

// 2048 blocks of 64 pages of 2048 + 64 bytes, the page the family is made for.
SchemeGeometry LargePages()
{
    SchemeGeometry g;
    g.spare_words = 64;
    return g;
}

// The same bytes on a 16-bit bus: 1024 + 32 words.
SchemeGeometry LargePages16()
{
    SchemeGeometry g;
    g.main_words = 1024;
    g.spare_words = 32;
    g.bus_width = 16;
    return g;
}

constexpr uint32_t kPage = 2112;
constexpr uint32_t kMain = 2048;

// The table area of 4 + 4R bytes for these (bad, replacement) entries, 8-bit order.
Bytes TableArea(uint32_t reserved, const std::vector<std::pair<uint32_t, uint32_t>>& entries)
{
    Bytes t(4 + 4 * reserved, 0xFF);
    t[0] = 'N', t[1] = 'R';
    t[2] = static_cast<uint8_t>(entries.size()), t[3] = static_cast<uint8_t>(entries.size() >> 8);
    for (size_t k = 0; k < entries.size(); ++k) {
        const auto [b, r] = entries[k];
        t[4 + 4 * k] = static_cast<uint8_t>(b), t[5 + 4 * k] = static_cast<uint8_t>(b >> 8);
        t[6 + 4 * k] = static_cast<uint8_t>(r), t[7 + 4 * k] = static_cast<uint8_t>(r >> 8);
    }
    return t;
}

class MonahansTable : public SchemeTest {
protected:
    void SetUp() override
    {
        SchemeTest::SetUp();
        m_image = TestPattern(64 * kPage, 0x3C);
    }
    void Reserve(uint32_t r) { host().SetFeature("MON: Number of Reserved blocks", r); }

    // Page `page` of block `blk` as the scheme hands it out for socket
    // index s, over a window whose block holds m_image.
    Bytes PageOf(uint32_t blk, uint32_t page, int s, BadBlockMgr::DATA_MODE_E* mode_out = nullptr,
                 uint32_t page_bytes = kPage)
    {
        const uint32_t block_bytes = 64 * page_bytes;
        ImagePageInfo w = host().MakeWindow(uint64_t{blk} * block_bytes, block_bytes, blk, 1);
        std::copy_n(m_image.begin(), block_bytes, w.beg_data_p);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        unsigned char* data[4] = {};
        scheme()->PageDataGet(blk, page, mode, data, w);
        if (mode_out)
            *mode_out = mode;
        const unsigned char* p = data[mode == BadBlockMgr::DATA_MODE_COMMON ? 0 : s];
        return p ? Bytes(p, p + page_bytes) : Bytes{};
    }
    Bytes TablePage(int s) { return PageOf(0, 63, s); }
    // The image's last page of block 0 with `area` at its start.
    Bytes WithTable(const Bytes& area)
    {
        Bytes page(m_image.begin() + 63 * kPage, m_image.begin() + 64 * kPage);
        std::copy(area.begin(), area.end(), page.begin());
        return page;
    }

    Bytes m_image;
};

} // namespace

// R 16, N the device's end: no bad block gives the empty table; 5 and 9 take
// 2047 and 2046; with 2047 also bad they take 2046 and 2045, and 2047's
// entry reads 0xFFFF. The page after the table area is the image's, and
// with "Spare area" off no code is written.
TEST_F(MonahansTable, TablesAndTranslationOfEachSocket)
{
    Reserve(16);
    BadBlockMgr* s = Build(108, LargePages());
    EXPECT_EQ(s->NumBlocksProgGet(), 2032u);
    for (uint32_t b = 2000; b < 2048; ++b)
        ASSERT_EQ(host().Selected(1, b), b < 2032) << b;
    ASSERT_FALSE(ReportScan({{{}, {5, 9}, {5, 9, 2047}, {9}}}));

    BadBlockMgr::DATA_MODE_E mode;
    PageOf(0, 63, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(TablePage(0), WithTable(TableArea(16, {})));
    EXPECT_EQ(TablePage(1), WithTable(TableArea(16, {{5, 2047}, {9, 2046}})));
    EXPECT_EQ(TablePage(2), WithTable(TableArea(16, {{5, 2046}, {9, 2045}, {2047, 0xFFFF}})));
    EXPECT_EQ(TablePage(3), WithTable(TableArea(16, {{9, 2047}})));

    EXPECT_EQ(Translate(5), (Phys{5, 2047, 2046, 5}));
    EXPECT_EQ(Translate(9), (Phys{9, 2046, 2045, 2047}));
    for (unsigned long b : {0ul, 6ul, 2031ul})
        EXPECT_EQ(Translate(b), (Phys{b, b, b, b}));
    // Every other page is the image's, the read of the table page too.
    PageOf(0, 62, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(PageOf(0, 62, 1), Bytes(m_image.begin() + 62 * kPage, m_image.begin() + 63 * kPage));
    ImagePageInfo w = host().MakeWindow(0, 64 * kPage, 0, 1);
    unsigned char* read = nullptr;
    s->PageDataGetRead(0, 63, read, w);
    EXPECT_EQ(read, w.beg_data_p + 63 * kPage);

    for (auto [blk, page, line] : {std::tuple{2032u, 0u, 421u}, std::tuple{0u, 64u, 421u}}) {
        auto e = Raised([&] { PageOf(blk, page, 0); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 40u);
        EXPECT_EQ(e->line, line);
        EXPECT_EQ(e->file, "..\\BBMgr_Monahans");
    }
    auto e = Raised([&] { Translate(2048); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_EQ(e->line, 548u);
}

// On a 16-bit bus every field is stored high byte first: "RN", the count and
// the block numbers exchanged.
TEST_F(MonahansTable, SixteenBitBusStoresEachFieldHighByteFirst)
{
    Reserve(16);
    Build(108, LargePages16());
    ASSERT_FALSE(ReportScan({{{5, 9}, {}, {}, {}}}));
    Bytes area = TableArea(16, {{5, 2047}, {9, 2046}});
    for (size_t i = 0; i < area.size(); i += 2)
        std::swap(area[i], area[i + 1]);
    EXPECT_EQ(Bytes(area.begin(), area.begin() + 4), (Bytes{'R', 'N', 0x00, 0x02}));
    EXPECT_EQ(TablePage(0), WithTable(area));
}

// Exactly R bad blocks pass; R + 1 (the base allows 40) post the line and
// reject that socket only, which then gets no table: its blocks translate to
// themselves, so no list entry beyond its replacements is ever read.
TEST_F(MonahansTable, ASocketWithMoreThanRBadBlocksIsRejectedAndTranslatesToItself)
{
    Reserve(4);
    Build(108, LargePages());
    ASSERT_FALSE(ReportScan({{{}, BlockRun(10, 4), {}, BlockRun(10, 5)}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "Found too many"),
              std::vector<std::string>{"Found too many bad blocks: 5, on DUT1, max allowed is 4 \n"});
    EXPECT_EQ(RejectionMasks(host()), std::vector<uint8_t>{0x8});
    EXPECT_EQ(Translate(13), (Phys{13, 2044, 13, 13}));
    EXPECT_EQ(Translate(14), (Phys{14, 14, 14, 14}));
    EXPECT_EQ(TablePage(1), WithTable(TableArea(4, {{10, 2047}, {11, 2046}, {12, 2045}, {13, 2044}})));
    // A refused rejection stops the power-up.
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{{}, {}, {}, BlockRun(10, 5)}}));

    // R = 0 deselects nothing and rejects any socket with a bad block.
    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
    Destroy();
    Reserve(0);
    const size_t sets = host().SectorSets().size();
    BadBlockMgr* s = Build(108, LargePages());
    EXPECT_EQ(s->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(host().SectorSets().size(), sets);
    ASSERT_FALSE(ReportScan({{{}, {7}, {}, {}}}));
    EXPECT_EQ(RejectionMasks(host(), 2), std::vector<uint8_t>{0x2});
    EXPECT_EQ(TablePage(0), WithTable(TableArea(0, {})));
}

// "MON: Next Block of Reserved Area" 2000: replacements from 1999 down,
// 0xFFFF for bad blocks from 1984 on, and the device's last R blocks still
// the ones left out. With an image that ends below 1984 the tables stand;
// with the whole device's image, a replacement in the image rejects the
// socket, which is never written twice into one block.
TEST_F(MonahansTable, ReplacementsBelowTheDeselectedRangeMustLieOutsideTheImage)
{
    Reserve(16);
    host().SetFeature("MON: Next Block of Reserved Area", 2000);
    SchemeGeometry g = LargePages();
    g.img_blocks = 1984;
    BadBlockMgr* s = Build(108, g);
    EXPECT_EQ(s->NumBlocksProgGet(), 1984u);
    for (uint32_t b = 1980; b < 2048; ++b)
        ASSERT_EQ(host().Selected(1, b), b < 2032) << b;
    ASSERT_FALSE(ReportScan({{{5, 9, 1990}, {}, {}, {}}}));
    EXPECT_EQ(TablePage(0), WithTable(TableArea(16, {{5, 1999}, {9, 1998}, {1990, 0xFFFF}})));
    EXPECT_EQ(Translate(9), (Phys{1998, 9, 9, 9}));
    EXPECT_TRUE(RejectionMasks(host()).empty());
    Destroy();

    g.img_blocks = 2048;
    Build(108, g);
    ASSERT_FALSE(ReportScan({{{}, {5}, {}, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "Replacement block"),
              std::vector<std::string>{"Replacement block 1999 of bad block 5 on DUT3 is a block of the image\n"});
    EXPECT_EQ(RejectionMasks(host()), std::vector<uint8_t>{0x2});
    EXPECT_EQ(Translate(5), (Phys{5, 5, 5, 5}));
    // A replacement that the job leaves out is no collision.
    host().SetSelected(1, 1999, false);
    host().ClearEventLog();
    ASSERT_FALSE(ReportScan({{{}, {5}, {}, {}}}));
    EXPECT_EQ(Translate(5), (Phys{5, 1999, 5, 5}));
    Destroy();

    // N = R = 4 with 1 to 3 bad: no block below N is left for block 3 (the
    // host leaves 0 to 2 out), and the count never runs below block 0.
    Reserve(4);
    host().SetFeature("MON: Next Block of Reserved Area", 4);
    Build(108, g);
    for (uint32_t b = 0; b < 3; ++b)
        host().SetSelected(1, b, false);
    host().ClearEventLog();
    ASSERT_FALSE(ReportScan({{{}, {}, {}, {1, 2, 3}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "No replacement"),
              std::vector<std::string>{"No replacement block left for bad block 3 on DUT1\n"});
    EXPECT_EQ(RejectionMasks(host(), 1), std::vector<uint8_t>{0x8});
}

// "MON: Force filling FF to reserved bad block tables" 1 leaves the 23 pages
// below the table page unprogrammed on every socket; 2 keeps the image.
TEST_F(MonahansTable, ForcedFillLeavesThePagesBelowTheTableUnwritten)
{
    Reserve(16);
    host().SetFeature("MON: Force filling FF to reserved bad block tables", 1);
    Build(108, LargePages());
    ASSERT_FALSE(ReportScan({}));
    BadBlockMgr::DATA_MODE_E mode;
    for (uint32_t p = 40; p <= 62; ++p) {
        EXPECT_EQ(PageOf(0, p, 2, &mode), Bytes{}) << p;
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    }
    EXPECT_EQ(PageOf(0, 39, 0), Bytes(m_image.begin() + 39 * kPage, m_image.begin() + 40 * kPage));
    EXPECT_EQ(PageOf(1, 50, 0), Bytes(m_image.begin() + 50 * kPage, m_image.begin() + 51 * kPage));
    Destroy();
    host().SetFeature("MON: Force filling FF to reserved bad block tables", 2);
    Build(108, LargePages());
    ASSERT_FALSE(ReportScan({}));
    EXPECT_EQ(PageOf(0, 50, 0), Bytes(m_image.begin() + 50 * kPage, m_image.begin() + 51 * kPage));
}

// Each member's refusals at Initialize, with its own source and lines.
TEST_F(MonahansTable, EachMemberRefusesItsSettingsAtItsLines)
{
    struct Member {
        uint32_t id;
        const char* file;
        unsigned short large, missing, over, space;
    };
    const Member members[] = {
        {108, "..\\BBMgr_Monahans", 168, 171, 173, 175},
        {230, "..\\BBMgr_Monahans_InternalECC", 169, 172, 174, 176},
        {233, "..\\BBMgr_Monahans_InternalECC_V2", 179, 182, 184, 186},
        {248, "..\\BBMgr_Monahans_with_BCH_ECC", 183, 186, 188, 190},
        {286, "..\\BBMgr_Reserve_BBT", 169, 172, 174, 176},
        {201, "..\\BBMgr_Monahans_AtmelECC", 170, 173, 175, 177},
    };
    struct Refusal {
        const char* name;
        bool this_device;
        int reserved; // -1: feature missing
        int next;     // -1: feature missing
        std::string message;
    };
    const Refusal refusals[] = {
        {"this device's 128 spare bytes", true, 16, -1, "Only Large page devices supportted by this BBM now"},
        {"no reserved blocks set", false, -1, -1, "Missed Special Feature 'MON: Number of Reserved blocks'"},
        {"more reserved blocks than the device", false, 2049, -1,
         "the value of 'MON: Number of Reserved blocks' is over range!"},
        {"a table larger than the main area", false, 511, -1, "No Enough space for the BB table\n"},
        {"N past the device", false, 16, 2049, "the value of 'MON: Next Block of Reserved Area' is over range!"},
        {"N below R", false, 16, 15, "the value of 'MON: Next Block of Reserved Area' is over range!"},
    };
    for (const Member& m : members) {
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(std::to_string(m.id) + ": " + r.name);
            host().RemoveFeature("MON: Number of Reserved blocks");
            host().RemoveFeature("MON: Next Block of Reserved Area");
            if (r.reserved >= 0)
                Reserve(uint32_t(r.reserved));
            if (r.next >= 0)
                host().SetFeature("MON: Next Block of Reserved Area", uint32_t(r.next));
            auto e = Raised([&] { Build(m.id, r.this_device ? SchemeGeometry{} : LargePages()); });
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->file, m.file);
            EXPECT_EQ(e->message, r.message);
            const unsigned short line = r.this_device ? m.large
                                        : r.reserved < 0 ? m.missing
                                        : r.reserved == 2049 ? m.over
                                        : r.reserved == 511 ? m.space
                                                            : 0;
            if (line) {
                EXPECT_EQ(e->line, line);
            }
            Destroy();
        }
        // The largest table that fits, and N = R, pass.
        host().SetFeature("MON: Next Block of Reserved Area", 510);
        Reserve(510);
        EXPECT_NE(Build(m.id, LargePages()), nullptr) << m.id;
        Destroy();
    }
    // Block numbers are stored in 16 bits: no device of more than 65,536 blocks.
    host().RemoveFeature("MON: Next Block of Reserved Area");
    Reserve(16);
    SchemeGeometry huge = LargePages();
    huge.dev_blocks = huge.img_blocks = 65537;
    huge.pages_per_block = 1;
    auto e = Raised([&] { Build(108, huge); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Devices of more than 65536 blocks are not supported by this BBM (65537 blocks)");
}

// A second Initialize (as the composite scheme makes) takes no buffer it
// already has.
TEST_F(MonahansTable, InitializeAgainKeepsItsBuffers)
{
    Reserve(16);
    BadBlockMgr* s = Build(108, LargePages());
    const size_t live = host().LiveAllocations();
    s->Initialize();
    s->NewImageDataNotify();
    EXPECT_EQ(host().LiveAllocations(), live);
    ASSERT_FALSE(ReportScan({{{5}, {}, {}, {}}}));
    EXPECT_EQ(Translate(5)[0], 2047u);
}

// 286: block 4015 bad on one socket posts one line and rejects that socket
// only (4,096 blocks of 4 pages); the table is built all the same.
TEST_F(MonahansTable, ReserveBbtRejectsASocketWhoseBlock4015IsBad)
{
    Reserve(16);
    SchemeGeometry g = LargePages();
    g.dev_blocks = g.img_blocks = 4096;
    g.pages_per_block = 4;
    host().SetSectorCount(4096);
    Build(286, g);
    ASSERT_FALSE(ReportScan({{{}, {4015}, {12}, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "is bad on"), std::vector<std::string>{"Block 4015 is bad on Skt3 \n"});
    EXPECT_EQ(RejectionMasks(host()), std::vector<uint8_t>{0x2});
    EXPECT_EQ(Translate(12), (Phys{12, 12, 4095, 12}));
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{{4015}, {}, {}, {}}}));
}

// The spare code of each member on its table page, over the finished page;
// everything else in the spare area is the image's.
TEST_F(MonahansTable, EachMemberWritesItsSpareCodeIntoTheTablePage)
{
    const auto six_at = [](Bytes page, bool atmel) {
        PutSixByteCodes(page, kMain, atmel, 1, false);
        return page;
    };
    const auto ff_at = [](Bytes page) {
        PutInternalEccBytes(page, kMain);
        return page;
    };
    const auto bch_at = [](Bytes page) {
        PutBootRomParity(page, kMain, false, false);
        return page;
    };
    Reserve(16);
    host().SetFeature("Spare area", 1);
    const Bytes table = WithTable(TableArea(16, {{5, 2047}}));
    struct Case {
        uint32_t id;
        int omap; // "OMAP ECC Block Cnt", -1: missing
        Bytes want;
    };
    const Case cases[] = {
        {108, -1, six_at(table, false)}, {286, -1, six_at(table, false)},
        {233, -1, six_at(table, false)}, {233, 0, ff_at(table)},
        {230, -1, ff_at(table)},               {248, -1, bch_at(table)},
        {201, -1, six_at(table, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " omap " + std::to_string(c.omap));
        host().RemoveFeature("OMAP ECC Block Cnt");
        if (c.omap >= 0)
            host().SetFeature("OMAP ECC Block Cnt", uint32_t(c.omap));
        SchemeGeometry g = LargePages();
        g.dev_blocks = g.img_blocks = 2048;
        BadBlockMgr* s = Build(c.id, g);
        ASSERT_FALSE(ReportScan({{{5}, {}, {}, {}}}));
        const Bytes got = TablePage(0);
        EXPECT_NE(got, table);
        EXPECT_EQ(got, c.want);
        // The on-chip ECC: 230 everywhere, 233 from "OMAP ECC Block Cnt" on.
        const int low = c.id == 230 || (c.id == 233 && c.omap == 0) ? 15 : 0;
        const int high = c.id == 230 || c.id == 233 ? 15 : 0;
        EXPECT_EQ(s->QueryExpOnChipECCState(0), low);
        EXPECT_EQ(s->QueryExpOnChipECCState(1), high);
        Destroy();
    }
    // "Spare area" off: no code at all.
    host().SetFeature("Spare area", 0);
    Build(248, LargePages());
    ASSERT_FALSE(ReportScan({{{5}, {}, {}, {}}}));
    EXPECT_EQ(TablePage(0), table);
    Destroy();
    // "OMAP ECC Block Cnt" is signed: -1 switches the on-chip ECC on
    // everywhere and gives the 0xFF bytes.
    host().SetFeature("Spare area", 1);
    host().SetFeature("OMAP ECC Block Cnt", 0xFFFFFFFFu);
    BadBlockMgr* s = Build(233, LargePages());
    ASSERT_FALSE(ReportScan({{{5}, {}, {}, {}}}));
    EXPECT_EQ(s->QueryExpOnChipECCState(0), 15);
    EXPECT_EQ(TablePage(0), ff_at(table));
}

// On a 16-bit bus: 108's code bytes by exchanged pairs; 201's likewise, or
// in code order with "ECC Byte Swap Enable"; 248's parity over a copy with
// every pair exchanged, stored by pairs. 248's copy comes from the host at
// Initialize: without it the scheme refuses.
TEST_F(MonahansTable, SixteenBitSpareCodes)
{
    Reserve(16);
    host().SetFeature("Spare area", 1);
    Bytes table = TableArea(16, {{5, 2047}});
    for (size_t i = 0; i < table.size(); i += 2)
        std::swap(table[i], table[i + 1]);
    const Bytes page = WithTable(table);
    const auto six = [&](bool atmel, bool exchange) {
        Bytes want = page;
        PutSixByteCodes(want, kMain, atmel, 2, exchange);
        return want;
    };
    for (auto [id, swap] : {std::pair{108u, false}, std::pair{201u, false}, std::pair{201u, true}}) {
        SCOPED_TRACE(std::to_string(id) + (swap ? " swap" : ""));
        host().SetFeature("ECC Byte Swap Enable", swap ? 1 : 0);
        Build(id, LargePages16());
        ASSERT_FALSE(ReportScan({{{5}, {}, {}, {}}}));
        EXPECT_EQ(TablePage(0), six(id == 201, !swap));
        Destroy();
    }
    Build(248, LargePages16());
    ASSERT_FALSE(ReportScan({{{5}, {}, {}, {}}}));
    Bytes want = page;
    PutBootRomParity(want, kMain, true, true);
    EXPECT_EQ(TablePage(0), want);
    Destroy();
    // The copy is the last buffer Initialize takes.
    Construct(248, LargePages16());
    const uint64_t before = host().AllocationCount();
    scheme()->Initialize();
    const unsigned taken = unsigned(host().AllocationCount() - before);
    Destroy();
    Construct(248, LargePages16());
    host().FailAllocation(taken);
    auto e = Raised([&] { scheme()->Initialize(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "No Enough memory allocated\n");
    EXPECT_EQ(e->line, 235u);
}
