// "MTK Android Nand Writer 6516" 238: the skip layout and one more logical
// block, the mark block, on the device's last block: four text pages with a
// zero mark byte, each socket's bad-block list in the last page, the other
// pages erased; built by the scheme, never taken from the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"
#include "support/SchemeJobFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Phys = std::array<unsigned long, 4>;
const std::string kText = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

// A text page of `page_bytes` bytes with the zero byte at `mark`.
Bytes TextPage(size_t page_bytes, size_t mark)
{
    Bytes page(page_bytes, 0xFF);
    std::copy(kText.begin(), kText.end(), page.begin());
    page[kText.size()] = 0x00;
    page[mark] = 0x00;
    return page;
}

// The list page: the blocks, most significant byte first, then zeros.
Bytes ListPage(size_t page_bytes, const std::vector<uint32_t>& blocks)
{
    Bytes page(page_bytes, 0x00);
    for (size_t k = 0; k < blocks.size(); ++k)
        for (int i = 0; i < 4; ++i)
            page[4 * k + i] = static_cast<uint8_t>(blocks[k] >> (24 - 8 * i));
    return page;
}

class AndroidWriter : public SchemeTest {
protected:
    static constexpr uint32_t kPageBytes = 2176;

    // The page for socket index s; the host's window (all 0x33) must stay
    // as it was.
    Bytes PageOf(uint32_t blk, uint32_t page, int s)
    {
        const SchemePage p = PageFor(blk, page, s, 0x33);
        EXPECT_TRUE(p.window_kept) << "the host's window was written";
        return p.bytes;
    }
};

} // namespace

// 2048 blocks, 40 bad allowed, 2048 image blocks: the mark block is 2008 on
// physical 2047, where that block is good.
TEST_F(AndroidWriter, TheMarkBlockFollowsTheSkipLayoutOnTheLastBlock)
{
    BadBlockMgr* s = Build(238);
    EXPECT_EQ(s->NumBlocksProgGet(), 2009u);
    EXPECT_EQ(s->NumBlocksReadGet(), 2009u);
    EXPECT_EQ(s->NeedBBMStyleErase(), 1);
    EXPECT_TRUE(host().Selected(1, 2008));
    ASSERT_FALSE(ReportScan({{{7, 300}, {2047}, {}, {}}}));
    EXPECT_EQ(Translate(2008), (Phys{2047, 0xFFFFFFFF, 2047, 2047}));
    EXPECT_EQ(Translate(7), (Phys{8, 7, 7, 7}));

    const Bytes text = TextPage(kPageBytes, 2048 + 48);
    for (uint32_t p = 0; p < 64; ++p) {
        SCOPED_TRACE(p);
        const BadBlockMgr::DATA_MODE_E mode = PageFor(2008, p, 0).mode;
        const Bytes got = PageOf(2008, p, 0);
        if (p == 63)
            EXPECT_EQ(got, ListPage(kPageBytes, {7, 300}));
        else if (p == 0 || p == 1 || p == 60 || p == 62)
            EXPECT_EQ(got, text);
        else
            EXPECT_EQ(got, Bytes(kPageBytes, 0xFF));
        // Socket index 1, whose last block is bad, gets none of them.
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(PageOf(2008, p, 1), Bytes{});
        EXPECT_EQ(PageOf(2008, p, 2), p == 63 ? ListPage(kPageBytes, {}) : got);
    }
    // Without a socket whose last block is bad, the text pages serve all.
    ASSERT_FALSE(ReportScan({{{7, 300}, {}, {}, {}}}));
    EXPECT_EQ(PageFor(2008, 0, 0).mode, BadBlockMgr::DATA_MODE_COMMON);
}

// The list page is built afresh at each scan: fewer bad blocks leave no
// entry of the devices before behind.
TEST_F(AndroidWriter, EachScanWritesItsOwnListOnly)
{
    Build(238);
    ASSERT_FALSE(ReportScan({{{7, 300, 1500}, {}, {}, {}}}));
    EXPECT_EQ(PageOf(2008, 63, 0), ListPage(kPageBytes, {7, 300, 1500}));
    ASSERT_FALSE(ReportScan({{{9}, {}, {}, {}}}));
    EXPECT_EQ(PageOf(2008, 63, 0), ListPage(kPageBytes, {9}));
}

// "BB: mark position" places the zero byte at main + 2 x position; all
// ones, or no feature, stand for 24. A short image gets its mark block right
// after it without reading the image.
TEST_F(AndroidWriter, MarkPositionAndShortImages)
{
    struct Case {
        const char* name;
        int64_t position; // -1: no feature
        uint32_t img_blocks, mark_block;
        size_t zero_at;
    };
    const Case cases[] = {
        {"position 3", 3, 2048, 2008, 2048 + 6},
        {"all ones", 0x0FFFFFFF, 2048, 2008, 2048 + 48},
        {"no feature", -1, 2048, 2008, 2048 + 48},
        {"a short image", 24, 1000, 1000, 2048 + 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.position >= 0)
            host().SetFeature("BB: mark position", static_cast<uint32_t>(c.position));
        else
            host().RemoveFeature("BB: mark position");
        SchemeGeometry g;
        g.img_blocks = c.img_blocks;
        Build(238, g);
        ASSERT_FALSE(ReportScan({}));
        EXPECT_EQ(scheme()->NumBlocksProgGet(), c.mark_block + 1);
        EXPECT_EQ(Translate(c.mark_block), (Phys{2047, 2047, 2047, 2047}));
        EXPECT_EQ(PageOf(c.mark_block, 62, 0), TextPage(kPageBytes, c.zero_at));
        Destroy();
        host().ClearWindows();
    }
}

// The text's 42 bytes are exchanged in 16-bit words on a 16-bit bus; the
// list page is not.
TEST_F(AndroidWriter, SixteenBitBusExchangesTheText)
{
    SchemeGeometry g;
    g.bus_width = 16;
    g.main_words = 1024;
    g.spare_words = 64;
    Build(238, g);
    ASSERT_FALSE(ReportScan({{{7}, {}, {}, {}}}));
    Bytes text = TextPage(kPageBytes, 2048 + 48);
    for (size_t k = 0; k < 42; k += 2)
        std::swap(text[k], text[k + 1]);
    EXPECT_EQ(PageOf(2008, 1, 0), text);
    EXPECT_EQ(PageOf(2008, 63, 0), ListPage(kPageBytes, {7}));
}

// A socket with the maximum of bad blocks all below the last block would
// put its last data block on the mark block's place: it is failed. With the
// last block among them the mark block has no place there, and the socket
// passes.
TEST_F(AndroidWriter, DataReachingTheMarkBlockFailsTheSocket)
{
    Build(238);
    std::vector<uint32_t> forty = BlockRun(100, 40);
    std::vector<uint32_t> with_last = BlockRun(100, 39);
    with_last.push_back(2047);
    EXPECT_FALSE(ReportScan({{forty, with_last, BlockRun(100, 39), {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "re-mark"),
              std::vector<std::string>{
                  "Too many bad blocks on DUT4: logical block 2007 lands on block 2047, the re-mark block\n"});
    EXPECT_EQ(RejectionMasks(host()), std::vector<uint8_t>{0x1});
    EXPECT_EQ(Translate(2007)[1], 2046u);
    EXPECT_EQ(Translate(2007)[2], 2046u);

    // A socket the defaults fail already is not reported again.
    host().ClearEventLog();
    std::vector<uint32_t> with_zero = BlockRun(0, 40);
    EXPECT_FALSE(ReportScan({{with_zero, {}, {}, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "re-mark"), std::vector<std::string>{});
    EXPECT_EQ(RejectionMasks(host(), 1), std::vector<uint8_t>{0x1});
}

TEST_F(AndroidWriter, RefusesAMarkOrListOutsideThePage)
{
    struct Case {
        uint32_t position, bad_max;
        std::string message;
    };
    const Case cases[] = {
        {64, 40, "BB: mark position 64 puts the mark byte past the page"},
        {63, 545, "Bad block list of 545 blocks does not fit in one page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        host().SetFeature("BB: mark position", c.position);
        SchemeGeometry g;
        g.blk_bad_max = c.bad_max;
        auto e = Raised([&] { Build(238, g); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, c.message);
        Destroy();
    }
    host().SetFeature("BB: mark position", 63);
    SchemeGeometry g;
    g.blk_bad_max = 544;
    EXPECT_NE(Build(238, g), nullptr);
}

namespace {

class AndroidWriterJob : public SchemeJobTest {};

} // namespace

// 64 blocks, 4 bad allowed: the image's blocks 0-59 skip-mapped, the mark
// block (logical 60) on block 63; on socket index 1 block 63 is bad and keeps
// its factory mark. The erase goes by the scheme's blocks, so blocks past the
// data that are not the mark block keep what they held.
TEST_F(AndroidWriterJob, SkipLayoutMarkBlockAndABlockByBlockErase)
{
    UseGeometry(64, 4);
    FactoryBad(0, {5});
    FactoryBad(1, {63});
    FactoryBad(2, {10, 20});
    DirtyGoodBlocks();
    const Bytes image = MakeImage(238);
    const std::array<std::vector<uint32_t>, 4> lists = {{{5}, {63}, {10, 20}, {}}};
    for (int s = 0; s < 4; ++s) {
        const auto bad = BadBlocks(s);
        for (uint32_t b = SkipOver(bad, 59) + 1; b < 63; ++b)
            KeepBlock(s, b);
    }
    const sim::job::JobResult r = RunJobOf(JobOf(238), image);
    ExpectPassed(r);

    const size_t mark = 2048 + 48;
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const auto bad = BadBlocks(s);
        Bytes read = Bytes(image.size(), 0xFF);
        std::copy(image.begin(), image.begin() + 60 * BlockBytes(), read.begin());
        std::copy(image.begin() + 64 * BlockBytes(), image.end(), read.begin() + 64 * BlockBytes());
        for (uint32_t l = 0; l < 60; ++l)
            ExpectImageBlock(s, SkipOver(bad, l), image, l);
        if (!bad.count(63)) {
            for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                Bytes page(PageBytes(), 0xFF);
                if (p == 0 || p == 1 || p == 60 || p == 62)
                    page = TextPage(PageBytes(), mark);
                if (p == 63)
                    page = ListPage(PageBytes(), lists[s]);
                ExpectPage(s, 63, p, page);
                std::copy(page.begin(), page.end(), read.begin() + 60 * BlockBytes() + p * PageBytes());
            }
        }
        ExpectJobRead(s, read);
    }
    ExpectOtpPages(image);
    ExpectDevices();
}
