// The simulated real-time kernel behind include/Kernel.h.
//
// Processes are threads. Every process has a signal queue; receive with a
// selector takes the first queued signal it admits and leaves the others in
// order. A thread that calls the kernel without having been created by it
// (the test's own thread, playing the host) becomes a process on its first
// call ("adopted", named "host" unless adopt_current_thread names it).
//
// Ending processes: stop(pid) of another process marks it stopped; its next
// (or current) kernel wait ends by unwinding the thread (sim::ProcessStopped
// is thrown through the process's code, which never catches it). shutdown()
// stops every created process, joins the threads and frees every signal
// buffer still queued. A module's main process waits forever, so every test
// that loads one ends with shutdown() (the fixture and the host driver do).
//
// The debug print (kern::dbg_printf) is captured, also during static
// initialisation before main; the microsecond clock and the special-purpose
// registers are hooks a test can set.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "include/Kernel.h"

namespace sim {

// Unwinds a stopped process's thread.
struct ProcessStopped {};

struct ProcessInfo {
    kern::PROCESS pid = 0;
    std::string name;
    uint32_t stack_size = 0;
    uint32_t priority = 0;
    bool adopted = false;
    bool stopped = false;
    bool running = false; // a created process whose entry has not yet ended
    size_t queued = 0;
};

class Kernel {
public:
    static Kernel& instance();

    // Starts `entry` as a process of that name. The stack size and priority
    // are recorded only: the thread gets the host's default stack.
    kern::PROCESS create_process(const std::string& name, void (*entry)(), uint32_t stack_size = 0x1000,
                                 uint32_t priority = 20);
    kern::PROCESS adopt_current_thread(const std::string& name);

    // Stops every created process, joins it, and frees the queued signals.
    void shutdown();

    std::vector<ProcessInfo> processes() const;
    // 0 when no such process.
    kern::PROCESS find(const std::string& name) const;
    bool running(kern::PROCESS pid) const;

    // Signal buffers allocated and not yet freed (queued ones included).
    size_t live_buffers() const;
    // Misuse seen by the kernel (freeing a foreign or freed buffer, sending to
    // an unknown process) and processes ended by an exception.
    std::vector<std::string> faults() const;
    void clear_faults();

    // Hooks; an empty function restores the default (steady clock; special
    // register 638 = the internal register base with part-number bits).
    void set_clock_hook(std::function<uint32_t()> hook);
    void set_spr_hook(std::function<uint32_t(uint32_t)> hook);
    uint32_t clock_us();
    uint32_t spr_read(uint32_t spr);

    // Total milliseconds processes spent in kern::delay (the wait advances
    // simulated time and returns at once).
    uint64_t delayed_ms() const;

    // Internal, for the kern:: functions.
    struct Impl;
    Impl& impl() { return *m_impl; }

private:
    Kernel();
    Impl* m_impl;
};

// The captured debug output.
std::string debug_text();
void clear_debug_text();
// Also write the debug output to stderr as it comes.
void set_debug_echo(bool echo);

} // namespace sim
