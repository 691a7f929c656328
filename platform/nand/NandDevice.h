// Behavioural model of one NAND device in one socket of the simulated
// programmer, driven cycle by cycle (command latch, address latch, data in,
// data out) by the simulated FPGA.
//
// What it models:
// - the command set the algorithm sends: FF reset, 90 read ID, 70 status,
//   00 <column> <row> 30 page read (00 alone resumes data output), 80 <column>
//   <row> <data> 10 program (bits only go from 1 to 0), 60 <row> D0 block erase,
//   EF/EE SET/GET FEATURES (feature 0x90: bit 0 OTP mode, bit 3 on-die ECC),
//   and the dedicated OTP commands AF (read), A0 (program), A5 (protect);
// - the OTP area: its own pages, reached as block 0 pages otp_first_page ...
//   while in OTP mode or with the dedicated commands; a program of block 0 page
//   otp_protect_page in OTP mode (or A5) protects it, after which OTP programs
//   fail;
// - busy time counted on an AccessClock (the FPGA advances it on every bus
//   access and on the host's delays), so status polls see busy, then ready;
// - factory bad blocks, program/erase failures, a stuck busy line, changed ID
//   bytes, bit flips on reads, write protection;
// - a protocol-violation sink and an optional cycle trace.
//
// Status register: bit 7 not write-protected, bit 6 ready, bit 5 array ready,
// bit 0 fail of the last operation; a good idle device reads 0xE0.
//
// After power-on the device takes only reset (FF) and status (70) until its
// first reset; any other command before it is a violation and is ignored.
//
// Storage on a 16-bit bus: bus word w of a page is bytes 2w (bits 8-15) and
// 2w + 1 (bits 0-7).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/nand/PageStore.h"

namespace sim {

// Time of the simulated programmer in bus accesses: a count of its own,
// advanced by hand, or, once given a source, what the source tells (the
// bus's accesses and the host's delays).
struct AccessClock {
    uint64_t now = 0;
    uint64_t (*source)(const void* context) = nullptr;
    const void* context = nullptr;
    void Advance(uint64_t n = 1) { now += n; }
    uint64_t Now() const { return source ? source(context) : now; }
};

struct NandGeometry {
    uint32_t blocks = 2048;
    uint32_t pages_per_block = 64;
    uint32_t main_words = 2048;  // bus words of the data area
    uint32_t spare_words = 128;  // bus words of the spare area
    uint32_t data_width = 8;     // bits: 8 or 16
    uint32_t ale_style = 5;      // address style of the device record (0-7)
    uint32_t otp_pages = 30;
    uint32_t otp_first_page = 2;   // OTP page i is block 0, page otp_first_page + i
    uint32_t otp_protect_page = 1; // programming it in OTP mode protects the area

    uint32_t PageWords() const { return main_words + spare_words; }
    uint32_t BytesPerWord() const { return data_width / 8; }
    uint32_t PageBytes() const { return PageWords() * BytesPerWord(); }
    uint32_t ColumnCycles() const { return ale_style <= 1 ? 1 : 2; }
    uint32_t RowCycles() const { return (ale_style == 0 || ale_style == 2 || ale_style == 4) ? 2 : 3; }
    uint16_t BusMask() const { return data_width == 16 ? 0xFFFF : 0x00FF; }

    // The device this algorithm programs, with another block count (tests use 32).
    static NandGeometry Standard(uint32_t blocks = 2048)
    {
        NandGeometry g;
        g.blocks = blocks;
        return g;
    }
};

// Busy times in clock ticks (bus accesses). Long enough that a poll started
// right after the command (compare set-up and a 0x70 cycle take about ten
// accesses) sees busy; short against the engine's poll limits.
struct NandTiming {
    uint32_t read = 50;
    uint32_t program = 100;
    uint32_t erase = 200;
    uint32_t reset = 40;
    uint32_t features = 0;
    // The OTP passes wait for an OTP read with CPU spins the simulation cannot
    // see, and poll nothing; a nonzero value shows them reading while busy.
    uint32_t otp_read = 0;
};

struct NandCycle {
    enum Kind : uint8_t { Command, Address, DataIn, DataOut };
    Kind kind;
    uint16_t value;
    bool operator==(const NandCycle&) const = default;
};

class NandDevice {
public:
    using ViolationSink = std::function<void(int socket, const std::string& text)>;

    NandDevice(int socket, const NandGeometry& geometry, PageStore& store, const AccessClock& clock,
               const NandTiming& timing = {});
    ~NandDevice();
    NandDevice(const NandDevice&) = delete;
    NandDevice& operator=(const NandDevice&) = delete;

    int Socket() const { return m_socket; }
    const NandGeometry& Geometry() const { return m_geo; }
    NandTiming& Timing() { return m_timing; }

    // Bus cycles. Values are cut to the device's bus width. Data cycles of a
    // page being loaded or read out, the bulk of every job, take a short way
    // when there is nothing to check or record; every other cycle goes
    // through the full model.
    void CommandLatch(uint16_t value);
    void AddressLatch(uint16_t value);
    void DataIn(uint16_t value)
    {
        if (CanStreamIn()) {
            Changed();
            StoreDataWord(value);
            return;
        }
        DataInCycle(value);
    }
    uint16_t DataOut()
    {
        if (CanStreamOut()) {
            Changed();
            const uint32_t c = m_column++;
            return m_wide ? static_cast<uint16_t>(m_out[2 * c] << 8 | m_out[2 * c + 1]) : m_out[c];
        }
        return DataOutCycle();
    }

    // The short way itself, for a caller that streams a page through several
    // devices (NandSockets): it checks CanStreamIn / CanStreamOut once, then
    // moves the words itself, into the page register (StreamInBytes()) or
    // out of what the device gives out (StreamOutBytes()), bus word w at byte
    // w or bytes 2w and 2w + 1, from Column() on and below PageWords(), while
    // the device's state stays the same (see SetStateListener); Streamed(words)
    // accounts for them before anything else reaches the device.
    bool CanStreamIn() const
    {
        return m_fast_in && m_selected && m_column < m_page_words && m_clock.Now() >= m_busy_until;
    }
    bool CanStreamOut() const
    {
        return m_fast_out && m_selected && m_column < m_page_words && m_clock.Now() >= m_busy_until;
    }
    uint8_t* StreamInBytes() { return m_reg.data(); }
    const uint8_t* StreamOutBytes() const { return m_out; }
    // Status reads (70) on the short way: while nothing but the time
    // changes, each read gives StatusWhile(true) before ReadyAt() and
    // StatusWhile(false) from then on.
    bool CanStreamStatus() const { return m_powered && m_selected && !m_trace_on && m_output == Output::Status; }
    uint8_t StatusWhile(bool busy) const
    {
        uint8_t s = m_write_protected ? 0x00 : 0x80;
        if (!busy)
            s |= 0x60 | (m_fail ? 0x01 : 0x00);
        return s;
    }
    void Streamed(uint32_t words)
    {
        m_column += words;
        if (m_fast_in)
            m_data_count += words;
    }
    uint32_t Column() const { return m_column; }
    uint32_t PageWords() const { return m_page_words; }
    // Called whenever anything the short way depends on may have changed
    // (every cycle of the full model, power, chip enable, faults, tracing, a
    // data cycle taken outside a stream).
    using StateListener = void (*)(void* context);
    void SetStateListener(StateListener listener, void* context)
    {
        m_listener = listener;
        m_listener_context = context;
    }
    // `words` data cycles at once, the page bytes in storage order (a 16-bit
    // word w is bytes 2w and 2w + 1). The same as that many DataIn / DataOut
    // cycles, faster when nothing about them needs checking cycle by cycle.
    void DataInBurst(const uint8_t* bytes, uint32_t words);
    void DataOutBurst(uint8_t* bytes, uint32_t words);

    // Supply and chip enable. A cycle while unpowered or not selected is a
    // violation and has no effect. Switching the supply off loses the volatile
    // state (features, registers, pending command).
    void SetPowered(bool on);
    bool Powered() const { return m_powered; }
    void SetSelected(bool chip_enable_low)
    {
        if (m_selected != chip_enable_low) {
            m_selected = chip_enable_low;
            Changed();
        }
    }
    bool Selected() const { return m_selected; }

    bool Busy() const { return m_stuck_busy || m_clock.Now() < m_busy_until; }
    // When the device will be ready, on its clock (never while stuck busy):
    // nothing but a cycle or a fault changes it.
    uint64_t ReadyAt() const { return m_stuck_busy ? ~uint64_t{0} : m_busy_until; }
    uint8_t Status() const;

    // Array and OTP contents, for tests (reads apply no faults).
    std::vector<uint8_t> ArrayPage(uint32_t block, uint32_t page) const;
    bool PageErased(uint32_t block, uint32_t page) const;
    void SetArrayPage(uint32_t block, uint32_t page, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> OtpPage(uint32_t index) const;
    void SetOtpPage(uint32_t index, const std::vector<uint8_t>& bytes);
    bool OtpProtected() const { return m_otp_protected; }
    void SetOtpProtected(bool on) { m_otp_protected = on; }
    std::array<uint8_t, 4> Feature(uint8_t address) const;
    bool OtpMode() const { return Feature(0x90)[0] & 0x01; }
    bool OnDieEcc() const { return Feature(0x90)[0] & 0x08; }

    // Faults.
    void AddFactoryBadBlock(uint32_t block, uint8_t mark = 0x00);
    bool IsFactoryBad(uint32_t block) const { return m_factory_bad.count(block) != 0; }
    void SetFactoryBadErasable(bool on) { m_bad_erasable = on; }
    void FailProgram(uint32_t block, uint32_t page, int times = -1);
    void FailErase(uint32_t block, int times = -1);
    void SetStuckBusy(bool on)
    {
        m_stuck_busy = on;
        Refresh();
    }
    void SetIdBytes(const std::vector<uint8_t>& id) { m_id = id; }
    const std::vector<uint8_t>& IdBytes() const { return m_id; }
    // XORs mask into byte `byte` of the page as read, for the next `reads` page
    // reads of it (negative: for good).
    void FlipBits(uint32_t block, uint32_t page, uint32_t byte, uint8_t mask, int reads = -1);
    void SetWriteProtected(bool on)
    {
        m_write_protected = on;
        Changed();
    }

    // Protocol violations go to the sink; without one they are kept here.
    void SetViolationSink(ViolationSink sink) { m_sink = std::move(sink); }
    const std::vector<std::string>& Violations() const { return m_violations; }
    void ClearViolations() { m_violations.clear(); }

    // Cycle trace (off by default).
    void EnableTrace(bool on)
    {
        m_trace_on = on;
        Refresh();
    }
    const std::vector<NandCycle>& Trace() const { return m_trace; }
    void ClearTrace() { m_trace.clear(); }

    struct Counters {
        uint64_t reads = 0, programs = 0, erases = 0, resets = 0;
    };
    const Counters& Count() const { return m_count; }

private:
    enum class Pending { None, Read, ReadId, Program, Erase, SetFeatures, GetFeatures, OtpRead, OtpProgram, OtpProtect };
    enum class Output { None, Status, Id, Page, Features };
    struct Target {
        bool otp = false;
        uint32_t block = 0, page = 0; // otp: page = OTP index, or the protect page
        uint32_t column = 0;
        bool protect = false;
        bool valid = false;
    };
    struct Flip {
        uint32_t byte;
        uint8_t mask;
        int reads;
    };

    // One program data word into the page register at the column, high byte
    // first on a 16-bit bus.
    void StoreDataWord(uint16_t value)
    {
        if (m_wide) {
            m_reg[2 * m_column] = static_cast<uint8_t>(value >> 8);
            m_reg[2 * m_column + 1] = static_cast<uint8_t>(value);
        } else {
            m_reg[m_column] = static_cast<uint8_t>(value);
        }
        ++m_column;
        ++m_data_count;
    }
    void DataInCycle(uint16_t value);
    uint16_t DataOutCycle();
    // The short way of the data cycles is open while nothing but the busy
    // time, the chip enable and the column needs checking, and nothing is
    // traced: recomputed after everything that changes the state it reads.
    void Changed()
    {
        if (m_listener)
            m_listener(m_listener_context);
    }
    void Refresh()
    {
        Changed();
        const bool open = m_powered && !m_trace_on && !m_stuck_busy;
        m_fast_in = open && (m_pending == Pending::Program || m_pending == Pending::OtpProgram) &&
                    m_addr.size() == m_full_cycles;
        m_fast_out = open && m_output == Output::Page && !(m_pending == Pending::Read && !m_addr.empty());
    }
    struct RefreshOnExit {
        NandDevice& device;
        ~RefreshOnExit() { device.Refresh(); }
    };
    bool Accept(NandCycle::Kind kind, uint16_t value);
    void Violation(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void EndPending(uint8_t next_command);
    uint32_t AddressValue(uint32_t first, uint32_t count) const;
    uint32_t FullCycles() const { return m_full_cycles; }
    Target DecodeTarget(bool otp, bool row_only, bool for_program);
    void StartRead(const Target& t);
    void Program(const Target& t);
    void Erase(uint32_t block);
    void SetBusy(uint32_t ticks);
    size_t Index(uint32_t block, uint32_t page) const { return size_t(block) * m_geo.pages_per_block + page; }
    void Store(PageStore::Handle& slot, const uint8_t* data);
    // The page register takes the stored page (all ones when erased).
    void Load(PageStore::Handle slot);
    // What a page read gives out: a stored page itself (held while shown),
    // or the page register.
    void ShowStored(PageStore::Handle slot);
    void ShowRegister();
    std::vector<uint8_t> Contents(PageStore::Handle slot) const;
    bool TakeFault(std::map<uint64_t, int>& faults, uint64_t key);
    static const char* PendingName(Pending p);

    int m_socket;
    NandGeometry m_geo;
    // Of m_geo, for the data cycles.
    uint32_t m_full_cycles;
    uint32_t m_page_words;
    bool m_wide;
    PageStore& m_store;
    const AccessClock& m_clock;
    NandTiming m_timing;

    std::vector<PageStore::Handle> m_pages;
    std::vector<PageStore::Handle> m_otp;
    bool m_otp_protected = false;

    StateListener m_listener = nullptr;
    void* m_listener_context = nullptr;
    bool m_fast_in = false;
    bool m_fast_out = false;
    bool m_powered = false;
    bool m_reset_since_power_on = false;
    bool m_selected = false;
    uint64_t m_busy_until = 0;
    bool m_fail = false;

    Pending m_pending = Pending::None;
    uint8_t m_pending_cmd = 0;
    std::vector<uint8_t> m_addr;
    uint32_t m_data_count = 0;
    Output m_output = Output::None;
    uint32_t m_out_index = 0;
    uint32_t m_column = 0; // bus-word column of the next data cycle
    std::vector<uint8_t> m_reg;    // page register: program data, or a read page changed on its way out
    const uint8_t* m_erased = nullptr; // an erased page (the store's)
    const uint8_t* m_out = nullptr; // what data output reads: a stored page, m_erased or m_reg
    PageStore::Handle m_out_slot = PageStore::kErased; // the stored page m_out shows, held
    bool m_reg_valid = false;
    Target m_target;    // program target
    Target m_last_read; // for 00 30 without address
    uint8_t m_feature_addr = 0;
    std::map<uint8_t, std::array<uint8_t, 4>> m_features;

    std::vector<uint8_t> m_id = {0x2C, 0xAA};
    std::set<uint32_t> m_factory_bad;
    bool m_bad_erasable = false;
    std::map<uint64_t, int> m_program_faults; // key block << 32 | page
    std::map<uint64_t, int> m_erase_faults;   // key block
    std::map<uint64_t, std::vector<Flip>> m_flips;
    bool m_stuck_busy = false;
    bool m_write_protected = false;

    ViolationSink m_sink;
    std::vector<std::string> m_violations;
    bool m_trace_on = false;
    std::vector<NandCycle> m_trace;
    Counters m_count;
};

} // namespace sim
