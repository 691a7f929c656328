// The simulated address map: dispatch, faults, register and RAM semantics,
// the FPGA storage, the timer and the memory controller.
#include <gtest/gtest.h>

#include "support/SimFixture.h"
#include "include/HwReg.h"
#include "platform/SimAddresses.h"
#include "platform/bus/Bus.h"

using namespace sim;

class BusTest : public SimTest {};

TEST_F(BusTest, FaultsNameTheAddress)
{
    struct Case {
        const char* what;
        uint32_t address;
        void (*access)(uint32_t);
        const char* fragment;
    };
    const Case cases[] = {
        {"unmapped page", 0x12340000u, [](uint32_t a) { hwbus::Read16(a); }, "unmapped address 0x12340000"},
        {"hole in page D", kPageD + 0x40u, [](uint32_t a) { hwbus::Write32(a, 1); }, "unmapped address 0xFA100040"},
        {"inside a 32-bit register", FpgaRegAddress(4) + 2, [](uint32_t a) { hwbus::Read16(a); },
         "unmapped address 0xFA100112"},
        {"past the page RAM", Fpga::kRamBase + Fpga::kRamSize, [](uint32_t a) { hwbus::Read32(a); },
         "unmapped address 0xFA11C800"},
        {"misaligned", FpgaRegAddress(4) + 1, [](uint32_t a) { hwbus::Read16(a); }, "misaligned 16-bit read"},
        {"read-only version", FpgaRegAddress(12), [](uint32_t a) { hwbus::Write32(a, 0); },
         "read-only register FPGA register 12 at 0xFA100130"},
        {"read-only socket data", FpgaRegAddress(13), [](uint32_t a) { hwbus::Write16(a, 0); },
         "read-only register FPGA register 13"},
        {"read-only timer", kTimerCounter, [](uint32_t a) { hwbus::Write16(a, 0); }, "timer counter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.access(c.address);
            ADD_FAILURE() << "no fault";
        } catch (const BusError& e) {
            EXPECT_EQ(e.address(), c.address);
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
        }
        ASSERT_EQ(bus().faults().size(), 1u);
        AcceptBusFaults();
    }
}

TEST_F(BusTest, RegistersHoldValuesAcrossWidths)
{
    // 32-bit register 21: a 16-bit write changes bits 0-15 only.
    Reg32 r21(FpgaRegAddress(21));
    r21.write(0x00AB0000u);
    r21.as<uint16_t>().write(0x0800);
    EXPECT_EQ(r21.read(), 0x00AB0800u);
    EXPECT_EQ(r21.as<uint16_t>().read(), 0x0800u);
    // 16-bit register 6: a 32-bit write keeps the low half.
    Reg32(FpgaRegAddress(6)).write(0x1234F00Fu);
    EXPECT_EQ(Reg16(FpgaRegAddress(6)).read(), 0xF00Fu);
    EXPECT_EQ(Reg32(FpgaRegAddress(6)).read(), 0xF00Fu);
    // Register 5's capability bits survive writes.
    fpga().set_capabilities(0x8004);
    Reg16 r5(FpgaRegAddress(5));
    r5.write(0x0200);
    EXPECT_EQ(r5.read(), 0x8204u);
    r5.write(0xFFFF);
    EXPECT_EQ(r5.read(), (0xFFFFu & ~uint32_t(Fpga::kCapabilityMask)) | 0x8004u);
    // Mass-storage registers are storage until the stream engine arrives.
    Reg32(kMassStorageCtrl + 0x28).write(0x800);
    EXPECT_EQ(fpga().mass_storage(0xFA800240u).value(), 0x800u);
    // Version and revision per test.
    fpga().set_version(0xF116, 5);
    EXPECT_EQ(Reg32(FpgaRegAddress(12)).read(), 0x0500F116u);
}

TEST_F(BusTest, HooksAttachBehaviourToStorage)
{
    Register& gang = fpga().gang_window();
    std::vector<uint32_t> cycles;
    gang.on_write([&](Register&, uint32_t v) { cycles.push_back(v); });
    gang.on_read([](Register&) { return 0x0005u; });
    Reg16 window(kGangSktWindow);
    window.write(0x90);
    window.write(0x00);
    EXPECT_EQ(cycles, (std::vector<uint32_t>{0x90, 0x00}));
    EXPECT_EQ(window.read(), 0x0005u);
    EXPECT_EQ(gang.writes(), 2u);
    EXPECT_EQ(gang.reads(), 1u);

    // A start bit that clears itself: the hook changes what is stored.
    Register& sm = fpga().page_d(0x80);
    sm.on_write([](Register& r, uint32_t) { r.clear_bits(0x100); });
    Reg32 ctrl(kPageD + 0x80);
    ctrl.write(0x20100);
    EXPECT_EQ(ctrl.read(), 0x20000u);
}

TEST_F(BusTest, RamIsBigEndianAndTheCpuViewWraps)
{
    Reg32 buffer_a(Fpga::kRamBase + Fpga::kBufferA);
    buffer_a.write(0x11223344u);
    const uint8_t* bytes = fpga().ram().bytes();
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[3], 0x44);
    EXPECT_EQ(buffer_a.as<uint16_t>()[1].read(), 0x3344u);

    // Velocast page RAM at D + 0x18000, seen by the CPU at 0xFA824000.
    Reg32 page_ram(kPageD + 0x18000u);
    page_ram.write(0xCAFEF00Du);
    Reg32 cpu(kVelocastPageRamCpu);
    EXPECT_EQ(cpu.read(), 0xCAFEF00Du);
    EXPECT_EQ(cpu[0x4800 / 4].read(), 0xCAFEF00Du);
    cpu[0x47FC / 4].write(0x01020304u);
    EXPECT_EQ(Reg32(kPageD + 0x18000u + 0x47FCu).read(), 0x01020304u);

    std::vector<uint32_t> written;
    fpga().ram().on_write([&](uint32_t off, unsigned n) { written.push_back(off + n); });
    Reg32(Fpga::kRamBase + Fpga::kBufferB).write(1);
    EXPECT_EQ(written, (std::vector<uint32_t>{Fpga::kBufferB + 4}));
}

TEST_F(BusTest, TimerCountsEveryReadAndWraps)
{
    fpga().timer().set(0xFFFE);
    Reg16 timer(kTimerCounter);
    EXPECT_EQ(timer.read(), 0xFFFEu);
    EXPECT_EQ(timer.read(), 0xFFFFu);
    EXPECT_EQ(timer.read(), 0x0000u);
}

TEST_F(BusTest, MemoryControllerShowsTheBoardType)
{
    struct Case {
        int type;
        uint32_t br3_tag, br0_tag, ws;
    };
    for (Case c : {Case{1, 0xFA4, 0xFE0, 5}, Case{2, 0x000, 0xFA4, 9}, Case{0, 0x000, 0xFE0, 0}}) {
        SCOPED_TRACE(c.type);
        memctl().configure(c.type, c.ws);
        EXPECT_EQ(Reg32(kImmrBase + 0x118).read() >> 20, c.br3_tag);
        EXPECT_EQ(Reg32(kImmrBase + 0x100).read() >> 20, c.br0_tag);
        EXPECT_EQ(memctl().fpga_wait_states(), c.ws);
    }
}

TEST_F(BusTest, RegionsLeaveTheBusWithTheirProgrammer)
{
    hwbus::Write16(FpgaRegAddress(0), 0x55);
    Rebuild({});
    EXPECT_EQ(hwbus::Read16(FpgaRegAddress(0)), 0u);
    EXPECT_EQ(hwbus::Read16(FpgaRegAddress(6)) >> 12, 0xFu);
    uint64_t before = bus().access_count();
    hwbus::Read32(FpgaRegAddress(4));
    EXPECT_EQ(bus().access_count(), before + 1);
}
