/*
 * Runs page programs and compares on up to four NAND sockets, without a thread or timer of its
 * own. A start bit makes Start check the setup, copy the page and addresses, issue the device
 * commands and set a phase. Advance later moves that phase on whenever a register read, a guarded
 * RAM write or a question from another component calls it, and Finish returns to idle. Between
 * such calls, PublishGate tells the RAM and the registers until when they need not call in, so
 * whatever changes the phase, the ranges or the wake time has to be followed by a new gate.
 */
#include "platform/fpga/PageStateMachine.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "platform/bus/Bus.h"
#include "platform/bus/ViolationLog.h"
#include "platform/fpga/Fpga.h"
#include "platform/nand/NandSockets.h"

namespace sim {

namespace {
constexpr uint32_t kCtrl = 0x80, kConfig = 0x84, kStart = 0x88, kCompare = 0x8C, kDataMask = 0x90,
                   kSwitchMask = 0x94, kBitErr = 0xA4, kBramAddr = 0xB0;
constexpr uint32_t kBusy = 0x1, kFailBits = 0xF0, kStatusBits = kBusy | kFailBits;
// Either compare bit starts the same compare, and a program bit written with them wins.
constexpr uint32_t kStartProgram = 0x100, kStartCompare = 0x200 | 0x400, kStartBits = kStartProgram | kStartCompare;
constexpr uint32_t kReset = 0x10000;
constexpr uint32_t kBufferB = 0x20000000;
constexpr uint32_t kBufferBytes = 0x2000; // room of each standard page buffer
constexpr uint32_t kMaxRecords = 255;

bool IsAccelerated(uint16_t v) { return v == 0xF110 || v == 0xF111 || v == 0xF116; }
bool IsVelocast(uint16_t v) { return v == 0xF112 || v == 0xF117; }

void Violation(const std::string& text) { violations().add("page state machine: " + text); }
} // namespace

PageStateMachine::PageStateMachine(Fpga& fpga, NandSockets& nand) : m_fpga(fpga), m_nand(nand)
{
    Register& ctrl = m_fpga.page_d(kCtrl);
    ctrl.set_fixed_mask(kStatusBits);
    ctrl.on_write([this](Register&, uint32_t written) { OnControlWrite(written); });
    ctrl.on_read([this](Register& r) {
        // Polling is what drives the machine: the busy bit can only drop once Advance has looked
        // at the sockets.
        Advance();
        PublishGate();
        return r.value();
    });
    // The results are filled in by Advance, so reading them first has to bring the machine up to
    // date.
    for (uint32_t off : {kCompare, kBitErr})
        m_fpga.page_d(off).on_read([this](Register& r) {
            Advance();
            PublishGate();
            return r.value();
        });
    m_fpga.ram().on_write([this](uint32_t offset, unsigned bytes) {
        if (m_phase != Phase::Idle) {
            // The operation may have ended on the devices' clock before this write, in which case
            // the buffer is free again; hence the second look at the phase.
            Advance();
            if (m_phase != Phase::Idle && Overlaps(offset, bytes))
                Violation("page buffer changed at FPGA RAM offset " + hex32(offset) + " while the machine reads it");
        }
        PublishGate();
    });
    m_nand.SetBusOwner([this] { return Running(); });
    PublishGate();
}

// A write of the page RAM advances the machine and is checked against the
// ranges it reads: while idle neither matters; while running, the machine
// has nothing to do before m_wake, and only writes into its ranges are
// violations.
void PageStateMachine::PublishGate()
{
    RamStorage::WriteGate gate;
    gate.open = true;
    Register::QuietReads quiet;
    quiet.on = true;
    if (m_phase != Phase::Idle) {
        // The epoch is kept both as a pointer and as its present value, so a later change of
        // device state can be noticed and the gate's promise dropped.
        gate.epoch = m_nand.StateEpoch();
        gate.armed = *gate.epoch;
        if (!m_hung) {
            // The machine's clock runs ahead of the bus's count by the
            // host's delays.
            const uint64_t delays = m_nand.Now() - bus().access_count();
            // With the devices' clock at 1500 and the bus count at 1000, the delays are 500, and a
            // wake time of 1800 becomes bus count 1300. A wake time from another epoch promises
            // nothing and gives 0.
            gate.until = m_wake_epoch == gate.armed && m_wake > delays ? m_wake - delays : 0;
        }
        // The registers' reads advance the machine, which does nothing
        // before the same time.
        quiet.epoch = gate.epoch;
        quiet.armed = gate.armed;
        quiet.until = gate.until;
        gate.ranges = static_cast<uint32_t>(std::min<size_t>(m_ranges.size(), gate.guarded.size()));
        for (uint32_t i = 0; i < gate.ranges; ++i)
            gate.guarded[i] = m_ranges[i];
        // A range that did not fit could not be guarded, so the shortcut is given up altogether.
        // Start lists at most three: two parts of a wrapped page and the address words.
        if (m_ranges.size() > gate.guarded.size())
            gate.open = false;
    }
    m_fpga.ram().gate_writes(gate);
    for (uint32_t off : {kCtrl, kCompare, kBitErr})
        m_fpga.page_d(off).quiet_reads(quiet);
}

PageStateMachine::~PageStateMachine()
{
    // The callbacks capture this object, so they are all removed before it goes.
    m_nand.SetBusOwner(nullptr);
    m_nand.SetEngineActive(false);
    m_fpga.ram().on_write(nullptr);
    for (uint32_t off : {kCtrl, kCompare, kBitErr}) {
        m_fpga.page_d(off).on_read(nullptr);
        m_fpga.page_d(off).on_write(nullptr);
    }
    m_fpga.page_d(kCtrl).set_fixed_mask(0);
}

void PageStateMachine::Rethink()
{
    // All ones stands for no known wake time, which makes the next Advance ask the devices again.
    m_wake_epoch = ~uint64_t{0};
    // The gate may close earlier than it did: what the bus's RAM shortcut
    // let by on the old one ends.
    bus().registers_changed();
    PublishGate();
}

void PageStateMachine::SetPhase(Phase phase)
{
    m_phase = phase;
    // The sockets are told together with the phase, so both agree on whether the engine has the
    // bus. The old wake time belonged to the previous wait and is dropped below.
    m_nand.SetEngineActive(phase != Phase::Idle);
    m_wake_epoch = ~uint64_t{0};
}

bool PageStateMachine::Running()
{
    Advance();
    return m_phase != Phase::Idle;
}

bool PageStateMachine::Reads(uint32_t offset, uint32_t bytes)
{
    // Without advancing first, an operation that has run its time but was not polled would still
    // claim its buffer.
    Advance();
    return m_phase != Phase::Idle && Overlaps(offset, bytes);
}

bool PageStateMachine::Overlaps(uint32_t offset, uint32_t bytes) const
{
    for (const auto& [start, length] : m_ranges)
        if (offset < start + length && start < offset + bytes)
            return true;
    return false;
}

void PageStateMachine::PublishStatus()
{
    Register& ctrl = m_fpga.page_d(kCtrl);
    // Socket 2 failed and the machine running gives 0x41. m_fail is cleared by Reset alone, so a
    // failure stays visible through later operations.
    uint32_t status = uint32_t(m_fail) << 4;
    if (m_phase != Phase::Idle)
        status |= kBusy;
    ctrl.set((ctrl.value() & ~kStatusBits) | status);
}

void PageStateMachine::OnControlWrite(uint32_t written)
{
    Register& ctrl = m_fpga.page_d(kCtrl);
    // The stored register is tested, not the written value: while the reset bit stands there, no
    // start gets through.
    if (ctrl.value() & kReset) {
        Reset();
    } else if (written & kStartBits) {
        if (m_phase != Phase::Idle) {
            Advance();
            if (m_phase != Phase::Idle)
                Violation("start " + hex32(written & kStartBits) + " while an operation is still running");
        }
        // An operation that is really still running is left undisturbed, and the new start is
        // lost.
        if (m_phase == Phase::Idle)
            Start((written & kStartProgram) != 0);
    }
    // The start bits clear whether or not Start accepted the request.
    ctrl.set(ctrl.value() & ~kStartBits);
    PublishStatus();
    PublishGate();
}

void PageStateMachine::Reset()
{
    // The hung fault is not cleared here, so the next operation hangs as well. The gate is left to
    // OnControlWrite, which publishes it afterwards.
    SetPhase(Phase::Idle);
    m_fail = 0;
    m_waiting = 0;
    m_ranges.clear();
    m_fpga.page_d(kCompare).set(0);
    m_fpga.page_d(kBitErr).set(0);
    PublishStatus();
}

void PageStateMachine::Start(bool program)
{
    // The low half is the version and the top byte the revision: 0x0400F110 is version 0xF110,
    // revision 4. Each refusal below returns with the phase still idle, so no operation begins.
    const uint32_t version_word = m_fpga.reg(12).value();
    const uint16_t version = static_cast<uint16_t>(version_word);
    const uint8_t revision = static_cast<uint8_t>(version_word >> 24);
    const bool velocast = IsVelocast(version);
    if (!IsAccelerated(version) && !velocast) {
        Violation("start on FPGA version " + hex32(version) + ", which has no page state machine");
        return;
    }
    if (m_fpga.page_d(kSwitchMask).value() == 0) {
        // Without the control pins the machine reaches no device.
        Violation("started while the CPU owns the bus (switch mask 0)");
        return;
    }

    const uint32_t config = m_fpga.page_d(kConfig).value();
    // Bits 8-10 choose the bus width: 3 for 8 bits, 4 for 16 bits.
    if ((config & 0x700) == 0x300) {
        m_bytes_per_word = 1;
    } else if ((config & 0x700) == 0x400) {
        m_bytes_per_word = 2;
    } else {
        Violation("started with no bus width configured (configuration " + hex32(config) + ")");
        return;
    }
    m_two_byte_read = config & 0x10;
    m_interleaved = config & 0x20;
    m_records = version == 0xF116 || version == 0xF117;
    m_data_mask = static_cast<uint16_t>(m_fpga.page_d(kDataMask).value());

    const uint32_t transfer = m_fpga.page_d(kStart).value();
    const bool buffer_b = transfer & kBufferB;
    m_words = transfer & 0xFFFF;
    const uint32_t bytes = m_words * m_bytes_per_word;
    RamStorage& ram = m_fpga.ram();
    m_ranges.clear();
    // The page is copied at the start, so a later write to the buffer is reported but does not
    // change what is sent or compared.
    m_data.resize(bytes);
    if (velocast) {
        // The register counts bus words: 0x2300 on a 16-bit bus is byte 0x4600. A page of 0x840
        // bytes then takes 0x200 from there and 0x640 from the beginning of the page RAM.
        const uint32_t start = (m_fpga.page_d(kBramAddr).value() * m_bytes_per_word) % Fpga::kVelocastPageRamSize;
        // A page no longer than the RAM wraps at most once, which the two copies below rely on.
        if (bytes > Fpga::kVelocastPageRamSize) {
            Violation("transfer of " + std::to_string(bytes) + " bytes exceeds the page RAM");
            return;
        }
        const uint32_t first = std::min(bytes, Fpga::kVelocastPageRamSize - start);
        std::memcpy(m_data.data(), ram.bytes() + Fpga::kVelocastPageRam + start, first);
        std::memcpy(m_data.data() + first, ram.bytes() + Fpga::kVelocastPageRam, bytes - first);
        m_ranges.push_back({Fpga::kVelocastPageRam + start, first});
        if (bytes > first)
            m_ranges.push_back({Fpga::kVelocastPageRam, bytes - first});
        for (const auto& [offset, length] : m_ranges)
            if (m_load_in_flight && m_load_in_flight(offset, length))
                Violation("started on page-RAM bytes from " + hex32(offset - Fpga::kVelocastPageRam) +
                          " that a mass-storage load is still delivering");
    } else {
        const uint32_t base = buffer_b ? (revision >= 4 ? Fpga::kBufferB : Fpga::kBufferA + 0x1000) : Fpga::kBufferA;
        // Before revision 4, buffer B begins 0x1000 into buffer A's room, which leaves 0x1000
        // bytes for it.
        const uint32_t room = buffer_b && revision < 4 ? kBufferBytes - 0x1000 : kBufferBytes;
        if (bytes > room) {
            Violation("transfer of " + std::to_string(bytes) + " bytes exceeds page buffer " + (buffer_b ? "B" : "A"));
            return;
        }
        std::memcpy(m_data.data(), ram.bytes() + base, bytes);
        m_ranges.push_back({base, bytes});
    }

    const uint32_t cycles = config & 7;
    const uint32_t slot = Fpga::kAddrBuffer + (buffer_b ? 0x20 : 0);
    // The address words are guarded like the page, though they too are copied at the start.
    m_ranges.push_back({slot, 4 * std::min<uint32_t>(cycles, 8)});
    m_address.assign(cycles, {});
    for (uint32_t k = 0; k < cycles; ++k) {
        // Byte s belongs to socket s: the word 0x04030201 sends 01 to socket 0 and 04 to socket 3.
        const uint32_t word = ram.read_be32(slot + 4 * k);
        for (int s = 0; s < 4; ++s)
            m_address[k][s] = static_cast<uint16_t>((word >> (8 * s)) & 0xFF);
    }

    // Taken once here, so a later change of the socket selection does not affect the running
    // operation. With no socket selected, the first Advance finds nothing to wait for and
    // finishes.
    const uint8_t sockets = static_cast<uint8_t>(m_fpga.active_dut_mask());
    if (program) {
        ++m_count.programs;
        m_nand.EngineCommand(sockets, 0x80);
        for (const auto& cycle : m_address)
            m_nand.EngineAddress(sockets, cycle);
        m_nand.EngineDataIn(sockets, m_data.data(), m_words);
        m_nand.EngineCommand(sockets, 0x10);
        SetPhase(Phase::Programming);
    } else {
        ++m_count.compares;
        m_fpga.page_d(kCompare).set(0);
        m_fpga.page_d(kBitErr).set(0);
        // The whole table is cleared, because a compare writes only as many records as it finds
        // and older ones would otherwise remain behind them.
        if (m_records)
            for (uint32_t r = 0; r < kMaxRecords; ++r)
                ram.write_be32(Fpga::kBitErrRecords + 4 * r, 0);
        IssueRead(sockets);
        SetPhase(Phase::Comparing);
    }
    m_waiting = sockets;
    // The time-out counts from here, after the commands have gone out.
    m_wait_start = m_nand.Now();
    m_wake_epoch = ~uint64_t{0};
}

void PageStateMachine::IssueRead(uint8_t sockets)
{
    // Used for a compare and for the read-back after a program; both send the address cycles
    // copied by Start.
    m_nand.EngineCommand(sockets, 0x00);
    for (const auto& cycle : m_address)
        m_nand.EngineAddress(sockets, cycle);
    if (m_two_byte_read)
        m_nand.EngineCommand(sockets, 0x30);
}

void PageStateMachine::Advance()
{
    // A hung machine never leaves its phase here, which is what keeps its busy bit set.
    if (m_phase == Phase::Idle || m_hung)
        return;
    const uint64_t now = m_nand.Now();
    // Cheap way out for frequent polling. It holds only while the epoch is unchanged, since a
    // device that changed state may be ready earlier than expected.
    if (m_wake_epoch == *m_nand.StateEpoch() && now < m_wake)
        return;
    uint8_t ready = 0;
    // The ready set is built anew on each call, and one socket still busy ends the call. The phase
    // therefore moves on for all sockets together, once each is ready or timed out.
    for (int s = 0; s < 4; ++s) {
        const uint8_t bit = static_cast<uint8_t>(1u << s);
        if (!(m_waiting & bit))
            continue;
        if (!m_nand.DeviceBusy(s)) {
            ready |= bit;
        } else if (now - m_wait_start > m_dut_timeout) {
            m_fail |= bit; // timed out: the socket takes no further part
            m_waiting &= static_cast<uint8_t>(~bit);
        } else {
            // Still waiting for this socket: nothing changes before it is
            // ready or times out.
            m_wake = std::min(m_nand.DeviceReadyAt(s), m_wait_start + m_dut_timeout + 1);
            // The time-out test is strict, hence the 1 added above: a wait begun at 100 with a
            // limit of 20000 expires at 20101.
            m_wake_epoch = *m_nand.StateEpoch();
            PublishGate();
            return;
        }
    }

    switch (m_phase) {
    case Phase::Programming: {
        uint8_t passed = 0;
        for (int s = 0; s < 4; ++s) {
            if (!(ready & (1u << s)))
                continue;
            const uint8_t status = m_nand.EngineStatus(s);
            // Bit 0 reports a failed program and a clear bit 7 a write-protected device: 0xE0
            // passes, 0xE1 and 0x60 both fail.
            if ((status & 0x01) || !(status & 0x80))
                m_fail |= static_cast<uint8_t>(1u << s);
            else
                passed |= static_cast<uint8_t>(1u << s);
        }
        // Only sockets whose program passed are read back; the others already have their failure
        // bit.
        if (m_interleaved && passed) {
            ++m_count.readbacks;
            IssueRead(passed);
            SetPhase(Phase::ReadBack);
            m_waiting = passed;
            // The read-back is a new wait with a full time-out of its own.
            m_wait_start = m_nand.Now();
            // This can happen in the middle of a register read or RAM write, so the promises made
            // for the programming phase must be withdrawn before returning.
            Rethink();
            return;
        }
        break;
    }
    case Phase::ReadBack:
        // Only ready sockets are compared; one that timed out keeps its failure bit and delivers
        // no data.
        Compare(ready, true);
        break;
    case Phase::Comparing:
        Compare(ready, false);
        break;
    case Phase::Idle:
        break;
    }
    Finish();
}

void PageStateMachine::Finish()
{
    // The phase goes first because PublishStatus takes the busy bit from it. Emptying the ranges
    // releases the buffer for the next page.
    SetPhase(Phase::Idle);
    m_waiting = 0;
    m_ranges.clear();
    PublishStatus();
    PublishGate();
}

// Reads the page on every socket in `sockets` and compares it with m_data.
// A read-back after a program only fails the sockets that differ; a compare
// sets the compare result, the counts and the records.
void PageStateMachine::Compare(uint8_t sockets, bool readback)
{
    const uint32_t bytes = m_words * m_bytes_per_word;
    m_read.resize(bytes);
    // Only mask bits that are 1 are compared; an 8-bit bus uses the low byte alone.
    const uint16_t mask = static_cast<uint16_t>(m_data_mask & (m_bytes_per_word == 2 ? 0xFFFF : 0xFF));
    const uint8_t mask_hi = static_cast<uint8_t>(mask >> 8), mask_lo = static_cast<uint8_t>(mask);
    std::array<uint32_t, 4> errors{};
    std::vector<std::array<uint8_t, 4>> per_word; // readback: unused; compare: per-word nibbles
    uint32_t differing = 0;
    for (int s = 0; s < 4; ++s) {
        if (!(sockets & (1u << s)))
            continue;
        m_nand.EngineDataOut(s, m_read.data(), m_words);
        // This shortcut ignores the mask. Pages that differ only in masked bits go through the
        // loop and still end with no errors.
        if (std::memcmp(m_read.data(), m_data.data(), bytes) == 0)
            continue;
        for (uint32_t w = 0; w < m_words; ++w) {
            unsigned bits;
            // The first byte of a 16-bit word is its high byte, so it meets the high half of the
            // mask.
            if (m_bytes_per_word == 2)
                bits = std::popcount(static_cast<unsigned>((m_read[2 * w] ^ m_data[2 * w]) & mask_hi)) +
                       std::popcount(static_cast<unsigned>((m_read[2 * w + 1] ^ m_data[2 * w + 1]) & mask_lo));
            else
                bits = std::popcount(static_cast<unsigned>((m_read[w] ^ m_data[w]) & mask_lo));
            if (!bits)
                continue;
            errors[s] += bits;
            if (readback || !m_records)
                continue;
            if (per_word.empty())
                per_word.assign(m_words, {});
            // The word is counted when its first differing socket is found, before that socket's
            // nibble is stored, so further sockets do not count it again.
            if (per_word[w] == std::array<uint8_t, 4>{})
                ++differing;
            // A nibble holds at most 15, so a word with all 16 bits wrong is stored as 15.
            per_word[w][s] = static_cast<uint8_t>(std::min(bits, 15u));
        }
    }
    if (readback) {
        // A read-back shows up only in the failure bits and leaves the compare result and counts
        // alone.
        for (int s = 0; s < 4; ++s)
            if (errors[s])
                m_fail |= static_cast<uint8_t>(1u << s);
        return;
    }
    uint32_t result = 0, counts = 0;
    for (int s = 0; s < 4; ++s) {
        if (!errors[s])
            continue;
        result |= 1u << s;
        // 300 wrong bits on socket 1 give 0xFF00 with records and 0xF0 without; the limit keeps a
        // large count from spilling into the next socket's field.
        if (m_records)
            counts |= std::min(errors[s], 0xFFu) << (8 * s);
        else
            counts |= std::min(errors[s], 0xFu) << (4 * s);
    }
    m_fpga.page_d(kCompare).set(result);
    m_fpga.page_d(kBitErr).set(counts);
    if (m_records && differing) {
        RamStorage& ram = m_fpga.ram();
        uint32_t r = 0;
        // Records come out in ascending word order and stop at 255; the counts above still cover
        // the whole page.
        for (uint32_t w = 0; w < m_words && r < kMaxRecords; ++w) {
            if (per_word[w] == std::array<uint8_t, 4>{})
                continue;
            // Word 5 with two wrong bits on socket 0 and one on socket 2 becomes 0x00050102.
            uint32_t record = (w & 0xFFFF) << 16;
            for (int s = 0; s < 4; ++s)
                record |= uint32_t(per_word[w][s]) << (4 * s);
            ram.write_be32(Fpga::kBitErrRecords + 4 * r++, record);
        }
    }
}

} // namespace sim
