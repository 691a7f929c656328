// The table pages of the controller-ECC partition template, byte for byte:
// page 0 of logical blocks 2047 (main copy) and 2046 (mirror copy), built
// per socket from its bad-block list, in each scheme's layout; every other
// page, and every page with the table off, the image's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "bbm/codes/BinaryGaloisField.h"
#include "bbm/codes/HammingLayouts.h"
#include "support/EccTemplateFixture.h"
#include "support/SchemeChecks.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Scheme 304's page for an erased base.
Bytes TablePage(uint32_t page_bytes, const std::vector<uint32_t>& bad, bool mirror)
{
    return ExpectedEccTablePage(304, Bytes(page_bytes, 0xFF), bad, mirror, false);
}

class BchTablePage : public EccTemplateTest {
protected:
    void SetUpTable(uint32_t bbt = 0)
    {
        SetTable({{0, 1999, 1990}, {2040, 2047, 2}});
        host().SetFeature("BBT Enabled", bbt);
    }
};

// Socket index 2 takes no part in the job.
class BchTablePageThreeSockets : public BchTablePage {
protected:
    sim::ProgrammerConfig Config() const override
    {
        sim::ProgrammerConfig c;
        c.active_dut_mask = 0xB;
        return c;
    }
};

} // namespace

// Each active socket gets its own pages in mode 1; socket index 2, out of
// the job, keeps the image page.
TEST_F(BchTablePageThreeSockets, EachActiveSocketGetsItsOwnTables)
{
    SetUpTable();
    ASSERT_NE(Build(304), nullptr);
    EXPECT_FALSE(ReportScan({{{}, {5}, {}, {20, 2047}}}));
    for (unsigned long blk : {2047ul, 2046ul}) {
        SCOPED_TRACE(blk);
        const bool mirror = blk == 2046;
        host().ClearEventLog();
        const PageData p = Page(blk, 0);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(p.bytes[0], TablePage(2176, {}, mirror));
        EXPECT_EQ(p.bytes[1], TablePage(2176, {5}, mirror));
        EXPECT_EQ(p.bytes[1][1], 0xF3);
        EXPECT_TRUE(p.image[2]);
        EXPECT_EQ(p.bytes[2], ImagePageBytes(blk, 0));
        EXPECT_EQ(p.bytes[3], TablePage(2176, {20, 2047}, mirror));
        EXPECT_TRUE(Logged("PageDataGet Blk:" + std::to_string(blk) + " P:0 S:2176 BBT-enabled? 0"));
        EXPECT_EQ(LinesWith(host().EventLog(), "Adding B.Blk#").size(), 0u);
        EXPECT_EQ(LinesWith(host().EventLog(), "Added BB-TABLE in image.bin " + std::to_string(blk) + " 0 ").size(),
                  1u);
    }
    // The other pages of the table blocks, and the data blocks, are the
    // image's.
    for (auto [blk, page] : {std::pair{2047ul, 1ul}, std::pair{2046ul, 63ul}, std::pair{7ul, 0ul}}) {
        const PageData p = Page(blk, page);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_EQ(p.bytes[0], ImagePageBytes(blk, page));
    }
}

// With debug messages above 1 every block entered is logged.
TEST_F(BchTablePage, LogsEachBlockEnteredAtDebugLevel2)
{
    SetUpTable();
    host().SetFeature("Debug Messages in Eventlog", 2);
    ASSERT_NE(Build(304), nullptr);
    ReportScan({{{5, 9}, {}, {}, {}}});
    host().ClearEventLog();
    Page(2046, 0);
    EXPECT_EQ(LinesWith(host().EventLog(), "Adding B.Blk#"),
              (std::vector<std::string>{"Dut: 4 Tbl:2: Adding B.Blk#    5 loc:   1 dat:f3  1",
                                        "Dut: 4 Tbl:2: Adding B.Blk#    9 loc:   2 dat:f3  1"}));
}

// On a 16-bit bus the page goes out in bus-word order: its byte pairs are
// exchanged when job parameter 8 is 0, and kept otherwise.
TEST_F(BchTablePage, ExchangesBytePairsOnA16BitBusUnlessAskedNotTo)
{
    for (int order : {0, 1}) {
        SCOPED_TRACE(order);
        host().SetJobParam(8, order);
        SetUpTable();
        ASSERT_NE(Build(304, Geometry(16, 1024, 64)), nullptr);
        ReportScan({{{5}, {}, {}, {}}});
        const Bytes table = TablePage(2176, {5}, false);
        EXPECT_EQ(Page(2047, 0).bytes[0], order == 0 ? SwappedPairs(table) : table);
        Destroy();
    }
}

// "BBT Enabled" 1: page 0 of the top block is the image's, and the request
// is still logged.
TEST_F(BchTablePage, TheTableOffLeavesTheImagePage)
{
    SetUpTable(1);
    ASSERT_NE(Build(304), nullptr);
    ReportScan({{{5}, {}, {}, {}}});
    const PageData p = Page(2047, 0);
    EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(p.bytes[0], ImagePageBytes(2047, 0));
    EXPECT_TRUE(Logged("PageDataGet Blk:2047 P:0 S:2176 BBT-enabled? 1"));
}

// The layout's bytes lie at fixed offsets up to 2063: a smaller page cannot
// hold the table and is refused with the table on, accepted with it off.
TEST_F(BchTablePage, RefusesAPageTooSmallForTheTable)
{
    SetUpTable();
    const auto e = Raised([&] { Build(304, SmallPageGeometry()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Page size of 528 bytes is too small for the bad block table of 2048 blocks (2064 bytes "
                          "needed)");
    Destroy();
    SetUpTable(1);
    EXPECT_FALSE(Raised([&] { Build(304, SmallPageGeometry()); }));
}

namespace {

class CodedTablePage : public EccTemplateTest, public ::testing::WithParamInterface<EccTableLayout> {
protected:
    Bytes Expected(const Bytes& image, const std::vector<uint32_t>& bad, bool mirror, bool swap)
    {
        return ExpectedEccTablePage(GetParam().id, image, bad, mirror, swap);
    }

    void SetUpTable()
    {
        SetTable({{0, 1999, 1990}, {2040, 2047, 2}});
        host().SetFeature("BBT Enabled", 0);
    }
};

} // namespace

// A socket without bad blocks and one with bad block 5 (byte 1 = 0xF3
// before the codes), main and mirror copy, on this device's pages; the
// codes lie where the layout puts them.
TEST_P(CodedTablePage, BuildsTheLayoutByteForByte)
{
    const EccTableLayout& l = GetParam();
    SetUpTable();
    ASSERT_NE(Build(l.id), nullptr);
    EXPECT_FALSE(ReportScan({{{}, {5}, {}, {}}}));
    for (unsigned long blk : {2047ul, 2046ul}) {
        SCOPED_TRACE(blk);
        const Bytes image = ImagePageBytes(blk, 0);
        const PageData p = Page(blk, 0);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(p.bytes[0], Expected(image, {}, blk == 2046, false));
        const Bytes one_bad = Expected(image, {5}, blk == 2046, false);
        EXPECT_EQ(p.bytes[1], one_bad);
        if (!l.image) {
            EXPECT_EQ(p.bytes[1][1], 0xF3);
        }
    }
}

TEST_P(CodedTablePage, AlwaysExchangesBytePairsOnA16BitBus)
{
    const EccTableLayout& l = GetParam();
    host().SetJobParam(8, 1);
    SetUpTable();
    ASSERT_NE(Build(l.id, Geometry(16, 1024, 64)), nullptr);
    ReportScan({{{5, 100}, {}, {}, {}}});
    EXPECT_EQ(Page(2047, 0).bytes[0], Expected(ImagePageBytes(2047, 0), {5, 100}, false, true));
}

INSTANTIATE_TEST_SUITE_P(Layouts, CodedTablePage,
                         ::testing::Values(EccTableLayoutOf(289), EccTableLayoutOf(291), EccTableLayoutOf(318)),
                         [](const auto& info) { return "Id" + std::to_string(info.param.id); });

class Mpc8313TablePage : public EccTemplateTest {};

// Laid out for a 512-byte main area: signature at spare byte 11, the one
// sector's code at spare bytes 6 to 8.
TEST_F(Mpc8313TablePage, FitsA512ByteMainArea)
{
    SetTable({{0, 1999, 1990}, {2040, 2047, 2}});
    host().SetFeature("BBT Enabled", 0);
    ASSERT_NE(Build(291, SmallPageGeometry()), nullptr);
    ReportScan({{{5}, {}, {}, {}}});
    const Bytes page = Page(2047, 0).bytes[0];
    ASSERT_EQ(page.size(), 528u);
    Bytes expected(528, 0xFF);
    expected[1] = 0xF3;
    std::memcpy(expected.data() + 523, "Bbt0", 4);
    expected[527] = 0x01;
    Compute512_MPC8313(expected.data(), expected.data() + 518, 0);
    EXPECT_EQ(page, expected);
    EXPECT_NE(std::vector<uint8_t>(page.begin() + 518, page.begin() + 521), Bytes(3, 0xFF));
}

// On this device's 2048-byte pages the codes of sectors 1 to 3 land on the
// signature and the version: the table carries neither.
TEST_F(Mpc8313TablePage, OnLargePagesTheCodesCoverTheSignature)
{
    SetTable({{0, 1999, 1990}, {2040, 2047, 2}});
    host().SetFeature("BBT Enabled", 0);
    ASSERT_NE(Build(291), nullptr);
    ReportScan({});
    const Bytes page = Page(2047, 0).bytes[0];
    // Sector 1 holds the signature when its code is taken; sectors 2 and 3
    // are erased and code as FF FF FF.
    Bytes sector1(512, 0xFF);
    std::memcpy(sector1.data() + 11, "Bbt0", 4);
    sector1[15] = 0x01;
    sector1[6] = sector1[7] = sector1[8] = 0xFF; // sector 0's code of an erased sector
    unsigned char code1[3];
    Compute512_MPC8313(sector1.data(), code1, 0);
    const Bytes at518(page.begin() + 518, page.begin() + 530);
    EXPECT_EQ(at518, (Bytes{0xFF, 0xFF, 0xFF, code1[0], code1[1], code1[2], 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

class DaVinciTablePage : public EccTemplateTest {};

// The image page with only the codes: bytes 0 to 5 of each spare slice keep
// the image's values; the ten parity bytes of each sector are posted.
TEST_F(DaVinciTablePage, KeepsTheImagePageAroundTheCodes)
{
    SetTable({{0, 1999, 1990}, {2040, 2047, 2}});
    host().SetFeature("BBT Enabled", 0);
    ASSERT_NE(Build(318), nullptr);
    ReportScan({});
    host().ClearEventLog();
    const Bytes image = ImagePageBytes(2047, 0);
    const Bytes page = Page(2047, 0).bytes[2];
    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const uint32_t slice = 2048 + 16 * k;
        EXPECT_EQ(Bytes(page.begin(), page.begin() + 2048), Bytes(image.begin(), image.begin() + 2048));
        EXPECT_EQ(Bytes(page.begin() + slice, page.begin() + slice + 6),
                  Bytes(image.begin() + slice, image.begin() + slice + 6));
        unsigned char parity[10];
        Compute512_ReedSolomon(image.data() + 512 * k, parity);
        EXPECT_EQ(Bytes(page.begin() + slice + 6, page.begin() + slice + 16), Bytes(parity, parity + 10));
        char line[120];
        std::snprintf(line, sizeof line, "ecc-tbl0 Check Dut: 2 Row: %x  %X %X %X %X %X %X %X %X %X %X", k,
                      parity[0], parity[1], parity[2], parity[3], parity[4], parity[5], parity[6], parity[7],
                      parity[8], parity[9]);
        EXPECT_TRUE(Logged(line)) << line;
    }
    EXPECT_EQ(Bytes(page.begin() + 2112, page.end()), Bytes(image.begin() + 2112, image.end()));
}
