/*
 * Writes the FPGA's memory-mapped registers as a CPU would and checks how bus cycles fan out to
 * four NAND sockets and come back. The control register decides whether a gang write is a command,
 * an address or data, while the compare and mask registers turn a gang read into a mismatch mask
 * with one bit per socket index. Sockets must be powered before any cycle, and the control bits
 * dropped before a read, or a violation is logged.
 */
#include <gtest/gtest.h>

#include "platform/SimAddresses.h"
#include "platform/bus/ViolationLog.h"
#include "support/NandFixture.h"

using sim::NandCycle;

namespace {
constexpr uint32_t kCle = 1u << (189 - 0xA0);
constexpr uint32_t kAle = 1u << (188 - 0xA0);
} // namespace

// The FPGA's host windows as the CPU sees them, driven register by register.
class NandSocketsTest : public NandTest {
protected:
    Reg16 gang{sim::kGangSktWindow};
    Reg16 single{sim::kSingleSktWindow};
    Reg16 compare{sim::kCompareDataReg};
    Reg16 mask{sim::kCompareMaskReg};
    Reg32 ctrl{sim::FpgaRegAddress(4)};

    void Cmd(uint8_t c)
    {
        // CLE must be dropped again, or the next gang write would be taken as another command and
        // a gang read would be logged.
        ctrl.write(kCle);
        gang.write(c);
        ctrl.write(0);
    }
    void Addr(uint8_t a)
    {
        ctrl.write(kAle);
        gang.write(a);
        ctrl.write(0);
    }
};

TEST_F(NandSocketsTest, GangWritesReachActiveSocketsAndPerSocketBytes)
{
    PowerOn();
    host().SetSocketActive(2, false); // socket index 2
    nand().EnableTrace(true);
    Cmd(0x90);
    Reg16(sim::FpgaRegAddress(7)).write(0xFFFF);
    for (int s = 0; s < 4; ++s)
        Reg16(sim::FpgaRegAddress(s)).write(static_cast<uint16_t>(0x10 + s));
    Addr(0x77); // each socket takes its own register instead
    Reg16(sim::FpgaRegAddress(7)).write(0);
    gang.write(0x1234); // data, cut to the 8-bit bus
    ASSERT_EQ(nand().Trace().size(), 3u);
    // 0xB is binary 1011: sockets 0, 1 and 3 took the cycle and inactive socket 2 did not.
    EXPECT_EQ(nand().Trace()[0].sockets, 0xB);
    EXPECT_EQ(nand().Trace()[1].values, (std::array<uint16_t, 4>{0x10, 0x11, 0, 0x13}));
    EXPECT_EQ(nand().Trace()[2].values[0], 0x34);
    EXPECT_TRUE(nand().SocketTrace(2).empty());
    AcceptViolations(); // the data cycle after read ID is one
}

TEST_F(NandSocketsTest, CompareReadGivesMismatchMaskAndSocketData)
{
    PowerOn();
    device(1).SetIdBytes({0x2C, 0xAA});
    device(3).SetIdBytes({0x2D, 0xAA});
    Cmd(0x90);
    Addr(0x00);
    compare.write(0x2C);
    mask.write(0xFF00);
    // Mask bits set to 1 are ignored, so 0xFF00 compares the low byte. Only socket 3 returns 0x2D
    // instead of 0x2C, which sets bit 3 and gives 0x8. Registers 16 and 13 then hold the raw bytes
    // of sockets 3 and 0.
    EXPECT_EQ(gang.read(), 0x8);
    EXPECT_EQ(Reg16(sim::FpgaRegAddress(16)).read(), 0x2D);
    EXPECT_EQ(Reg16(sim::FpgaRegAddress(13)).read(), 0x2C);

    // Per-socket expected values from registers 0-3.
    Cmd(0x90);
    Addr(0x00);
    fpga().reg(26).set(0x08);
    for (int s = 0; s < 4; ++s)
        fpga().reg(s).set(s == 3 ? 0x2D : 0x2C);
    EXPECT_EQ(gang.read(), 0x0);
    fpga().reg(26).set(0);

    // The compare mask hides differing bits; an inactive socket gives 0.
    Cmd(0x90);
    Addr(0x00);
    // 0x2C ^ 0x2D = 0x01, a bit this wider mask hides, so socket 3 no longer counts as a mismatch.
    mask.write(0xFF01);
    EXPECT_EQ(gang.read(), 0x0);
    host().SetSocketActive(1, false); // socket index 3
    Cmd(0x90);
    Addr(0x00);
    mask.write(0xFF00);
    EXPECT_EQ(gang.read(), 0x0);
    EXPECT_EQ(Reg16(sim::FpgaRegAddress(16)).read(), 0);

    // The single-socket window reads the DUT selected in register 6.
    host().SetSocketActive(1, true);
    Cmd(0x90);
    Addr(0x00);
    fpga().reg(6).set((fpga().reg(6).value() & ~0x300u) | (3u << 8));
    EXPECT_EQ(single.read(), 0x2D);
    EXPECT_TRUE(sim::violations().empty()) << sim::violations().text();
}

TEST_F(NandSocketsTest, ProtocolViolationsOfTheWindows)
{
    struct Case {
        const char* name;
        std::function<void()> run;
        const char* expected;
    } cases[] = {
        {"CLE and ALE together", [&] { ctrl.write(kCle | kAle); gang.write(0xFF); ctrl.write(0); }, "CLE and ALE"},
        {"CPU cycle while the state machine owns the bus",
         [&] { fpga().page_d(0x94).set(0x30000000); Cmd(0xFF); fpga().page_d(0x94).set(0); }, "owns the bus"},
        {"unpowered", [&] { host().VccSet(0, 0); Cmd(0xFF); }, "unpowered"},
        {"chip enable high", [&] { host().PinLevelSet(8, 1); Cmd(0xFF); }, "chip enable is high"},
        {"read with CLE", [&] { ctrl.write(kCle); (void)gang.read(); ctrl.write(0); }, "CLE or ALE"},
        {"single-socket read with ALE", [&] { ctrl.write(kAle); (void)single.read(); ctrl.write(0); },
         "single-socket read with CLE or ALE raised"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases change supplies, pin levels and registers, so each one starts from a rebuilt,
        // powered programmer.
        Rebuild(Config());
        PowerOn();
        c.run();
        EXPECT_TRUE(sim::violations().contains(c.expected)) << sim::violations().text();
        AcceptViolations();
    }
}

TEST_F(NandSocketsTest, BusyRunsOnBusAccessesAndHostDelays)
{
    PowerOn();
    Cmd(0xFF);
    EXPECT_TRUE(device(0).Busy());
    host().DelayUs(100);
    Cmd(0x70);
    compare.write(0x40);
    // All bits but 0x40 are masked, so a result of 0 means that every socket reports ready.
    mask.write(static_cast<uint16_t>(~0x40));
    EXPECT_EQ(gang.read(), 0) << "the host's delay let the reset finish";
}
