// "ST Skip Bad Blocks" (285): the main and mirror table blocks on each
// socket's two highest good blocks, their table and signature pages byte for
// byte, the pre-programmed main block, the table scan (re-programmed, new
// and mixed gangs, which signatures count), what it rejects and refuses; and
// whole jobs on four sockets, a second one over the same devices.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/schemes/skip_bbt/SkipBbtCodes.h"
#include "support/EccTemplateFixture.h"
#include "support/PartitionFixture.h"
#include "support/PartitionJobFixture.h"
#include "support/SchemeChecks.h"
#include "support/SgBbtPages.h"
#include "support/VectorFile.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Phys = std::array<unsigned long, 4>;

Bytes FromHex(const char* hex)
{
    Bytes b;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        b.push_back(uint8_t(std::stoul(std::string(hex + i, 2), nullptr, 16)));
    return b;
}

// The signature page from its table of bytes, with the stored parities.
Bytes SignaturePage(bool mirror, uint32_t page_bytes = 2176)
{
    Bytes page(page_bytes, 0xFF);
    std::memcpy(page.data(), mirror ? "1tbB" : "Bbt0", 4);
    page[4] = 0x01;
    std::fill_n(page.begin() + 8, 8, 0x10);
    std::fill_n(page.begin() + 16, 4, 0x20);
    const char text[] = "STMicroelectronics U-Boot (stm24_0120)";
    std::memcpy(page.data() + 20, text, 38);
    page[58] = 0x00;
    const Bytes p0 = FromHex(mirror ? "71df0122b0e58095657b4a5aa89d0253dd5aaf70c3a5353d761217072804cd05"
                                    : "0072db1957c45aea2c4a2d64f028fab51e2490b65751f8df42901abb5d55ab59");
    const Bytes p1 = FromHex("4e580c7d698f04463c7cc28e2a3ee1baef92ddece5658cc88ef165c00333d930");
    std::copy(p0.begin(), p0.end(), page.begin() + 1024);
    std::copy(p1.begin(), p1.end(), page.begin() + 2080);
    return page;
}

// The table page: the two-bit table in the form of two coded kilobytes.
Bytes TablePage(const std::vector<uint32_t>& bad, uint32_t blocks = 2048)
{
    return SgTablePage(SgPageForm::V2(blocks), bad);
}

class StBbt : public PartitionSchemeTest {
protected:
    static constexpr unsigned long kMirror = 2008, kMain = 2009; // logical, 40 bad blocks allowed

    Bytes Page(unsigned long blk, unsigned long page, int s) { return PageFor(blk, page, s, 0xA5).bytes; }
    bool Logged(const std::string& line) { return !LinesWith(host().EventLog(), line).empty(); }

    // One table scan over pages[i][s] (empty: erased), one value a page
    // byte; BB_GetBadBlockInfo's answer and the information array.
    bool Scan(const std::array<std::array<Bytes, 4>, 8>& pages, Bytes& info)
    {
        scheme()->BB_InitialHandleBBMark();
        for (int i = 0; i < 8; ++i) {
            int page = -1, blk = -1;
            EXPECT_EQ(scheme()->BB_TableQueryPage(i, page, blk), 1);
            EXPECT_EQ(blk, 2047 - i / 2);
            EXPECT_EQ(page, i % 2 ? 63 : 0);
            std::array<std::vector<unsigned short>, 4> values;
            unsigned short* data[4] = {};
            for (int s = 0; s < 4; ++s) {
                values[size_t(s)].assign(2176, 0xFF);
                const Bytes& p = pages[size_t(i)][size_t(s)];
                std::copy(p.begin(), p.end(), values[size_t(s)].begin());
                data[s] = values[size_t(s)].data();
            }
            EXPECT_EQ(scheme()->BB_TableAnalyzeResult(i, data), 1);
        }
        info.assign(2048, 0xEE);
        return scheme()->BB_GetBadBlockInfo(info.data()) != 0;
    }
};

using ScanPages = std::array<std::array<Bytes, 4>, 8>;

} // namespace

// The stored parities are the code of their sectors but for bits 4-7 of the
// last byte, which the encoder leaves 0.
TEST(StSignature, TheStoredParitiesAreTheSectorCodesButTheirLastNibble)
{
    for (bool mirror : {false, true}) {
        const Bytes page = SignaturePage(mirror);
        for (uint32_t sector = 0; sector < 2; ++sector) {
            uint8_t parity[32];
            Ecc_bch_1kIn_Out32Byte(page.data() + 1056 * sector, parity);
            const uint8_t* stored = page.data() + 1056 * sector + 1024;
            EXPECT_TRUE(std::equal(parity, parity + 31, stored)) << mirror << sector;
            EXPECT_EQ(parity[31], stored[31] & 0x0F) << mirror << sector;
        }
    }
}

// The main copy on the highest good block, the mirror on the next good one
// below, reached through logical blocks 2009 and 2008; page 0 the table,
// page 63 the signature, the pages between not written.
TEST_F(StBbt, PlacesTheTablesOnTheTwoHighestGoodBlocks)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> bad; // socket index 2
        unsigned long main, mirror;
    };
    const Case cases[] = {
        {"no bad blocks", {}, 2047, 2046},
        {"2047 and 2045 bad", {2045, 2047}, 2046, 2044},
        {"5 and 6 bad", {5, 6}, 2047, 2046},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Build(285), nullptr);
        EXPECT_EQ(scheme()->NumBlocksProgGet(), 2010u);
        EXPECT_EQ(scheme()->NumBlocksReadGet(), 2010u);
        EXPECT_FALSE(ReportScan({{{}, {}, c.bad, {}}}));
        EXPECT_EQ(Translate(kMain), (Phys{2047, 2047, c.main, 2047}));
        EXPECT_EQ(Translate(kMirror), (Phys{2046, 2046, c.mirror, 2046}));
        for (unsigned long blk : {kMain, kMirror}) {
            EXPECT_EQ(Page(blk, 0, 2), TablePage(c.bad));
            EXPECT_EQ(Page(blk, 0, 0), TablePage({}));
            EXPECT_EQ(Page(blk, 63, 1), SignaturePage(blk == kMirror));
            EXPECT_EQ(PageFor(blk, 63, 1).mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            EXPECT_TRUE(PageFor(blk, 5, 1).bytes.empty());
        }
        Destroy();
    }
    ASSERT_NE(Build(285), nullptr);
    ReportScan({{{}, {5, 6}, {}, {}}});
    const Bytes table = Page(kMain, 0, 1);
    EXPECT_EQ(table[1], 0xC3);
    // The second kilobyte is erased: its parity is the reference vector's.
    Bytes erased_parity;
    for (const auto& row : ReadVectorFile("bch_gf14_t18_1k.txt"))
        if (HexBytes(row[0]) == Bytes(1024, 0xFF))
            erased_parity = HexBytes(row[1]);
    EXPECT_EQ(Bytes(table.begin() + 2080, table.begin() + 2112), erased_parity);
    EXPECT_EQ(Translate(5), (Phys{5, 7, 5, 5}));
    EXPECT_EQ(Page(7, 0, 1), Bytes(2176, 0xA5));
}

// The engine programs the main block before the image.
TEST_F(StBbt, PreProgramsTheMainBlock)
{
    ASSERT_NE(Build(285), nullptr);
    ReportScan({{{2047}, {}, {}, {}}});
    EXPECT_EQ(scheme()->GetNumBlocksPreProg(), 1u);
    unsigned long blocks[4] = {};
    EXPECT_EQ(scheme()->GetPreProgBlock(0, blocks), 2009);
    EXPECT_EQ((Phys{blocks[0], blocks[1], blocks[2], blocks[3]}), (Phys{2046, 2047, 2047, 2047}));
    EXPECT_TRUE(Logged("PreProgram (BB-table) Block # 2047 "));
}

// Three bad blocks among the last four leave no place for the tables; so
// do m_blk_bad_max - 1 bad blocks below them, which would push the image's
// last blocks onto them. A refused rejection stops the job.
TEST_F(StBbt, RejectsSocketsWithoutPlacesForTheirTables)
{
    ASSERT_NE(Build(285), nullptr);
    EXPECT_FALSE(ReportScan({{{2044, 2045, 2047}, {}, BlockRun(100, 39), {2045, 2047}}}));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x1, 0x4}));
    EXPECT_TRUE(Logged("Can't find the block for bad block table in the last 4 blocks on SKT 4. \n"));
    EXPECT_TRUE(Logged("Not enough good blocks for the bad block tables on SKT 2 \n"));
    Destroy();
    ASSERT_NE(Build(285), nullptr);
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{{}, {2044, 2046, 2047}, {}, {}}}));
}

// The scan: a socket whose main signature ("Bbt0", 01, FF) follows its table
// page is re-programmed and its table gives its bad blocks (00 only; 01 and
// 10 count as good); one whose main table moved down a block is found
// there. A signature with byte 5 not 0xFF, or the mirror's, does not count.
TEST_F(StBbt, TakesTheBadBlocksOfReprogrammedDevicesFromTheirTables)
{
    ASSERT_NE(Build(285), nullptr);
    const Bytes sig = SignaturePage(false);
    Bytes t0 = TablePage({9, 2047});
    t0[0] = 0xF6; // blocks 0 and 1: 10 and 01
    const Bytes t2 = TablePage({5});
    ScanPages all;
    all[0] = {t0, t0, Bytes(2176, 0x00), t0};
    all[1] = {sig, sig, Bytes{}, sig};
    all[2] = {Bytes{}, Bytes{}, t2, Bytes{}};
    all[3] = {Bytes{}, Bytes{}, sig, Bytes{}};
    Bytes info;
    ASSERT_TRUE(Scan(all, info));
    for (uint32_t b = 0; b < 2048; ++b) {
        const uint8_t want = (b == 9 || b == 2047) ? 0xB : b == 5 ? 0x4 : 0;
        ASSERT_EQ(info[b], want) << "block " << b;
    }
    EXPECT_TRUE(host().MisCompares().empty());

    // Sockets 3 and 4 keep their tables; socket 2's signature byte 5 is
    // 0x00, socket 1's the mirror's: both new. The re-programmed ones are
    // reported and the scan answers false.
    Bytes bad_byte5 = sig;
    bad_byte5[5] = 0x00;
    ScanPages mixed;
    mixed[0] = {t0, t0, t0, t0};
    mixed[1] = {sig, sig, bad_byte5, SignaturePage(true)};
    EXPECT_FALSE(Scan(mixed, info));
    EXPECT_TRUE(Logged("BYTE 3 will to disable re-program ones\n"));
    ASSERT_EQ(host().MisCompares().size(), 1u);
    EXPECT_EQ(host().MisCompares()[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(host().MisCompares()[0].socket_mask, 0x3);
    EXPECT_EQ(host().MisCompares()[0].data, 1u);
    EXPECT_EQ(info, Bytes(2048, 0xEE));

    // All new: false, nothing reported.
    EXPECT_FALSE(Scan(ScanPages{}, info));
    EXPECT_EQ(host().MisCompares().size(), 1u);
}

TEST_F(StBbt, RefusesPagesAndDevicesItsTablesDoNotFit)
{
    auto e = Raised([&] { Build(285, SmallPageGeometry()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "A page of 528 bytes (512 main-area words) cannot hold the bad block tables of 2048 blocks");
    Destroy();
    SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 8200;
    e = Raised([&] { Build(285, g); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "A page of 2176 bytes (2048 main-area words) cannot hold the bad block tables of 8200 blocks");
}

// On a 16-bit bus the pages go out with their byte pairs exchanged (one
// sector of 1,024 words).
TEST_F(StBbt, ExchangesBytePairsOnA16BitBus)
{
    ASSERT_NE(Build(285, Geometry(16, 1024, 64)), nullptr);
    ReportScan({{{5}, {}, {}, {}}});
    Bytes table(2176, 0xFF);
    table[1] = 0xF3;
    uint8_t parity[32];
    Ecc_bch_1kIn_Out32Byte(table.data(), parity);
    std::copy_n(parity, 32, table.begin() + 1024);
    EXPECT_EQ(Page(kMain, 0, 0), SwappedPairs(table));
    EXPECT_EQ(Page(kMain, 63, 0), SwappedPairs(SignaturePage(false)));
}

// A 16-bit device holds each word as the engine sends it, high byte first
// from the page buffer, and gives the same words back to the scan: the
// pages written on such a bus are found again, and the table gives the
// socket's own bad blocks (5 and 6 on socket index 1).
TEST_F(StBbt, ReadsItsOwnTablesBackOnA16BitBus)
{
    ASSERT_NE(Build(285, Geometry(16, 1024, 64)), nullptr);
    ReportScan({{{}, {5, 6}, {}, {}}});
    std::array<std::array<std::vector<unsigned short>, 4>, 2> words; // table page, signature page
    for (int s = 0; s < 4; ++s) {
        for (uint32_t k = 0; k < 2; ++k) {
            const Bytes page = Page(kMain, k == 0 ? 0 : 63, s);
            for (size_t w = 0; w + 1 < page.size(); w += 2)
                words[k][size_t(s)].push_back(uint16_t(page[w] << 8 | page[w + 1]));
        }
    }
    scheme()->BB_InitialHandleBBMark();
    for (int i = 0; i < 2; ++i) {
        unsigned short* data[4] = {};
        for (int s = 0; s < 4; ++s)
            data[s] = words[size_t(i)][size_t(s)].data();
        EXPECT_EQ(scheme()->BB_TableAnalyzeResult(i, data), 1);
    }
    Bytes info(2048, 0xEE);
    ASSERT_TRUE(scheme()->BB_GetBadBlockInfo(info.data()));
    for (uint32_t b = 0; b < 2048; ++b)
        ASSERT_EQ(info[b], (b == 5 || b == 6) ? 0x2 : 0) << "block " << b;
}

// ---------------------------------------------------------------------------
// Jobs
// ---------------------------------------------------------------------------

namespace {

class StBbtJob : public PartitionJobTest {
protected:
    void SetUp() override
    {
        PartitionJobTest::SetUp();
        host().SetFeature("bad block detection", 2);
        image = MakeImage(285);
    }
    // 32 blocks, 4 bad allowed: logical 0-27 on the skip map, 28 the
    // mirror, 29 the main table.
    Layout Expected(const std::array<std::pair<uint32_t, uint32_t>, 4>& tables)
    {
        Layout layout = EmptyLayout();
        PlaceRun(layout, 0, 0, 28);
        for (int s = 0; s < 4; ++s) {
            const auto bad = Bad(s);
            const Bytes table = TablePage(std::vector<uint32_t>(bad.begin(), bad.end()), Blocks());
            const auto [main, mirror] = tables[size_t(s)];
            auto& l = layout[size_t(s)];
            for (const auto& [block, is_mirror] : {std::pair{main, false}, std::pair{mirror, true}}) {
                l.block[block] = kErased;
                l.pages[{block, 0}] = table;
                l.pages[{block, 63}] = SignaturePage(is_mirror);
            }
        }
        return layout;
    }
    ReadPlanT Plan(const Layout& layout)
    {
        ReadPlanT plan = ReadPlan(layout);
        for (auto& p : plan)
            p[28] = p[29] = kAnyRead;
        return plan;
    }
    sim::job::JobResult SecondJob()
    {
        host().ClearEventLog();
        sim::job::JobSpec spec;
        spec.ops = {sim::job::Operation::Erase, sim::job::Operation::Program, sim::job::Operation::Verify,
                    sim::job::Operation::Read};
        return RunJob(image, 285, spec);
    }
    Bytes image;
};

} // namespace

// New devices: the scan falls back to the marks, the main block is
// programmed first, each socket gets its two table blocks. A second job
// takes its bad blocks from the tables: a good block that socket 4's table
// lists is skipped there.
TEST_F(StBbtJob, WritesTheTablesAndASecondJobReadsThemBack)
{
    FactoryBad(1, {3});
    FactoryBad(2, {31});
    FactoryBad(3, {29, 31});
    const std::array<std::pair<uint32_t, uint32_t>, 4> tables = {{{31, 30}, {31, 30}, {30, 29}, {30, 28}}};
    sim::job::JobResult r = RunJob(image, 285);
    ExpectPassed(r);
    EXPECT_FALSE(LinesWith(r.event_log, "Use BBMARK_DEFAULT BB mark style As error met").empty());
    EXPECT_FALSE(LinesWith(r.event_log, "PreProgVeriBlocks() LogicBlock 29").empty());
    Layout layout = Expected(tables);
    ExpectDevices(image, layout);
    ExpectReadBack(image, Plan(layout));

    device(0).SetArrayPage(31, 0, TablePage({5}, Blocks()));
    ExtraBad(0, 5);
    r = SecondJob();
    ExpectPassed(r);
    EXPECT_TRUE(LinesWith(r.event_log, "Use BBMARK_DEFAULT BB mark style As error met").empty());
    layout = Expected(tables);
    layout[0].block[5] = kKept;
    ExpectDevices(image, layout);
    ExpectReadBack(image, Plan(layout));
}

// A gang of re-programmed devices and one new one (socket 3's table blocks
// erased): the re-programmed sockets are reported with operation 3 and
// leave the job; the scan falls back to the marks for the new one.
TEST_F(StBbtJob, AMixedGangLosesItsReprogrammedSockets)
{
    ExpectPassed(RunJob(image, 285));
    for (uint32_t block : {30u, 31u})
        for (uint32_t page : {0u, 63u})
            device(1).SetArrayPage(block, page, Bytes(PageBytes(), 0xFF));
    const sim::job::JobResult r = SecondJob();
    const auto reports = Reports(r, sim::job::Operation::PowerUp);
    ASSERT_EQ(reports.size(), 1u) << Describe(r);
    EXPECT_EQ(reports[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(reports[0].socket_mask, 0xD);
    EXPECT_FALSE(LinesWith(r.event_log, "BYTE 13 will to disable re-program ones").empty());
    EXPECT_FALSE(LinesWith(r.event_log, "Use BBMARK_DEFAULT BB mark style As error met").empty());
    for (int socket = 1; socket <= 4; ++socket)
        EXPECT_EQ(r.Cell(sim::job::Operation::Verify, socket),
                  socket == 3 ? sim::job::Outcome::Pass : sim::job::Outcome::NotInJob)
            << socket;
}

// Three bad blocks among the last four: the socket is rejected at power-up,
// the others are programmed.
TEST_F(StBbtJob, ThreeBadBlocksAmongTheLastFourRejectTheSocket)
{
    FactoryBad(2, {28, 30, 31});
    const sim::job::JobResult r = RunJob(image, 285);
    ExpectRejectedAtPowerUp(r, 2, AlgorithmTypes::READ, 1);
    EXPECT_FALSE(LinesWith(r.event_log, "Can't find the block for bad block table in the last 4 blocks on SKT 2. ").empty());
}
