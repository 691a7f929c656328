/*
 * Copies stream bytes from the host's image into the Velocast page RAM and makes each copy look as
 * if it took time. A trigger in the control register and a host seek both end in Load, which moves
 * all the bytes at once and then sets a count of bus accesses until which the engine reports
 * itself busy. The page state machine and this engine consult each other: Load asks whether its
 * target bytes are being read, and the machine asks whether its page is still being delivered.
 */
#include "platform/fpga/MassStorage.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/SimAddresses.h"
#include "platform/bus/Bus.h"
#include "platform/bus/ViolationLog.h"
#include "platform/fpga/Fpga.h"
#include "platform/fpga/PageStateMachine.h"
#include "platform/host/SimHost.h"

namespace sim {

namespace {
constexpr uint32_t kWrap = 1u << 23, kTrigger = 1u << 17, kHalf = 1u << 14;
constexpr uint32_t kMsBramAddr = 0x250;

void Violation(const std::string& text) { violations().add("mass-storage engine: " + text); }
} // namespace

MassStorageEngine::MassStorageEngine(Fpga& fpga, SimHost& host, PageStateMachine& state_machine)
    : m_fpga(fpga), m_host(host), m_sm(state_machine)
{
    Register& ctrl = m_fpga.mass_storage(kMassStorageCtrl);
    ctrl.set_fixed_mask(kBusy | kErrorBits);
    // 15 in bits 24-29 means 16 units, 16 x 512 = 0x2000 bytes, so a preload fills exactly one
    // half.
    ctrl.set((15u << 24) | ctrl.value()); // 16 units preset
    ctrl.on_read([this](Register& r) {
        // No event marks the end of a load, so busy has to be worked out afresh at each read.
        r.set((r.value() & ~(kBusy | kErrorBits)) | (Busy() ? kBusy : 0) | m_errors);
        return r.value();
    });
    ctrl.on_write([this](Register&, uint32_t written) { OnControlWrite(written); });
    m_fpga.page_d(kMsBramAddr).on_write([this](Register&, uint32_t written) {
        if (Busy())
            Violation("page-RAM address written while a load runs");
        // The register takes twice the byte address: 0x9000 gives 0x4800, which wraps to 0.
        m_address = (written / 2) % Fpga::kVelocastPageRamSize;
    });
    m_host.SetMassStorageHandler([this](uint32_t request, uint32_t* state, uint64_t* position, uint64_t) {
        return HostRequest(request, state, position);
    });
    m_sm.SetLoadInFlight([this](uint32_t offset, uint32_t bytes) {
        if (!Busy())
            return false;
        // The ranges stay listed after a load ends, so they count only while Busy() holds.
        for (const auto& [start, length] : m_in_flight)
            if (offset < start + length && start < offset + bytes)
                return true;
        return false;
    });
}

MassStorageEngine::~MassStorageEngine()
{
    // The installed callbacks capture this object and must not outlive it.
    m_host.SetMassStorageHandler(nullptr);
    m_sm.SetLoadInFlight(nullptr);
    Register& ctrl = m_fpga.mass_storage(kMassStorageCtrl);
    ctrl.on_read(nullptr);
    ctrl.on_write(nullptr);
    ctrl.set_fixed_mask(0);
    m_fpga.page_d(kMsBramAddr).on_write(nullptr);
}

bool MassStorageEngine::Busy() const { return m_stuck_busy || bus().access_count() < m_busy_until; }

uint32_t MassStorageEngine::Units() const
{
    return ((m_fpga.mass_storage(kMassStorageCtrl).value() >> 24) & 0x3F) + 1;
}

void MassStorageEngine::Preload(uint64_t position, int half)
{
    m_next_half = half & 1;
    Seek(position);
}

void MassStorageEngine::Seek(uint64_t position)
{
    if (Busy())
        Violation("seek while a load runs");
    m_position = position;
    // Load places the data at 0 or 0x2000; bit 14 then names that half, and the next seek takes
    // the other one.
    const int half = m_next_half;
    Load(Units(), half * kHalfBytes, false);
    Register& ctrl = m_fpga.mass_storage(kMassStorageCtrl);
    ctrl.set(half ? (ctrl.value() | kHalf) : (ctrl.value() & ~kHalf));
    m_next_half = half ^ 1;
    // Load has already moved m_position on, so the anchor keeps the position the preload began at.
    m_anchor = position;
    m_preloaded = true;
}

void MassStorageEngine::OnControlWrite(uint32_t written)
{
    Register& ctrl = m_fpga.mass_storage(kMassStorageCtrl);
    if (!(written & kTrigger))
        return;
    // The trigger clears even when the load is then refused; a refused load is not queued.
    ctrl.set(ctrl.value() & ~kTrigger);
    if (Busy()) {
        Violation("load triggered while a load runs");
        return;
    }
    const bool wrap = written & kWrap;
    const uint32_t units = ((written >> 24) & 0x3F) + 1;
    // 0x0F024000, for example, loads 16 units at 0x2000.
    Load(units, wrap ? m_address : ((written & kHalf) ? kHalfBytes : 0), wrap);
    m_units_loaded += units;
    m_preloaded = false;
}

// Copies `units` of the stream into the page RAM from `ram_address` on.
void MassStorageEngine::Load(uint32_t units, uint32_t ram_address, bool wrap)
{
    if (!m_host.StreamOpen()) {
        m_errors |= 1u << 11;
        return;
    }
    const uint32_t bytes = units * kUnitBytes;
    // Without wrap, at most 36 units fit from half 0 and 20 from half 1.
    if (!wrap && ram_address + bytes > Fpga::kVelocastPageRamSize) {
        Violation("load of " + std::to_string(bytes) + " bytes at page-RAM address " + hex32(ram_address) +
                  " runs past the page RAM without wrap mode");
        return;
    }
    m_scratch.assign(bytes, 0xFF);
    m_host.ReadImage(m_position, m_scratch.data(), bytes);
    m_position += bytes;
    m_highest = std::max(m_highest, m_position);

    RamStorage& ram = m_fpga.ram();
    uint32_t done = 0;
    uint32_t at = ram_address % Fpga::kVelocastPageRamSize;
    m_in_flight.clear();
    while (done < bytes) {
        // Each pass stops at the end of the page RAM: 0x400 bytes at 0x4600 become 0x200 there and
        // 0x200 at 0. A 64-unit load is longer than the RAM and laps it.
        const uint32_t n = std::min(bytes - done, Fpga::kVelocastPageRamSize - at);
        // The memcpy below bypasses the RAM's write callback, so the conflict must be looked for
        // here.
        if (m_sm.Reads(Fpga::kVelocastPageRam + at, n))
            Violation("load into page-RAM bytes " + hex32(at) + " the state machine is reading");
        m_in_flight.push_back({Fpga::kVelocastPageRam + at, n});
        std::memcpy(ram.bytes() + Fpga::kVelocastPageRam + at, m_scratch.data() + done, n);
        done += n;
        at = (at + n) % Fpga::kVelocastPageRamSize;
    }
    if (wrap)
        m_address = at;
    // 16 units keep the engine busy for 64 bus accesses.
    m_busy_until = bus().access_count() + uint64_t(units) * kTicksPerUnit;
}

uint32_t MassStorageEngine::HostRequest(uint32_t request, uint32_t* state, uint64_t* position)
{
    if (!state || !position) {
        Violation("MassStorageCtrl without a state or position pointer");
        return 0;
    }
    if (!m_host.StreamOpen()) {
        *state = 0;
        return 0;
    }
    switch (request) {
    case 1:
        *state = 1;
        *position = m_preloaded ? m_anchor : ~uint64_t(0);
        return 1;
    case 3: {
        // Recorded before the range check, so refused seeks are listed too. A seek to exactly the
        // image size is accepted.
        m_seeks.push_back(*position);
        if (*position > m_host.ImageSize())
            return 0;
        Seek(*position);
        return 1;
    }
    case 2:
        m_reports.push_back(*position);
        return 1;
    default:
        return 0;
    }
}

} // namespace sim
