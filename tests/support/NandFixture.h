// Test fixture: the simulated programmer with four NAND sockets, for tests
// that drive devices through the FPGA (NANDHardwareAPI directly, or a whole
// job through the loaded module).
//
//   class MyTest : public NandTest {
//   protected:
//       sim::ProgrammerConfig Config() const override
//       {
//           auto c = NandTest::Config();     // 32-block devices, standard FPGA
//           c.fpga_version = 0xF110;         // an accelerated FPGA ...
//           c.fpga_revision = 6;
//           return c;
//       }
//   };
//   TEST_F(MyTest, Something)
//   {
//       FactoryBad(2, {5, 17});              // socket index 2: blocks 5 and 17
//       device(1).FailProgram(3, 0);         // faults: see platform/nand/NandDevice.h
//       device(0).SetIdBytes({0x2C, 0xAB});
//       NANDHardwareAPI* hw = MakeHardwareApi();  // CreateObj, Initialize, InitPins
//       PowerOn();                           // VCC on, chip enable low, devices reset
//       hw->CommandCycle(0xFF); ...
//       EXPECT_EQ(device(3).ArrayPage(4, 0), expected);
//   }
//
// The devices follow the host: VccSet powers them, PinLevelSet of pin 8 is
// their chip enable, CtrlPinsAssign names the CLE and ALE bits of register 4.
// Busy time runs on bus accesses and the host's delays. nand().EnableTrace
// records every window cycle (nand().SocketTrace(s) per socket).
//
// A module loaded through sim::HostDriver drives the same devices. The
// engine's geometry comes from its device records: a test with 32-block
// devices gives the engine a 32-block record too.
//
// At the end of the test SimTest expects an empty protocol-violation log
// (device violations are logged there too); the fixture also destroys a
// hardware object MakeHardwareApi made and the test left alive.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>

#include "SimFixture.h"
#include "engine/NANDAPI.h"
#include "platform/host/HostException.h"

class NandTest : public SimTest {
protected:
    // The pins of the device records: CE 8, WE 10, OE 187, ALE 188, CLE 189.
    static constexpr PIN_NAME_E kPinCE{8}, kPinWE{10}, kPinOE{187}, kPinALE{188}, kPinCLE{189};

    sim::ProgrammerConfig Config() const override;
    void TearDown() override;

    sim::NandSockets& nand() { return programmer().nand; }
    sim::NandDevice& device(int socket_index) { return nand().device(socket_index); }
    const sim::NandGeometry& geometry() { return nand().geometry(); }

    // Factory bad blocks (0x00 across pages 0 and 1) on one socket.
    void FactoryBad(int socket_index, std::initializer_list<uint32_t> blocks);
    // Supplies on and chip enable low, as the engine leaves them for cycles.
    void PowerOn();

    // Registers the host with the frame, creates the hardware object in the
    // pool, initialises it and assigns the device's pins. Errors raised on
    // the way end the test with a failure; use Raises() to expect one.
    NANDHardwareAPI* MakeHardwareApi(bool adapter_listed = false);
    // Creates and registers only (for tests of Initialize itself).
    NANDHardwareAPI* CreateHardwareApi();
    void DeleteHardwareApi();
    NANDHardwareAPI* hw() { return m_hw; }

    // The host's exception raised by `operation`, if any.
    static std::optional<sim::HostException> Raises(const std::function<void()>& operation);

private:
    NANDHardwareAPI* m_hw = nullptr;
};
