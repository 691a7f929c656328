// The base's per-socket bad-block lists: Initialize, the reports, the
// event-log lines of PostBadBlockInfo and the rejections of
// BadBlocksReadNotify.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/SchemeFixture.h"
#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "platform/kernel/SimKernel.h"

namespace {

// Drives one scheme through its bad-block lists and reads the outcome from its public fields, the
// host's event log and the host's miscompare records. A test builds a small device, reports blocks
// per socket, then calls the method under test. Sockets are counted in three ways that must not be
// mixed: list index i, mask bit 1 << i, and the label in the log, which runs backwards, so index 0
// is Skt4 and index 3 is Skt1. Reports count up from the last NewDevicesNotify, which is why
// Report starts with one.
class BadBlockLists : public SchemeTest {
protected:
    // A small device built as "Skip Bad Blocks", which keeps the base's lists.
    BadBlockMgr* BuildSmall(uint32_t blk_bad_max = 40, uint32_t dev_blocks = 64)
    {
        // Image and device get the same number of blocks, so the image covers the whole device.
        // blk_bad_max sets the limit for a socket and, through it, the list length of maximum plus
        // one.
        SchemeGeometry g;
        g.dev_blocks = dev_blocks;
        g.img_blocks = dev_blocks;
        g.blk_bad_max = blk_bad_max;
        return Build(1, g);
    }
    // Reports each socket's blocks in the given order, one socket at a time.
    void Report(const SocketBadBlocks& bad)
    {
        // This zeroes the counts and entries of the four sockets, so a second Report replaces the
        // first instead of adding to it. It raises on a scheme that is not initialized, hence
        // Build before Report.
        scheme()->NewDevicesNotify();
        for (int i = 0; i < 4; ++i)
            for (uint32_t b : bad[i])
                scheme()->ReportBadBlock(static_cast<unsigned short>(1u << i), b);
    }
    // Reads as many entries as m_bad_blk_listed says are held. m_bad_blk_found can be larger: with
    // a maximum of 40 and 42 reports, 41 are listed and 42 found, and indexing by the found count
    // would run past the list.
    std::vector<uint32_t> Listed(int socket)
    {
        std::vector<uint32_t> blocks;
        for (uint32_t k = 0; k < scheme()->m_bad_blk_listed[socket]; ++k)
            blocks.push_back(scheme()->m_bad_blk_list_p[socket][k].dwBlkNum);
        return blocks;
    }
};

// The second argument is a count and not an end: Range(100, 31) is 100 to 130.
std::vector<uint32_t> Range(uint32_t first, uint32_t count)
{
    std::vector<uint32_t> v;
    for (uint32_t k = 0; k < count; ++k)
        v.push_back(first + k);
    return v;
}

} // namespace

TEST_F(BadBlockLists, InitializeChecksTheRequiredGoodArea)
{
    // The area may end exactly at the device's end: 54 + 10 = 64 fits a device of 64 blocks, 55 +
    // 10 = 65 does not. The last two rows have sums that wrap to small numbers in 32 bits
    // (0xFFFFFFF0 + 0x20 gives 0x10, 10 + 0xFFFFFFFF gives 9), which a plain 32-bit comparison
    // with 64 would let through.
    const struct {
        std::optional<uint32_t> start, size;
        bool fits;
    } cases[] = {
        {std::nullopt, std::nullopt, true},
        {10u, 10u, true},
        {54u, 10u, true}, // ends at the last block
        {55u, 10u, false},
        {0xFFFFFFF0u, 0x20u, false}, // the sum wraps 32 bits: still past the device
        {10u, 0xFFFFFFFFu, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.start ? *c.start : 0) << "+" << (c.size ? *c.size : 0));
        // Removing both features first makes an absent value in a row mean absent, not the value
        // an earlier row set.
        host().RemoveFeature(BadBlockMgr::m_spec_func_needed_good_blk_start);
        host().RemoveFeature(BadBlockMgr::m_spec_func_needed_good_blk_size);
        if (c.start)
            host().SetFeature(BadBlockMgr::m_spec_func_needed_good_blk_start, *c.start);
        if (c.size)
            host().SetFeature(BadBlockMgr::m_spec_func_needed_good_blk_size, *c.size);
        SchemeGeometry g;
        g.dev_blocks = 64;
        // Construct leaves the scheme uninitialized, so that Initialize can run inside Raised and
        // its error can be caught.
        BadBlockMgr* s = Construct(1, g);
        auto e = Raised([&] { s->Initialize(); });
        if (c.fits) {
            EXPECT_FALSE(e);
            EXPECT_TRUE(s->m_is_initialized);
            // An absent feature reads as 0, and a size of 0 means that no block is required to be
            // good.
            EXPECT_EQ(s->m_needed_good_blk_start, c.start.value_or(0));
            EXPECT_EQ(s->m_needed_good_blk_size, c.size.value_or(0));
        } else {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->message, "NeededGoodBlock area exceeds device size.");
            // A failed Initialize must leave the flag down, because the reports check for an
            // initialized scheme and raise without one.
            EXPECT_FALSE(s->m_is_initialized);
        }
        Destroy();
    }
}

TEST_F(BadBlockLists, InitializeEnablesTheSpareAreaAndNamesItsSetting)
{
    // The setting only chooses the text. The spare area ends up enabled in every row, the absent
    // one and the one named unused included; 6 stands for the values past the named ones.
    const struct {
        std::optional<uint32_t> value;
        const char* line;
    } cases[] = {
        {std::nullopt, nullptr},
        {0u, "Spare Area settings = unused"},
        {1u, "Spare Area settings = enabled"},
        {2u, "Spare Area settings = ecc"},
        {3u, "Spare Area settings = ecc linux"},
        {4u, "Spare Area settings = update ecc field"},
        {5u, "Spare Area settings = ecc imx31"},
        {6u, "Spare Area settings = unkonw option"},
    };
    const std::string note =
        "Please note spare area will normally programmed even set as DISABLED unless BBM has other handling\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "absent");
        // Nothing in the loop removes the feature again, so the absent row has to stay first.
        if (c.value)
            host().SetFeature(BadBlockMgr::m_spec_func_spare_area_type, *c.value);
        BadBlockMgr* s = Construct(1);
        // Before Initialize a page counts its 2048 main words alone; afterwards the 128 spare
        // words are added, giving 2176 for programming and reading alike.
        EXPECT_EQ(s->NumWordsProgPerPageGet(0, 0), 2048u);
        // Both logs are emptied after construction, so what is compared below was written by
        // Initialize.
        host().ClearEventLog();
        sim::clear_debug_text();
        s->Initialize();
        EXPECT_EQ(s->m_spare_enabled, 1u);
        EXPECT_EQ(s->NumWordsProgPerPageGet(0, 0), 2048u + 128u);
        EXPECT_EQ(s->NumWordsReadPerPageGet(0, 0), 2048u + 128u);
        EXPECT_EQ(host().EventLog(), c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
        const std::string debug = sim::debug_text();
        // The note depends on the feature being present and not on its value: it appears for 1
        // (enabled) as well as for 0.
        EXPECT_EQ(debug.find(note) != std::string::npos, c.value.has_value());
        EXPECT_NE(debug.find("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n"), std::string::npos);
        EXPECT_EQ(LM_Phapi::m_BBMgr_p, s);
        Destroy();
    }
}

TEST_F(BadBlockLists, ReportsNeedAnInitializedScheme)
{
    BadBlockMgr* s = Construct(1);
    // The unary plus turns each lambda into a plain function pointer. Without it the two lambdas
    // have different types and the braced list has no common element type to deduce.
    for (auto op : {+[](BadBlockMgr* m) { m->ReportBadBlock(1, 5); }, +[](BadBlockMgr* m) { m->NewDevicesNotify(); }}) {
        auto e = Raised([&] { op(s); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 32u);
        EXPECT_EQ(e->message, "not intialized");
    }
}

// A list holds one entry more than the maximum; later reports are counted.
TEST_F(BadBlockLists, ListsKeepTheMaximumPlusOneAndCountTheRest)
{
    // With a maximum of 40 the list has 41 entries. Socket index 0 gets 42 reports, so block 42
    // raises the found count but is not listed. The one entry above the maximum is what lets a
    // full list be told from one that is exactly at the limit.
    BuildSmall(40);
    Report({{Range(1, 42), {3, 7, 9}, {}, {}}});
    scheme()->ReportBadBlock(0xF0, 11); // no socket beyond the fourth
    EXPECT_EQ(Listed(0), Range(1, 41));
    EXPECT_EQ(scheme()->m_bad_blk_found[0], 42u);
    EXPECT_EQ(Listed(1), (std::vector<uint32_t>{3, 7, 9}));
    EXPECT_EQ(scheme()->m_bad_blk_found[1], 3u);
    EXPECT_EQ(scheme()->m_bad_blk_found[2], 0u);

    // False does not mean that the sockets passed: socket index 0 is rejected here, as the log and
    // the miscompare record show. True is returned when the host refuses, as the table of
    // rejections below has it.
    EXPECT_FALSE(scheme()->BadBlocksReadNotify());
    EXPECT_EQ(host().EventLog().back(), "To many bad blocks on Skt4, need:42 blocks");
    ASSERT_EQ(host().MisCompares().size(), 1u);
    const sim::MisCompareRecord& r = host().MisCompares()[0];
    EXPECT_EQ(r.op, AlgorithmTypes::READ);
    EXPECT_EQ(r.socket_mask, 1u);
    EXPECT_EQ(r.address, 0u);
    EXPECT_EQ(r.data, 1u);
    // The rejection also cuts the list from 41 entries back to the maximum of 40.
    EXPECT_EQ(scheme()->m_bad_blk_listed[0], 40u);

    scheme()->NewDevicesNotify();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(scheme()->m_bad_blk_listed[i], 0u);
        EXPECT_EQ(scheme()->m_bad_blk_found[i], 0u);
        // The bound is inclusive because a list has 41 entries; the spare one above the maximum
        // has to be cleared too.
        for (uint32_t k = 0; k <= 40; ++k)
            EXPECT_EQ(scheme()->m_bad_blk_list_p[i][k].dwBlkNum, 0u);
    }
}

// A maximum beyond 32 bits' reach neither wraps the list size to nothing nor
// asks for more entries than the device has blocks.
TEST_F(BadBlockLists, AHugeMaximumStillGivesWholeLists)
{
    BuildSmall(0xFFFFFFFFu, 64);
    Report({{Range(0, 64), Range(0, 64), {}, {}}});
    EXPECT_EQ(Listed(0), Range(0, 64));
    EXPECT_EQ(Listed(1), Range(0, 64));
    // Every block of two sockets is bad, yet neither exceeds the maximum, so block 0 is the rule
    // they break. Sockets are examined from index 0 up, which leaves the line for index 1 (Skt3)
    // last.
    scheme()->BadBlocksReadNotify();
    EXPECT_EQ(host().EventLog().back(), "Block 0 is bad on Skt3");
}

TEST_F(BadBlockLists, RejectsSocketsWhoseBadBlocksBreakTheRules)
{
    // One row is one complete run. good_area is start and size, lines and masks are expected in
    // socket index order, and declined is the expected return value of BadBlocksReadNotify.
    struct Case {
        const char* name;
        uint32_t max;
        std::optional<std::pair<uint32_t, uint32_t>> good_area;
        SocketBadBlocks bad; // in report order
        sim::MisComparePolicy policy;
        std::vector<std::string> lines;
        std::vector<uint8_t> masks;
        bool declined;
    };
    using P = sim::MisComparePolicy;
    // A socket gets at most one line, for the first rule it breaks. Too many blocks is tested
    // before the entries are looked at, and a count equal to the maximum passes, as {4, 5} does
    // with 2. The entries then go in report order, so {12, 0} fails on the area and not on block
    // 0. An area of 10 + 10 covers 10 to 19: block 19 fails, 9 and 20 pass. The number after
    // "need:" is not the found count: three reports give 4 with a maximum of 2, but 3 with a
    // maximum of 1.
    const Case cases[] = {
        {"too many", 2, std::nullopt, {{{}, {1, 2, 3}, {4, 5}, {}}}, P::AcceptKeep,
         {"To many bad blocks on Skt3, need:4 blocks"}, {2}, false},
        {"too many is not examined further", 1, std::nullopt, {{{0, 1, 2}, {}, {}, {}}}, P::AcceptKeep,
         {"To many bad blocks on Skt4, need:3 blocks"}, {1}, false},
        {"block 0", 40, std::nullopt, {{{}, {}, {0, 7}, {}}}, P::AcceptKeep, {"Block 0 is bad on Skt2"}, {4}, false},
        {"block 0 later in the list", 40, std::nullopt, {{{5, 0}, {}, {}, {}}}, P::AcceptKeep,
         {"Block 0 is bad on Skt4"}, {1}, false},
        {"required good area", 40, std::pair{10u, 10u}, {{{19}, {20}, {9}, {}}}, P::AcceptKeep,
         {"Bad block in Required good block area on Skt4"}, {1}, false},
        {"first rule broken in list order", 40, std::pair{10u, 10u}, {{{}, {}, {}, {12, 0}}}, P::AcceptKeep,
         {"Bad block in Required good block area on Skt1"}, {8}, false},
        {"empty good area", 40, std::pair{10u, 0u}, {{{10}, {}, {}, {}}}, P::AcceptKeep, {}, {}, false},
        {"host refuses", 40, std::nullopt, {{{}, {0}, {}, {}}}, P::Refuse, {"Block 0 is bad on Skt3"}, {2}, true},
        {"several sockets", 2, std::pair{30u, 2u}, {{{0}, {31}, {1, 2, 3}, {}}}, P::Refuse,
         {"Block 0 is bad on Skt4", "Bad block in Required good block area on Skt3",
          "To many bad blocks on Skt2, need:4 blocks"},
         {1, 2, 4}, true},
        {"good sockets only", 40, std::nullopt, {{{1}, {2, 3}, {}, {63}}}, P::Refuse, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host().RemoveFeature(BadBlockMgr::m_spec_func_needed_good_blk_start);
        host().RemoveFeature(BadBlockMgr::m_spec_func_needed_good_blk_size);
        if (c.good_area) {
            host().SetFeature(BadBlockMgr::m_spec_func_needed_good_blk_start, c.good_area->first);
            host().SetFeature(BadBlockMgr::m_spec_func_needed_good_blk_size, c.good_area->second);
        }
        // The features must be in place before this call, since the area is read during
        // initialization.
        BuildSmall(c.max);
        Report(c.bad);
        host().SetMisComparePolicy(c.policy);
        host().ClearEventLog();
        // Miscompare records pile up over the rows, so the position is noted here and the rows'
        // own records are read from it on.
        const size_t reports_before = host().MisCompares().size();
        EXPECT_EQ(scheme()->BadBlocksReadNotify(), c.declined);
        EXPECT_EQ(host().EventLog(), c.lines);
        std::vector<uint8_t> masks;
        for (size_t k = reports_before; k < host().MisCompares().size(); ++k) {
            const sim::MisCompareRecord& r = host().MisCompares()[k];
            EXPECT_EQ(r.op, AlgorithmTypes::READ);
            EXPECT_EQ(r.address, 0u);
            EXPECT_EQ(r.data, 1u);
            masks.push_back(r.socket_mask);
        }
        EXPECT_EQ(masks, c.masks);
        // The maximum holds for every socket afterwards, also for a rejected one that had listed
        // one entry more.
        for (int i = 0; i < 4; ++i)
            EXPECT_LE(scheme()->m_bad_blk_listed[i], c.max);
        Destroy();
        // The next row builds and reports before it sets its own policy, so a refusal must not
        // carry over.
        host().SetMisComparePolicy(P::AcceptKeep);
    }
}

TEST_F(BadBlockLists, PostsOneLinePerSocket)
{
    BuildSmall(40, 4096);
    // SetSocketActive takes the number on the label and not the index: 2 is Skt2, index 2, and 1
    // is Skt1, index 3.
    host().SetSocketActive(2, false); // index 2
    host().SetSocketActive(1, false); // index 3
    // Index 2 is disabled but still gets a report: its line shows the listed block 5, with
    // <disabled> in place of the count.
    Report({{{10, 200, 3000}, {}, {5}, {}}});
    host().ClearEventLog();
    scheme()->PostBadBlockInfo();
    EXPECT_EQ(host().EventLog(), (std::vector<std::string>{
                                     "Skt4 bad blocks= < 3> 10, 200, 3000,",
                                     "Skt3 bad blocks= < 0>",
                                     "Skt2 bad blocks= <disabled>  5,",
                                     "Skt1 bad blocks= <disabled> ",
                                 }));
    EXPECT_EQ(scheme()->m_post_info_count, 1u);
    scheme()->PostBadBlockInfo();
    EXPECT_EQ(scheme()->m_post_info_count, 2u);
}

TEST_F(BadBlockLists, ShowsBadBlocksBeyondTheList)
{
    // With a maximum of 2, three of the four reported blocks are listed. The line must give both
    // numbers, or block 4 would go unnoticed.
    BuildSmall(2);
    Report({{{1, 2, 3, 4}, {}, {}, {}}});
    host().ClearEventLog();
    scheme()->PostBadBlockInfo();
    EXPECT_EQ(host().EventLog()[0], "Skt4 bad blocks= < 4> found(only  3 listed) 1, 2, 3,");
}

// Lines end before they would pass 85 characters, never inside an item.
TEST_F(BadBlockLists, SplitsLongListsAt85Characters)
{
    BuildSmall(40, 4096);
    Report({{Range(100, 31), {}, {}, {}}});
    host().ClearEventLog();
    scheme()->PostBadBlockInfo();
    // The head "Skt4 bad blocks= <31>" takes 21 characters and each item, such as " 100,", takes
    // 5. Twelve items make 81 and a thirteenth would make 86, so the line ends. A continuation has
    // no head, so 17 items fill it to exactly 85, which is still allowed. 12 + 17 + 2 are the 31
    // blocks.
    const std::vector<std::string> expected = {
        "Skt4 bad blocks= <31> 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,", // 81
        " 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128,", // 85
        " 129, 130,",
        "Skt3 bad blocks= < 0>",
        "Skt2 bad blocks= < 0>",
        "Skt1 bad blocks= < 0>",
    };
    EXPECT_EQ(host().EventLog(), expected);
    EXPECT_EQ(expected[0].size(), 81u);
    EXPECT_EQ(expected[1].size(), 85u);
}

TEST_F(BadBlockLists, CopiesOneSocketsListIntoTheSharedScratchArray)
{
    BuildSmall(4);
    Report({{{1, 2, 3}, {9}, {}, {}}});
    // The call hands out a pointer to the scheme's own array, so nothing is to be freed and the
    // next call overwrites what the pointer shows.
    uint32_t* table = nullptr;
    EXPECT_EQ(scheme()->GetBadBlockTable(0, &table), 3u);
    ASSERT_EQ(table, scheme()->m_bad_blk_array_p);
    EXPECT_EQ((std::vector<uint32_t>(table, table + 5)), (std::vector<uint32_t>{1, 2, 3, 0, 0}));
    // The shorter second list must not leave 2 and 3 of the first behind it. The length comes from
    // the return value, since a 0 in the array could also be a listed block 0.
    EXPECT_EQ(scheme()->GetBadBlockTable(1, &table), 1u);
    EXPECT_EQ((std::vector<uint32_t>(table, table + 5)), (std::vector<uint32_t>{9, 0, 0, 0, 0}));

    const struct {
        unsigned long socket;
        bool null_table;
        const char* message;
    } errors[] = {
        {0, true, "assert failed: pBBTable != NULL"},
        {4, false, "assert failed: nDUT < MAX_SOCKET_NUM"},
    };
    for (const auto& c : errors) {
        auto e = Raised([&] { scheme()->GetBadBlockTable(c.socket, c.null_table ? nullptr : &table); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 32u);
        EXPECT_EQ(e->message, c.message);
    }
}
