// The page state machine of the accelerated and Velocast FPGAs, behind page
// D (platform/fpga/Fpga.h), driving the NAND devices of the four sockets
// (platform/nand/NandSockets.h) the way the FPGA does.
//
// Command/status register D + 0x80:
//   write 0x100        program: 80, the address cycles, the page from the
//                      selected buffer, 10; then wait for ready and read the
//                      status of every socket (a failure, a write-protected
//                      device or a time-out sets bit 4 + s). With interleaved
//                      verify (configuration bit 5) the page is then read
//                      back (00, address, 30) and compared with the buffer;
//                      a mismatch sets bit 4 + s too.
//   write 0x200, 0x400 compare: 00, the address cycles, 30 (configuration
//                      bit 4), wait for ready, read the page and compare it
//                      with the buffer under the data mask (D + 0x90) (the
//                      host's compare mask is the CPU's): bit s of D + 0x8C per
//                      differing socket, bit-error counts in D + 0xA4 (byte
//                      lane s on FPGAs with bit-error records, nibble s
//                      otherwise, saturating) and, on 0xF116 and 0xF117, one
//                      record per differing bus word at D + 0x16000 (column
//                      in bits 16-31, nibble s the differing bits of socket
//                      s), at most 255.
//   0x10000            reset while set: the running operation is dropped,
//                      busy, the failure bits, D + 0x8C and D + 0xA4 clear.
//   0x20000            data-input select, stored.
//   read               bit 0 busy, bits 4-7 the failing sockets until reset.
// Start bits clear themselves. A start while an operation runs, on an FPGA
// without a state machine, or while the CPU owns the bus (switch mask
// D + 0x94 zero) is a protocol violation, and starts nothing.
//
// Transfer word D + 0x88: bits 0-15 bus words, bit 29 buffer B. The address
// cycles (configuration bits 0-2 of D + 0x84) come from the address buffer
// (D + 0x12000 for A, + 0x20 for B; byte s of word k is socket s's k-th
// cycle). Page data: on Velocast FPGAs from the page RAM at D + 0xB0 (bus
// words; bytes on an 8-bit bus) modulo 0x4800; otherwise from buffer A
// (D + 0x10000) or B (D + 0x14000 from revision 4, else A + 0x1000).
//
// The sockets taking part are those of register 6 when the operation starts.
// The machine advances on the devices' clock whenever one of its registers
// is read, the CPU touches a device window, or the page RAM is written: a
// socket still busy kDutTimeout ticks after the machine began waiting for it
// has timed out. While an operation runs, a write to the buffer or address
// words it uses is a protocol violation, and so is a CPU cycle on the device
// windows (NandSockets asks Running()); a Velocast page started on page-RAM
// bytes that a mass-storage load is still delivering is one too.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace sim {

class Fpga;
class NandSockets;

class PageStateMachine {
public:
    static constexpr uint64_t kDefaultDutTimeout = 20000;

    PageStateMachine(Fpga& fpga, NandSockets& nand);
    ~PageStateMachine();
    PageStateMachine(const PageStateMachine&) = delete;
    PageStateMachine& operator=(const PageStateMachine&) = delete;

    // An operation is still running (the machine advances first).
    bool Running();
    // The running operation reads bytes [offset, offset + bytes) of the FPGA
    // RAM (offsets into Fpga::ram()).
    bool Reads(uint32_t offset, uint32_t bytes);

    // The mass-storage engine's answer to whether a load it is still busy
    // with writes page-RAM bytes [offset, offset + bytes) (offsets into
    // Fpga::ram()): a page started on them would be sent half loaded.
    void SetLoadInFlight(std::function<bool(uint32_t offset, uint32_t bytes)> in_flight)
    {
        m_load_in_flight = std::move(in_flight);
    }

    // Faults: a machine whose busy bit never clears (until reset); another
    // device time-out.
    void SetHung(bool hung)
    {
        m_hung = hung;
        Rethink();
    }
    void SetDutTimeout(uint64_t ticks)
    {
        m_dut_timeout = ticks;
        Rethink();
    }

    struct Counters {
        uint64_t programs = 0, compares = 0, readbacks = 0;
    };
    const Counters& Count() const { return m_count; }

private:
    enum class Phase { Idle, Programming, ReadBack, Comparing };

    void SetPhase(Phase phase);
    // Forgets when the machine next has to look at its sockets.
    void Rethink();
    // Tells the page RAM which of its writes need not reach the machine.
    void PublishGate();
    void OnControlWrite(uint32_t written);
    void Start(bool program);
    void Advance();
    void Finish();
    void Reset();
    void PublishStatus();
    void Compare(uint8_t sockets, bool readback);
    void IssueRead(uint8_t sockets);
    bool Overlaps(uint32_t offset, uint32_t bytes) const;

    Fpga& m_fpga;
    NandSockets& m_nand;
    Phase m_phase = Phase::Idle;
    bool m_hung = false;
    uint64_t m_dut_timeout = kDefaultDutTimeout;
    uint64_t m_wait_start = 0;
    // Before m_wake (on the devices' clock) nothing the machine waits for
    // can change, while the devices' state epoch keeps m_wake_epoch.
    uint64_t m_wake = 0;
    uint64_t m_wake_epoch = ~uint64_t{0};
    uint8_t m_waiting = 0; // sockets the machine still waits for
    uint8_t m_fail = 0;    // bits 4-7 of the status, per socket index
    bool m_interleaved = false;
    bool m_two_byte_read = false;
    bool m_records = false;
    uint32_t m_words = 0;
    uint32_t m_bytes_per_word = 1;
    uint16_t m_data_mask = 0;
    std::vector<std::array<uint16_t, 4>> m_address;
    std::vector<uint8_t> m_data;                           // the page as the machine sends or expects it
    std::vector<uint8_t> m_read;                           // scratch: a socket's page as read
    std::vector<std::pair<uint32_t, uint32_t>> m_ranges;   // RAM ranges in use (offset, bytes)
    std::function<bool(uint32_t, uint32_t)> m_load_in_flight;
    Counters m_count;
};

} // namespace sim
