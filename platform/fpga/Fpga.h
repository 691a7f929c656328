// The simulated programmer's FPGA as plain storage, and the fixed pages
// around it, all on the address map of platform/SimAddresses.h:
//
//   page D (0xFA100000)   the scope register (D + 0x0C), the state-machine
//                         registers D + 0x80 ... 0xB0 and D + 0x250, and the
//                         indexed FPGA registers 0-31 at sim::FpgaRegAddress(n)
//   D + 0x10000 ...       page RAM: buffer A 0x10000, address buffer 0x12000,
//   D + 0x1C7FF           buffer B 0x14000, bit-error records 0x16000,
//                         Velocast page RAM 0x18000-0x1C7FF
//   0xFA824000            the CPU's view of the Velocast page RAM (wraps
//                         every 0x4800 bytes)
//   0xFA20099C            the free-running 16-bit timer counter (read-only;
//                         each read advances it by one)
//   0xFA300000            host windows: gang socket, single socket, the
//                         compare-data and compare-mask registers
//   0xFA800218 ...        the mass-storage control/status register and the
//                         eight registers after it (0x224 ... 0x24C)
//
// Everything here only stores values. Device behaviour is attached later
// without rewriting this file: take the Register (reg(n), page_d(offset),
// gang_window(), ...) and install on_read / on_write hooks (see
// platform/bus/RegisterBlock.h), or observe the page RAM (ram().on_write).
// For example the NAND model hooks gang_window() writes to run a bus cycle on
// every active socket and its reads to return the compare mask; the state
// machine hooks page_d(0x80).
//
// Register widths and read-only parts follow the hardware: 12 (version and
// revision) and 13-16 (socket data) are read-only, register 5's capability
// bits cannot be written. Platform code changes them with Register::set.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/SimAddresses.h"
#include "platform/bus/RamRegion.h"
#include "platform/bus/RegisterBlock.h"

namespace sim {

class Fpga {
public:
    static constexpr int kNumRegs = 32;
    static constexpr uint32_t kRamBase = kPageD + 0x10000u;
    static constexpr uint32_t kRamSize = 0xC800u;
    // Offsets into ram(), i.e. from D + 0x10000.
    static constexpr uint32_t kBufferA = 0x0000u;
    static constexpr uint32_t kAddrBuffer = 0x2000u;
    static constexpr uint32_t kBufferB = 0x4000u;
    static constexpr uint32_t kBitErrRecords = 0x6000u;
    static constexpr uint32_t kVelocastPageRam = 0x8000u;
    static constexpr uint32_t kVelocastPageRamSize = 0x4800u;
    // Register 5's capability bits.
    static constexpr uint16_t kCapabilityMask = 0x807Cu;

    // Builds the registers in their power-on state and attaches every page
    // to `bus`.
    explicit Fpga(Bus& bus = sim::bus());
    ~Fpga();
    Fpga(const Fpga&) = delete;
    Fpga& operator=(const Fpga&) = delete;

    // Indexed register 0-31.
    Register& reg(int n);
    // A register of page D by offset (0x0C, 0x80 ... 0xB0, 0x250).
    Register& page_d(uint32_t offset) { return m_page_d.at(kPageD + offset); }
    Register& scope() { return page_d(0x0Cu); }
    Register& timer();
    Register& gang_window();
    Register& single_window();
    Register& compare_data();
    Register& compare_mask();
    // A mass-storage register by address (sim::kMassStorageCtrl and the
    // eight registers after it).
    Register& mass_storage(uint32_t address);
    RamStorage& ram() { return m_ram; }

    // Register 12: version in bits 0-15, revision in bits 24-31.
    void set_version(uint16_t version, uint8_t revision);
    // Register 5's read-only capability bits (within kCapabilityMask).
    void set_capabilities(uint16_t bits);
    // Register 6 bits 12-15 (bit 12 = DUT 1 = socket index 0).
    uint16_t active_dut_mask() const { return static_cast<uint16_t>((m_regs[6]->value() >> 12) & 0xF); }

private:
    Bus& m_bus;
    RegisterBlock m_page_d;
    RegisterBlock m_timer_page;
    RegisterBlock m_windows;
    RegisterBlock m_mass_storage;
    RamStorage m_ram;
    RamRegion m_ram_window;
    RamRegion m_cpu_page_ram;
    Register* m_regs[kNumRegs] = {};
};

} // namespace sim
