// "File System style" (11): bottom-up replacements and the map behind the
// image's first eight bytes; the PAN boot-area schemes (127, 169): the
// top-down map inside the boot area and their limits of bad blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReservedAreaFixture.h"

namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
constexpr unsigned long kNone = 0xFFFFFFFFul;

class FileSystemStyle : public ReservedAreaTest {
protected:
    // The 16-bit pairs of the map from byte 8 of a page.
    static Pairs MapEntries(const Bytes& page, uint32_t n, bool high_first)
    {
        Pairs p;
        for (uint32_t k = 0; k < n; ++k) {
            auto at = [&](size_t i) { return high_first ? uint32_t{page[i]} << 8 | page[i + 1] : Le16(page, i); };
            p.push_back({at(8 + 4 * k), at(10 + 4 * k)});
        }
        return p;
    }
};

struct FsCase {
    const char* name;
    std::vector<uint32_t> bad;
    Pairs entries;
};

TEST_F(FileSystemStyle, ReplacesFromTheReservesBottomAndMapsBehindTheImagesFirstBytes)
{
    const FsCase cases[] = {
        {"user blocks", {10, 20}, {{10, 2008}, {20, 2009}}},
        {"a bad reserve block", {10, 2008}, {{10, 2009}, {2008, 2010}}},
        {"none", {}, {}},
    };
    for (const FsCase& c : cases) {
        SCOPED_TRACE(c.name);
        Destroy();
        BuildOn(11, Device());
        EXPECT_EQ(scheme()->NumBlocksProgGet(), 2008u);
        ASSERT_FALSE(ReportScan({{c.bad, {}, {}, {}}}));
        EXPECT_EQ(Replacements(0), c.entries);
        for (const auto& [bad, rep] : c.entries)
            EXPECT_EQ(Translate(bad)[0], rep);
        EXPECT_EQ(Translate(11)[0], 11u);
        EXPECT_EQ(Translate(2008)[1], 2048u);
        const Handed h = Hand(0, 0);
        ASSERT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        const Bytes& page = h.pages[0];
        EXPECT_EQ(Slice(page, 0, 8), Slice(ImagePageOf(0, 0), 0, 8));
        EXPECT_EQ(MapEntries(page, uint32_t(c.entries.size()), false), c.entries);
        const size_t end = 8 + 4 * c.entries.size();
        EXPECT_EQ(Slice(page, end, page.size() - end), Bytes(page.size() - end, 0xFF));
        EXPECT_EQ(Slice(h.pages[1], 8, 2168), Bytes(2168, 0xFF));
        EXPECT_TRUE(Hand(0, 1).image);
    }
    Destroy();
    SchemeGeometry g = Device();
    g.img_blocks = 1000;
    BuildOn(11, g);
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 1000u);
}

TEST_F(FileSystemStyle, SixteenBitNumbersFollowJobParameterEight)
{
    SchemeGeometry g = Device();
    g.main_words = 1024;
    g.spare_words = 64;
    g.bus_width = 16;
    for (int32_t order : {0, 1}) {
        SCOPED_TRACE(order);
        Destroy();
        host().SetJobParam(8, order);
        BuildOn(11, g);
        ASSERT_FALSE(ReportScan({{{10}, {}, {}, {}}}));
        const Bytes page = Hand(0, 0).pages[0];
        EXPECT_EQ(Slice(page, 8, 4), order == 0 ? (Bytes{0x00, 0x0A, 0x07, 0xD8}) : (Bytes{0x0A, 0x00, 0xD8, 0x07}));
    }
}

// The user data may fill every block but the reserve's.
TEST_F(FileSystemStyle, ChecksTheUserDataAgainstTheSpaceLeft)
{
    host().SetJobParamText(18, "279642112");
    BuildOn(11, Device());
    EXPECT_TRUE(Logged("Max user data size = 279642112 bytes"));
    EXPECT_TRUE(Logged("No image page get.\n"));
    EXPECT_TRUE(Logged("m_usRBAStartNo=2008, m_usRBABlkAmount=40"));
    Destroy();
    host().SetJobParamText(18, "279642113");
    const auto e = Raised([&] { BuildOn(11, Device()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 41u);
    EXPECT_EQ(e->message.rfind("User data image size exceeds maximum available size", 0), 0u) << e->message;
}

// A bad block 0 fails its socket twice: the list check and the map's own
// line, reported with data 0.
TEST_F(FileSystemStyle, BlockZeroIsRejectedByTheListCheckAndTheMap)
{
    BuildOn(11, Device());
    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
    ASSERT_FALSE(ReportScan({{{}, {0, 7}, {}, {}}}));
    EXPECT_TRUE(Logged("Block 0 is bad on Skt3"));
    EXPECT_TRUE(Logged("Block 0 for map table is bad on DUT2."));
    ASSERT_EQ(host().MisCompares().size(), 2u);
    EXPECT_EQ(host().MisCompares()[0].data, 1u);
    EXPECT_EQ(host().MisCompares()[1].data, 0u);
    EXPECT_EQ(host().MisCompares()[1].socket_mask, 0x02);
    RefuseReports();
    EXPECT_TRUE(ReportScan({{{}, {0, 7}, {}, {}}}));
}

// Forty entries with one in the reserve need the block past the device: that
// socket is rejected and its last entry left out; a socket with more
// entries than the page holds (542) is rejected and the page holds 542.
TEST_F(FileSystemStyle, RejectsSocketsWhoseReplacementsOrMapDoNotFit)
{
    BuildOn(11, Device());
    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
    std::vector<uint32_t> bad = BlockRun(100, 39);
    bad.push_back(2010);
    ASSERT_FALSE(ReportScan({{bad, {}, {}, {}}}));
    EXPECT_TRUE(Logged("No replacement block left in the reserved area for block 2010 on DUT4 \n"));
    EXPECT_EQ(RejectionMasks(host()), std::vector<uint8_t>{0x01});
    EXPECT_EQ(Translate(138)[0], 2047u);
    EXPECT_EQ(Translate(2010)[0], kNone);
    const Bytes page = Hand(0, 0).pages[0];
    EXPECT_EQ(Slice(page, 8 + 4 * 39, 4), Bytes(4, 0xFF));
    EXPECT_EQ(Slice(page, 8 + 4 * 38, 4), (Bytes{0x8A, 0x00, 0xFF, 0x07}));
    Destroy();

    BuildOn(11, Device(2048, 600));
    const size_t reports = host().MisCompares().size();
    ASSERT_FALSE(ReportScan({{{}, BlockRun(1, 550), {}, {}}}));
    EXPECT_TRUE(Logged("The map page holds 542 of the 550 bad blocks on DUT3 \n"));
    EXPECT_EQ(RejectionMasks(host(), reports), std::vector<uint8_t>{0x02});
    const Bytes full = Hand(0, 0).pages[1];
    EXPECT_EQ(Slice(full, 2172, 4), (Bytes{0x1E, 0x02, 0xC5, 0x07}));
}

TEST_F(FileSystemStyle, RefusesLayoutsAndMissingMemory)
{
    struct Case {
        uint32_t bad_max, img_blocks;
        unsigned fail_allocation;
        unsigned short line;
        const char* message;
    };
    const Case cases[] = {
        {40, 2049, 0, 192, "Image blks exceed device blks"},
        {3000, 2048, 0, 198, "RBA area exceeds device size."},
        {2048, 2048, 0, 202, "UBA start block is in RBA area."},
        {40, 2048, 1, 150, "Allocation of FS map Failed."},
        {40, 2048, 2, 164, "Allocation of FS map page 0 Failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Destroy();
        SchemeGeometry g = Device(2048, c.bad_max);
        g.img_blocks = c.img_blocks;
        host().SetSectorCount(c.img_blocks);
        if (c.fail_allocation)
            host().FailAllocation(c.fail_allocation);
        const auto e = Raised([&] { Build(11, g); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->line, c.line);
        EXPECT_EQ(e->file, "..\\BBMgr_FS.cpp");
        EXPECT_EQ(e->message, c.message);
    }
}

// ---------------------------------------------------------------------------
// PAN No Map (127) and PAN No Map Config (169)

class PanNoMap : public ReservedAreaTest {};

TEST_F(PanNoMap, ReplacesBootAreaBlocksFromTheBootAreasTop)
{
    for (uint32_t id : {127u, 169u}) {
        SCOPED_TRACE(id);
        Destroy();
        BuildOn(id, Device());
        EXPECT_EQ(scheme()->NumBlocksProgGet(), 480u);
        std::vector<uint32_t> left_out;
        for (uint32_t b = 480; b < 2048; ++b)
            left_out.push_back(b);
        EXPECT_EQ(Deselected(2048), left_out);
        ASSERT_FALSE(host().SectorCommits().empty());
        ASSERT_FALSE(ReportScan({{{5, 7}, {5, 511}, {}, {}}}));
        EXPECT_EQ(Translate(5), (std::array<unsigned long, 4>{511, 510, 5, 5}));
        EXPECT_EQ(Translate(7), (std::array<unsigned long, 4>{510, 7, 7, 7}));
        EXPECT_EQ(Translate(511)[1], 511u);
        EXPECT_EQ(Translate(479)[0], 479u);
    }
}

struct PanLimitCase {
    uint32_t id;
    std::vector<uint32_t> bad;
    std::string line; // empty: the socket passes
};

// 127 counts every listed block against the reserve, 169 only those of the
// boot area; a rejected socket gets no map (and raises nothing).
TEST_F(PanNoMap, RejectsSocketsOverTheirLimitAndMapsNothingForThem)
{
    const PanLimitCase cases[] = {
        {127, BlockRun(1000, 33), "Too many bad blocks in SKT4 (33 bad blks)"},
        {169, BlockRun(1000, 33), ""},
        {169, BlockRun(100, 33), "Too many bad blocks in Boot Storage Area of SKT4 (33 bad blks)"},
        {127, BlockRun(100, 33), "Too many bad blocks in SKT4 (33 bad blks)"},
    };
    for (const PanLimitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.bad[0]));
        Destroy();
        host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
        BuildOn(c.id, Device());
        const size_t reports = host().MisCompares().size();
        ASSERT_FALSE(ReportScan({{c.bad, {}, {}, {}}}));
        if (c.line.empty()) {
            EXPECT_TRUE(RejectionMasks(host(), reports).empty());
            EXPECT_EQ(Translate(5)[0], 5u);
            continue;
        }
        EXPECT_TRUE(Logged(c.line));
        EXPECT_EQ(RejectionMasks(host(), reports), std::vector<uint8_t>{0x01});
        EXPECT_EQ(Translate(0)[0], kNone);
        EXPECT_EQ(Translate(0)[1], 0u);
        RefuseReports();
        EXPECT_TRUE(ReportScan({{c.bad, {}, {}, {}}}));
    }
}

// With a limit above the reserve, 169 accepts a socket whose replacements
// would fall below the reserve: the map raises 40.
TEST_F(PanNoMap, ConfigLimitAboveTheReserveMeetsTheMapsBound)
{
    host().SetFeature("# of Allowable Bad Blocks in Boot Area", 40);
    BuildOn(169, Device());
    const auto e = Raised([&] { ReportScan({{{}, BlockRun(100, 33), {}, {}}}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_EQ(e->line, 351);
    EXPECT_EQ(e->message, "Too many bad blocks in Device");
}

TEST_F(PanNoMap, RefusesGeometriesWithoutABootArea)
{
    for (const auto& [id, line] : {std::pair{127u, 158}, std::pair{169u, 162}}) {
        SCOPED_TRACE(id);
        SchemeGeometry g = Device();
        g.pages_per_block = 32;
        host().SetSectorCount(2048);
        auto e = Raised([&] { Construct(id, g); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 40u);
        EXPECT_EQ(e->line, line);
        EXPECT_EQ(e->message, "Device with these parameters is not found in table");

        e = Raised([&] { BuildOn(id, Device(256, 40)); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, "Device of 256 blocks holds no boot area of 512 blocks (2048 words, 64 pages a block)");
        Destroy();
    }
}

} // namespace
