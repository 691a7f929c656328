// "Skip SG BBT MPF V2" (272) in whole jobs on four sockets: a first job on
// fresh devices writes the tables (the scan falls back to the marks), a
// second job on the same devices takes its bad blocks from them; fresh and
// programmed devices in one gang; the scan without the table style.
//
// The table pages' spare byte 48, the scheme's mark byte, holds BCH parity
// (0xEF for an erased kilobyte): the engine's check of the marks in the
// data it programs would refuse them, so the jobs switch it off ("Check BB
// Marker In DataFile" 0), which also leaves out the power-down scan.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "support/PartitionFixture.h"
#include "support/PartitionJobFixture.h"
#include "support/SchemeChecks.h"
#include "support/SgBbtPages.h"

namespace {

using Bytes = std::vector<uint8_t>;
using sim::job::Operation;
using sim::job::Outcome;

class SgBbtV2Job : public PartitionJobTest {
protected:
    void SetUp() override
    {
        PartitionJobTest::SetUp();
        SetQmpTable(host(), {{0, 13, 10}, {14, 27, 10}});
        for (uint32_t n = 1; n <= 16; ++n)
            host().SetFeature(PartitionFeatureName("QMP", n, "Attribute"), 0);
        host().SetFeature("bad block detection", 2);
        host().SetFeature("Check BB Marker In DataFile", 0);
        image = MakeImage(272);
        for (uint32_t b = 0; b < Blocks(); ++b)
            for (uint32_t p : {0u, 1u})
                image[(size_t(b) * PagesPerBlock() + p) * PageBytes() + 2048 + 48] = 0xFF;
    }

    // The partitions' data on each socket's good blocks, the tables on the
    // blocks given per socket index (pages 0 to 3 generated, the rest the
    // image's logical 31 or 30) from the socket's bad blocks and those it
    // takes for bad besides.
    Layout Expected(const std::array<std::pair<uint32_t, uint32_t>, 4>& tables, const SocketBlocks& also_bad = {})
    {
        Layout layout = EmptyLayout();
        PlaceRun(layout, 0, 0, 10, 14, also_bad);
        PlaceRun(layout, 14, 14, 10, 28, also_bad);
        const SgPageForm f = SgPageForm::V2(Blocks());
        for (int s = 0; s < 4; ++s) {
            std::set<uint32_t> bad = Bad(s);
            bad.insert(also_bad[size_t(s)].begin(), also_bad[size_t(s)].end());
            const std::vector<uint32_t> listed(bad.begin(), bad.end());
            const auto [bbt0, bbt1] = tables[size_t(s)];
            auto& l = layout[size_t(s)];
            l.block[bbt0] = 31;
            l.block[bbt1] = 30;
            for (uint32_t page : {0u, 2u}) {
                l.pages[{bbt0, page}] = SgHeaderPage(f, 0, uint32_t(listed.size()));
                l.pages[{bbt0, page + 1}] = SgTablePage(f, listed);
                l.pages[{bbt1, page}] = SgHeaderPage(f, 1, uint32_t(listed.size()));
                l.pages[{bbt1, page + 1}] = SgTablePage(f, listed);
            }
        }
        return layout;
    }
    // The read plan of such a layout: the table blocks are not compared.
    ReadPlanT Plan(const Layout& layout)
    {
        ReadPlanT plan = ReadPlan(layout, {28, 29});
        for (auto& p : plan)
            p[31] = p[30] = kAnyRead;
        return plan;
    }
    // A job over devices a first job programmed: its OTP pages are no
    // longer blank, so no blank check; the event log of this job only.
    sim::job::JobResult SecondJob()
    {
        host().ClearEventLog();
        sim::job::JobSpec spec;
        spec.ops = {Operation::Erase, Operation::Program, Operation::Verify, Operation::Read};
        return RunJob(image, 272, spec);
    }
    bool Logged(const sim::job::JobResult& r, const std::string& line)
    {
        return !LinesWith(r.event_log, line).empty();
    }

    Bytes image;
};

} // namespace

// Socket index 1: blocks 3 and 4 bad; index 2: the top block (tables on 30
// and 29 in both jobs); index 3: block 20. Before the second job socket
// index 0's BBT0 table is made to list its good block 5: the second job
// takes block 5 for bad there and skips it.
TEST_F(SgBbtV2Job, ASecondJobTakesItsBadBlocksFromTheTables)
{
    FactoryBad(1, {3, 4});
    FactoryBad(2, {31});
    FactoryBad(3, {20});
    const std::array<std::pair<uint32_t, uint32_t>, 4> tables = {{{31, 30}, {31, 30}, {30, 29}, {31, 30}}};
    sim::job::JobResult r = RunJob(image, 272);
    ExpectPassed(r);
    EXPECT_TRUE(Logged(r, "Use BBMARK_DEFAULT BB mark style As error met"));
    EXPECT_EQ(Deselected(), Concat({Range(10, 13), Range(24, 29)}));
    Layout layout = Expected(tables);
    ExpectDevices(image, layout);
    ExpectReadBack(image, Plan(layout));

    const SgPageForm f = SgPageForm::V2(Blocks());
    device(0).SetArrayPage(31, 1, SgTablePage(f, {5}));
    ExtraBad(0, 5);
    r = SecondJob();
    ExpectPassed(r);
    EXPECT_FALSE(Logged(r, "Use BBMARK_DEFAULT BB mark style As error met"));
    layout = Expected(tables);
    layout[0].block[5] = kKept;
    ExpectDevices(image, layout);
    ExpectReadBack(image, Plan(layout));
}

// A fresh device beside programmed ones (socket index 1, its table blocks
// erased) is failed; so is a socket whose top two blocks are bad (index 3):
// its tables lie below the blocks the scan reads. The others go on with
// their tables.
TEST_F(SgBbtV2Job, FreshSocketsInAProgrammedGangAreFailed)
{
    FactoryBad(3, {30, 31});
    ExpectPassed(RunJob(image, 272));
    for (uint32_t block : {30u, 31u})
        for (uint32_t page = 0; page < 4; ++page)
            device(1).SetArrayPage(block, page, Bytes(PageBytes(), 0xFF));

    const sim::job::JobResult r = SecondJob();
    const auto reports = Reports(r, Operation::PowerUp);
    ASSERT_EQ(reports.size(), 2u) << Describe(r);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(reports[k].op, AlgorithmTypes::READ);
        EXPECT_EQ(reports[k].socket_mask, k == 0 ? 0x2 : 0x8);
        EXPECT_EQ(reports[k].address, 0x4242u);
        EXPECT_EQ(reports[k].data, 1u);
    }
    EXPECT_EQ(LinesWith(r.event_log, "Fresh and Reprogram devices are mixed 1").size(), 2u);
    for (int socket = 1; socket <= 4; ++socket) {
        const bool failed = socket == 3 || socket == 1;
        EXPECT_EQ(r.Cell(Operation::PowerUp, socket), failed ? Outcome::Fail : Outcome::Pass) << socket;
        EXPECT_EQ(r.Cell(Operation::Verify, socket), failed ? Outcome::NotInJob : Outcome::Pass) << socket;
    }
}

// A gang with no table anywhere: with "bad block detection" 1 the scan
// fails every socket, with 2 (the jobs above) the marks are read instead.
TEST_F(SgBbtV2Job, WithoutAnyTableTheDetectionLevelDecides)
{
    host().SetFeature("bad block detection", 1);
    const sim::job::JobResult r = RunJob(image, 272);
    const auto reports = Reports(r, Operation::PowerUp);
    ASSERT_EQ(reports.size(), 1u) << Describe(r);
    EXPECT_EQ(reports[0].op, AlgorithmTypes::BADBLOCKINFO);
    EXPECT_EQ(reports[0].socket_mask, 0xF);
    EXPECT_TRUE(Logged(r, "BB mark style As error met"));
    for (int socket = 1; socket <= 4; ++socket)
        EXPECT_NE(r.Cell(Operation::Program, socket), Outcome::Pass);
}

// Without the table style a later job reads the marks. Spare byte 48 of the
// table pages is parity (0xEF), not 0xFF; on this device only a mark byte
// of 0x00 is a bad block, so the table blocks are not taken for bad and the
// job writes the same tables in the same places. With the mark check of the
// programmed data on, the job stops at the first table page (BBT1's, which
// logical block 30 holds).
TEST_F(SgBbtV2Job, WithoutTheTableStyleTheMarksGiveTheSameLayout)
{
    FactoryBad(1, {3});
    ExpectPassed(RunJob(image, 272));
    host().SetFeature("bad block detection", 0);
    const sim::job::JobResult r = SecondJob();
    ExpectPassed(r);
    const Layout layout = Expected({{{31, 30}, {31, 30}, {31, 30}, {31, 30}}});
    ExpectDevices(image, layout);
    ExpectReadBack(image, Plan(layout));

    host().SetFeature("Check BB Marker In DataFile", 1);
    host().SetFeature("bad block detection", 2);
    const sim::job::JobResult checked = SecondJob();
    const sim::job::OperationResult* program = checked.Find(Operation::Program);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->raised) << Describe(checked);
    EXPECT_EQ(program->exception.code, 553u);
    EXPECT_TRUE(Logged(checked, "Datafile has invalid bad block mark: blk=30, page=0\n"));
}
