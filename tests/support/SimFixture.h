// Test fixture: a simulated programmer in a known state.
//
//   class MyTest : public SimTest {};                 // defaults below
//   TEST_F(MyTest, Something) { host().SetFeature("...", 1); ... }
//
// Each test gets a fresh SimProgrammer (FPGA, memory controller, host) on the
// global bus: a standard FPGA (version 0x0100, revision 0), board type 1 with
// 8 wait states, four sockets active (FPGA register 6 bits 12-15). Another
// state: override Config() in a derived fixture, or call Rebuild(config)
// at the start of the test.
//
// RegisterHost() hands the host to the frame (LM_Phapi::LMRegisterAPI), as
// the module does at signal 3; tests that load a module through
// sim::HostDriver get that from the module itself.
//
// At the end of every test the fixture stops every process the kernel
// started, then expects an empty protocol-violation log, no bus fault and no
// kernel fault. A test that provokes one on purpose checks it and calls
// AcceptViolations() / AcceptBusFaults() / AcceptKernelFaults().
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/SimProgrammer.h"

class SimTest : public ::testing::Test {
protected:
    virtual sim::ProgrammerConfig Config() const { return {}; }

    void SetUp() override;
    void TearDown() override;

    void Rebuild(const sim::ProgrammerConfig& config);
    void RegisterHost();

    sim::SimProgrammer& programmer() { return *m_programmer; }
    sim::SimHost& host() { return m_programmer->host; }
    sim::Fpga& fpga() { return m_programmer->fpga; }
    sim::MemoryController& memctl() { return m_programmer->memctl; }

    // The log, the bus faults or the kernel faults seen so far were
    // expected: clear them.
    void AcceptViolations();
    void AcceptBusFaults();
    void AcceptKernelFaults();

private:
    std::unique_ptr<sim::SimProgrammer> m_programmer;
};
