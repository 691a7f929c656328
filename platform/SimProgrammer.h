// One simulated programmer: the FPGA (with the page RAM, timer and host
// windows), the memory controller and the host, on the global bus, in a
// known state. Construct one per test (the test fixture in tests/support does);
// its parts detach from the bus when it is destroyed.
//
// The four NAND sockets (`nand`, platform/nand/NandSockets.h) are attached
// to the FPGA's host windows and follow the host's supplies and pins. The
// page state machine (platform/fpga/PageStateMachine.h) drives the same
// sockets from page D; the mass-storage engine (platform/fpga/MassStorage.h)
// streams the host's image into the Velocast page RAM and answers the host's
// MassStorageCtrl. Both are there on every FPGA; the state machine only
// accepts work on the accelerated and Velocast kinds.
#pragma once

#include <cstdint>

#include "platform/fpga/Fpga.h"
#include "platform/fpga/MassStorage.h"
#include "platform/fpga/MemoryController.h"
#include "platform/fpga/PageStateMachine.h"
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
    PageStateMachine state_machine; // page D's state machine over `nand`
    MassStorageEngine mass_storage; // the Velocast stream into the page RAM
};

} // namespace sim
