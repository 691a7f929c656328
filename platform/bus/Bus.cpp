#include "platform/bus/Bus.h"

#include <cstdio>

#include "include/HwReg.h"

namespace sim {

std::string hex32(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

AttachedRegion::~AttachedRegion()
{
    if (m_bus)
        m_bus->detach(this);
}

void AttachedRegion::attach_pages(Bus& bus, uint32_t base, uint32_t size)
{
    bus.attach(base, size, this);
    m_bus = &bus;
}

void Bus::attach(uint32_t base, uint32_t size, BusRegion* region)
{
    if ((base & (kPageSize - 1)) || (size & (kPageSize - 1)) || size == 0 || !region)
        throw std::logic_error("bus: attach needs whole 64 KB pages at " + hex32(base));
    uint64_t first = base >> kPageShift;
    uint64_t last = (static_cast<uint64_t>(base) + size - 1) >> kPageShift;
    for (uint64_t p = first; p <= last; ++p)
        if (m_pages[p] && m_pages[p] != region)
            throw std::logic_error("bus: page " + hex32(static_cast<uint32_t>(p << kPageShift)) +
                                   " is already served");
    for (uint64_t p = first; p <= last; ++p)
        m_pages[p] = region;
}

void Bus::detach(BusRegion* region)
{
    for (auto& p : m_pages)
        if (p == region)
            p = nullptr;
}

void Bus::fault(const std::string& what, uint32_t address)
{
    {
        std::lock_guard<std::mutex> lock(m_fault_mutex);
        m_faults.push_back(what);
    }
    throw BusError(what, address);
}

std::vector<std::string> Bus::faults() const
{
    std::lock_guard<std::mutex> lock(m_fault_mutex);
    return m_faults;
}

void Bus::clear_faults()
{
    std::lock_guard<std::mutex> lock(m_fault_mutex);
    m_faults.clear();
}

void Bus::misaligned(uint32_t address, const char* what)
{
    fault(std::string("bus: misaligned ") + what + " at " + hex32(address), address);
}

void Bus::unmapped(uint32_t address, const char* what)
{
    fault(std::string("bus: ") + what + " of unmapped address " + hex32(address), address);
}

Bus& bus()
{
    // Never destroyed: a process thread may still touch the bus while the
    // program ends.
    static Bus* b = new Bus;
    return *b;
}

} // namespace sim

namespace sim {
volatile std::sig_atomic_t g_bus_accesses_running = 0;
} // namespace sim

namespace {
// Serves one access, marking the time the simulated hardware spends on it
// (a bus fault leaves by an exception, which ends the job).
template <class F>
auto Served(F access)
{
    struct Mark {
        Mark() { sim::g_bus_accesses_running = sim::g_bus_accesses_running + 1; }
        ~Mark() { sim::g_bus_accesses_running = sim::g_bus_accesses_running - 1; }
    } mark;
    return access();
}
} // namespace

namespace hwbus {
uint16_t Read16(uint32_t address) { return Served([=] { return sim::bus().read16(address); }); }
void Write16(uint32_t address, uint16_t value) { Served([=] { sim::bus().write16(address, value); }); }
uint32_t Read32(uint32_t address) { return Served([=] { return sim::bus().read32(address); }); }
void Write32(uint32_t address, uint32_t value) { Served([=] { sim::bus().write32(address, value); }); }
} // namespace hwbus
