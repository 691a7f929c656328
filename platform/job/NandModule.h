// The load module this project builds, as a job on the simulated programmer
// loads it, and its device records sized for a smaller simulated device.
//
//   sim::ProgrammerConfig config;
//   sim::job::SizeDevice(config, 32);   // 32-block devices and records
//   sim::SimProgrammer programmer(config);
//   auto r = sim::job::RunJob(programmer, sim::job::NandModule(), spec);
//
// This is the one part of the simulated programmer that knows the module
// under test: the device records are the module's own static records.
#pragma once

#include <cstdint>

#include "platform/SimProgrammer.h"
#include "platform/job/Job.h"

namespace sim::job {

ModuleEntry NandModule();

constexpr uint32_t kDeviceBlocks = 2048;

// Gives the simulated devices `blocks` blocks (1 to 2048; otherwise
// std::invalid_argument) and rewrites the module's device records to match:
// the block count of the geometry, the sector groups (the OTP pages right
// after the blocks), the number of sectors, the OTP pages' host sectors, and
// at most one bad block in eight allowed. The records stay so until the
// process ends or they are set again (the module test fixture restores them
// after each test).
void SizeDevice(ProgrammerConfig& config, uint32_t blocks);

} // namespace sim::job
