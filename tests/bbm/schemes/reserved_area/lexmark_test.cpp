// "Lexmark RBA style" (222): top-down replacements and their chains, the
// description and list pages of block 0 in the three byte orders, the list
// read back from a device, the error-bit limits and the features it needs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReservedAreaFixture.h"
#include "bbm/schemes/reserved_area/ReservedAreaCodes.h"

namespace {

constexpr unsigned long kNone = 0xFFFFFFFFul;
using Bytes = std::vector<uint8_t>;

class Lexmark : public ReservedAreaTest {
protected:
    void Features(uint32_t reserve = 40)
    {
        host().SetFeature("Lex: Manufactory ID", 0x2C);
        host().SetFeature("Lex: Device ID", 0xDA);
        host().SetFeature("Lex: Number of Reserved blocks", reserve);
    }
    BadBlockMgr* BuildLex(const SchemeGeometry& g = Device(), uint32_t reserve = 40)
    {
        Features(reserve);
        return BuildOn(222, g);
    }
    // The engine's read of a page: one 16-bit cell per byte on this 8-bit
    // bus, the byte in the cell's low half.
    static std::vector<uint16_t> Cells(const Bytes& page)
    {
        return std::vector<uint16_t>(page.begin(), page.end());
    }
};

struct ModeCase {
    uint32_t mode;
    Bytes entry; // block 10 and its replacement 2047
};

TEST_F(Lexmark, ListsTheReplacementsInTheSelectedByteOrder)
{
    const ModeCase cases[] = {
        {2, {0xFF, 0x07, 0x0A, 0x00}},
        {1, {0x0A, 0x00, 0xFF, 0x07}},
        {0, {0x00, 0x0A, 0x07, 0xFF}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        Destroy();
        host().SetFeature("Lex: Data Swap Mode", c.mode);
        BuildLex();
        EXPECT_EQ(scheme()->NumBlocksProgGet(), 2008u);
        std::vector<uint32_t> left_out;
        for (uint32_t b = 2008; b < 2048; ++b)
            left_out.push_back(b);
        EXPECT_EQ(Deselected(2048), left_out);
        ASSERT_FALSE(ReportScan({{{10, 20}, {10, 2047}, {}, {}}}));
        EXPECT_EQ(Translate(10), (std::array<unsigned long, 4>{2047, 2046, 10, 10}));
        EXPECT_EQ(Translate(20)[0], 2046u);

        const Handed list = Hand(0, 63);
        ASSERT_EQ(list.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        const Bytes& page = list.pages[0];
        EXPECT_EQ(Slice(page, 0x400, 4), c.entry);
        EXPECT_EQ(Slice(page, 0x408, 0x100 - 8), Bytes(0x100 - 8, 0xFF));
        // The rest of the page is the image's.
        const Bytes image = ImagePageOf(0, 63);
        EXPECT_EQ(Slice(page, 0, 0x400), Slice(image, 0, 0x400));
        EXPECT_EQ(Slice(page, 0x500, 0x100), Slice(image, 0x500, 0x100));
        Bytes spare(16);
        ProtectedSectorSpare(page.data() + 0x400, spare.data());
        EXPECT_EQ(Slice(page, 2080, 16), spare);
        EXPECT_EQ(spare[0], 0);
        EXPECT_EQ(Slice(page, 2048, 32), Slice(image, 2048, 32));
        EXPECT_EQ(Slice(page, 2096, 80), Slice(image, 2096, 80));
    }
}

TEST_F(Lexmark, DescribesTheDeviceInPageZero)
{
    BuildLex();
    ASSERT_FALSE(ReportScan({}));
    const Bytes page = Hand(0, 0).pages[2];
    const Bytes image = ImagePageOf(0, 0);
    struct Field {
        size_t at;
        uint32_t value;
    };
    for (const Field& f : {Field{0x44, 0xDA2C}, Field{0x48, 2048 * 64}, Field{0x4C, 0x10000000}, Field{0x68, 40},
                           Field{0x6C, 0x1FC00}, Field{0x84, 2048}})
        EXPECT_EQ(Le32(page, f.at), f.value) << std::hex << f.at;
    EXPECT_EQ(Slice(page, 0x50, 0x18), Slice(image, 0x50, 0x18));
    EXPECT_EQ(Slice(page, 0x88, 0x400), Slice(image, 0x88, 0x400));
    Bytes spare(16);
    ProtectedSectorSpare(page.data(), spare.data());
    EXPECT_EQ(Slice(page, 2048, 16), spare);
    EXPECT_TRUE(Hand(0, 1).image);
    EXPECT_TRUE(Hand(1, 0).image);
}

// A replacement that is itself bad is followed to its own replacement; a
// chain longer than the list is refused.
TEST_F(Lexmark, FollowsReplacementChains)
{
    BuildLex();
    ASSERT_FALSE(ReportScan({{{10, 2047}, {10, 2046}, {}, {}}}));
    EXPECT_EQ(Translate(10)[0], 2046u);
    // On socket index 1, 2046 takes itself.
    const auto e = Raised([&] { Translate(2046); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_EQ(e->line, 895);
}

// The list on a device marks its blocks bad on that socket: an entry of
// block 5, one past the device (ignored, with a line), the rest empty.
TEST_F(Lexmark, ReadsTheStoredListBack)
{
    BuildLex();
    EXPECT_EQ(scheme()->BB_QueryStyle(), 2);
    EXPECT_EQ(scheme()->BB_TableGetNumPages(), 1);
    int page = -1, blk = -1;
    EXPECT_EQ(scheme()->BB_TableQueryPage(0, page, blk), 1);
    EXPECT_EQ(page, 63);
    EXPECT_EQ(blk, 0);
    EXPECT_EQ(scheme()->BB_TableQueryPage(1, page, blk), 0);

    EXPECT_EQ(scheme()->BB_InitialHandleBBMark(), 1);
    std::vector<uint8_t> info(2048, 0xEE);
    EXPECT_EQ(scheme()->BB_GetBadBlockInfo(info.data()), 0);
    Bytes stored(2176, 0xFF);
    const Bytes entries = {0x00, 0x00, 0x05, 0x00, 0xFF, 0x07, 0x30, 0x75};
    std::copy(entries.begin(), entries.end(), stored.begin() + 0x400);
    std::vector<uint16_t> cells[4] = {Cells(Bytes(2176, 0xFF)), Cells(stored), Cells(Bytes(2176, 0xFF)),
                                      Cells(Bytes(2176, 0xFF))};
    unsigned short* data[4] = {cells[0].data(), cells[1].data(), cells[2].data(), cells[3].data()};
    EXPECT_EQ(scheme()->BB_TableAnalyzeResult(0, data), 1);
    EXPECT_TRUE(Logged("Stored bad block 30000 on DUT3 lies past the device: ignored\n"));
    EXPECT_EQ(scheme()->BB_GetBadBlockInfo(info.data()), 1);
    for (uint32_t b = 0; b < 2048; ++b)
        EXPECT_EQ(info[b], b == 5 ? 0x02 : 0x00) << b;
    EXPECT_EQ(scheme()->BB_GetBadBlockInfo(nullptr), 0);
}

TEST_F(Lexmark, ErrorBitLimits)
{
    host().SetFeature("Max Error Bits Per Block", 12);
    host().SetFeature("No Error Bits Area: Start Block", 100);
    host().SetFeature("No Error Bits Area: Num Blocks", 10);
    BuildLex();
    EXPECT_TRUE(Logged("Only #12 error-bits allowed at maximum per block\n"));
    EXPECT_TRUE(Logged("#10 Block(s) from #100 DO NOT allow error-bits\n"));
    EXPECT_EQ(scheme()->TotallyErrorBitsAllowedInBlock(5), 12);
    EXPECT_EQ(scheme()->ErrorBitsAllowedPerSector(100), 0);
    EXPECT_EQ(scheme()->ErrorBitsAllowedPerSector(109), 0);
    EXPECT_EQ(scheme()->ErrorBitsAllowedPerSector(110), -1);
    EXPECT_EQ(scheme()->ErrorBitsAllowedPerSector(99), -1);
}

// More entries than the list page and its read-back hold (64) reject the
// socket, with that maximum.
TEST_F(Lexmark, RejectsSocketsWithMoreEntriesThanTheListHolds)
{
    BuildLex(Device(2048, 100), 80);
    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
    ASSERT_FALSE(ReportScan({{BlockRun(100, 65), BlockRun(100, 64), {}, {}}}));
    EXPECT_TRUE(Logged("Found too many bad blocks: 65, on DUT4, max allowed is 64 \n"));
    EXPECT_EQ(RejectionMasks(host()), std::vector<uint8_t>{0x01});
    EXPECT_EQ(Translate(100)[0], kNone);
    EXPECT_EQ(Translate(163)[1], 1984u);
    RefuseReports();
    EXPECT_TRUE(ReportScan({{BlockRun(100, 65), {}, {}, {}}}));
}

struct FeatureCase {
    std::vector<std::pair<const char*, uint32_t>> features;
    unsigned short line;
    const char* message;
};

TEST_F(Lexmark, RefusesMissingAndOutOfRangeFeatures)
{
    const FeatureCase cases[] = {
        {{{"Lex: Device ID", 1}, {"Lex: Number of Reserved blocks", 40}}, 253,
         "Missed Special Feature 'Lex: Manufactory ID'"},
        {{{"Lex: Manufactory ID", 1}, {"Lex: Number of Reserved blocks", 40}}, 256,
         "Missed Special Feature 'Lex: Device ID'"},
        {{{"Lex: Manufactory ID", 1}, {"Lex: Device ID", 1}}, 261,
         "Missed Special Feature 'Lex: Number of Reserved blocks'"},
        {{{"Lex: Manufactory ID", 1}, {"Lex: Device ID", 1}, {"Lex: Number of Reserved blocks", 2049}}, 263,
         "the value of 'Lex: Number of Reserved blocks' is over range!"},
        {{{"Lex: Manufactory ID", 1},
          {"Lex: Device ID", 1},
          {"Lex: Number of Reserved blocks", 40},
          {"Lex: Next Block of Reserved Area", 12}},
         0, "the value of 'Lex: Next Block of Reserved Area' is over range!"},
        {{{"Lex: Manufactory ID", 1},
          {"Lex: Device ID", 1},
          {"Lex: Number of Reserved blocks", 40},
          {"Lex: Next Block of Reserved Area", 2049}},
         0, "the value of 'Lex: Next Block of Reserved Area' is over range!"},
    };
    for (const FeatureCase& c : cases) {
        SCOPED_TRACE(c.message);
        Destroy();
        for (const char* name : {"Lex: Manufactory ID", "Lex: Device ID", "Lex: Number of Reserved blocks",
                                 "Lex: Next Block of Reserved Area"})
            host().RemoveFeature(name);
        for (const auto& [name, value] : c.features)
            host().SetFeature(name, value);
        const auto e = Raised([&] { BuildOn(222, Device()); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        if (c.line) {
            EXPECT_EQ(e->line, c.line);
        }
        EXPECT_EQ(e->file, "..\\BBMgr_Lexmark_RBA.cpp");
        EXPECT_EQ(e->message, c.message);
    }
    // Inside the reserve's top the next block sets where replacements start.
    Destroy();
    host().SetFeature("Lex: Next Block of Reserved Area", 2030);
    BuildOn(222, Device());
    ASSERT_FALSE(ReportScan({{{10}, {}, {}, {}}}));
    EXPECT_EQ(Translate(10)[0], 2029u);
}

} // namespace
