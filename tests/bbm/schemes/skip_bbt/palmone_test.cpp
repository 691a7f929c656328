// "Skip PalmOne" (39): the table page in page 15 of logical block 0 byte for
// byte with its CRC, the early-bad-block check, the small-page and 16-bit
// forms, what it refuses, and a job on four sockets.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bbm/schemes/skip_bbt/SkipBbtCodes.h"
#include "platform/kernel/SimKernel.h"
#include "support/PartitionFixture.h"
#include "support/PartitionJobFixture.h"
#include "support/SchemeChecks.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The table page from the format: head magic, count, entries, tail magic
// (little-endian numbers), 0xFF, and the CRC-32/MPEG-2 of the main area's
// first main - 4 bytes, least significant byte first, at `crc_at`.
Bytes PalmOnePage(const std::vector<uint32_t>& bad, uint32_t main = 2048, uint32_t page_bytes = 2176,
                  uint32_t crc_at = 2049)
{
    Bytes page(page_bytes, 0xFF);
    const uint8_t head[4] = {0xCE, 0xFA, 0xAD, 0xBA}, tail[4] = {0xAF, 0xDE, 0xFE, 0xCA};
    auto le = [&](size_t at, uint32_t v) {
        for (int b = 0; b < 4; ++b)
            page[at + size_t(b)] = uint8_t(v >> (8 * b));
    };
    std::copy_n(head, 4, page.begin());
    le(4, uint32_t(bad.size()));
    for (size_t i = 0; i < bad.size(); ++i)
        le(8 + 4 * i, bad[i]);
    std::copy_n(tail, 4, page.begin() + ptrdiff_t(8 + 4 * bad.size()));
    le(crc_at, Crc32Msb(page.data(), main - 4));
    return page;
}

class PalmOne : public PartitionSchemeTest {
protected:
    Bytes Page(unsigned long blk, unsigned long page, int s) { return PageFor(blk, page, s, 0xA5).bytes; }
    bool Logged(const std::string& line) { return !LinesWith(host().EventLog(), line).empty(); }
};

} // namespace

// Page 15 of logical block 0 carries each socket's page; every other page
// is the image's. No bad blocks: count 0, the tail at 8-11, the CRC A0 25 62
// C5 at spare bytes 1-4. Bad blocks 5 and 300: the list 05 00 00 00 2C 01 00
// 00, the tail at 16-19, the CRC 0xEEA53465.
TEST_F(PalmOne, WritesTheTablePageIntoPage15OfLogicalBlock0)
{
    ASSERT_NE(Build(39), nullptr);
    EXPECT_EQ(scheme()->GetBadBlockMarkOffset(), 0u);
    EXPECT_FALSE(ReportScan({{{}, {}, {5, 300}, {1}}}));
    const Bytes empty = Page(0, 15, 0);
    EXPECT_EQ(empty, PalmOnePage({}));
    EXPECT_EQ(Bytes(empty.begin() + 4, empty.begin() + 12), (Bytes{0, 0, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA}));
    EXPECT_EQ(Bytes(empty.begin() + 2048, empty.begin() + 2053), (Bytes{0xFF, 0xA0, 0x25, 0x62, 0xC5}));

    const Bytes two = Page(0, 15, 2);
    EXPECT_EQ(two, PalmOnePage({5, 300}));
    EXPECT_EQ(Bytes(two.begin() + 8, two.begin() + 20),
              (Bytes{0x05, 0, 0, 0, 0x2C, 0x01, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA}));
    EXPECT_EQ(Bytes(two.begin() + 2049, two.begin() + 2053), (Bytes{0x65, 0x34, 0xA5, 0xEE}));
    EXPECT_EQ(Page(0, 15, 3), PalmOnePage({1}));

    EXPECT_EQ(PageFor(0, 15, 0).mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(Page(0, 14, 0), Bytes(2176, 0xA5));
    EXPECT_EQ(Page(1, 15, 0), Bytes(2176, 0xA5));
    EXPECT_EQ(Translate(4)[2], 4u);
    EXPECT_EQ(Translate(5)[2], 6u);
    EXPECT_EQ(Translate(0)[3], 0u);
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 2008u);
    EXPECT_EQ(scheme()->NumBlocksReadGet(), 2008u);
    const auto e = Raised([&] { Translate(2047); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_EQ(e->file, "..\\BBMgr_Skip_PalmOne");
    sim::clear_debug_text();
    Destroy();
    EXPECT_EQ(sim::debug_text(), "BBMgr_Skip_PalmOne: dtor\nBadBlockMgr: dtor\n");
}

// Among blocks 0 to 3: two bad blocks pass; the third gives one line and
// one report; a fourth another of each, after the framework's block-0 line.
// A refused report stops the job.
TEST_F(PalmOne, RejectsSocketsWithThreeOrMoreEarlyBadBlocks)
{
    struct Case {
        std::vector<uint32_t> bad;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{1, 2}, {}},
        {{1, 2, 3}, {"Too many early bad blocks on Skt3"}},
        {{0, 1, 2, 3}, {"Block 0 is bad on Skt3", "Too many early bad blocks on Skt3", "Too many early bad blocks on Skt3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad.size());
        ASSERT_NE(Build(39), nullptr);
        host().ClearEventLog();
        const size_t reports = host().MisCompares().size();
        EXPECT_FALSE(ReportScan({{{}, c.bad, {}, {}}}));
        std::vector<std::string> lines;
        for (const std::string& l : host().EventLog())
            if (l.rfind("Too many early", 0) == 0 || l.rfind("Block 0 is bad", 0) == 0)
                lines.push_back(l);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(RejectionMasks(host(), reports), std::vector<uint8_t>(c.lines.size(), 0x2));
        Destroy();
    }
    ASSERT_NE(Build(39), nullptr);
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{{1, 2, 3}, {}, {}, {}}}));
}

// Other page forms: a 512-byte main area puts the CRC at spare bytes 0-3 and
// answers mark offset 5 once Initialize has run; a 16-bit bus keeps the
// layout of M = 1,024 words in a page of 2,176 bytes, 0xFF past the fields.
TEST_F(PalmOne, SmallPagesAndTheSixteenBitBus)
{
    ASSERT_NE(Construct(39, Geometry(8, 512, 16)), nullptr);
    EXPECT_EQ(scheme()->GetBadBlockMarkOffset(), 0u);
    scheme()->Initialize();
    EXPECT_EQ(scheme()->GetBadBlockMarkOffset(), 5u);
    EXPECT_FALSE(ReportScan({{{7}, {}, {}, {}}}));
    EXPECT_EQ(Page(0, 15, 0), PalmOnePage({7}, 512, 528, 512));
    Destroy();

    ASSERT_NE(Build(39, Geometry(16, 1024, 64)), nullptr);
    EXPECT_FALSE(ReportScan({{{7}, {}, {}, {}}}));
    EXPECT_EQ(Page(0, 15, 0), PalmOnePage({7}, 1024, 2176, 1024));
}

TEST_F(PalmOne, RefusesWhatItCannotHold)
{
    SchemeGeometry few_pages;
    few_pages.pages_per_block = 8;
    SchemeGeometry long_list;
    long_list.blk_bad_max = 509;
    struct Case {
        const char* name;
        SchemeGeometry g;
        unsigned fail_alloc;
        std::string message;
    };
    const Case cases[] = {
        {"blocks of 8 pages", few_pages, 0, "Blocks of 8 pages have no page 15 for the bad block table"},
        {"a list reaching the last main bytes", long_list, 0,
         "A table of 509 bad blocks does not fit a main area of 2048"},
        {"no host memory", {}, 5, "Malloc is not successful."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fail_alloc)
            host().FailAllocation(c.fail_alloc);
        const auto e = Raised([&] { Build(39, c.g); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, c.message);
        Destroy();
    }
    SchemeGeometry fits;
    fits.blk_bad_max = 508;
    EXPECT_NE(Build(39, fits), nullptr);
}

namespace {

class PalmOneJob : public PartitionJobTest {};

} // namespace

// Four sockets of 32 blocks (4 bad allowed, 28 logical blocks): page 15 of
// each socket's first good block holds its page, every other page the
// image's on the skip map.
TEST_F(PalmOneJob, EachSocketsFirstGoodBlockCarriesItsTablePage)
{
    FactoryBad(1, {1, 2});
    FactoryBad(2, {20});
    FactoryBad(3, {30, 31});
    const Bytes image = MakeImage(39);
    ExpectPassed(RunJob(image, 39));
    Layout layout = EmptyLayout();
    PlaceRun(layout, 0, 0, 28);
    ReadPlanT plan = ReadPlan(layout);
    for (int s = 0; s < 4; ++s) {
        const auto bad = Bad(s);
        layout[size_t(s)].pages[{0, 15}] = PalmOnePage(std::vector<uint32_t>(bad.begin(), bad.end()));
        plan[size_t(s)][0] = kAnyRead;
    }
    ExpectDevices(image, layout);
    ExpectReadBack(image, plan);
}
