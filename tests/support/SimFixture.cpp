/*
 * Puts the process-wide simulator state, which outlives a single test, into a known condition
 * before each test and checks it afterwards. The violation log and fault lists are emptied before
 * the programmer is built, so whatever its construction reports counts against the test.
 */
#include "SimFixture.h"

#include "frame/LM_Phapi.h"
#include "platform/bus/Bus.h"
#include "platform/bus/ViolationLog.h"
#include "platform/kernel/SimKernel.h"

void SimTest::SetUp()
{
    sim::violations().clear();
    sim::bus().clear_faults();
    sim::Kernel::instance().clear_faults();
    sim::Kernel::instance().adopt_current_thread("host");
    Rebuild(Config());
}

void SimTest::TearDown()
{
    // Processes are stopped before the checks, so anything they report while shutting down is
    // still seen.
    sim::Kernel::instance().shutdown();
    EXPECT_TRUE(sim::violations().empty()) << "protocol violations:\n" << sim::violations().text();
    for (const auto& f : sim::bus().faults())
        ADD_FAILURE() << "bus fault: " << f;
    for (const auto& f : sim::Kernel::instance().faults())
        ADD_FAILURE() << "kernel fault: " << f;
}

void SimTest::Rebuild(const sim::ProgrammerConfig& config)
{
    // The old programmer must be gone before the new one is built; assigning directly would
    // construct the second while the first still existed.
    m_programmer.reset();
    m_programmer = std::make_unique<sim::SimProgrammer>(config);
}

// The address passed belongs to the current programmer, which Rebuild() destroys, so register
// after the last rebuild.
void SimTest::RegisterHost() { LM_Phapi::LMRegisterAPI(&host()); }

void SimTest::AcceptViolations() { sim::violations().clear(); }
void SimTest::AcceptBusFaults() { sim::bus().clear_faults(); }
void SimTest::AcceptKernelFaults() { sim::Kernel::instance().clear_faults(); }
