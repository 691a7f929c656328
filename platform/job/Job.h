// A whole programming job on the simulated programmer, driven as the
// programmer's host drives it:
//
//   sim::SimProgrammer programmer(config);               // sockets, FPGA kind
//   sim::job::ApplyFaults(programmer.nand, faults);      // bad blocks, failures
//   sim::job::DemoImage image = ...;                     // or BytesImage, FileImage
//   sim::job::JobSpec spec;
//   spec.image = &image;
//   spec.features = {{"Fill bad block with zero", 1}};
//   sim::job::JobResult r = sim::job::RunJob(programmer, {&lm_configuration,
//                                   sizeof lm_configuration, lm_alg_main}, spec);
//   EXPECT_TRUE(r.Passed());
//   r.Cell(Operation::Program, 2)                        // socket 2's outcome
//
// The job loads the module through the kernel's loader, exchanges signal 3,
// sets up the host (special features, job parameters, sector lists of every
// sector selected, the sockets of the job), then calls Initialize, PowerUp,
// IDCheck, the data operations in the order given, PowerDown, and signal 4
// (with the host's check that every host buffer came back).
//
// Host windows: program, verify and read get one window per run of at most
// `window_sectors` sectors of one sector group (first_blk/num_blks the
// run's sectors, the buffer the run's image bytes, data_kind 1, the image
// offset in both forms), in sector order, so the host never holds more than
// one window of the image. Read runs once per socket of the job, with the
// FPGA's read socket selected for it, into windows of 0xFF; each socket's
// windows go to `read_out`.
//
// Failure reports: the host accepts them and takes the reported sockets out
// of the job (switched off at once, and kept off for the later operations),
// or, with `refuse_failures`, refuses them. A socket fails an operation when
// a report names it, or when the operation raises an error or returns a
// failure (then every socket still in the job fails it). After an operation
// that raised or failed, or once no socket is left, the remaining data
// operations do not run; PowerDown always runs once PowerUp was called, on
// every socket the host has not taken out.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "include/ImagePageInfo.h"
#include "platform/SimProgrammer.h"
#include "platform/host/HostException.h"
#include "platform/host/SimHost.h"
#include "platform/job/Image.h"

namespace sim::job {

enum class Operation { Initialize, PowerUp, Identify, Erase, BlankCheck, Program, Verify, Read, Protect, PowerDown };

// "initialize", "power-up", "identify", "erase", "blank", "program",
// "verify", "read", "protect", "power-down".
const char* OperationName(Operation op);
// The data operations a job may list: erase, blank, program, verify, read,
// protect. False for any other name.
bool ParseDataOperation(std::string_view name, Operation& op);
std::vector<Operation> DefaultDataOperations(); // erase, blank, program, verify, read

// The three kinds of programmer FPGA.
enum class FpgaKind { Standard, Accelerated, Velocast };
bool ParseFpgaKind(std::string_view name, FpgaKind& kind);
// The FPGA version and revision of that kind (standard 0x0100; accelerated
// 0xF110 revision 6; Velocast 0xF112 revision 2).
void ConfigureFpga(ProgrammerConfig& config, FpgaKind kind);
// The window kind a host gives with that FPGA: the Velocast FPGA reads the
// image from the host's stream (kind 4), the others take it from the window.
uint32_t WindowKind(FpgaKind kind);

// The module to load: its configuration record and main process.
struct ModuleEntry {
    const void* record = nullptr;
    size_t size = 0;
    void (*entry)() = nullptr;
};

struct Progress {
    Operation op;
    int socket = 0;      // the socket being read (read only), else 0
    uint64_t done = 0;   // blocks (SysEvtChk polls) so far
    uint64_t total = 0;  // blocks in the operation's range
};

struct JobSpec {
    uint32_t scheme = 1; // "Bad block handling type"
    std::vector<std::pair<std::string, uint32_t>> features;
    std::vector<std::pair<std::string, std::string>> text_features;
    // Job parameters; 18 (the image size) defaults to the image's data size.
    std::vector<std::pair<int, int32_t>> job_params;
    std::vector<std::pair<int, std::string>> job_param_texts;
    uint8_t sockets = 0x0F; // bit n − 1: socket n takes part
    bool refuse_failures = false;
    std::vector<Operation> ops = DefaultDataOperations();
    uint32_t window_sectors = 64;
    uint32_t window_kind = IMG_KIND_BUFFER;
    const ImageSource* image = nullptr; // required
    // Each read window of each socket, as the device returned it.
    std::function<void(int socket, uint64_t image_offset, const uint8_t* data, size_t bytes)> read_out;
    std::function<void(const std::string& line)> on_event_log;
    std::function<void(const Progress&)> on_progress;
};

enum class Outcome {
    NotInJob, // the socket does not take part, or left the job before this operation
    Pass,
    Fail,
    NotRun,   // the operation did not run (the job had ended)
};

struct OperationResult {
    Operation op;
    bool ran = false;
    bool raised = false;
    HostException exception; // when raised
    int64_t value = 0;       // the operation's result (read: the first failing socket's)
    bool failed = false;     // raised, or a failing result
    std::array<Outcome, 4> sockets{}; // index socket number − 1
    std::vector<MisCompareRecord> reports;
    double seconds = 0; // wall time of the operation (all its windows and sockets)
};

struct JobResult {
    uint8_t sockets = 0;     // the job's sockets (bit n − 1: socket n)
    bool loaded = false;     // signal 3 was answered
    bool disconnected = false; // signal 4 was answered and every host buffer came back
    std::vector<OperationResult> operations;
    // Protocol violations, bus faults and kernel faults seen by the end of
    // the job (also kept in their logs).
    std::vector<std::string> problems;
    // The engine's event log.
    std::vector<std::string> event_log;

    // Every socket of the job passed every operation, the module answered
    // both signals, and nothing went wrong on the bus.
    bool Passed() const;
    // The result of the first run of `op` (null when it is not in the job).
    const OperationResult* Find(Operation op) const;
    Outcome Cell(Operation op, int socket) const;
};

JobResult RunJob(SimProgrammer& programmer, const ModuleEntry& module, const JobSpec& spec);

// Socket number (1 to 4) of socket-mask bit s, and back.
constexpr int SocketOfBit(int bit) { return 4 - bit; }
constexpr int BitOfSocket(int socket) { return 4 - socket; }

} // namespace sim::job
