// The simulated programmer's short ways (the bus streams of the socket
// windows, the accesses they count later, registers 13-16 filled when read)
// change nothing a job can see: with the cycle trace on, every window cycle
// takes the full model, and the same job leaves the same devices, event log,
// reports, bus time and access counts of the windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/JobFixture.h"
#include "platform/bus/Bus.h"
#include "platform/bus/SimTime.h"

using namespace sim;
using namespace sim::job;

class TracedJobTest : public ModuleJobTest {
protected:
    uint32_t Blocks() const override { return 8; }
    ProgrammerConfig Config() const override
    {
        ProgrammerConfig c = ModuleJobTest::Config();
        ConfigureFpga(c, m_kind);
        return c;
    }

    struct Seen {
        std::vector<std::vector<uint8_t>> pages;
        std::vector<std::string> event_log;
        std::vector<std::string> outcomes; // per operation: result, sockets and reports
        uint64_t accesses = 0, microseconds = 0;
        uint64_t gang_reads = 0, gang_writes = 0, single_reads = 0, compare_writes = 0;
        bool operator==(const Seen&) const = default;
    };

    // The README's job with bad blocks and a failing page program; or
    // without the blank check, with bits flipped on every read of two pages
    // (one within the bit budget, which the CPU's compare counts by
    // registers 13-16, one beyond it).
    Seen RunOnce(FpgaKind kind, bool flips, bool traced)
    {
        m_kind = kind;
        Rebuild(Config());
        spec = JobSpec{};
        spec.window_kind = WindowKind(kind);
        faults = DeviceFaults{};
        faults.bad = {{1, 3}, {2, 5}, {3, 1}};
        if (flips) {
            spec.ops = {Operation::Erase, Operation::Program, Operation::Verify, Operation::Read};
            spec.features = {{"Error bits allowed in one page", 2}};
            faults.flips = {{2, 2, 7, 1}, {3, 4, 0, 3}};
        } else {
            spec.ops = {Operation::Erase, Operation::BlankCheck, Operation::Program, Operation::Verify,
                        Operation::Read,  Operation::Protect};
            faults.fail_program = {{4, 6, 9}};
        }
        if (traced) {
            programmer().nand.EnableTrace(true);
            spec.on_progress = [this](const Progress&) { programmer().nand.ClearTrace(); };
        }
        Fpga& f = fpga();
        const uint64_t accesses = bus().access_count(), microseconds = now_us();
        const uint64_t gang_reads = f.gang_window().reads(), gang_writes = f.gang_window().writes();
        const uint64_t single_reads = f.single_window().reads(), compare_writes = f.compare_data().writes();
        const JobResult r = Run();

        Seen seen;
        for (int socket = 1; socket <= 4; ++socket) {
            for (uint32_t b = 0; b < Blocks(); ++b)
                for (uint32_t p = 0; p < 64; ++p)
                    seen.pages.push_back(Socket(socket).ArrayPage(b, p));
            for (uint32_t i = 0; i < 30; ++i)
                seen.pages.push_back(Socket(socket).OtpPage(i));
        }
        seen.event_log = r.event_log;
        for (const OperationResult& op : r.operations) {
            std::string text = std::string(OperationName(op.op)) + " " + std::to_string(op.value) +
                               (op.failed ? " failed" : "") + " sockets";
            for (Outcome o : op.sockets)
                text += " " + std::to_string(static_cast<int>(o));
            for (const MisCompareRecord& m : op.reports)
                text += " report " + std::to_string(m.socket_mask) + "@" + std::to_string(m.address) + "=" +
                        std::to_string(m.data);
            seen.outcomes.push_back(text);
        }
        seen.accesses = bus().access_count() - accesses;
        seen.microseconds = now_us() - microseconds;
        seen.gang_reads = f.gang_window().reads() - gang_reads;
        seen.gang_writes = f.gang_window().writes() - gang_writes;
        seen.single_reads = f.single_window().reads() - single_reads;
        seen.compare_writes = f.compare_data().writes() - compare_writes;
        return seen;
    }

private:
    FpgaKind m_kind = FpgaKind::Standard;
};

TEST_F(TracedJobTest, TheShortWaysChangeNothingAJobSees)
{
    // The first job of a process sets up module-wide state (with bus
    // accesses of its own) that later jobs find done.
    RunOnce(FpgaKind::Standard, false, false);
    for (FpgaKind kind : {FpgaKind::Standard, FpgaKind::Accelerated, FpgaKind::Velocast})
    for (bool flips : {false, true}) {
        SCOPED_TRACE(static_cast<int>(kind) * 10 + flips);
        const Seen untraced = RunOnce(kind, flips, false);
        const Seen traced = RunOnce(kind, flips, true);
        EXPECT_TRUE(untraced.pages == traced.pages) << "the devices differ";
        EXPECT_EQ(untraced.event_log, traced.event_log);
        EXPECT_EQ(untraced.outcomes, traced.outcomes);
        EXPECT_EQ(untraced.accesses, traced.accesses) << "the bus's time differs";
        EXPECT_EQ(untraced.microseconds, traced.microseconds);
        EXPECT_EQ(untraced.gang_reads, traced.gang_reads);
        EXPECT_EQ(untraced.gang_writes, traced.gang_writes);
        EXPECT_EQ(untraced.single_reads, traced.single_reads);
        EXPECT_EQ(untraced.compare_writes, traced.compare_writes);
        EXPECT_GT(untraced.single_reads, 2 * 7 * 64 * 2176) << "the sockets left were read";
        // The job has failures to report: a failing page program, or flipped
        // bits beyond the budget.
        EXPECT_NE(std::find_if(untraced.outcomes.begin(), untraced.outcomes.end(),
                               [](const std::string& s) { return s.find("report") != std::string::npos; }),
                  untraced.outcomes.end());
    }
}
