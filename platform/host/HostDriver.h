// The host's driver: plays the programmer firmware around a load module.
//
//   sim::HostDriver driver(host);
//   driver.Load(record, sizeof record, entry);  // starts the main process
//   void* alg = driver.Connect();               // signal 3 out and back
//   auto r = driver.Call("Erase", AlgorithmTypes::ERASE, [&] { return flash->Erase(); });
//   EXPECT_FALSE(r.raised);                     // r.exception when raised
//   driver.Disconnect();                        // signal 4 out and back, leak check
//
// Call() sets the host's current operation code (CurrentOpGet), runs the
// operation in the caller's thread (the host calls the algorithm directly)
// and catches the host's exception around it: an ExceptionThrow ends the
// operation and becomes its result. The driver knows the algorithm only as
// the pointer the module sent back; the test converts it to the algorithm
// class it loaded.
//
// Signal layouts (natural alignment: pointers are 64-bit here):
//   signal 3 to the module:   +0 u32 3, +8 ProgAPI*
//   signal 3 from the module: +0 u32 3, +8 the algorithm pointer
//   signal 4 either way:      +0 u32 4
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "include/Kernel.h"
#include "include/ProgAPI.h"
#include "platform/host/HostException.h"
#include "platform/host/SimHost.h"
#include "platform/kernel/Loader.h"

namespace sim {

struct ApiSignal {
    kern::SIGSELECT sig_no;
    ProgAPI* api;
};

struct AlgorithmSignal {
    kern::SIGSELECT sig_no;
    void* algorithm;
};

struct OpResult {
    std::string op;
    bool raised = false;
    HostException exception; // when raised
    int64_t value = 0;       // the operation's return value, when it returned one
};

class HostDriver {
public:
    static constexpr kern::SIGSELECT kSigApi = 3;
    static constexpr kern::SIGSELECT kSigDestroy = 4;

    explicit HostDriver(SimHost& host, uint32_t timeout_ms = 5000);
    // Ends the module's processes (a module's main process waits forever).
    ~HostDriver();
    HostDriver(const HostDriver&) = delete;
    HostDriver& operator=(const HostDriver&) = delete;

    const LoadedModule& Load(const void* record, size_t size, void (*entry)());
    kern::PROCESS ModulePid() const { return m_module.pid; }
    const LoadedModule& Module() const { return m_module; }

    // Sends signal 3 with the host API and waits for the reply; the
    // algorithm pointer, or null (and a violation) on time-out.
    void* Connect();
    void* Algorithm() const { return m_algorithm; }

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
    SimHost& m_host;
    uint32_t m_timeout_ms;
    LoadedModule m_module;
    void* m_algorithm = nullptr;
    std::vector<OpResult> m_results;
};

} // namespace sim
