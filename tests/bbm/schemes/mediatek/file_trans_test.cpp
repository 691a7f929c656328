// "MTK File Trans format" 99 and "MTK NAND FDM 4.5" 157: the partition
// features and their refusals, the selection, the code area and FS mapping
// with their socket failures, the generated pages (form A spare codes, the
// ECC2 groups with "Version" 2, the list header set with "Feature set" bit 0
// clear), on the device's 2048 blocks over a sparse image.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bbm/schemes/mediatek/BBMgr_MTK.h"
#include "bbm/schemes/mediatek/MediaTekCodes.h"
#include "support/MtkWctImage.h"
#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using MtkPage::Le32;
using MtkPage::PutLe16;
using MtkPage::PutLe32;
constexpr uint32_t kNone = 0xFFFFFFFF, kMain = 2048, kPage = 2176;

// Partition n + 1 of the features: start, size, CodeFlag, MFlag (157:
// MRFlag), Max blocks (157 only).
struct FtPart {
    uint32_t start = kNone, size = 0, code = 1, flag = 0, max = 0;
};

// The spare code of a generated page, form A: value clear, or the pattern
// page's value; "Version" 2 the ECC2 groups.
Bytes FormA(Bytes page, bool with_value = false, int value = 0, uint32_t version = 0)
{
    const MediaTekCodes::SparePage sp{kMain, 128, 1, MediaTekCodes::Form::A, 0};
    if (version == 2)
        MediaTekCodes::SetSpareAreaValues_Ver2(sp, page.data(), page.data() + kMain, with_value);
    else
        MediaTekCodes::SetSpareAreaValues(sp, page.data(), page.data() + kMain, with_value, value);
    return page;
}

class FileTrans : public SchemeTest {
protected:
    uint32_t id = 99;
    MtkWctImage image{2048, 64, kMain, 128};
    std::vector<FtPart> parts;

    // The 16 partitions' features; 157 also "Version" and "Feature set".
    void SetTable(std::vector<FtPart> p, uint32_t version = 0, uint32_t feature_set = 1)
    {
        parts = p;
        parts.resize(16);
        for (uint32_t n = 0; n < 16; ++n) {
            const std::string name = "MTK Partition " + std::to_string(n + 1) + " ";
            host().SetFeature(name + "Start", parts[n].start);
            host().SetFeature(name + "Size", parts[n].size);
            host().SetFeature(name + "CodeFlag", parts[n].code);
            host().SetFeature(name + (id == 99 ? "MFlag" : "MRFlag"), parts[n].flag);
            if (id == 157)
                host().SetFeature(name + "Max blocks", parts[n].max);
        }
        if (id == 157) {
            host().SetFeature("Version", version);
            host().SetFeature("Feature set", feature_set);
        }
    }
    // Partitions 1-3 (0-5, 6-9 with block lists and the list page, 10-14
    // with block lists), the FS partition 4 at 1024 of 300 blocks (one
    // region) with 200 data blocks: the pattern block 1224, the FS table in
    // block 1225 (entry k = k).
    void Standard(uint32_t version = 0, uint32_t feature_set = 1)
    {
        SetTable({{0, 6}, {6, 4, 1, 1}, {10, 5, 1, 1}, {1024, 300, 0, 200, 200}}, version, feature_set);
        FsTable(1225, 200);
    }
    void FsTable(uint32_t block, uint32_t entries, std::function<uint32_t(uint32_t)> value = nullptr)
    {
        for (uint32_t k = 0; k < entries; ++k)
            image.PutWord(image.PageOffset(block, 0) + 4 * k, value ? value(k) : k);
    }
    BBMgr_MTK* BuildFt(const SchemeGeometry& g = {})
    {
        image.ServeTo(host());
        return static_cast<BBMgr_MTK*>(Build(id, g));
    }
    void Reset()
    {
        TearDown();
        SetUp();
        image = MtkWctImage(2048, 64, kMain, 128);
    }
    std::vector<uint32_t> Deselected()
    {
        std::vector<uint32_t> out;
        for (uint32_t b = 0; b < 2048; ++b)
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

TEST_F(FileTrans, RefusalsOfBothSchemes)
{
    struct Case {
        const char* name;
        uint32_t id;
        std::function<void()> set;
        uint16_t line; // 0: not checked
        std::string message;
    };
    const std::vector<Case> cases = {
        {"99 without a CodeFlag", 99,
         [&] { Standard(); host().RemoveFeature("MTK Partition 3 CodeFlag"); }, 286,
         "Missing parameter: MTK Partition 3 CodeFlag"},
        {"99 without the last MFlag", 99,
         [&] { Standard(); host().RemoveFeature("MTK Partition 16 MFlag"); }, 287,
         "Missing parameter: MTK Partition 16 MFlag"},
        {"99 without a Start", 99, [&] { Standard(); host().RemoveFeature("MTK Partition 1 Start"); },
         284, "Missing parameter: MTK Partition 1 Start"},
        {"99 start past the device", 99, [&] { SetTable({{0, 6}, {2049, 1}}); }, 290,
         "Partition Address exceeds device size."},
        {"99 start on the device's end", 99, [&] { SetTable({{0, 6}, {2048, 0}}); }, 290,
         "Partition Address exceeds device size."},
        {"99 partition past the device", 99, [&] { SetTable({{0, 6}, {2000, 49}}); }, 290,
         "Partition Address exceeds device size."},
        {"99 FS without a region", 99, [&] { SetTable({{0, 6}, {1024, 255, 0, 10}}); }, 0,
         "FS partition 2 of 255 blocks holds no region of 256 blocks"},
        {"99 FS data past its regions", 99, [&] { SetTable({{0, 6}, {1024, 511, 0, 245}}); }, 0,
         "FS partition 2: 245 data blocks, its 1 regions hold at most 244"},
        {"99 FS pattern blocks past the programmed blocks", 99,
         [&] { SetTable({{0, 6}, {1792, 256, 0, 244}}); }, 0,
         "FS partition 2: its pattern blocks pass the 2008 blocks programmed"},
        {"157 without Max blocks", 157,
         [&] { Standard(); host().RemoveFeature("MTK Partition 2 Max blocks"); }, 390,
         "Missing parameter: MTK Partition 2 Max blocks"},
        {"157 without an MRFlag", 157,
         [&] { Standard(); host().RemoveFeature("MTK Partition 2 MRFlag"); }, 389,
         "Missing parameter: MTK Partition 2 MRFlag"},
        {"157 without Version", 157, [&] { Standard(); host().RemoveFeature("Version"); }, 419,
         "Missing parameter: Version"},
        {"157 without Feature set", 157, [&] { Standard(); host().RemoveFeature("Feature set"); }, 420,
         "Missing parameter: Feature set"},
        {"157 start past the device", 157, [&] { SetTable({{0, 6}, {4000, 1}}); }, 393,
         "Partition Address exceeds device size."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        id = c.id;
        c.set();
        const auto e = Raised([&] { BuildFt(); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        if (c.line) {
            EXPECT_EQ(e->line, c.line);
        }
        EXPECT_EQ(e->file, id == 99 ? "..\\BBMgr_MTK.cpp" : "..\\BBMgr_MTK_FDM45.cpp");
        EXPECT_EQ(e->message, c.message);
    }
    // The FS table after the pattern blocks lies past a shorter image.
    Reset();
    id = 99;
    image = MtkWctImage(1100, 64, kMain, 128);
    Standard();
    BuildFt();
    const auto e = Raised([&] { ReportScan({}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message.rfind("Image Error: FS table entry 0 at image offset", 0), 0u) << e->message;
}

TEST_F(FileTrans, SelectionAndTheMaps)
{
    struct Case {
        const char* name;
        std::function<void()> set;
        std::vector<uint32_t> deselected;
        SocketBadBlocks bad;
        std::vector<std::array<uint32_t, 3>> placed; // socket index, logical, physical
    };
    const std::vector<Case> cases = {
        // The code area skip-mapped from 0; the FS in its region: data block
        // j on the region's block 1 + j past bad blocks, the pattern block on
        // its first good block.
        {"an FS of 300 blocks: one region",
         [&] { Standard(); },
         Ranges({{15, 1024}, {1225, 2048}}),
         {{{3}, {1024}, {1030}, {}}},
         {{0, 2, 2}, {0, 3, 4}, {0, 1023, 1024}, {1, 1224, 1025}, {1, 1024, 1026}, {2, 1024, 1025},
          {2, 1029, 1031}, {3, 1224, 1024}, {3, 1223, 1224}}},
        // CodeFlag 0 on an unused partition: no FS, the whole device in one
        // skip run.
        {"an FS start of all ones",
         [&] { SetTable({{0, 6}, {6, 4, 1, 1}, {kNone, 300, 0, 200}}); },
         {},
         {{{7}, {}, {}, {}}},
         {{0, 6, 6}, {0, 7, 8}, {0, 2006, 2007}, {0, 2047, kNone}, {1, 2047, 2047}}},
        // No CodeFlag 0 at all: every partition given is a code partition.
        {"no FS partition",
         [&] { SetTable({{0, 6}, {6, 4, 1, 1}, {10, 5}}); },
         {},
         {},
         {{0, 12, 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.set();
        BBMgr_MTK* s = BuildFt();
        EXPECT_EQ(Deselected(), c.deselected);
        ASSERT_FALSE(ReportScan(c.bad)) << host().EventLogText();
        for (const auto& p : c.placed)
            EXPECT_EQ(s->m_dwBlockMap[p[0]][p[1]], p[2]) << "socket index " << p[0] << " logical " << p[1];
    }
}

TEST_F(FileTrans, SocketsTheLayoutCannotHoldAreFailed)
{
    struct Case {
        const char* name;
        std::function<void()> set;
        SocketBadBlocks bad;
        std::vector<uint8_t> masks;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        // 240 data blocks in one region allow 4 bad blocks from 1024 to
        // 1280, the block after the region included (1281 is not counted).
        {"the FS area's count includes the block after the regions",
         [&] { SetTable({{0, 6}, {6, 4, 1, 1}, {1024, 300, 0, 240}}); FsTable(1265, 240); },
         {{{}, {1024, 1100, 1200, 1210, 1280, 1281}, {}, {}}},
         {0x2},
         {"Found too many bad blocks in FS area: 5, on DUT3, max allowed is 4 \n"}},
        {"code pushed into the FS",
         [&] { SetTable({{0, 6}, {6, 4, 1, 1}, {12, 1010}, {1024, 300, 0, 200}}); FsTable(1225, 200); },
         {{{}, {5, 6, 7}, {}, {}}},
         {0x2},
         {"FS Image start after 1024, on DUT3, currently 1024 \n"}},
        {"a table value past the regions",
         [&] { Standard(); FsTable(1225, 200, [](uint32_t k) { return k == 150 ? 244 : k; }); },
         {},
         {0x1, 0x2, 0x4, 0x8},
         {"Found too many bad blocks in FS area: 0, on DUT4, max allowed is 44 \n",
          "Found too many bad blocks in FS area: 0, on DUT3, max allowed is 44 \n",
          "Found too many bad blocks in FS area: 0, on DUT2, max allowed is 44 \n",
          "Found too many bad blocks in FS area: 0, on DUT1, max allowed is 44 \n"}},
        // Two regions; every FS block's value puts it in region 0, which has
        // room for 255 data blocks less its bad blocks.
        {"a region given more data blocks than its good blocks",
         [&] {
             SetTable({{0, 6}, {1024, 512, 0, 250}});
             FsTable(1276, 250, [](uint32_t) { return 0; });
         },
         {{{}, {1100, 1101, 1102, 1103, 1104, 1105}, {}, {}}},
         {0x2},
         {"Found too many bad blocks in FS area: 6, on DUT3, max allowed is 238 \n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.set();
        BuildFt();
        EXPECT_FALSE(ReportScan(c.bad));
        EXPECT_EQ(RejectionMasks(host()), c.masks);
        EXPECT_EQ(LinesWith(host().EventLog(), "DUT"), c.lines);
    }
    // A failure the host refuses stops the power-up.
    Reset();
    cases[1].set();
    BuildFt();
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan(cases[1].bad));
}

TEST_F(FileTrans, GeneratedPages)
{
    Standard();
    for (auto [b, p] : {std::pair{0u, 0u}, {6u, 63u}, {10u, 0u}, {1224u, 0u}})
        image.FillPage(b, p, static_cast<uint8_t>(b + p));
    BBMgr_MTK* s = BuildFt();
    // Socket index 2: blocks 1 and 1100 bad.
    ASSERT_FALSE(ReportScan({{{}, {}, {1, 1100}, {}}}));
    // Block-map information: logical 1 to 5 (partition 1's size 6).
    Bytes info = image.Page(0, 0);
    for (int r = 0; r < 8; ++r)
        for (uint32_t j = 1; j <= 6; ++j)
            PutLe16(info, 64 * r + 50 + 2 * (j - 1), j < 6 ? j + 1 : 0);
    EXPECT_EQ(PageFor(0, 0, 2).bytes, FormA(info));
    // List page: partitions 2 to 11, the maps of 2 and 3, ENFB, count 3 - 1
    // in 16 bits.
    Bytes list = image.Page(6, 63);
    for (uint32_t k = 0; k < 10; ++k)
        PutLe32(list, 16 * k + 8, k == 0 ? 7 : k == 1 ? 11 : 0);
    std::copy_n("ENFB", 4, list.begin() + 12);
    std::copy_n("ENFB", 4, list.begin() + 16 + 12);
    PutLe16(list, 160, 2);
    EXPECT_EQ(PageFor(6, 63, 2).bytes, FormA(list));
    // Block list of partition 3: logical 11 to 15.
    Bytes blocks = image.Page(10, 0);
    for (uint32_t k = 0; k < 5; ++k)
        PutLe32(blocks, 4 * k, 12 + k);
    EXPECT_EQ(PageFor(10, 0, 2).bytes, FormA(blocks));
    EXPECT_EQ(PageFor(10, 1, 2).mode, BadBlockMgr::DATA_MODE_COMMON);
    // Pattern page: the region's bad blocks + 12 at 64 and 320, the value in
    // the spare (form A: two sectors coded).
    Bytes pattern = image.Page(1224, 0);
    PutLe32(pattern, 64, 13);
    PutLe32(pattern, 320, 13);
    const Bytes got = PageFor(1224, 0, 2).bytes;
    EXPECT_EQ(got, FormA(pattern, true, 13));
    EXPECT_EQ(Le32(got, kMain + 4), 13u);
    EXPECT_EQ(s->m_BadBlksInRegion[2][0], 1u);
    // FS data and the other pages: the image's.
    EXPECT_EQ(PageFor(1030, 0, 2).mode, BadBlockMgr::DATA_MODE_COMMON);
}

TEST_F(FileTrans, BlockListOfAnExactMultipleOfEntries)
{
    // 512 entries a page: a partition of 512 blocks fills page 0, page 1 is
    // generated without entries, page 2 is the image's.
    SetTable({{0, 2}, {2, 4}, {6, 512, 1, 1}, {1024, 300, 0, 200}});
    FsTable(1225, 200);
    BuildFt();
    ASSERT_FALSE(ReportScan({}));
    Bytes full = image.Page(6, 0);
    for (uint32_t k = 0; k < 512; ++k)
        PutLe32(full, 4 * k, 7 + k);
    EXPECT_EQ(PageFor(6, 0, 0).bytes, FormA(full));
    EXPECT_EQ(PageFor(6, 1, 0).bytes, FormA(image.Page(6, 1)));
    EXPECT_EQ(PageFor(6, 1, 0).mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(PageFor(6, 2, 0).mode, BadBlockMgr::DATA_MODE_COMMON);
}

// ---------------------------------------------------------------------------
// 157

TEST_F(FileTrans, Fdm45Version2GivesEveryGeneratedPageTheEcc2Groups)
{
    id = 157;
    Standard(2);
    for (auto [b, p] : {std::pair{0u, 0u}, {6u, 63u}, {1224u, 0u}})
        image.FillPage(b, p, static_cast<uint8_t>(b + p));
    BuildFt();
    ASSERT_FALSE(ReportScan({}));
    Bytes info = image.Page(0, 0);
    for (int r = 0; r < 8; ++r)
        for (uint32_t j = 1; j <= 6; ++j)
            PutLe16(info, 64 * r + 50 + 2 * (j - 1), j < 6 ? j : 0);
    EXPECT_EQ(PageFor(0, 0, 1).bytes, FormA(info, false, 0, 2));
    // The list page of bit 0: RESB / ENFB tags, a 32-bit count.
    Bytes list = image.Page(6, 63);
    for (uint32_t k = 0; k < 10; ++k)
        PutLe32(list, 16 * k + 8, k == 0 ? 6 : k == 1 ? 10 : 0);
    std::copy_n("ENFB", 4, list.begin() + 12);
    std::copy_n("ENFB", 4, list.begin() + 16 + 12);
    PutLe32(list, 160, 2);
    EXPECT_EQ(PageFor(6, 63, 1).bytes, FormA(list, false, 0, 2));
    // The pattern page: two sectors with the FDM code.
    Bytes pattern = image.Page(1224, 0);
    PutLe32(pattern, 64, 12);
    PutLe32(pattern, 320, 12);
    EXPECT_EQ(PageFor(1224, 0, 1).bytes, FormA(pattern, true, 0, 2));
}

TEST_F(FileTrans, Fdm45OwnLayout)
{
    id = 157;
    struct Case {
        const char* name;
        std::vector<FtPart> parts;
        SocketBadBlocks bad;
        std::vector<std::array<uint32_t, 3>> placed; // socket index, logical, physical
        std::vector<uint32_t> deselected;
    };
    const std::vector<Case> cases = {
        // Without a reservation from partition 3 on: one skip run.
        {"no Max blocks",
         {{0, 2}, {2, 4, 1, 0, 9}, {6, 3, 1, 1}, {9, 2, 1, 2}, {1024, 300, 0, 0, 200}},
         {{{3}, {}, {}, {}}},
         {{0, 2, 2}, {0, 3, 4}, {0, 10, 11}, {0, 1000, 1001}},
         Ranges({{11, 1024}, {1225, 2048}})},
        // Partition 3 reserves 100 blocks: partition 4 starts 100 blocks
        // after partition 3's first block, whatever bad blocks lie there.
        {"Max blocks 100",
         {{0, 2}, {2, 4}, {6, 3, 1, 1, 100}, {9, 2, 1, 2}, {1024, 300, 0, 0, 200}},
         {{{3}, {7, 8}, {}, {}}},
         {{0, 6, 7}, {0, 9, 107}, {1, 6, 6}, {1, 7, 9}, {1, 9, 106}, {1, 10, 107}, {2, 9, 106}},
         Ranges({{11, 1024}, {1225, 2048}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        id = 157;
        SetTable(c.parts, 0, 0);
        FsTable(1225, 200);
        BBMgr_MTK* s = BuildFt();
        EXPECT_EQ(Deselected(), c.deselected);
        ASSERT_FALSE(ReportScan(c.bad)) << host().EventLogText();
        for (const auto& p : c.placed)
            EXPECT_EQ(s->m_dwBlockMap[p[0]][p[1]], p[2]) << "socket index " << p[0] << " logical " << p[1];
    }

    // Pages 0, 1 and 2 of partition 2's first block: the list header (the
    // image's spare), the space page (partitions 3 and 4, the slot of 0xFF,
    // the sum at 268) and the list page (count 4 - 2).
    Reset();
    id = 157;
    SetTable(cases[1].parts, 0, 0);
    FsTable(1225, 200);
    for (uint32_t p = 0; p < 3; ++p)
        image.FillPage(2, p, static_cast<uint8_t>(0x70 + p));
    BuildFt();
    ASSERT_FALSE(ReportScan({}));
    Bytes header = image.Page(2, 0);
    const std::string text = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
    std::copy(text.begin(), text.end(), header.begin());
    EXPECT_EQ(PageFor(2, 0, 0).bytes, header);
    Bytes space = image.Page(2, 1);
    PutLe32(space, 4, 2);
    std::fill(space.begin() + 8, space.begin() + 268, 0);
    // The reservation's last block (105) lies in no partition: all ones.
    PutLe32(space, 8, 6), PutLe32(space, 12, 8), PutLe32(space, 16, kNone);
    PutLe32(space, 20, 106), PutLe32(space, 24, 107), PutLe32(space, 28, 107);
    std::fill(space.begin() + 128, space.begin() + 144, 0xFF);
    MtkPage::PutSpaceSum(space);
    EXPECT_EQ(PageFor(2, 1, 0).bytes, FormA(space));
    Bytes list = image.Page(2, 2);
    for (uint32_t k = 0; k < 10; ++k)
        PutLe32(list, 16 * k + 8, k == 0 ? 6 : k == 1 ? 106 : 0);
    std::copy_n("ENFB", 4, list.begin() + 12);
    std::copy_n("RESB", 4, list.begin() + 16 + 12);
    PutLe32(list, 160, 2);
    EXPECT_EQ(PageFor(2, 2, 0).bytes, FormA(list));
    EXPECT_EQ(PageFor(2, 63, 0).mode, BadBlockMgr::DATA_MODE_COMMON);
}

TEST_F(FileTrans, Fdm45ReservationsThatDoNotHoldTheirPartitionFailTheSocket)
{
    // Partition 3 of 3 blocks reserves 4: two bad blocks in its run push it
    // onto partition 4's first block.
    id = 157;
    SetTable({{0, 2}, {2, 4}, {6, 3, 1, 1, 4}, {9, 2}, {1024, 300, 0, 0, 200}}, 0, 0);
    FsTable(1225, 200);
    BuildFt();
    EXPECT_FALSE(ReportScan({{{}, {}, {7, 8}, {}}}));
    EXPECT_EQ(RejectionMasks(host()), std::vector<uint8_t>{0x4});
    EXPECT_EQ(LinesWith(host().EventLog(), "DUT"), std::vector<std::string>{"Not enough blocks in partition 3 on DUT2 \n"});
}
