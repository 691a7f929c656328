// Registers on the simulated bus, and a region that serves a 64 KB page of
// them.
//
// A Register holds a value of 16 or 32 bits. A 16-bit access to a 32-bit
// register reads or writes bits 0-15 (the upper bits are kept); a 32-bit
// access to a 16-bit register reads it zero-extended and writes its low 16
// bits. Bits in the fixed mask (capability bits) are not changed by writes;
// a write to a read-only register is a bus fault.
//
// Behaviour is attached per register:
//  - on_write(hook): after the write has been stored (fixed bits kept), the
//    hook runs with the register and the value the bus wrote (merged to the
//    register's width); it may change the stored value (start bits that clear
//    themselves) or drive a device (a bus cycle on the NAND sockets).
//  - on_read(hook): the hook's result is what the bus reads (a compare mask,
//    a counter); the stored value is whatever the hook leaves.
// Platform code sets values with set(), which bypasses hooks, read-only and
// fixed bits.
//
// A device model that keeps a short way past work that depends on a
// register's value may have it watched: every write of the value by the bus
// or by set() then tells the bus that the state its streams depend on
// changed (Register::watch, Bus::states_changed).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/bus/Bus.h"

namespace sim {

class Register {
public:
    using ReadHook = std::function<uint32_t(Register&)>;
    using WriteHook = std::function<void(Register&, uint32_t written)>;

    Register(std::string name, uint32_t address, unsigned width_bits, uint32_t reset_value);

    const std::string& name() const { return m_name; }
    uint32_t address() const { return m_address; }
    unsigned width() const { return m_width; }
    uint32_t width_mask() const { return m_width == 16 ? 0xFFFFu : 0xFFFFFFFFu; }

    // Platform side: the stored value, without hooks.
    uint32_t value() const { return m_value; }
    void set(uint32_t value)
    {
        m_value = value & width_mask();
        Changed();
    }
    void set_bits(uint32_t bits) { set(m_value | bits); }
    void clear_bits(uint32_t bits) { set(m_value & ~bits); }

    void set_read_only(bool read_only)
    {
        m_read_only = read_only;
        bus().registers_changed();
    }
    bool read_only() const { return m_read_only; }
    // Bits a bus write does not change.
    void set_fixed_mask(uint32_t mask)
    {
        m_fixed = mask & width_mask();
        bus().registers_changed();
    }
    uint32_t fixed_mask() const { return m_fixed; }

    // The bus's streams and direct registers (Bus.h) stand in for the hooks
    // and rules they found: a change of them is told to the bus.
    void on_read(ReadHook hook)
    {
        m_read_hook = std::move(hook);
        m_quiet = QuietReads{};
        bus().registers_changed();
    }
    // The owner of the read hook may say when the hook would give the stored
    // value and change nothing: while `on`, the epoch (if named) keeps the
    // value `armed` and the bus has counted fewer than `until` accesses (the
    // read included). The bus then reads the value itself (Bus.h, direct
    // registers).
    struct QuietReads {
        bool on = false;
        const uint64_t* epoch = nullptr;
        uint64_t armed = 0;
        uint64_t until = ~uint64_t{0};
    };
    void quiet_reads(const QuietReads& quiet) { m_quiet = quiet; }
    bool reads_quietly(uint64_t count) const
    {
        return m_quiet.on && (!m_quiet.epoch || *m_quiet.epoch == m_quiet.armed) && count < m_quiet.until;
    }
    void on_write(WriteHook hook)
    {
        m_write_hook = std::move(hook);
        bus().registers_changed();
    }
    bool has_read_hook() const { return static_cast<bool>(m_read_hook); }
    bool has_write_hook() const { return static_cast<bool>(m_write_hook); }
    // Every write of the value tells the bus that its streams' state changed.
    void watch(bool on)
    {
        m_watched = on;
        bus().registers_changed();
    }
    bool watched() const { return m_watched; }
    // Where the value is kept, for a device model's short way that stores
    // into a register nobody watches, within its width.
    uint32_t* storage() { return &m_value; }
    const uint32_t* storage() const { return &m_value; }

    // Bus side.
    uint32_t bus_read(unsigned access_bits)
    {
        ++m_reads;
        const uint32_t v = m_read_hook ? (m_read_hook(*this) & width_mask()) : m_value;
        return access_bits == 16 ? (v & 0xFFFFu) : v;
    }
    void bus_write(uint32_t value, unsigned access_bits)
    {
        if (m_read_only)
            read_only_fault(value);
        ++m_writes;
        const uint32_t merged = store(value, access_bits);
        if (m_write_hook)
            m_write_hook(*this, merged);
    }

    // Bus accesses seen (reads and writes), with those the bus's streams
    // served (Bus.h).
    uint64_t reads() const
    {
        bus().fold_streams();
        return m_reads;
    }
    uint64_t writes() const
    {
        bus().fold_streams();
        return m_writes;
    }
    // For the bus's streams and direct registers (Bus.h): a 16-bit write
    // stored without the hooks, which the stream stands in for, and the
    // accesses counted later. A plain register (no fixed bits, not
    // read-only) takes an access of its own width as its value: the bus may
    // store it at storage() itself (and tell itself when it is watched).
    void stream_store16(uint16_t value) { store(value, 16); }
    bool plain() const { return m_fixed == 0 && !m_read_only; }
    bool plain16() const { return m_width == 16 && plain() && !m_watched; }
    void count_reads(uint64_t n) { m_reads += n; }
    void count_writes(uint64_t n) { m_writes += n; }

private:
    [[noreturn]] void read_only_fault(uint32_t value) const;
    void Changed()
    {
        if (m_watched)
            bus().states_changed();
    }
    // Stores a bus write (fixed bits kept); the value merged to the width.
    uint32_t store(uint32_t value, unsigned access_bits)
    {
        uint32_t merged = access_bits == 16 ? ((m_value & ~0xFFFFu) | (value & 0xFFFFu)) : value;
        merged &= width_mask();
        m_value = (m_value & m_fixed) | (merged & ~m_fixed);
        Changed();
        return merged;
    }

    std::string m_name;
    uint32_t m_address;
    unsigned m_width;
    uint32_t m_value;
    uint32_t m_fixed = 0;
    bool m_read_only = false;
    uint64_t m_reads = 0;
    uint64_t m_writes = 0;
    ReadHook m_read_hook;
    QuietReads m_quiet;
    WriteHook m_write_hook;
    bool m_watched = false;
};

// A 64 KB page of registers at fixed offsets; any other offset in the page is
// unmapped.
class RegisterBlock : public AttachedRegion {
public:
    RegisterBlock(std::string name, uint32_t page_base);

    // Adds a register at page_base + offset (aligned to its width).
    Register& add(uint32_t offset, std::string name, unsigned width_bits, uint32_t reset_value = 0);
    // The register at that bus address; null when there is none.
    Register* find(uint32_t address)
    {
        const uint32_t slot = (address - m_base) >> 1;
        if (address - m_base >= Bus::kPageSize || slot >= m_by_halfword.size())
            return nullptr;
        Register* r = m_by_halfword[slot];
        return (r && r->address() == address) ? r : nullptr;
    }
    Register& at(uint32_t address)
    {
        Register* r = find(address);
        if (!r)
            no_register(address);
        return *r;
    }

    uint32_t base() const { return m_base; }
    const std::string& name() const { return m_name; }
    // Attaches the page to the bus (and detaches it on destruction).
    void attach(Bus& bus);
    // Makes the register at `address` a direct register of the bus the page
    // is attached to (see Bus.h): for registers the data paths reach.
    void serve_directly(uint32_t address);
    // Every register of the page, in the order they were added.
    void serve_all_directly();

    uint16_t read16(uint32_t address) override;
    void write16(uint32_t address, uint16_t value) override;
    uint32_t read32(uint32_t address) override;
    void write32(uint32_t address, uint32_t value) override;

private:
    Register& resolve(uint32_t address, const char* what)
    {
        Register* r = find(address);
        if (!r)
            unmapped(address, what);
        return *r;
    }
    [[noreturn]] void unmapped(uint32_t address, const char* what) const;
    [[noreturn]] void no_register(uint32_t address) const;

    std::string m_name;
    uint32_t m_base;
    std::deque<Register> m_registers;
    std::vector<Register*> m_by_halfword; // indexed by offset >> 1
};

} // namespace sim
