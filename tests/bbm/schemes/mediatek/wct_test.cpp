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
#include "support/MtkWctImage.h"
#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Phys = std::array<unsigned long, 4>;
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kPage = 2176, kMain = 2048;

struct Part {
    uint32_t start, size, attr = 0, max_blks = 0;
};

uint32_t Le32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void PutLe32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The default spare code of a generated page (form B, a 2048-byte page).
Bytes WithEcc(Bytes page, uint32_t ecc_version = 0, uint32_t fmd = 0)
{
    const MediaTekCodes::SparePage sp{kMain, 128, 1, MediaTekCodes::Form::B, fmd};
    if (ecc_version == 2)
        MediaTekCodes::SetSpareAreaValues_Ver2(sp, page.data(), page.data() + kMain, false);
    else
        MediaTekCodes::SetSpareAreaValues(sp, page.data(), page.data() + kMain, false, 0);
    return page;
}

class MtkWct : public SchemeTest {
protected:
    MtkWctImage image{2048, 64, kMain, 128};

    void SetParts(const std::vector<Part>& parts)
    {
        host().SetFeature("Max Partitions", static_cast<uint32_t>(parts.size()));
        for (size_t n = 0; n < parts.size(); ++n) {
            const std::string p = "MTK Partition " + std::to_string(n) + " ";
            host().SetFeature(p + "Start", parts[n].start);
            host().SetFeature(p + "Size", parts[n].size);
            host().SetFeature(p + "Attribute", parts[n].attr);
            host().SetFeature(p + "Max Blks", parts[n].max_blks);
        }
    }
    // Feature set 3, FMD 4: partitions 2-5, 6-7 and 8-10 (block lists), the
    // FS from logical 20 with 300 blocks on physical 32-543 (two regions),
    // its map table at image block 15, the pattern page before it.
    void SetFmd4Fs(uint32_t fs_blocks = 300, uint32_t region_blocks = 512)
    {
        host().SetFeature("Feature set", 3);
        host().SetFeature("FielSystem Start Block", 20);
        host().SetFeature("FielSystem Start Physical Block", 32);
        host().SetFeature("FileSystem Physical number of Blocks", region_blocks);
        host().SetFeature("Map Table Offset", static_cast<uint32_t>(image.PageOffset(15, 0)));
        SetParts({{2, 4}, {6, 2}, {8, 3, 1}});
        image.FillPage(14, 63, 0x21);
        image.PutWord(image.PageOffset(15, 0), fs_blocks);
        for (uint32_t j = 0; j < fs_blocks; ++j)
            image.PutWord(image.PageOffset(15, 0) + 4 + 4 * j, j);
    }
    // No WCT feature left from a case before.
    void ClearFeatures()
    {
        for (const char* f : {"Feature set", "Max Partitions", "FielSystem Start Block", "FielSystem Start Physical Block",
                              "FileSystem Physical number of Blocks", "Map Table Offset", "Ex-Header Block",
                              "Ex-Header Addr", "FMD Version", "ECC Version"})
            host().RemoveFeature(f);
        for (int n = 0; n < 17; ++n)
            for (const char* field : {"Start", "Size", "Attribute", "Max Blks"})
                host().RemoveFeature("MTK Partition " + std::to_string(n) + " " + field);
    }
    BadBlockMgr* BuildWct(const SchemeGeometry& g = {})
    {
        image.ServeTo(host());
        return Build(178, g);
    }
    std::vector<uint32_t> Deselected(uint32_t blocks = 2048)
    {
        std::vector<uint32_t> out;
        for (uint32_t b = 0; b < blocks; ++b)
            if (!host().Selected(1, b))
                out.push_back(b);
        return out;
    }
};

std::vector<uint32_t> Ranges(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges)
{
    std::vector<uint32_t> out;
    for (auto [first, end] : ranges)
        for (uint32_t b = first; b < end; ++b)
            out.push_back(b);
    return out;
}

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
    uint32_t sum = 0;
    for (size_t w = 0; w < 67; ++w)
        sum += Le32(space, 4 * w);
    PutLe32(space, 268, sum);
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
