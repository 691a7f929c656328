// The processor's memory controller, behind the internal register base that
// special register 638 gives (sim::kImmrBase): base registers BRn at
// 0x100 + 8n and option registers ORn at 0x104 + 8n, n = 0..7. The FPGA's
// chip select is recognised by base address 0xFA400000 in the upper 12 bits
// of BR3 (board type 1) or BR0 (board type 2); its wait states are bits 4-7
// of the matching option register.
#pragma once

#include <cstdint>

#include "platform/SimAddresses.h"
#include "platform/bus/RegisterBlock.h"

namespace sim {

class MemoryController {
public:
    static constexpr uint32_t kFpgaChipSelectBase = 0xFA400000u;

    explicit MemoryController(Bus& bus = sim::bus());

    Register& br(int n);
    Register& option(int n);

    // Board type 1: the FPGA on chip select 3; 2: on chip select 0; any other
    // value: on neither. `wait_states` (0-15) goes into bits 4-7 of the FPGA's
    // option register; `patch_bit` sets its bit 0x8000.
    void configure(int board_type, uint32_t wait_states, bool patch_bit = false);
    // The FPGA chip select's wait states as they stand (0 for a board of type 0).
    uint32_t fpga_wait_states();
    int board_type() const { return m_board_type; }

private:
    RegisterBlock m_block;
    int m_board_type = 0;
};

} // namespace sim
