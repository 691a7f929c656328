#include "platform/SimProgrammer.h"

namespace sim {

SimProgrammer::SimProgrammer(const ProgrammerConfig& config) : fpga(bus()), memctl(bus()), host(fpga),
      nand(fpga, host, config.nand_geometry, config.nand_timing), state_machine(fpga, nand),
      mass_storage(fpga, host, state_machine)
{
    fpga.set_version(config.fpga_version, config.fpga_revision);
    fpga.set_capabilities(config.fpga_capabilities);
    memctl.configure(config.board_type, config.wait_states);
    for (int socket = 1; socket <= 4; ++socket)
        host.SetSocketActive(socket, (config.active_dut_mask >> (4 - socket)) & 1);
}

} // namespace sim
