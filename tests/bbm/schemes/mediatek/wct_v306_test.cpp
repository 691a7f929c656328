// "MTK WCT/SE2/CS5 Style V306" 185, where it differs from 178: the B-Image
// and U-Image rules and their space and list pages, the rotated FMD 5
// partitions, the remap records emptied at each power-up, the extended
// header built for each page, block lists for attribute bit 6, its own
// error lines and source name.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bbm/schemes/mediatek/BBMgr_MTK_WCT.h"
#include "support/MtkWctFixture.h"

namespace {

using namespace MtkWctTest;

class MtkV306 : public MtkWctFmd5 {
protected:
    MtkV306() { scheme_id = 185; }
    BBMgr_MTK_WCT* Scheme() { return static_cast<BBMgr_MTK_WCT*>(scheme()); }
};

} // namespace

TEST_F(MtkV306, ConfigurationErrors)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        uint32_t feature_set;
        unsigned short line; // 0: accepted
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no partitions", {}, 3, 466, "Image Error: Number of Partitions set to 0."},
        {"a start past the device", {{2, 4}, {2048, 1}}, 3, 491, "Partition Address exceeds device size."},
        {"a B-Image before the last", {{0, 2}, {2, 2, 0x80}, {4, 2}}, 1, 652, "B-Image is not the last code image"},
        {"a U-Image without a B-Image", {{0, 2}, {2, 2, 0x10}, {4, 2}}, 1, 658, "U-Image is not the last code image"},
        {"a U-Image before the B-Image", {{0, 2}, {2, 2, 0x10}, {4, 2, 0x80}}, 1, 0, ""},
        {"U- and B-Images with feature set 3", {{0, 2}, {2, 2, 0x80}, {4, 2, 0x10}}, 3, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearFeatures();
        host().SetFeature("Feature set", c.feature_set);
        if (!c.parts.empty())
            SetParts(c.parts);
        const auto e = Raised([&] { BuildWct(); });
        if (c.line == 0) {
            EXPECT_FALSE(e) << e->describe();
        } else {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->line, c.line);
            EXPECT_EQ(e->file, "..\\BBMgr_MTK_WCT_V306.cpp");
            EXPECT_EQ(e->message, c.message);
        }
        Destroy();
    }
}

// Code partitions 0-1, 2-3, 4-6 (the list header set), the U-Image 7-8 (on
// list entries 12 and 13, five entries on) and the B-Image 9-10 (14, 15):
// the space page has no record and count 0, its slot U's and B's first and
// last list values; the list page keeps the U-Image's record and counts 1.
// With a second U-Image (partition 1) the last one counts.
TEST_F(MtkV306, UAndBImagePages)
{
    for (bool two_u : {false, true}) {
        SCOPED_TRACE(two_u);
        ClearFeatures();
        SetFmd5();
        SetParts({{0, 2}, {2, 2, two_u ? 0x10u : 0u}, {4, 3}, {7, 2, 0x10}, {9, 2, 0x80}, {20, 8, 4}});
        for (uint32_t p : {1u, 2u})
            image.FillPage(4, p, static_cast<uint8_t>(0x40 + p));
        BuildWct();
        ASSERT_FALSE(ReportScan({}));
        Bytes space = image.Page(4, 1);
        PutLe32(space, 4, 0);
        std::fill(space.begin() + 8, space.begin() + 268, 0);
        for (uint32_t k = 0; k < 4; ++k)
            PutLe32(space, 128 + 4 * k, 12 + k);
        MtkPage::PutSpaceSum(space);
        EXPECT_EQ(PageFor(4, 1, 2).bytes, WithEcc(space, 0, 0x500));
        Bytes list = image.Page(4, 2);
        for (uint32_t k = 0; k < 10; ++k)
            if (k != 1)
                PutLe32(list, 16 * k + 8, 0);
        PutLe32(list, 160, 1);
        EXPECT_EQ(PageFor(4, 2, 2).bytes, WithEcc(list, 0, 0x500));
        Destroy();
    }
}

// Attribute bit 6 rotates a partition's entries by one: 4-7 on entries 4-7
// go to 5, 6, 7, 4. A partition of one block keeps its entry, one of none
// leaves the block before it alone.
TEST_F(MtkV306, RotatedPartitions)
{
    SetFmd5();
    SetParts({{0, 2}, {2, 2}, {4, 4, 0x40}, {8, 1, 0x40}, {9, 0, 0x40}, {20, 8, 4}});
    BuildWct();
    ASSERT_FALSE(ReportScan({}));
    for (int s = 0; s < 4; ++s) {
        const uint32_t* map = Scheme()->m_dwBlockMap[s];
        const uint32_t* idx = Scheme()->m_dwRemapIdx[s];
        EXPECT_EQ(std::vector<uint32_t>(map + 4, map + 9), (std::vector<uint32_t>{5, 6, 7, 4, 13}));
        EXPECT_EQ(std::vector<uint32_t>(idx + 4, idx + 9), (std::vector<uint32_t>{5, 6, 7, 4, 13}));
    }
}

// Every power-up starts with empty remap records; without an FS there are
// none to empty.
TEST_F(MtkV306, Fmd5PowerUpsStartWithEmptyRemapRecords)
{
    SetFmd5();
    BuildWct();
    ASSERT_FALSE(ReportScan({{{31}, {}, {}, {}}}));
    EXPECT_EQ(Scheme()->m_FsRemapCount[0], 1u);
    Scheme()->NewDevicesNotify();
    EXPECT_EQ(Scheme()->m_FsRemapCount[0], 0u);
    const uint8_t* records = Scheme()->m_FsRemapRecords[0];
    EXPECT_TRUE(std::all_of(records, records + 40 * 10, [](uint8_t b) { return b == 0xFF; }));
    Destroy();

    ClearFeatures();
    SetFmd5();
    SetParts({{0, 2}, {2, 2}, {4, 3}, {7, 2}});
    BuildWct();
    EXPECT_EQ(Scheme()->m_FsRemapRecords[0], nullptr);
    EXPECT_FALSE(ReportScan({}));
    Scheme()->NewDevicesNotify();
}

// The extended header is built for each page from the image: the pages
// across the end of page 0 come out the same in either order, and its words
// are folded into the block-map information page.
TEST_F(MtkV306, ExtendedHeaderBuiltForEachPage)
{
    SetFmd5();
    for (auto [b, p] : {std::pair{0u, 0u}, {2u, 0u}, {2u, 1u}, {3u, 0u}, {3u, 1u}})
        image.FillPage(b, p, static_cast<uint8_t>(b * 16 + p));
    BuildWct();
    ASSERT_FALSE(ReportScan({{{}, {2}, {}, {}}}));
    // Socket index 1: partition 1 on entries 3 and 4. Each header block's
    // pages are completed over their own image bytes; the block-map
    // information page folds the header of block 2.
    auto header_of = [&](uint32_t block) {
        Bytes h(128);
        const Bytes p0 = image.Page(block, 0), p1 = image.Page(block, 1);
        std::copy(p0.begin() + 2000, p0.begin() + 2048, h.begin());
        std::copy(p1.begin(), p1.begin() + 80, h.begin() + 48);
        PutLe32(h, 32, 3);
        PutLe32(h, 36, 4);
        PutLe32(h, 72, 4);
        return h;
    };
    const Bytes header = header_of(2);
    for (uint32_t block : {2u, 3u}) {
        const Bytes own = header_of(block);
        Bytes first = image.Page(block, 0), second = image.Page(block, 1);
        std::copy(own.begin(), own.begin() + 48, first.begin() + 2000);
        std::copy(own.begin() + 48, own.end(), second.begin());
        const std::vector<uint32_t> order = block == 2 ? std::vector<uint32_t>{1, 0} : std::vector<uint32_t>{0, 1};
        for (uint32_t p : order)
            EXPECT_EQ(PageFor(block, p, 1).bytes, WithEcc(p == 0 ? first : second, 0, 0x500)) << block << "/" << p;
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
}

// Feature set 1: partitions from 4 on get block-list pages with attribute
// bit 0 or bit 6.
TEST_F(MtkV306, BlockListPagesForBit0OrBit6)
{
    for (uint32_t attr : {0x01u, 0x40u, 0x00u}) {
        SCOPED_TRACE(attr);
        ClearFeatures();
        SetFmd5();
        SetParts({{0, 2}, {2, 2}, {4, 3}, {7, 2}, {9, 2, attr}, {20, 8, 4}});
        BuildWct();
        ASSERT_FALSE(ReportScan({}));
        const SchemePage page = PageFor(9, 0, 0);
        if (attr == 0) {
            EXPECT_EQ(page.mode, BadBlockMgr::DATA_MODE_COMMON);
        } else {
            // Partition 4 on entries 14 and 15 (bit 6 rotates them); the
            // entries of logical 10 and 11.
            Bytes want = image.Page(9, 0);
            PutLe32(want, 0, attr == 0x40 ? 14 : 15);
            PutLe32(want, 4, kNone); // logical 11 lies in no partition
            EXPECT_EQ(page.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            EXPECT_EQ(page.bytes, WithEcc(want, 0, 0x500));
        }
        Destroy();
    }
}
