// The four NAND sockets of the simulated programmer, attached to the FPGA's
// host windows:
//
// - gang-socket window, write: one bus cycle on every active socket
//   (register 6 bits 12-15): a command latch while register 4's CLE bit is
//   set, an address latch with its ALE bit, data otherwise (CLE and ALE
//   together is a violation); while register 7 is 0xFFFF socket index s takes
//   register s instead of the written value;
// - gang-socket window, read: one read cycle on every active socket, socket
//   s's data into register 13 + s; returns the mismatch mask, bit s set when
//   (data XOR expected) AND NOT compare-mask AND bus-mask is nonzero, the
//   expected value being the compare-data register, or register s when
//   register 26 bit 0x08 (per-socket compare) is set;
// - single-socket window, read: one read cycle on socket index
//   (register 6 >> 8) & 3.
// A read of either window with CLE or ALE raised is a violation.
//
// The CLE and ALE bits of register 4 are those of the pins the host was given
// in CtrlPinsAssign (pin p drives bit p - 0xA0). Chip enable: on listed
// adapters (register 26 bit 0x100) register 4 bits 0-3, one per socket, a
// clear bit selecting; otherwise the host's level of the chip-enable pin.
// Supplies: the devices are powered while the host's VCC is on.
//
// While the state machine owns the bus (a nonzero switch mask at page D +
// 0x94, or an operation of the state machine still running) a CPU cycle on
// either window is a protocol violation.
//
// The FPGA's page state machine (platform/fpga/PageStateMachine.h) drives
// the devices through the Engine... operations: the same cycles, traced the
// same way, without the CPU's ownership rule.
//
// Busy time runs on the bus's access count plus one tick per microsecond of
// the host's and the kernel's delays.
//
// The short way of the window cycles: once a data cycle has found every
// socket it reaches on the devices' own short way (a page streaming in or
// out, or status being read; chip enable low, nothing traced or checked
// cycle by cycle), a bus stream (Bus.h) serves the following data cycles of
// the same kind inline, until anything the cycle depends on changes: a write
// of register 4, 6, 7, 8 or 26 or of the switch mask, a host pin, supply or
// delay, the state machine starting, tracing, or any cycle of the devices'
// full model; each of them ends the streams (Bus::states_changed). What the
// devices, registers 13-16, the window registers' counts and the bus's time
// show is the same as on the full way: the devices learn the words a stream
// moved before any other cycle or question reaches them, registers 13-16
// take a compare stream's last words when they are read.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "platform/bus/RegisterBlock.h"
#include "platform/nand/NandDevice.h"

namespace sim {

class Fpga;
class SimHost;
class ViolationLog;
class Bus;

// One bus cycle as the FPGA issued it, for traces across all sockets.
struct GangCycle {
    NandCycle::Kind kind;
    uint8_t sockets;                // sockets that took the cycle
    std::array<uint16_t, 4> values; // per socket (written or read)
    bool operator==(const GangCycle&) const = default;
};

class NandSockets {
public:
    NandSockets(Fpga& fpga, SimHost& host, const NandGeometry& geometry, const NandTiming& timing = {});
    ~NandSockets();
    NandSockets(const NandSockets&) = delete;
    NandSockets& operator=(const NandSockets&) = delete;

    NandDevice& device(int socket_index)
    {
        EndStream();
        return *m_devices.at(static_cast<size_t>(socket_index));
    }
    PageStore& store() { return m_store; }
    const NandGeometry& geometry() const { return m_geometry; }

    // Called by the host.
    void OnSupply(uint16_t vcc);
    void OnPinLevel(uint32_t pin, uint32_t level);
    void OnCtrlPinsAssign(uint32_t we, uint32_t oe, uint32_t ale, uint32_t cle);

    // The chip-enable pin of the devices (the host pin that selects them).
    void SetChipEnablePin(uint32_t pin) { m_ce_pin = pin; }

    // Trace of every window cycle (off by default).
    void EnableTrace(bool on)
    {
        m_trace_on = on;
        Touch();
    }
    const std::vector<GangCycle>& Trace() const { return m_trace; }
    void ClearTrace() { m_trace.clear(); }
    // The traced cycles of one socket, in order.
    std::vector<NandCycle> SocketTrace(int socket_index) const;

    // ---- Cycles of the FPGA's own engines --------------------------------
    // On the sockets in `sockets` (bit s = socket index s), chip enable as
    // the CPU's cycles see it. Values per socket index.
    void EngineCommand(uint8_t sockets, uint8_t command);
    void EngineAddress(uint8_t sockets, const std::array<uint16_t, 4>& values);
    // `words` data cycles on each socket in `sockets`, all with the same page
    // bytes (storage order: a 16-bit word w is bytes 2w and 2w + 1).
    void EngineDataIn(uint8_t sockets, const uint8_t* bytes, uint32_t words);
    // `words` read cycles on one socket into `bytes` (storage order).
    void EngineDataOut(int socket_index, uint8_t* bytes, uint32_t words);
    // A status command and one read cycle on one socket: its status byte.
    uint8_t EngineStatus(int socket_index);
    bool DeviceBusy(int socket_index);
    uint64_t DeviceReadyAt(int socket_index);
    // Advanced whenever a device, a register the devices' cycles depend on,
    // a host pin or the time of the host's delays changes (the bus's stream
    // epoch): what a model worked out from the devices' state holds while it
    // keeps its value.
    const uint64_t* StateEpoch() const { return m_epoch; }
    // The devices' clock (bus accesses plus delay ticks).
    uint64_t Now();
    // Whether some engine of the FPGA holds the bus right now (asked before
    // every CPU cycle while the engine says it is active).
    void SetBusOwner(std::function<bool()> running)
    {
        m_engine_running = std::move(running);
        Touch();
    }
    // The engine has an operation under way (true) or is idle (false): while
    // idle it cannot own the bus, and is not asked.
    void SetEngineActive(bool active)
    {
        m_engine_active = active;
        Touch();
    }

    // FPGA faults for the self-tests: bits of an indexed register that keep
    // `value` whatever is written; bits of a page-RAM byte (offset from
    // page D + 0x10000) likewise.
    void StickRegisterBits(int reg, uint16_t mask, uint16_t value);
    void StickCompareRegisterBits(uint16_t mask, uint16_t value);
    void StickRamBits(uint32_t offset, uint8_t mask, uint8_t value);

private:
    bool ChipEnableLow(int s) const { return (SelectedMask() >> s) & 1u; }
    // Bit s set when socket index s's chip enable is low.
    uint32_t SelectedMask() const;
    // A read cycle is data output only: with a latch line raised the devices
    // see no valid cycle.
    void CheckReadLatches(const char* window, uint32_t ctrl)
    {
        if (ctrl & m_latch_bits)
            ReadWithLatchRaised(window);
    }
    [[gnu::cold]] void ReadWithLatchRaised(const char* window);
    bool CpuMayDriveBus(const char* what)
    {
        return (m_switch_mask.value() == 0 && !(m_engine_active && m_engine_running && m_engine_running())) ||
               CpuRefused(what);
    }
    [[gnu::cold]] bool CpuRefused(const char* what);
    [[gnu::cold]] void TraceCycle(NandCycle::Kind kind, uint8_t sockets, const uint16_t values[4]);
    void EngineLatch(NandCycle::Kind kind, uint8_t sockets, const std::array<uint16_t, 4>& values);

    // The short way (see the top of this file): a bus stream (Bus.h) serves
    // the window cycles, moving the words in the devices' page registers
    // itself; the devices are told how many it moved (EndStream) before
    // any other cycle or question reaches them.
    enum class StreamKind : uint8_t { None, GangIn, GangOut, GangStatus, SingleOut };
    void EndStream()
    {
        if (m_stream_kind != StreamKind::None)
            AccountStream();
    }
    void AccountStream();
    // Registers 13-16 as a gang stream's last read left them.
    void SettleSocketData();
    // After a full data cycle: streams the following ones when they may.
    void BeginStream(StreamKind kind, uint8_t sockets);
    void Touch() { m_bus.states_changed(); }
    void GangWrite(uint32_t value);
    uint32_t GangRead();
    uint32_t SingleRead();

    Fpga& m_fpga;
    SimHost& m_host;
    Bus& m_bus;
    // The FPGA registers every cycle reads, looked up once.
    Register& m_ctrl;         // 4
    Register& m_dut_select;   // 6
    Register& m_per_socket;   // 7
    Register& m_pins;         // 8
    Register& m_nand_mode;    // 26
    Register& m_compare_data;
    Register& m_compare_mask;
    Register& m_switch_mask;  // page D + 0x94
    std::array<Register*, 4> m_socket_value{}; // 0-3
    std::array<Register*, 4> m_socket_data{};  // 13-16
    NandGeometry m_geometry;
    PageStore m_store;
    AccessClock m_clock;
    std::array<std::unique_ptr<NandDevice>, 4> m_devices;
    uint64_t m_delay_ticks = 0;
    int m_time_listener = -1;
    uint32_t m_ce_pin = 8;
    uint32_t m_ce_level = 1;
    uint32_t m_cle_bit = 1u << (189 - 0xA0);
    uint32_t m_ale_bit = 1u << (188 - 0xA0);
    uint32_t m_latch_bits = m_cle_bit | m_ale_bit;
    bool m_engine_active = false;
    uint64_t* m_epoch; // the bus's stream epoch
    StreamKind m_stream_kind = StreamKind::None;
    uint8_t m_stream_sockets = 0;
    uint32_t m_stream_start = 0; // column of the devices when the stream began
    std::vector<uint32_t> m_quads; // a four-socket compare stream's page words
    bool m_stream_shared = false;   // a gang write stream's words go to m_shared_bytes first
    std::vector<uint8_t> m_shared_bytes;
    bool m_trace_on = false;
    std::vector<GangCycle> m_trace;
    std::function<bool()> m_engine_running;
};

} // namespace sim
