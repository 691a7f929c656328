// The job of the job command on each kind of programmer FPGA (its --fpga):
// the CPU-driven path, the page state machine, and the Velocast stream with
// the host's stream windows leave the same devices, byte for byte.
#include <gtest/gtest.h>

#include <vector>

#include "support/JobFixture.h"
#include "platform/bus/ViolationLog.h"

using namespace sim;
using namespace sim::job;

// Runs the same job once per FPGA kind, with the same bad blocks, and holds the contents of the
// four devices against each other. Use rebuilds the simulated programmer for a kind, and Devices
// then collects the array and OTP pages of sockets 1 to 4 in a fixed order. The Standard run has
// to come first, because its pages are the reference for the other two. Program counts and mass
// storage reports show that each kind really took its own data path.
class NandJobFpgaTest : public ModuleJobTest {
protected:
    ProgrammerConfig Config() const override
    {
        ProgrammerConfig c = ModuleJobTest::Config();
        ConfigureFpga(c, m_kind);
        return c;
    }
    void Use(FpgaKind kind)
    {
        // Config reads m_kind, so the kind must be stored before Rebuild is given its result.
        m_kind = kind;
        Rebuild(Config());
        spec.window_kind = WindowKind(kind);
    }
    std::vector<std::vector<uint8_t>> Devices()
    {
        std::vector<std::vector<uint8_t>> pages;
        for (int socket = 1; socket <= 4; ++socket) {
            for (uint32_t b = 0; b < Blocks(); ++b)
                for (uint32_t p = 0; p < 64; ++p)
                    pages.push_back(Socket(socket).ArrayPage(b, p));
            for (uint32_t i = 0; i < 30; ++i)
                pages.push_back(Socket(socket).OtpPage(i));
        }
        return pages;
    }

private:
    FpgaKind m_kind = FpgaKind::Standard;
};

TEST_F(NandJobFpgaTest, EveryFpgaKindLeavesTheSameDevices)
{
    std::vector<std::vector<uint8_t>> standard;
    for (FpgaKind kind : {FpgaKind::Standard, FpgaKind::Accelerated, FpgaKind::Velocast}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Use(kind);
        faults.bad = {{1, 3}, {2, 5}, {2, 6}, {3, 1}, {3, 17}, {4, 31}};
        spec.ops = {Operation::Erase, Operation::BlankCheck, Operation::Program, Operation::Verify,
                    Operation::Read, Operation::Protect};
        const JobResult r = Run();
        EXPECT_TRUE(r.Passed());
        const auto& counts = programmer().state_machine.Count();
        if (kind == FpgaKind::Standard) {
            standard = Devices();
            EXPECT_EQ(counts.programs, 0u);
        } else {
            EXPECT_TRUE(Devices() == standard) << "the devices differ from the standard FPGA's";
            EXPECT_GT(counts.programs, 0u);
        }
        // Holds in both directions: Standard and Accelerated must leave no reports, Velocast at
        // least one.
        EXPECT_EQ(programmer().mass_storage.Reports().empty(), kind != FpgaKind::Velocast)
            << "only the Velocast FPGA streams the image";
        EXPECT_TRUE(sim::violations().empty()) << sim::violations().text();
    }
}
