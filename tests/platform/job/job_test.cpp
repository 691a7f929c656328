// The job layer against a small stand-in module: the host's windows per
// operation, the read of each socket, the sequence of operations, and what
// becomes of the sockets when the host accepts or refuses a failure.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "include/FlashAlg64.h"
#include "include/HwReg.h"
#include "platform/job/Job.h"
#include "support/FakeModule.h"
#include "support/ModuleRecord.h"
#include "support/SimFixture.h"

using namespace sim;
using namespace sim::job;

namespace {

// 8 sectors of 32 bytes, then 3 sectors of 16 bytes: 304 image bytes.
DEVPARMS g_parms = [] {
    DEVPARMS p{};
    p.data_width = 8;
    return p;
}();
DEVSECTORGROUPS g_groups[] = {{0, 32, 8}, {256, 16, 3}, {0, 0, 0}};
constexpr size_t kImageBytes = 304;

struct WindowSeen {
    std::string op;
    uint32_t first_blk, num_blks;
    uint64_t offset, offset64;
    uint32_t kind;
    std::vector<uint8_t> data;
    int read_dut; // register 6 bits 8-9
};

// Programs into one device image shared by all sockets; reads it back with
// the read DUT's index added to each byte, so that a test sees which socket
// the host selected. Each operation may be given a behaviour that returns
// its result (and may report a failure or raise through the host).
class FakeAlgorithm final : public FlashAlg64 {
public:
    FakeAlgorithm() : FlashAlg64(&g_parms, nullptr, nullptr, g_groups, nullptr, ALGO_TYPE_FLASH_PAGED) {}

    FlashProgAPI* host() const { return m_flashapi_p; }
    std::vector<std::string> calls;
    std::vector<uint8_t> active; // socket-number mask at each call
    std::vector<WindowSeen> windows;
    std::map<std::string, std::function<int()>> behaviour;
    std::vector<uint8_t> device = std::vector<uint8_t>(kImageBytes, 0xFF);

    void Initialize() override { Do("initialize", 0); }
    void PowerUp() override { Do("power-up", 0); }
    void PowerDown() override { Do("power-down", 0); }
    int IDCheck() override { return Do("identify", 1); }
    int Erase() override { return Do("erase", 0); }
    int BlankCheck() override { return Do("blank", 0); }
    int Protect() override { return Do("protect", 0); }
    int Program(ImagePageInfo& w) override
    {
        Seen("program", w);
        std::copy(w.beg_data_p, w.end_data_p + 1, device.begin() + static_cast<std::ptrdiff_t>(w.img_offset_64));
        return Do("program", 0);
    }
    int Verify(ImagePageInfo& w) override
    {
        Seen("verify", w);
        return Do("verify", 0);
    }
    int Read(ImagePageInfo& w) override
    {
        Seen("read", w);
        const int dut = windows.back().read_dut;
        for (uint8_t* p = w.beg_data_p; p <= w.end_data_p; ++p)
            *p = static_cast<uint8_t>(device[w.img_offset_64 + static_cast<uint64_t>(p - w.beg_data_p)] + dut);
        return Do("read", 0);
    }

private:
    int Do(const std::string& op, int result)
    {
        calls.push_back(op);
        uint8_t mask = 0;
        for (int socket = 1; socket <= 4; ++socket)
            if (host()->SocketStateGet(socket) == 1)
                mask |= static_cast<uint8_t>(1u << (socket - 1));
        active.push_back(mask);
        auto b = behaviour.find(op);
        return b == behaviour.end() ? result : b->second();
    }
    void Seen(const char* op, const ImagePageInfo& w)
    {
        const int dut = (Reg16(host()->FPGARegPtrGet(6)).read() >> 8) & 3;
        windows.push_back({op, w.first_blk, w.num_blks, (uint64_t(w.img_offset_hi) << 32) | w.img_offset_lo,
                           w.img_offset_64, w.data_kind, std::vector<uint8_t>(w.beg_data_p, w.end_data_p + 1), dut});
    }
};

FakeAlgorithm g_fake;
FakeAlgorithm* const fake = &g_fake;

void fake_module_main() { test::ServeAsModule(g_fake); }

const auto kRecord = test::ModuleRecord("OSE_LM_MAIN_NAME=0FA4E000\n"
                                        "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
                                        "OSE_LM_MAIN_PRIORITY=20\n");

std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + 1);
    return v;
}

} // namespace

class JobLayerTest : public SimTest {
protected:
    JobResult Run()
    {
        spec.image = &image;
        return RunJob(programmer(), {kRecord.data(), kRecord.size(), fake_module_main}, spec);
    }
    void On(const std::string& op, std::function<int()> b) { fake->behaviour[op] = std::move(b); }

    BytesImage image{Pattern(200)}; // shorter than the device: padded with 0xFF
    JobSpec spec;
};

TEST_F(JobLayerTest, RunsTheOperationsInAProgrammersOrderWithWindowsOverTheImage)
{
    spec.window_sectors = 3;
    spec.ops = {Operation::Erase, Operation::BlankCheck, Operation::Program, Operation::Verify, Operation::Protect};
    spec.features = {{"Skip Free Pages", 1}};
    spec.text_features = {{"Partition name", "boot"}};
    JobResult r = Run();
    ASSERT_TRUE(r.loaded);
    EXPECT_TRUE(r.Passed());
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"initialize", "power-up", "identify", "erase", "blank", "program",
                                                     "program", "program", "program", "verify", "verify", "verify",
                                                     "verify", "protect", "power-down"}));

    // The host set itself up from the algorithm's sectors and the job.
    EXPECT_EQ(host().SectorCount(), 11u);
    EXPECT_STREQ(host().JobParamTextGet(18), "200");
    uint32_t v = 0;
    EXPECT_TRUE(host().SFValueGet("Bad block handling type", &v));
    EXPECT_EQ(v, 1u);
    EXPECT_TRUE(host().SFValueGet("Skip Free Pages", &v));
    const char* text = nullptr;
    EXPECT_TRUE(host().SFTextGet("Partition name", &text));
    EXPECT_STREQ(text, "boot");

    // Runs of at most three sectors of one group, in order, each window the
    // image bytes of its sectors (padded past the image's 200 bytes).
    struct Expected {
        uint32_t first, count;
        uint64_t offset;
        size_t bytes;
    };
    const Expected expected[] = {{0, 3, 0, 96}, {3, 3, 96, 96}, {6, 2, 192, 64}, {8, 3, 256, 48}};
    ASSERT_EQ(fake->windows.size(), 8u);
    std::vector<uint8_t> padded = Pattern(200);
    padded.resize(kImageBytes, 0xFF);
    for (size_t i = 0; i < 8; ++i) {
        const WindowSeen& w = fake->windows[i];
        const Expected& e = expected[i % 4];
        SCOPED_TRACE(i);
        EXPECT_EQ(w.op, i < 4 ? "program" : "verify");
        EXPECT_EQ(w.first_blk, e.first);
        EXPECT_EQ(w.num_blks, e.count);
        EXPECT_EQ(w.offset, e.offset);
        EXPECT_EQ(w.offset64, e.offset);
        EXPECT_EQ(w.kind, uint32_t(IMG_KIND_BUFFER));
        EXPECT_EQ(w.data, std::vector<uint8_t>(padded.begin() + static_cast<std::ptrdiff_t>(e.offset),
                                               padded.begin() + static_cast<std::ptrdiff_t>(e.offset + e.bytes)));
    }
    EXPECT_EQ(fake->device, padded);
    EXPECT_EQ(host().CheckNoLeaks(), true);
}

TEST_F(JobLayerTest, ReadsEachSocketOfTheJobThroughItsOwnReadSocket)
{
    spec.ops = {Operation::Program, Operation::Read};
    spec.sockets = 0b1011; // sockets 1, 2 and 4
    std::map<int, std::vector<uint8_t>> read_back;
    spec.read_out = [&](int socket, uint64_t offset, const uint8_t* data, size_t bytes) {
        auto& img = read_back[socket];
        img.resize(kImageBytes, 0);
        std::copy(data, data + bytes, img.begin() + static_cast<std::ptrdiff_t>(offset));
    };
    JobResult r = Run();
    EXPECT_TRUE(r.Passed());

    // Every read window starts erased, and is read with the socket's index
    // (4 − socket) as the FPGA's read DUT.
    std::vector<int> duts;
    for (const WindowSeen& w : fake->windows)
        if (w.op == "read") {
            EXPECT_EQ(w.data, std::vector<uint8_t>(w.data.size(), 0xFF));
            if (duts.empty() || duts.back() != w.read_dut)
                duts.push_back(w.read_dut);
        }
    EXPECT_EQ(duts, (std::vector<int>{3, 2, 0}));
    ASSERT_EQ(read_back.size(), 3u);
    std::vector<uint8_t> padded = Pattern(200);
    padded.resize(kImageBytes, 0xFF);
    for (int socket : {1, 2, 4}) {
        std::vector<uint8_t> expected = padded;
        for (uint8_t& b : expected)
            b = static_cast<uint8_t>(b + (4 - socket));
        EXPECT_EQ(read_back[socket], expected) << "socket " << socket;
    }
    for (int socket = 1; socket <= 4; ++socket)
        EXPECT_EQ(r.Cell(Operation::Read, socket), socket == 3 ? Outcome::NotInJob : Outcome::Pass);
    EXPECT_EQ(fake->active.front(), 0b1011) << "the job's sockets are active from the start";
}

// One failure report of socket 2 during program, as the engine makes one.
int ReportSocket2()
{
    return fake->host()->MisCompareReport(AlgorithmTypes::PROGRAM, 1u << 2, 0x5003, 0xE0) ? 0 : 6;
}

TEST_F(JobLayerTest, AnAcceptedFailureTakesTheSocketOutAndTheOthersFinish)
{
    On("program", ReportSocket2);
    JobResult r = Run();
    EXPECT_FALSE(r.Passed());
    EXPECT_TRUE(r.disconnected);

    const OperationResult* program = r.Find(Operation::Program);
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->failed);
    ASSERT_FALSE(program->reports.empty());
    EXPECT_EQ(program->reports[0].address, 0x5003u);
    EXPECT_EQ(program->reports[0].answer, 1);
    EXPECT_EQ(program->sockets, (std::array<Outcome, 4>{Outcome::Pass, Outcome::Fail, Outcome::Pass, Outcome::Pass}));
    // Socket 2 is off for every later operation; the others pass them.
    for (Operation op : {Operation::Verify, Operation::Read, Operation::PowerDown})
        EXPECT_EQ(r.Find(op)->sockets,
                  (std::array<Outcome, 4>{Outcome::Pass, Outcome::NotInJob, Outcome::Pass, Outcome::Pass}))
            << OperationName(op);
    size_t verify_call = 0;
    while (fake->calls[verify_call] != "verify")
        ++verify_call;
    EXPECT_EQ(fake->active[verify_call], 0b1101);
}

TEST_F(JobLayerTest, ARefusedFailureEndsTheJobButPowersDown)
{
    spec.refuse_failures = true;
    On("program", ReportSocket2);
    JobResult r = Run();
    EXPECT_FALSE(r.Passed());
    const OperationResult* program = r.Find(Operation::Program);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->failed);
    EXPECT_EQ(program->value, 6);
    EXPECT_EQ(program->reports.at(0).answer, 0);
    // The job could not finish on any socket.
    EXPECT_EQ(program->sockets, (std::array<Outcome, 4>{Outcome::Fail, Outcome::Fail, Outcome::Fail, Outcome::Fail}));
    EXPECT_FALSE(r.Find(Operation::Verify)->ran);
    EXPECT_FALSE(r.Find(Operation::Read)->ran);
    // Power-down still covers every socket: a refused failure switches none
    // off.
    EXPECT_EQ(r.Find(Operation::PowerDown)->sockets,
              (std::array<Outcome, 4>{Outcome::Pass, Outcome::Pass, Outcome::Pass, Outcome::Pass}));
    EXPECT_EQ(fake->active.back(), 0b1111);
    EXPECT_EQ(fake->calls.back(), "power-down");
    EXPECT_EQ(std::count(fake->calls.begin(), fake->calls.end(), "program"), 1) << "no window after the failing one";
}

TEST_F(JobLayerTest, ARaisedErrorFailsEverySocketOfTheOperation)
{
    spec.sockets = 0b0110;
    On("erase", [] {
        fake->host()->ExceptionThrow(553, 12, "..\\stdnand", "No Enough Memory!");
        return 0;
    });
    JobResult r = Run();
    EXPECT_FALSE(r.Passed());
    const OperationResult* erase = r.Find(Operation::Erase);
    ASSERT_NE(erase, nullptr);
    EXPECT_TRUE(erase->raised);
    EXPECT_EQ(erase->exception.code, 553u);
    EXPECT_EQ(erase->exception.message, "No Enough Memory!");
    EXPECT_EQ(erase->sockets, (std::array<Outcome, 4>{Outcome::NotInJob, Outcome::Fail, Outcome::Fail, Outcome::NotInJob}));
    EXPECT_EQ(r.Find(Operation::BlankCheck)->sockets,
              (std::array<Outcome, 4>{Outcome::NotInJob, Outcome::NotInJob, Outcome::NotInJob, Outcome::NotInJob}));
    EXPECT_TRUE(r.Find(Operation::PowerDown)->ran);
}

TEST_F(JobLayerTest, AFailedIdentificationEndsTheJob)
{
    On("identify", [] { return 0; });
    JobResult r = Run();
    // Identification answers 0 for a failure: every socket fails it and the
    // job goes no further.
    EXPECT_TRUE(r.Find(Operation::Identify)->failed);
    EXPECT_FALSE(r.Find(Operation::Erase)->ran);
    EXPECT_FALSE(r.Passed());
}

TEST_F(JobLayerTest, AnAbortEndsTheJob)
{
    On("verify", [] { return 1; });
    JobResult r = Run();
    EXPECT_TRUE(r.Find(Operation::Verify)->failed);
    EXPECT_EQ(r.Find(Operation::Verify)->value, 1);
    EXPECT_FALSE(r.Find(Operation::Read)->ran);
    EXPECT_FALSE(r.Passed());
}
