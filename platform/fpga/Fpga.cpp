/*
 * Lays out the FPGA's registers and page RAM and connects them to the bus. The constructor creates
 * every register, sets the write rules, attaches the pages and then picks the registers served
 * directly. Afterwards the accessors hand out the Register objects, on which device models install
 * hooks. The two RAM windows share one storage, so a write through either is seen through both.
 */
#include "platform/fpga/Fpga.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace sim {
namespace {
unsigned fpga_reg_width(int n)
{
    switch (n) {
    case 0: case 1: case 2: case 3: case 5: case 6: case 7: case 9:
    case 13: case 14: case 15: case 16: case 26:
        return 16;
    default:
        return 32;
    }
}
} // namespace

// The CPU view runs from its base to the end of its 64 KB page: from 0xFA824000 that is 0xC000
// bytes, showing the 0x4800 bytes of Velocast RAM repeatedly. That part starts at 0x8000 and ends
// at 0xC800, exactly the storage size.
Fpga::Fpga(Bus& bus)
    : m_bus(bus), m_page_d("FPGA page D", kPageD), m_timer_page("timer", kTimerCounter & ~0xFFFFu),
      m_windows("host windows", kHostWindowBase), m_mass_storage("mass storage", kMassStorageCtrl & ~0xFFFFu),
      m_ram("FPGA page RAM", kRamSize),
      m_ram_window(m_ram, kRamBase, kRamSize),
      m_cpu_page_ram(m_ram, kVelocastPageRamCpu, 0x10000u - (kVelocastPageRamCpu & 0xFFFFu), kVelocastPageRam,
                     kVelocastPageRamSize)
{
    m_page_d.add(kScopeReg - kPageD, "scope register", 16);
    static constexpr uint32_t kStateMachine[] = {0x80, 0x84, 0x88, 0x8C, 0x90, 0x94, 0x98,
                                                 0xA0, 0xA4, 0xA8, 0xAC, 0xB0, 0x250};
    for (uint32_t off : kStateMachine) {
        char name[32];
        std::snprintf(name, sizeof name, "page D + 0x%X", static_cast<unsigned>(off));
        m_page_d.add(off, name, 32);
    }
    // The cached pointers let reg and active_dut_mask skip the address lookup. They stay valid
    // because the block never moves its registers.
    for (int n = 0; n < kNumRegs; ++n)
        m_regs[n] = &m_page_d.add(FpgaRegAddress(n) - kPageD, "FPGA register " + std::to_string(n),
                                  fpga_reg_width(n));
    m_regs[5]->set_fixed_mask(kCapabilityMask);
    m_regs[12]->set_read_only(true);
    for (int n = 13; n <= 16; ++n)
        m_regs[n]->set_read_only(true);

    Register& t = m_timer_page.add(kTimerCounter & 0xFFFFu, "timer counter", 16);
    t.set_read_only(true);
    // Returns the count from before the step. The hook can advance a read-only register because
    // set bypasses that rule, and set also masks to 16 bits, so 0xFFFF is followed by 0.
    t.on_read([](Register& r) {
        uint32_t v = r.value();
        r.set(v + 1);
        return v;
    });

    m_windows.add(kGangSktWindow - kHostWindowBase, "gang-socket window", 16);
    m_windows.add(kSingleSktWindow - kHostWindowBase, "single-socket window", 16);
    m_windows.add(kCompareDataReg - kHostWindowBase, "compare-data register", 16);
    m_windows.add(kCompareMaskReg - kHostWindowBase, "compare-mask register", 16);

    static constexpr uint32_t kMassStorageRegs[] = {0x218, 0x224, 0x228, 0x230, 0x234,
                                                    0x23C, 0x240, 0x248, 0x24C};
    for (uint32_t off : kMassStorageRegs) {
        char name[40];
        std::snprintf(name, sizeof name, "mass-storage register 0x%X", static_cast<unsigned>(0xFA800000u + off));
        m_mass_storage.add(off, name, 32);
    }

    // Attaching comes before the serve calls below, which throw on a page without a bus.
    m_page_d.attach(bus);
    m_mass_storage.attach(bus);
    m_timer_page.attach(bus);
    m_windows.attach(bus);
    // The registers the module's data paths reach, the socket windows first
    // (a register whose slot another took stays on the usual way).
    m_windows.serve_all_directly();
    // These go ahead of the rest of page D so that they claim their slots first; the call after
    // the loop then offers the whole page.
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 26})
        m_page_d.serve_directly(FpgaRegAddress(n));
    m_page_d.serve_all_directly();
    m_timer_page.serve_all_directly();
    m_mass_storage.serve_all_directly();
    m_ram_window.attach(bus);
    m_cpu_page_ram.attach(bus);
}

Fpga::~Fpga() = default;

Register& Fpga::reg(int n)
{
    // Checked here because the index goes straight into a plain array.
    if (n < 0 || n >= kNumRegs)
        throw std::out_of_range("FPGA register index " + std::to_string(n));
    return *m_regs[n];
}

Register& Fpga::timer() { return m_timer_page.at(kTimerCounter); }
Register& Fpga::gang_window() { return m_windows.at(kGangSktWindow); }
Register& Fpga::single_window() { return m_windows.at(kSingleSktWindow); }
Register& Fpga::compare_data() { return m_windows.at(kCompareDataReg); }
Register& Fpga::compare_mask() { return m_windows.at(kCompareMaskReg); }
Register& Fpga::mass_storage(uint32_t address) { return m_mass_storage.at(address); }

void Fpga::set_version(uint16_t version, uint8_t revision)
{
    // Works on a read-only register because set skips the bus rules. Version 0x0102 with revision
    // 3 gives 0x03000102; bits 16-23 become zero.
    reg(12).set((uint32_t(revision) << 24) | version);
}

void Fpga::set_capabilities(uint16_t bits)
{
    Register& r = reg(5);
    // Replaces only the capability bits and ignores any others passed in. With 0x0003 stored and
    // bits 0xFFFF, the result is 0x807F: the low two bits survive and the whole mask is set.
    r.set((r.value() & ~uint32_t(kCapabilityMask)) | (bits & kCapabilityMask));
}

} // namespace sim
