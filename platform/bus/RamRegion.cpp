/*
 * Backs memory windows on the bus with one byte array. An access first goes through offset_of,
 * which faults outside the window and folds repeats into a storage offset, then through bus_read
 * or bus_write, where observers run and stuck bits are forced back.
 */
#include "platform/bus/RamRegion.h"

#include <algorithm>
#include <stdexcept>

namespace sim {

RamStorage::RamStorage(std::string name, uint32_t size, uint8_t fill)
    : m_name(std::move(name)), m_bytes(size, fill)
{
}

void RamStorage::fill(uint8_t value) { std::fill(m_bytes.begin(), m_bytes.end(), value); }

void RamStorage::past_end(uint32_t offset) const
{
    throw std::out_of_range(m_name + ": access past the end at offset " + hex32(offset));
}

void RamStorage::stick_bits(uint32_t offset, uint8_t mask, uint8_t value)
{
    // Checked first, so a bad offset throws before the fault is recorded.
    check(offset, 1);
    m_stuck.push_back({offset, mask, value});
    bus().registers_changed(); // the bus's RAM shortcut stores no byte past the fault
    m_bytes[offset] = uint8_t((m_bytes[offset] & ~mask) | (value & mask));
}

void RamStorage::force_stuck(uint32_t offset, unsigned bytes)
{
    // The unsigned difference tests both ends at once. For 4 bytes written at 0x10, a fault at
    // 0x12 gives 2 and is forced, while one at 0x0F wraps to 0xFFFFFFFF and is skipped.
    for (const Stuck& st : m_stuck)
        if (st.offset - offset < bytes)
            m_bytes[st.offset] = uint8_t((m_bytes[st.offset] & ~st.mask) | (st.value & st.mask));
}

RamRegion::RamRegion(RamStorage& storage, uint32_t window_base, uint32_t window_size, uint32_t storage_offset,
                     uint32_t wrap)
    : m_storage(storage), m_base(window_base), m_size(window_size), m_storage_offset(storage_offset),
      m_wrap(wrap ? wrap : window_size)
{
    // A wrapping window reaches only its first m_wrap bytes of storage. The wrap must be a
    // multiple of 4 so that no aligned access straddles the point where it repeats.
    if (static_cast<uint64_t>(storage_offset) + std::min(m_wrap, m_size) > storage.size() || (m_wrap & 3))
        throw std::logic_error("ram window onto " + storage.name() + " does not fit its storage");
}

void RamRegion::attach(Bus& bus)
{
    // Rounds outward to whole pages. The end is kept in 64 bits because a window reaching the top
    // of the address space ends at 0x100000000.
    uint32_t first = m_base & ~(Bus::kPageSize - 1);
    uint64_t end = static_cast<uint64_t>(m_base) + m_size;
    uint64_t last = (end + Bus::kPageSize - 1) & ~uint64_t(Bus::kPageSize - 1);
    attach_pages(bus, first, static_cast<uint32_t>(last - first));
}

void RamRegion::unmapped(uint32_t address, const char* what) const
{
    bus().fault(std::string("bus: ") + what + " of unmapped address " + hex32(address) + " beside " + m_storage.name(),
                address);
}

uint16_t RamRegion::read16(uint32_t address)
{
    return static_cast<uint16_t>(m_storage.bus_read(offset_of(address, 2, "16-bit read"), 2));
}

void RamRegion::write16(uint32_t address, uint16_t value)
{
    m_storage.bus_write(offset_of(address, 2, "16-bit write"), value, 2);
}

uint32_t RamRegion::read32(uint32_t address)
{
    return m_storage.bus_read(offset_of(address, 4, "32-bit read"), 4);
}

void RamRegion::write32(uint32_t address, uint32_t value)
{
    m_storage.bus_write(offset_of(address, 4, "32-bit write"), value, 4);
}

} // namespace sim
