// Whole jobs on the Velocast stream: the FPGA loads the host's image stream
// into its page RAM and the state machine programs and verifies each page
// from there.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "include/Kernel.h"
#include "support/EngineFixture.h"
#include "support/TestSchemes.h"
#include "platform/bus/ViolationLog.h"

namespace {
using sim::MisComparePolicy;
constexpr uint16_t kVelocast = 0xF117;

// Builds page 1 of every block per socket, and refuses to build it into any
// window but the host's stream.
class RefusingGeneratedScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~RefusingGeneratedScheme() override { kern::dbg_printf("RefusingGeneratedScheme: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<RefusingGeneratedScheme>(p); }
    static constexpr uint32_t kId = 9109;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override
    {
        BBMgr_Skip::PageDataGet(blk, page, mode, data_p, ipi);
        if (page != TestSchemes::kGeneratedPage)
            return;
        if (ipi.data_kind != IMG_KIND_VELOCAST)
            m_flash_prog_api_p->ExceptionThrow(40, __LINE__, "..\\RefusingGeneratedScheme", nullptr);
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = const_cast<unsigned char*>(TestSchemes::GeneratedPage(s).data());
    }
};

} // namespace

namespace refusing_generated_scheme {
BB_SCHEME_REGISTER("Test refusing generated page", RefusingGeneratedScheme::kId, "..\\RefusingGeneratedScheme",
                   RefusingGeneratedScheme::Construct);
}

class VelocastJobTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        UseFpga(kVelocast, 2);
    }
    uint64_t StreamBytes() { return uint64_t{Blocks()} * BlockBytes(); }
    // The host streams the image's blocks (the OTP pages are not in it).
    ImagePageInfo StreamWindow(const std::vector<uint8_t>& image)
    {
        host().SetImage(image);
        return host().MakeWindow(0, static_cast<uint32_t>(StreamBytes()), 0, Blocks(), IMG_KIND_VELOCAST);
    }
    sim::MassStorageEngine& Stream() { return programmer().mass_storage; }
    const sim::PageStateMachine::Counters& Machine() { return programmer().state_machine.Count(); }
    static bool Untouched(const ImagePageInfo& w)
    {
        for (const uint8_t* p = w.beg_data_p; p <= w.end_data_p; ++p)
            if (*p)
                return false;
        return true;
    }
};

TEST_F(VelocastJobTest, AStreamJobLeavesTheStreamImageOnEverySocket)
{
    SetUpBadBlocks();
    StartJob();
    const auto image = MakeImage(7);
    ImagePageInfo w = StreamWindow(image);
    EXPECT_EQ(Result(driver().Erase()), 0);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    const uint32_t logical = Blocks() - BadMax();
    EXPECT_EQ(Machine().programs, uint64_t{logical} * PagesPerBlock());
    // The first pass streams the whole window, past the scheme's range.
    EXPECT_EQ(Stream().HighestPosition(), StreamBytes());
    EXPECT_EQ(DebugCount("StdNand::Program_VC() blk 28 to 31 - Calc CRC\n"), 1u);
    EXPECT_EQ(Result(driver().Verify(w)), 0);
    EXPECT_EQ(Machine().compares, uint64_t{logical} * PagesPerBlock());
    EXPECT_EQ(DebugCount("- Calc CRC\n"), 1u) << "the second pass is not in full-stream mode";
    ExpectNoReports();
    EXPECT_TRUE(Untouched(w)) << "nothing is copied into the host's window";
    // Each pass seeks to the window's start and reports the units it loaded
    // beyond the 16 the seek preloaded.
    EXPECT_EQ(Stream().Seeks(), (std::vector<uint64_t>{0, 0}));
    EXPECT_EQ(Stream().Reports(), (std::vector<uint64_t>{StreamBytes() - 0x2000,
                                                         uint64_t{logical} * BlockBytes() - 0x2000}));
    Finish();
    ExpectSkipLayout(image, logical);
    EXPECT_EQ(fpga().mass_storage(0xFA800218u).value() & (1u << 23), 0u) << "wrap mode off after the passes";
    ExpectNoViolations();
}

// Blocks the scheme takes out of the job are streamed through, so every
// programmed page comes from its own place in the stream.
TEST_F(VelocastJobTest, BlocksTheSchemeDeselectsKeepTheStreamInStep)
{
    SetUpBadBlocks();
    TestSchemes::DeselectBlocks() = {0, 2, 5, 6, 27};
    host().SetFeature("Bad block handling type", TestSchemes::kDeselectingScheme);
    StartJob();
    const auto image = MakeImage(11);
    ImagePageInfo w = StreamWindow(image);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    EXPECT_EQ(Result(driver().Verify(w)), 0);
    ExpectNoReports();
    const uint32_t logical = Blocks() - BadMax();
    for (int s = 0; s < 4; ++s)
        for (uint32_t l = 0; l < logical; ++l) {
            SCOPED_TRACE(testing::Message() << "socket index " << s << " logical block " << l);
            const uint32_t phys = SkipPhysical(s, l);
            const bool out = TestSchemes::DeselectBlocks().count(l) != 0;
            for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                if (out) {
                    ASSERT_TRUE(device(s).PageErased(phys, p)) << "page " << p;
                } else {
                    ASSERT_EQ(device(s).ArrayPage(phys, p), ImagePage(image, l, p)) << "page " << p;
                }
            }
        }
    EXPECT_EQ(Machine().programs, uint64_t{logical - 5} * PagesPerBlock());
    TestSchemes::DeselectBlocks().clear();
    Finish();
    ExpectNoViolations();
}

// In full-stream mode a refused failure lets the stream run to its end, and
// the pass fails; a later pass over the same window stops at the refusal.
TEST_F(VelocastJobTest, ARefusedFailureFailsThePassWhateverTheStreamMode)
{
    StartJob();
    const auto image = MakeImage(5);
    ImagePageInfo w = StreamWindow(image);
    device(2).FailProgram(2, 7);
    host().SetMisComparePolicy(MisComparePolicy::Refuse);
    EXPECT_EQ(Result(driver().Program(w)), 6);
    ASSERT_EQ(host().MisCompares().size(), 1u);
    EXPECT_EQ(host().MisCompares()[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(host().MisCompares()[0].socket_mask, 0x44);
    EXPECT_EQ(host().MisCompares()[0].address, 2u << 12 | 7);
    EXPECT_EQ(Stream().HighestPosition(), StreamBytes());
    EXPECT_EQ(device(0).ArrayPage(Blocks() - BadMax() - 1, 63), ImagePage(image, Blocks() - BadMax() - 1, 63))
        << "the pass went on programming to the end of its range";

    const uint64_t before = Stream().StreamPosition();
    EXPECT_EQ(Result(driver().Program(w)), 6);
    EXPECT_EQ(host().MisCompares().size(), 2u);
    EXPECT_LT(Stream().StreamPosition(), 4 * BlockBytes()) << "the second pass stops in block 2";
    EXPECT_LT(Stream().StreamPosition(), before);
    EXPECT_EQ(DebugCount("- Calc CRC\n"), 1u);
    host().SetMisComparePolicy(MisComparePolicy::AcceptKeep);
    Finish();
    ExpectNoViolations();
}

TEST_F(VelocastJobTest, PagesTheStreamCannotDeliverAreRefused)
{
    struct Case {
        const char* what;
        uint32_t scheme;
        uint32_t code;
        const char* message;
        const char* debug;
    } cases[] = {
        {"a page pointer off its stream position", TestSchemes::kMisplacedScheme, 553, "buf_p != data_pp[0]",
         "This special BBM might can't run with VC\n"},
        {"a page the scheme builds per socket", TestSchemes::kGeneratedPageScheme, 552,
         "VC not compatible with this BBM\n", "blk_idx = #0 page_idx = #1 i = 0x880\n"},
        // The pseudo page is returned to the host all the same.
        {"a scheme that raises while it builds its page", RefusingGeneratedScheme::kId, 40, "",
         "blk_idx = #0 page_idx = #1 i = 0x880\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseGeometry(8, 2);
        host().SetFeature("Bad block handling type", c.scheme);
        StartJob();
        const auto image = MakeImage(1);
        ImagePageInfo w = StreamWindow(image);
        const sim::OpResult r = driver().Program(w);
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.exception.code, c.code);
        EXPECT_EQ(r.exception.message, c.message);
        EXPECT_GE(DebugCount(c.debug), 1u);
        Finish();
        ExpectNoViolations();
    }
}

TEST_F(VelocastJobTest, AStreamThatCannotBePositionedIsRaised)
{
    StartJob();
    const auto image = MakeImage(1);
    ImagePageInfo w = StreamWindow(image);
    host().SetStreamOpen(false);
    sim::OpResult r = driver().Program(w);
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.exception.code, 552u);
    EXPECT_FALSE(r.exception.has_message);

    host().SetStreamOpen(true);
    ImagePageInfo beyond = host().MakeWindow(image.size() + 0x1000, static_cast<uint32_t>(StreamBytes()), 0,
                                             Blocks(), IMG_KIND_VELOCAST);
    r = driver().Program(beyond);
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.exception.code, 689u);
    Finish();
}

// A reset that fails before the stream pass does not keep the pass from
// asking for a pending abort; the failed reset at its end decides the result.
TEST_F(VelocastJobTest, AFailedResetBeforeThePassStillTakesThePendingAbort)
{
    StartJob();
    const auto image = MakeImage(2);
    ImagePageInfo w = StreamWindow(image);
    device(1).SetStuckBusy(true);
    host().SetMisComparePolicy(MisComparePolicy::Refuse);
    host().ScheduleAbort(0);
    const uint64_t polls = host().SysEvtChkCount();
    EXPECT_EQ(Result(driver().Verify(w)), 6);
    EXPECT_EQ(host().SysEvtChkCount(), polls + 1);
    EXPECT_EQ(Machine().compares, 0u);
    device(1).SetStuckBusy(false);
    host().CancelAbort();
    host().SetMisComparePolicy(MisComparePolicy::AcceptKeep);
    Finish();
}

// "Disable Velocast" leaves the stream alone: the host is told the stream is
// not available and a buffer window runs on the state machine.
TEST_F(VelocastJobTest, DisableVelocastFallsBackToTheStateMachine)
{
    host().SetFeature("Disable Velocast", 1);
    SetUpBadBlocks();
    StartJob();
    EXPECT_FALSE(engine()->IsSupported(AlgorithmTypes::ALG_SUPPORT_VELOCAST, nullptr));
    EXPECT_TRUE(Logged("Disable VC as special feature disabled it\n"));
    const auto image = MakeImage(3);
    ImagePageInfo w = Window(image);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    EXPECT_EQ(Result(driver().Verify(w)), 0);
    EXPECT_EQ(Machine().programs, uint64_t{Blocks() - BadMax()} * PagesPerBlock());
    EXPECT_TRUE(host().CallsOf("MassStorageCtrl").empty());
    ExpectNoReports();
    Finish();
    ExpectSkipLayout(image, Blocks() - BadMax());
    ExpectNoViolations();
}
