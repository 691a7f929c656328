// LM_Phapi through the simulated host, FPGA and memory controller.
#include <gtest/gtest.h>

#include "frame/LM_Phapi.h"
#include "include/HwReg.h"
#include "platform/SimAddresses.h"
#include "platform/kernel/SimKernel.h"
#include "support/SimFixture.h"

using namespace sim;

class LMPhapiTest : public SimTest {
protected:
    Register& r(int n) { return fpga().reg(n); }
};

TEST_F(LMPhapiTest, RecognisesTheBoardFromTheMemoryController)
{
    struct Case {
        int board_type;
        uint32_t wait_states;
    };
    for (Case c : {Case{1, 5}, Case{2, 9}}) {
        SCOPED_TRACE(c.board_type);
        memctl().configure(c.board_type, c.wait_states);
        LM_Phapi::m_initialized = false;
        RegisterHost();
        EXPECT_TRUE(LM_Phapi::m_initialized);
        EXPECT_EQ(theLM_Phapi.m_BoardType, uint32_t(c.board_type));
        EXPECT_EQ(theLM_Phapi.m_FPGAAccessWS, c.wait_states);
    }
    EXPECT_EQ(theLM_Phapi.m_DUTCtrlReg_p.address(), FpgaRegAddress(6));
    EXPECT_EQ(theLM_Phapi.m_DUTStatusReg_p.address(), FpgaRegAddress(5));
    EXPECT_EQ(theLM_Phapi.m_NandModeReg_p.address(), FpgaRegAddress(26));
    EXPECT_EQ(theLM_Phapi.m_FPGAVerReg_p.address(), FpgaRegAddress(12));
    EXPECT_EQ(theLM_Phapi.m_Reg8_p.address(), FpgaRegAddress(8));
    EXPECT_EQ(theLM_Phapi.m_OscCtrlReg_p.address(), FpgaRegAddress(21));
    EXPECT_EQ(theLM_Phapi.m_ScopeReg_p.address(), kScopeReg);
    EXPECT_EQ(theLM_Phapi.m_SingleSktBase_p, kSingleSktWindow);
    EXPECT_EQ(theLM_Phapi.m_GangSktBase_p, kGangSktWindow);
    EXPECT_EQ(theLM_Phapi.m_AuxReg_p, kCompareDataReg);
    EXPECT_EQ(theLM_Phapi.m_AuxValue, kCompareMaskReg);
}

TEST_F(LMPhapiTest, UnknownBoardRaises37)
{
    memctl().configure(0, 0);
    try {
        RegisterHost();
        FAIL() << "no exception";
    } catch (const HostException& e) {
        EXPECT_EQ(e.code, 37u);
        EXPECT_EQ(e.message, "unable to determine Controller Board type");
    }
    EXPECT_FALSE(LM_Phapi::m_initialized);
    EXPECT_EQ(theLM_Phapi.m_BoardType, 0u);

    // Wait states cannot be set on an unknown board; nothing is written.
    uint32_t or0 = memctl().option(0).value(), or3 = memctl().option(3).value();
    try {
        LM_Phapi::SetFPGAAccessWS(3);
        FAIL() << "no exception";
    } catch (const HostException& e) {
        EXPECT_EQ(e.code, 37u);
        EXPECT_EQ(e.message, "unknown Controller Board type");
    }
    EXPECT_EQ(memctl().option(0).value(), or0);
    EXPECT_EQ(memctl().option(3).value(), or3);
}

TEST_F(LMPhapiTest, SetFPGAAccessWSWritesTheChipSelectAndRestores)
{
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        memctl().configure(type, 6);
        LM_Phapi::m_initialized = false;
        RegisterHost();
        Register& option = memctl().option(type == 1 ? 3 : 0);
        uint32_t others = option.value() & ~0xF0u;
        LM_Phapi::SetFPGAAccessWS(3);
        EXPECT_EQ(option.value(), others | 0x30u);
        EXPECT_EQ(theLM_Phapi.m_FPGAAccessWS, 6u) << "the cached value is kept";
        LM_Phapi::SetFPGAAccessWS(-1);
        EXPECT_EQ(option.value(), others | 0x60u);
        for (int bad : {16, -2}) {
            try {
                LM_Phapi::SetFPGAAccessWS(bad);
                ADD_FAILURE() << "no exception for " << bad;
            } catch (const HostException& e) {
                EXPECT_EQ(e.code, 39u);
                EXPECT_FALSE(e.has_message);
            }
        }
        EXPECT_EQ(option.value(), others | 0x60u);
    }
}

TEST_F(LMPhapiTest, SetFPGAAccessWSPatchesTheType1Setup)
{
    memctl().configure(1, 8, true);
    RegisterHost();
    clear_debug_text();
    LM_Phapi::SetFPGAAccessWS(2);
    EXPECT_EQ(memctl().option(3).value() & 0x80F0u, 0x20u);
    EXPECT_EQ(debug_text(), "LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
}

TEST_F(LMPhapiTest, GangAndSingleSocketModes)
{
    RegisterHost();
    r(6).set(0x0B00 | 0x00FF);
    r(5).set(0x0200);
    LM_Phapi::SetGangSktMode(0x5);
    EXPECT_EQ(r(5).value() & 0x0200u, 0u);
    EXPECT_EQ(r(6).value(), 0x5BFFu) << "other bits kept";
    EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0x5);
    EXPECT_EQ(LM_Phapi::ActiveSocketMaskGet(), 0xA);

    struct Case {
        uint16_t dut;
        uint32_t r6;
    };
    for (Case c : {Case{1, 0x10FF}, Case{3, 0x42FF}, Case{4, 0x83FF}, Case{0, 0x00FF}}) {
        SCOPED_TRACE(c.dut);
        r(6).set(0xF3FF);
        LM_Phapi::SetSingleSktMode(c.dut);
        EXPECT_EQ(r(5).value() & 0x0200u, 0x0200u);
        EXPECT_EQ(r(6).value(), c.r6);
    }
    EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0) << "SetSingleSktMode(0) leaves no DUT active";

    LM_Phapi::SetSingleSktMode(3);
    uint16_t dut = 0, socket = 0;
    EXPECT_TRUE(LM_Phapi::ActiveReadDUTGet(&dut));
    EXPECT_EQ(dut, 3);
    EXPECT_TRUE(LM_Phapi::ActiveReadSocketGet(&socket));
    EXPECT_EQ(socket, 2);

    for (auto bad : {std::function<void()>([] { LM_Phapi::SetGangSktMode(16); }),
                     std::function<void()>([] { LM_Phapi::SetSingleSktMode(5); })}) {
        uint32_t r6 = r(6).value();
        try {
            bad();
            ADD_FAILURE() << "no exception";
        } catch (const HostException& e) {
            EXPECT_EQ(e.code, 39u);
            EXPECT_FALSE(e.has_message);
        }
        EXPECT_EQ(r(6).value(), r6);
    }
}

TEST_F(LMPhapiTest, BitSettersAndOscillator)
{
    RegisterHost();
    struct Case {
        const char* name;
        void (*set)(bool);
        Register* reg;
        uint32_t bit;
    };
    const Case cases[] = {
        {"legacy NAND mode", LM_Phapi::SetNandLegacyMode, &r(26), 0x0010},
        {"byte swap", LM_Phapi::EnableHWByteSwap, &r(6), 0x0800},
        {"gang wait-state bit", LM_Phapi::SetGNGWSBit, &r(5), 0x0080},
        {"scope pin", LM_Phapi::ScopePinSet, &fpga().scope(), 0x0080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.reg->set(0x0101);
        c.set(true);
        EXPECT_EQ(c.reg->value(), 0x0101u | c.bit);
        c.set(false);
        EXPECT_EQ(c.reg->value(), 0x0101u);
    }

    r(26).set(0);
    r(6).set(0);
    LM_Phapi::EnableAddressShift(true);
    EXPECT_EQ(r(26).value(), 0x0002u);
    LM_Phapi::EnableAddressShift(false);
    EXPECT_EQ(r(26).value(), 0u);
    r(6).set(0x0800);
    LM_Phapi::EnableAddressShift(false);
    EXPECT_EQ(r(26).value(), 0x0002u) << "byte swap keeps the shift";
    for (auto [mode, expect] : {std::pair{1, 0x0400u}, std::pair{0, 0x0002u}, std::pair{7, 0u}}) {
        r(26).set(0x0412);
        LM_Phapi::Set32BitAddressShift(mode);
        EXPECT_EQ(r(26).value(), 0x0010u | expect) << mode;
    }

    r(8).set(0x80000001u);
    r(21).set(0x12345678u);
    LM_Phapi::OSC_Control_A31(true, static_cast<AlgorithmTypes::OSC_FREQ_E>(0xAB));
    EXPECT_EQ(r(8).value(), 1u);
    EXPECT_EQ(r(21).value(), 0x12AB5678u);
    EXPECT_EQ(r(5).value() & 0x1000u, 0x1000u);
    LM_Phapi::OSC_Control_A31(false, AlgorithmTypes::OSC_FREQ_DEFAULT);
    EXPECT_EQ(r(8).value(), 0x80000001u);
    EXPECT_EQ(r(5).value() & 0x1000u, 0u);

    fpga().set_version(0xF117, 2);
    EXPECT_EQ(LM_Phapi::FPGAVerGet(), 0xF117);
}

TEST_F(LMPhapiTest, SocketFailureRecords)
{
    RegisterHost();
    AlgorithmTypes::DEV_OP_E op;
    uint64_t address = 1;
    LM_Phapi::SocketFailStatusGet(2, op, address);
    EXPECT_EQ(op, AlgorithmTypes::NOOP);
    EXPECT_EQ(address, 0u);
    LM_Phapi::SocketFailStatusSet(AlgorithmTypes::PROGRAM, 0x5, 0x123456789ull);
    for (int s = 0; s < 4; ++s) {
        LM_Phapi::SocketFailStatusGet(s, op, address);
        EXPECT_EQ(op, (s % 2 == 0) ? AlgorithmTypes::PROGRAM : AlgorithmTypes::NOOP) << s;
        EXPECT_EQ(address, (s % 2 == 0) ? 0x123456789ull : 0u) << s;
    }
    LM_Phapi::SocketFailStatusClear();
    LM_Phapi::SocketFailStatusGet(0, op, address);
    EXPECT_EQ(op, AlgorithmTypes::NOOP);

    for (auto [s, text] : {std::pair{-1, "assert failed: nDUT>=0"}, std::pair{4, "assert failed: nDUT<MAX_SOCKET_NUM"}}) {
        try {
            LM_Phapi::SocketFailStatusGet(s, op, address);
            ADD_FAILURE() << "no exception";
        } catch (const HostException& e) {
            EXPECT_EQ(e.code, 32u);
            EXPECT_EQ(e.message, text);
        }
    }
}

namespace {
std::vector<int> callback_order;
template <int N>
void callback()
{
    callback_order.push_back(N);
}
} // namespace

TEST_F(LMPhapiTest, InitCallbacksRunInOrderAtInitialize)
{
    void (*callbacks[])() = {callback<0>, callback<1>, callback<2>, callback<3>, callback<4>, callback<5>,
                             callback<6>, callback<7>, callback<8>, callback<9>, callback<10>};
    for (auto cb : callbacks)
        LM_Phapi::InitCallbackSet(cb);
    EXPECT_EQ(debug_text().find("LM_Phapi::InitCallbackSet: Max exceeded\n") != std::string::npos, true);
    clear_debug_text();
    RegisterHost();
    EXPECT_EQ(callback_order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    std::string expected;
    for (int i = 0; i < 10; ++i)
        expected += "LM_Phapi: InitializeCallBack_" + std::to_string(i) + "\n";
    EXPECT_EQ(debug_text(), expected);
}

TEST_F(LMPhapiTest, ClockMSCountsClockWraps)
{
    std::vector<uint32_t> readings = {0xFFFFF000u, 0x00001000u, 0x00002000u, 0x00000010u};
    size_t next = 0;
    Kernel::instance().set_clock_hook([&] { return readings[next++]; });
    EXPECT_EQ(LM_Phapi::ClockMS(), 0xFFFFF000u / 1000u);
    EXPECT_EQ(LM_Phapi::ClockMS(), 4u + 4294967u);
    EXPECT_EQ(LM_Phapi::ClockMS(), 8u + 4294967u);
    EXPECT_EQ(LM_Phapi::ClockMS(), 0u + 2u * 4294967u);
    Kernel::instance().set_clock_hook({});
}

TEST_F(LMPhapiTest, DebugToEventLogFlagAndFreeWrappers)
{
    host().SetFeature("Debug Messages in Eventlog", 1);
    // The free wrappers initialise on first use.
    LM_Phapi::m_flashapi_p = &host();
    r(6).set(0x3000);
    EXPECT_EQ(ActiveDUTMaskGet(), 0x3);
    EXPECT_TRUE(LM_Phapi::m_initialized);
    EXPECT_TRUE(theLM_Phapi.m_bDebugToEvtLog);
    EXPECT_EQ(ActiveSocketMaskGet(), 0xC);
    EXPECT_EQ(SingleSktBaseAddrGet(), kSingleSktWindow);
    EXPECT_EQ(GangSktBaseAddrGet(), kGangSktWindow);
    ScopePinSet(true);
    EXPECT_EQ(fpga().scope().value(), 0x0080u);
    host().ScheduleAbort(0);
    EXPECT_NE(SysEvtChk(), 0);
}

// A fixture for another programmer: board type 2, an accelerated FPGA, two
// sockets.
class Board2Test : public SimTest {
protected:
    sim::ProgrammerConfig Config() const override
    {
        sim::ProgrammerConfig c;
        c.board_type = 2;
        c.wait_states = 4;
        c.fpga_version = 0xF116;
        c.fpga_revision = 5;
        c.active_dut_mask = 0x3;
        return c;
    }
};

TEST_F(Board2Test, ConfiguredProgrammerIsSeenByTheFrame)
{
    RegisterHost();
    EXPECT_EQ(theLM_Phapi.m_BoardType, 2u);
    EXPECT_EQ(theLM_Phapi.m_FPGAAccessWS, 4u);
    EXPECT_EQ(LM_Phapi::FPGAVerGet(), 0xF116);
    EXPECT_EQ(ActiveDUTMaskGet(), 0x3);
    EXPECT_EQ(host().SocketStateGet(4), 1);
    EXPECT_EQ(host().SocketStateGet(1), 4);
}
