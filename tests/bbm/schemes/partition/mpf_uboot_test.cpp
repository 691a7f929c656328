// "Multiple Partition Uboot" (184): the sector code against its vectors and
// its defining property, the two table pages byte for byte per socket, the
// table blocks' selection and translation, the scan hooks, the table-area
// rejection, the geometries the layout refuses, and what a program job
// writes to each device.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/schemes/partition/BBMgr_MPF_Uboot.h"
#include "platform/kernel/SimKernel.h"
#include "support/PartitionFixture.h"
#include "support/RandomBytes.h"
#include "support/SchemeChecks.h"
#include "support/SchemeDeviceWalk.h"
#include "support/UbootTable.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Parity = UbootParity;
constexpr uint32_t kPage = 2176;

// GF(2^9) over x^9 + x^4 + 1 by shift and add, independent of the scheme's
// tables.
unsigned GfMul(unsigned a, unsigned b)
{
    unsigned r = 0;
    for (int i = 0; i < 9; ++i) {
        if (b & (1u << i))
            r ^= a;
        a <<= 1;
        if (a & 0x200)
            a ^= 0x211;
    }
    return r;
}

// The codeword of one input: the 462 message symbols, highest degree first,
// then the eight parity registers R7 .. R0 unpacked from the parity bytes.
std::vector<unsigned> Codeword(const Bytes& input, const Parity& parity)
{
    std::vector<unsigned> c;
    std::vector<int> bits;
    for (uint8_t byte : input)
        for (int j = 0; j < 8; ++j)
            bits.push_back(((byte ^ 0xFF) >> j) & 1);
    for (size_t i = 0; i < bits.size(); i += 9) {
        unsigned s = 0;
        for (size_t b = 0; b < 9 && i + b < bits.size(); ++b)
            s |= unsigned(bits[i + b]) << b;
        c.push_back(s);
    }
    for (int j = 0; j < 8; ++j) {
        unsigned r = 0;
        for (int b = 0; b < 9; ++b) {
            const int bit = 9 * j + b;
            r |= unsigned(((parity[bit / 8] ^ 0xFF) >> (bit % 8)) & 1) << b;
        }
        c.push_back(r); // R(7 - j)
    }
    return c;
}

class MpfUboot : public PartitionSchemeTest {
protected:
    BBMgr_MPF_Uboot* Uboot() { return dynamic_cast<BBMgr_MPF_Uboot*>(scheme()); }

    struct PageData {
        BadBlockMgr::DATA_MODE_E mode;
        std::array<Bytes, 4> bytes; // by socket index
    };
    PageData Page(unsigned long blk, unsigned long page)
    {
        Bytes window(kPage, 0);
        ImagePageInfo ipi = host().MakeWindow(0, 16, 0, 1);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        unsigned char* data[4] = {};
        scheme()->PageDataGet(blk, page, mode, data, ipi);
        PageData out{mode, {}};
        const uint32_t bytes = scheme()->m_page_sz_bytes;
        for (int s = 0; s < 4; ++s) {
            const unsigned char* p = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[s];
            if (p)
                out.bytes[s].assign(p, p + bytes);
        }
        host().ClearWindows();
        return out;
    }
};

SchemeGeometry Geometry(uint32_t dev_blocks, uint8_t bus_width, uint32_t main_words, uint32_t spare_words)
{
    SchemeGeometry g;
    g.dev_blocks = dev_blocks;
    g.img_blocks = dev_blocks;
    g.bus_width = bus_width;
    g.main_words = main_words;
    g.spare_words = spare_words;
    return g;
}

} // namespace

TEST(UbootSectorCode, MatchesTheVectors)
{
    Bytes counting(519, 0xFF);
    for (int i = 0; i < 512; ++i)
        counting[i] = static_cast<uint8_t>(i);
    struct Case {
        const char* name;
        Bytes input;
        Parity parity;
    };
    const Case cases[] = {
        {"519 zero bytes", Bytes(519, 0x00), {0x0F, 0xBD, 0xB0, 0x78, 0xC0, 0x40, 0x41, 0xB5, 0x28}},
        {"i mod 256, then seven 0xFF", counting, {0x2E, 0x67, 0x96, 0x7C, 0x27, 0x30, 0xF7, 0x27, 0x9A}},
        {"erased sector", Bytes(519, 0xFF), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UbootParityOf(c.input), c.parity) << c.name;
}

// Every codeword, message symbols then parity, has the generator's roots
// alpha^1 .. alpha^8 as roots.
TEST(UbootSectorCode, EveryCodewordVanishesAtTheGeneratorsRoots)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const Bytes input = RandomBytes(519, seed);
        const std::vector<unsigned> c = Codeword(input, UbootParityOf(input));
        ASSERT_EQ(c.size(), 462u + 8u);
        unsigned root = 1;
        for (int i = 1; i <= 8; ++i) {
            root = GfMul(root, 2);
            unsigned value = 0; // Horner, highest degree first
            for (unsigned symbol : c)
                value = GfMul(value, root) ^ symbol;
            EXPECT_EQ(value, 0u) << "seed " << seed << " root alpha^" << i;
        }
    }
}

TEST(UbootSectorCode, PacksTheRegistersFromTheHighestDown)
{
    struct Case {
        int reg;
        unsigned value;
        int byte;
        uint8_t stored;
    };
    const Case cases[] = {
        {7, 0x001, 0, 0xFE}, // R7 bit 0 is stream bit 0
        {6, 0x001, 1, 0xFD}, // R6 bit 0 is stream bit 9
        {0, 0x100, 8, 0x7F}, // R0 bit 8 is stream bit 71
    };
    for (const Case& c : cases) {
        unsigned int regs[8] = {};
        regs[c.reg] = c.value;
        unsigned char out[9];
        std::memset(out, 0x11, sizeof out);
        calc_spare(0, 4, regs, out);
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(out[k], k == c.byte ? c.stored : 0xFF) << "R" << c.reg << " byte " << k;
        // A nonzero flag packs and stores nothing.
        std::memset(out, 0x11, sizeof out);
        calc_spare(1, 4, regs, out);
        for (unsigned char b : out)
            EXPECT_EQ(b, 0x11);
    }
}

// Four sockets, bad blocks {5, 9} on socket index 1: the main table in page
// 0 of block 2047 and the mirror in block 2046, per socket; pages 1 to 63
// blank and common; the table blocks translate to themselves.
TEST_F(MpfUboot, WritesTheMainTableAndItsMirrorIntoTheLastTwoBlocks)
{
    for (int socket = 1; socket <= 4; ++socket)
        host().SetSocketActive(socket, true);
    SetTable({{0, 1999, 1900}});
    ASSERT_NE(Build(184), nullptr);
    const SocketBadBlocks bad = {{{}, {5, 9}, {}, {}}};
    ASSERT_FALSE(ReportScan(bad));
    EXPECT_TRUE(host().MisCompares().empty());

    for (unsigned long blk : {2047ul, 2046ul}) {
        SCOPED_TRACE(blk);
        const bool main_table = blk == 2047;
        const PageData p0 = Page(blk, 0);
        EXPECT_EQ(p0.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE(s);
            const Bytes& page = p0.bytes[s];
            ASSERT_EQ(page.size(), kPage);
            EXPECT_EQ(page, ExpectedUbootTablePage(bad[s], main_table));
            // The same bytes as the Part spells them out.
            EXPECT_EQ(page[1], s == 1 ? 0xF3 : 0xFF);
            EXPECT_EQ(page[2], s == 1 ? 0xF3 : 0xFF);
            EXPECT_TRUE(std::all_of(page.begin() + 3, page.begin() + 512, [](uint8_t b) { return b == 0xFF; }));
            const Bytes sig = main_table ? Bytes{'B', 'b', 't', '0', 0x01, 0xFF, 0xFF}
                                         : Bytes{'1', 't', 'b', 'B', 0x01, 0xFF, 0xFF};
            EXPECT_EQ(Bytes(page.begin() + 512, page.begin() + 519), sig);
            Bytes input(page.begin(), page.begin() + 519);
            const Parity parity = UbootParityOf(input);
            EXPECT_EQ(Bytes(page.begin() + 519, page.begin() + 528), Bytes(parity.begin(), parity.end()));
            EXPECT_TRUE(std::all_of(page.begin() + 528, page.end(), [](uint8_t b) { return b == 0xFF; }));
        }
        for (unsigned long page = 1; page < 64; ++page) {
            const PageData p = Page(blk, page);
            EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_COMMON) << page;
            EXPECT_EQ(p.bytes[0], Bytes(kPage, 0xFF)) << page;
        }
        EXPECT_EQ(Translate(blk), (std::array<unsigned long, 4>{blk, blk, blk, blk}));
    }
    EXPECT_EQ(Translate(5), (std::array<unsigned long, 4>{5, 6, 5, 5}));
    EXPECT_EQ(Translate(9), (std::array<unsigned long, 4>{9, 11, 9, 9}));

    // The tables follow the lists as they stand at each request.
    ASSERT_FALSE(ReportScan({{{7}, {}, {}, {}}}));
    EXPECT_EQ(Page(2047, 0).bytes[0], ExpectedUbootTablePage({7}, true));
    EXPECT_EQ(Page(2047, 0).bytes[1], ExpectedUbootTablePage({}, true));
}

// Two bits a block, least significant pair first; only the types 1 and 2
// carry a signature; block numbers beyond the main area mark nothing.
TEST_F(MpfUboot, GeneratesTheTableBits)
{
    SetTable({{0, 1999, 1900}});
    ASSERT_NE(Build(184), nullptr);
    struct Case {
        int type;
        std::vector<uint32_t> blocks;
        std::vector<std::pair<uint32_t, uint8_t>> bytes; // page offset, value
    };
    const Case cases[] = {
        {1, {0, 5, 2047}, {{0, 0xFC}, {1, 0xF3}, {511, 0x3F}, {2048, 'B'}, {2051, '0'}, {2052, 0x01}, {2055, 0x00}}},
        {2, {1, 2, 3}, {{0, 0x03}, {2048, '1'}, {2051, 'B'}, {2055, 0x00}}},
        {3, {4, 4}, {{1, 0xFC}}},
        {1, {8192, 9000}, {{2048, 'B'}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::vector<BadBlockMgr::BadBlkTable> list;
        for (uint32_t b : c.blocks)
            list.push_back({b, 0});
        Bytes page(kPage, 0x00);
        Uboot()->GenerateBBTable(c.type, page.data(), list.data(), static_cast<int>(list.size()));
        Bytes expected(kPage, 0xFF);
        if (c.type == 1 || c.type == 2) {
            const char* sig = c.type == 1 ? "Bbt0" : "1tbB";
            std::memcpy(expected.data() + 2048, sig, 4);
            expected[2052] = 0x01;
            expected[2055] = 0x00;
        }
        for (const auto& [at, value] : c.bytes)
            expected[at] = value;
        EXPECT_EQ(page, expected);
    }
}

TEST_F(MpfUboot, SelectsTheTableBlocksEachWithACommit)
{
    SetTable({{0, 119, 100}, {120, 399, 200}});
    const size_t commits = host().SectorCommits().size();
    ASSERT_NE(Build(184), nullptr);
    std::vector<uint32_t> selected;
    for (uint32_t b = 0; b < 2048; ++b)
        if (host().Selected(1, b))
            selected.push_back(b);
    std::vector<uint32_t> expected = BlockRun(0, 100);
    for (uint32_t b : BlockRun(120, 200))
        expected.push_back(b);
    expected.push_back(2046);
    expected.push_back(2047);
    EXPECT_EQ(selected, expected);

    const auto& sets = host().SectorSets();
    ASSERT_GE(sets.size(), 2u);
    EXPECT_EQ(sets[sets.size() - 2].sector, 2046u);
    EXPECT_EQ(sets[sets.size() - 2].selected, 1);
    EXPECT_EQ(sets.back().sector, 2047u);
    EXPECT_EQ(sets.back().selected, 1);
    // The generic commit, then one after each table block.
    ASSERT_EQ(host().SectorCommits().size() - commits, 3u);
    const auto& made = host().SectorCommits();
    EXPECT_EQ(made[made.size() - 2].sets_before, sets.size() - 1);
    EXPECT_EQ(made.back().sets_before, sets.size());
}

// Only bytes 512, 517 and 2048 of page 0 are compared; a block is bad on
// the sockets where all three differ from 0xFF.
TEST_F(MpfUboot, FindsBadBlocksFromThreeBytesOfPageZero)
{
    SetTable({{0, 1999, 1900}});
    BadBlockMgr* s = Build(184);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->BB_QueryStyle(), 1);
    EXPECT_EQ(s->BB_MarkGetNumPages(7), 1);

    std::vector<unsigned short> expected(kPage, 0x1234), masks(kPage, 0x1234);
    int page = -1;
    EXPECT_EQ(s->BB_MarkQueryPage(0, 7, page, expected.data(), masks.data()), 1);
    EXPECT_EQ(page, 0);
    for (uint32_t i = 0; i < kPage; ++i) {
        EXPECT_EQ(expected[i], 0x00FF) << i;
        EXPECT_EQ(masks[i], (i == 512 || i == 517 || i == 2048) ? 0 : 0x00FF) << i;
    }

    std::vector<uint8_t> info(2048, 0xEE);
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    struct Case {
        int blk;
        unsigned short at512, at517, at2048;
    };
    const Case cases[] = {
        {3, 0x1, 0x1, 0x1},   // bad on socket index 0
        {4, 0xF, 0x6, 0x2},   // bad on socket index 1 only
        {5, 0x1, 0x0, 0x1},   // one byte agrees: good
        {2047, 0x8, 0x8, 0x8},
    };
    for (const Case& c : cases) {
        std::vector<unsigned short> results(kPage, 0);
        results[512] = c.at512;
        results[517] = c.at517;
        results[2048] = c.at2048;
        EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, c.blk, results.data()), 0);
    }
    EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 1);
    std::vector<uint8_t> want(2048, 0);
    want[3] = 0x1;
    want[4] = 0x2;
    want[2047] = 0x8;
    EXPECT_EQ(info, want);
    // Every scan starts from nothing.
    s->BB_InitialHandleBBMark();
    s->BB_GetBadBlockInfo(info.data());
    EXPECT_EQ(info, std::vector<uint8_t>(2048, 0));
}

// The first listed bad block of a socket among the last four blocks fails
// that socket; the line names the internal socket index.
TEST_F(MpfUboot, FailsASocketWithABadBlockInTheTableArea)
{
    struct Case {
        const char* name;
        SocketBadBlocks bad;
        sim::MisComparePolicy policy;
        std::vector<std::string> lines;
        std::vector<uint8_t> masks;
        bool declined;
    };
    const Case cases[] = {
        {"block 2043 is outside", {{{2043}, {}, {}, {}}}, sim::MisComparePolicy::Refuse, {}, {}, false},
        {"block 2044", {{{}, {}, {2044}, {}}}, sim::MisComparePolicy::AcceptKeep,
         {"Device failed due to bad block in table area: skt:2 blkNum:2044"}, {0x4}, false},
        {"both table blocks, first reported", {{{}, {}, {}, {2046, 2047}}}, sim::MisComparePolicy::AcceptSwitchOff,
         {"Device failed due to bad block in table area: skt:3 blkNum:2046"}, {0x8}, false},
        {"two sockets", {{{2047}, {2045}, {}, {}}}, sim::MisComparePolicy::AcceptKeep,
         {"Device failed due to bad block in table area: skt:0 blkNum:2047",
          "Device failed due to bad block in table area: skt:1 blkNum:2045"},
         {0x1, 0x2}, false},
        // A refused report would leave a table block that cannot hold its
        // table in the job: the scheme asks the engine to stop.
        {"refused", {{{}, {2047}, {}, {}}}, sim::MisComparePolicy::Refuse,
         {"Device failed due to bad block in table area: skt:1 blkNum:2047"}, {0x2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int socket = 1; socket <= 4; ++socket)
            host().SetSocketActive(socket, true);
        host().SetMisComparePolicy(c.policy);
        SetTable({{0, 1999, 1900}});
        ASSERT_NE(Build(184), nullptr);
        host().ClearEventLog();
        const size_t first = host().MisCompares().size();
        EXPECT_EQ(ReportScan(c.bad), c.declined);
        EXPECT_EQ(LinesWith(host().EventLog(), "table area"), c.lines);
        std::vector<uint8_t> masks;
        for (size_t k = first; k < host().MisCompares().size(); ++k) {
            const sim::MisCompareRecord& r = host().MisCompares()[k];
            EXPECT_EQ(r.op, AlgorithmTypes::BADBLOCKINFO);
            EXPECT_EQ(r.address, 0u);
            EXPECT_EQ(r.data, 0u);
            masks.push_back(r.socket_mask);
        }
        EXPECT_EQ(masks, c.masks);
        if (c.policy == sim::MisComparePolicy::AcceptSwitchOff) {
            EXPECT_EQ(host().SocketStateGet(1), 4);
        }
        Destroy();
    }

    // The Part's case: blocks 0, 5 and 2047 on socket index 0. Block 0 fails
    // the base check as well; the table is built all the same.
    SetTable({{0, 1999, 1900}});
    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
    ASSERT_NE(Build(184), nullptr);
    host().ClearEventLog();
    EXPECT_FALSE(ReportScan({{{0, 5, 2047}, {}, {}, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "table area"),
              std::vector<std::string>{"Device failed due to bad block in table area: skt:0 blkNum:2047"});
    EXPECT_EQ(LinesWith(host().EventLog(), "Block 0 is bad"), std::vector<std::string>{"Block 0 is bad on Skt4"});
    const Bytes page = Page(2047, 0).bytes[0];
    EXPECT_EQ(page[0], 0xFC);
    EXPECT_EQ(page[1], 0xF3);
    EXPECT_EQ(page[511], 0x3F);
}

// A partition reaching the table blocks: a socket whose bad blocks push a
// data block onto a table block is rejected, as a socket short of blocks is.
TEST_F(MpfUboot, RejectsASocketWhosePartitionDataReachesTheTableBlocks)
{
    for (sim::MisComparePolicy policy : {sim::MisComparePolicy::AcceptKeep, sim::MisComparePolicy::Refuse}) {
        SetTable({{2000, 2047, 45}});
        host().SetMisComparePolicy(policy);
        ASSERT_NE(Build(184), nullptr);
        host().ClearEventLog();
        const size_t first = host().MisCompares().size();
        EXPECT_FALSE(ReportScan({{{}, {2040}, {}, {}}})); // data 2000..2044 ends on 2045
        EXPECT_EQ(Translate(2044)[1], 2045u);
        EXPECT_EQ(host().MisCompares().size(), first);

        EXPECT_EQ(ReportScan({{{}, {}, {2010, 2020}, {}}}), policy == sim::MisComparePolicy::Refuse);
        EXPECT_EQ(Translate(2044)[2], 2046u);
        EXPECT_EQ(LinesWith(host().EventLog(), "table blocks"),
                  std::vector<std::string>{"Partition 0 data runs into the bad block table blocks on DUT2 \n"});
        EXPECT_EQ(RejectionMasks(host(), first), std::vector<uint8_t>{0x4});
        EXPECT_TRUE(LinesWith(host().EventLog(), "Not enough blocks").empty());
        Destroy();
    }
}

TEST_F(MpfUboot, RefusesGeometriesTheLayoutDoesNotFit)
{
    const char* kOnePage = "Bad block manager does not support creating tables larger than 1 page.";
    struct Case {
        const char* name;
        SchemeGeometry geometry;
        const char* file;    // nullptr: accepted
        const char* message; // nullptr: none
    };
    const Case cases[] = {
        {"this device", Geometry(2048, 8, 2048, 128), nullptr, nullptr},
        {"4096-byte pages", Geometry(2048, 8, 4096, 128), nullptr, nullptr},
        {"16-bit bus, 4096-byte main area", Geometry(2048, 16, 2048, 64), nullptr, nullptr},
        {"table filling the main area", Geometry(8192, 8, 2048, 64), nullptr, nullptr},
        {"table one byte larger", Geometry(8193, 8, 2048, 64), kOnePage, nullptr},
        {"table larger than the page", Geometry(8196, 8, 2048, 64), kOnePage, nullptr},
        {"small pages", Geometry(2048, 8, 512, 16), "..\\BBMgr_MPF_Uboot",
         "Bad block table layout does not fit a page of 512 main and 16 spare bytes for 2048 blocks"},
        {"spare area below 64 bytes", Geometry(2048, 8, 2048, 32), "..\\BBMgr_MPF_Uboot",
         "Bad block table layout does not fit a page of 2048 main and 32 spare bytes for 2048 blocks"},
        {"spare area short of the codes", Geometry(2048, 8, 4096, 64), "..\\BBMgr_MPF_Uboot",
         "Bad block table layout does not fit a page of 4096 main and 64 spare bytes for 2048 blocks"},
        {"16-bit bus, 2048-byte main area", Geometry(2048, 16, 1024, 64), "..\\BBMgr_MPF_Uboot",
         "Bad block table layout does not fit a page of 2048 main and 128 spare bytes for 2048 blocks"},
        {"table beyond the interleaved units", Geometry(16384, 8, 4096, 256), "..\\BBMgr_MPF_Uboot",
         "Bad block table layout does not fit a page of 4096 main and 256 spare bytes for 16384 blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTable({{0, 99, 50}});
        host().SetSectorCount(c.geometry.dev_blocks);
        auto e = Raised([&] { Build(184, c.geometry); });
        EXPECT_EQ(e.has_value(), c.file != nullptr);
        if (e) {
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->file, c.file);
            EXPECT_EQ(e->has_message, c.message != nullptr);
            EXPECT_EQ(e->message, c.message ? c.message : "");
        }
        Destroy();
    }
}

// 4096-byte pages: eight sector codes, the first four units interleaved,
// the rest of the page left where it is.
TEST_F(MpfUboot, CodesEverySectorOfALargerPage)
{
    SetTable({{0, 99, 50}});
    ASSERT_NE(Build(184, Geometry(2048, 8, 4096, 128)), nullptr);
    ASSERT_FALSE(ReportScan({{{6}, {}, {}, {}}}));
    const Bytes page = Page(2047, 0).bytes[0];
    ASSERT_EQ(page.size(), 4224u);
    EXPECT_EQ(page[1], 0xCF);
    EXPECT_EQ(Bytes(page.begin() + 512, page.begin() + 516), (Bytes{'B', 'b', 't', '0'}));
    const Parity parity = UbootParityOf(Bytes(page.begin(), page.begin() + 519));
    EXPECT_EQ(Bytes(page.begin() + 519, page.begin() + 528), Bytes(parity.begin(), parity.end()));
    // Sectors 1 to 7 are erased, so are their codes; the spare area from
    // byte 4096 on still holds the signature it had before the interleave.
    EXPECT_TRUE(std::all_of(page.begin() + 528, page.begin() + 4096, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(Bytes(page.begin() + 4096, page.begin() + 4100), (Bytes{'B', 'b', 't', '0'}));
    EXPECT_TRUE(std::all_of(page.begin() + 4096 + 16, page.end(), [](uint8_t b) { return b == 0xFF; }));
}

// What a program job writes: each partition's data where the socket's map
// says, the socket's own table in page 0 of each table block, blank pages
// after it, nothing elsewhere.
TEST_F(MpfUboot, ProgramsEachDeviceWithItsDataAndItsTables)
{
    for (int socket = 1; socket <= 4; ++socket)
        host().SetSocketActive(socket, true);
    SchemeGeometry g = Geometry(2048, 8, 2048, 128);
    g.pages_per_block = 2;
    SetTable({{0, 119, 100}, {120, 399, 200}});
    BadBlockMgr* s = Build(184, g);
    ASSERT_NE(s, nullptr);
    const SocketBadBlocks bad = {{{}, {5, 9}, {}, {130}}};
    ASSERT_FALSE(ReportScan(bad));
    host().SetImage(RandomBytes(2048 * 2 * kPage, 184));
    SocketDevices dev(*s);
    EXPECT_EQ(ProgramWalk(*s, host(), dev, bad), std::vector<std::string>{});
    std::vector<uint32_t> data = BlockRun(0, 100);
    for (uint32_t b : BlockRun(120, 200))
        data.push_back(b);
    EXPECT_EQ(PlacementProblems(*s, dev, host().Image(), data, 2046), std::vector<std::string>{});
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        for (uint32_t blk : {2046u, 2047u}) {
            const auto at = dev.data[k].begin() + blk * dev.block_bytes;
            EXPECT_EQ(Bytes(at, at + kPage), ExpectedUbootTablePage(bad[k], blk == 2047)) << blk;
            EXPECT_TRUE(std::all_of(at + kPage, at + 2 * kPage, [](uint8_t b) { return b == 0xFF; })) << blk;
        }
    }
    EXPECT_EQ(Translate(9)[1], 11u);
    EXPECT_EQ(Translate(130)[3], 131u);
}

TEST_F(MpfUboot, KeepsItsIdentity)
{
    BadBlockMgr::BBQueryFn query = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(184, &query));
    void* file = nullptr;
    ASSERT_TRUE(query(BadBlockMgr::BBQ_FILE_NAME, &file));
    EXPECT_STREQ(static_cast<const char*>(file), "..\\BBMgr_MPF_Uboot");
    SetTable({{0, 99, 50}});
    host().ClearEventLog();
    ASSERT_NE(Build(184), nullptr);
    EXPECT_EQ(host().EventLog().front(), "Bad blocking scheme = Multiple Partition Uboot");
    EXPECT_EQ(LinesWith(host().EventLog(), "Generic Multiple Partition was built on ").size(), 1u);
    EXPECT_EQ(scheme()->HasSpecialBBmark(), 0);
    sim::clear_debug_text();
    Destroy();
    EXPECT_EQ(sim::debug_text(), "BBMgr_MPF_Uboot: dtor\nBBMgr_GenericMPF: dtor\nBBMgr_Qualcomm: dtor\n"
                                 "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}
