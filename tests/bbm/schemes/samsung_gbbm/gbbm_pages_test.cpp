// The control pages of the GBBM layouts as generated, byte for byte: the
// bad-block maps, the partition page, the page control blocks, the spare
// areas of small and large pages and the byte order of 16-bit devices; the
// partition and EPIA features they come from; and the page requests and
// geometries the schemes refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/GbbmFixture.h"
#include "bbm/schemes/samsung_gbbm/Gbbm22Scheme.h"
#include "support/VectorFile.h"
#include "support/XsrPages.h"

namespace {

using xsr::Bytes;
using GbbmPages = GbbmSchemeTest;

constexpr uint32_t kGbbm22 = 95;
constexpr uint32_t kAmax = 112;
constexpr uint32_t kGbbm2 = 33;
constexpr uint32_t kUpcb = 28;

Bytes LargeGenerated(size_t page, size_t main)
{
    Bytes p = xsr::Erased(page);
    xsr::LargeMarker(p, main);
    return p;
}

} // namespace

TEST_F(GbbmPages, MapsWithoutBadBlocksHoldTheirHeadersOnly)
{
    for (uint32_t id : {kGbbm22, kGbbm2}) {
        SCOPED_TRACE(id);
        GbbmScheme* g = BuildGbbm(id);
        ASSERT_FALSE(ReportScan({}));
        Bytes want = LargeGenerated(2176, 2048);
        xsr::Map(want, {}, id == kGbbm22 ? 4 : 1);
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(ControlPage(*g, GbbmScheme::kUnlockedMap, s), want);
            EXPECT_EQ(ControlPage(*g, GbbmScheme::kLockedMap, s), want);
        }
        Destroy();
    }
}

// 128 unlocked-area bad blocks: 127 entries in the map's first sector, the
// 128th at 516. A small page takes one sector a map and refuses the socket;
// more than 254 listed bad blocks are refused on any page.
TEST_F(GbbmPages, MapsTakeAsManyEntriesAsTheirSectorsHold)
{
    struct Case {
        uint32_t main_words, spare_words, bad;
        bool refused;
    };
    for (const Case& c : {Case{2048, 128, 128, false}, Case{512, 16, 128, true}, Case{512, 16, 127, false},
                          Case{2048, 128, 255, true}}) {
        SCOPED_TRACE(std::to_string(c.main_words) + " words, " + std::to_string(c.bad) + " bad blocks");
        SchemeGeometry geometry;
        geometry.main_words = c.main_words;
        geometry.spare_words = c.spare_words;
        GbbmLayout l{1, 100, 1700, 348};
        GbbmScheme* g = BuildGbbm(kGbbm22, l, geometry);
        std::vector<uint32_t> bad;
        for (uint32_t j = 0; j < c.bad; ++j)
            bad.push_back(200 + j);
        host().ClearEventLog();
        const size_t reports = host().MisCompares().size();
        ASSERT_FALSE(ReportScan({{bad, {}, {}, {}}}));
        const auto& log = host().EventLog();
        const std::string line = "Map table is too small for " + std::to_string(c.bad) + " blocks on DUT1 \n";
        EXPECT_EQ(std::count(log.begin(), log.end(), line), c.refused ? 1 : 0);
        ASSERT_EQ(host().MisCompares().size() - reports, c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(host().MisCompares().back().socket_mask, 1u);
            EXPECT_EQ(ControlPage(*g, GbbmScheme::kUnlockedMap, 0), xsr::Erased(g->m_PageBytes));
            Destroy();
            continue;
        }
        // Bottom control blocks 1700-1703: the replacements follow them.
        std::vector<std::pair<uint32_t, uint32_t>> entries;
        for (uint32_t j = 0; j < c.bad; ++j)
            entries.push_back({200 + j, 4 + j});
        Bytes want = xsr::Erased(g->m_PageBytes);
        const uint32_t main_bytes = c.main_words;
        xsr::Map(want, entries, c.main_words == 2048 ? 4 : 1);
        if (c.main_words == 2048)
            xsr::LargeMarker(want, main_bytes);
        else
            xsr::SmallSpare(want, main_bytes, 3, l.rba_start, 2048, 64);
        EXPECT_EQ(ControlPage(*g, GbbmScheme::kUnlockedMap, 0), want);
        Destroy();
    }
}

// Small pages (512 main words, 8-bit bus), on a device large enough for a
// partner block above 65,535 and a page address above 24 bits: each page's
// spare by its number, the partners' low 16 bits, an empty partition table.
TEST_F(GbbmPages, SmallPagesCarryAddressMarkerAndCode)
{
    constexpr uint32_t kBlocks = 0x40010;
    SchemeGeometry geometry;
    geometry.dev_blocks = geometry.img_blocks = kBlocks;
    geometry.main_words = 512;
    geometry.spare_words = 16;
    host().SetSectorCount(kBlocks);
    GbbmScheme* g = BuildGbbm(kGbbm22, {0, 10, 0x40000, 16}, geometry);
    ASSERT_FALSE(ReportScan({}));
    const std::vector<uint32_t> controls = Controls(*g, 0);
    ASSERT_EQ(controls, (std::vector<uint32_t>{0x40000, 0x40001, 0x40002, 0x40003, 0x4000F, 0x4000E}));
    std::vector<Bytes> want(7, xsr::Erased(528));
    xsr::Pcb(want[0], "ULOCKPCH", 0x40003);
    xsr::PartitionPage(want[1], "XSRPARTI", {});
    xsr::Pcb(want[2], "LOCKPCHD", 0x4000E);
    xsr::Map(want[3], {}, 1);
    xsr::Map(want[4], {}, 1);
    xsr::Pcb(want[5], "ULOCKPCH", 0x40002);
    xsr::Epia(want[6], 0, 0, xsr::Erased(252), xsr::Erased(252));
    for (int n = 0; n < 7; ++n)
        xsr::SmallSpare(want[n], 512, n, 0x40000, kBlocks, 64);
    // Page addresses: 0x1000000 and 0x1000002 from the RBA start, 0x10003C0
    // from the last block, each cut to 24 bits.
    EXPECT_EQ(Bytes(want[0].begin() + 512, want[0].begin() + 516), (Bytes{0x00, 0x00, 0x00, 0xFE}));
    EXPECT_EQ(Bytes(want[2].begin() + 512, want[2].begin() + 515), (Bytes{0xC0, 0x03, 0x00}));
    EXPECT_EQ(Bytes(want[3].begin() + 512, want[3].begin() + 515), (Bytes{0x02, 0x00, 0x00}));
    EXPECT_EQ(Bytes(want[1].begin() + 512, want[1].end()), xsr::Erased(16));
    for (int n = 0; n < 7; ++n)
        EXPECT_EQ(ControlPage(*g, n, 0), want[n]) << "page " << n;
    for (int n = 4; n < 7; ++n)
        EXPECT_EQ(want[n][512], 0xFE) << n;
}

// On a 16-bit device the pages are swapped word by word unless job
// parameter 8 asks for the image's own order.
TEST_F(GbbmPages, SixteenBitPagesFollowJobParameterEight)
{
    for (int param : {0, 1}) {
        SCOPED_TRACE("job parameter 8 = " + std::to_string(param));
        host().SetJobParam(8, param);
        SchemeGeometry geometry;
        geometry.main_words = 1024;
        geometry.spare_words = 64;
        geometry.bus_width = 16;
        geometry.dev_blocks = geometry.img_blocks = 64;
        GbbmScheme* g = BuildGbbm(kGbbm22, {}, geometry);
        ASSERT_FALSE(ReportScan({}));
        Bytes want = LargeGenerated(2176, 2048);
        xsr::Pcb(want, "ULOCKPCH", 51);
        if (param == 0)
            xsr::Swap16(want);
        const Bytes page = ControlPage(*g, GbbmScheme::kULOCKPCH, 2);
        EXPECT_EQ(page, want);
        EXPECT_EQ(std::string(page.begin(), page.begin() + 2), param == 0 ? "LU" : "UL");
        Destroy();
    }
}

// The sector code of the large-page records is the complemented code of
// EccGen3, in the layout of the reference vectors' column A.
TEST_F(GbbmPages, SectorCodeIsTheComplementedHammingCode)
{
    for (const auto& row : ReadVectorFile("hamming512_layouts.txt")) {
        const Bytes data = HexBytes(row[0]);
        ASSERT_EQ(data.size(), 512u);
        EccGen3(data.data(), true);
        EXPECT_EQ(HexString(ecc_gen, 3), row[1]) << row[0].substr(0, 16);
    }
}

// "NumOfPartEntry" and the partitions' values are required, read partition
// by partition in the order ID, Attribute, Start, Length; a count the 31
// entries cannot hold is refused before any is read.
TEST_F(GbbmPages, PartitionFeaturesAreReadInOrderAndBounded)
{
    Features({});
    host().SetFeature("NumOfPartEntry", 2);
    for (const char* f : {"Partition 1 ID", "Partition 1 Attribute", "Partition 1 Start", "Partition 1 Length",
                          "Partition 2 ID", "Partition 2 Attribute", "Partition 2 Start"})
        host().SetFeature(f, 7);
    auto e = Raised([&] { Build(kGbbm22, SmallDevice()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Missing parameter: Partition 2 Length");
    EXPECT_EQ(e->line, 698u);
    std::vector<std::string> read;
    for (const std::string& q : host().FeatureQueries())
        if (q.rfind("Partition", 0) == 0 || q == "NumOfPartEntry")
            read.push_back(q);
    EXPECT_EQ(read, (std::vector<std::string>{"NumOfPartEntry", "Partition 1 ID", "Partition 1 Attribute",
                                              "Partition 1 Start", "Partition 1 Length", "Partition 2 ID",
                                              "Partition 2 Attribute", "Partition 2 Start", "Partition 2 Length"}));
    Destroy();

    host().SetFeature("NumOfPartEntry", 32);
    e = Raised([&] { Build(kGbbm22, SmallDevice()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_NE(e->message.find("NumOfPartEntry"), std::string::npos) << e->message;
    EXPECT_EQ(e->line, 689u);
}

// Each EPIA text is stored with its terminator, at most 252 bytes, 0xFF
// after it; a missing text leaves 0xFF.
TEST_F(GbbmPages, EpiaTextsAreBoundedToTheirFields)
{
    struct Case {
        const char* what;
        bool given;
        std::string text;
    };
    const std::vector<Case> cases = {{"short", true, "abc"},
                                     {"251 characters", true, std::string(251, 'q')},
                                     {"300 characters", true, std::string(300, 'r')},
                                     {"empty", true, ""},
                                     {"missing", false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Features({});
        host().SetFeature("EPIAID", 0xA1B2C3D4);
        host().SetFeature("EPIASize", 9);
        host().RemoveFeature("EPIAInf1");
        if (c.given)
            host().SetFeatureText("EPIAInf1", c.text);
        host().SetFeatureText("EPIAInf2", "second");
        auto* g = static_cast<Gbbm22Scheme*>(Build(kGbbm22, SmallDevice()));
        ASSERT_FALSE(ReportScan({}));
        Bytes want = LargeGenerated(2176, 2048);
        xsr::Epia(want, 0xA1B2C3D4, 9, c.given ? xsr::EpiaText(c.text) : xsr::Erased(252), xsr::EpiaText("second"));
        EXPECT_EQ(ControlPage(*g, GbbmScheme::kEPIA, 3), want);
        Destroy();
    }
}

TEST_F(GbbmPages, WorkSpaceMustHoldTheControlPages)
{
    Features({});
    host().SetWorkSpaceSize(28 * 2176 - 1);
    auto e = Raised([&] { Build(kGbbm22, SmallDevice()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    Destroy();
    host().SetWorkSpaceSize(28 * 2176);
    EXPECT_NE(BuildGbbm(kGbbm22), nullptr);
}

// A page number at the block's page count is out of range like any larger.
TEST_F(GbbmPages, PageAtTheBlocksEndIsOutOfRange)
{
    for (uint32_t id : {kGbbm22, kGbbm2, kUpcb}) {
        GbbmScheme* g = BuildGbbm(id);
        ASSERT_FALSE(ReportScan({}));
        host().SetImage(std::vector<uint8_t>(64 * 64 * 2176, 0));
        ImagePageInfo w = host().MakeWindow(0, 64 * 64 * 2176, 0, 64);
        BadBlockMgr::DATA_MODE_E mode;
        unsigned char* data[4];
        for (unsigned long blk : {0ul, 46ul}) {
            auto e = Raised([&] { g->PageDataGet(blk, 64, mode, data, w); });
            ASSERT_TRUE(e) << id << " block " << blk;
            EXPECT_EQ(e->code, 40u);
            EXPECT_EQ(e->line, id == kGbbm22 ? 1933u : id == kGbbm2 ? 1468u : 1502u);
        }
        EXPECT_FALSE(Raised([&] { g->PageDataGet(0, 63, mode, data, w); })) << id;
        host().ClearWindows();
        Destroy();
    }
    // The read of the locked control block from the image's last block.
    host().SetFeature("LPCB location in image file", 1);
    BadBlockMgr* g = Build(kUpcb, SmallDevice());
    ASSERT_FALSE(ReportScan({}));
    host().SetImage(std::vector<uint8_t>(64 * 64 * 2176, 0));
    ImagePageInfo w = host().MakeWindow(0, 64 * 64 * 2176, 0, 64);
    unsigned char* target = nullptr;
    EXPECT_FALSE(Raised([&] { g->PageDataGetRead(48, 63, target, w); }));
    EXPECT_EQ(target, w.beg_data_p + (63u * 64 + 63) * 2176);
    auto e = Raised([&] { g->PageDataGetRead(48, 64, target, w); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_EQ(e->line, 1759u);
    host().ClearWindows();
}

// Page geometries without a layout raise when the pages are built: 256 main
// words, 1,024 words on an 8-bit bus (large pages put their sectors and
// records at the offsets of 2,048 main bytes), unknown sizes, and spare
// areas too short for what the layout writes there (16 bytes of a small
// page; the records at 2,048 to 2,111 of a large one).
TEST_F(GbbmPages, RefusesGeometriesWithoutALayout)
{
    struct Case {
        uint32_t main_words, spare_words;
        const char* message;
        uint32_t lines[3]; // 95, 33, 28
    };
    const std::vector<Case> cases = {{256, 8, "Under development.", {1474, 1039, 1068}},
                                     {1024, 32, "Not defined spare area.", {1478, 1043, 1072}},
                                     {4096, 224, "Not defined spare area.", {1478, 1043, 1072}},
                                     {512, 8, "Not defined spare area.", {1478, 1043, 1072}},
                                     {2048, 16, "Not defined spare area.", {1478, 1043, 1072}}};
    const uint32_t ids[3] = {kGbbm22, kGbbm2, kUpcb};
    for (const Case& c : cases) {
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(std::to_string(c.main_words) + " words, scheme " + std::to_string(ids[k]));
            SchemeGeometry geometry = SmallDevice();
            geometry.main_words = c.main_words;
            geometry.spare_words = c.spare_words;
            BuildGbbm(ids[k], {}, geometry);
            auto e = Raised([&] { ReportScan({}); });
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 552u);
            EXPECT_EQ(e->message, c.message);
            EXPECT_EQ(e->line, c.lines[k]);
            Destroy();
        }
    }
}

// 112 builds its pages again at block 0, page 0 from the lists as they are
// then; 95 keeps the pages of the last scan.
TEST_F(GbbmPages, AmaxRebuildsAtTheFirstPageOfAPass)
{
    for (uint32_t id : {kGbbm22, kAmax}) {
        SCOPED_TRACE(id);
        GbbmScheme* g = BuildGbbm(id);
        ASSERT_FALSE(ReportScan({{{5}, {}, {}, {}}}));
        g->ReportBadBlock(1, 9);
        ASSERT_EQ(g->m_bad_blk_listed[0], 2u);
        host().SetImage(std::vector<uint8_t>(64 * 64 * 2176, 0));
        ImagePageInfo w = host().MakeWindow(0, 64 * 2176, 0, 1);
        BadBlockMgr::DATA_MODE_E mode;
        unsigned char* data[4];
        g->PageDataGet(0, 0, mode, data, w);
        Bytes want = LargeGenerated(2176, 2048);
        if (id == kAmax)
            xsr::Map(want, {{5, 61 - 48}, {9, 60 - 48}}, 4);
        else
            xsr::Map(want, {{5, 61 - 48}}, 4);
        EXPECT_EQ(ControlPage(*g, GbbmScheme::kLockedMap, 0), want);
        host().ClearWindows();
        Destroy();
    }
}
