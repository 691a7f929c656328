#include "platform/bus/Bus.h"

#include <cstdio>

#include "include/HwReg.h"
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
    if (m_store.uncounted) {
        m_accesses += m_store.uncounted;
        if (m_store.reg)
            m_store.reg->count_writes(m_store.uncounted);
        m_store.uncounted = 0;
    }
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
        st->epoch = ~uint64_t{0};
        st->reg = nullptr;
    }
    m_store = StoreShortcut{};
    for (auto& p : m_pages)
        if (p == region)
            p = nullptr;
    for (uint32_t i = 0; i < kDirectSlots; ++i)
        if (m_direct[i].owner == region)
            m_direct[i] = {FreeSlotAddress(i), nullptr, nullptr};
}

void Bus::add_direct(Register& reg, BusRegion* owner)
{
    const uint32_t address = reg.address();
    if ((address & 1) || !owner || m_pages[address >> kPageShift] != owner)
        throw std::logic_error("bus: direct register " + reg.name() + " is not served at " + hex32(address));
    Direct& d = m_direct[DirectSlot(address)];
    if (!d.owner)
        d = {address, &reg, owner};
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

namespace {
// Serves one access, marking the time the simulated hardware spends on it
// (a bus fault leaves by an exception, which ends the job). Accesses do not
// nest (the simulation never reaches the bus through hwbus), so the mark is
// set and cleared rather than counted: two stores, which add nothing to the
// chain of one access after the other.
template <class F>
auto Served(F access)
{
    struct Mark {
        Mark() { sim::g_bus_accesses_running = 1; }
        ~Mark() { sim::g_bus_accesses_running = 0; }
    } mark;
    return access();
}

// The bus streams' accesses (see Bus.h).
uint16_t StreamWord(const sim::BusStream& st, const uint8_t* bytes, uint32_t c)
{
    return st.wide ? static_cast<uint16_t>(bytes[2 * c] << 8 | bytes[2 * c + 1]) : bytes[c];
}

// Any sources, either bus width.
[[gnu::noinline]] uint16_t StreamCompare(sim::BusStream& st, uint32_t c)
{
    const uint32_t expected = *st.expected & 0xFFFFu;
    const uint32_t compared = ~*st.ignored & st.bus_mask;
    uint16_t mismatch = 0;
    for (int s = 0; s < 4; ++s) {
        if (!(st.sources & (1u << s))) {
            *st.data[s] = 0;
            continue;
        }
        const uint16_t data = StreamWord(st, st.bytes[s], c);
        *st.data[s] = data;
        if ((data ^ expected) & compared)
            mismatch = static_cast<uint16_t>(mismatch | (1u << s));
    }
    return mismatch;
}

uint16_t StreamRead(sim::BusStream& st)
{
    const uint32_t c = st.column++;
    if (st.kind == sim::BusStream::Kind::ReadWords)
        return StreamWord(st, st.bytes[st.source], c);
    if (st.sources == 0xF && !st.wide) {
        // The usual case: four sockets on an 8-bit bus.
        const uint32_t expected = *st.expected & 0xFFu;
        const uint32_t compared = ~*st.ignored & st.bus_mask;
        const uint32_t d0 = st.bytes[0][c], d1 = st.bytes[1][c], d2 = st.bytes[2][c], d3 = st.bytes[3][c];
        *st.data[0] = d0;
        *st.data[1] = d1;
        *st.data[2] = d2;
        *st.data[3] = d3;
        return static_cast<uint16_t>(uint32_t(((d0 ^ expected) & compared) != 0) |
                                     uint32_t(((d1 ^ expected) & compared) != 0) << 1 |
                                     uint32_t(((d2 ^ expected) & compared) != 0) << 2 |
                                     uint32_t(((d3 ^ expected) & compared) != 0) << 3);
    }
    return StreamCompare(st, c);
}

void StreamWrite(sim::BusStream& st, uint16_t value)
{
    const uint32_t c = st.column++;
    const uint16_t v = static_cast<uint16_t>(value & st.bus_mask);
    for (int s = 0; s < 4; ++s) {
        if (!(st.sources & (1u << s)))
            continue;
        uint8_t* bytes = st.bytes[s];
        if (st.wide) {
            bytes[2 * c] = static_cast<uint8_t>(v >> 8);
            bytes[2 * c + 1] = static_cast<uint8_t>(v);
        } else {
            bytes[c] = static_cast<uint8_t>(v);
        }
    }
}

// The ways past the streams.
[[gnu::noinline]] uint16_t UsualRead16(uint32_t address)
{
    return Served([=] {
        sim::Bus& b = sim::bus();
        if (sim::Register* r = b.direct16(address)) {
            b.count_access();
            return static_cast<uint16_t>(r->bus_read(16));
        }
        return b.read16(address);
    });
}

[[gnu::noinline]] void UsualWrite16(uint32_t address, uint16_t value)
{
    Served([=] {
        sim::Bus& b = sim::bus();
        if (sim::Register* r = b.direct16(address)) {
            b.count_access();
            r->bus_write(value, 16);
            if (!r->has_write_hook() && !r->read_only()) {
                b.fold_streams();
                b.store_shortcut() = {address, r, *b.stream_epoch(), 0};
            }
            return;
        }
        b.write16(address, value);
    });
}

// The bus, looked up once: every access of the product starts here.
sim::Bus& g_bus = sim::bus();
} // namespace

namespace hwbus {
uint16_t Read16(uint32_t address)
{
    sim::Bus& b = g_bus;
    sim::BusStream& st = b.read_stream();
    if (!b.streams(st, address))
        return UsualRead16(address);
    return Served([&] { return StreamRead(st); });
}
void Write16(uint32_t address, uint16_t value)
{
    sim::Bus& b = g_bus;
    sim::BusStream& st = b.write_stream();
    if (!b.streams(st, address)) {
        if (!b.stores(address))
            return UsualWrite16(address, value);
        Served([&] {
            sim::Bus::StoreShortcut& sc = b.store_shortcut();
            ++sc.uncounted;
            sc.reg->stream_store16(value);
        });
        return;
    }
    Served([&] {
        st.reg->stream_store16(value);
        StreamWrite(st, value);
    });
}
uint32_t Read32(uint32_t address) { return Served([=] { return sim::bus().read32(address); }); }
void Write32(uint32_t address, uint32_t value) { Served([=] { sim::bus().write32(address, value); }); }
} // namespace hwbus
