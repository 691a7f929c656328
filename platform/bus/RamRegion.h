// RAM on the simulated bus: a byte array seen through one or more windows.
// 16- and 32-bit accesses are big-endian, as on the programmer's processor,
// so a buffer copied in 32-bit words keeps its byte order on any host.
//
// RamStorage holds the bytes; RamRegion is a window of the bus onto part of
// them, optionally wrapping (the CPU view of the Velocast page RAM repeats
// every 0x4800 bytes). Device models read and write the bytes directly
// (bytes(), read_be32...) and may observe bus accesses (on_write, on_read:
// offset into the storage and access width in bytes).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/bus/Bus.h"

namespace sim {

class RamStorage {
public:
    using Observer = std::function<void(uint32_t offset, unsigned bytes)>;

    RamStorage(std::string name, uint32_t size, uint8_t fill = 0);

    const std::string& name() const { return m_name; }
    uint32_t size() const { return static_cast<uint32_t>(m_bytes.size()); }
    uint8_t* bytes() { return m_bytes.data(); }
    const uint8_t* bytes() const { return m_bytes.data(); }
    void fill(uint8_t value);

    uint32_t read_be32(uint32_t offset) const
    {
        check(offset, 4);
        const uint8_t* p = m_bytes.data() + offset;
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    }
    void write_be32(uint32_t offset, uint32_t value)
    {
        check(offset, 4);
        uint8_t* p = m_bytes.data() + offset;
        p[0] = uint8_t(value >> 24);
        p[1] = uint8_t(value >> 16);
        p[2] = uint8_t(value >> 8);
        p[3] = uint8_t(value);
    }
    uint16_t read_be16(uint32_t offset) const
    {
        check(offset, 2);
        const uint8_t* p = m_bytes.data() + offset;
        return uint16_t((p[0] << 8) | p[1]);
    }
    void write_be16(uint32_t offset, uint16_t value)
    {
        check(offset, 2);
        uint8_t* p = m_bytes.data() + offset;
        p[0] = uint8_t(value >> 8);
        p[1] = uint8_t(value);
    }

    void on_write(Observer observer) { m_on_write = std::move(observer); }
    // A hardware fault: bits of byte `offset` that keep `value` whatever the
    // bus writes (the bytes already there are forced at once).
    void stick_bits(uint32_t offset, uint8_t mask, uint8_t value);
    void on_read(Observer observer) { m_on_read = std::move(observer); }

    // Bus side (observers run).
    uint32_t bus_read(uint32_t offset, unsigned bytes)
    {
        if (m_on_read)
            m_on_read(offset, bytes);
        return bytes == 2 ? read_be16(offset) : read_be32(offset);
    }
    void bus_write(uint32_t offset, uint32_t value, unsigned bytes)
    {
        if (bytes == 2)
            write_be16(offset, static_cast<uint16_t>(value));
        else
            write_be32(offset, value);
        if (!m_stuck.empty())
            force_stuck(offset, bytes);
        if (m_on_write)
            m_on_write(offset, bytes);
    }

private:
    void check(uint32_t offset, unsigned bytes) const
    {
        if (static_cast<uint64_t>(offset) + bytes > m_bytes.size())
            past_end(offset);
    }
    [[noreturn]] void past_end(uint32_t offset) const;
    void force_stuck(uint32_t offset, unsigned bytes);

    std::string m_name;
    std::vector<uint8_t> m_bytes;
    Observer m_on_write;
    Observer m_on_read;
    struct Stuck {
        uint32_t offset;
        uint8_t mask, value;
    };
    std::vector<Stuck> m_stuck;
};

class RamRegion : public AttachedRegion {
public:
    // The bus addresses [window_base, window_base + window_size) show the
    // storage bytes from storage_offset on; with a nonzero wrap the window
    // repeats every `wrap` bytes.
    RamRegion(RamStorage& storage, uint32_t window_base, uint32_t window_size, uint32_t storage_offset = 0,
              uint32_t wrap = 0);

    // Attaches the 64 KB pages that hold the window.
    void attach(Bus& bus);

    uint16_t read16(uint32_t address) override;
    void write16(uint32_t address, uint16_t value) override;
    uint32_t read32(uint32_t address) override;
    void write32(uint32_t address, uint32_t value) override;

private:
    uint32_t offset_of(uint32_t address, unsigned bytes, const char* what)
    {
        if (address < m_base || static_cast<uint64_t>(address) + bytes > static_cast<uint64_t>(m_base) + m_size)
            unmapped(address, what);
        uint32_t offset = address - m_base;
        if (offset >= m_wrap)
            offset %= m_wrap;
        return m_storage_offset + offset;
    }
    [[noreturn]] void unmapped(uint32_t address, const char* what) const;

    RamStorage& m_storage;
    uint32_t m_base;
    uint32_t m_size;
    uint32_t m_storage_offset;
    uint32_t m_wrap;
};

} // namespace sim
