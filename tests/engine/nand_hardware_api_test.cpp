/*
 * Exercises the NAND hardware API object against a simulated FPGA with four simulated NAND
 * devices. The first tests cover set-up: how the FPGA version and revision choose a kind, the
 * self-tests, the pins and the state-machine parameters. The later ones send real bus cycles and
 * check what reached each device. Status and data are judged through a compare register and a
 * mask, after which one gang read returns a bit for each socket that differs. Those two registers
 * are shared state, so a status poll changes what the next data compare would see. Tests that
 * reach the devices create the API, power on and then issue cycles.
 */
#include <gtest/gtest.h>

#include "support/TestData.h"

#include <algorithm>
#include <array>

#include "support/NandFixture.h"
#include "frame/LM_Phapi.h"
#include "platform/SimAddresses.h"
#include "platform/bus/ViolationLog.h"
#include "platform/kernel/SimKernel.h"

using sim::NandCycle;

namespace {

// Matches a complete event-log entry, including its trailing newline; a partial line is not found.
bool Logged(const sim::SimHost& host, const std::string& line)
{
    const auto& log = host.EventLog();
    return std::find(log.begin(), log.end(), line) != log.end();
}


} // namespace

// The helpers work on all four sockets at once. A set bit in the compare mask excludes that data
// bit from the comparison, and a gang read of 0 means that no socket differs.
class HardwareApiTest : public NandTest {
protected:
    // Rebuilds the simulator around another FPGA identity, keeping the rest of the fixture's
    // configuration. Tests call it before they plant faults, preset registers or set features, so
    // that those apply to the rebuilt set-up.
    void Use(uint16_t version, uint8_t revision, uint16_t capabilities = 0)
    {
        auto c = Config();
        c.fpga_version = version;
        c.fpga_revision = revision;
        c.fpga_capabilities = capabilities;
        Rebuild(c);
    }
    Reg16 CompareMask() const { return Reg16(sim::kCompareMaskReg); }

    // The engine's status poll: ready bit only; the number of busy polls, or
    // -1 when some socket stayed busy.
    int WaitReady(int limit = 10000)
    {
        // The mask ~0x40 leaves bit 6 alone in the comparison, so a socket reads as matching once
        // its ready bit is 1, whether or not its operation passed.
        hw()->m_CompareReg_p.write(0x40);
        CompareMask().write(static_cast<uint16_t>(~0x40));
        hw()->CommandCycle(0x70);
        // The status command is sent once and the reads are repeated. The result 0 means that all
        // sockets were ready at the first read, which is why callers that must see a busy phase
        // ask for more than 0.
        for (int n = 0; n < limit; ++n)
            if (hw()->m_GangSktBase_p.read() == 0)
                return n;
        return -1;
    }
    // Mask of sockets whose status is not ready, not write-protected and passed.
    uint16_t StatusFailMask()
    {
        // The mask ~0xC1 compares bits 7, 6 and 0 against 1, 1 and 0. Status 0xC0 matches; 0xC1
        // (failed) differs in bit 0 and 0x40 (write-protected) differs in bit 7. Either sets the
        // socket's bit in the result.
        hw()->m_CompareReg_p.write(0xC0);
        CompareMask().write(static_cast<uint16_t>(~0xC1));
        hw()->CommandCycle(0x70);
        return hw()->m_GangSktBase_p.read();
    }
    // Column cycles, then row = block x pages + page per socket, low byte first.
    void Address(uint32_t column, const std::array<uint32_t, 4>& blocks, uint32_t page, bool row_only = false)
    {
        // Block erase takes row cycles without a column, so the column argument is ignored when
        // row_only is set.
        if (!row_only) {
            hw()->AddrWriteSet(column & 0xFF, column & 0xFF, column & 0xFF, column & 0xFF);
            hw()->AddrWriteSet(column >> 8, column >> 8, column >> 8, column >> 8);
        }
        // The row may differ by socket while the column is common. With 64 pages per block, block
        // 7 page 5 is row 7 * 64 + 5 = 453 = 0x1C5.
        std::array<uint32_t, 4> row;
        for (int s = 0; s < 4; ++s)
            row[s] = blocks[s] * geometry().pages_per_block + page;
        // The multiplication binds before the shift, so the shifts are 0, 8 and 16 and the cast
        // keeps the low byte. Row 0x1C5 goes out as C5, 01, 00.
        for (int k = 0; k < 3; ++k)
            hw()->AddrWriteSet(uint8_t(row[0] >> 8 * k), uint8_t(row[1] >> 8 * k), uint8_t(row[2] >> 8 * k),
                               uint8_t(row[3] >> 8 * k));
    }
    // Returns right after the confirm command, while the devices may still be busy. The caller has
    // to poll with WaitReady before it reads the status or the array.
    void ProgramPage(const std::array<uint32_t, 4>& blocks, uint32_t page, const std::vector<uint8_t>& data)
    {
        hw()->CommandCycle(0x80);
        Address(0, blocks, page);
        hw()->DataWriteBuff8(data.data(), static_cast<uint32_t>(data.size()));
        hw()->CommandCycle(0x10);
    }
    // Leaves the devices ready to clock out the page from column 0. It returns void because a
    // fatal gtest assertion needs a void function.
    void ReadSetup(const std::array<uint32_t, 4>& blocks, uint32_t page)
    {
        hw()->CommandCycle(0x00);
        Address(0, blocks, page);
        hw()->CommandCycle(0x30);
        ASSERT_GT(WaitReady(), 0) << "a page read poll sees busy first";
        // The poll left the devices answering with their status. A second 00 without an address
        // switches them back to page data.
        hw()->CommandCycle(0x00);
        // WaitReady left the mask on the ready bit; 0xFF00 compares the whole low byte, as an
        // 8-bit device needs. A 16-bit test has to change it again.
        CompareMask().write(0xFF00);
    }
    void ExpectNoViolations(const char* step)
    {
        EXPECT_TRUE(sim::violations().empty()) << step << ":\n" << sim::violations().text();
    }
};

// Each row builds one FPGA, runs Initialize and checks the error, the log and the resulting
// capabilities. The rows sit on both sides of the limits: version 7 is refused and 8 accepted,
// 0xF110 needs revision 3, and 0xF112 needs revision 2.
TEST_F(HardwareApiTest, FpgaKindsAndTheirMessages)
{
    struct Case {
        uint16_t version;
        uint8_t revision;
        uint32_t code; // 0: accepted
        const char* message;
        const char* posted; // event-log line, or null for none beyond the version line
        bool speed_up, velocast, records;
    } cases[] = {
        {0x0007, 0, 553, "wrong FPGA version",
         "I expect to see a standard FPGA version 8 or higher, but this is version 0x7\n", false, false, false},
        {0x0008, 0, 0, nullptr, "Using standard FPGA (0x8)\n", false, false, false},
        {0x0FFF, 0, 0, nullptr, "Using standard FPGA (0xFFF)\n", false, false, false},
        {0x1234, 0, 0, nullptr, nullptr, false, false, false},
        {0xF019, 0, 0, nullptr, "Using Nandx16 TSOP FPGA (0xF019)\n", false, false, false},
        {0xF110, 2, 32, "obsolete FPGA revision 0x2", "Using Nand accelerated FPGA (0xF110; revision 2)\n", false,
         false, false},
        {0xF110, 3, 0, nullptr, "Using Nand accelerated FPGA (0xF110; revision 3)\n", true, false, false},
        {0xF111, 5, 0, nullptr, "Using Nand accelerated FPGA (0xF111; revision 5)\n", true, false, false},
        {0xF116, 0, 0, nullptr, "Using Nand accelerated FPGA (0xF116; revision 0)\n", true, false, true},
        {0xF112, 1, 32, "obsolete FPGA revision 0x1", "Using Nand-VC FPGA (0xF112; revision 1)\n", true, false,
         false},
        {0xF112, 2, 0, nullptr, "Using Nand-VC FPGA (0xF112; revision 2)\n", true, true, false},
        {0xF117, 1, 0, nullptr, "Using Nand-VC FPGA (0xF117; revision 1)\n", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "version 0x" << c.version << " revision " << int(c.revision));
        Use(c.version, c.revision);
        NANDHardwareAPI* api = CreateHardwareApi();
        // Read before Initialize, so 12 is the value a new object starts with and not one taken
        // from the FPGA.
        EXPECT_EQ(api->m_FPGAVersion, 12);
        // If Initialize raises, the inner expectation is never evaluated; the return value 0 is
        // thus checked on accepted rows alone.
        auto e = Raises([&] { EXPECT_EQ(api->Initialize(&host(), false), 0); });
        if (c.code) {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, c.code);
            EXPECT_EQ(e->message, c.message);
        } else {
            EXPECT_FALSE(e) << e->describe();
        }
        char version_line[64];
        std::snprintf(version_line, sizeof version_line, "FPGA version (0x%X; revision %d)\n", c.version, c.revision);
        ASSERT_FALSE(host().EventLog().empty());
        EXPECT_EQ(host().EventLog()[0], version_line);
        // Version 0x1234 belongs to no announced kind, yet it is accepted. Its log must hold the
        // version line and nothing else.
        if (c.posted)
            EXPECT_TRUE(Logged(host(), c.posted)) << host().EventLogText();
        else
            EXPECT_EQ(host().EventLog().size(), 1u) << host().EventLogText();
        // These flags are checked on refused rows too. 0xF112 revision 1 is refused with speed-up
        // already on, while 0xF110 revision 2 is refused with it still off.
        EXPECT_EQ(api->SpeedUpInstalled(), c.speed_up);
        EXPECT_EQ(api->IsVCSupported(), c.velocast);
        EXPECT_EQ(api->m_ErrBRecord_p.address(), c.records ? sim::kPageD + 0x16000 : 0u);
        // These kinds keep their revision in m_VCRevision and leave m_FPGARevision at 0, so code
        // that tests the revision must pick the field by kind. Their RAM also starts at 0x18000
        // instead of 0x10000 in page D.
        if (c.velocast) {
            EXPECT_EQ(api->m_FPGA_BRAM_p.address(), sim::kPageD + 0x18000);
            EXPECT_EQ(api->m_FPGA_BRAM3_p.address(), sim::kPageD + 0x1A400);
            EXPECT_EQ(api->m_FPGARevision, 0);
            EXPECT_EQ(api->m_VCRevision, c.revision);
        } else if (!c.code) {
            EXPECT_EQ(api->m_FPGA_BRAM_p.address(), sim::kPageD + 0x10000);
            EXPECT_EQ(api->m_FPGA_BRAM3_p.address(), sim::kPageD + 0x14000);
        }
        DeleteHardwareApi();
        EXPECT_EQ(host().LiveAllocations(), 0u) << "the self-test returns its pattern buffer";
    }
}

// One stuck bit per row shows which step of the self-test notices it, by the code in the message.
// RAM offset 0x8000 on the 0xF112 row is page D + 0x18000, the buffer address that
// FpgaKindsAndTheirMessages expects for that kind.
TEST_F(HardwareApiTest, SelfTestsFailWithTheCodeOfTheStuckBit)
{
    enum Where { Register, CompareRegister, Ram };
    struct Case {
        uint16_t version;
        uint8_t revision;
        Where where;
        int reg;         // register index
        uint32_t offset; // RAM offset from page D + 0x10000
        uint16_t mask;
        const char* message; // null: the tests pass
    } cases[] = {
        {0xF110, 3, CompareRegister, 0, 0, 0x0001, "FPGARegisterTest failed - code 1\n"},
        {0xF110, 3, Register, 0, 0, 0x0001, "FPGARegisterTest failed - code 2\n"},
        {0xF110, 3, Register, 3, 0, 0x8000, "FPGARegisterTest failed - code 5\n"},
        {0xF110, 3, Register, 7, 0, 0x0010, "FPGARegisterTest failed - code 6\n"},
        {0xF110, 3, Register, 9, 0, 0x0001, "FPGARegisterTest failed - code 7\n"},
        {0xF110, 3, Register, 9, 0, 0x0100, nullptr}, // register 9 is compared in its low byte only
        {0xF110, 3, Ram, 0, 0x0000, 0x80, "Reset to solve: BRAM failed - code 1"},
        {0xF110, 3, Ram, 0, 0x4000, 0x80, nullptr}, // buffer B is tested from revision 4
        {0xF110, 4, Ram, 0, 0x4000, 0x80, "Reset to solve: BRAM failed - code 2"},
        {0xF110, 3, Ram, 0, 0x2000, 0x80, "Reset to solve: BRAM failed - code 51"},
        {0xF112, 2, Ram, 0, 0x8000, 0x80, "Reset to solve: BRAM failed - code 2"},
        {0x0100, 0, Register, 0, 0, 0x0001, nullptr}, // a standard FPGA runs no self-test
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "version 0x" << c.version << " revision " << int(c.revision)
                                        << " where " << c.where << " reg " << c.reg << " offset 0x" << c.offset);
        Use(c.version, c.revision);
        // The fault has to be in place before Initialize, because the self-tests run inside it.
        if (c.where == Register)
            nand().StickRegisterBits(c.reg, c.mask, c.mask);
        else if (c.where == CompareRegister)
            nand().StickCompareRegisterBits(c.mask, c.mask);
        else
            nand().StickRamBits(c.offset, static_cast<uint8_t>(c.mask), static_cast<uint8_t>(c.mask));
        NANDHardwareAPI* api = CreateHardwareApi();
        auto e = Raises([&] { api->Initialize(&host(), false); });
        if (c.message) {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 32u);
            EXPECT_EQ(e->message, c.message);
        } else {
            EXPECT_FALSE(e) << e->describe();
        }
        DeleteHardwareApi();
        // Holds on the failing rows as well: a self-test that raises midway must not leave its
        // pattern buffer allocated.
        EXPECT_EQ(host().LiveAllocations(), 0u);
    }
}

// The two features are read together. Structure 4 is refused when 3 bits are allowed but accepted
// when 0 are, since the check is then disabled and the structure no longer matters.
TEST_F(HardwareApiTest, ErrorBitsPerSectorNeedBitErrorRecords)
{
    struct Case {
        uint16_t version;
        uint8_t revision;
        uint32_t allowed, structure;
        const char* message; // null: accepted
        const char* debug;
    } cases[] = {
        {0x0100, 0, 3, 0, "!!!!!System or FPGA or 16bits can't support Error Bits for Sector, DISABLED IT!!!!!\n", ""},
        {0xF110, 3, 3, 0, "!!!!!System or FPGA or 16bits can't support Error Bits for Sector, DISABLED IT!!!!!\n", ""},
        {0xF116, 0, 3, 2, nullptr,
         "Sector Structre for Error Bits: AutoSize (continuous from main area to spare area)\n"},
        {0xF117, 1, 1, 1, nullptr, "Sector Structre for Error Bits:  528B (512B of main area + 16 of spare area)\n"},
        {0xF116, 0, 3, 4, "!Not supported option of 'sector structure for error bits' !\n", ""},
        {0xF116, 0, 0, 4, nullptr, "Error Bits Checking for Sector Disabled\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "version 0x" << c.version << " allowed " << c.allowed
                                        << " structure " << c.structure);
        Use(c.version, c.revision);
        host().SetFeature("Error bits allowed per sector", c.allowed);
        host().SetFeature("sector structure for error bits", c.structure);
        // Drops the text of earlier rows, so the search below can match this row's output alone.
        sim::clear_debug_text();
        NANDHardwareAPI* api = CreateHardwareApi();
        auto e = Raises([&] { api->Initialize(&host(), false); });
        if (c.message) {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->message, c.message);
            // Without a record pointer the allowance must be back at 0 after the error. The 0xF116
            // row with structure 4 has the pointer and fails for another reason, so it is left out
            // here.
            if (!api->m_ErrBRecord_p) {
                EXPECT_EQ(api->m_ErrBitsAllowedPerSector, 0);
            }
        } else {
            EXPECT_FALSE(e) << e->describe();
            EXPECT_EQ(api->m_ErrBitsAllowedPerSector, c.allowed);
            EXPECT_NE(sim::debug_text().find(c.debug), std::string::npos) << sim::debug_text();
        }
        DeleteHardwareApi();
    }
}

// The delay before the busy poll depends on version and revision: 0xF110 has it at revision 6 but
// not at 5, and 0xF116 has it at revision 0. Where it is missing, the register stays 0 and a
// warning is printed instead of an error.
TEST_F(HardwareApiTest, StateMachineGeometryAndBusyPollDelay)
{
    struct Case {
        uint16_t version;
        uint8_t revision;
        uint32_t width;
        // 480 is the 10 microseconds of the parameters counted at 48 MHz: 10 * 48 = 480 clocks.
        uint32_t busywait; // expected register value
        // On the 16-bit row half is 0x1200, exactly half of the 0x2400 that the 8-bit rows expect.
        // buf2 also varies with the version: 0x4000 and 0x1000 both occur at width 8.
        uint32_t buf2, half;
    } cases[] = {
        {0xF110, 6, 8, 480, 0x4000, 0x2400},
        {0xF110, 5, 8, 0, 0x4000, 0x2400},
        {0xF111, 3, 16, 0, 0x800, 0x1200},
        {0xF116, 0, 8, 480, 0x1000, 0x2400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "version 0x" << c.version << " revision " << int(c.revision));
        Use(c.version, c.revision);
        sim::clear_debug_text();
        NANDHardwareAPI* api = MakeHardwareApi();
        const NAND_API_PARMS parms{2176, 5, c.width, 3, 1, 10};
        auto e = Raises([&] {
            api->SetFPGADefaults();
            api->SM_InitNandParameters(&parms);
        });
        ASSERT_FALSE(e) << e->describe();
        // The parameters are packed into one register. Width 8 gives 0x3315 and width 16 gives
        // 0x3415; the width field is the part that changes.
        EXPECT_EQ(fpga().page_d(0x84).value(), 5u | 0x10 | (c.width == 8 ? 0x300u : 0x400u) | 0x3000);
        EXPECT_EQ(fpga().page_d(0x88).value(), 2176u);
        EXPECT_EQ(fpga().page_d(0xAC).value(), c.busywait);
        EXPECT_EQ(api->m_Buf2Start, c.buf2);
        EXPECT_EQ(api->m_PageRamHalf, c.half);
        EXPECT_EQ(api->m_DataMask, c.width == 8 ? 0xFFu : 0xFFFFu);
        const char* note = c.busywait
                               ? "*m_SM_BUSYWAIT_REG = #480(clks at 48Mhz)\n"
                               : "*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #10!!!!!\n";
        EXPECT_NE(sim::debug_text().find(note), std::string::npos) << sim::debug_text();
        DeleteHardwareApi();
    }
    // A width of 12 is neither 8 nor 16 and must raise an error rather than fall back to one of
    // them.
    Use(0xF110, 6);
    NANDHardwareAPI* api = MakeHardwareApi();
    const NAND_API_PARMS odd{2176, 5, 12, 0, 0, 0};
    auto e = Raises([&] { api->SM_InitNandParameters(&odd); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->message, "unsupported data width");
}

// Three ways of assigning lines are checked in turn: an accelerated FPGA, a standard FPGA and a
// listed adapter. A table of single bad pins follows.
TEST_F(HardwareApiTest, InitPinsAssignsLinesPerFpgaAndAdapter)
{
    // This device's pins on an accelerated FPGA.
    Use(0xF110, 3);
    NANDHardwareAPI* api = MakeHardwareApi();
    EXPECT_EQ(api->m_PinModeFlags, 2u);
    EXPECT_EQ(api->m_SwitchMask, 0x08000000u | 0x10000000u | 0x20000000u);
    EXPECT_EQ(api->m_AleBit, 0x10000000u);
    EXPECT_EQ(api->m_CleBit, 0x20000000u);
    EXPECT_EQ(fpga().page_d(0xA0).value(), 0x00400000u | 0x02000000u | 0x0C000000u);
    EXPECT_EQ(fpga().reg(21).value() & 0xFFF, 0x800u);
    const std::vector<sim::HostCall> modes = {{"PinModeSet", {188, 1, 0}}, {"PinModeSet", {189, 1, 0}},
                                              {"PinModeSet", {8, 1, 1}},   {"PinModeSet", {10, 4, 1}},
                                              {"PinModeSet", {187, 4, 1}}};
    EXPECT_EQ(host().CallsOf("PinModeSet"), modes);
    EXPECT_EQ(host().CallsOf("CtrlPinsAssign"), (std::vector<sim::HostCall>{{"CtrlPinsAssign", {16, 10, 187, 188, 189}}}));
    DeleteHardwareApi();

    // A standard FPGA maps pins 0xA0-0xBF to register-4 bits 0-31.
    Use(0x0100, 0);
    api = MakeHardwareApi();
    // 188 - 0xA0 is 28, which gives 0x10000000, and 189 gives bit 29, 0x20000000. These are the
    // same values as on the accelerated FPGA above, although they are reached through another
    // mapping.
    EXPECT_EQ(api->m_AleBit, 1u << (188 - 0xA0));
    EXPECT_EQ(api->m_CleBit, 1u << (189 - 0xA0));
    EXPECT_EQ(GetAdxRegValue(PIN_NAME_E{0xA0}), 1u);
    EXPECT_EQ(GetAdxRegValue(PIN_NAME_E{0xBF}), 0x80000000u);
    // 0xC0 is the first pin past the range. The result is 0, meaning no line, rather than a shift
    // by 32.
    EXPECT_EQ(GetAdxRegValue(PIN_NAME_E{0xC0}), 0u);
    DeleteHardwareApi();

    // A listed adapter: fixed lines, legacy NAND mode, register 8, 9 and 26 bits.
    Use(0x0100, 0);
    // Both registers are preset with bits that set-up has to change, so the checks below cannot
    // pass on leftover values.
    fpga().reg(8).set(0xC0);
    fpga().reg(9).set(0x3);
    api = MakeHardwareApi(true);
    EXPECT_EQ(api->m_CleBit, 0x10u);
    EXPECT_EQ(api->m_AleBit, 0x20u);
    EXPECT_EQ(api->m_SwitchMask, 0xF0u);
    EXPECT_EQ(fpga().reg(8).value(), 0x3Fu);
    EXPECT_EQ(fpga().reg(9).value(), 0u);
    EXPECT_EQ(fpga().reg(26).value() & 0x110, 0x110u);
    // The adapter's lines are fixed, so assigning pins explicitly is an error even when the pins
    // themselves are valid.
    auto e = Raises([&] { api->InitPins(kPinCE, kPinWE, kPinOE, kPinALE, kPinCLE); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_FALSE(e->has_message);
    DeleteHardwareApi();
    EXPECT_EQ(fpga().reg(26).value() & 0x110, 0u) << "destruction restores the defaults";
    EXPECT_EQ(host().CallsOf("HWSettingSet").back(), (sim::HostCall{"HWSettingSet", {0}}));

    // Each row spoils one pin and keeps the other three valid, so the message names the pin at
    // fault. Pins 177 and 178 lie inside 0xA0-0xBF, the range a standard FPGA maps, yet the
    // accelerated one refuses them.
    struct Bad {
        uint16_t version;
        uint32_t oe, we, ale, cle;
        const char* message;
    } bad[] = {
        {0x0100, 100, 10, 188, 189, "unsupported setting for OE pin"},
        {0x0100, 187, 11, 188, 189, "unsupported setting for WE pin"},
        {0x0100, 187, 10, 100, 189, "unsupported setting for ALE pin"},
        {0x0100, 187, 10, 188, 0xC0, "unsupported setting for CLE pin"},
        {0xF110, 187, 10, 177, 189, "unsupported setting for ALE pin"},
        {0xF110, 187, 10, 188, 178, "unsupported setting for CLE pin"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.message);
        Use(b.version, 3);
        api = MakeHardwareApi();
        // The object was already set up with valid pins; this is a second assignment. InitPins
        // takes WE before OE, while the table lists OE first.
        e = Raises([&] { api->InitPins(kPinCE, PIN_NAME_E{b.we}, PIN_NAME_E{b.oe}, PIN_NAME_E{b.ale}, PIN_NAME_E{b.cle}); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 33u);
        EXPECT_EQ(e->message, b.message);
        DeleteHardwareApi();
    }
}

// Chip enable is written per socket here. Other pins, such as pin 12, still go through the host's
// PinLevelSet.
TEST_F(HardwareApiTest, ChipEnableOnAListedAdapterUsesRegisterFour)
{
    NANDHardwareAPI* api = MakeHardwareApi(true);
    host().SetSocketActive(3, false); // socket 3 is socket index 1
    fpga().reg(4).set(0xF);
    api->PinSet(PIN_NAME_E{8}, PIN_LEVEL_LOW);
    // Driving the pin low clears the bits of socket indexes 0, 2 and 3. The inactive socket, index
    // 1, keeps its bit high and stays deselected: 0xF becomes 0x2.
    EXPECT_EQ(fpga().reg(4).value() & 0xF, 0x2u);
    api->PinSet(PIN_NAME_E{8}, PIN_LEVEL_HIGH);
    EXPECT_EQ(fpga().reg(4).value() & 0xF, 0xFu);
    auto e = Raises([&] { api->PinSet(PIN_NAME_E{8}, PIN_LEVEL_E{2}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_FALSE(e->has_message);
    api->PinSet(PIN_NAME_E{12}, PIN_LEVEL_HIGH);
    EXPECT_EQ(host().CallsOf("PinLevelSet").back(), (sim::HostCall{"PinLevelSet", {12, 1, 0, 0}}));

    // A data-pin cycle drives the pins and reaches no device.
    host().VccSet(180, 0);
    // Tracing is switched on before the call, so an empty trace proves that no device saw a cycle.
    nand().EnableTrace(true);
    api->SetDataPins(0x5A, true);
    EXPECT_TRUE(nand().Trace().empty());
    EXPECT_EQ(fpga().reg(4).value() & 0x40, 0x40u);
    EXPECT_EQ(fpga().reg(8).value() & 0x40, 0u);
}

TEST_F(HardwareApiTest, ExtraPinsNeedSocketSpecificChipEnable)
{
    Use(0xF110, 5, 0x8 | 0x10 | 0x8000);
    NANDHardwareAPI* api = MakeHardwareApi();
    ASSERT_TRUE(api->IsDUTSpecificCESupported());
    api->ExtPinEnable(true);
    EXPECT_EQ(fpga().page_d(0xA8).value(), 0xFu | 0xF0u | 0xF00000u);
    EXPECT_EQ(fpga().reg(5).value() & 0x4000, 0x4000u);
    api->ExtPinSet(PIN_NAME_E{226}, PIN_LEVEL_LOW, 0x5);
    // Socket mask 0x5 pulls indexes 0 and 2 low in the pin's own four bits: 0xF without 0x5 is
    // 0xA, hence 0xA0. The neighbouring groups keep their values.
    EXPECT_EQ(fpga().page_d(0xA8).value(), 0xFu | 0xA0u | 0xF00000u);
    auto e = Raises([&] { api->ExtPinSet(PIN_NAME_E{5}, PIN_LEVEL_LOW, 1); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 39u);
    api->SetFPGADefaults();
    EXPECT_EQ(fpga().reg(5).value() & 0x4000, 0u);
    DeleteHardwareApi();

    // This FPGA is built without capability bits, so the same call that worked above must raise an
    // error.
    Use(0xF110, 4);
    api = MakeHardwareApi();
    e = Raises([&] { api->ExtPinEnable(true); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->message, "assert failed: IsDUTSpecificCESupported()==true");
}

// The whole device round on four sockets: reset, read ID, a page
// program with a block of its own per socket, a read back and an erase,
// each step leaving the violation log empty.
TEST_F(HardwareApiTest, FourSocketsResetIdProgramReadAndErase)
{
    // One socket answers with a different second ID byte, so the gang compare has a mismatch to
    // report.
    device(2).SetIdBytes({0x2C, 0xAB});
    MakeHardwareApi();
    PowerOn();

    hw()->PinSet(kPinCE, PIN_LEVEL_HIGH);
    hw()->PinSet(kPinCE, PIN_LEVEL_LOW);
    hw()->CommandCycle(0xFF);
    EXPECT_GT(WaitReady(), 0) << "the reset poll sees busy, then ready";
    EXPECT_EQ(StatusFailMask(), 0);
    ExpectNoViolations("reset");

    hw()->CommandCycle(0x90);
    hw()->AddrWriteSet(0, 0, 0, 0);
    CompareMask().write(0xFF00);
    // Each gang read clocks the next ID byte out of all the devices, so the expected value must be
    // written before the read. The first read checks 0x2C and the second the device byte.
    hw()->m_CompareReg_p.write(0x2C);
    EXPECT_EQ(hw()->m_GangSktBase_p.read(), 0);
    hw()->m_CompareReg_p.write(0xAA);
    EXPECT_EQ(hw()->m_GangSktBase_p.read(), 0x4) << "socket index 2 answers another device ID";
    // The per-socket registers still hold the bytes of the last gang read; reading them does not
    // move the devices on to the next byte.
    EXPECT_EQ(hw()->m_DutDataReg_p[2].read(), 0xAB);
    EXPECT_EQ(hw()->m_DutDataReg_p[1].read(), 0xAA);
    ExpectNoViolations("read ID");

    // Each socket gets its own block but the same data. A row address sent to the wrong socket
    // would show up as data in another socket's block, which the loop below looks for.
    const std::array<uint32_t, 4> blocks = {3, 7, 11, 20};
    const auto data = TestPattern(geometry().PageBytes(), 0x21);
    nand().EnableTrace(true);
    ProgramPage(blocks, 5, data);
    EXPECT_GT(WaitReady(), 0);
    EXPECT_EQ(StatusFailMask(), 0);
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(device(s).ArrayPage(blocks[s], 5), data);
        for (int other = 0; other < 4; ++other)
            if (other != s) {
                EXPECT_TRUE(device(s).PageErased(blocks[other], 5));
            }
    }
    // Socket index 1: 80, two column and three row cycles of block 7 page 5,
    // the data, 10, then the status command.
    const auto trace = nand().SocketTrace(1);
    const uint32_t row = 7 * 64 + 5;
    const std::vector<NandCycle> head = {{NandCycle::Command, 0x80},          {NandCycle::Address, 0x00},
                                         {NandCycle::Address, 0x00},          {NandCycle::Address, uint8_t(row)},
                                         {NandCycle::Address, uint8_t(row >> 8)}, {NandCycle::Address, 0x00},
                                         {NandCycle::DataIn, data[0]},        {NandCycle::DataIn, data[1]}};
    // Makes the fixed indexes below valid. One command and five address cycles come before the
    // data, so the data starts at index 6 and the last entry read is at 6 + data.size() + 1.
    ASSERT_GT(trace.size(), head.size() + data.size());
    EXPECT_EQ(std::vector<NandCycle>(trace.begin(), trace.begin() + head.size()), head);
    EXPECT_EQ(trace[6 + data.size() - 1], (NandCycle{NandCycle::DataIn, data.back()}));
    EXPECT_EQ(trace[6 + data.size()], (NandCycle{NandCycle::Command, 0x10}));
    EXPECT_EQ(trace[6 + data.size() + 1], (NandCycle{NandCycle::Command, 0x70}));
    nand().EnableTrace(false);
    ExpectNoViolations("program");

    ReadSetup(blocks, 5);
    EXPECT_EQ(hw()->DataCompareBuff8(data.data(), static_cast<uint32_t>(data.size())), 0);
    ExpectNoViolations("read");

    hw()->CommandCycle(0x60);
    // The erase is addressed by page 0 of each block, while the check below looks at page 5, the
    // one programmed earlier. It passes only if the erase reaches beyond the addressed page.
    Address(0, blocks, 0, true);
    hw()->CommandCycle(0xD0);
    EXPECT_GT(WaitReady(), 0);
    EXPECT_EQ(StatusFailMask(), 0);
    for (int s = 0; s < 4; ++s)
        EXPECT_TRUE(device(s).PageErased(blocks[s], 5));
    ExpectNoViolations("erase");
}

TEST_F(HardwareApiTest, StatusShowsInjectedFailuresPerSocket)
{
    device(1).FailProgram(4, 0);
    device(3).SetWriteProtected(true);
    MakeHardwareApi();
    PowerOn();
    const auto data = TestPattern(geometry().PageBytes(), 7);
    ProgramPage({4, 4, 4, 4}, 0, data);
    WaitReady();
    // Index 1 reports the failed program and index 3 its write protection, so the mask is 0x2 |
    // 0x8 = 0xA. WaitReady does not tell these apart from success, which is why the status is read
    // separately.
    EXPECT_EQ(StatusFailMask(), 0x2 | 0x8);
    EXPECT_TRUE(device(1).PageErased(4, 0));
    EXPECT_TRUE(device(3).PageErased(4, 0));
    EXPECT_EQ(device(0).ArrayPage(4, 0), data);

    device(2).SetStuckBusy(true);
    hw()->CommandCycle(0x70);
    EXPECT_EQ(WaitReady(50), -1);
    // The compare register and mask still select the ready bit from the poll, so this read names
    // the socket that stayed busy: index 2, mask 0x4.
    EXPECT_EQ(hw()->m_GangSktBase_p.read(), 0x4);
}

// A socket fails once its count of differing bits exceeds the limit. Its entry in first then holds
// the offset in the low 24 bits and the count so far in the top byte.
TEST_F(HardwareApiTest, CountingCompareRecordsInjectedFlips)
{
    MakeHardwareApi();
    PowerOn();
    const auto data = TestPattern(geometry().PageBytes(), 0x33);
    ProgramPage({2, 2, 2, 2}, 1, data);
    WaitReady();
    // Socket index 1: 1, 1 and 3 bits in bytes 0-2; socket index 3: 1 bit in byte 10.
    device(1).FlipBits(2, 1, 0, 0x01);
    device(1).FlipBits(2, 1, 1, 0x80);
    device(1).FlipBits(2, 1, 2, 0x07);
    device(3).FlipBits(2, 1, 10, 0x10);
    const uint32_t n = static_cast<uint32_t>(data.size());
    // A marker the compare must leave alone: first is written for failing sockets, whereas counts
    // is also written for those that pass.
    constexpr uint32_t kUntouched = 0xDEADBEEF;

    ReadSetup({2, 2, 2, 2}, 1);
    uint32_t first[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    int counts[4] = {-1, -1, -1, -1};
    EXPECT_EQ(hw()->DataCompareBuff8(data.data(), n, 2, first, counts), 0x2);
    // The running count is 1 after byte 0, 2 after byte 1 (still allowed) and 5 after byte 2, so
    // the entry is 0x05000002.
    EXPECT_EQ(first[1], 2u | 5u << 24) << "the third byte takes the count over the limit";
    EXPECT_EQ(counts[1], 5) << "a socket over the limit is not examined again";
    EXPECT_EQ(counts[3], 1);
    EXPECT_EQ(first[3], kUntouched);
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(first[0], kUntouched);

    // The compare has clocked the page out, so the page is read again before each further compare.
    ReadSetup({2, 2, 2, 2}, 1);
    EXPECT_EQ(hw()->DataCompareBuff8(data.data(), n, 0, first, counts), 0xA);
    EXPECT_EQ(first[1], 0u | 1u << 24) << "with nothing allowed the first differing bit fails";
    EXPECT_EQ(first[3], 10u | 1u << 24);

    ReadSetup({2, 2, 2, 2}, 1);
    // Without the optional arguments the limit behaves as 0, so both sockets with flipped bits
    // fail.
    EXPECT_EQ(hw()->DataCompareBuff8(data.data(), n), 0xA);

    // An unaligned buffer and a count of zero.
    std::vector<uint8_t> shifted(data.size() + 1);
    std::copy(data.begin(), data.end(), shifted.begin() + 1);
    ReadSetup({2, 2, 2, 2}, 1);
    EXPECT_EQ(hw()->DataCompareBuff8(shifted.data() + 1, n, 2, nullptr, nullptr), 0x2);
    nand().EnableTrace(true);
    // A length of zero returns 0 and puts no cycle on the bus.
    EXPECT_EQ(hw()->DataCompareBuff8(data.data(), 0, 0, first, counts), 0);
    EXPECT_TRUE(nand().Trace().empty());
}

TEST_F(HardwareApiTest, SixteenBitCompareCountsSixteenBits)
{
    auto c = Config();
    c.nand_geometry.data_width = 16;
    c.nand_geometry.main_words = 1024;
    c.nand_geometry.spare_words = 64;
    Rebuild(c);
    MakeHardwareApi();
    PowerOn();
    std::vector<uint16_t> words(geometry().PageWords());
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint16_t>(0x1111 * (i % 15) + i);
    hw()->CommandCycle(0x80);
    Address(0, {1, 1, 1, 1}, 0);
    hw()->DataWriteBuff16(words.data(), static_cast<uint32_t>(words.size()));
    hw()->CommandCycle(0x10);
    WaitReady();
    device(0).FlipBits(1, 0, 2 * 7, 0xF0); // the high byte of word 7
    ReadSetup({1, 1, 1, 1}, 0);
    // ReadSetup leaves the high byte excluded; a mask of 0 brings all 16 bits into the comparison.
    CompareMask().write(0);
    uint32_t first[4] = {};
    // Four flipped bits exceed the limit of 3. The reported offset counts words, so it is 7
    // although the flip was addressed with 2 * 7.
    EXPECT_EQ(hw()->DataCompareBuff16(words.data(), static_cast<uint32_t>(words.size()), 3, first), 0x1);
    EXPECT_EQ(first[0], 7u | 4u << 24);
}

// Covers the object's life at its edges: no host at all, a host that gives no memory, and
// destruction after a normal set-up.
TEST_F(HardwareApiTest, LifeCycleWithoutHostAndFailedPatternBuffer)
{
    // No host: Initialize does nothing and returns 1; destruction touches no
    // register (none was cached) and pops the pool entry.
    RegisterHost();
    NANDHardwareAPI* api = NANDHardwareAPI::CreateObj();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->Initialize(nullptr, false), 1);
    api->DeleteObj();
    NANDHardwareAPI* again = NANDHardwareAPI::CreateObj();
    EXPECT_EQ(again, api) << "the pool entry was returned";
    again->DeleteObj();
    EXPECT_TRUE(host().CallsOf("HWSettingSet").empty());

    // The self-test's pattern buffer comes from the host; none is an error.
    Use(0xF110, 3);
    api = CreateHardwareApi();
    // Set after the object exists and before Initialize, so the allocation that fails is the
    // self-test's. The error code is 553, unlike the 32 of a self-test that finds a bad bit.
    host().FailAllocation(1);
    auto e = Raises([&] { api->Initialize(&host(), false); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "FPGATest_BRAM: no memory for the test pattern");
    DeleteHardwareApi();

    // On an accelerated FPGA destruction also returns the bus to the CPU.
    Use(0xF110, 3);
    api = MakeHardwareApi();
    // Both registers are given non-zero bits first, so the zeros checked below must come from the
    // destruction.
    fpga().page_d(0x94).set(api->m_SwitchMask);
    fpga().mass_storage(sim::kMassStorageCtrl).set(0x80000000u);
    DeleteHardwareApi();
    EXPECT_EQ(fpga().page_d(0x94).value(), 0u);
    EXPECT_EQ(fpga().mass_storage(sim::kMassStorageCtrl).value() & 0xC0000000u, 0u);
    EXPECT_EQ(fpga().page_d(0x80).value(), 0u);
}
