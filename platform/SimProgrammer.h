// One simulated programmer: the FPGA (with the page RAM, timer and host
// windows), the memory controller and the host, on the global bus, in a
// known state. Construct one per test (the test fixture in tests/support does);
// its parts detach from the bus when it is destroyed.
//
// The four NAND sockets (`nand`, platform/nand/NandSockets.h) are attached
// to the FPGA's host windows and follow the host's supplies and pins. Later
// device models attach to `fpga` (register hooks, page-RAM observers) and to
// `host` (SetMassStorageHandler); see platform/fpga/Fpga.h.
#pragma once

#include <cstdint>

#include "platform/fpga/Fpga.h"
#include "platform/fpga/MemoryController.h"
#include "platform/host/SimHost.h"
#include "platform/nand/NandSockets.h"

namespace sim {

struct ProgrammerConfig {
    uint16_t fpga_version = 0x0100; // a standard FPGA
    uint8_t fpga_revision = 0;
    uint16_t fpga_capabilities = 0; // register 5's read-only bits
    int board_type = 1;             // 1: FPGA on chip select 3, 2: on 0, 0: unknown
    uint32_t wait_states = 8;       // of the FPGA chip select
    uint8_t active_dut_mask = 0xF;  // register 6 bits 12-15: four sockets active
    // The NAND device in each socket (the device this algorithm programs
    // unless a test builds a smaller one).
    NandGeometry nand_geometry = NandGeometry::Standard();
    NandTiming nand_timing = {};
};

class SimProgrammer {
public:
    explicit SimProgrammer(const ProgrammerConfig& config = {});

    Fpga fpga;
    MemoryController memctl;
    SimHost host;
    NandSockets nand;
};

} // namespace sim
