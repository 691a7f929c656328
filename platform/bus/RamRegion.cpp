#include "platform/bus/RamRegion.h"

#include <algorithm>
#include <stdexcept>

namespace sim {

RamStorage::RamStorage(std::string name, uint32_t size, uint8_t fill)
    : m_name(std::move(name)), m_bytes(size, fill)
{
}

void RamStorage::fill(uint8_t value) { std::fill(m_bytes.begin(), m_bytes.end(), value); }

void RamStorage::check(uint32_t offset, unsigned bytes) const
{
    if (static_cast<uint64_t>(offset) + bytes > m_bytes.size())
        throw std::out_of_range(m_name + ": access past the end at offset " + hex32(offset));
}

uint32_t RamStorage::read_be32(uint32_t offset) const
{
    check(offset, 4);
    const uint8_t* p = m_bytes.data() + offset;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void RamStorage::write_be32(uint32_t offset, uint32_t value)
{
    check(offset, 4);
    uint8_t* p = m_bytes.data() + offset;
    p[0] = uint8_t(value >> 24);
    p[1] = uint8_t(value >> 16);
    p[2] = uint8_t(value >> 8);
    p[3] = uint8_t(value);
}

uint16_t RamStorage::read_be16(uint32_t offset) const
{
    check(offset, 2);
    const uint8_t* p = m_bytes.data() + offset;
    return uint16_t((p[0] << 8) | p[1]);
}

void RamStorage::write_be16(uint32_t offset, uint16_t value)
{
    check(offset, 2);
    uint8_t* p = m_bytes.data() + offset;
    p[0] = uint8_t(value >> 8);
    p[1] = uint8_t(value);
}

void RamStorage::stick_bits(uint32_t offset, uint8_t mask, uint8_t value)
{
    check(offset, 1);
    m_stuck.push_back({offset, mask, value});
    m_bytes[offset] = uint8_t((m_bytes[offset] & ~mask) | (value & mask));
}

uint32_t RamStorage::bus_read(uint32_t offset, unsigned bytes)
{
    if (m_on_read)
        m_on_read(offset, bytes);
    return bytes == 2 ? read_be16(offset) : read_be32(offset);
}

void RamStorage::bus_write(uint32_t offset, uint32_t value, unsigned bytes)
{
    if (bytes == 2)
        write_be16(offset, static_cast<uint16_t>(value));
    else
        write_be32(offset, value);
    for (const Stuck& st : m_stuck)
        if (st.offset - offset < bytes)
            m_bytes[st.offset] = uint8_t((m_bytes[st.offset] & ~st.mask) | (st.value & st.mask));
    if (m_on_write)
        m_on_write(offset, bytes);
}

RamRegion::RamRegion(RamStorage& storage, uint32_t window_base, uint32_t window_size, uint32_t storage_offset,
                     uint32_t wrap)
    : m_storage(storage), m_base(window_base), m_size(window_size), m_storage_offset(storage_offset),
      m_wrap(wrap ? wrap : window_size)
{
    if (static_cast<uint64_t>(storage_offset) + std::min(m_wrap, m_size) > storage.size() || (m_wrap & 3))
        throw std::logic_error("ram window onto " + storage.name() + " does not fit its storage");
}

void RamRegion::attach(Bus& bus)
{
    uint32_t first = m_base & ~(Bus::kPageSize - 1);
    uint64_t end = static_cast<uint64_t>(m_base) + m_size;
    uint64_t last = (end + Bus::kPageSize - 1) & ~uint64_t(Bus::kPageSize - 1);
    attach_pages(bus, first, static_cast<uint32_t>(last - first));
}

uint32_t RamRegion::offset_of(uint32_t address, unsigned bytes, const char* what)
{
    if (address < m_base || static_cast<uint64_t>(address) + bytes > static_cast<uint64_t>(m_base) + m_size)
        bus().fault(std::string("bus: ") + what + " of unmapped address " + hex32(address) + " beside " +
                        m_storage.name(),
                    address);
    uint32_t offset = address - m_base;
    if (offset >= m_wrap)
        offset %= m_wrap;
    return m_storage_offset + offset;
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
