/*
 * Passes bus cycles from the two FPGA windows and from the Engine calls to four NandDevice models
 * that share one page store and one clock. The constructor hooks into the windows, registers, host
 * calls and delays, and the destructor unhooks them. A window handler ends a running stream, runs
 * one full cycle socket by socket, and may then let BeginStream hand the following data cycles to
 * the bus. While a stream runs the devices lag behind it, and AccountStream brings them up to
 * date. For that reason EndStream comes before any code here that sends a device a cycle or asks
 * for its state.
 */
#include "platform/nand/NandSockets.h"

#include <cstring>
#include <string>

#include "platform/bus/Bus.h"
#include "platform/bus/SimTime.h"
#include "platform/bus/ViolationLog.h"
#include "platform/fpga/Fpga.h"
#include "platform/host/SimHost.h"

namespace sim {

namespace {
constexpr uint32_t kSwitchMaskOffset = 0x94;
constexpr uint16_t kListedAdapter = 0x100;
constexpr uint16_t kPerSocketCompare = 0x08;
constexpr uint32_t kDataPinPhase = 0x40; // register 8, listed adapters
} // namespace

NandSockets::NandSockets(Fpga& fpga, SimHost& host, const NandGeometry& geometry, const NandTiming& timing)
    : m_fpga(fpga), m_host(host), m_bus(bus()), m_ctrl(fpga.reg(4)), m_dut_select(fpga.reg(6)),
      m_per_socket(fpga.reg(7)), m_pins(fpga.reg(8)), m_nand_mode(fpga.reg(26)), m_compare_data(fpga.compare_data()),
      m_compare_mask(fpga.compare_mask()), m_switch_mask(fpga.page_d(kSwitchMaskOffset)), m_geometry(geometry),
      m_epoch(m_bus.stream_epoch())
{
    // The function captures nothing and reaches the object through context, so the clock is worked
    // out afresh on each call: 500 accesses and 20 microseconds of delay read as 520.
    m_clock.source = [](const void* self) {
        const NandSockets& n = *static_cast<const NandSockets*>(self);
        return n.m_bus.access_count() + n.m_delay_ticks;
    };
    m_clock.context = this;
    for (int s = 0; s < 4; ++s) {
        m_socket_value[s] = &fpga.reg(s);
        m_socket_data[s] = &fpga.reg(13 + s);
    }
    // These registers decide whether and how a cycle may be streamed. The compare data and mask
    // registers are not among them, because a stream gets pointers to their storage and not a copy
    // of their values.
    for (Register* r : {&m_ctrl, &m_dut_select, &m_per_socket, &m_pins, &m_nand_mode, &m_switch_mask})
        r->watch(true);
    for (int s = 0; s < 4; ++s) {
        // The devices keep using m_store and m_clock, which are declared before m_devices and so
        // are destroyed after them. Keep that member order.
        m_devices[s] = std::make_unique<NandDevice>(s, geometry, m_store, m_clock, timing);
        m_devices[s]->SetStateListener([](void* bus) { static_cast<Bus*>(bus)->states_changed(); }, &m_bus);
        m_devices[s]->SetViolationSink([](int socket, const std::string& text) {
            violations().add("NAND socket index " + std::to_string(socket) + ": " + text);
        });
    }
    m_time_listener = add_time_listener([this](uint64_t us) {
        m_delay_ticks += us;
        Touch();
    });
    // A gang stream's reads leave each socket's word for registers 13-16
    // to the stream: they take it when read.
    for (Register* r : m_socket_data)
        r->on_read([this](Register& reg) {
            SettleSocketData();
            return reg.value();
        });
    m_fpga.gang_window().on_write([this](Register&, uint32_t value) { GangWrite(value); });
    m_fpga.gang_window().on_read([this](Register&) { return GangRead(); });
    m_fpga.single_window().on_read([this](Register&) { return SingleRead(); });
    // For CtrlPinsAssign, arguments 1 to 4 are the WE, OE, ALE and CLE pins; argument 0 is not
    // used here.
    m_host.SetCallObserver([this](const HostCall& call) {
        if (call.op == "VccSet")
            OnSupply(static_cast<uint16_t>(call.args.at(0)));
        else if (call.op == "PinLevelSet")
            OnPinLevel(static_cast<uint32_t>(call.args.at(0)), static_cast<uint32_t>(call.args.at(1)));
        else if (call.op == "CtrlPinsAssign")
            OnCtrlPinsAssign(static_cast<uint32_t>(call.args.at(1)), static_cast<uint32_t>(call.args.at(2)),
                             static_cast<uint32_t>(call.args.at(3)), static_cast<uint32_t>(call.args.at(4)));
    });
    // The observer reports later calls only, so the supply already set at the host is taken over
    // here.
    OnSupply(m_host.Vcc());
}

NandSockets::~NandSockets()
{
    // An open stream points into the devices' page buffers, m_quads and m_shared_bytes, so it is
    // closed while they still exist.
    EndStream();
    // The callbacks removed from here on capture this and must not outlive the object.
    m_host.SetCallObserver(nullptr);
    m_fpga.gang_window().on_write(nullptr);
    m_fpga.gang_window().on_read(nullptr);
    m_fpga.single_window().on_read(nullptr);
    for (Register* r : m_socket_data)
        r->on_read(nullptr);
    for (Register* r : {&m_ctrl, &m_dut_select, &m_per_socket, &m_pins, &m_nand_mode, &m_switch_mask})
        r->watch(false);
    remove_time_listener(m_time_listener);
}


void NandSockets::OnSupply(uint16_t vcc)
{
    // The words a stream has moved are credited to the devices before their power state changes.
    EndStream();
    for (auto& d : m_devices)
        d->SetPowered(vcc != 0);
}

void NandSockets::OnPinLevel(uint32_t pin, uint32_t level)
{
    // The level is stored for the chip-enable pin alone, but a change on another pin advances the
    // epoch as well.
    if (pin == m_ce_pin)
        m_ce_level = level;
    Touch();
}

void NandSockets::OnCtrlPinsAssign(uint32_t, uint32_t, uint32_t ale, uint32_t cle)
{
    // Pin 189 gives bit 189 - 160 = 29, the default for CLE. A pin outside 0xA0 to 0xBF gives no
    // bit, so that latch line then never reads as raised.
    auto bit = [](uint32_t pin) { return (pin >= 0xA0 && pin <= 0xBF) ? 1u << (pin - 0xA0) : 0u; };
    m_ale_bit = bit(ale);
    m_cle_bit = bit(cle);
    // Kept as the union of the two bits, because CheckReadLatches and BeginStream test this field
    // alone.
    m_latch_bits = m_ale_bit | m_cle_bit;
    Touch();
}

uint32_t NandSockets::SelectedMask() const
{
    // The enables are active low, one bit per socket: 0xE in the low bits of register 4 inverts to
    // 0x1 and selects socket index 0 only. Without a listed adapter one host pin selects all four
    // or none.
    if (m_nand_mode.value() & kListedAdapter)
        return ~m_ctrl.value() & 0xFu;
    return m_ce_level == 0 ? 0xFu : 0u;
}

// The state machine owns the bus: the CPU's cycle is a violation and does not
// reach the devices.
bool NandSockets::CpuRefused(const char* what)
{
    // CpuMayDriveBus refuses for either of two reasons; a zero mask here means the running engine
    // was the one.
    const uint32_t switch_mask = m_switch_mask.value();
    if (switch_mask != 0)
        violations().add(std::string("CPU ") + what + " while the state machine owns the bus (switch mask " +
                         hex32(switch_mask) + ")");
    else
        violations().add(std::string("CPU ") + what + " while the state machine is still running");
    // The constant false becomes the result of CpuMayDriveBus, whose last operand is this call.
    return false;
}

void NandSockets::ReadWithLatchRaised(const char* window)
{
    // This only records the violation; the calling read still goes on to the devices.
    violations().add(std::string(window) + " read with CLE or ALE raised");
}

void NandSockets::TraceCycle(NandCycle::Kind kind, uint8_t sockets, const uint16_t values[4])
{
    // Entries outside the mask stay zero. GangWrite and GangRead leave those entries of their
    // array unset, so they must not be copied.
    GangCycle cycle{kind, sockets, {}};
    for (int s = 0; s < 4; ++s)
        if (sockets & (1u << s))
            cycle.values[s] = values[s];
    m_trace.push_back(cycle);
}

void NandSockets::BeginStream(StreamKind kind, uint8_t sockets)
{
    // A stream bypasses the handlers, and with them the trace, the ownership question and the
    // latch tests. None of these may be needed while it runs, which is why an active engine blocks
    // it even when it does not hold the bus at this moment.
    if (sockets == 0 || m_trace_on || m_engine_active || m_switch_mask.value() != 0 ||
        (m_ctrl.value() & m_latch_bits))
        return;
    // SingleRead does not look at the data-pin phase, so it does not keep a single-socket stream
    // from starting.
    if (kind != StreamKind::SingleOut && (m_pins.value() & kDataPinPhase))
        return;
    // Per-socket values and compares change their registers every cycle.
    if (kind == StreamKind::GangIn && m_per_socket.value() == 0xFFFF)
        return;
    if (kind == StreamKind::GangOut && (m_nand_mode.value() & kPerSocketCompare))
        return;
    // Status reads of a gang stream on their own: each device's status
    // changes with the time only.
    bool status = false;
    // One socket that cannot stream page data turns the whole gang into a status candidate. The
    // loop below then demands status streaming from every socket taken, so a mix of data and
    // status sockets stays on the full way.
    if (kind == StreamKind::GangOut)
        for (int s = 0; s < 4; ++s)
            if ((sockets & (1u << s)) && !m_devices[s]->CanStreamOut())
                status = true;
    int lead = -1;
    for (int s = 0; s < 4; ++s) {
        if (!(sockets & (1u << s)))
            continue;
        const NandDevice& d = *m_devices[s];
        if (status) {
            if (!d.CanStreamStatus())
                return;
            continue;
        }
        if (!(kind == StreamKind::GangIn ? d.CanStreamIn() : d.CanStreamOut()))
            return;
        // The stream has one column counter for all sockets, so their devices must stand at the
        // same column. The first socket taken sets the reference.
        if (lead < 0)
            lead = s;
        else if (d.Column() != m_devices[lead]->Column())
            return;
    }
    BusStream st;
    if (status) {
        kind = StreamKind::GangStatus;
        // The devices' clock runs ahead of the bus's count by the host's
        // delays (which end the stream).
        const uint64_t delays = m_clock.Now() - m_bus.access_count();
        for (int s = 0; s < 4; ++s) {
            if (!(sockets & (1u << s)))
                continue;
            const NandDevice& d = *m_devices[s];
            const uint64_t ready = d.ReadyAt();
            // Converts the ready time from the devices' clock to the bus's count: ready at 1200
            // with 200 delay ticks becomes 1000. A time not above the delays becomes 0 instead of
            // wrapping below zero, and the all-ones value is passed on unshifted.
            st.ready_at[s] = ready == ~uint64_t{0} ? ready : ready > delays ? ready - delays : 0;
            st.busy_word[s] = d.StatusWhile(true);
            st.ready_word[s] = d.StatusWhile(false);
        }
        // Status reads do not walk through a page, so there is no last column to stop at.
        st.end = ~uint32_t{0};
    } else {
        st.column = m_devices[lead]->Column();
        st.end = m_geometry.PageWords();
    }
    for (int s = 0; s < 4; ++s) {
        // Set for all four sockets, also those that take no part in the stream.
        st.data[s] = m_socket_data[s]->storage();
        if ((sockets & (1u << s)) && !status) {
            if (kind == StreamKind::GangIn)
                st.sinks[s] = m_devices[s]->StreamInBytes();
            else
                st.bytes[s] = m_devices[s]->StreamOutBytes();
            // Ends up as the highest socket taken: for sockets 0 and 2 it is 2.
            st.source = static_cast<uint8_t>(s);
        }
    }
    // Clearing the lowest set bit leaves something only if two or more sockets take part: 0110 &
    // 0101 = 0100, but 0100 & 0011 = 0.
    m_stream_shared = kind == StreamKind::GangIn && (sockets & (sockets - 1));
    if (m_stream_shared) {
        // Every socket takes the same words: the bus writes them once, and
        // they go into each socket's page register when the stream ends.
        m_shared_bytes.resize(m_geometry.PageBytes());
        for (uint8_t*& sink : st.sinks)
            sink = nullptr;
        // The common buffer takes the place of socket 0's sink even if socket 0 is not in the
        // stream. m_stream_sockets keeps the real sockets for AccountStream.
        st.sinks[0] = m_shared_bytes.data();
        st.sources = 1;
    }
    st.words = st.bytes[st.source];
    bool same = true;
    // Compares pointers, not contents: equal pages held in different buffers do not count as the
    // same.
    for (int s = 0; s < 4; ++s)
        if ((sockets & (1u << s)) && st.bytes[s] != st.bytes[st.source])
            same = false;
    if (kind == StreamKind::GangOut && same) {
        // The sockets show one stored page (or the erased page): a compare
        // reads one word for all.
        st.same = true;
    } else if (kind == StreamKind::GangOut && sockets == 0xF && m_geometry.data_width == 8) {
        // The rest of the page of all four sockets side by side, so that a
        // compare reads one word.
        m_quads.resize(st.end);
        // Socket 0 goes into the lowest byte: 0x11, 0x22, 0x33, 0x44 become 0x44332211. Entries
        // before the current column are not filled and may be left from an earlier stream.
        for (uint32_t c = st.column; c < st.end; ++c)
            m_quads[c] = uint32_t(st.bytes[0][c]) | uint32_t(st.bytes[1][c]) << 8 | uint32_t(st.bytes[2][c]) << 16 |
                         uint32_t(st.bytes[3][c]) << 24;
        st.quads = m_quads.data();
    }
    st.kind = kind == StreamKind::GangIn       ? BusStream::Kind::WriteWords
              : kind == StreamKind::GangOut    ? BusStream::Kind::ReadCompare
              : kind == StreamKind::GangStatus ? BusStream::Kind::ReadStatus
              : m_geometry.data_width == 16    ? BusStream::Kind::ReadWords
                                               : BusStream::Kind::ReadBytes;
    if (st.kind == BusStream::Kind::ReadCompare && st.same && m_geometry.data_width == 8)
        st.kind = BusStream::Kind::ReadSame8;
    Register& window = kind == StreamKind::SingleOut ? m_fpga.single_window() : m_fpga.gang_window();
    st.address = window.address();
    st.reg = &window;
    st.value = window.plain16() ? window.storage() : nullptr;
    // A shared write keeps the value 1 set above, since only sinks[0] is in use there.
    if (!m_stream_shared)
        st.sources = sockets;
    st.wide = m_geometry.data_width == 16;
    st.bus_mask = m_geometry.BusMask();
    st.counted = st.column;
    st.expected = m_compare_data.storage();
    st.ignored = m_compare_mask.storage();
    (kind == StreamKind::GangIn ? m_bus.write_stream() : m_bus.read_stream()) = st;
    // Set after the last early return, so EndStream finds a kind only when the bus really was
    // given a stream.
    m_stream_kind = kind;
    m_stream_sockets = sockets;
    m_stream_start = st.column;
}

void NandSockets::SettleSocketData()
{
    if (m_stream_kind != StreamKind::GangOut)
        return;
    const BusStream& st = m_bus.read_stream();
    if (st.column == m_stream_start)
        return; // the stream served no read yet: the full cycle set them
    // The column is that of the next word. With a start at 10 and the column now at 13, words 10
    // to 12 were read and the registers show word 12.
    const uint32_t c = st.column - 1;
    for (int s = 0; s < 4; ++s) {
        // A socket outside the stream shows 0, as GangRead leaves it for an inactive socket.
        uint32_t word = 0;
        if (m_stream_sockets & (1u << s)) {
            const uint8_t* bytes = m_devices[s]->StreamOutBytes();
            // A 16-bit word is stored high byte first: 0x12, 0x34 read as 0x1234.
            word = m_geometry.data_width == 16 ? uint32_t(bytes[2 * c] << 8 | bytes[2 * c + 1]) : bytes[c];
        }
        m_socket_data[s]->set(word);
    }
}

void NandSockets::AccountStream()
{
    // Must come first: it depends on m_stream_kind, which is cleared below, and on the devices'
    // buffers as the stream read them.
    SettleSocketData();
    BusStream& st = m_stream_kind == StreamKind::GangIn ? m_bus.write_stream() : m_bus.read_stream();
    const uint32_t words = st.column - m_stream_start;
    const uint32_t bpw = m_geometry.BytesPerWord();
    // Status reads move no page words, so the devices have nothing to catch up on.
    if (m_stream_kind != StreamKind::GangStatus)
        for (int s = 0; s < 4; ++s)
            if (m_stream_sockets & (1u << s)) {
                // Copies just the range the stream wrote, so the rest of each page register keeps
                // its bytes. With a start at word 100, 16 words and 2 bytes per word, that is 32
                // bytes from offset 200. It has to happen before Streamed reports the words.
                if (m_stream_shared && words)
                    std::memcpy(m_devices[s]->StreamInBytes() + size_t(m_stream_start) * bpw,
                                m_shared_bytes.data() + size_t(m_stream_start) * bpw, size_t(words) * bpw);
                m_devices[s]->Streamed(words);
            }
    m_stream_shared = false;
    m_bus.end_stream(st);
    m_stream_kind = StreamKind::None;
}

// The window handlers serve the CPU-driven data cycles the bus streams do
// not; a full data cycle may begin a stream for the next ones.
void NandSockets::GangWrite(uint32_t value)
{
    EndStream();
    if (!CpuMayDriveBus("write of the gang-socket window"))
        return;
    if (m_pins.value() & kDataPinPhase)
        return; // the data pins are driven directly, no device cycle
    const uint32_t ctrl = m_ctrl.value();
    const bool cle = ctrl & m_cle_bit;
    const bool ale = ctrl & m_ale_bit;
    if (cle && ale) {
        violations().add("gang-socket write " + hex32(value) + " with CLE and ALE both raised");
        return;
    }
    // Decides for all sockets of this cycle whether each takes its own register's value or the
    // written one, for commands and addresses as well as data.
    const bool per_socket = m_per_socket.value() == 0xFFFF;
    const uint32_t active = m_fpga.active_dut_mask();
    const uint32_t selected = SelectedMask();
    const uint16_t bus_mask = m_geometry.BusMask();
    uint16_t values[4];
    for (int s = 0; s < 4; ++s) {
        if (!(active & (1u << s)))
            continue;
        const uint16_t v = static_cast<uint16_t>((per_socket ? m_socket_value[s]->value() : value) & bus_mask);
        values[s] = v;
        NandDevice& d = *m_devices[s];
        // An active socket gets the cycle even if its chip enable is high. The device is told the
        // enable state first and decides for itself what the cycle does.
        d.SetSelected((selected >> s) & 1u);
        if (!cle && !ale)
            d.DataIn(v);
        else if (cle)
            d.CommandLatch(v);
        else
            d.AddressLatch(v);
    }
    // Tracing needs each cycle here, so no stream starts then. Command and address cycles do not
    // start one either.
    if (m_trace_on)
        TraceCycle(cle ? NandCycle::Command : ale ? NandCycle::Address : NandCycle::DataIn,
                   static_cast<uint8_t>(active), values);
    else if (!cle && !ale)
        BeginStream(StreamKind::GangIn, static_cast<uint8_t>(active));
}

uint32_t NandSockets::GangRead()
{
    EndStream();
    // A refused read returns 0, the same value as a match on every socket; the violation log is
    // where the two differ.
    if (!CpuMayDriveBus("read of the gang-socket window"))
        return 0;
    if (m_pins.value() & kDataPinPhase)
        return 0;
    CheckReadLatches("gang-socket", m_ctrl.value());
    const uint16_t expected = static_cast<uint16_t>(m_compare_data.value());
    const uint16_t ignored = static_cast<uint16_t>(m_compare_mask.value());
    const bool per_socket = m_nand_mode.value() & kPerSocketCompare;
    const uint32_t active = m_fpga.active_dut_mask();
    const uint32_t selected = SelectedMask();
    // Leaves the bits that count: with bus mask 0xFF and ignore mask 0x02 this is 0xFD, so data
    // 0xA5 against expected 0xA7 is no mismatch.
    const uint16_t compared = static_cast<uint16_t>(~ignored & m_geometry.BusMask());
    uint32_t mismatch = 0;
    uint16_t values[4];
    for (int s = 0; s < 4; ++s) {
        if (!(active & (1u << s))) {
            // An inactive socket is not read; its data register is cleared and its mismatch bit
            // stays 0.
            m_socket_data[s]->set(0);
            continue;
        }
        NandDevice& d = *m_devices[s];
        d.SetSelected((selected >> s) & 1u);
        const uint16_t data = d.DataOut();
        values[s] = data;
        m_socket_data[s]->set(data);
        const uint16_t exp = per_socket ? static_cast<uint16_t>(m_socket_value[s]->value()) : expected;
        if ((data ^ exp) & compared)
            mismatch |= 1u << s;
    }
    if (m_trace_on)
        TraceCycle(NandCycle::DataOut, static_cast<uint8_t>(active), values);
    else
        BeginStream(StreamKind::GangOut, static_cast<uint8_t>(active));
    return mismatch;
}

uint32_t NandSockets::SingleRead()
{
    EndStream();
    if (!CpuMayDriveBus("read of the single-socket window"))
        return 0;
    CheckReadLatches("single-socket", m_ctrl.value());
    // Bits 8 and 9 pick the socket, so 0x0200 reads socket index 2. The active mask is not
    // consulted, and the data goes to the caller without touching registers 13-16.
    const int s = (m_dut_select.value() >> 8) & 3;
    NandDevice& d = *m_devices[s];
    d.SetSelected(ChipEnableLow(s));
    const uint16_t data = d.DataOut();
    if (m_trace_on) {
        uint16_t values[4] = {};
        values[s] = data;
        TraceCycle(NandCycle::DataOut, static_cast<uint8_t>(1u << s), values);
    } else {
        BeginStream(StreamKind::SingleOut, static_cast<uint8_t>(1u << s));
    }
    return data;
}

std::vector<NandCycle> NandSockets::SocketTrace(int socket_index) const
{
    std::vector<NandCycle> out;
    for (const auto& c : m_trace)
        if (c.sockets & (1u << socket_index))
            out.push_back({c.kind, c.values[socket_index]});
    return out;
}

void NandSockets::StickRegisterBits(int reg, uint16_t mask, uint16_t value)
{
    Register& r = m_fpga.reg(reg);
    // Faults add up: mask 0x01 followed by mask 0x80 keeps both bits fixed.
    r.set_fixed_mask(r.fixed_mask() | mask);
    // Bits of value outside the mask are dropped: 0x1234 with mask 0x00F0 and value 0x0050 becomes
    // 0x1254.
    r.set((r.value() & ~uint32_t(mask)) | (value & mask));
}

void NandSockets::StickCompareRegisterBits(uint16_t mask, uint16_t value)
{
    Register& r = m_fpga.compare_data();
    r.set_fixed_mask(r.fixed_mask() | mask);
    r.set((r.value() & ~uint32_t(mask)) | (value & mask));
}

void NandSockets::StickRamBits(uint32_t offset, uint8_t mask, uint8_t value)
{
    m_fpga.ram().stick_bits(offset, mask, value);
}

} // namespace sim

namespace sim {

uint64_t NandSockets::Now()
{
    EndStream();
    return m_clock.Now();
}

bool NandSockets::DeviceBusy(int socket_index)
{
    EndStream();
    // The cast turns a negative index into a huge one, so at() throws std::out_of_range for it as
    // for an index above 3.
    return m_devices.at(static_cast<size_t>(socket_index))->Busy();
}

uint64_t NandSockets::DeviceReadyAt(int socket_index)
{
    EndStream();
    return m_devices.at(static_cast<size_t>(socket_index))->ReadyAt();
}

void NandSockets::EngineCommand(uint8_t sockets, uint8_t command)
{
    // The command is repeated for all four indexes; the mask decides which sockets get it.
    EngineLatch(NandCycle::Command, sockets, {command, command, command, command});
}

void NandSockets::EngineAddress(uint8_t sockets, const std::array<uint16_t, 4>& values)
{
    EngineLatch(NandCycle::Address, sockets, values);
}

void NandSockets::EngineLatch(NandCycle::Kind kind, uint8_t sockets, const std::array<uint16_t, 4>& values)
{
    EndStream();
    GangCycle cycle{kind, 0, {}};
    for (int s = 0; s < 4; ++s) {
        if (!(sockets & (1u << s)))
            continue;
        NandDevice& d = *m_devices[s];
        // Chip enable is worked out as for CPU cycles, but neither bus ownership nor the FPGA's
        // active mask is tested on this path.
        d.SetSelected(ChipEnableLow(s));
        const uint16_t v = static_cast<uint16_t>(values[s] & m_geometry.BusMask());
        if (kind == NandCycle::Command)
            d.CommandLatch(v);
        else
            d.AddressLatch(v);
        cycle.sockets |= static_cast<uint8_t>(1u << s);
        cycle.values[s] = v;
    }
    // The mask was rebuilt from the sockets really served, so a call that reaches none leaves no
    // trace entry.
    if (m_trace_on && cycle.sockets)
        m_trace.push_back(cycle);
}

void NandSockets::EngineDataIn(uint8_t sockets, const uint8_t* bytes, uint32_t words)
{
    EndStream();
    const bool wide = m_geometry.data_width == 16;
    // Untraced, each socket takes the whole run of words before the next one starts, with chip
    // enable set once per socket.
    if (!m_trace_on) {
        for (int s = 0; s < 4; ++s)
            if (sockets & (1u << s)) {
                m_devices[s]->SetSelected(ChipEnableLow(s));
                m_devices[s]->DataInBurst(bytes, words);
            }
        return;
    }
    // Traced: cycle by cycle across the sockets, as the bus carries them.
    for (uint32_t i = 0; i < words; ++i) {
        const uint16_t v = wide ? static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]) : bytes[i];
        GangCycle cycle{NandCycle::DataIn, 0, {}};
        for (int s = 0; s < 4; ++s) {
            if (!(sockets & (1u << s)))
                continue;
            m_devices[s]->SetSelected(ChipEnableLow(s));
            m_devices[s]->DataIn(v);
            cycle.sockets |= static_cast<uint8_t>(1u << s);
            cycle.values[s] = v;
        }
        if (cycle.sockets)
            m_trace.push_back(cycle);
    }
}

void NandSockets::EngineDataOut(int socket_index, uint8_t* bytes, uint32_t words)
{
    EndStream();
    NandDevice& d = *m_devices.at(static_cast<size_t>(socket_index));
    d.SetSelected(ChipEnableLow(socket_index));
    if (!m_trace_on) {
        d.DataOutBurst(bytes, words);
        return;
    }
    const bool wide = m_geometry.data_width == 16;
    for (uint32_t i = 0; i < words; ++i) {
        const uint16_t v = d.DataOut();
        if (wide) {
            // The reverse of the order in EngineDataIn: 0x1234 is stored as 0x12, 0x34, so bytes
            // needs two places per word on a 16-bit bus.
            bytes[2 * i] = static_cast<uint8_t>(v >> 8);
            bytes[2 * i + 1] = static_cast<uint8_t>(v);
        } else {
            bytes[i] = static_cast<uint8_t>(v);
        }
        GangCycle cycle{NandCycle::DataOut, static_cast<uint8_t>(1u << socket_index), {}};
        cycle.values[static_cast<size_t>(socket_index)] = v;
        m_trace.push_back(cycle);
    }
}

uint8_t NandSockets::EngineStatus(int socket_index)
{
    EngineCommand(static_cast<uint8_t>(1u << socket_index), 0x70);
    uint8_t word[2] = {};
    // Two bytes hold the one word at either width. On a 16-bit bus EngineDataOut stores the high
    // byte first, which puts the low byte in word[1].
    EngineDataOut(socket_index, word, 1);
    // The status byte is the low byte of the bus word.
    return m_geometry.data_width == 16 ? word[1] : word[0];
}

} // namespace sim
