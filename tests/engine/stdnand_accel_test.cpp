// Whole jobs on the FPGA's page state machine: the same devices as on the
// CPU-driven path, the machine's failure masks, the bit-error limits per
// page and per sector, "Verify Level", interleaved verify, pages the scheme
// builds per socket, and the blank check.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/EngineFixture.h"
#include "support/TestSchemes.h"
#include "platform/bus/ViolationLog.h"

namespace {
using sim::MisComparePolicy;
constexpr uint16_t kAccelerated = 0xF110, kWithRecords = 0xF116, kVelocast = 0xF117;
} // namespace

class AccelJobTest : public EngineTest {
protected:
    // Every page and OTP page of every socket.
    std::vector<std::vector<uint8_t>> Snapshot()
    {
        std::vector<std::vector<uint8_t>> pages;
        for (int s = 0; s < 4; ++s) {
            for (uint32_t b = 0; b < Blocks(); ++b)
                for (uint32_t p = 0; p < PagesPerBlock(); ++p)
                    pages.push_back(device(s).ArrayPage(b, p));
            for (uint32_t i = 0; i < kOtpPages; ++i)
                pages.push_back(device(s).OtpPage(i));
        }
        return pages;
    }
    const sim::PageStateMachine::Counters& Machine() { return programmer().state_machine.Count(); }
};

// The CPU job of the engine's job test, on the accelerated FPGAs (and on a
// Velocast FPGA given a buffer window): the same devices, byte for byte.
TEST_F(AccelJobTest, TheSameJobLeavesTheSameDevicesOnEveryPath)
{
    struct Case {
        uint16_t version;
        uint8_t revision;
    } cases[] = {{0x0100, 0}, {kAccelerated, 6}, {kAccelerated, 3}, {kWithRecords, 0}, {kVelocast, 2}};
    std::vector<std::vector<uint8_t>> cpu;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "FPGA 0x" << c.version << " revision " << int(c.revision));
        UseFpga(c.version, c.revision);
        SetUpBadBlocks();
        StartJob();
        const auto image = MakeImage(7);
        ImagePageInfo w = Window(image);
        EXPECT_EQ(Result(driver().Erase()), 0);
        EXPECT_EQ(Result(driver().BlankCheck()), 0);
        EXPECT_EQ(Result(driver().Program(w)), 0);
        EXPECT_EQ(Result(driver().Verify(w)), 0);
        EXPECT_EQ(Result(driver().Protect()), 0);
        ExpectNoReports();
        Finish();
        const uint32_t logical = Blocks() - BadMax();
        ExpectSkipLayout(image, logical);
        if (c.version == 0x0100) {
            cpu = Snapshot();
            EXPECT_EQ(Machine().programs + Machine().compares, 0u);
        } else {
            EXPECT_TRUE(Snapshot() == cpu) << "the devices differ from the CPU path's";
            EXPECT_EQ(Machine().programs, uint64_t{logical} * PagesPerBlock());
            // Blank check and verify compare every page on the machine.
            EXPECT_EQ(Machine().compares,
                      uint64_t{logical} * PagesPerBlock() + uint64_t{logical} * PagesPerBlock());
        }
        ExpectNoViolations();
    }
}

// A program failure on socket 2 (socket index 2) comes back as the
// machine's mask: failing and timed-out bits of that socket.
TEST_F(AccelJobTest, AProgramFailureReportsTheMachinesMask)
{
    for (MisComparePolicy policy : {MisComparePolicy::AcceptKeep, MisComparePolicy::Refuse}) {
        SCOPED_TRACE(policy == MisComparePolicy::Refuse ? "refused" : "accepted");
        UseFpga(kAccelerated, 6);
        UseGeometry(8, 2);
        StartJob();
        const auto image = MakeImage(3);
        ImagePageInfo w = Window(image);
        device(2).FailProgram(2, 7);
        host().SetMisComparePolicy(policy);
        EXPECT_EQ(Result(driver().Program(w)), policy == MisComparePolicy::Refuse ? 6 : 0);
        ASSERT_FALSE(host().MisCompares().empty());
        const auto& m = host().MisCompares()[0];
        EXPECT_EQ(m.op, AlgorithmTypes::PROGRAM);
        EXPECT_EQ(m.socket_mask, 0x44);
        EXPECT_EQ(m.address, 2u << 12 | 8) << "reported at the page about to be programmed";
        if (policy == MisComparePolicy::AcceptKeep) {
            for (int s : {0, 1, 3})
                EXPECT_EQ(device(s).ArrayPage(5, 63), ImagePage(image, 5, 63));
        } else {
            // The page started after the failing one is finished, the rest left.
            EXPECT_EQ(device(0).ArrayPage(2, 8), ImagePage(image, 2, 8));
            EXPECT_TRUE(device(0).PageErased(2, 9));
        }
        host().SetMisComparePolicy(MisComparePolicy::AcceptKeep);
        Finish();
        ExpectNoViolations();
    }
}

// "Error bits allowed in one page" on both count widths, the statistics
// line at power-down, and the per-sector limit of the FPGA with records.
TEST_F(AccelJobTest, BitErrorLimitsPerPageAndPerSector)
{
    struct Case {
        const char* what;
        uint16_t version;
        uint32_t page_limit, sector_limit;
        std::vector<std::pair<uint32_t, uint8_t>> flips; // byte, bits on socket index 1
        int64_t result;
        const char* line; // posted, or null
    } cases[] = {
        {"two bits pass, 0xF110", kAccelerated, 2, 0, {{100, 0x03}}, 0, "BitErrors Skt3-> 1:000 2:001 3:000 4:000\n"},
        {"two bits pass, 0xF116", kWithRecords, 2, 0, {{100, 0x03}}, 0, "BitErrors Skt3-> 1:000 2:001 3:000 4:000\n"},
        {"three bits fail, 0xF110", kAccelerated, 2, 0, {{100, 0x07}}, 11,
         "Verify blk 4 page 9 - fail Skt3 (3 bit-errors) - PageErrorBitsAllowed 2\n"},
        {"three bits fail, 0xF116", kWithRecords, 2, 0, {{100, 0x01}, {1500, 0x03}}, 11,
         "Verify blk 4 page 9 - fail Skt3 (3 bit-errors) - PageErrorBitsAllowed 2\n"},
        {"two bits in two sectors", kWithRecords, 8, 1, {{100, 0x01}, {700, 0x01}}, 0, nullptr},
        {"two bits in one sector", kWithRecords, 8, 1, {{600, 0x01}, {700, 0x01}}, 11,
         "Verify blk 4 page 9 sector 1 - fail Skt3 (2 bit-errors)- ErrBitsAllowedPerSector 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseFpga(c.version, c.version == kAccelerated ? 6 : 0);
        UseGeometry(8, 2);
        host().SetFeature("Error bits allowed in one page", c.page_limit);
        host().SetFeature("Debug Messages in Eventlog", 1);
        if (c.sector_limit)
            host().SetFeature("Error bits allowed per sector", c.sector_limit);
        else
            host().RemoveFeature("Error bits allowed per sector");
        StartJob();
        const auto image = MakeImage(4);
        ImagePageInfo w = Window(image);
        EXPECT_EQ(Result(driver().Program(w)), 0);
        for (const auto& [byte, bits] : c.flips)
            device(1).FlipBits(SkipPhysical(1, 4), 9, byte, bits);
        host().SetMisComparePolicy(MisComparePolicy::Refuse);
        EXPECT_EQ(Result(driver().Verify(w)), c.result);
        if (c.result) {
            ASSERT_EQ(host().MisCompares().size(), 1u);
            EXPECT_EQ(host().MisCompares()[0].op, AlgorithmTypes::VERIFY);
            EXPECT_EQ(host().MisCompares()[0].socket_mask, 0x2);
            EXPECT_EQ(host().MisCompares()[0].address, 4u << 12 | 9);
        } else {
            ExpectNoReports();
        }
        host().SetMisComparePolicy(MisComparePolicy::AcceptKeep);
        Finish();
        if (c.line) {
            EXPECT_TRUE(Logged(c.line)) << host().EventLogText();
        }
        ExpectNoViolations();
    }
}

// "Verify Level" 25 compares the first 16 pages of each 64-page block on
// the machine.
TEST_F(AccelJobTest, VerifyLevelChecksTheFirstPagesOfEachBlock)
{
    UseFpga(kAccelerated, 6);
    UseGeometry(8, 2);
    host().SetFeature("Verify Level", 25);
    StartJob();
    const auto image = MakeImage(6);
    ImagePageInfo w = Window(image);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    device(0).FlipBits(1, 16, 10, 0x01); // not compared
    const uint64_t before = Machine().compares;
    EXPECT_EQ(Result(driver().Verify(w)), 0);
    EXPECT_EQ(Machine().compares - before, uint64_t{Blocks() - BadMax()} * 16);
    ExpectNoReports();
    device(0).FlipBits(1, 15, 10, 0x01);
    EXPECT_EQ(Result(driver().Verify(w)), 0);
    ASSERT_EQ(host().MisCompares().size(), 1u);
    EXPECT_EQ(host().MisCompares()[0].address, 1u << 12 | 15);
    Finish();
    ExpectNoViolations();
}

// With "Verify After Programming" the machine reads every page back as it
// programs it: a mismatch is a program failure, and the separate verify of
// a program job reads nothing.
TEST_F(AccelJobTest, InterleavedVerifyReportsMismatchesAsProgramFailures)
{
    UseFpga(kWithRecords, 0);
    UseGeometry(8, 2);
    host().SetFeature("Verify After Programming", 1);
    StartJob();
    const auto image = MakeImage(9);
    ImagePageInfo w = Window(image);
    device(3).FlipBits(2, 30, 77, 0x10, 1); // the read-back after programming
    EXPECT_EQ(Result(driver().Program(w)), 0);
    ASSERT_EQ(host().MisCompares().size(), 1u);
    EXPECT_EQ(host().MisCompares()[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(host().MisCompares()[0].socket_mask, 0x88);
    EXPECT_EQ(host().MisCompares()[0].address, 2u << 12 | 31);
    EXPECT_EQ(Machine().readbacks, uint64_t{Blocks() - BadMax()} * PagesPerBlock());

    const uint64_t compares = Machine().compares;
    const auto r = driver().Call("Verify", 10, [&] { return driver().Paging()->Verify(w); });
    EXPECT_EQ(Result(r), 0);
    EXPECT_EQ(Machine().compares, compares) << "a program job's separate verify is skipped";
    Finish();
    ExpectNoViolations();
}

// Pages the scheme builds per socket go through the CPU: their data lands
// per socket, they are verified per socket, and a program failure on one of
// them is reported from the device's status.
TEST_F(AccelJobTest, PagesTheSchemeBuildsPerSocketGoThroughTheCpu)
{
    UseFpga(kAccelerated, 6);
    UseGeometry(8, 2);
    host().SetFeature("Bad block handling type", TestSchemes::kGeneratedPageScheme);
    FactoryBad(2, {1});
    StartJob();
    const auto image = MakeImage(2);
    ImagePageInfo w = Window(image);
    device(1).FailProgram(4, TestSchemes::kGeneratedPage);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    ASSERT_EQ(host().MisCompares().size(), 1u);
    EXPECT_EQ(host().MisCompares()[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(host().MisCompares()[0].socket_mask, 0x2);
    EXPECT_EQ(host().MisCompares()[0].address, 4u << 12 | TestSchemes::kGeneratedPage);
    for (int s = 0; s < 4; ++s)
        for (uint32_t l = 0; l < Blocks() - BadMax(); ++l) {
            SCOPED_TRACE(testing::Message() << "socket index " << s << " logical block " << l);
            const uint32_t phys = SkipPhysical(s, l);
            if (s == 1 && l == 4) {
                EXPECT_TRUE(device(s).PageErased(phys, TestSchemes::kGeneratedPage));
            } else {
                EXPECT_EQ(device(s).ArrayPage(phys, TestSchemes::kGeneratedPage), TestSchemes::GeneratedPage(s));
            }
            EXPECT_EQ(device(s).ArrayPage(phys, 2), ImagePage(image, l, 2));
        }
    // The machine programmed every other page.
    EXPECT_EQ(Machine().programs, uint64_t{Blocks() - BadMax()} * (PagesPerBlock() - 1));

    host().SetMisComparePolicy(MisComparePolicy::Refuse);
    EXPECT_EQ(Result(driver().Verify(w)), 11);
    ASSERT_EQ(host().MisCompares().size(), 2u);
    EXPECT_EQ(host().MisCompares()[1].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(host().MisCompares()[1].socket_mask, 0x2);
    EXPECT_EQ(host().MisCompares()[1].address & ~0xFFFull, 4u << 12) << "word-level report in block 4";
    host().SetMisComparePolicy(MisComparePolicy::AcceptKeep);
    Finish();
    ExpectNoViolations();
}

TEST_F(AccelJobTest, BlankCheckComparesEveryPageOnTheMachine)
{
    UseFpga(kAccelerated, 6);
    UseGeometry(8, 2);
    FactoryBad(0, {6});
    StartJob();
    EXPECT_EQ(Result(driver().Erase()), 0);
    EXPECT_EQ(Result(driver().BlankCheck()), 0);
    ExpectNoReports();
    device(3).SetArrayPage(2, 5, std::vector<uint8_t>(PageBytes(), 0x7F));
    device(1).SetArrayPage(2, 5, std::vector<uint8_t>(PageBytes(), 0xFE));
    host().SetMisComparePolicy(MisComparePolicy::Refuse);
    EXPECT_EQ(Result(driver().BlankCheck()), 3);
    ASSERT_EQ(host().MisCompares().size(), 1u);
    EXPECT_EQ(host().MisCompares()[0].op, AlgorithmTypes::BLANKCHECK);
    EXPECT_EQ(host().MisCompares()[0].socket_mask, 0xA);
    EXPECT_EQ(host().MisCompares()[0].address, 2u << 12 | 5);
    EXPECT_EQ(host().MisCompares()[0].data, 0xFFFFu);
    host().SetMisComparePolicy(MisComparePolicy::AcceptKeep);
    Finish();
    ExpectNoViolations();
}

// A reset that fails before the pages does not keep a pending abort from
// being seen: the pass ends aborted, with no page compared.
TEST_F(AccelJobTest, AFailedResetBeforeAMachinePassStillTakesThePendingAbort)
{
    UseFpga(kAccelerated, 6);
    UseGeometry(8, 2);
    StartJob();
    const auto image = MakeImage(3);
    ImagePageInfo w = Window(image);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    const struct {
        const char* what;
        std::function<sim::OpResult()> run;
    } cases[] = {
        {"blank check", [&] { return driver().BlankCheck(); }},
        {"verify", [&] { return driver().Verify(w); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device(2).SetStuckBusy(true);
        host().SetMisComparePolicy(MisComparePolicy::Refuse);
        host().ScheduleAbort(0);
        const uint64_t polls = host().SysEvtChkCount();
        const uint64_t compares = Machine().compares;
        EXPECT_EQ(Result(c.run()), 1);
        EXPECT_EQ(host().SysEvtChkCount(), polls + 1);
        EXPECT_EQ(Machine().compares, compares);
        device(2).SetStuckBusy(false);
        host().CancelAbort();
        host().SetMisComparePolicy(MisComparePolicy::AcceptKeep);
    }
    Finish();
    ExpectNoViolations();
}

// The device budget ("Error bits allowed per chip") spans the pages of a
// verify on the machine, and a socket whose compare timed out stays failed
// with no count evaluated.
TEST_F(AccelJobTest, TheDeviceBudgetSpansPagesAndATimedOutSocketStaysFailed)
{
    UseFpga(kWithRecords, 0);
    UseGeometry(8, 2);
    host().SetFeature("Error bits allowed in one page", 4);
    host().SetFeature("Error bits allowed per chip", 3);
    StartJob();
    const auto image = MakeImage(12);
    ImagePageInfo w = Window(image);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    device(2).FlipBits(1, 4, 50, 0x03);
    device(2).FlipBits(3, 0, 60, 0x03);
    host().SetMisComparePolicy(MisComparePolicy::Refuse);
    EXPECT_EQ(Result(driver().Verify(w)), 11);
    ASSERT_EQ(host().MisCompares().size(), 1u);
    EXPECT_EQ(host().MisCompares()[0].socket_mask, 0x4);
    EXPECT_EQ(host().MisCompares()[0].address, 3u << 12);
    EXPECT_TRUE(Logged("Verify blk 3 page 0 - fail Skt2 (2 bit-errors) - m_pErrorBitsAllowLeftPerChip left #1\n"))
        << host().EventLogText();

    // Socket index 1's device answers the machine too late.
    device(1).Timing().read = 60000;
    EXPECT_EQ(Result(driver().Verify(w)), 11);
    ASSERT_EQ(host().MisCompares().size(), 2u);
    EXPECT_EQ(host().MisCompares()[1].socket_mask, 0x22);
    EXPECT_EQ(host().MisCompares()[1].address, 0u);
    EXPECT_FALSE(LoggedPrefix("Verify blk 0 page 0 - fail Skt3"));
    device(1).Timing().read = 50;
    host().SetMisComparePolicy(MisComparePolicy::AcceptKeep);
    Finish();
    ExpectNoViolations();
}
