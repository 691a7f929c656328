// "L5000 Multiple Partition style" (117): the SMP partition table on the
// QMP engine, the table block among the last four blocks, the signature and
// table pages byte for byte (8- and 16-bit buses), the four-in-a-row and
// table-block rejections, and what Initialize refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/job/Image.h"
#include "platform/job/NandModule.h"
#include "support/EccTemplateFixture.h"
#include "support/PartitionBbtPages.h"
#include "support/PartitionJobFixture.h"
#include "support/PartitionTables.h"
#include "support/SchemeChecks.h"

namespace {

using bbt_pages::Bytes;

constexpr uint32_t kId = 117;

class L5000 : public EccTemplateTest {
protected:
    void SetSmp(const std::vector<PartitionBounds>& parts) { SetTable(parts, "SMP"); }

    static Bytes At(const Bytes& page, size_t at, size_t n)
    {
        return Bytes(page.begin() + static_cast<std::ptrdiff_t>(at), page.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
};

class L5000Job : public PartitionJobTest {};

} // namespace

// The blocks outside the partitions' data leave the job, the last block
// joins it again; each partition skips its socket's bad blocks.
TEST_F(L5000, MapsTheSmpPartitionsAndSelectsTheLastBlock)
{
    SetSmp({{0, 99, 90}, {100, 2047, 1000}});
    host().SelectAll(1, true);
    ASSERT_NE(Build(kId), nullptr);
    EXPECT_EQ(Deselected(), Concat({Range(90, 99), Range(1100, 2046)}));
    EXPECT_FALSE(ReportScan({{{}, {5, 100}, {}, {2047}}}));
    EXPECT_EQ(Translate(5)[1], 6u);
    EXPECT_EQ(Translate(100)[1], 101u);
    EXPECT_EQ(Translate(2047), (std::array<unsigned long, 4>{2047, 2047, 2047, 2046}));
    EXPECT_TRUE(host().MisCompares().empty());
}

// Four bad blocks in a row reject the socket; a gap resets the count. The
// last four bad are four in a row, and the table block then lies below
// them: one more line for each block below the last four the search meets.
TEST_F(L5000, RejectsFourInARowAndNoTableBlock)
{
    SetSmp({{0, 2047, 1900}});
    ASSERT_NE(Build(kId), nullptr);
    struct Case {
        std::vector<uint32_t> bad;
        std::vector<std::string> lines;
        unsigned long table_block;
    };
    const Case cases[] = {
        {{10, 11, 12, 13}, {"There are 4 bad blocks straight on SKT 3 \n"}, 2047},
        {{10, 11, 12, 14, 15, 16}, {}, 2047},
        {{2045, 2046, 2047}, {}, 2044},
        {{2044, 2045, 2046, 2047},
         {"There are 4 bad blocks straight on SKT 3 \n", "There is no block for the bad block table on SKT 3. \n"},
         2043},
        {{2042, 2043, 2044, 2045, 2046, 2047},
         {"There are 4 bad blocks straight on SKT 3 \n", "There is no block for the bad block table on SKT 3. \n",
          "There is no block for the bad block table on SKT 3. \n", "There is no block for the bad block table on SKT 3. \n"},
         2041},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad.front());
        host().ClearEventLog();
        const size_t reports = host().MisCompares().size();
        EXPECT_FALSE(ReportScan({{{}, c.bad, {}, {}}}));
        EXPECT_EQ(LinesWith(host().EventLog(), " on SKT "), c.lines);
        EXPECT_EQ(RejectionMasks(host(), reports), std::vector<uint8_t>(c.lines.size(), 0x2));
        EXPECT_EQ(Translate(2047)[1], c.table_block);
    }
    // A refused rejection stops at once: no maps are built.
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    host().ClearEventLog();
    EXPECT_TRUE(ReportScan({{{}, {}, {}, {2044, 2045, 2046, 2047}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), " on SKT "),
              (std::vector<std::string>{"There are 4 bad blocks straight on SKT 1 \n"}));
}

// A socket short of blocks in a partition is passed on when the host
// declines it.
TEST_F(L5000, PassesOnADeclinedMappingRejection)
{
    SetSmp({{0, 99, 95}, {100, 2047, 1000}});
    ASSERT_NE(Build(kId), nullptr);
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{BlockRun(10, 6, 2), {}, {}, {}}}));
    EXPECT_TRUE(Logged("Not enough blocks in partition 0 on SKT 4 \n"));
}

// A data block that bad blocks push onto the table block would be
// programmed twice: partition 0-2047 with 2047 blocks of data and one bad
// block. The socket without bad blocks keeps its data below the table.
TEST_F(L5000, RejectsDataPushedOntoTheTableBlock)
{
    SetSmp({{0, 2047, 2047}});
    ASSERT_NE(Build(kId), nullptr);
    EXPECT_FALSE(ReportScan({{{}, {100}, {}, {}}}));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x2}));
    EXPECT_TRUE(Logged("Not enough blocks in partition 0 on SKT 3 \n"));
    EXPECT_EQ(Translate(2046)[0], 2046u);
    EXPECT_EQ(Translate(2047)[0], 2047u);
    // The data of the last block itself belong on the table block.
    Destroy();
    SetSmp({{0, 2047, 2048}});
    ASSERT_NE(Build(kId), nullptr);
    const size_t reports = host().MisCompares().size();
    EXPECT_FALSE(ReportScan({{{}, {}, {}, {}}}));
    EXPECT_EQ(host().MisCompares().size(), reports);
}

// Page 0 of the table block: the signature page, one for all sockets; page
// 1: each socket's table page; the other pages the image's.
TEST_F(L5000, WritesTheSignatureAndTablePages)
{
    SetSmp({{0, 2047, 2000}});
    ASSERT_NE(Build(kId), nullptr);
    const SocketBadBlocks bad = {{{}, {255, 256, 1023, 1500}, {3, 4}, {7, 2047}}};
    EXPECT_FALSE(ReportScan(bad));
    const PageData sig = Page(2047, 0);
    EXPECT_EQ(sig.mode, BadBlockMgr::DATA_MODE_COMMON);
    const Bytes signature = sig.bytes[0];
    EXPECT_EQ(signature, bbt_pages::L5000Page(2176, true, {}, false));
    EXPECT_EQ(signature[3], 0x00);
    EXPECT_EQ(At(signature, 28, 4), (Bytes{0xBB, 0xBB, 0xAC, 0xAC}));
    EXPECT_EQ(At(signature, 512, 7), (Bytes{0x9E, 0x4B, 0x78, 0x80, 0x5E, 0x19, 0xA0}));
    for (size_t at : {1031u, 1550u, 2069u})
        EXPECT_EQ(At(signature, at, 7), (Bytes{0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80})) << at;
    EXPECT_EQ(At(signature, 2105, 7), (Bytes{0x13, 0x42, 0xA4, 0x88, 0xA1, 0x01, 0xD0}));

    const PageData table = Page(2047, 1);
    EXPECT_EQ(table.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(table.bytes[size_t(s)], bbt_pages::L5000Page(2176, false, bad[size_t(s)], false)) << s;
    const Bytes none = table.bytes[0];
    EXPECT_EQ(At(none, 2084, 4), (Bytes{0xBB, 0xBB, 0xAC, 0xAC}));
    EXPECT_EQ(At(none, 2105, 7), (Bytes{0x80, 0x1E, 0x86, 0xEC, 0x1F, 0x84, 0x90}));
    EXPECT_EQ(At(none, 512, 7), (Bytes{0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}));
    // 255 at byte 511, 256 at 520 (sector 1's first entry), 1023 at 2068;
    // 1500 has no entry.
    const Bytes t1 = table.bytes[1];
    EXPECT_EQ(t1[511], 0x3F);
    EXPECT_EQ(t1[520], 0x3F);
    EXPECT_EQ(t1[2068], 0x3F);
    EXPECT_EQ(t1, bbt_pages::L5000Page(2176, false, {255, 256, 1023}, false));
    EXPECT_TRUE(std::all_of(t1.begin() + 2112, t1.end(), [](uint8_t x) { return x == 0xFF; }));

    EXPECT_EQ(Page(2047, 2).bytes[0], ImagePageBytes(2047, 2));
}

// On a 16-bit bus both pages have their byte pairs exchanged: the
// signature's 0x00 at byte 2, BB BB and AC AC unchanged in pairs.
TEST_F(L5000, ExchangesBytePairsOnA16BitBus)
{
    SetSmp({{0, 2047, 2000}});
    ASSERT_NE(Build(kId, Geometry(16, 1024, 64)), nullptr);
    EXPECT_FALSE(ReportScan({{{}, {}, {9}, {}}}));
    const Bytes signature = Page(2047, 0).bytes[0];
    EXPECT_EQ(signature, bbt_pages::L5000Page(2176, true, {}, true));
    EXPECT_EQ(signature[2], 0x00);
    EXPECT_EQ(signature[3], 0xFF);
    EXPECT_EQ(At(signature, 28, 4), (Bytes{0xBB, 0xBB, 0xAC, 0xAC}));
    const Bytes table = Page(2047, 1).bytes[2];
    EXPECT_EQ(table, bbt_pages::L5000Page(2176, false, {9}, true));
    EXPECT_EQ(table[18], 0x3F); // block 9's byte 19
}

// An image that ends before the last block: the table block gets its two
// pages, its other pages stay unwritten.
TEST_F(L5000, WritesOnlyTheTablePagesPastTheImage)
{
    SchemeGeometry g;
    g.img_blocks = 1000;
    SetSmp({{0, 999, 900}});
    ASSERT_NE(Build(kId, g), nullptr);
    EXPECT_FALSE(ReportScan({}));
    EXPECT_EQ(Page(2047, 0).bytes[0], bbt_pages::L5000Page(2176, true, {}, false));
    EXPECT_FALSE(Page(2047, 1).bytes[3].empty());
    for (unsigned long page : {2ul, 63ul})
        for (const Bytes& b : Page(2047, page).bytes)
            EXPECT_TRUE(b.empty()) << page;
}

TEST_F(L5000, RefusesWhatItCannotLayOut)
{
    struct Case {
        const char* name;
        std::vector<PartitionBounds> parts;
        SchemeGeometry g;
        std::string message;
    };
    const Case cases[] = {
        {"pages below the layout", {{0, 2047, 10}}, Geometry(8, 2048, 32),
         "Pages of 2080 bytes are too small for the bad block table pages (2112 bytes)"},
        {"a main area without a mark list", {{0, 2047, 10}}, Geometry(8, 1024, 1100), "Page Size is not supported"},
        {"End past the device", {{0, 2049, 10}}, {}, "Partition End Address exceeds device size."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSmp(c.parts);
        const auto e = Raised([&] { Build(kId, c.g); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, c.message);
        Destroy();
    }
    SetSmp({{0, 2047, 10}});
    host().SetFeature("Special BB Mark Valid", 1);
    host().SetFeature("Bad Block Marker Offset", 127);
    auto e = Raised([&] { Build(kId); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "Bad Block Marker Offset 127 is not below 127, the end of the special bad block mark list");
    Destroy();
    host().RemoveFeature("SMP Partition 3 Length");
    e = Raised([&] { Build(kId); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "Missing parameter: SMP Partition 3 Length");
}

// Bad block 1013 puts its table byte 0x3F at byte 2,048 of the table page,
// the first spare byte of page 1 of the table block. This device's marks
// are a 0x00 in page 0 only, so neither the scan at power-down nor a later
// job's scan takes the table block for bad.
TEST_F(L5000Job, TheTableEntryInTheSpareAreaIsNoBadBlockMark)
{
    UseGeometry(1024, 8);
    UsePages(2048, 128, 4);
    FactoryBad(1, {1013});
    SetQmpTable(host(), {{0, 1015, 1000}}, "SMP");
    const Bytes image = MakeImage(kId);
    sim::job::JobSpec spec;
    ExpectPassed(RunJob(image, kId, spec));
    EXPECT_EQ(device(1).ArrayPage(1023, 1)[2048], 0x3F);
    spec.ops = {sim::job::Operation::Verify};
    const sim::job::BytesImage source(image);
    spec.scheme = kId;
    spec.image = &source;
    const sim::job::JobResult again = sim::job::RunJob(programmer(), sim::job::NandModule(), spec);
    ExpectPassed(again);
    const std::vector<std::string> lists = {"Skt4 bad blocks= < 0>", "Skt3 bad blocks= < 1> 1013,",
                                            "Skt2 bad blocks= < 0>", "Skt1 bad blocks= < 0>"};
    for (const std::string& line : LinesWith(again.event_log, "bad blocks= "))
        EXPECT_NE(std::find(lists.begin(), lists.end(), line), lists.end()) << line;
}
