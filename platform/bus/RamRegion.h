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

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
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

    // A new observer of writes starts with the gate closed.
    void on_write(Observer observer)
    {
        m_on_write = std::move(observer);
        m_gate = WriteGate{};
        bus().registers_changed();
    }
    // The observer of writes may let writes by without it: while the gate is
    // open, the stream epoch (if named) keeps the value `armed` and the bus
    // has counted fewer than `until` accesses (this one included), a write
    // that touches none of the guarded byte ranges does not call it.
    struct WriteGate {
        bool open = false;
        const uint64_t* epoch = nullptr;
        uint64_t armed = 0;
        uint64_t until = ~uint64_t{0};
        uint32_t ranges = 0;
        std::array<std::pair<uint32_t, uint32_t>, 3> guarded{}; // (offset, bytes)
    };
    void gate_writes(const WriteGate& gate) { m_gate = gate; }
    const WriteGate& gate() const { return m_gate; }
    bool has_stuck_bits() const { return !m_stuck.empty(); }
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
        if (m_on_write && !passes_gate(offset, bytes))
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
    bool passes_gate(uint32_t offset, unsigned bytes) const
    {
        const WriteGate& g = m_gate;
        if (!g.open || (g.epoch && *g.epoch != g.armed) ||
            (g.until != ~uint64_t{0} && bus().access_count() >= g.until))
            return false;
        for (uint32_t i = 0; i < g.ranges; ++i)
            if (offset < g.guarded[i].first + g.guarded[i].second && g.guarded[i].first < offset + bytes)
                return false;
        return true;
    }

    std::string m_name;
    std::vector<uint8_t> m_bytes;
    Observer m_on_write;
    Observer m_on_read;
    WriteGate m_gate;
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
    RamRegion* as_ram() override { return this; }
    RamStorage& storage() const { return m_storage; }
    uint32_t base() const { return m_base; }
    uint32_t size() const { return m_size; }
    uint32_t storage_offset() const { return m_storage_offset; }
    uint32_t wrap() const { return m_wrap; }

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
