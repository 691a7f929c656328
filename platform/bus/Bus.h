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
// Direct registers: the registers the module's data paths go through (the
// socket windows, the compare registers, the indexed FPGA registers, the
// state machine's) are also listed by address, so that their accesses reach
// the register without the page table, the virtual call and the register
// file's look-up; an access of a plain register (no hook for it, no fixed
// bits, not read-only: a load or a store), or a read of a register whose
// hook has nothing to do (Register::QuietReads), is served inline. The
// register behaves exactly as through its page; only the way to it is
// shorter.
//
// Streams: while a device model knows what the next accesses of a window do
// (a page moving through the socket windows of the NAND devices), it hands
// the bus a stream (BusStream), which then serves those accesses inline, by
// the same rule the model would apply. A stream serves while its column is
// below its end; the model tells the bus whenever anything the stream
// depends on changes (Bus::states_changed, which ends the streams and moves
// the stream epoch), and accounts for the words moved (the stream's column)
// before it next drives its devices. Each access of a stream or of the RAM
// shortcut counts as a bus access and on its register as any other; the
// counts are brought up to date whenever they are asked for (access_count,
// Register::reads and writes), so that an access costs the stream no
// counter of its own.
//
// The RAM shortcut: the RAM window last reached by a 32-bit access is served
// without the page table; writes its storage's observer lets by (the state
// machine's gate, RamStorage::WriteGate) are stored inline.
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

class RamRegion;
class RamStorage;

// One device on the bus. Addresses passed in are full bus addresses, already
// checked for alignment.
class BusRegion {
public:
    virtual ~BusRegion() = default;
    virtual uint16_t read16(uint32_t address) = 0;
    virtual void write16(uint32_t address, uint16_t value) = 0;
    virtual uint32_t read32(uint32_t address) = 0;
    virtual void write32(uint32_t address, uint32_t value) = 0;
    // A RAM window (RamRegion.h), which the bus may serve inline.
    virtual RamRegion* as_ram() { return nullptr; }
};

class Bus;
class Register;

struct BusStream {
    enum class Kind : uint8_t {
        Off,
        // 16-bit reads: the next bus word of source `source` (the only one,
        // `words`); ReadBytes for a bus of 8 bits, ReadWords of 16.
        ReadBytes,
        ReadWords,
        // 16-bit reads: every source in `sources` gives its next bus word;
        // the read returns bit s for each source whose word differs from
        // *expected under ~*ignored & bus_mask. Its model stores each
        // source's last word where it keeps them when they are asked for.
        ReadCompare,
        // ReadCompare on an 8-bit bus of sources that all read the same
        // bytes (`words`).
        ReadSame8,
        // 16-bit writes: the written value, cut to bus_mask, becomes the
        // next bus word of every sink in `sources` (sinks[s]).
        WriteWords,
        // 16-bit reads as ReadCompare, each source giving busy_word[s] while
        // the bus has counted fewer than ready_at[s] accesses (this one
        // included), ready_word[s] from then on (a status register); each
        // word is stored into *data[s] (the others store 0).
        ReadStatus,
    };
    Kind kind = Kind::Off;
    bool wide = false;      // bus words of two bytes, high byte first
    uint8_t sources = 0;    // bit s: bytes[s] takes part
    uint8_t source = 0;     // ReadWords
    uint16_t bus_mask = 0;
    uint32_t address = 0;
    uint32_t column = 0;    // bus word of the next access
    uint32_t end = 0;       // the stream serves while column < end
    uint32_t counted = 0;   // the column up to which its accesses are counted
    Register* reg = nullptr; // the register at `address`
    uint32_t* value = nullptr; // its storage, when a write may simply be stored there (Register::plain16)
    const uint8_t* bytes[4] = {}; // what reads take
    const uint8_t* words = nullptr; // ReadBytes, ReadWords: bytes[source]
    uint8_t* sinks[4] = {};       // what writes fill
    uint32_t* data[4] = {};
    const uint32_t* expected = nullptr;
    const uint32_t* ignored = nullptr;
    uint64_t ready_at[4] = {};
    uint16_t busy_word[4] = {};
    uint16_t ready_word[4] = {};
    // ReadCompare of four 8-bit sources, if its model gives them so: word c
    // of every source in one, source s in bits 8s to 8s + 7.
    const uint32_t* quads = nullptr;
    // ReadCompare whose sources all read the same bytes (bytes[s] equal).
    bool same = false;
};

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
    Bus* attached_bus() const { return m_bus; }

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
    // Removes `region` from every page it serves, and its direct registers.
    void detach(BusRegion* region);

    // Lists `reg` (a register `owner` serves at an even address) as a direct
    // register: accesses to its address go straight to it. A register whose
    // slot is taken stays on the usual way.
    void add_direct(Register& reg, BusRegion* owner);
    struct Direct {
        uint32_t address;
        Register* reg;
        BusRegion* owner;
        // While the register epoch keeps `epoch`: the register's value, when
        // a read of it (no read hook) or a write of its own width (a plain
        // register, see Register::plain) is a load or a store, and the
        // counter such a write advances.
        uint64_t epoch;
        const uint32_t* plain_read;
        uint32_t* plain_write;
        bool watched;
        unsigned width;
    };
    // The direct entry of `address`, or null.
    Direct* direct(uint32_t address)
    {
        Direct& d = m_direct[DirectSlot(address)];
        return d.address == address ? &d : nullptr;
    }
    // Works out d's plain ways for the current register epoch.
    void note_plain(Direct& d);
    // Something the streams depend on changed: they end at once (their
    // model accounts for them when it next looks), and the stream epoch
    // moves for whatever else was worked out under it.
    void states_changed()
    {
        ++m_stream_epoch;
        m_read_stream.end = 0;
        m_write_stream.end = 0;
    }
    // A register's hooks or rules, a RAM's observer or faults changed: the
    // streams end, and the direct registers' plain ways are worked out again.
    void registers_changed()
    {
        states_changed();
        ++m_register_epoch;
    }
    uint64_t register_epoch() const { return m_register_epoch; }
    // Counts one access served through a direct register.
    void count_access() { ++m_accesses; }
    // Counts the accesses the streams and the RAM shortcut served so far,
    // on the bus and on their registers.
    void fold_streams();
    // Ends a stream: its accesses counted, the stream off.
    void end_stream(BusStream& st);

    // Streams (see above): the one of 16-bit reads and the one of 16-bit
    // writes; the stream epoch, which states_changed moves.
    BusStream& read_stream() { return m_read_stream; }
    BusStream& write_stream() { return m_write_stream; }
    uint64_t* stream_epoch() { return &m_stream_epoch; }
    bool streams(const BusStream& st, uint32_t address) const { return st.address == address && st.column < st.end; }
    // The RAM window last reached by a 32-bit access: the next 32-bit
    // accesses inside it go straight to its storage (RamStorage::bus_read
    // and bus_write, observers and gate as always). Writes that the storage's
    // gate lets by (RamStorage::WriteGate) are stored inline: those the
    // gate's time allows (write_limit, on the shortcut's own count, which
    // every other access resets), inside the run of bytes around the last
    // one that no guarded range touches, while the stream epoch stands.
    struct RamShortcut {
        uint32_t base = 0;
        uint32_t size = 0; // 0: none
        uint32_t offset = 0;
        uint32_t wrap = 0;
        RamStorage* storage = nullptr;
        uint64_t uncounted = 0; // accesses served and not yet counted
        uint64_t write_limit = 0;
        uint64_t epoch = 0;
        // Bus addresses fast_base .. fast_base + fast_room + 3 may be written
        // inline, at fast_bytes on.
        uint32_t fast_base = 0;
        uint32_t fast_room = 0;
        uint8_t* fast_bytes = nullptr;
    };
    RamShortcut& ram_shortcut() { return m_ram; }
    // Any access but the RAM shortcut's own: the time its writes were
    // allowed is no longer known.
    void other_access() { m_ram.write_limit = 0; }

    BusRegion* region_at(uint32_t address) const { return m_pages[address >> kPageShift]; }

    // Records the fault and throws BusError.
    [[noreturn]] void fault(const std::string& what, uint32_t address);
    std::vector<std::string> faults() const;
    void clear_faults();

    // Bus accesses since start: device models may count busy time in them.
    // The module's processes reach the bus one after another (the host calls
    // the module, which answers before the host goes on), so a plain counter
    // does.
    uint64_t access_count() const
    {
        return m_accesses + (m_read_stream.column - m_read_stream.counted) +
               (m_write_stream.column - m_write_stream.counted) + m_ram.uncounted;
    }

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
        other_access();
        if (address & (width - 1))
            misaligned(address, what);
        BusRegion* r = m_pages[address >> kPageShift];
        if (!r)
            unmapped(address, what);
        return r;
    }
    [[noreturn]] void misaligned(uint32_t address, const char* what);
    [[noreturn]] void unmapped(uint32_t address, const char* what);

    uint64_t m_accesses = 0;
    uint64_t m_stream_epoch = 0;
    uint64_t m_register_epoch = 0;
    BusStream m_read_stream;
    BusStream m_write_stream;
    RamShortcut m_ram;
    std::array<BusRegion*, (1u << (32 - kPageShift))> m_pages{};
    // Direct registers by a multiplicative hash of the address; a free slot
    // holds an address of another slot, which no access can match.
    static constexpr uint32_t kDirectBits = 7;
    static constexpr uint32_t kDirectSlots = 1u << kDirectBits;
    static uint32_t DirectSlot(uint32_t address) { return ((address >> 2) * 0x9E3779B1u) >> (32 - kDirectBits); }
    static Direct FreeSlot(uint32_t slot)
    {
        uint32_t address = 4;
        while (DirectSlot(address) == slot)
            address += 4;
        return {address, nullptr, nullptr, ~uint64_t{0}, nullptr, nullptr, false, 0};
    }
    std::array<Direct, kDirectSlots> m_direct = FreeDirectSlots();
    static std::array<Direct, kDirectSlots> FreeDirectSlots()
    {
        std::array<Direct, kDirectSlots> slots{};
        for (uint32_t i = 0; i < kDirectSlots; ++i)
            slots[i] = FreeSlot(i);
        return slots;
    }
    mutable std::mutex m_fault_mutex;
    std::vector<std::string> m_faults;
};

// The one bus of the simulated programmer. Never destroyed: a process
// thread may still touch the bus while the program ends.
inline Bus& bus()
{
    static Bus* const b = new Bus;
    return *b;
}

// Nonzero while the product's bus access is being served, i.e. while the
// simulated hardware runs on its behalf, beyond the bus's own entry code
// (InBusCode: the hwbus functions and the streams' inline paths, which set
// no mark): a sampling profiler (bench/) tells product time from hardware
// time by the two. Both may be asked from a signal handler.
extern volatile std::sig_atomic_t g_bus_accesses_running;
bool InBusCode(const void* pc);

// "0x12345678", for messages.
std::string hex32(uint32_t value);

} // namespace sim
