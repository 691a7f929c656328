// The table pages of the controller-ECC partition template, byte for byte:
// page 0 of logical blocks 2047 (main copy) and 2046 (mirror copy), built
// per socket from its bad-block list, in each scheme's layout; every other
// page, and every page with the table off, the image's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/EccTemplateFixture.h"
#include "support/SchemeChecks.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Page bytes 0 .. n: 0xFF, the two bits of each bad block cleared, the
// copy's signature and version 1 at `signature`.
Bytes TablePage(uint32_t page_bytes, const std::vector<uint32_t>& bad, bool mirror, uint32_t signature)
{
    Bytes page(page_bytes, 0xFF);
    for (uint32_t b : bad)
        page[b / 4] &= static_cast<uint8_t>(~(3u << (2 * (b % 4))));
    std::memcpy(page.data() + signature, mirror ? "1tbB" : "Bbt0", 4);
    page[signature + 4] = 0x01;
    return page;
}

Bytes Swapped(Bytes page)
{
    for (size_t i = 0; i + 1 < page.size(); i += 2)
        std::swap(page[i], page[i + 1]);
    return page;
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
        EXPECT_EQ(p.bytes[0], TablePage(2176, {}, mirror, 2059));
        EXPECT_EQ(p.bytes[1], TablePage(2176, {5}, mirror, 2059));
        EXPECT_EQ(p.bytes[1][1], 0xF3);
        EXPECT_TRUE(p.image[2]);
        EXPECT_EQ(p.bytes[2], ImagePageBytes(blk, 0));
        EXPECT_EQ(p.bytes[3], TablePage(2176, {20, 2047}, mirror, 2059));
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
        const Bytes table = TablePage(2176, {5}, false, 2059);
        EXPECT_EQ(Page(2047, 0).bytes[0], order == 0 ? Swapped(table) : table);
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
