// The host's driver: plays the programmer firmware around a load module.
//
//   sim::HostDriver driver(host);
//   driver.Load(record, sizeof record, entry);  // starts the main process
//   OLAlgorithm* alg = driver.Connect();        // signal 3 out and back
//   auto r = driver.Erase();                    // through the FlashAlg view
//   auto p = driver.Program(window);            // through the AlgImagePaging view
//   EXPECT_FALSE(r.raised);                     // r.exception when raised
//   driver.Disconnect();                        // signal 4 out and back, leak check
//
// Call() sets the host's current operation code (CurrentOpGet), runs the
// operation in the caller's thread (the host calls the algorithm directly)
// and catches the host's exception around it: an ExceptionThrow ends the
// operation and becomes its result. The job operations below are Call()s on
// the view the host uses for each: the FlashAlg view it received in signal
// 3, and for program, verify and read with an image window the
// AlgImagePaging part of the same object (ImagePagingView).
//
// Signal layouts: include/LmSignals.h (natural alignment: pointers are
// 64-bit here).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "include/FlashAlg64.h"
#include "include/Kernel.h"
#include "include/LmSignals.h"
#include "include/ProgAPI.h"
#include "platform/host/HostException.h"
#include "platform/host/SimHost.h"
#include "platform/kernel/Loader.h"

namespace sim {

struct OpResult {
    std::string op;
    bool raised = false;
    HostException exception; // when raised
    int64_t value = 0;       // the operation's return value, when it returned one
};

class HostDriver {
public:
    static constexpr kern::SIGSELECT kSigApi = LM_SIG_PROG_API;
    static constexpr kern::SIGSELECT kSigDestroy = LM_SIG_DESTRUCT;

    explicit HostDriver(SimHost& host, uint32_t timeout_ms = 5000);
    // Ends the module's processes (a module's main process waits forever).
    ~HostDriver();
    HostDriver(const HostDriver&) = delete;
    HostDriver& operator=(const HostDriver&) = delete;

    const LoadedModule& Load(const void* record, size_t size, void (*entry)());
    kern::PROCESS ModulePid() const { return m_module.pid; }
    const LoadedModule& Module() const { return m_module; }

    // Sends signal 3 with the host API and waits for the reply; the
    // algorithm pointer (its OLAlgorithm view), or null (and a violation) on
    // time-out.
    OLAlgorithm* Connect();
    OLAlgorithm* Algorithm() const { return m_algorithm; }
    // The views the host calls through; null without an algorithm of that kind.
    FlashAlg* Flash() const { return dynamic_cast<FlashAlg*>(m_algorithm); }
    AlgImagePaging* Paging() const { return ImagePagingView(m_algorithm); }

    template <typename F>
    OpResult Call(const char* op, uint32_t op_code, F&& operation)
    {
        OpResult result;
        result.op = op;
        m_host.SetCurrentOp(op_code);
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
                operation();
            } else {
                result.value = static_cast<int64_t>(operation());
            }
        } catch (const HostException& e) {
            result.raised = true;
            result.exception = e;
        }
        m_results.push_back(result);
        return result;
    }
    const std::vector<OpResult>& Results() const { return m_results; }

    // The job's operations, in a programmer's order. Initialize, PowerUp and
    // PowerDown run with the cleared operation code (NOOP).
    OpResult Initialize();
    OpResult PowerUp();
    OpResult IDCheck();
    OpResult BlankCheck();
    OpResult Erase();
    OpResult Program(ImagePageInfo& window);
    OpResult Verify(ImagePageInfo& window);
    OpResult Read(ImagePageInfo& window);
    OpResult Protect();
    OpResult PowerDown();

    // Sends signal 4 and waits for its acknowledgement; then checks that the
    // module returned every host allocation. True when both hold.
    bool Disconnect();
    // Sends a signal with just a number (for tests of the module's loop).
    void SendSignal(kern::SIGSELECT signo);
    // The next reply admitted by {signo} within the time-out, freed; false
    // when none came.
    bool AwaitSignal(kern::SIGSELECT signo);
    // Stops the module's processes and frees queued signals.
    void Shutdown();

private:
    // Call() on a view of the algorithm; a violation when there is none.
    template <typename View, typename F>
    OpResult CallOn(const char* op, uint32_t op_code, View* view, F&& operation);

    SimHost& m_host;
    uint32_t m_timeout_ms;
    LoadedModule m_module;
    OLAlgorithm* m_algorithm = nullptr;
    std::vector<OpResult> m_results;
};

} // namespace sim
