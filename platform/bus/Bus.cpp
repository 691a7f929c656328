#include "platform/bus/Bus.h"

#include <algorithm>
#include <cstdio>

#include "include/HwReg.h"
#include "platform/bus/RamRegion.h"
#include "platform/bus/RegisterBlock.h"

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

void Bus::fold_streams()
{
    for (BusStream* st : {&m_read_stream, &m_write_stream}) {
        const uint32_t n = st->column - st->counted;
        if (!n)
            continue;
        m_accesses += n;
        if (st->reg)
            st->kind == BusStream::Kind::WriteWords ? st->reg->count_writes(n) : st->reg->count_reads(n);
        st->counted = st->column;
    }
    m_accesses += m_ram.uncounted;
    m_ram.uncounted = 0;
    m_ram.write_limit = 0;
}

void Bus::end_stream(BusStream& st)
{
    fold_streams();
    st = BusStream{};
}

void Bus::detach(BusRegion* region)
{
    // The streams and the shortcut may serve the region's registers: their
    // accesses are counted, and they serve no more (a stream's column stays
    // for its model).
    fold_streams();
    for (BusStream* st : {&m_read_stream, &m_write_stream}) {
        st->end = 0;
        st->reg = nullptr;
    }
    m_ram = RamShortcut{};
    for (auto& p : m_pages)
        if (p == region)
            p = nullptr;
    for (uint32_t i = 0; i < kDirectSlots; ++i)
        if (m_direct[i].owner == region)
            m_direct[i] = FreeSlot(i);
}

void Bus::add_direct(Register& reg, BusRegion* owner)
{
    const uint32_t address = reg.address();
    if ((address & 1) || !owner || m_pages[address >> kPageShift] != owner)
        throw std::logic_error("bus: direct register " + reg.name() + " is not served at " + hex32(address));
    Direct& d = m_direct[DirectSlot(address)];
    if (!d.owner)
        d = {address, &reg, owner, ~uint64_t{0}, nullptr, nullptr, false, reg.width()};
}

void Bus::note_plain(Direct& d)
{
    Register& r = *d.reg;
    d.epoch = m_register_epoch;
    d.plain_read = r.has_read_hook() ? nullptr : r.storage();
    d.plain_write = r.plain() && !r.has_write_hook() ? r.storage() : nullptr;
    d.watched = r.watched();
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

} // namespace sim

namespace sim {
volatile std::sig_atomic_t g_bus_accesses_running = 0;
} // namespace sim

// The bus's entry points and the streams' inline paths: a sampling profiler
// counts time spent here as the simulated hardware's, without a mark.
#define SIM_BUS_CODE [[gnu::section("simbus_code")]]

extern "C" const char __start_simbus_code[];
extern "C" const char __stop_simbus_code[];

namespace sim {
bool InBusCode(const void* pc)
{
    const char* p = static_cast<const char*>(pc);
    return p >= __start_simbus_code && p < __stop_simbus_code;
}
} // namespace sim

namespace {
// Serves one access, marking the time the simulated hardware spends on it
// (a bus fault leaves by an exception, which ends the job). Accesses do not
// nest (the simulation never reaches the bus through hwbus), so the mark is
// set and cleared rather than counted. The streams' inline paths, which
// call nothing, go without it (InBusCode).
template <class F>
auto Served(F access)
{
    struct Mark {
        Mark() { sim::g_bus_accesses_running = 1; }
        ~Mark() { sim::g_bus_accesses_running = 0; }
    } mark;
    return access();
}

// The bus, looked up once: every access of the product starts here.
sim::Bus& g_bus = sim::bus();

// The bus streams' accesses (see Bus.h).
SIM_BUS_CODE uint16_t StreamWord(const sim::BusStream& st, const uint8_t* bytes, uint32_t c)
{
    return st.wide ? static_cast<uint16_t>(bytes[2 * c] << 8 | bytes[2 * c + 1]) : bytes[c];
}

// Any sources, either bus width; status words too.
SIM_BUS_CODE [[gnu::noinline]] uint16_t StreamCompare(sim::BusStream& st, uint32_t c)
{
    const uint32_t expected = *st.expected & 0xFFFFu;
    const uint32_t compared = ~*st.ignored & st.bus_mask;
    const bool status = st.kind == sim::BusStream::Kind::ReadStatus;
    const uint64_t now = status ? g_bus.access_count() : 0;
    uint16_t mismatch = 0;
    for (int s = 0; s < 4; ++s) {
        if (!(st.sources & (1u << s))) {
            if (status)
                *st.data[s] = 0;
            continue;
        }
        const uint16_t data = !status                  ? StreamWord(st, st.bytes[s], c)
                              : now < st.ready_at[s] ? st.busy_word[s]
                                                     : st.ready_word[s];
        if (status)
            *st.data[s] = data;
        if ((data ^ expected) & compared)
            mismatch = static_cast<uint16_t>(mismatch | (1u << s));
    }
    return mismatch;
}

// Bit s set where byte s of x is nonzero: bit 7 of each byte of t tells
// which, and the multiply gathers the four bits.
SIM_BUS_CODE uint16_t NonzeroBytes(uint32_t x)
{
    const uint32_t t = (((x & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | x) & 0x80808080u;
    return static_cast<uint16_t>(((t >> 7) * 0x10204080u) >> 28);
}

// Status reads of four sockets on an 8-bit bus.
SIM_BUS_CODE uint16_t StreamStatus4(sim::BusStream& st)
{
    const uint64_t now = g_bus.access_count();
    uint32_t words = 0;
    for (int s = 0; s < 4; ++s) {
        const uint32_t w = now < st.ready_at[s] ? st.busy_word[s] : st.ready_word[s];
        *st.data[s] = w;
        words |= w << (8 * s);
    }
    const uint32_t expected = (*st.expected & 0xFFu) * 0x01010101u;
    const uint32_t compared = (~*st.ignored & st.bus_mask & 0xFFu) * 0x01010101u;
    return NonzeroBytes((words ^ expected) & compared);
}

SIM_BUS_CODE uint16_t StreamRead(sim::BusStream& st)
{
    const uint32_t c = st.column++;
    if (st.kind == sim::BusStream::Kind::ReadWords || st.kind == sim::BusStream::Kind::ReadBytes)
        return StreamWord(st, st.words, c);
    if (st.kind == sim::BusStream::Kind::ReadStatus && st.sources == 0xF && !st.wide)
        return StreamStatus4(st);
    if (st.same || st.kind == sim::BusStream::Kind::ReadSame8) {
        // Every source gives the same word: all differ, or none.
        const uint16_t data = StreamWord(st, st.words, c);
        return ((data ^ *st.expected) & ~*st.ignored & st.bus_mask) ? st.sources : 0;
    }
    if (st.quads) {
        // The usual case: four sockets on an 8-bit bus, compared at once (a
        // byte of the difference is nonzero where its socket differs).
        const uint32_t expected = (*st.expected & 0xFFu) * 0x01010101u;
        const uint32_t compared = (~*st.ignored & st.bus_mask & 0xFFu) * 0x01010101u;
        return NonzeroBytes((st.quads[c] ^ expected) & compared);
    }
    return StreamCompare(st, c);
}

SIM_BUS_CODE void StreamWrite(sim::BusStream& st, uint16_t value)
{
    if (st.value)
        *st.value = value;
    else
        st.reg->stream_store16(value);
    const uint32_t c = st.column++;
    const uint16_t v = static_cast<uint16_t>(value & st.bus_mask);
    if (st.sources == 1 && !st.wide) {
        st.sinks[0][c] = static_cast<uint8_t>(v);
        return;
    }
    for (int s = 0; s < 4; ++s) {
        if (!(st.sources & (1u << s)))
            continue;
        uint8_t* bytes = st.sinks[s];
        if (st.wide) {
            bytes[2 * c] = static_cast<uint8_t>(v >> 8);
            bytes[2 * c + 1] = static_cast<uint8_t>(v);
        } else {
            bytes[c] = static_cast<uint8_t>(v);
        }
    }
}

// The ways past the streams: a direct register, else the page table.
SIM_BUS_CODE [[gnu::noinline]] uint16_t UsualRead16(uint32_t address)
{
    return Served([=] {
        sim::Bus& b = g_bus;
        if (sim::Bus::Direct* d = b.direct(address)) {
            b.count_access();
            b.other_access();
            const uint16_t v = static_cast<uint16_t>(d->reg->bus_read(16));
            b.note_plain(*d);
            return v;
        }
        return b.read16(address);
    });
}

SIM_BUS_CODE [[gnu::noinline]] void UsualWrite16(uint32_t address, uint16_t value)
{
    Served([=] {
        sim::Bus& b = g_bus;
        if (sim::Bus::Direct* d = b.direct(address)) {
            b.count_access();
            b.other_access();
            d->reg->bus_write(value, 16);
            b.note_plain(*d);
            return;
        }
        b.write16(address, value);
    });
}

// After a 32-bit access the usual way: a RAM window becomes the shortcut.
void NoteRamWindow(sim::Bus& b, uint32_t address)
{
    sim::BusRegion* region = b.region_at(address);
    sim::RamRegion* ram = region ? region->as_ram() : nullptr;
    if (!ram || ram->size() < 4)
        return;
    sim::Bus::RamShortcut& sc = b.ram_shortcut();
    if (sc.storage == &ram->storage() && sc.base == ram->base())
        return;
    b.fold_streams();
    sc = {};
    sc.base = ram->base();
    sc.size = ram->size();
    sc.offset = ram->storage_offset();
    sc.wrap = ram->wrap();
    sc.storage = &ram->storage();
}

// A write of the RAM shortcut's window that may concern the storage's
// observer: the full write, then the writes the gate lets by from here on.
SIM_BUS_CODE [[gnu::noinline]] void GatedRamWrite(sim::Bus& b, uint32_t address, uint32_t value)
{
    sim::Bus::RamShortcut& ram = b.ram_shortcut();
    const uint32_t rel = address - ram.base;
    const uint32_t period = rel < ram.wrap ? 0 : rel - rel % ram.wrap; // the window repeats every `wrap` bytes
    const uint32_t off = ram.offset + (rel - period);
    Served([&] {
        ++ram.uncounted;
        ram.storage->bus_write(off, value, 4);
    });
    ram.write_limit = 0;
    const sim::RamStorage& storage = *ram.storage;
    const sim::RamStorage::WriteGate& g = storage.gate();
    if (!g.open || storage.has_stuck_bits() || (g.epoch && *g.epoch != g.armed))
        return;
    const uint64_t now = b.access_count();
    if (g.until != ~uint64_t{0} && g.until <= now + 1)
        return;
    uint32_t lo = 0, hi = storage.size();
    for (uint32_t i = 0; i < g.ranges; ++i) {
        const uint32_t start = g.guarded[i].first, end = start + g.guarded[i].second;
        if (end <= off)
            lo = std::max(lo, end);
        else if (start >= off + 4)
            hi = std::min(hi, start);
        else
            return;
    }
    // The run of bytes in this repetition of the window.
    lo = std::max(lo, ram.offset);
    hi = std::min<uint64_t>(hi, uint64_t(ram.offset) + std::min(ram.wrap, ram.size - period));
    // A write at the shortcut's count u passes while the bus's count, this
    // access included, stays below the gate's `until`.
    ram.write_limit = g.until == ~uint64_t{0} ? ~uint64_t{0} : ram.uncounted + (g.until - now - 1);
    ram.fast_base = ram.base + period + (lo - ram.offset);
    ram.fast_room = hi - lo - 4;
    ram.fast_bytes = ram.storage->bytes() + lo;
    ram.epoch = *b.stream_epoch();
}

SIM_BUS_CODE [[gnu::noinline]] uint32_t UsualRead32(uint32_t address)
{
    sim::Bus& b = g_bus;
    sim::Bus::Direct* d = (address & 3) ? nullptr : b.direct(address);
    if (d)
        return Served([&] {
            b.count_access();
            b.other_access();
            const uint32_t v = d->reg->bus_read(32);
            b.note_plain(*d);
            return v;
        });
    const uint32_t v = Served([&] { return b.read32(address); });
    NoteRamWindow(b, address);
    return v;
}

SIM_BUS_CODE [[gnu::noinline]] void UsualWrite32(uint32_t address, uint32_t value)
{
    sim::Bus& b = g_bus;
    sim::Bus::Direct* d = (address & 3) ? nullptr : b.direct(address);
    if (d) {
        Served([&] {
            b.count_access();
            b.other_access();
            d->reg->bus_write(value, 32);
            b.note_plain(*d);
        });
        return;
    }
    Served([&] { b.write32(address, value); });
    NoteRamWindow(b, address);
}

// Read16 past its first way.
SIM_BUS_CODE [[gnu::noinline]] uint16_t OtherRead16(uint32_t address)
{
    sim::Bus& b = g_bus;
    sim::BusStream& st = b.read_stream();
    if (!b.streams(st, address)) {
        sim::Bus::Direct* d = b.direct(address);
        if (!d || d->epoch != b.register_epoch() ||
            !(d->plain_read || d->reg->reads_quietly(b.access_count() + 1)))
            return UsualRead16(address);
        b.count_access();
        b.other_access();
        d->reg->count_reads(1);
        return static_cast<uint16_t>(*d->reg->storage());
    }
    // No RAM shortcut write budget stands beside a stream: a stream serves
    // only while no engine of the FPGA runs, the budget only while one does.
    return StreamRead(st);
}

// Write16 past its first way.
SIM_BUS_CODE [[gnu::noinline]] void OtherWrite16(uint32_t address, uint16_t value)
{
    sim::Bus& b = g_bus;
    sim::BusStream& st = b.write_stream();
    if (!b.streams(st, address)) {
        sim::Bus::Direct* d = b.direct(address);
        if (!d || !d->plain_write || d->width != 16 || d->epoch != b.register_epoch())
            return UsualWrite16(address, value);
        b.count_access();
        b.other_access();
        d->reg->count_writes(1);
        *d->plain_write = value;
        if (d->watched)
            b.states_changed();
        return;
    }
    StreamWrite(st, value); // no RAM write budget beside it (see OtherRead16)
}
} // namespace

// The entry points take the most frequent way first, in a few instructions
// that fall straight through: a page out of one socket (a byte a read), a
// page into four sockets on one gang write; anything else is a call away.
namespace hwbus {
SIM_BUS_CODE uint16_t Read16(uint32_t address)
{
    sim::BusStream& st = g_bus.read_stream();
    const uint32_t c = st.column;
    if (__builtin_expect(st.address == address && c < st.end, 1)) {
        if (__builtin_expect(st.kind == sim::BusStream::Kind::ReadBytes, 1)) {
            st.column = c + 1;
            return st.words[c];
        }
        if (st.kind == sim::BusStream::Kind::ReadSame8) {
            // Four sockets showing one page: all differ, or none.
            st.column = c + 1;
            return ((st.words[c] ^ *st.expected) & ~*st.ignored & 0xFFu) ? st.sources : 0;
        }
    }
    return OtherRead16(address);
}
SIM_BUS_CODE void Write16(uint32_t address, uint16_t value)
{
    sim::Bus& b = g_bus;
    sim::BusStream& st = b.write_stream();
    const uint32_t c = st.column;
    if (__builtin_expect(st.address == address && st.sources == 1 && !st.wide && st.value && c < st.end, 1)) {
        *st.value = value;
        st.column = c + 1;
        st.sinks[0][c] = static_cast<uint8_t>(value & st.bus_mask);
        return;
    }
    // A plain register (the compare registers of a CPU-driven compare).
    sim::Bus::Direct* d = b.direct(address);
    if (d && d->plain_write && d->width == 16 && !d->watched && d->epoch == b.register_epoch() &&
        st.address != address) {
        b.count_access();
        b.other_access();
        d->reg->count_writes(1);
        *d->plain_write = value;
        return;
    }
    OtherWrite16(address, value);
}
SIM_BUS_CODE uint32_t Read32(uint32_t address)
{
    sim::Bus& b = g_bus;
    sim::Bus::RamShortcut& ram = b.ram_shortcut();
    const uint32_t rel = address - ram.base;
    if (rel < ram.size && rel <= ram.size - 4 && !(address & 3))
        return Served([&] {
            ++ram.uncounted;
            return ram.storage->bus_read(ram.offset + (rel < ram.wrap ? rel : rel % ram.wrap), 4);
        });
    sim::Bus::Direct* d = (address & 3) ? nullptr : b.direct(address);
    if (d && d->epoch == b.register_epoch() && (d->plain_read || d->reg->reads_quietly(b.access_count() + 1))) {
        b.count_access();
        b.other_access();
        d->reg->count_reads(1);
        return *d->reg->storage();
    }
    return UsualRead32(address);
}
SIM_BUS_CODE void Write32(uint32_t address, uint32_t value)
{
    sim::Bus& b = g_bus;
    sim::Bus::RamShortcut& ram = b.ram_shortcut();
    const uint32_t at = address - ram.fast_base;
    if (at <= ram.fast_room && !(address & 3) && ram.uncounted < ram.write_limit && ram.epoch == *b.stream_epoch()) {
        ++ram.uncounted;
        uint8_t* p = ram.fast_bytes + at;
        p[0] = static_cast<uint8_t>(value >> 24);
        p[1] = static_cast<uint8_t>(value >> 16);
        p[2] = static_cast<uint8_t>(value >> 8);
        p[3] = static_cast<uint8_t>(value);
        return;
    }
    const uint32_t rel = address - ram.base;
    if (rel < ram.size && rel <= ram.size - 4 && !(address & 3)) {
        GatedRamWrite(b, address, value);
        return;
    }
    sim::Bus::Direct* d = (address & 3) ? nullptr : b.direct(address);
    if (d && d->plain_write && d->epoch == b.register_epoch()) {
        b.count_access();
        b.other_access();
        d->reg->count_writes(1);
        *d->plain_write = d->width == 16 ? value & 0xFFFFu : value;
        if (d->watched)
            b.states_changed();
        return;
    }
    UsualWrite32(address, value);
}
} // namespace hwbus
