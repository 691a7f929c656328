// The simulated programmer's bus: the address map behind hwbus::Read16,
// Write16, Read32 and Write32 (include/HwReg.h).
//
// The 4 GB address space is cut into 64 KB pages; each page is served by at
// most one BusRegion, found through a table indexed by address >> 16, so an
// access costs one table load and one virtual call. A region that needs finer
// structure (a register file, a RAM window) resolves the offset itself (see
// RegisterBlock.h and RamRegion.h).
//
// Attaching behaviour: a later device model either attaches a region of its
// own to free pages (Bus::attach), or, more often, installs read and write
// hooks on the registers of an existing RegisterBlock (Register::on_read /
// on_write), so that plain storage becomes a device without rewriting it.
//
// Faults: an access to an unmapped address, a misaligned access, or a write
// to a read-only register is a failure of the code under test. The bus
// records it (Bus::faults(), naming the address) and throws sim::BusError,
// which the product never catches, so the test stops at the faulty access.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

class BusError : public std::runtime_error {
public:
    BusError(const std::string& what, uint32_t address) : std::runtime_error(what), m_address(address) {}
    uint32_t address() const { return m_address; }

private:
    uint32_t m_address;
};

// One device on the bus. Addresses passed in are full bus addresses, already
// checked for alignment.
class BusRegion {
public:
    virtual ~BusRegion() = default;
    virtual uint16_t read16(uint32_t address) = 0;
    virtual void write16(uint32_t address, uint16_t value) = 0;
    virtual uint32_t read32(uint32_t address) = 0;
    virtual void write32(uint32_t address, uint32_t value) = 0;
};

class Bus;

// A region that attaches itself to whole pages of a bus and leaves them when
// it is destroyed.
class AttachedRegion : public BusRegion {
public:
    AttachedRegion() = default;
    ~AttachedRegion() override;
    AttachedRegion(const AttachedRegion&) = delete;
    AttachedRegion& operator=(const AttachedRegion&) = delete;

protected:
    void attach_pages(Bus& bus, uint32_t base, uint32_t size);

private:
    Bus* m_bus = nullptr;
};

class Bus {
public:
    static constexpr unsigned kPageShift = 16;
    static constexpr uint32_t kPageSize = 1u << kPageShift;

    // Serves the pages [base, base + size) by `region`; base and size are
    // multiples of 64 KB. A page already served is a configuration error.
    void attach(uint32_t base, uint32_t size, BusRegion* region);
    // Removes `region` from every page it serves.
    void detach(BusRegion* region);
    BusRegion* region_at(uint32_t address) const { return m_pages[address >> kPageShift]; }

    // Records the fault and throws BusError.
    [[noreturn]] void fault(const std::string& what, uint32_t address);
    std::vector<std::string> faults() const;
    void clear_faults();

    // Bus accesses since start: device models may count busy time in them.
    // The module's processes reach the bus one after another (the host calls
    // the module, which answers before the host goes on), so a plain counter
    // does.
    uint64_t access_count() const { return m_accesses; }

    uint16_t read16(uint32_t address)
    {
        BusRegion* r = lookup(address, 2, "16-bit read");
        return r->read16(address);
    }
    void write16(uint32_t address, uint16_t value)
    {
        BusRegion* r = lookup(address, 2, "16-bit write");
        r->write16(address, value);
    }
    uint32_t read32(uint32_t address)
    {
        BusRegion* r = lookup(address, 4, "32-bit read");
        return r->read32(address);
    }
    void write32(uint32_t address, uint32_t value)
    {
        BusRegion* r = lookup(address, 4, "32-bit write");
        r->write32(address, value);
    }

private:
    BusRegion* lookup(uint32_t address, uint32_t width, const char* what)
    {
        ++m_accesses;
        if (address & (width - 1))
            misaligned(address, what);
        BusRegion* r = m_pages[address >> kPageShift];
        if (!r)
            unmapped(address, what);
        return r;
    }
    [[noreturn]] void misaligned(uint32_t address, const char* what);
    [[noreturn]] void unmapped(uint32_t address, const char* what);

    std::array<BusRegion*, (1u << (32 - kPageShift))> m_pages{};
    uint64_t m_accesses = 0;
    mutable std::mutex m_fault_mutex;
    std::vector<std::string> m_faults;
};

// The one bus of the simulated programmer.
Bus& bus();

// Nonzero while the product's bus access is being served, i.e. while the
// simulated hardware runs on its behalf: a sampling profiler (bench/) tells
// product time from hardware time by it.
extern volatile std::sig_atomic_t g_bus_accesses_running;

// "0x12345678", for messages.
std::string hex32(uint32_t value);

} // namespace sim
