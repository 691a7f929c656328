// The simulated host: the programmer firmware's FlashProgAPI object, with
// every operation real.
//
// Set-up (before or between operations, from the test):
//   special features      SetFeature(name, value) answers SFValueGet,
//                         SetFeatureText(name, text) answers SFTextGet (a
//                         feature may have both; each is found only when set)
//   job parameters        SetJobParam(index, value) / SetJobParamText(index, text)
//   image and windows     SetImage(bytes), or SetImageReader for an image
//                         too large to hold (read on demand); MakeWindow(...)
//                         builds the ImagePageInfo of one program/verify/read
//                         call
//   work space            SetWorkSpaceSize(bytes)
//   current operation     SetCurrentOp(code) (the host driver does it per call)
//   sector lists          SetSectorCount(n); SelectAll / SetSelected
//   sockets               SetSocketActive; states live in FPGA register 6
//   failure reports       SetMisComparePolicy (accept and keep the socket,
//                         accept and switch it off, refuse)
//   host memory           FailAllocation(n): the n-th MemAlloc from now fails
//   abort                 ScheduleAbort(n): the n-th SysEvtChk from now, and
//                         every later one, reports an abort
// Observers: SetEventLogObserver sees each event-log line as it is posted,
// SetSysEvtObserver each SysEvtChk poll (the engine polls once per block).
// Records (for assertions): EventLog(), MisCompares(), SectorSets(),
// SectorCommits(), Calls() (supplies, pins, flags...), Exceptions(),
// LiveAllocations(), and the counters.
//
// Misuse of the host (a double free, a foreign pointer, an out-of-range
// sector or socket, a null out-pointer) goes to the protocol-violation log
// (platform/bus/ViolationLog.h), which must be empty at the end of a job.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "include/ImagePageInfo.h"
#include "include/ProgAPI.h"
#include "platform/host/HostException.h"

namespace sim {

class Fpga;

enum class MisComparePolicy {
    AcceptKeep,      // answer 1, the socket stays in the job
    AcceptSwitchOff, // answer 1, the reported sockets are switched off (state 4)
    Refuse,          // answer 0, the job cannot go on
};

struct MisCompareRecord {
    AlgorithmTypes::DEV_OP_E op;
    uint8_t socket_mask;
    uint64_t address;
    uint32_t data;
    uint8_t answer;
};

struct SectorSelRecord {
    int list;
    uint32_t sector;
    int selected;
};

struct SectorCommitRecord {
    int a, b, c;
    size_t sets_before; // SectorSelSet calls made before this commit
};

// A host call that is not a data access: supplies, pins, flags, settings.
struct HostCall {
    std::string op;
    std::vector<int64_t> args;
    bool operator==(const HostCall&) const = default;
};

class SimHost : public FlashProgAPI {
public:
    // The host keeps socket states in `fpga` register 6.
    explicit SimHost(Fpga& fpga);
    ~SimHost() override;
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // ---- Set-up -----------------------------------------------------------
    void SetFeature(const std::string& name, uint32_t value);
    void SetFeatureText(const std::string& name, const std::string& text);
    void RemoveFeature(const std::string& name);
    void SetJobParam(int index, int32_t value);
    void SetJobParamText(int index, const std::string& text);

    void SetImage(std::vector<uint8_t> image);
    const std::vector<uint8_t>& Image() const { return m_image; }
    // An image of `size` bytes that is read on demand: reader(offset, out,
    // count) fills out with count bytes from offset (the host never asks
    // past the end). Replaces SetImage's bytes while set; an empty reader
    // returns to them.
    using ImageReader = std::function<void(uint64_t offset, uint8_t* out, size_t count)>;
    void SetImageReader(ImageReader reader, uint64_t size);
    uint64_t ImageSize() const;
    // Copies image bytes from `offset`; returns how many the image holds
    // there (fewer at its end).
    size_t ReadImage(uint64_t offset, uint8_t* out, size_t count) const;
    // A window of `length` image bytes from `image_offset` (a buffer of its
    // own, kept until ClearWindows); `offset64_given` false leaves
    // img_offset_64 all ones. A kind-4 window of nonzero length spans a
    // buffer of `length` bytes that holds no image data (zeros; memory is
    // only used where the algorithm writes), and opens the image stream.
    ImagePageInfo MakeWindow(uint64_t image_offset, uint32_t length, uint32_t first_blk, uint32_t num_blks,
                             uint32_t kind = IMG_KIND_BUFFER, bool offset64_given = true);
    void ClearWindows();
    // The Velocast image stream (served by the FPGA's mass-storage engine
    // through SetMassStorageHandler): open once a kind-4 window was made.
    bool StreamOpen() const { return m_stream_open; }
    void SetStreamOpen(bool open) { m_stream_open = open; }

    void SetWorkSpaceSize(uint32_t bytes);
    uint8_t* WorkSpace() { return m_work_space.data(); }
    void SetCurrentOp(uint32_t code);
    void SetJobType(int type) { m_job_type = type; }
    void SetSktInfo(uint32_t value) { m_skt_info = value; }
    void SetPinAvailable(uint32_t pin, bool available);

    void SetSectorCount(uint32_t sectors);
    uint32_t SectorCount() const { return m_sectors; }
    void SelectAll(int list, bool selected);
    void SetSelected(int list, uint32_t sector, bool selected);
    bool Selected(int list, uint32_t sector) const;

    // Socket number 1-4 (socket index 4 - n, DUT 5 - n).
    void SetSocketActive(int socket, bool active);

    void SetMisComparePolicy(MisComparePolicy policy) { m_policy = policy; }
    MisComparePolicy Policy() const { return m_policy; }

    void FailAllocation(unsigned nth);
    void SetMemoryLimit(uint64_t bytes) { m_memory_limit = bytes; }
    void ScheduleAbort(unsigned nth_call);
    void CancelAbort();

    // Device models that follow the supplies and pins (the NAND sockets) see
    // every recorded call (Calls()) as it is made.
    using CallObserver = std::function<void(const HostCall&)>;
    void SetCallObserver(CallObserver observer) { m_call_observer = std::move(observer); }
    using EventLogObserver = std::function<void(const std::string&)>;
    void SetEventLogObserver(EventLogObserver observer) { m_event_log_observer = std::move(observer); }
    void SetSysEvtObserver(std::function<void()> observer) { m_sysevt_observer = std::move(observer); }

    // Velocast stream: until a stream model is attached, every request fails.
    using MassStorageHandler = std::function<uint32_t(uint32_t, uint32_t*, uint64_t*, uint64_t)>;
    void SetMassStorageHandler(MassStorageHandler handler) { m_mass_storage = std::move(handler); }

    // ---- Records ------------------------------------------------------------
    const std::vector<std::string>& EventLog() const { return m_event_log; }
    std::string EventLogText() const; // the lines, each followed by LF
    void ClearEventLog() { m_event_log.clear(); }
    const std::vector<MisCompareRecord>& MisCompares() const { return m_miscompares; }
    const std::vector<SectorSelRecord>& SectorSets() const { return m_sector_sets; }
    const std::vector<SectorCommitRecord>& SectorCommits() const { return m_sector_commits; }
    const std::vector<HostCall>& Calls() const { return m_calls; }
    std::vector<HostCall> CallsOf(const std::string& op) const;
    const std::vector<HostException>& Exceptions() const { return m_exceptions; }
    const std::vector<std::string>& FeatureQueries() const { return m_feature_queries; }

    size_t LiveAllocations() const { return m_live.size(); }
    uint64_t LiveBytes() const;
    uint64_t AllocationCount() const { return m_alloc_calls; }
    uint64_t FreeCount() const { return m_free_calls; }
    // Puts one violation per allocation still live into the log; true when
    // there was none.
    bool CheckNoLeaks();

    uint64_t SysEvtChkCount() const { return m_sysevt_calls; }
    uint64_t WaitedUs() const { return m_waited_us; }
    uint64_t DelayedUs() const { return m_delayed_us; }
    uint64_t BusPhaseCount(int phase) const;
    int LastBusPhase() const { return m_last_bus_phase; }
    uint16_t Vcc() const { return m_vcc; }
    uint16_t Vpp() const { return m_vpp; }
    uint16_t Vih() const { return m_vih; }
    int PowerFlag() const { return m_power_flag; }
    int BBScanFlag() const { return m_bbscan_flag; }

    // ---- FlashProgAPI -------------------------------------------------------
    void VccSet(uint16_t level, int settle) override;
    void VppSet(uint16_t level, int settle) override;
    void VihSet(uint16_t level, int settle) override;
    void PinLevelSet(uint32_t pin, uint32_t level, uint32_t arg3 = 0, uint32_t arg4 = 0) override;
    int SysEvtChk() override;
    void PinModeSet(uint32_t pin, uint32_t mode, uint32_t idle_level) override;
    void WaitUs(uint32_t count) override;
    void DelayUs(uint32_t count) override;
    uint32_t SktInfoGet() override;
    uint32_t GangSktBaseAddrGet() override;
    uint32_t AuxRegPtrGet() override;
    uint32_t AuxValueGet() override;
    const char* JobParamTextGet(int index) override;
    int32_t JobParamGet(int index) override;
    uint32_t SingleSktBaseAddrGet() override;
    void CtrlPinsAssign(int count, uint32_t we, uint32_t oe, uint32_t ale, uint32_t cle) override;
    uint8_t MisCompareReport(AlgorithmTypes::DEV_OP_E op, uint8_t socket_mask, uint64_t address,
                             uint32_t data) override;
    int SectorSelGet(int list, uint32_t sector) override;
    void SectorSelSet(int list, uint32_t sector, int selected) override;
    void HWSettingSet(uint32_t value) override;
    void* MemAlloc(uint32_t size) override;
    void MemFree(void* p) override;
    bool SFValueGet(const char* name, uint32_t* value) override;
    bool SFTextGet(const char* name, const char** text) override;
    void EvtLogPost(const char* text) override;
    bool PinAvailChk(uint32_t pin) override;
    void ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* message) override;
    void SocketStateSet(int socket, int state) override;
    const uint32_t* CurrentOpGet() override;
    int SocketStateGet(int socket) override;
    uint32_t WorkSpaceGet(void** address) override;
    uint32_t ImageBufGet(uint64_t image_offset, void* buffer, uint32_t count) override;
    void BusPhaseSet(int phase) override;
    uint32_t FPGARegPtrGet(int index) override;
    void BBScanFlagSet(int flag) override;
    void PowerFlagSet(int flag) override;
    void SectorSelCommit(int a, int b, int c) override;
    int JobTypeGet() override;
    uint32_t MassStorageCtrl(uint32_t request, uint32_t* state, uint64_t* position, uint64_t extra) override;

private:
    struct Feature {
        std::optional<uint32_t> value;
        std::optional<std::string> text;
    };
    void violation(const std::string& text);
    void record(const char* op, std::vector<int64_t> args);
    bool socket_ok(int socket, const char* op);
    bool sector_ok(int list, uint32_t sector, const char* op);

    Fpga& m_fpga;
    CallObserver m_call_observer;
    EventLogObserver m_event_log_observer;
    std::function<void()> m_sysevt_observer;
    std::map<std::string, Feature> m_features;
    // Texts handed out by SFTextGet and JobParamTextGet stay valid for the
    // whole job, even when a test changes the feature afterwards.
    std::deque<std::string> m_handed_texts;
    std::map<int, int32_t> m_job_params;
    std::map<int, std::string> m_job_param_texts;
    std::vector<std::string> m_feature_queries;

    std::vector<uint8_t> m_image;
    ImageReader m_image_reader;
    uint64_t m_image_reader_size = 0;
    std::deque<std::vector<uint8_t>> m_windows;
    std::vector<uint8_t> m_spare_window; // the last window ClearWindows freed, for the next one
    struct MappedWindow {
        void* address;
        size_t length;
    };
    std::vector<MappedWindow> m_stream_windows;
    bool m_stream_open = false;
    std::vector<uint8_t> m_work_space;
    uint32_t m_current_op[8] = {};
    int m_job_type = 1;
    uint32_t m_skt_info = 0;
    std::unordered_set<uint32_t> m_unavailable_pins;

    uint32_t m_sectors = 0;
    std::vector<uint8_t> m_lists[3];
    std::vector<SectorSelRecord> m_sector_sets;
    std::vector<SectorCommitRecord> m_sector_commits;

    int m_socket_state[5] = {0, 4, 4, 4, 4}; // last state set for a socket that is not active
    MisComparePolicy m_policy = MisComparePolicy::AcceptKeep;
    std::vector<MisCompareRecord> m_miscompares;

    std::unordered_map<void*, uint32_t> m_live;
    std::unordered_set<void*> m_freed;
    uint64_t m_alloc_calls = 0;
    uint64_t m_free_calls = 0;
    uint64_t m_live_bytes = 0;
    uint64_t m_memory_limit = 256ull << 20;
    unsigned m_fail_countdown = 0;

    std::vector<std::string> m_event_log;
    std::vector<HostException> m_exceptions;
    std::vector<HostCall> m_calls;
    uint64_t m_sysevt_calls = 0;
    unsigned m_abort_countdown = 0;
    bool m_abort_pending = false;
    uint64_t m_waited_us = 0;
    uint64_t m_delayed_us = 0;
    uint64_t m_bus_phase_counts[3] = {};
    int m_last_bus_phase = 0;
    uint16_t m_vcc = 0, m_vpp = 0, m_vih = 0;
    int m_power_flag = 0;
    int m_bbscan_flag = 0;
    MassStorageHandler m_mass_storage;
};

} // namespace sim
