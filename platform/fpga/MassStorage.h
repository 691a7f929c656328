// The Velocast FPGA's mass-storage engine and the host's side of the image
// stream (MassStorageCtrl, installed as SimHost's mass-storage handler).
//
// The stream is the host's image (SimHost::ReadImage), open once the host
// has made a kind-4 window. The engine copies it, in 512-byte units, into the
// Velocast page RAM (page D + 0x18000, 0x4800 bytes) by byte position:
//
// Control/status register 0xFA800218:
//   bits 30-31 page-RAM multiplexer (stored)   bit 23 address wrap mode
//   bits 24-29 units of the next load - 1      bit 17 load trigger (self-clearing)
//   bit 14     the half a load without wrap goes to; reads the half the last
//              preload filled
//   bits 11-13 error flags, bit 10 busy (read only)
// A load copies (bits 24-29) + 1 units from the stream position: in wrap
// mode to the page-RAM address (register D + 0x250, written as twice the
// byte address) modulo 0x4800, advancing it; otherwise to half (bit 14) x
// 0x2000. The engine is busy for a while after each load; a load triggered
// or an address written while busy, and a load into bytes the page state
// machine is reading, are protocol violations. A load with no stream open
// sets error bit 11. The page state machine started on bytes of a load still
// running is a violation too (the engine waits for the load first).
//
// Host requests (MassStorageCtrl): 1 query: state 1 when the stream is
// open, position = where the data preloaded in the page RAM begins (all ones
// when the page RAM holds no fresh preload); 3 seek to *position: the engine
// preloads (bits 24-29) + 1 units from there into the page-RAM half after
// the last one (bit 14 tells which), failing (0) beyond the end of the
// image; 2 report the position reached (recorded). Stream bytes past the end
// of the image are 0xFF.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace sim {

class Fpga;
class SimHost;
class PageStateMachine;

class MassStorageEngine {
public:
    static constexpr uint32_t kUnitBytes = 512;
    static constexpr uint32_t kHalfBytes = 0x2000;
    static constexpr uint32_t kTicksPerUnit = 4;

    MassStorageEngine(Fpga& fpga, SimHost& host, PageStateMachine& state_machine);
    ~MassStorageEngine();
    MassStorageEngine(const MassStorageEngine&) = delete;
    MassStorageEngine& operator=(const MassStorageEngine&) = delete;

    // The stream already positioned at `position` with its first units
    // preloaded into page-RAM half `half` (as a host does before the job).
    void Preload(uint64_t position, int half);

    // Faults.
    void SetStuckBusy(bool on) { m_stuck_busy = on; }
    void SetErrorBits(uint32_t bits) { m_errors = bits & kErrorBits; }

    // Records.
    uint64_t StreamPosition() const { return m_position; }    // next stream byte to load
    uint64_t HighestPosition() const { return m_highest; }    // end of the stream bytes loaded so far
    uint64_t UnitsLoaded() const { return m_units_loaded; }   // by load triggers, not preloads
    const std::vector<uint64_t>& Seeks() const { return m_seeks; }
    const std::vector<uint64_t>& Reports() const { return m_reports; }

    static constexpr uint32_t kBusy = 1u << 10;
    static constexpr uint32_t kErrorBits = (1u << 11) | (1u << 12) | (1u << 13);

private:
    uint32_t HostRequest(uint32_t request, uint32_t* state, uint64_t* position);
    void OnControlWrite(uint32_t written);
    bool Busy() const;
    void Seek(uint64_t position);
    void Load(uint32_t units, uint32_t ram_address, bool wrap);
    uint32_t Units() const;

    Fpga& m_fpga;
    SimHost& m_host;
    PageStateMachine& m_sm;
    uint64_t m_busy_until = 0;
    bool m_stuck_busy = false;
    uint32_t m_errors = 0;
    uint32_t m_address = 0;   // page-RAM byte address of the next wrap-mode load
    uint64_t m_position = 0;  // stream position of the next load
    uint64_t m_highest = 0;
    uint64_t m_anchor = 0;    // stream position of the preloaded data
    bool m_preloaded = false;
    int m_next_half = 0;
    uint64_t m_units_loaded = 0;
    std::vector<uint64_t> m_seeks;
    std::vector<uint64_t> m_reports;
    std::vector<uint8_t> m_scratch;
    std::vector<std::pair<uint32_t, uint32_t>> m_in_flight; // RAM ranges of the last load (offset, bytes)
};

} // namespace sim
