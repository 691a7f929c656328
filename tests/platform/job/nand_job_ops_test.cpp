// Whole programming jobs of this load module through the job layer: what
// lands on each simulated device, byte for byte, what the host read back,
// and what the host was told when devices fail.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "support/JobFixture.h"

using namespace sim;
using namespace sim::job;

namespace {

using Row = std::array<Outcome, 4>;
// A Row lists sockets 1 to 4 from left to right, so {P, F, P, P} means that only socket 2 failed.
constexpr Outcome P = Outcome::Pass, F = Outcome::Fail, X = Outcome::NotInJob;

constexpr uint32_t kBlocks = 32;
constexpr uint32_t kPages = 64;
constexpr uint32_t kPageBytes = 2176;
// "Skip Bad Blocks" keeps one block in eight in reserve: 28 logical blocks.
constexpr uint32_t kLogicalBlocks = kBlocks - kBlocks / 8;

std::string Describe(const JobResult& r)
{
    std::string s;
    for (const OperationResult& op : r.operations) {
        s += OperationName(op.op);
        for (Outcome o : op.sockets)
            s += o == Outcome::Pass ? " pass" : o == Outcome::Fail ? " FAIL" : o == Outcome::NotRun ? " not-run" : " -";
        // A raised exception takes precedence, so the result value is shown only for operations
        // that failed without raising.
        if (op.raised)
            s += " raised " + op.exception.describe();
        else if (op.failed)
            s += " result " + std::to_string(op.value);
        s += "\n";
    }
    for (const std::string& p : r.problems)
        s += "problem: " + p + "\n";
    return s;
}

// Joins the event log into one searchable text and ends an entry with a newline only if it has
// none. The empty test comes first because back() on an empty string is undefined.
std::string Log(const JobResult& r)
{
    std::string s;
    for (const std::string& l : r.event_log)
        s += l + (l.empty() || l.back() != '\n' ? "\n" : "");
    return s;
}

} // namespace

// The failure cases further down are lambdas outside the class, so the members they set or call
// are made public here.
class NandJobOpsTest : public ModuleJobTest {
public:
    using ModuleJobTest::faults;
    using ModuleJobTest::spec;
    SimHost& Host() { return host(); }

protected:
    // The physical blocks "Skip Bad Blocks" gives the logical blocks of a
    // socket: its good blocks in order.
    std::vector<uint32_t> SkipPlacement(int socket)
    {
        // The index in the result is the logical block and the value is the physical one. With
        // blocks 5 and 6 bad, logical 4 stays at 4, logical 5 moves to 7 and logical 27 to 29.
        // Callers index up to kLogicalBlocks - 1, so a socket may have at most four bad blocks.
        std::vector<uint32_t> good;
        for (uint32_t b = 0; b < kBlocks; ++b)
            if (!Socket(socket).IsFactoryBad(b))
                good.push_back(b);
        return good;
    }
};

TEST_F(NandJobOpsTest, SkipBadBlocksJobOnFourSocketsHoldsTheImageMappedAroundEachSocketsBadBlocks)
{
    faults.bad = {{1, 3}, {2, 5}, {2, 6}, {3, 1}, {3, 17}, {3, 30}, {4, 31}};
    spec.ops = {Operation::Erase,  Operation::BlankCheck, Operation::Program,
                Operation::Verify, Operation::Read,       Operation::Protect};
    std::map<int, std::vector<uint8_t>> read_back;
    // The data arrives in pieces, each placed at its own offset. The lambda holds read_back by
    // reference, so the map must live until Run returns.
    spec.read_out = [&](int socket, uint64_t offset, const uint8_t* data, size_t bytes) {
        auto& img = read_back[socket];
        // Only the first piece of a socket grows the buffer; later calls keep what is already
        // there. The 0x5A filler makes a range that was never delivered differ from the erased
        // 0xFF expected past the image.
        img.resize(Layout().Size(), 0x5A);
        std::copy(data, data + bytes, img.begin() + static_cast<std::ptrdiff_t>(offset));
    };
    const JobResult r = Run();
    ASSERT_TRUE(r.Passed()) << Describe(r);

    // Factory marks are whole pages of zeros in the first two pages of a bad block. On socket 1,
    // block 3 must read zeros in pages 0 and 1 and 0xFF in pages 2 to 63, which shows that the job
    // neither erased nor programmed it.
    const std::vector<uint8_t> erased(kPageBytes, 0xFF), marked(kPageBytes, 0x00);
    for (int socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        NandDevice& d = Socket(socket);
        const std::vector<uint32_t> good = SkipPlacement(socket);
        // Records which physical blocks hold image data, so that the second loop checks just the
        // remainder.
        std::vector<bool> used(kBlocks, false);
        for (uint32_t l = 0; l < kLogicalBlocks; ++l) {
            used[good[l]] = true;
            for (uint32_t p = 0; p < kPages; ++p)
                ASSERT_EQ(d.ArrayPage(good[l], p), ImagePage(l, p)) << "logical block " << l << " page " << p;
        }
        for (uint32_t b = 0; b < kBlocks; ++b) {
            if (used[b])
                continue;
            // Good blocks past the image stay erased; bad blocks keep their
            // factory marks.
            for (uint32_t p = 0; p < kPages; ++p)
                ASSERT_EQ(d.ArrayPage(b, p), d.IsFactoryBad(b) && p < 2 ? marked : erased)
                    << "block " << b << " page " << p;
        }
        // The image keeps its OTP pages behind the last block, so they are addressed as pages of
        // block 32, one past the highest block index.
        for (uint32_t i = 0; i < 30; ++i)
            ASSERT_EQ(d.OtpPage(i), ImagePage(kBlocks, i)) << "OTP page " << i;
        EXPECT_TRUE(d.OtpProtected());

        // The read image is the programmed one: the image's logical blocks,
        // erased past the scheme's range, and the OTP pages.
        std::vector<uint8_t> expected(Layout().Size());
        Image().Read(0, expected.data(), expected.size());
        // Logical blocks 28 to 31 have no place on the device and read back as erased. At 139264
        // bytes a block, that is the range from 3899392 up to but not including 4456448; the OTP
        // pages behind it keep their image data.
        std::fill(expected.begin() + static_cast<std::ptrdiff_t>(uint64_t(kLogicalBlocks) * kPages * kPageBytes),
                  expected.begin() + static_cast<std::ptrdiff_t>(uint64_t(kBlocks) * kPages * kPageBytes), 0xFF);
        EXPECT_TRUE(read_back[socket] == expected);
    }
    EXPECT_EQ(Log(r).find("Inconsistent Bad Block Info"), std::string::npos);
}

// One injected failure and what the job makes of it.
struct FailureCase {
    const char* name;
    std::function<void(NandJobOpsTest&)> set_up;
    // Runs after the job, with the fixture and the finished result.
    std::function<void(NandJobOpsTest&, const JobResult&)> check;
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class NandJobFailureTest : public NandJobOpsTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(NandJobFailureTest, ReportsTheFailureAndFinishesOrStopsAsTheHostAnswers)
{
    // Faults and job settings have to be in place before Run starts the job.
    GetParam().set_up(*this);
    const JobResult r = Run();
    SCOPED_TRACE(Describe(r));
    // An ASSERT inside a check returns from that lambda alone, so the expectation below is still
    // evaluated. It holds for every case, even where the host accepts the failure and the job goes
    // on.
    GetParam().check(*this, r);
    EXPECT_FALSE(r.Passed());
}

namespace {

// Returns the nth run of an operation, counted from 0. nth is decremented only on a match, because
// && skips the right side otherwise: nth = 1 passes over the first match and returns the second.
// The reference points into r, and a missing operation throws instead of giving a null result.
const OperationResult& Op(const JobResult& r, Operation op, int nth = 0)
{
    for (const OperationResult& o : r.operations)
        if (o.op == op && nth-- == 0)
            return o;
    throw std::logic_error(std::string("no ") + OperationName(op));
}

const FailureCase kFailureCases[] = {
    {"ProgramFailureAccepted",
     [](NandJobOpsTest& t) { t.faults.fail_program = {{2, 4, 3}}; },
     [](NandJobOpsTest&, const JobResult& r) {
         const OperationResult& program = Op(r, Operation::Program);
         // An accepted failure costs only its own socket: the operation as a whole succeeds, and
         // socket 2 is left out of what follows.
         EXPECT_FALSE(program.failed);
         ASSERT_EQ(program.reports.size(), 1u);
         const MisCompareRecord& m = program.reports[0];
         EXPECT_EQ(m.op, AlgorithmTypes::PROGRAM);
         EXPECT_EQ(m.socket_mask, 1u << BitOfSocket(2));
         // An address holds the block above bit 12 and the page below it. The fault is in page 3
         // of block 4, but the report says 0x4004, page 4.
         EXPECT_EQ(m.address, uint64_t(4) << 12 | 4) << "reported at the following page";
         EXPECT_EQ(program.sockets, (Row{P, F, P, P}));
         for (Operation op : {Operation::Verify, Operation::Read, Operation::PowerDown})
             EXPECT_EQ(Op(r, op).sockets, (Row{P, X, P, P})) << OperationName(op);
     }},
    {"ProgramFailureRefused",
     [](NandJobOpsTest& t) {
         t.faults.fail_program = {{2, 4, 3}};
         t.spec.refuse_failures = true;
     },
     [](NandJobOpsTest&, const JobResult& r) {
         const OperationResult& program = Op(r, Operation::Program);
         EXPECT_TRUE(program.failed);
         EXPECT_EQ(program.value, 6);
         ASSERT_EQ(program.reports.size(), 1u);
         EXPECT_EQ(program.reports[0].answer, 0);
         // A refused failure ends the operation for all sockets, including the three whose devices
         // worked. Verify is then skipped, while PowerDown still runs.
         EXPECT_EQ(program.sockets, (Row{F, F, F, F}));
         EXPECT_FALSE(Op(r, Operation::Verify).ran);
         EXPECT_TRUE(Op(r, Operation::PowerDown).ran);
     }},
    {"EraseFailure",
     [](NandJobOpsTest& t) { t.faults.fail_erase = {{3, 7}}; },
     [](NandJobOpsTest&, const JobResult& r) {
         const OperationResult& erase = Op(r, Operation::Erase);
         ASSERT_EQ(erase.reports.size(), 1u);
         EXPECT_EQ(erase.reports[0].op, AlgorithmTypes::ERASE);
         EXPECT_EQ(erase.reports[0].socket_mask, 1u << BitOfSocket(3));
         // An erase concerns a whole block, so the page part is zero: block 7 gives 0x7000.
         EXPECT_EQ(erase.reports[0].address, uint64_t(7) << 12);
         EXPECT_EQ(erase.sockets, (Row{P, P, F, P}));
         EXPECT_EQ(Op(r, Operation::Read).sockets, (Row{P, P, X, P}));
     }},
    {"BitFlipsBeyondThePageLimit",
     [](NandJobOpsTest& t) {
         t.spec.ops = {Operation::Program, Operation::Verify};
         t.spec.features = {{"Error bits allowed in one page", 2}};
         // Socket 1, block 5, page 2 gets three flipped bits against a limit of two, one more than
         // in the passing test at the end.
         t.faults.flips = {{1, 5, 2, 3}};
     },
     [](NandJobOpsTest&, const JobResult& r) {
         const OperationResult& verify = Op(r, Operation::Verify);
         ASSERT_FALSE(verify.reports.empty());
         EXPECT_EQ(verify.reports[0].op, AlgorithmTypes::VERIFY);
         EXPECT_EQ(verify.reports[0].socket_mask, 1u << BitOfSocket(1));
         // The shift drops the page, so only the block of the first report is checked.
         EXPECT_EQ(verify.reports[0].address >> 12, 5u);
         EXPECT_EQ(verify.sockets, (Row{F, P, P, P}));
         EXPECT_NE(Log(r).find("PageErrorBitsAllowed 2"), std::string::npos) << Log(r);
     }},
    {"AbortDuringProgram",
     [](NandJobOpsTest& t) {
         // t refers to the fixture, which outlives the job, so the callback can still use it while
         // Run is working.
         t.spec.on_progress = [&t](const Progress& p) {
             if (p.op == Operation::Program && p.done == 3)
                 t.Host().ScheduleAbort(0);
         };
     },
     [](NandJobOpsTest&, const JobResult& r) {
         const OperationResult& program = Op(r, Operation::Program);
         EXPECT_EQ(program.value, 1);
         EXPECT_EQ(program.sockets, (Row{F, F, F, F}));
         EXPECT_FALSE(Op(r, Operation::Verify).ran);
     }},
    {"OtpProgramAfterProtect",
     [](NandJobOpsTest& t) { t.spec.ops = {Operation::Program, Operation::Protect, Operation::Program}; },
     [](NandJobOpsTest&, const JobResult& r) {
         EXPECT_EQ(Op(r, Operation::Protect).sockets, (Row{P, P, P, P}));
         // Index 1 selects the second Program. The image includes OTP pages, so programming it
         // again after Protect fails on all four sockets.
         const OperationResult& again = Op(r, Operation::Program, 1);
         EXPECT_EQ(again.sockets, (Row{F, F, F, F}));
         ASSERT_FALSE(again.reports.empty());
         EXPECT_EQ(again.reports.back().op, AlgorithmTypes::PROGRAM);
         EXPECT_NE(Log(r).find("MT29OTP pages are protected."), std::string::npos);
     }},
};

} // namespace

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Injected, NandJobFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(NandJobOpsTest, BitFlipsWithinThePageLimitPass)
{
    spec.ops = {Operation::Program, Operation::Verify};
    spec.features = {{"Error bits allowed in one page", 2}};
    // Two flipped bits are exactly the limit, which shows that the limit itself is still allowed.
    faults.flips = {{1, 5, 2, 2}};
    const JobResult r = Run();
    EXPECT_TRUE(r.Passed()) << Describe(r);
}
