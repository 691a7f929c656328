// "Skip in Partitions with Table" (183): the 13-byte BCH code of a table
// sector, the table fields, the paired-block maps and counters after a scan,
// the table pages handed out per socket byte for byte on a geometry the
// layout fits (4096 + 128-byte pages, 128 pages per block, 4096 blocks), and
// the refusal of this device and of settings the table cannot hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/PartitionTablePage.h"
#include "support/PageWindow.h"
#include "support/RandomBytes.h"
#include "support/SchemeChecks.h"
#include "support/SchemeDeviceWalk.h"
#include "support/SchemeFixture.h"
#include "support/VectorFile.h"
#include "bbm/codes/BRCM_bch.h"
#include "bbm/schemes/skip/BBMgr_Skip_Partition_Table.h"
#include "platform/kernel/SimKernel.h"

namespace {

using Scheme = BBMgr_Skip_Partition_Table;

constexpr uint32_t kId = 183;
constexpr uint32_t kMain = 4096;
constexpr uint32_t kSpare = 128;
constexpr uint32_t kPage = kMain + kSpare;
constexpr uint32_t kPages = 128;
constexpr uint32_t kBlocks = 4096;
constexpr uint32_t kT = 64;   // table partition start (default)
constexpr uint32_t kD = 112;  // data start (default)
constexpr uint32_t kF = 208;  // free blocks (default)
constexpr uint32_t kNo = 0xFFFFFFFFu;

SchemeGeometry Fitting()
{
    SchemeGeometry g;
    g.dev_blocks = kBlocks;
    g.img_blocks = kBlocks;
    g.pages_per_block = kPages;
    g.main_words = kMain;
    g.spare_words = kSpare;
    g.blk_bad_max = 100;
    return g;
}

// The table page of (blk, page) for one socket on the fitting device, or on
// a device of `blocks` blocks of `pages` pages with `free_blocks` at its end.
std::vector<uint8_t> ExpectedTablePage(std::vector<uint8_t> page_bytes, uint32_t blk, uint32_t page, const SocketTable& t,
                                       uint32_t pages = kPages, uint32_t blocks = kBlocks, uint32_t free_blocks = kF)
{
    return TableLayout{kMain, kT, kD, pages, blocks, free_blocks}.Page(std::move(page_bytes), blk, page, t);
}

class SkipPartitionTable : public SchemeTest {
protected:
    Scheme* BuildTable(const SchemeGeometry& g = Fitting())
    {
        host().SetSectorCount(g.dev_blocks);
        auto* s = dynamic_cast<Scheme*>(Build(kId, g));
        EXPECT_NE(s, nullptr);
        return s;
    }

    // PageDataGet of (blk, page) over a window holding just that page.
    BadBlockMgr::DATA_MODE_E Page(uint32_t blk, uint32_t page, std::vector<uint8_t>& bytes, unsigned char** data)
    {
        ImagePageInfo ipi = PageWindow(bytes, (uint64_t{blk} * kPages + page) * kPage);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        scheme()->PageDataGet(blk, page, mode, data, ipi);
        return mode;
    }
};

} // namespace

TEST(SkipPartitionTableCode, FieldsKeepTheLowSixteenBits)
{
    const struct {
        unsigned long v;
        const char* bytes;
    } cases[] = {{300, "2c010000"}, {0xFFFF, "ffff0000"}, {0x12345, "45230000"}, {0xFFFFFFFF, "ffff0000"}};
    for (const auto& c : cases) {
        uint8_t p[4] = {9, 9, 9, 9};
        Scheme::UpdateInfo(p, c.v);
        EXPECT_EQ(HexString(p, 4), c.bytes) << c.v;
    }
}

TEST(SkipPartitionTableCode, MatchesTheVectorAndTheBitSerialDefinition)
{
    std::vector<uint8_t> in(515, 0);
    in[0] = 'a';
    in[1] = 'b';
    in[2] = 'c';
    uint8_t out[13] = {};
    Scheme::Ecc_13B_BCH(in.data(), out, 515);
    EXPECT_EQ(HexString(out, 13), "7bc007db3e0e545221b07d734d");

    // Random sectors with random spare bytes 0 to 2: the spare bytes are part
    // of the message, in reverse order.
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const std::vector<uint8_t> data = RandomBytes(515, seed);
        Scheme::Ecc_13B_BCH(data.data(), out, 515);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 13), ReferenceCode(data.data(), data.data() + 512)) << seed;
    }
    // Lengths outside a sector and its three spare bytes write nothing.
    std::fill(std::begin(out), std::end(out), 0x5A);
    Scheme::Ecc_13B_BCH(in.data(), out, 511);
    Scheme::Ecc_13B_BCH(in.data(), out, 516);
    EXPECT_EQ(HexString(out, 13), "5a5a5a5a5a5a5a5a5a5a5a5a5a");
}

// On this device (2048-byte main area, 64 pages per block, 2048 blocks) the
// table page cannot hold the fields: refused after the settings are posted,
// before any block is deselected.
TEST_F(SkipPartitionTable, RefusesThisDeviceWithAClearMessage)
{
    host().SetSectorCount(2048);
    ASSERT_NE(Construct(kId), nullptr);
    const auto e = Raised([&] { scheme()->Initialize(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message,
              "Skip in Partitions with Table needs a main area of at least 3292 bytes for its table page, the device "
              "has 2048");
    EXPECT_EQ(LinesWith(host().EventLog(), "nStart Block"),
              (std::vector<std::string>{
                  "Partition 0 nStart Block = 0x0, Length = 0x0, Free Block Num = 0xD0, Data Start block = 0x70\n",
                  "Partition 1 nStart Block = 0x40, Length = 0xec0, Free Block Num = 0xD0, Data Start block = 0x70\n",
              }));
    EXPECT_TRUE(host().SectorSets().empty());
}

TEST_F(SkipPartitionTable, RefusesSettingsTheTableOrTheMapCannotHold)
{
    const struct {
        const char* what;
        uint32_t spare, start, length, data, free_blocks;
        const char* message;
    } cases[] = {
        {"codes", 64, kT, 3776, kD, kF,
         "Skip in Partitions with Table needs 16 spare bytes per 512-byte sector for its codes, the device has 64 "
         "spare bytes"},
        {"partition past the device", kSpare, kT, 4033, kD, 0,
         "Skip in Partitions with Table: table partition 64 + 4033 blocks and 0 free blocks do not fit the device's "
         "4096 blocks"},
        {"free area over the partition start", kSpare, kT, 3776, kD, 4033,
         "Skip in Partitions with Table: table partition 64 + 3776 blocks and 4033 free blocks do not fit the "
         "device's 4096 blocks"},
        {"data described past the device", kSpare, kT, 3776, 400, kF,
         "Skip in Partitions with Table: the table describes blocks up to 4174, the device has 4096 blocks"},
        {"free list over the counters", kSpare, kT, 3000, kD, 600,
         "Skip in Partitions with Table: 600 free blocks do not fit the table's list of free pairs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host().SetFeature("SPWT:Table Partition Start Block", c.start);
        host().SetFeature("SPWT:Table Partition Block Number", c.length);
        host().SetFeature("SPWT:Data Partition Start Block", c.data);
        host().SetFeature("SPWT:Free Block Numer", c.free_blocks);
        SchemeGeometry g = Fitting();
        g.spare_words = c.spare;
        host().SetSectorCount(kBlocks);
        ASSERT_NE(Construct(kId, g), nullptr);
        const auto e = Raised([&] { scheme()->Initialize(); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, c.message);
        Destroy();
    }
    EXPECT_TRUE(host().SectorSets().empty());
}

TEST_F(SkipPartitionTable, InitializeLeavesPartitionZeroOutOfTheJob)
{
    Scheme* s = BuildTable();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_dwDevPartitionSt[1], kT);
    EXPECT_EQ(s->m_dwDevPartitionLen[1], 3776u);
    EXPECT_EQ(s->m_dwDataPartStart, kD);
    EXPECT_EQ(s->m_dwFreeBlocks, kF);
    ASSERT_EQ(host().SectorSets().size(), kT);
    for (uint32_t b = 0; b < kT; ++b) {
        EXPECT_EQ(host().SectorSets()[b].list, 1);
        EXPECT_EQ(host().SectorSets()[b].sector, b);
        EXPECT_EQ(host().SectorSets()[b].selected, 0);
    }
    ASSERT_EQ(host().SectorCommits().size(), 1u);
    EXPECT_EQ(host().SectorCommits()[0].sets_before, kT);
    EXPECT_EQ(s->NumBlocksProgGet(), kBlocks - kF);
    EXPECT_EQ(s->NumBlocksReadGet(), kBlocks - kF);

    // The programming range, when smaller, bounds the count.
    Destroy();
    SchemeGeometry g = Fitting();
    g.img_blocks = 1000;
    EXPECT_EQ(BuildTable(g)->NumBlocksProgGet(), 1000u);
}

TEST_F(SkipPartitionTable, MapsPairsAroundBadPairsPerSocket)
{
    Scheme* s = BuildTable();
    // Index 0: none; 1: bad 101; 2: bad 100 and 101, one pair; 3: bad 10 in
    // partition 0 and 2001 in the table partition.
    ASSERT_FALSE(ReportScan({{{}, {101}, {100, 101}, {10, 2001}}}));
    EXPECT_TRUE(host().MisCompares().empty());

    for (uint32_t b = 0; b < kBlocks; ++b)
        ASSERT_EQ(Translate(b)[0], b) << b;
    EXPECT_EQ(s->m_dwExtraPairs[0], 104u);
    EXPECT_EQ(s->m_dwBadPairBlocks[0], 0u);
    EXPECT_EQ(s->m_dwAvailBlocks[0], kBlocks - kT);

    for (int i : {1, 2}) {
        EXPECT_EQ(Translate(99)[i], 99u);
        EXPECT_EQ(Translate(100)[i], 102u);
        EXPECT_EQ(Translate(101)[i], 103u);
        EXPECT_EQ(Translate(3887)[i], 3889u);
        EXPECT_EQ(Translate(4092)[i], 4094u);
        EXPECT_EQ(Translate(4093)[i], 4095u);
        EXPECT_EQ(Translate(4094)[i], kNo) << "pushed past the device";
        EXPECT_EQ(s->m_dwExtraPairs[i], 103u);
        EXPECT_EQ(s->m_dwBadPairBlocks[i], 2u);
        EXPECT_EQ(s->m_dwAvailBlocks[i], kBlocks - kT - 2);
    }

    // Block 10 moves partition 0's pairs, not the table partition's.
    EXPECT_EQ(Translate(9)[3], 9u);
    EXPECT_EQ(Translate(10)[3], 12u);
    EXPECT_EQ(Translate(63)[3], 65u);
    EXPECT_EQ(Translate(64)[3], 64u);
    EXPECT_EQ(Translate(2000)[3], 2002u);
    EXPECT_EQ(s->m_dwBadPairBlocks[3], 2u) << "block 10 lies before the table partition";

    // A block beyond the map is refused, not read past it.
    unsigned long phys[4];
    const auto e = Raised([&] { s->BlockNumTranslate(kBlocks, phys); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
}

// A table partition that runs to the device's end: a socket whose bad pairs
// push it past the device is reported with the partition and its number.
// The programmed blocks behind the partition are checked too.
TEST_F(SkipPartitionTable, ReportsASocketShortOfBlocks)
{
    const struct {
        uint32_t length;
    } cases[] = {{kBlocks - kT}, {3000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        host().SetFeature("SPWT:Table Partition Block Number", c.length);
        host().SetFeature("SPWT:Free Block Numer", 0);
        host().ClearEventLog();
        const size_t reports = host().MisCompares().size();
        Scheme* s = BuildTable();
        ASSERT_FALSE(ReportScan({{{}, {}, {500}, {}}}));
        EXPECT_EQ(RejectionMasks(host(), reports), std::vector<uint8_t>{0x04});
        EXPECT_EQ(LinesWith(host().EventLog(), "Not enough"),
                  std::vector<std::string>{"Not enough blocks in partition 1 on DUT2 \n"});
        EXPECT_EQ(Translate(kBlocks - 3)[2], kBlocks - 1);
        EXPECT_EQ(Translate(kBlocks - 2)[2], kNo);
        EXPECT_EQ(s->m_dwExtraPairs[2], 0u);
        EXPECT_EQ(Translate(kBlocks - 1)[0], kBlocks - 1);
        Destroy();
    }
}

TEST_F(SkipPartitionTable, TheBaseChecksComeFirst)
{
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    Scheme* s = BuildTable();
    EXPECT_TRUE(ReportScan({{{0}, {}, {}, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "Block 0 is bad"), std::vector<std::string>{"Block 0 is bad on Skt4"});
    EXPECT_EQ(Translate(64)[1], kNo) << "no map is built";
    EXPECT_EQ(s->m_dwAvailBlocks[1], 0u);
}

// The table pages per socket, byte for byte: fields from each socket's map
// and counters, codes in the sectors of the page's kind, every other byte
// the image's.
TEST_F(SkipPartitionTable, HandsOutEachSocketsTablePage)
{
    Scheme* s = BuildTable();
    const SocketBadBlocks bad = {{{}, {101}, {100, 101, 3000}, {10}}};
    ASSERT_FALSE(ReportScan(bad));
    const SocketTable tables[4] = {
        {[](uint32_t l) { return l; }, kBlocks - kT, 0, 104},
        {[](uint32_t l) { return l < 100 ? l : l + 2; }, kBlocks - kT - 2, 2, 103},
        {[](uint32_t l) { return l < 100 ? l : l < 2998 ? l + 2 : l + 4; }, kBlocks - kT - 4, 4, 102},
        {[](uint32_t l) { return l >= 10 && l < kT ? l + 2 : l; }, kBlocks - kT, 0, 104},
    };
    const struct {
        uint32_t blk, page;
    } pages[] = {{kT, 0}, {kT, 1}, {kT + 3, 64}, {kT + 5, 127}, {kT + 6, 86}, {kT + 7, 86}, {kT + 7, 87}};
    for (const auto& p : pages) {
        SCOPED_TRACE("block " + std::to_string(p.blk) + " page " + std::to_string(p.page));
        std::vector<uint8_t> bytes = RandomBytes(kPage, p.blk * 1000 + p.page);
        unsigned char* data[4] = {};
        ASSERT_EQ(Page(p.blk, p.page, bytes, data), BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(data[i], nullptr);
            EXPECT_NE(data[i], bytes.data());
            const std::vector<uint8_t> want = ExpectedTablePage(bytes, p.blk, p.page, tables[i]);
            ASSERT_TRUE(std::equal(want.begin(), want.end(), data[i])) << "socket index " << i;
        }
    }
    EXPECT_EQ(s->m_dwExtraPairs[2], 102u);

    // Outside the table: the image's page for every socket.
    const struct {
        uint32_t blk, page;
    } plain[] = {{kT - 1, 4}, {kT + 6, 88}, {kT + 7, 127}, {kT + 8, 0}, {2000, 3}};
    for (const auto& p : plain) {
        std::vector<uint8_t> bytes = RandomBytes(kPage, 7);
        unsigned char* data[4] = {};
        EXPECT_EQ(Page(p.blk, p.page, bytes, data), BadBlockMgr::DATA_MODE_COMMON) << p.blk << "/" << p.page;
        for (unsigned char* d : data)
            EXPECT_EQ(d, bytes.data());
    }
}

// With 64 pages per block the eight table blocks hold 128 page pairs and no
// page is the extension page: every page of blocks T + 6 and T + 7 is a
// table page, with the codes of an ordinary even page.
TEST_F(SkipPartitionTable, SixtyFourPagesPerBlockHaveNoExtensionPage)
{
    SchemeGeometry g = Fitting();
    g.pages_per_block = 64;
    host().SetFeature("SPWT:Table Partition Block Number", 3000);
    BuildTable(g);
    ASSERT_FALSE(ReportScan({}));
    std::vector<uint8_t> bytes(kPage, 0);
    ImagePageInfo ipi = PageWindow(bytes, (uint64_t{kT + 7} * 64 + 62) * kPage);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[4] = {};
    scheme()->PageDataGet(kT + 7, 62, mode, data, ipi);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    // m = 31 + (3 * 64) / 2 = 127: the first of its eight data pairs.
    std::vector<uint8_t> first(4);
    Field(first, 0, kD + 16 * 127);
    EXPECT_EQ(HexString(data[0] + 1208, 4), HexString(first.data(), 4));
    EXPECT_EQ(HexString(data[0] + 2256, 4), "00000000") << "no extension fields";
    EXPECT_EQ(HexString(data[0] + kMain + 16 * 1 + 3, 13), std::string(26, '0')) << "sector 1 carries no code";
}

// What lands on each of four sockets on a small device the layout fits
// (400 blocks of 8 pages: the eight table blocks describe 256 data blocks):
// partition 0 left erased, the table blocks' pages generated per socket, every
// other programmed block on its pair's position, bad pairs untouched.
TEST_F(SkipPartitionTable, ProgramsEachSocketAroundItsBadPairs)
{
    constexpr uint32_t kSmallPages = 8, kSmallBlocks = 400, kFree = 16;
    SchemeGeometry g = Fitting();
    g.dev_blocks = g.img_blocks = kSmallBlocks;
    g.pages_per_block = kSmallPages;
    host().SetFeature("SPWT:Table Partition Block Number", 300);
    host().SetFeature("SPWT:Free Block Numer", kFree);
    host().SetImage(RandomBytes(size_t(kSmallBlocks) * kSmallPages * kPage, 183));
    Scheme* s = BuildTable(g);
    // Index 1: a bad block in the data; 2: a bad table pair; 3: one in
    // partition 0 and the last pair of the device.
    const SocketBadBlocks bad = {{{}, {101}, {70, 71}, {10, 399}}};
    ASSERT_FALSE(ReportScan(bad));
    ASSERT_EQ(s->NumBlocksProgGet(), kSmallBlocks - kFree);

    const SocketTable tables[4] = {
        {[](uint32_t l) { return l; }, kSmallBlocks - kT, 0, 8},
        {[](uint32_t l) { return l < 100 ? l : l + 2; }, kSmallBlocks - kT - 2, 2, 7},
        {[](uint32_t l) { return l < 70 ? l : l + 2; }, kSmallBlocks - kT - 2, 2, 7},
        {[](uint32_t l) { return l >= 10 && l < kT ? l + 2 : l; }, kSmallBlocks - kT - 2, 2, 7},
    };
    SocketDevices devices(*s);
    EXPECT_EQ(ProgramWalk(*s, host(), devices, bad), std::vector<std::string>{});
    const std::vector<uint8_t>& image = host().Image();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("socket index " + std::to_string(i));
        for (uint32_t b = 0; b < kT; ++b)
            ASSERT_TRUE(devices.BlockErased(i, b)) << "partition 0 block " << b;
        for (uint32_t logical = kT; logical < kSmallBlocks - kFree; ++logical) {
            const uint32_t phys = tables[i].phys(logical);
            if (logical >= kT + 8) {
                ASSERT_TRUE(devices.BlockEquals(i, phys, image, logical)) << "logical " << logical;
                continue;
            }
            for (uint32_t page = 0; page < kSmallPages; ++page) {
                const size_t at = (size_t(logical) * kSmallPages + page) * kPage;
                const std::vector<uint8_t> want =
                    ExpectedTablePage({image.begin() + long(at), image.begin() + long(at + kPage)}, logical, page,
                                      tables[i], kSmallPages, kSmallBlocks, kFree);
                ASSERT_EQ(devices.PageData(i, phys, page), want) << "table block " << logical << " page " << page;
            }
        }
        for (uint32_t b : bad[i])
            EXPECT_TRUE(devices.BlockErased(i, b)) << "bad block " << b;
    }
}

TEST_F(SkipPartitionTable, DestructorReturnsItsBuffers)
{
    BuildTable();
    sim::clear_debug_text();
    Destroy();
    EXPECT_EQ(sim::debug_text(), "BBMgr_Skip_Partition_Table: dtor\nBadBlockMgr: dtor\n");
}
