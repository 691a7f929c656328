// "MTK WCT/SE2/CS5 Style" 178: the set-up from special features, the
// translation and bad-block checks, the page dispatch, the generated pages
// and the FMD 4 / FMD 5 mapping, on the device's 2048 blocks over a sparse
// image.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bbm/schemes/mediatek/MediaTekCodes.h"
#include "support/MtkWctFixture.h"
#include "support/MtkWctImage.h"
#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"

namespace {

using namespace MtkWctTest;
using Phys = std::array<unsigned long, 4>;

} // namespace

// What Initialize leaves selected: nothing before partition 0, each code
// partition's first block, not the blocks between a partition's data and the
// next one (or the FS), the FMD 4 pattern blocks, nothing after them.
TEST_F(MtkWct, InitializeSelection)
{
    struct Case {
        const char* name;
        std::function<void()> set;
        std::vector<uint32_t> deselected;
    };
    const Case cases[] = {
        {"feature set 3 with an FMD 4 FS", [&] { SetFmd4Fs(); }, Ranges({{0, 2}, {11, 20}, {322, 2048}})},
        {"feature set 2 without FS",
         [&] {
             host().SetFeature("Feature set", 2);
             SetParts({{1, 3}, {4, 2}, {6, 3, 0, 5}, {11, 2, 1}});
         },
         Ranges({{0, 1}, {9, 11}, {13, 2048}})},
        {"feature set 1 without FS partition",
         [&] {
             host().SetFeature("Feature set", 1);
             SetParts({{0, 2}, {2, 1}, {4, 4}, {10, 0}, {12, 3}});
         },
         // A partition of no blocks loses its first block to its own gap.
         Ranges({{3, 4}, {8, 12}, {15, 2048}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host().SelectAll(1, true);
        ClearFeatures();
        c.set();
        ASSERT_NE(BuildWct(), nullptr);
        EXPECT_EQ(Deselected(), c.deselected);
        Destroy();
    }
}

TEST_F(MtkWct, ConfigurationErrors)
{
    struct Case {
        const char* name;
        std::function<void()> set;
        unsigned short line; // 0: not checked
        std::string message;
    };
    const Case cases[] = {
        {"no partitions", [&] { host().SetFeature("Feature set", 3); SetParts({}); }, 457,
         "Image Error: Number of Partitions set to 0."},
        {"no Max Partitions", [&] { host().SetFeature("Feature set", 3); }, 457,
         "Image Error: Number of Partitions set to 0."},
        {"a start on the device's end",
         [&] { host().SetFeature("Feature set", 3); SetParts({{2, 4}, {2048, 0}}); }, 481,
         "Partition Address exceeds device size."},
        {"a partition running past the device",
         [&] { host().SetFeature("Feature set", 3); SetParts({{2, 4}, {2040, 9}}); }, 481,
         "Partition Address exceeds device size."},
        {"a U-Image before the last code partition",
         [&] { host().SetFeature("Feature set", 1); SetParts({{0, 2}, {2, 2, 0x10}, {4, 2}}); }, 650,
         "U-Image is not the last code image"},
        {"more than 16 partitions",
         [&] {
             host().SetFeature("Feature set", 3);
             SetParts(std::vector<Part>(17, Part{2, 1}));
         },
         0, "Too many partitions: 17, at most 16"},
        {"no format bit", [&] { host().SetFeature("Feature set", 4); SetParts({{2, 4}}); }, 0,
         "Feature set 0x4 selects no format (bits 0-1 must be 1, 2 or 3)"},
        {"a map table offset below one page",
         [&] {
             SetFmd4Fs();
             host().SetFeature("Map Table Offset", 100);
         },
         0, "Map Table Offset 100 is below one page: no pattern page before it"},
        {"a map table past the image",
         [&] {
             SetFmd4Fs();
             host().SetFeature("Map Table Offset", static_cast<uint32_t>(image.DataSize() - 2));
         },
         0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearFeatures();
        c.set();
        auto e = Raised([&] { BuildWct(); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->file, "..\\BBMgr_MTK_WCT.cpp");
        if (c.line) {
            EXPECT_EQ(e->line, c.line);
        }
        if (!c.message.empty()) {
            EXPECT_EQ(e->message, c.message);
        } else {
            EXPECT_NE(e->message.find("not delivered"), std::string::npos) << e->message;
        }
        Destroy();
    }
}

// 40 bad blocks pass, 41 fail the socket once (the defaults report it, the
// scheme adds its line); the FS area (physical 32 to 543) allows two regions
// of 244 data blocks less the FS's 300.
TEST_F(MtkWct, BadBlockLimitsOfTheDeviceAndTheFsArea)
{
    SetFmd4Fs();
    BuildWct();
    EXPECT_FALSE(ReportScan({{BlockRun(600, 40), BlockRun(600, 41), {}, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "Found too many"),
              std::vector<std::string>{"Found too many bad blocks: 41, on DUT3, max allowed is 40 \n"});
    EXPECT_EQ(RejectionMasks(host()), std::vector<uint8_t>{0x2});
    Destroy();

    // 188 bad blocks in the area (94 per region) pass, also with one more
    // right after it; 189 fail.
    host().ClearEventLog();
    SchemeGeometry g;
    g.blk_bad_max = 200;
    BuildWct(g);
    std::vector<uint32_t> fits = BlockRun(40, 94);
    for (uint32_t b : BlockRun(300, 94))
        fits.push_back(b);
    std::vector<uint32_t> past = fits;
    past.push_back(544);
    std::vector<uint32_t> over = fits;
    over.push_back(543);
    const size_t before = host().MisCompares().size();
    EXPECT_FALSE(ReportScan({{fits, past, over, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "FS area"),
              std::vector<std::string>{"Found too many bad blocks in FS area: 189, on DUT2, max allowed is 188 \n"});
    EXPECT_EQ(RejectionMasks(host(), before), std::vector<uint8_t>{0x4});
    // The FS blocks fill both regions' offer: 150 each.
    EXPECT_EQ(Translate(20)[0], 33u);    // region 0: after the pattern block 32
    EXPECT_EQ(Translate(169)[0], 276u);  // its 150th data block
    EXPECT_EQ(Translate(170)[0], 289u);  // region 1 from 288
    EXPECT_EQ(Translate(320)[0], 32u);   // the pattern blocks
    EXPECT_EQ(Translate(321)[0], 288u);
    Destroy();

    // More FS blocks than the regions offer: every socket fails.
    host().ClearEventLog();
    SetFmd4Fs(500);
    BuildWct();
    EXPECT_FALSE(ReportScan({}));
    EXPECT_EQ(LinesWith(host().EventLog(), "FS area").size(), 4u);
    EXPECT_EQ(LinesWith(host().EventLog(), "FS area")[0],
              "Found too many bad blocks in FS area: 0, on DUT4, max allowed is -12 \n");
}

// Which pages the scheme generates (one page per socket) and which stay the
// image's, for each feature set.
TEST_F(MtkWct, PageDispatch)
{
    struct Row {
        uint32_t block, page;
        bool generated;
    };
    struct Case {
        const char* name;
        std::function<void()> set;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"feature set 3, FMD 4 FS",
         [&] { SetFmd4Fs(); },
         {{2, 0, true},    // block-map information
          {2, 1, false},   {6, 63, true}, // list page
          {6, 0, false},   {8, 0, true},  // block list of partition 2
          {8, 1, false},   {9, 0, false}, {20, 0, false}, // an FS data block
          {320, 0, true},  // pattern pages
          {321, 0, true},  {320, 1, false}}},
        {"feature set 2",
         [&] {
             host().SetFeature("Feature set", 2);
             SetParts({{1, 3}, {4, 2}, {6, 3, 0, 5}, {11, 2, 1}});
         },
         {{1, 0, true},
          {4, 0, true}, // list header, space, list
          {4, 1, true},
          {4, 2, true},
          {4, 3, false},
          {6, 0, false},
          {11, 0, true},
          {11, 1, false}}},
        {"feature set 1, extended header across a page end",
         [&] {
             host().SetFeature("Feature set", 1);
             host().SetFeature("Ex-Header Block", 3 | 9u << 16);
             host().SetFeature("Ex-Header Addr", 2000);
             SetParts({{0, 2}, {2, 1}, {4, 4}, {10, 0}, {12, 3, 0x21}});
         },
         {{0, 0, true},
          {3, 0, true}, // the header's two pages in both blocks
          {3, 1, true},
          {3, 2, false},
          {9, 0, true},
          {9, 1, true},
          {4, 0, true},
          {4, 1, true},
          {4, 2, true},
          {2, 0, false},
          {12, 0, false}, // list from page 1
          {12, 1, true},
          {12, 2, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearFeatures();
        c.set();
        BuildWct();
        ASSERT_FALSE(ReportScan({}));
        for (const Row& r : c.rows) {
            const SchemePage p = PageFor(r.block, r.page, 0);
            EXPECT_EQ(p.mode == BadBlockMgr::DATA_MODE_PER_SOCKET, r.generated)
                << "block " << r.block << " page " << r.page;
        }
        Destroy();
        host().ClearWindows();
    }
}

// The generated pages against their layouts: each starts as the image's
// page (all bytes different here), with the default spare code after it.
TEST_F(MtkWct, GeneratedPagesOfFeatureSets2And3)
{
    // Feature set 2: partition 0 of 3 blocks (1-3), 1 at 4, 2 at 6 with 3
    // blocks reserving 5, 3 at 11 of size 0 with block lists. Skip mapping
    // puts logical 1-5 on physical 0-4 (socket index 1: 0, 1, 3, 4, 5 past
    // bad block 2); partition 2 follows on 5-7, partition 3 at 5 + 5 = 10.
    host().SetFeature("Feature set", 2);
    SetParts({{1, 3}, {4, 2}, {6, 3, 0, 5}, {11, 0, 1}});
    for (auto [b, p] : {std::pair{1u, 0u}, {4u, 0u}, {4u, 1u}, {4u, 2u}, {11u, 0u}})
        image.FillPage(b, p, static_cast<uint8_t>(b * 16 + p));
    BuildWct();
    ASSERT_FALSE(ReportScan({{{}, {2}, {}, {}}}));
    EXPECT_EQ(Translate(3), (Phys{2, 3, 2, 2}));
    EXPECT_EQ(Translate(6), (Phys{5, 6, 5, 5}));

    // Block-map information: entries of logical 2 and 3, then zeros past
    // partition 0, in each of the eight records.
    for (int s : {0, 1}) {
        Bytes want = image.Page(1, 0);
        for (int r = 0; r < 8; ++r) {
            PutLe16(want, 64 * r + 50, s == 1 ? 1 : 1);
            PutLe16(want, 64 * r + 52, s == 1 ? 3 : 2);
            for (int j = 2; j < 6; ++j)
                PutLe16(want, 64 * r + 50 + 2 * j, 0);
        }
        EXPECT_EQ(PageFor(1, 0, s).bytes, WithEcc(want)) << "socket index " << s;
    }

    // List header: the text; the rest of the page, spare too, the image's.
    Bytes header = image.Page(4, 0);
    const std::string text = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
    std::copy(text.begin(), text.end(), header.begin());
    EXPECT_EQ(PageFor(4, 0, 0).bytes, header);

    // Space page: count 2, records of partitions 2 and 3 (first, last and
    // reserve end block; logical 10, and partition 3 of no blocks, being
    // unmapped), the slot all 0xFF.
    Bytes space = image.Page(4, 1);
    PutLe32(space, 4, 2);
    for (size_t i = 8; i < 268; ++i)
        space[i] = 0;
    PutLe32(space, 8, 5), PutLe32(space, 12, 7), PutLe32(space, 16, kNone);
    PutLe32(space, 20, kNone), PutLe32(space, 24, kNone), PutLe32(space, 28, kNone);
    std::fill(space.begin() + 128, space.begin() + 144, 0xFF);
    MtkPage::PutSpaceSum(space);
    EXPECT_EQ(PageFor(4, 1, 0).bytes, WithEcc(space));

    // List page: partitions 2 to 11, count 2; partition 3 tagged "ENFB".
    Bytes list = image.Page(4, 2);
    for (int k = 0; k < 10; ++k)
        PutLe32(list, 16 * k + 8, k == 0 ? 5 : k == 1 ? kNone : 0);
    std::copy_n("ENFB", 4, list.begin() + 16 + 12);
    PutLe32(list, 160, 2);
    EXPECT_EQ(PageFor(4, 2, 0).bytes, WithEcc(list));

    // A partition of size 0 with block lists: page 0 with no entries.
    EXPECT_EQ(PageFor(11, 0, 0).bytes, WithEcc(image.Page(11, 0)));
}

TEST_F(MtkWct, ListAndBlockListPagesOfFeatureSet3)
{
    // Partitions 2-5, 6-7 and 8-10 (block lists) and an FS: logical L on
    // physical L - 2. The list page is page 63 of partition 1's block.
    SetFmd4Fs();
    image.FillPage(6, 63, 0x44);
    image.FillPage(8, 0, 0x55);
    BuildWct();
    ASSERT_FALSE(ReportScan({}));
    Bytes list = image.Page(6, 63);
    for (int k = 0; k < 10; ++k)
        PutLe32(list, 16 * k + 8, k == 0 ? 4 : k == 1 ? 6 : 0);
    std::copy_n("ENFB", 4, list.begin() + 16 + 12);
    PutLe32(list, 160, 2);
    EXPECT_EQ(PageFor(6, 63, 0).bytes, WithEcc(list));
    // Block list of partition 2: logical 9, 10 and 11 (Start + 1 to Start + Size).
    Bytes blocks = image.Page(8, 0);
    PutLe32(blocks, 0, 7), PutLe32(blocks, 4, 8), PutLe32(blocks, 8, 9);
    EXPECT_EQ(PageFor(8, 0, 0).bytes, WithEcc(blocks));
}

// FMD 4: a region with 12 bad blocks offers 232 data blocks and writes 24
// into its pattern page; a region whose first block is bad has its pattern
// block on the next one and its data after that.
TEST_F(MtkWct, Fmd4RegionsPatternBlocksAndPatternPages)
{
    SetFmd4Fs();
    BuildWct();
    std::vector<uint32_t> twelve = BlockRun(100, 12);
    ASSERT_FALSE(ReportScan({{twelve, {32}, {}, {}}}));
    // Socket index 0: region 0 holds FS blocks 0-231, region 1 the rest.
    EXPECT_EQ(Translate(20)[0], 33u);
    EXPECT_EQ(Translate(20 + 231)[0], 33u + 231 + 12);
    EXPECT_EQ(Translate(20 + 232)[0], 289u);
    // Socket index 1: block 32 bad, the pattern block on 33, data from 34.
    EXPECT_EQ(Translate(320)[1], 33u);
    EXPECT_EQ(Translate(20)[1], 34u);
    EXPECT_EQ(Translate(20 + 242)[1], 276u); // 243 data blocks
    EXPECT_EQ(Translate(20 + 243)[1], 289u);

    auto pattern = [&](uint32_t value) {
        Bytes page = image.Page(14, 63);
        PutLe32(page, 64, value);
        PutLe32(page, 320, value);
        const MediaTekCodes::SparePage sp{kMain, 128, 1, MediaTekCodes::Form::B, 0};
        MediaTekCodes::SetSpareAreaValues(sp, page.data(), page.data() + kMain, true, static_cast<int>(value));
        return page;
    };
    EXPECT_EQ(PageFor(320, 0, 0).bytes, pattern(24));
    EXPECT_EQ(PageFor(320, 0, 1).bytes, pattern(13));
    EXPECT_EQ(PageFor(321, 0, 0).bytes, pattern(12));
}

// The FS walk never maps outside its regions: a map-table value past the
// regions' data, or more FS blocks in one region than its good blocks,
// fails the socket with the FS-area line. Feature set 1 has no FMD 4 FS.
TEST_F(MtkWct, Fmd4FsOutsideTheRegionsFailsTheSockets)
{
    struct Case {
        const char* name;
        std::function<void()> set;
        std::string line;
    };
    const Case cases[] = {
        {"a value past the last region", [&] { SetFmd4Fs(); image.PutWord(image.PageOffset(15, 0) + 4 + 4 * 5, 10000); },
         "Found too many bad blocks in FS area: 0, on DUT%d, max allowed is 188 \n"},
        {"every FS block in region 0",
         [&] {
             SetFmd4Fs();
             for (uint32_t j = 0; j < 300; ++j)
                 image.PutWord(image.PageOffset(15, 0) + 4 + 4 * j, 0);
         },
         "Found too many bad blocks in FS area: 0, on DUT%d, max allowed is 188 \n"},
        {"feature set 1 with an FS partition",
         [&] {
             host().SetFeature("Feature set", 1);
             SetParts({{0, 2}, {2, 1}, {4, 4}, {20, 10, 4}});
         },
         "Format 3 does not use FMD4x \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearFeatures();
        host().ClearEventLog();
        const size_t before = host().MisCompares().size();
        c.set();
        BuildWct();
        EXPECT_FALSE(ReportScan({}));
        std::vector<std::string> lines;
        for (int skt = 4; skt >= 1; --skt) {
            char line[160];
            snprintf(line, sizeof line, c.line.c_str(), skt);
            lines.push_back(line);
        }
        EXPECT_EQ(LinesWith(host().EventLog(), c.line.substr(0, 12)), lines);
        EXPECT_EQ(RejectionMasks(host(), before), (std::vector<uint8_t>{1, 2, 4, 8}));
        Destroy();
    }
    // A failure the host refuses stops the set-up, as the defaults' do.
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    BuildWct();
    EXPECT_TRUE(ReportScan({}));
}


TEST_F(MtkWctFmd5, CodePartitionsFollowTheBlockList)
{
    SetFmd5();
    BuildWct();
    EXPECT_EQ(Deselected(22), Ranges({{11, 21}}));
    ASSERT_FALSE(ReportScan({{{}, {5}, {}, {}}}));
    // Partition 0 by skip mapping; the list goes on after its block 1;
    // partition 3 starts where partition 2 ends: five entries passed over.
    EXPECT_EQ(Translate(1), (Phys{1, 1, 1, 1}));
    EXPECT_EQ(Translate(2), (Phys{2, 2, 2, 2}));
    EXPECT_EQ(Translate(5), (Phys{5, 6, 5, 5}));
    EXPECT_EQ(Translate(6), (Phys{6, 7, 6, 6}));
    EXPECT_EQ(Translate(7), (Phys{12, 13, 12, 12}));
    EXPECT_EQ(Translate(10), (Phys{15, 16, 15, 15}));
    // The FS: data on their entries, the table block on the top group-0 entry.
    EXPECT_EQ(Translate(22), (Phys{30, 30, 30, 30}));
    EXPECT_EQ(Translate(27), (Phys{35, 35, 35, 35}));
    EXPECT_EQ(Translate(21), (Phys{40, 40, 40, 40}));
}

// A bad data block takes the next entry of its own group from the group's
// reserve; the mapping table records it; the table block passes bad entries.
TEST_F(MtkWctFmd5, BadFsBlocksAreReplacedFromTheirGroupsReserve)
{
    SetFmd5();
    image.FillPage(21, 0, 0x31);
    BuildWct();
    ASSERT_FALSE(ReportScan({{{}, {}, {31, 32}, {40}}}));
    // Socket index 2: entry 1 (block 31, group 1) takes entry 7 (37), not 6
    // (group 0); entry 2 (block 32, group 0) takes entry 6 (36).
    EXPECT_EQ(Translate(23)[2], 37u);
    EXPECT_EQ(Translate(24)[2], 36u);
    EXPECT_EQ(Translate(21)[3], 38u);
    Bytes table = image.Page(21, 0);
    PutLe16(table, 2, 3);      // data block 1: position 7 / 2
    PutLe16(table, 48 + 2, 4); // group 1: position + 1
    PutLe16(table, 4, 3);      // data block 2: position 6 / 2
    PutLe16(table, 48, 4);     // group 0
    const MediaTekCodes::SparePage sp{kMain, 128, 1, MediaTekCodes::Form::B, 0x500};
    MediaTekCodes::SetSpareAreaValues(sp, table.data(), table.data() + kMain, true, 0);
    EXPECT_EQ(PageFor(21, 0, 2).bytes, table);
    EXPECT_EQ(PageFor(21, 1, 2).mode, BadBlockMgr::DATA_MODE_COMMON);

    // A group whose reserve is used up fails the socket.
    Destroy();
    host().ClearEventLog();
    BuildWct();
    EXPECT_FALSE(ReportScan({{{31, 37, 39, 41}, {}, {}, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "Can not allocate"),
              std::vector<std::string>{"Found too many bad blocks on DUT4, Can not allocate FS remap block \n"});
}

// More remap records than the maximum of bad blocks (entries naming one bad
// block three times) fail the socket instead of writing past the records.
TEST_F(MtkWctFmd5, RemapRecordsStopAtTheMaximum)
{
    SetFmd5(2, [](uint32_t e) { return (e < 3 ? 30 : 30 + e) << 8; });
    SchemeGeometry g;
    g.blk_bad_max = 2;
    BuildWct(g);
    EXPECT_FALSE(ReportScan({{{30}, {}, {}, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "Can not allocate"),
              std::vector<std::string>{"Found too many bad blocks on DUT4, Can not allocate FS remap block \n"});
}

// Region data that would map outside its tables, its disk or the device is
// refused when it is read; so is a block list without partition 0's last
// block.
TEST_F(MtkWctFmd5, RegionDataOutsideItsTablesIsRefused)
{
    struct Case {
        const char* name;
        std::function<void()> set;
        std::string message;
    };
    const Case cases[] = {
        {"an entry of a group past GroupNum", [&] { SetFmd5(2, [](uint32_t e) { return (30 + e) << 8 | 2; }); },
         "Image Error: FS region 0 at block 20: table entry 0 is 0x1E02"},
        {"a table shorter than its group slots", [&] { SetFmd5(); Region(20, {1, 2, 12, 6, 0, 6, 0, 8}, [](uint32_t) { return 30u << 8; }); },
         "Image Error: FS region 0 at block 20: its mapping table does not fit its block"},
        {"a region past its disk", [&] { SetFmd5(); Region(20, {1, 2, 12, 7, 0, 6, 0, 64}, [](uint32_t e) { return (30 + e) << 8; }); },
         "Image Error: FS region 0 at block 20: it passes its disk"},
        {"data entries past the table's bytes",
         [&] {
             SetFmd5();
             host().SetFeature("MTK Partition 5 Size", 60);
             Region(20, {1, 2, 60, 40, 0, 6, 0, 64}, [](uint32_t e) { return (30 + e) << 8; });
         },
         "Image Error: FS region 0 at block 20: its data blocks or reserve lie outside its tables"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearFeatures();
        c.set();
        auto e = Raised([&] { BuildWct(); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, c.message);
        Destroy();
    }
    // The block list without block 1.
    ClearFeatures();
    SetFmd5();
    image.PutWord(image.MainOffset(kListAt + 4 + 4 * 1), 77);
    BuildWct();
    auto e = Raised([&] { ReportScan({}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Image Error: block 1 of partition 0 is not in the image's block list");
}

// Feature set 1 pages with FMD 5 list values (indexes of the image's block
// list): the extended header across a page end in both its blocks, its
// words folded into the block-map information, and the space page.
TEST_F(MtkWctFmd5, ExtendedHeaderAndFeatureSet1Pages)
{
    SetFmd5();
    for (auto [b, p] : {std::pair{0u, 0u}, {2u, 0u}, {2u, 1u}, {3u, 0u}, {3u, 1u}, {4u, 1u}})
        image.FillPage(b, p, static_cast<uint8_t>(b * 16 + p));
    BuildWct();
    ASSERT_FALSE(ReportScan({}));

    // The header: the image's 128 bytes at main byte 2000 of block 2 (48 in
    // page 0, 80 in page 1), list values of logical 2 and 3 at 32 and 36
    // (the rest of 32-71 the image's), the last block's at 72.
    Bytes header(128);
    const Bytes p0 = image.Page(2, 0), p1 = image.Page(2, 1);
    std::copy(p0.begin() + 2000, p0.begin() + 2048, header.begin());
    std::copy(p1.begin(), p1.begin() + 80, header.begin() + 48);
    PutLe32(header, 32, 2);
    PutLe32(header, 36, 3);
    PutLe32(header, 72, 3);
    for (uint32_t block : {2u, 3u}) {
        Bytes first = image.Page(block, 0), second = image.Page(block, 1);
        std::copy(header.begin(), header.begin() + 48, first.begin() + 2000);
        std::copy(header.begin() + 48, header.end(), second.begin());
        EXPECT_EQ(PageFor(block, 0, 1).bytes, WithEcc(first, 0, 0x500)) << block;
        EXPECT_EQ(PageFor(block, 1, 1).bytes, WithEcc(second, 0, 0x500)) << block;
    }

    uint32_t folded = 0;
    for (int w = 0; w < 32; ++w)
        folded ^= Le32(header, 4 * w);
    Bytes info = image.Page(0, 0);
    for (int r = 0; r < 8; ++r) {
        PutLe32(info, 64 * r + 24, Le32(info, 64 * r + 24) ^ folded);
        PutLe16(info, 64 * r + 50, 1);
        for (int j = 1; j < 6; ++j)
            PutLe16(info, 64 * r + 50 + 2 * j, 0);
    }
    EXPECT_EQ(PageFor(0, 0, 1).bytes, WithEcc(info, 0, 0x500));

    // Space page: partitions 3 to 16, count 5 - 3, records of partitions 3
    // and 4 from the list indexes (12, 13; 14, 15), the rest zero.
    Bytes space = image.Page(4, 1);
    PutLe32(space, 4, 2);
    for (size_t i = 8; i < 268; ++i)
        space[i] = 0;
    PutLe32(space, 8, 12), PutLe32(space, 12, 13), PutLe32(space, 16, 13);
    PutLe32(space, 20, 14), PutLe32(space, 24, 15), PutLe32(space, 28, 15);
    std::fill(space.begin() + 128, space.begin() + 144, 0xFF);
    MtkPage::PutSpaceSum(space);
    EXPECT_EQ(PageFor(4, 1, 0).bytes, WithEcc(space, 0, 0x500));
}

// A U-Image as the last of three code partitions: counts that would be
// negative are stored as 0.
TEST_F(MtkWct, CountsBelowZeroAreStoredAsZero)
{
    host().SetFeature("Feature set", 1);
    SetParts({{0, 2}, {2, 2}, {4, 3, 0x10}});
    BuildWct();
    ASSERT_FALSE(ReportScan({}));
    EXPECT_EQ(Le32(PageFor(4, 1, 0).bytes, 4), 0u); // space: 3 - 4
    EXPECT_EQ(Le32(PageFor(4, 2, 0).bytes, 160), 0u); // list: 3 - 3
}

// A reserved partition whose blocks and bad blocks pass its reservation,
// and a partition placed past the device by a reservation, fail the socket
// rather than share or lose blocks.
TEST_F(MtkWct, ReservedPartitionsThatDoNotFitFailTheSocket)
{
    host().SetFeature("Feature set", 2);
    SetParts({{1, 3}, {4, 2}, {6, 3, 0, 5}, {11, 2, 1}});
    BuildWct();
    // Socket index 2: partition 2 on 5, 9, 10 past bad 6-8, and 10 is
    // partition 3's first block (5 + 5).
    EXPECT_FALSE(ReportScan({{{}, {}, {6, 7, 8}, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "Not enough"),
              std::vector<std::string>{"Not enough blocks in partition 2 on DUT2 \n"});
    EXPECT_EQ(RejectionMasks(host()), std::vector<uint8_t>{0x4});
    Destroy();

    host().ClearEventLog();
    host().SelectAll(1, true);
    host().SetFeature("MTK Partition 2 Max Blks", 2100);
    BuildWct();
    const size_t before = host().MisCompares().size();
    EXPECT_FALSE(ReportScan({}));
    EXPECT_EQ(LinesWith(host().EventLog(), "no physical block").size(), 4u);
    EXPECT_EQ(LinesWith(host().EventLog(), "no physical block")[0], "Logical block 11 has no physical block on DUT4 \n");
    EXPECT_EQ(RejectionMasks(host(), before), (std::vector<uint8_t>{1, 2, 4, 8}));
}

// Block lists name logical Start + 1 to Start + Size: for a partition that
// ends with the device the last entry is all ones.
TEST_F(MtkWct, BlockListEntryPastTheDevice)
{
    host().SetFeature("Feature set", 3);
    SetParts({{2, 4}, {6, 2}, {2040, 8, 1}});
    SchemeGeometry g;
    g.blk_bad_max = 0;
    BuildWct(g);
    ASSERT_FALSE(ReportScan({}));
    const Bytes page = PageFor(2040, 0, 0).bytes;
    for (uint32_t k = 0; k < 7; ++k)
        EXPECT_EQ(Le32(page, 4 * k), 2039u + k) << k;
    EXPECT_EQ(Le32(page, 28), kNone);
}

// With FMD 5 the FS rows are the mapping tables whatever the feature set;
// feature set 3 reads no pattern page and generates none.
TEST_F(MtkWctFmd5, FeatureSet3TakesTheMappingTableRows)
{
    host().SetFeature("Feature set", 3);
    host().SetFeature("FMD Version", 0x500);
    host().SetFeature("Map Table Offset", kListAt);
    host().SetFeature("FielSystem Start Block", 20);
    SetParts({{2, 4}, {6, 2}});
    // The FS's block count is read at the offset as an image offset, the
    // list entries after it counted in main-area bytes.
    image.PutWord(kListAt, 8);
    for (uint32_t i = 0; i < 200; ++i)
        image.PutWord(image.MainOffset(kListAt + 4 + 4 * i), i);
    Region(20, {1, 2, 12, 6, 0, 6, 0, 64}, [](uint32_t e) { return (30 + e) << 8 | (e % 2); });
    BuildWct();
    ASSERT_FALSE(ReportScan({}));
    EXPECT_EQ(PageFor(21, 0, 0).mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(PageFor(28, 0, 0).mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(Translate(22), (Phys{30, 30, 30, 30}));
}
