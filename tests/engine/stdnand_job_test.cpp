// A whole programming job on the CPU-driven path: four sockets with their
// own factory bad blocks, the image mapped through "Skip Bad Blocks", and
// injected program, erase and read faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/EngineFixture.h"

namespace {

using sim::MisComparePolicy;

// Reports of a failed program or erase carry this value as their data: the status that was
// expected, with the fail bit (bit 0) clear.
constexpr uint8_t kStatusExpected = 0xC0; // ready and not write-protected

} // namespace

class JobTest : public EngineTest {};

TEST_F(JobTest, AWholeJobLeavesTheImageOnEverySocketByteForByte)
{
    SetUpBadBlocks();
    StartJob();
    // IDCheck reports success as 1, whereas the operations below return 0.
    EXPECT_EQ(Result(driver().IDCheck()), 1);
    // Every group of four bytes differs, so that any reordering shows.
    const auto image = MakeImage(7);
    ImagePageInfo w = Window(image);
    EXPECT_EQ(Result(driver().Erase()), 0);
    EXPECT_EQ(Result(driver().BlankCheck()), 0);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    EXPECT_EQ(Result(driver().Verify(w)), 0);
    // The read returns the scheme's range and the OTP pages.
    const uint32_t logical = Blocks() - BadMax();
    const size_t range_bytes = size_t(logical) * BlockBytes();
    // The OTP pages follow all Blocks() blocks of the image, not just the logical ones. The bytes
    // between range_bytes and otp_at belong to the reserve and are not compared.
    const size_t otp_at = size_t(Blocks()) * BlockBytes();
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const auto read = ReadBack(s, image.size());
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(range_bytes), read.begin()));
        EXPECT_TRUE(std::equal(image.begin() + static_cast<std::ptrdiff_t>(otp_at), image.end(),
                               read.begin() + static_cast<std::ptrdiff_t>(otp_at)));
    }
    EXPECT_EQ(Result(driver().Protect()), 0);
    // Lists every report instead of only checking for none, so a failing run names the operation,
    // sockets and address.
    for (const auto& m : host().MisCompares())
        ADD_FAILURE() << "report op " << m.op << " mask " << int(m.socket_mask) << " address " << m.address;
    Finish();

    ExpectSkipLayout(image, logical);
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        // Reads the device directly: a mistake made alike in programming and reading would cancel
        // out in ReadBack but shows here.
        for (uint32_t i = 0; i < kOtpPages; ++i)
            ASSERT_EQ(device(s).OtpPage(i), ImageOtpPage(image, i)) << "OTP page " << i;
        EXPECT_TRUE(device(s).OtpProtected());
    }
}

TEST_F(JobTest, InjectedFailuresAreReportedAndTheHostDecides)
{
    struct Case {
        const char* what;
        std::function<void()> inject;       // before the job
        std::function<sim::OpResult(ImagePageInfo&)> run;
        uint32_t page_limit; // "Error bits allowed in one page"
        MisComparePolicy policy;
        int64_t result;
        AlgorithmTypes::DEV_OP_E op;
        uint8_t mask;
        uint64_t address;
        uint32_t data;    // kAnyData: not checked
        const char* line; // posted by the end of the job, or null
    };
    constexpr uint32_t kAnyData = ~0u;
    auto program = [this](ImagePageInfo& w) { return driver().Program(w); };
    // The bit flips are injected before this runs, yet Program must still return 0; Verify is the
    // step that has to notice them.
    auto verify = [this](ImagePageInfo& w) {
        EXPECT_EQ(Result(driver().Program(w)), 0);
        return driver().Verify(w);
    };
    // Logical block 2 of socket index 2 lies on physical block 2, page 7.
    auto fail_program = [this] { device(2).FailProgram(2, 7); };
    // Sets the lowest `bits` bits of the mask for byte 100: 3 gives (1 << 3) - 1 = 0x07. The block
    // is worked out when the inner lambda is called, after the case has set its own bad blocks.
    auto flips = [this](int bits) {
        return [this, bits] { device(1).FlipBits(SkipPhysical(1, 4), 9, 100, static_cast<uint8_t>((1u << bits) - 1)); };
    };
    // A program failure on page 7 is expected at page 8 (2 << 12 | 8 = 0x2008), because it is
    // noticed when the next page starts. Verify names the failing page itself: 4 << 12 | 9 =
    // 0x4009. Refused failures end in 6 for program, 10 for erase and 11 for verify; an abort ends
    // in 1. The log's socket numbers are not indexes: Skt3 in these lines is socket index 1, mask
    // 0x2.
    const Case cases[] = {
        {"program failure accepted", fail_program, program, 0, MisComparePolicy::AcceptKeep, 0,
         AlgorithmTypes::PROGRAM, 0x4, 2u << 12 | 8, kStatusExpected, nullptr},
        {"program failure refused", fail_program, program, 0, MisComparePolicy::Refuse, 6, AlgorithmTypes::PROGRAM,
         0x4, 2u << 12 | 8, kStatusExpected, nullptr},
        {"erase failure refused", [this] { device(3).FailErase(4); },
         [this](ImagePageInfo&) { return driver().Erase(); }, 0, MisComparePolicy::Refuse, 10,
         AlgorithmTypes::ERASE, 0x8, 4u << 12, kStatusExpected, nullptr},
        {"one flipped bit, none allowed", flips(1), verify, 0, MisComparePolicy::Refuse, 11, AlgorithmTypes::VERIFY,
         0x2, 4u << 12 | 9, kAnyData, nullptr},
        {"two flipped bits, two allowed", flips(2), verify, 2, MisComparePolicy::Refuse, 0, AlgorithmTypes::NOOP, 0, 0,
         0, "BitErrors Skt3-> 1:000 2:001 3:000 4:000\n"},
        {"three flipped bits, two allowed", flips(3), verify, 2, MisComparePolicy::Refuse, 11, AlgorithmTypes::VERIFY,
         0x2, 4u << 12 | 9, kAnyData, "Verify blk 4 page 9 - fail Skt3 (3 bit-errors) - PageErrorBitsAllowed 2\n"},
        {"abort", [this] { host().ScheduleAbort(3); }, program, 0, MisComparePolicy::AcceptKeep, 1,
         AlgorithmTypes::NOOP, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseGeometry(8, 2);
        FactoryBad(0, {1});
        FactoryBad(3, {6});
        host().SetFeature("Error bits allowed in one page", c.page_limit);
        host().SetFeature("Debug Messages in Eventlog", 1);
        StartJob();
        const auto image = MakeImage(3);
        ImagePageInfo w = Window(image);
        // Injected after StartJob and right before the operation, so the faults meet the operation
        // under test and not the start-up.
        c.inject();
        host().SetMisComparePolicy(c.policy);
        const sim::OpResult r = c.run(w);
        EXPECT_FALSE(r.raised) << r.exception.describe();
        EXPECT_EQ(r.value, c.result);
        // A mask of 0 marks the cases that must report nothing: errors within the page limit, and
        // the abort.
        if (c.mask) {
            ASSERT_EQ(host().MisCompares().size(), 1u);
            const auto& m = host().MisCompares()[0];
            EXPECT_EQ(m.op, c.op);
            EXPECT_EQ(m.socket_mask, c.mask);
            EXPECT_EQ(m.address, c.address);
            if (c.data != kAnyData) {
                EXPECT_EQ(m.data, c.data);
            }
        } else {
            EXPECT_TRUE(host().MisCompares().empty());
        }
        // Finish must run with no abort pending and no refusing policy, or the case's own settings
        // could disturb the shutdown.
        host().CancelAbort();
        host().SetMisComparePolicy(MisComparePolicy::AcceptKeep);
        Finish();
        // Checked only after Finish, since a line may be posted as late as the end of the job.
        if (c.line) {
            EXPECT_TRUE(Logged(c.line));
        }
    }
}

TEST_F(JobTest, AnAcceptedProgramFailureLetsTheOtherSocketsFinish)
{
    SetUpBadBlocks();
    StartJob();
    const auto image = MakeImage(5);
    ImagePageInfo w = Window(image);
    const uint32_t phys = SkipPhysical(2, 10);
    // Page 63 is the last of its block, so the failure can only be noticed once the next block has
    // begun.
    device(2).FailProgram(phys, 63);
    host().SetMisComparePolicy(MisComparePolicy::AcceptSwitchOff);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    // The last page of logical block 10 is found failing at the first page
    // of block 11.
    ASSERT_EQ(host().MisCompares().size(), 1u);
    // Block 11, page 0: 11 << 12 = 0xB000, although the fault lies in logical block 10.
    EXPECT_EQ(host().MisCompares()[0].address, 11u << 12);
    EXPECT_EQ(host().MisCompares()[0].socket_mask, 0x4);
    // One page of each logical block is enough to show that these sockets went on past block 11,
    // each with its own bad blocks skipped.
    for (int s : {0, 1, 3})
        for (uint32_t l = 0; l < Blocks() - BadMax(); ++l)
            ASSERT_EQ(device(s).ArrayPage(SkipPhysical(s, l), 33), ImagePage(image, l, 33)) << s << " " << l;
    // Socket 2 left the job at the failure.
    EXPECT_TRUE(device(2).PageErased(SkipPhysical(2, 11), 0));
    host().SetMisComparePolicy(MisComparePolicy::AcceptKeep);
    Finish();
}

TEST_F(JobTest, ProgrammingTheOtpAreaAfterProtectIsReported)
{
    StartJob();
    const auto image = MakeImage(2);
    // The OTP sectors only: no block is in the range.
    ImagePageInfo otp_only = Window(image, Blocks(), kOtpPages);
    EXPECT_EQ(Result(driver().Program(otp_only)), 0);
    EXPECT_EQ(Result(driver().Protect()), 0);
    host().SetMisComparePolicy(MisComparePolicy::Refuse);
    // The same window succeeded before Protect, so only the protection can account for the
    // refusal.
    EXPECT_EQ(Result(driver().Program(otp_only)), 6);
    EXPECT_TRUE(Logged("MT29OTP pages are protected."));
    ASSERT_EQ(host().MisCompares().size(), 1u);
    EXPECT_EQ(host().MisCompares()[0].op, AlgorithmTypes::PROGRAM);
    // All four sockets were protected, so one report carries all four bits.
    EXPECT_EQ(host().MisCompares()[0].socket_mask, 0xF);
    host().SetMisComparePolicy(MisComparePolicy::AcceptKeep);
    Finish();
}

TEST_F(JobTest, OnASixteenBitBusEveryWordKeepsTheImagesByteOrder)
{
    UseBusWidth16();
    UseGeometry(8, 2);
    FactoryBad(1, {3});
    StartJob();
    const auto image = MakeImage(8);
    ImagePageInfo w = Window(image);
    EXPECT_EQ(Result(driver().Erase()), 0);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    EXPECT_EQ(Result(driver().Verify(w)), 0);
    // The range is 8 - 2 = 6 blocks; the reserve is not compared.
    const size_t range_bytes = size_t(Blocks() - BadMax()) * BlockBytes();
    const auto read = ReadBack(2, image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(range_bytes), read.begin()));
    EXPECT_TRUE(host().MisCompares().empty());
    Finish();
    // If writing and reading both swapped the bytes of a word, Verify and ReadBack would still
    // agree. Checking the devices' own contents after the job exposes such a swap.
    ExpectSkipLayout(image, Blocks() - BadMax());
    for (uint32_t i = 0; i < kOtpPages; ++i)
        ASSERT_EQ(device(0).OtpPage(i), ImageOtpPage(image, i));
}

TEST_F(JobTest, BudgetsThatNeedTheFpgaAreRefusedOnTheCpuPath)
{
    UseGeometry(8, 2);
    host().SetFeature("Error bits allowed per chip", 5);
    StartJob();
    // The setting is accepted and logged at start-up; the refusal comes only when Verify is
    // called.
    EXPECT_TRUE(Logged("Error bits allowed per chip=#5"));
    const auto image = MakeImage(1);
    ImagePageInfo w = Window(image);
    // The raw result is kept because Verify is expected to raise and the exception's code and text
    // are checked. The job can still be finished afterwards.
    auto r = driver().Verify(w);
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.exception.code, 552u);
    EXPECT_EQ(r.exception.message, "Error bits allowed per chip not supported on KVI");
    Finish();
}

TEST_F(JobTest, ADieResetAfterEachVerifiedBlockKeepsTheDevicesSelected)
{
    UseGeometry(8, 2);
    FactoryBad(1, {3});
    // reserved3 bit 4: the die is reset after each CPU-verified block.
    host().SetFeature("SFSPCFY: reserved3", 0x10);
    StartJob();
    const auto image = MakeImage(4);
    ImagePageInfo w = Window(image);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    // Tracing starts after Program, so resets sent while programming are not counted.
    nand().EnableTrace(true);
    EXPECT_EQ(Result(driver().Verify(w)), 0);
    // One reset a block, and every block after it read and compared.
    const auto& trace = nand().SocketTrace(0);
    // Only command cycles count, because 0xFF is also an ordinary data byte.
    const auto resets = std::count_if(trace.begin(), trace.end(), [](const sim::NandCycle& c) {
        return c.kind == sim::NandCycle::Kind::Command && c.value == 0xFF;
    });
    // At least one reset for each of the 8 - 2 = 6 blocks in the range; other resets may add to
    // the count.
    EXPECT_GE(resets, static_cast<std::ptrdiff_t>(Blocks() - BadMax()));
    nand().EnableTrace(false);
    // A device left deselected by a reset would return wrong data for the following block, and
    // that would show up here as a report.
    EXPECT_TRUE(host().MisCompares().empty());
    Finish();
}
