/*
 * Serves a 64 KB page of hardware registers to the bus. Adding a register enters it in a halfword
 * table; each bus access looks its address up there through resolve and hands over to the
 * Register, which applies width, fixed bits and hooks. Registers must be added, and the page
 * attached, before they are served directly.
 */
#include "platform/bus/RegisterBlock.h"

#include <stdexcept>

namespace sim {

Register::Register(std::string name, uint32_t address, unsigned width_bits, uint32_t reset_value)
    : m_name(std::move(name)), m_address(address), m_width(width_bits), m_value(0)
{
    if (width_bits != 16 && width_bits != 32)
        throw std::logic_error("register " + m_name + ": width must be 16 or 32");
    set(reset_value);
}

void Register::read_only_fault(uint32_t value) const
{
    // Reached before bus_write counts or stores anything, so a refused write leaves the register
    // as it was.
    bus().fault("bus: write of " + hex32(value) + " to read-only register " + m_name + " at " + hex32(m_address),
                m_address);
}

RegisterBlock::RegisterBlock(std::string name, uint32_t page_base) : m_name(std::move(name)), m_base(page_base)
{
    if (page_base & (Bus::kPageSize - 1))
        throw std::logic_error("register block " + m_name + ": base must start a 64 KB page");
}

void RegisterBlock::attach(Bus& bus) { attach_pages(bus, m_base, Bus::kPageSize); }

void RegisterBlock::serve_directly(uint32_t address)
{
    Bus* bus = attached_bus();
    if (!bus)
        throw std::logic_error(m_name + ": direct register before the page is attached");
    // at() throws when no register starts at this address, so a mistyped one is caught at setup.
    bus->add_direct(at(address), this);
}

void RegisterBlock::serve_all_directly()
{
    for (Register& r : m_registers)
        serve_directly(r.address());
}

Register& RegisterBlock::add(uint32_t offset, std::string name, unsigned width_bits, uint32_t reset_value)
{
    if (offset >= Bus::kPageSize || offset % (width_bits / 8) != 0)
        throw std::logic_error("register " + name + ": bad offset " + hex32(offset));
    // One slot stands for two bytes: a 32-bit register at offset 0x80 takes slots 0x40 and 0x41.
    uint32_t slot = offset >> 1;
    uint32_t slots = width_bits / 16;
    // The table grows only as far as the highest register; find treats slots beyond its end as
    // empty.
    if (m_by_halfword.size() < slot + slots)
        m_by_halfword.resize(slot + slots, nullptr);
    // Tested before anything is created, so an overlap leaves the existing registers and their
    // slots untouched. The name is also still intact for the message, as it is moved from below.
    for (uint32_t i = 0; i < slots; ++i)
        if (m_by_halfword[slot + i])
            throw std::logic_error("register " + name + " overlaps " + m_by_halfword[slot + i]->name());
    m_registers.emplace_back(std::move(name), m_base + offset, width_bits, reset_value);
    // This pointer and the returned reference stay valid as more registers are added, because a
    // deque does not move its elements when it grows at the end. A vector would break both.
    Register* r = &m_registers.back();
    // Both halfwords of a 32-bit register belong to it, so nothing else can
    // overlap it; only its own address reaches it (find checks the address).
    for (uint32_t i = 0; i < slots; ++i)
        m_by_halfword[slot + i] = r;
    return *r;
}

void RegisterBlock::no_register(uint32_t address) const
{
    // A wrong address from platform code is a logic error; one from a bus access goes to unmapped
    // and becomes a bus fault.
    throw std::logic_error(m_name + ": no register at " + hex32(address));
}

void RegisterBlock::unmapped(uint32_t address, const char* what) const
{
    bus().fault(std::string("bus: ") + what + " of unmapped address " + hex32(address) + " in " + m_name, address);
}

uint16_t RegisterBlock::read16(uint32_t address)
{
    return static_cast<uint16_t>(resolve(address, "16-bit read").bus_read(16));
}

void RegisterBlock::write16(uint32_t address, uint16_t value)
{
    resolve(address, "16-bit write").bus_write(value, 16);
}

uint32_t RegisterBlock::read32(uint32_t address)
{
    return resolve(address, "32-bit read").bus_read(32);
}

void RegisterBlock::write32(uint32_t address, uint32_t value)
{
    resolve(address, "32-bit write").bus_write(value, 32);
}

} // namespace sim
