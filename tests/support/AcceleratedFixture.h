// Test fixture: NANDHardwareAPI on an accelerated or Velocast FPGA, set up
// as the engine leaves it before a state-machine pass (defaults cleared,
// geometry of this device programmed, pins assigned, supplies on, chip
// enable low).
//
//   class MyTest : public AcceleratedTest {};
//   TEST_F(MyTest, Something)
//   {
//       Use(0xF116, 0);                          // the FPGA of this test
//       NANDHardwareAPI* api = Accelerated();    // ready for SM_... calls
//       uint32_t addr[5];
//       AddressWords({3, 7, 11, 20}, 5, addr);   // a block per socket index
//       api->SM_SetSwitchMask(2, 1);
//       ...
//   }
//
// The page state machine and the mass-storage engine of the simulated FPGA
// are programmer().state_machine and programmer().mass_storage.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "NandFixture.h"

class AcceleratedTest : public NandTest {
protected:
    // Rebuilds the programmer with this FPGA (and 32-block devices).
    void Use(uint16_t version, uint8_t revision);
    // The same with 16-bit devices of 1024 + 64 words a page.
    void UseSixteenBit(uint16_t version, uint8_t revision);
    // MakeHardwareApi, SetFPGADefaults, SM_InitNandParameters for this
    // device (2176-byte pages, 5 address cycles, 8-bit bus, two-byte read),
    // InitPins again and PowerOn.
    NANDHardwareAPI* Accelerated();

    // The engine's five address words of a page (address style 5: two column
    // cycles, three row cycles), socket index s in byte s.
    void AddressWords(const std::array<uint32_t, 4>& blocks, uint32_t page, uint32_t out[5]);

    // Programs one page on all sockets through the state machine from
    // buffer A, or compares it against buffer A, and collects the result.
    uint16_t SmPage(const std::array<uint32_t, 4>& blocks, uint32_t page, const std::vector<uint8_t>& data,
                    bool program);
    uint16_t SmProgram(const std::array<uint32_t, 4>& blocks, uint32_t page, const std::vector<uint8_t>& data)
    {
        return SmPage(blocks, page, data, true);
    }
    uint16_t SmCompare(const std::array<uint32_t, 4>& blocks, uint32_t page, const std::vector<uint8_t>& data)
    {
        return SmPage(blocks, page, data, false);
    }

    uint32_t PageBytes() { return geometry().PageBytes(); }
};
