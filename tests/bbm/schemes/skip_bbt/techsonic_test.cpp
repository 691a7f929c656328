// "Techsonic Mode4 style" (53) and "Techsonic Mode5 style" (72): the table
// page byte for byte, the blocks to program and to read, the translation
// with and without "device blocks offset", Mode5's selection, what they
// refuse; and both through the job command on four sockets.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/CommandJobImage.h"
#include "support/PartitionFixture.h"
#include "support/ProgsimProcess.h"
#include "support/SchemeChecks.h"
#include "support/TempDir.h"
#include "platform/kernel/SimKernel.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Phys = std::array<unsigned long, 4>;

// The table page from the format: name, 00, FF FF, the count n + 1 (8 bits
// from byte 16, or 16 bits), two zero bytes, the entries' low 16 bits.
Bytes TechsonicPage(uint32_t id, const std::vector<uint32_t>& bad, uint32_t page_bytes = 2176)
{
    Bytes page(page_bytes, 0xFF);
    const bool mode5 = id == 72;
    std::memcpy(page.data(), mode5 ? "NAND002GMODE5" : "NAND128MMODE4", 13);
    page[13] = 0;
    const uint32_t count = uint32_t(bad.size()) + 1;
    page[16] = uint8_t(count);
    size_t at = 19;
    if (mode5) {
        page[17] = uint8_t(count >> 8);
        at = 20;
    }
    page[at - 2] = page[at - 1] = 0;
    for (uint32_t b : bad) {
        page[at++] = uint8_t(b);
        page[at++] = uint8_t(b >> 8);
    }
    return page;
}

class Techsonic : public PartitionSchemeTest {
protected:
    Bytes Page(unsigned long blk, unsigned long page, int s) { return PageFor(blk, page, s, 0xA5).bytes; }
    bool Logged(const std::string& line) { return !LinesWith(host().EventLog(), line).empty(); }
};

} // namespace

// The page of a socket with no bad blocks, with bad blocks, with 255 of them
// (the 8-bit count wraps) and with block numbers above 65,535; every page of
// the table block is the same page.
TEST_F(Techsonic, WritesTheTablePageOfEachSocket)
{
    struct Case {
        const char* name;
        uint32_t dev_blocks, bad_max;
        std::vector<uint32_t> bad;
    };
    const Case cases[] = {
        {"no bad blocks", 2048, 40, {}},
        {"three bad blocks", 2048, 40, {5, 6, 1000}},
        {"255 bad blocks", 2048, 255, BlockRun(2, 255)},
        {"block numbers above 65,535", 70000, 40, {65541, 69999}},
    };
    for (const uint32_t id : {53u, 72u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(id) + ", " + c.name);
            SchemeGeometry g;
            g.dev_blocks = g.img_blocks = c.dev_blocks;
            g.blk_bad_max = c.bad_max;
            host().SetSectorCount(c.dev_blocks);
            ASSERT_NE(Build(id, g), nullptr);
            EXPECT_FALSE(ReportScan({{{}, c.bad, {}, {}}}));
            const unsigned long table = scheme()->NumBlocksProgGet() - 1;
            const Bytes expected = TechsonicPage(id, c.bad);
            EXPECT_EQ(Page(table, 0, 1), expected);
            EXPECT_EQ(Page(table, 63, 1), expected);
            EXPECT_EQ(Page(table, 7, 0), TechsonicPage(id, {}));
            EXPECT_EQ(PageFor(table, 0, 0).mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            Destroy();
        }
    }
    EXPECT_EQ(TechsonicPage(53, {})[16], 0x01);
    EXPECT_EQ(TechsonicPage(53, {})[19], 0xFF);
    EXPECT_EQ(TechsonicPage(72, {})[20], 0xFF);
    EXPECT_EQ(TechsonicPage(53, BlockRun(2, 255))[16], 0x00);
    EXPECT_EQ(TechsonicPage(72, BlockRun(2, 255))[17], 0x01);
}

// R = 2048 - k - 40. Mode4: N = min(m_img_blocks, R) (+ 1 for the table with
// k = 0); Mode5: m_img_blocks when below R, the table then in place of its
// last block; the read leaves the table block out. Logical block L goes to
// skip position L + k + 1, the table (k = 0) to the first good block.
TEST_F(Techsonic, PlacesTheTableAndTheImage)
{
    struct Case {
        uint32_t id;
        uint32_t img_blocks, k;
        uint32_t prog, read;
    };
    const Case cases[] = {
        {53, 2048, 0, 2009, 2008}, {72, 2048, 0, 2009, 2008}, {53, 100, 0, 101, 100},
        {72, 100, 0, 100, 100},    {53, 2048, 3, 2005, 2005}, {72, 2048, 3, 2005, 2005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + ", " + std::to_string(c.img_blocks) + " blocks, k " + std::to_string(c.k));
        SchemeGeometry g;
        g.img_blocks = c.img_blocks;
        if (c.k)
            host().SetFeature("device blocks offset", c.k);
        else
            host().RemoveFeature("device blocks offset");
        ASSERT_NE(Build(c.id, g), nullptr);
        EXPECT_FALSE(ReportScan({{{}, {1}, {}, {7}}}));
        EXPECT_EQ(scheme()->NumBlocksProgGet(), c.prog);
        EXPECT_EQ(scheme()->NumBlocksReadGet(), c.read);
        if (c.k == 0) {
            // Socket index 1 has block 1 bad: its table in block 0, image
            // block 0 in block 2.
            EXPECT_EQ(Translate(c.prog - 1), (Phys{0, 0, 0, 0}));
            EXPECT_EQ(Translate(0), (Phys{1, 2, 1, 1}));
            EXPECT_EQ(Translate(6), (Phys{7, 8, 7, 8}));
        } else {
            // The first k + 1 good blocks stay untouched; no table page.
            EXPECT_EQ(Translate(0), (Phys{4, 5, 4, 4}));
            EXPECT_EQ(Translate(c.prog - 1), (Phys{2008, 2009, 2008, 2009}));
            EXPECT_EQ(PageFor(c.prog - 1, 0, 0).mode, BadBlockMgr::DATA_MODE_COMMON);
        }
        Destroy();
    }
}

// Mode5 selects block N - 1 in job lists 1 and 0 and commits; Mode4 leaves
// the host's lists alone.
TEST_F(Techsonic, Mode5SelectsItsLastBlock)
{
    SchemeGeometry g;
    g.img_blocks = 100;
    host().SelectAll(0, false);
    host().SelectAll(1, false);
    ASSERT_NE(Build(53, g), nullptr);
    EXPECT_TRUE(host().SectorSets().empty());
    Destroy();
    ASSERT_NE(Build(72, g), nullptr);
    EXPECT_TRUE(host().Selected(1, 99));
    EXPECT_TRUE(host().Selected(0, 99));
    EXPECT_EQ(host().SectorSets().size(), 2u);
    EXPECT_EQ(host().SectorCommits().size(), 1u);
}

// The page-range check: a block past N or a page past the block raises 40
// without a message; block N itself goes to the base, whose range decides.
TEST_F(Techsonic, ChecksTheBlockAndPageOfEachRequest)
{
    ASSERT_NE(Build(53), nullptr);
    ReportScan({});
    const unsigned long n = scheme()->NumBlocksProgGet();
    for (const auto& [blk, page] : {std::pair{n + 1, 0ul}, std::pair{5ul, 65ul}}) {
        const auto e = Raised([&] { PageFor(blk, page, 0); });
        ASSERT_TRUE(e) << blk << " " << page;
        EXPECT_EQ(e->code, 40u);
        EXPECT_FALSE(e->has_message);
        EXPECT_EQ(e->file, "..\\BBMgr_MODE4");
    }
    EXPECT_EQ(Page(n, 0, 0), Bytes(2176, 0xA5));
}

// With k = 0 and block 0 bad the framework fails the socket before any
// table is built.
TEST_F(Techsonic, ABadBlockZeroIsTheFrameworksRejection)
{
    ASSERT_NE(Build(72), nullptr);
    EXPECT_FALSE(ReportScan({{{}, {}, {0}, {}}}));
    EXPECT_TRUE(Logged("Block 0 is bad on Skt2"));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x4}));
}

// What they refuse: an offset that leaves no range, a list that cannot fit
// the page. On a 16-bit bus the whole page is 0xFF past the fields.
TEST_F(Techsonic, RefusesWhatItCannotLayOutAndFillsTheWholePage)
{
    host().SetFeature("device blocks offset", 2009);
    auto e = Raised([&] { Build(53); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "\"device blocks offset\" of 2009 leaves no blocks of the 2048 to program with 40 bad blocks "
                          "allowed");
    Destroy();
    host().RemoveFeature("device blocks offset");

    SchemeGeometry g = Geometry(8, 512, 16);
    g.blk_bad_max = 255;
    e = Raised([&] { Build(72, g); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "A table of 255 bad blocks does not fit a page of 528 bytes");
    Destroy();

    ASSERT_NE(Build(53, Geometry(16, 1024, 64)), nullptr);
    EXPECT_FALSE(ReportScan({{{9}, {}, {}, {}}}));
    EXPECT_EQ(Page(scheme()->NumBlocksProgGet() - 1, 0, 0), TechsonicPage(53, {9}));
    sim::clear_debug_text();
    Destroy();
    EXPECT_EQ(sim::debug_text(), "BBMgr_MODE4: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

// What a socket of the job command's 32 blocks holds after a job: every
// page of its first good block the table page, image block l (l < 28) on
// the good block after l + 1 good blocks, the good blocks after those erased;
// the read-out has the image's 28 blocks and leaves the table block out.
static void ExpectTechsonicLayout(uint32_t id, const std::set<uint32_t>& b, const Bytes& image, const Bytes& dump,
                                  const Bytes& read)
{
    std::vector<uint32_t> good;
    for (uint32_t block = 0; block < 32; ++block)
        if (!b.count(block))
            good.push_back(block);
    const Bytes page = TechsonicPage(id, std::vector<uint32_t>(b.begin(), b.end()));
    for (uint32_t p = 0; p < kCommandPages; ++p) {
        const size_t at = good[0] * kCommandBlock + p * kCommandPage;
        ASSERT_TRUE(std::equal(page.begin(), page.end(), dump.begin() + ptrdiff_t(at))) << "page " << p;
    }
    for (uint32_t l = 0; l < 28; ++l) {
        EXPECT_TRUE(CommandBlockIs(dump, good[l + 1], image, l)) << "logical block " << l;
        EXPECT_TRUE(CommandBlockIs(read, l, image, l)) << "read of logical block " << l;
    }
    // Logical block 28, the table block, is not read.
    EXPECT_TRUE(CommandBlockBlank(read, 28));
    for (uint32_t k = 29; k < good.size(); ++k)
        EXPECT_TRUE(CommandBlockBlank(dump, good[k])) << "block " << good[k];
}

// Both through the job command on 32 blocks (4 bad allowed: R = 28, N = 29,
// the table as logical block 28 on each socket's first good block, logical
// block L one good block up). Every page of the table block holds the
// socket's page; the read leaves the table block out.
TEST(TechsonicJobCommand, EachSocketHoldsItsTableBlockAndTheImageOneGoodBlockUp)
{
    const std::array<std::set<uint32_t>, 5> bad = {{{}, {}, {1}, {5, 6}, {27}}}; // by socket number
    for (const uint32_t id : {53u, 72u}) {
        SCOPED_TRACE(id);
        TempDir dir;
        const Bytes image = CommandJobImage(32);
        WriteFileBytes(dir / "image.bin", image);
        const ProgsimOutcome o = RunProgsim({"--blocks", "32", "--scheme", std::to_string(id), "--image",
                                             dir / "image.bin", "--bad", "2:1", "--bad", "3:5,6", "--bad", "4:27",
                                             "--dump", dir / "dump", "--read-out", dir / "read"});
        ASSERT_EQ(o.status, 0) << o.out << o.err;
        for (int socket = 1; socket <= 4; ++socket) {
            SCOPED_TRACE("socket " + std::to_string(socket));
            const auto dump = ReadFileBytes(dir / ("dump/socket-" + std::to_string(socket) + ".bin"));
            const auto read = ReadFileBytes(dir / ("read/socket-" + std::to_string(socket) + ".bin"));
            ExpectTechsonicLayout(id, bad[size_t(socket)], image, dump, read);
        }
    }
}

// The table takes one good block beside the 28 of the range (with an
// offset k, the k + 1 blocks left alone): a socket with the 4 bad blocks
// allowed has one good block too few, and is rejected at power-up; one with
// more is rejected by the bad-block check. The other three sockets are
// programmed, with no error for the socket out of the job.
TEST(TechsonicJobCommand, ASocketWithoutRoomForTheTableAndTheRangeIsRejectedAlone)
{
    struct Case {
        const char* bad; // socket 3's bad blocks
        const char* line;
        const char* offset; // "device blocks offset", or none
    };
    const Case cases[] = {
        {"3:5,6,7,8", "log: Not enough good blocks for the image on Skt3\n", nullptr},
        {"3:5,6,7,8,9", "log: To many bad blocks on Skt3, need:6 blocks\n", nullptr},
        {"3:5,6,7,8", "log: Not enough good blocks for the image on Skt3\n", "device blocks offset=3"},
    };
    const std::array<std::set<uint32_t>, 5> bad = {{{}, {}, {1}, {}, {27}}}; // by socket number
    for (const uint32_t id : {53u, 72u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(id) + ", " + c.bad + (c.offset ? std::string(", ") + c.offset : ""));
            TempDir dir;
            const Bytes image = CommandJobImage(32);
            WriteFileBytes(dir / "image.bin", image);
            std::vector<std::string> args = {"--blocks", "32",  "--scheme", std::to_string(id),   "--image",
                                             dir / "image.bin", "--bad",    "2:1",                "--bad",
                                             c.bad,             "--bad",    "4:27",               "--dump",
                                             dir / "dump",      "--read-out", dir / "read"};
            if (c.offset) {
                args.push_back("--feature");
                args.push_back(c.offset);
            }
            const ProgsimOutcome o = RunProgsim(args);
            ASSERT_EQ(o.status, 1) << o.out << o.err;
            EXPECT_NE(o.out.find(c.line), std::string::npos) << o.out;
            EXPECT_NE(o.out.find("\n  power-up   socket 3: rejected for its bad blocks (see the event log)\n"),
                      std::string::npos)
                << o.out;
            EXPECT_NE(o.out.find("\nprogram       pass        pass        -           pass\n"), std::string::npos)
                << o.out;
            EXPECT_NE(o.out.find("\nread          pass        pass        -           pass\n"), std::string::npos)
                << o.out;
            // With the offset the devices' layout is that of PlacesTheTableAndTheImage.
            if (c.offset)
                continue;
            for (int socket : {1, 2, 4}) {
                SCOPED_TRACE("socket " + std::to_string(socket));
                const auto dump = ReadFileBytes(dir / ("dump/socket-" + std::to_string(socket) + ".bin"));
                const auto read = ReadFileBytes(dir / ("read/socket-" + std::to_string(socket) + ".bin"));
                ExpectTechsonicLayout(id, bad[size_t(socket)], image, dump, read);
            }
        }
    }
}
