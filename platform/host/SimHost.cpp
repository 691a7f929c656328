/*
 * Answers a load module's host calls from settings made beforehand, and keeps records of what the
 * module asked for. Set-up methods fill maps, sector lists and countdowns; the API methods consult
 * them, and many also append to a record or notify an observer. Misuse by the module is logged as
 * a violation and gets a fallback answer, while a bad socket or sector index in the set-up methods
 * throws std::out_of_range. Whether a socket is active is held in FPGA register 6, shared with the
 * FPGA model, and the wait calls advance simulated time. Image data reaches the module either
 * through windows built in advance or through ImageBufGet, both fed by ReadImage.
 */
#include "platform/host/SimHost.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <sys/mman.h>

#include "platform/SimAddresses.h"
#include "platform/bus/SimTime.h"
#include "platform/bus/ViolationLog.h"
#include "platform/fpga/Fpga.h"

namespace sim {

std::string HostException::describe() const
{
    std::string s = "code " + std::to_string(code) + " at " + file + " line " + std::to_string(line);
    // The flag decides, not the text: an empty message still adds the colon, while NULL adds
    // nothing.
    if (has_message)
        s += ": " + message;
    return s;
}

namespace {
std::string pointer_text(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}
} // namespace

SimHost::SimHost(Fpga& fpga) : m_fpga(fpga)
{
    // Sizes the three sector lists and leaves all 2048 sectors selected in each.
    SetSectorCount(2048);
    SetWorkSpaceSize(0x100000);
}

SimHost::~SimHost()
{
    // Stream windows are raw mappings that no member destructor would release, so they are
    // unmapped here.
    ClearWindows();
    // Blocks the module never returned are freed silently; reporting them is left to CheckNoLeaks.
    for (auto& [p, size] : m_live)
        std::free(p);
}

// ---- Set-up ---------------------------------------------------------------

void SimHost::SetFeature(const std::string& name, uint32_t value) { m_features[name].value = value; }
void SimHost::SetFeatureText(const std::string& name, const std::string& text) { m_features[name].text = text; }
// Drops the number and the text of the feature together.
void SimHost::RemoveFeature(const std::string& name) { m_features.erase(name); }
void SimHost::SetJobParam(int index, int32_t value) { m_job_params[index] = value; }
void SimHost::SetJobParamText(int index, const std::string& text) { m_job_param_texts[index] = text; }

void SimHost::SetImage(std::vector<uint8_t> image) { m_image = std::move(image); }

size_t SimHost::ReadImage(uint64_t offset, uint8_t* out, size_t count) const
{
    const uint64_t size = ImageSize();
    // Has to precede the subtraction below, which would wrap for an offset past the end.
    if (offset >= size || count == 0)
        return 0;
    // Cuts the request at the image's end: with a 100-byte image, offset 90 and count 20 give 10
    // bytes.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, size - offset));
    if (m_image_reader)
        m_image_reader(offset, out, n);
    else
        std::memcpy(out, m_image.data() + offset, n);
    return n;
}

void SimHost::SetImageReader(ImageReader reader, uint64_t size)
{
    m_image_reader = std::move(reader);
    // Tests the member, because the parameter has been moved from. An empty reader gives size 0,
    // and ImageSize then reports the stored bytes again.
    m_image_reader_size = m_image_reader ? size : 0;
}

uint64_t SimHost::ImageSize() const { return m_image_reader ? m_image_reader_size : m_image.size(); }

ImagePageInfo SimHost::MakeWindow(uint64_t image_offset, uint32_t length, uint32_t first_blk, uint32_t num_blks,
                                  uint32_t kind, bool offset64_given)
{
    // With a zero length, or a kind not handled below, the data pointers keep their initial values
    // while the offsets and block numbers are still filled in.
    ImagePageInfo info{};
    if (kind == IMG_KIND_BUFFER && length > 0) {
        // The buffer ClearWindows last freed serves again when it is large
        // enough (no fresh memory to clear and fault in for every window);
        // else it goes before a new one is taken.
        std::vector<uint8_t> buf = std::move(m_spare_window);
        // The spare is given up at once, so two windows made in a row cannot share a buffer.
        m_spare_window = {};
        if (buf.capacity() < length)
            buf = {};
        // A reused buffer may still hold bytes of an earlier window; the read and the fill
        // together overwrite all of them. With length 4096 and 1000 image bytes left, 3096 bytes
        // become 0xFF.
        buf.resize(length);
        const size_t n = ReadImage(image_offset, buf.data(), length);
        std::fill(buf.begin() + static_cast<std::ptrdiff_t>(n), buf.end(), uint8_t{0xFF}); // past the image
        m_windows.push_back(std::move(buf));
        // Taken after the move into the deque. Adding at a deque's end does not relocate its
        // elements, so earlier windows stay valid too. The end pointer is inclusive: 512 bytes end
        // at the start plus 511.
        info.beg_data_p = m_windows.back().data();
        info.end_data_p = m_windows.back().data() + length - 1;
    } else if (kind == IMG_KIND_VELOCAST && length > 0) {
        // Address space only: pages cost memory once written.
        void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // mmap reports failure with MAP_FAILED, which is not a null pointer.
        if (p == MAP_FAILED)
            throw std::runtime_error("host: no address space for a stream window");
        m_stream_windows.push_back({p, length});
        info.beg_data_p = static_cast<uint8_t*>(p);
        info.end_data_p = static_cast<uint8_t*>(p) + length - 1;
        // ClearWindows leaves this set; SetStreamOpen(false) resets it.
        m_stream_open = true;
    }
    // Splits the offset into halves: 0x123456789 becomes low 0x23456789 and high 0x1.
    info.img_offset_lo = static_cast<uint32_t>(image_offset);
    info.img_offset_hi = static_cast<uint32_t>(image_offset >> 32);
    info.first_blk = first_blk;
    info.num_blks = num_blks;
    info.data_kind = kind;
    info.img_offset_64 = offset64_given ? image_offset : ~uint64_t(0);
    return info;
}

void SimHost::ClearWindows()
{
    // Keeps the newest buffer for reuse. Data pointers in windows made earlier must not be used
    // after this call, even though that one buffer still exists.
    if (!m_windows.empty())
        m_spare_window = std::move(m_windows.back());
    m_windows.clear();
    for (const MappedWindow& w : m_stream_windows)
        munmap(w.address, w.length);
    m_stream_windows.clear();
}

// Zeroes the contents and may move the storage, so an address handed out by WorkSpaceGet earlier
// can go stale.
void SimHost::SetWorkSpaceSize(uint32_t bytes) { m_work_space.assign(bytes, 0); }

void SimHost::SetCurrentOp(uint32_t code)
{
    // Clears the whole array first, so nothing but the first word can be nonzero.
    std::fill(std::begin(m_current_op), std::end(m_current_op), 0u);
    m_current_op[0] = code;
}

// Exceptions are what is stored, so a pin nobody mentioned counts as available.
void SimHost::SetPinAvailable(uint32_t pin, bool available)
{
    if (available)
        m_unavailable_pins.erase(pin);
    else
        m_unavailable_pins.insert(pin);
}

void SimHost::SetSectorCount(uint32_t sectors)
{
    m_sectors = sectors;
    // Changing the count discards earlier selections: every sector of the three lists is selected
    // again.
    for (auto& l : m_lists)
        l.assign(sectors, 1);
}

void SimHost::SelectAll(int list, bool selected)
{
    if (list < 0 || list > 2)
        throw std::out_of_range("sector list " + std::to_string(list));
    std::fill(m_lists[list].begin(), m_lists[list].end(), selected ? 1 : 0);
}

void SimHost::SetSelected(int list, uint32_t sector, bool selected)
{
    if (list < 0 || list > 2 || sector >= m_sectors)
        throw std::out_of_range("sector list " + std::to_string(list) + " sector " + std::to_string(sector));
    m_lists[list][sector] = selected ? 1 : 0;
}

bool SimHost::Selected(int list, uint32_t sector) const
{
    if (list < 0 || list > 2 || sector >= m_sectors)
        throw std::out_of_range("sector list " + std::to_string(list) + " sector " + std::to_string(sector));
    return m_lists[list][sector] != 0;
}

void SimHost::SetSocketActive(int socket, bool active)
{
    if (socket < 1 || socket > 4)
        throw std::out_of_range("socket " + std::to_string(socket));
    // Sockets run opposite to bits: socket 1 is bit 15 and socket 4 is bit 12.
    uint32_t bit = 1u << (12 + (4 - socket));
    Register& r6 = m_fpga.reg(6);
    if (active) {
        r6.set_bits(bit);
    } else {
        r6.clear_bits(bit);
        if (m_socket_state[socket] == 1)
            m_socket_state[socket] = 4;
    }
}

// With 1 the next MemAlloc fails; with 3 two go through and the third fails. It fires once, and 0
// disarms it.
void SimHost::FailAllocation(unsigned nth) { m_fail_countdown = nth; }

void SimHost::ScheduleAbort(unsigned nth_call)
{
    m_abort_countdown = nth_call;
    // Zero makes the abort pending at once; any other value also withdraws an abort that had
    // already fired.
    m_abort_pending = nth_call == 0;
}

void SimHost::CancelAbort()
{
    // Both need clearing: the countdown holds an abort still to come, the flag one that has fired.
    m_abort_countdown = 0;
    m_abort_pending = false;
}

// ---- Records --------------------------------------------------------------

std::string SimHost::EventLogText() const
{
    std::string s;
    for (auto& l : m_event_log) {
        s += l;
        s += '\n';
    }
    return s;
}

std::vector<HostCall> SimHost::CallsOf(const std::string& op) const
{
    std::vector<HostCall> out;
    for (auto& c : m_calls)
        if (c.op == op)
            out.push_back(c);
    return out;
}

uint64_t SimHost::LiveBytes() const { return m_live_bytes; }

bool SimHost::CheckNoLeaks()
{
    // Logs the blocks without freeing them, so a second call reports the same ones again.
    for (auto& [p, size] : m_live)
        violation("host: MemAlloc of " + std::to_string(size) + " bytes at " + pointer_text(p) +
                  " never freed");
    return m_live.empty();
}

uint64_t SimHost::BusPhaseCount(int phase) const
{
    // Phases 1 and 2 have counters of their own; all other values share slot 0.
    return (phase >= 1 && phase <= 2) ? m_bus_phase_counts[phase] : m_bus_phase_counts[0];
}

void SimHost::violation(const std::string& text) { violations().add(text); }

void SimHost::record(const char* op, std::vector<int64_t> args)
{
    m_calls.push_back({op, std::move(args)});
    // The observer gets a reference into m_calls, which a later record may invalidate by growing
    // the vector, so it should copy what it wants to keep.
    if (m_call_observer)
        m_call_observer(m_calls.back());
}

bool SimHost::socket_ok(int socket, const char* op)
{
    if (socket >= 1 && socket <= 4)
        return true;
    violation(std::string("host: ") + op + " of socket " + std::to_string(socket));
    return false;
}

bool SimHost::sector_ok(int list, uint32_t sector, const char* op)
{
    if (list >= 0 && list <= 2 && sector < m_sectors)
        return true;
    violation(std::string("host: ") + op + " of list " + std::to_string(list) + " sector " +
              std::to_string(sector) + " (" + std::to_string(m_sectors) + " sectors)");
    return false;
}

// ---- FlashProgAPI ---------------------------------------------------------

void SimHost::VccSet(uint16_t level, int settle)
{
    // Stored before record, so that a call observer asking Vcc() already sees the new level.
    m_vcc = level;
    record("VccSet", {level, settle});
}

void SimHost::VppSet(uint16_t level, int settle)
{
    m_vpp = level;
    record("VppSet", {level, settle});
}

void SimHost::VihSet(uint16_t level, int settle)
{
    m_vih = level;
    record("VihSet", {level, settle});
}

void SimHost::PinLevelSet(uint32_t pin, uint32_t level, uint32_t arg3, uint32_t arg4)
{
    record("PinLevelSet", {pin, level, arg3, arg4});
}

int SimHost::SysEvtChk()
{
    ++m_sysevt_calls;
    // Zero means nothing is scheduled. When the count runs out the flag latches, and later polls
    // keep reporting the abort.
    if (m_abort_countdown && --m_abort_countdown == 0)
        m_abort_pending = true;
    // Runs before the flag is read, so an observer that calls ScheduleAbort(0) or CancelAbort
    // changes the answer to this very poll.
    if (m_sysevt_observer)
        m_sysevt_observer();
    return m_abort_pending ? 1 : 0;
}

void SimHost::PinModeSet(uint32_t pin, uint32_t mode, uint32_t idle_level)
{
    record("PinModeSet", {pin, mode, idle_level});
}

void SimHost::WaitUs(uint32_t count)
{
    // WaitUs and DelayUs advance simulated time alike and differ in the counter they add to.
    m_waited_us += count;
    advance_time_us(count);
}

void SimHost::DelayUs(uint32_t count)
{
    m_delayed_us += count;
    advance_time_us(count);
}

uint32_t SimHost::SktInfoGet() { return m_skt_info; }
uint32_t SimHost::GangSktBaseAddrGet() { return kGangSktWindow; }
uint32_t SimHost::AuxRegPtrGet() { return kCompareDataReg; }
uint32_t SimHost::AuxValueGet() { return kCompareMaskReg; }
uint32_t SimHost::SingleSktBaseAddrGet() { return kSingleSktWindow; }

const char* SimHost::JobParamTextGet(int index)
{
    auto it = m_job_param_texts.find(index);
    if (it == m_job_param_texts.end())
        return nullptr;
    // The module gets a pointer into this copy. A deque keeps its elements in place as it grows,
    // which matters for short strings whose characters may lie inside the string object.
    m_handed_texts.push_back(it->second);
    return m_handed_texts.back().c_str();
}

int32_t SimHost::JobParamGet(int index)
{
    auto it = m_job_params.find(index);
    // A parameter that was not set reads as 0, just like one set to 0.
    return it == m_job_params.end() ? 0 : it->second;
}

void SimHost::CtrlPinsAssign(int count, uint32_t we, uint32_t oe, uint32_t ale, uint32_t cle)
{
    record("CtrlPinsAssign", {count, we, oe, ale, cle});
}

uint8_t SimHost::MisCompareReport(AlgorithmTypes::DEV_OP_E op, uint8_t socket_mask, uint64_t address, uint32_t data)
{
    uint8_t answer = m_policy == MisComparePolicy::Refuse ? 0 : 1;
    // Mask bit s stands for socket 4 - s, so a mask of 0x5 switches off sockets 4 and 2.
    if (m_policy == MisComparePolicy::AcceptSwitchOff)
        for (int s = 0; s < 4; ++s)
            if (socket_mask & (1u << s))
                SetSocketActive(4 - s, false);
    m_miscompares.push_back({op, socket_mask, address, data, answer});
    return answer;
}

int SimHost::SectorSelGet(int list, uint32_t sector)
{
    if (!sector_ok(list, sector, "SectorSelGet"))
        return 0;
    return m_lists[list][sector];
}

void SimHost::SectorSelSet(int list, uint32_t sector, int selected)
{
    // Recorded before the range check, so a rejected call still shows in SectorSets() and counts
    // in the next commit's sets_before.
    m_sector_sets.push_back({list, sector, selected});
    if (!sector_ok(list, sector, "SectorSelSet"))
        return;
    m_lists[list][sector] = selected ? 1 : 0;
}

void SimHost::HWSettingSet(uint32_t value) { record("HWSettingSet", {value}); }

void* SimHost::MemAlloc(uint32_t size)
{
    // Counts attempts, including those that fail below.
    ++m_alloc_calls;
    if (m_fail_countdown && --m_fail_countdown == 0)
        return nullptr;
    // The limit applies to the sum of live blocks, so freeing makes room again.
    if (m_live_bytes + size > m_memory_limit)
        return nullptr;
    // A zero-size request gets one real byte, which yields a distinct non-null pointer, but it is
    // booked as 0 bytes.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        return nullptr;
    // Host memory is not cleared: a pattern shows what the module never wrote.
    std::memset(p, 0xCD, size ? size : 1);
    m_live.emplace(p, size);
    // malloc may hand out an address that was freed before; removing it keeps m_freed and m_live
    // disjoint.
    m_freed.erase(p);
    m_live_bytes += size;
    return p;
}

void SimHost::MemFree(void* p)
{
    ++m_free_calls;
    // Freeing null is accepted and still counted.
    if (!p)
        return;
    auto it = m_live.find(p);
    if (it == m_live.end()) {
        if (m_freed.count(p))
            violation("host: MemFree of " + pointer_text(p) + " freed twice");
        else
            violation("host: MemFree of foreign pointer " + pointer_text(p));
        // A pointer that is not live must not reach std::free, where it would be undefined
        // behaviour; the job goes on with the violation logged.
        return;
    }
    m_live_bytes -= it->second;
    m_live.erase(it);
    m_freed.insert(p);
    std::free(p);
}

bool SimHost::SFValueGet(const char* name, uint32_t* value)
{
    if (!name) {
        violation("host: SFValueGet without a name");
        return false;
    }
    // Logged before the lookup, so FeatureQueries() also lists names that were not found.
    m_feature_queries.push_back(name);
    auto it = m_features.find(name);
    // A feature that has just a text counts as absent here.
    if (it == m_features.end() || !it->second.value)
        return false;
    if (!value) {
        violation(std::string("host: SFValueGet(\"") + name + "\") without a value pointer");
        // Still true, because the feature exists; the null pointer is reported separately.
        return true;
    }
    *value = *it->second.value;
    return true;
}

bool SimHost::SFTextGet(const char* name, const char** text)
{
    if (!name) {
        violation("host: SFTextGet without a name");
        return false;
    }
    m_feature_queries.push_back(name);
    auto it = m_features.find(name);
    if (it == m_features.end() || !it->second.text)
        return false;
    if (!text) {
        violation(std::string("host: SFTextGet(\"") + name + "\") without a text pointer");
        return true;
    }
    // Hands out a copy, so SetFeatureText or RemoveFeature cannot invalidate a pointer the module
    // still holds.
    m_handed_texts.push_back(*it->second.text);
    *text = m_handed_texts.back().c_str();
    return true;
}

void SimHost::EvtLogPost(const char* text)
{
    if (!text) {
        violation("host: EvtLogPost(NULL)");
        return;
    }
    m_event_log.emplace_back(text);
    if (m_event_log_observer)
        m_event_log_observer(m_event_log.back());
}

bool SimHost::PinAvailChk(uint32_t pin) { return m_unavailable_pins.count(pin) == 0; }

void SimHost::ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* message)
{
    HostException e;
    e.code = code;
    e.line = line;
    e.file = file ? file : "";
    e.has_message = message != nullptr;
    e.message = message ? message : "";
    // Recorded before the throw, as nothing after it runs. The record and the thrown object own
    // copies of the strings, so the caller's pointers need not survive the unwinding.
    m_exceptions.push_back(e);
    throw e;
}

void SimHost::SocketStateSet(int socket, int state)
{
    record("SocketStateSet", {socket, state});
    if (!socket_ok(socket, "SocketStateSet"))
        return;
    // State 1 is expressed by the register bit alone. Another state clears the bit and is
    // remembered here: setting socket 2 to 3 clears bit 14 and stores 3.
    if (state == 1) {
        SetSocketActive(socket, true);
    } else {
        SetSocketActive(socket, false);
        m_socket_state[socket] = state;
    }
}

// Returns the live array, so a module that keeps the pointer sees the code of later operations
// too.
const uint32_t* SimHost::CurrentOpGet() { return m_current_op; }

int SimHost::SocketStateGet(int socket)
{
    if (!socket_ok(socket, "SocketStateGet"))
        return 0;
    // The FPGA's mask takes precedence: while a socket is active its stored state is ignored.
    // Socket 1 is mask bit 3, socket 4 bit 0.
    if (m_fpga.active_dut_mask() & (1u << (4 - socket)))
        return 1;
    return m_socket_state[socket];
}

uint32_t SimHost::WorkSpaceGet(void** address)
{
    if (!address)
        violation("host: WorkSpaceGet without an address pointer");
    else
        *address = m_work_space.data();
    // The size is returned even when the address pointer was null.
    return static_cast<uint32_t>(m_work_space.size());
}

uint32_t SimHost::ImageBufGet(uint64_t image_offset, void* buffer, uint32_t count)
{
    // Checked before the buffer, so a null buffer with count 0 is no violation.
    if (count == 0)
        return 0;
    if (!buffer) {
        violation("host: ImageBufGet into a null buffer");
        return 0;
    }
    // Near the image's end the count returned is smaller and the rest of the buffer stays
    // untouched, unlike the 0xFF padding in MakeWindow.
    return static_cast<uint32_t>(ReadImage(image_offset, static_cast<uint8_t*>(buffer), count));
}

void SimHost::BusPhaseSet(int phase)
{
    // Keeps the raw value, even one that the counters lump into slot 0.
    m_last_bus_phase = phase;
    ++m_bus_phase_counts[(phase >= 1 && phase <= 2) ? phase : 0];
}

uint32_t SimHost::FPGARegPtrGet(int index)
{
    // Valid indices run from 0 to kNumRegs - 1; others are logged and answered with address 0.
    if (index < 0 || index >= Fpga::kNumRegs) {
        violation("host: FPGARegPtrGet(" + std::to_string(index) + ")");
        return 0;
    }
    return FpgaRegAddress(index);
}

void SimHost::BBScanFlagSet(int flag)
{
    m_bbscan_flag = flag;
    record("BBScanFlagSet", {flag});
}

void SimHost::PowerFlagSet(int flag)
{
    m_power_flag = flag;
    record("PowerFlagSet", {flag});
}

// The current length of m_sector_sets places the commit among the set calls: after three
// SectorSelSet calls it stores 3.
void SimHost::SectorSelCommit(int a, int b, int c) { m_sector_commits.push_back({a, b, c, m_sector_sets.size()}); }

int SimHost::JobTypeGet() { return m_job_type; }

uint32_t SimHost::MassStorageCtrl(uint32_t request, uint32_t* state, uint64_t* position, uint64_t extra)
{
    // Recorded ahead of the handler, so a call observer runs first. The two pointers are left out
    // of the record.
    record("MassStorageCtrl", {request, static_cast<int64_t>(extra)});
    if (m_mass_storage)
        return m_mass_storage(request, state, position, extra);
    return 0; // no stream: the request fails
}

} // namespace sim
