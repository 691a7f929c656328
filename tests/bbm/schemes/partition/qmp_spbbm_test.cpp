// "QMP with Special BB Mark" (219): the mark location read from its
// features, the pages and compare masks handed to the engine's page-check
// scan and the table it gathers and hands back. The scan itself, through the
// engine, and the partition maps built from its table:
// efs_palm_spbbm_power_up_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"
#include "platform/kernel/SimKernel.h"
#include "support/PartitionFixture.h"

namespace {

using Phys = std::array<unsigned long, 4>;

// The two helpers reduce what the scheme hands back to values that a test can compare whole: the
// mask array to its compared words, the event log to the posted location lines.
class QmpSpecialMark : public PartitionSchemeTest {
protected:
    // The mask entries that are not 0xFFFF (word -> mask).
    static std::map<uint32_t, uint16_t> OpenWords(const std::vector<uint16_t>& masks)
    {
        // A mask's set bits are left out of the comparison: 0xFFFF ignores the whole word, 0xFF00
        // compares its low byte and 0 compares all 16 bits. Keeping just the other entries lets
        // one map equality also prove that no further word is compared.
        std::map<uint32_t, uint16_t> open;
        for (uint32_t w = 0; w < masks.size(); ++w)
            if (masks[w] != 0xFFFF)
                open[w] = masks[w];
        return open;
    }

    // The four lines the scheme posts at Initialize.
    std::vector<std::string> LocationLines()
    {
        const std::vector<std::string>& log = host().EventLog();
        // The first match wins, so a test that initialises more than once has to clear the event
        // log in between. The length check keeps the four-line copy inside the log; an empty
        // result fails against Lines(), which holds four entries.
        for (size_t k = 0; k < log.size(); ++k)
            if (log[k] == "If use the BBM specified BBM detection, then:\n" && k + 4 <= log.size())
                return {log.begin() + k, log.begin() + k + 4};
        return {};
    }
};

SchemeGeometry Bus16()
{
    // 1024 words of 16 bits carry the same 2048 main-area bytes as the 8-bit cases, but a mark
    // location now counts words while the mark's length still counts bytes.
    SchemeGeometry g;
    g.bus_width = 16;
    g.main_words = 1024;
    g.spare_words = 64;
    return g;
}

// The last page is inclusive, so two pages from page 0 are "0 to 1". The length stays a byte count
// even where the location is a word number.
std::vector<std::string> Lines(int loc, int bytes, int first, int last)
{
    return {
        "If use the BBM specified BBM detection, then:\n",
        "BB location in Main Area: #" + std::to_string(loc) +
            "(byte or word, depends on device, 0 based), takes #" + std::to_string(bytes) + " bytes\n",
        "In page #" + std::to_string(first) + " to #" + std::to_string(last) + ", (0 based) of each block\n",
        "----------------------------------------------\n",
    };
}

} // namespace

// No feature, 8-bit bus: pages 0 and 1, main-area byte 0.
TEST_F(QmpSpecialMark, DefaultsReadPagesZeroAndOneAtMainByteZero)
{
    SetTable({{0, 119, 100}, {120, 399, 200}});
    sim::clear_debug_text();
    BadBlockMgr* s = Build(219);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(host().EventLog().front(), "Bad blocking scheme = QMP with Special BB Mark");
    EXPECT_NE(dynamic_cast<BBMgr_QualcommMPF*>(s), nullptr);
    EXPECT_NE(sim::debug_text().find("BBMgr_QMP_spBBM construct\n"), std::string::npos);
    EXPECT_NE(sim::debug_text().find("BBMgr_QMP_spBBM Initialize()\n"), std::string::npos);
    EXPECT_EQ(LocationLines(), Lines(0, 1, 0, 1));
    BadBlockMgr::BBQueryFn query = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(219, &query));
    void* file = nullptr;
    ASSERT_TRUE(query(BadBlockMgr::BBQ_FILE_NAME, &file));
    EXPECT_STREQ(static_cast<const char*>(file), "..\\BBMgr_QMPwithSpecialBBM");

    EXPECT_EQ(s->BB_QueryStyle(), 1);
    EXPECT_EQ(s->BB_MarkGetNumPages(7), 2);
    // The QMP scheme's own mark list stays for the default detection.
    EXPECT_EQ(s->HasSpecialBBmark(), 1);
    ASSERT_NE(s->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(s->GetSpecialBBmark()[0], 3);
    EXPECT_EQ(s->GetSpecialBBmark()[127], 15);

    // The engine's arrays hold a whole page; only the main area is set.
    for (int j = 0; j < 2; ++j) {
        // The 0x1234 fill shows which entries the scheme writes: the first 2048 must become
        // 0xFFFF, while the first spare entry must still hold the fill.
        std::vector<uint16_t> expected(2048 + 128, 0x1234), masks(2048 + 128, 0x1234);
        int page = -1;
        EXPECT_EQ(s->BB_MarkQueryPage(j, 7, page, expected.data(), masks.data()), 1);
        EXPECT_EQ(page, j);
        EXPECT_TRUE(std::all_of(expected.begin(), expected.begin() + 2048, [](uint16_t v) { return v == 0xFFFF; }));
        EXPECT_EQ(expected[2048], 0x1234);
        // The spare entries still hold 0x1234, which OpenWords would count as compared words, so
        // they are cut off first.
        masks.resize(2048);
        EXPECT_EQ(OpenWords(masks), (std::map<uint32_t, uint16_t>{{0, 0xFF00}}));
    }

    // Only the mark's word counts; a block fails on a socket when any of its
    // pages fails there, and the table gathers the sockets over the pages.
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    // Words 1 and 2047 report a mismatch on all four sockets and stay that way for the rest of the
    // test, so each later result also shows that they are ignored.
    std::vector<unsigned short> results(2048 + 128, 0);
    results[1] = 0xF;
    results[2047] = 0xF;
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 7, results.data()), 0);
    // 0x12 is bits 1 and 4. Bit 4 belongs to no socket and has to be dropped, which leaves 0x2.
    results[0] = 0x12; // socket index 1, and a bit above the four sockets
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 7, results.data()), 0x2);
    // Page index 1 of the same block fails on socket index 3. The return value covers this page
    // alone (0x8), while the table keeps both pages.
    results[0] = 0x8;
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(1, 7, results.data()), 0x8);
    results[0] = 0x1;
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(1, 2047, results.data()), 0x1);
    // The 0xEE fill proves that all 2048 entries are written, the zeros of good blocks included.
    std::vector<unsigned char> info(2048, 0xEE);
    EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 1);
    std::vector<unsigned char> want(2048, 0);
    // 0x2 from page index 0 and 0x8 from page index 1, ORed together.
    want[7] = 0xA;
    want[2047] = 0x1;
    EXPECT_EQ(info, want);

    // The next scan starts from an empty table.
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    // The buffer still holds the first scan's marks, so the zeros can come only from the emptied
    // table.
    EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 1);
    EXPECT_EQ(info, std::vector<unsigned char>(2048, 0));
}

// Each row sets some location features, builds the scheme and checks the same result three ways:
// the posted lines, the pages and masks, and which words can mark a block. A value that does not
// fit falls back on its own and leaves the other accepted values in force.
TEST_F(QmpSpecialMark, TakesEachLocationFeatureOnlyInsideTheBlockAndMainArea)
{
    using Features = std::vector<std::pair<const char*, uint32_t>>;
    struct Case {
        const char* name;
        SchemeGeometry g;
        Features features;
        std::vector<std::string> lines;
        int pages;
        std::map<uint32_t, uint16_t> open; // on page index 0
        int first_page;
    };
    const SchemeGeometry x8;
    // A length that does not fit returns to the default instead of being clipped. On the 16-bit
    // bus, 4 bytes at word 1022 fill words 1022 and 1023; 5 would need a third word, so the length
    // becomes the default 2 while the location stays 1022. Pages work alike: 62 + 3 passes the
    // block's 64 pages, so the default two remain, and from page 63 even those are cut to one.
    const Case cases[] = {
        {"16-bit bus, 3 bytes at word 10", Bus16(),
         {{"BBM location in Main Area", 10}, {"BBM bytes in Main Area", 3}}, Lines(10, 3, 0, 1), 2,
         {{10, 0}, {11, 0xFF00}}, 0},
        {"16-bit bus default: one whole word", Bus16(), {}, Lines(0, 2, 0, 1), 2, {{0, 0}}, 0},
        {"16-bit bus, 4 bytes at the last words", Bus16(),
         {{"BBM location in Main Area", 1022}, {"BBM bytes in Main Area", 4}}, Lines(1022, 4, 0, 1), 2,
         {{1022, 0}, {1023, 0}}, 0},
        {"16-bit bus, one byte more than the main area leaves", Bus16(),
         {{"BBM location in Main Area", 1022}, {"BBM bytes in Main Area", 5}}, Lines(1022, 2, 0, 1), 2,
         {{1022, 0}}, 0},
        {"8-bit bus, 3 bytes at byte 5 of pages 10 to 13", x8,
         {{"BBM location Page within Block", 10},
          {"BBM location Pages", 4},
          {"BBM location in Main Area", 5},
          {"BBM bytes in Main Area", 3}},
         Lines(5, 3, 10, 13), 4, {{5, 0xFF00}, {6, 0xFF00}, {7, 0xFF00}}, 10},
        {"more pages than the block leaves: the default stays", x8,
         {{"BBM location Page within Block", 62}, {"BBM location Pages", 3}}, Lines(0, 1, 62, 63), 2,
         {{0, 0xFF00}}, 62},
        {"all pages left after the start page", x8,
         {{"BBM location Page within Block", 60}, {"BBM location Pages", 4}}, Lines(0, 1, 60, 63), 4,
         {{0, 0xFF00}}, 60},
        {"last page: the default two pages cut to one", x8, {{"BBM location Page within Block", 63}},
         Lines(0, 1, 63, 63), 1, {{0, 0xFF00}}, 63},
        {"page beyond the block", x8, {{"BBM location Page within Block", 64}}, Lines(0, 1, 0, 1), 2,
         {{0, 0xFF00}}, 0},
        {"location beyond the main area", x8, {{"BBM location in Main Area", 2048}}, Lines(0, 1, 0, 1), 2,
         {{0, 0xFF00}}, 0},
        {"the last main byte", x8, {{"BBM location in Main Area", 2047}}, Lines(2047, 1, 0, 1), 2,
         {{2047, 0xFF00}}, 0},
        {"more bytes than the main area leaves", x8,
         {{"BBM location in Main Area", 2046}, {"BBM bytes in Main Area", 3}}, Lines(2046, 1, 0, 1), 2,
         {{2046, 0xFF00}}, 0},
        {"no byte compared", x8, {{"BBM bytes in Main Area", 0}}, Lines(0, 0, 0, 1), 2, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTable({{0, 2047, 2000}});
        for (const auto& [name, value] : c.features)
            host().SetFeature(name, value);
        // Without this, LocationLines would find the lines of an earlier case first.
        host().ClearEventLog();
        BadBlockMgr* s = Build(219, c.g);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(LocationLines(), c.lines);
        EXPECT_EQ(s->BB_MarkGetNumPages(0), c.pages);
        std::vector<uint16_t> expected(c.g.main_words), masks(c.g.main_words);
        int page = -1;
        s->BB_MarkQueryPage(0, 3, page, expected.data(), masks.data());
        EXPECT_EQ(page, c.first_page);
        EXPECT_EQ(OpenWords(masks), c.open);

        // A word outside the mark never marks a block; each of its words does.
        std::vector<unsigned short> results(c.g.main_words, 0);
        // Every word outside the mark fails on all four sockets at once, and the block must still
        // count as good. With a length of 0 bytes that is the whole main area.
        for (uint32_t w = 0; w < c.g.main_words; ++w)
            if (!c.open.count(w))
                results[w] = 0xF;
        s->BB_InitialHandleBBMark();
        EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 3, results.data()), 0);
        // One failing word at a time, so a mark of several words cannot pass by having just its
        // first word looked at.
        for (const auto& [w, mask] : c.open) {
            std::vector<unsigned short> one(c.g.main_words, 0);
            one[w] = 0x4;
            EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 3, one.data()), 0x4) << "word " << w;
        }
        // The scheme goes before its features do, and the features must not leak into the next
        // case, which expects defaults for whatever it does not set.
        Destroy();
        for (const auto& [name, value] : c.features)
            host().RemoveFeature(name);
    }
}

TEST_F(QmpSpecialMark, RaisesForABusWidthItCannotCompare)
{
    SchemeGeometry g;
    g.bus_width = 32;
    BadBlockMgr* s = Construct(219, g);
    ASSERT_NE(s, nullptr);
    std::vector<uint16_t> expected(2048), masks(2048);
    std::vector<unsigned short> results(2048, 0);
    int page = 0;
    // Both hooks depend on the bus width, so each has to raise by itself. The error's text travels
    // in the file field and there is no separate message.
    for (int hook = 0; hook < 2; ++hook) {
        const auto e = Raised([&] {
            if (hook == 0)
                s->BB_MarkQueryPage(0, 0, page, expected.data(), masks.data());
            else
                s->BB_MarkAnalyzePageResult(0, 0, results.data());
        });
        ASSERT_TRUE(e) << hook;
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->file, "DEVICE WIDTH not supported!\n");
        EXPECT_FALSE(e->has_message);
    }
}

// Start page 5 with one page is in force first. Once both features are gone, a second Initialize
// must return to pages 0 and 1; a location kept from the first run would still report one page.
TEST_F(QmpSpecialMark, ResetsTheLocationAtEveryInitialize)
{
    SetTable({{0, 2047, 2000}});
    host().SetFeature("BBM location Page within Block", 5);
    host().SetFeature("BBM location Pages", 1);
    BadBlockMgr* s = Build(219);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->BB_MarkGetNumPages(0), 1);
    host().RemoveFeature("BBM location Page within Block");
    host().RemoveFeature("BBM location Pages");
    host().ClearEventLog();
    s->Initialize();
    EXPECT_EQ(LocationLines(), Lines(0, 1, 0, 1));
    EXPECT_EQ(s->BB_MarkGetNumPages(0), 2);

    sim::clear_debug_text();
    // The text is compared whole, so each destructor in the chain has to run exactly once, from
    // the most derived class down to BadBlockMgr.
    Destroy();
    EXPECT_EQ(sim::debug_text(), "BBMgr_QMP_spBBM Destruct()\nBBMgr_QualcommMPF: dtor\nBBMgr_Qualcomm: dtor\n"
                                 "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}
