/*
 * Sets up the eight pairs of chip-select registers and keeps the FPGA's wait states readable from
 * them. The constructor attaches the block to the bus and configures board type 1 with 8 wait
 * states.
 */
#include "platform/fpga/MemoryController.h"

#include <stdexcept>
#include <string>

namespace sim {

MemoryController::MemoryController(Bus& bus) : m_block("memory controller", kImmrBase)
{
    for (int n = 0; n < 8; ++n) {
        m_block.add(0x100u + 8u * n, "BR" + std::to_string(n), 32);
        m_block.add(0x104u + 8u * n, "OR" + std::to_string(n), 32);
    }
    m_block.attach(bus);
    configure(1, 8);
}

Register& MemoryController::br(int n)
{
    if (n < 0 || n > 7)
        throw std::out_of_range("memory controller BR" + std::to_string(n));
    return m_block.at(kImmrBase + 0x100u + 8u * n);
}

Register& MemoryController::option(int n)
{
    if (n < 0 || n > 7)
        throw std::out_of_range("memory controller OR" + std::to_string(n));
    return m_block.at(kImmrBase + 0x104u + 8u * n);
}

void MemoryController::configure(int board_type, uint32_t wait_states, bool patch_bit)
{
    // Boot flash on chip select 0, RAM on 1, unused chip selects clear.
    for (int n = 0; n < 8; ++n) {
        // Clearing all pairs first keeps a change of board type from leaving the FPGA on its
        // former chip select.
        br(n).set(0);
        option(n).set(0);
    }
    br(0).set(0xFE000001u);
    option(0).set(0xFE000954u);
    br(1).set(0x00000081u);
    option(1).set(0xF8000800u);
    m_board_type = board_type;
    int cs = board_type == 1 ? 3 : board_type == 2 ? 0 : -1;
    if (cs < 0)
        return;
    // On board type 2 this replaces the boot flash values just put in chip select 0.
    br(cs).set(kFpgaChipSelectBase | 0x0801u); // 16-bit port, valid
    // 8 wait states without the patch bit give 0xFFF00086, from which fpga_wait_states() reads 8
    // back.
    option(cs).set(0xFFF00006u | ((wait_states & 0xF) << 4) | (patch_bit ? 0x8000u : 0));
}

uint32_t MemoryController::fpga_wait_states()
{
    int cs = m_board_type == 1 ? 3 : m_board_type == 2 ? 0 : -1;
    return cs < 0 ? 0 : (option(cs).value() >> 4) & 0xF;
}

} // namespace sim
