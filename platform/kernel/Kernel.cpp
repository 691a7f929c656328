// The simulated kernel: kern:: calls over threads, signal queues and a
// captured debug print.
#include "platform/kernel/SimKernel.h"

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "platform/SimAddresses.h"
#include "platform/bus/Bus.h"
#include "platform/bus/SimTime.h"
#include "platform/host/HostException.h"

namespace sim {
namespace {

// Written into the header by alloc and overwritten just before the memory is freed. The checks on
// signal pointers do not read it; they look the header up in the live set.
constexpr uint32_t kLiveMagic = 0x5349474Eu; // "SIGN"
constexpr uint32_t kDeadMagic = 0x44454144u; // "DEAD"

// Hidden in front of every signal buffer; 32 bytes keep the signal itself
// aligned for any object.
struct BufHeader {
    uint32_t magic;
    uint32_t size;
    kern::PROCESS owner;
    kern::PROCESS sender;
    kern::PROCESS addressee;
    uint32_t queued;
    uint64_t reserved;
};
static_assert(sizeof(BufHeader) == 32);

// Pure pointer arithmetic, so it may be applied to any pointer. Nothing behind the result may be
// read until the header has been found in the live set.
BufHeader* header_of(kern::SIGNAL* sig) { return reinterpret_cast<BufHeader*>(reinterpret_cast<char*>(sig) - sizeof(BufHeader)); }
kern::SIGNAL* signal_of(BufHeader* h) { return reinterpret_cast<kern::SIGNAL*>(reinterpret_cast<char*>(h) + sizeof(BufHeader)); }

// The queue and the stop flag are guarded by the kernel mutex, and cv is waited on with that same
// mutex. An adopted process leaves `thread` empty, since the kernel did not start it.
struct Process : ProcessInfo {
    std::deque<kern::SIGNAL*> queue;
    std::condition_variable cv;
    std::thread thread;
};

// Ties a thread to its process. Zero means that the kernel has not met this thread yet.
thread_local kern::PROCESS t_current = 0;

// Has a mutex of its own, apart from the kernel's, so printing never has to wait for the kernel
// lock.
struct DebugCapture {
    std::mutex mutex;
    std::string text;
    bool echo = false;
};

DebugCapture& debug_capture()
{
    // Built on first use, so that prints made during static initialisation
    // are kept; never destroyed, so that prints made during static
    // destruction still work.
    static DebugCapture* d = new DebugCapture;
    return *d;
}

// The first selector word is a count, the signal numbers follow. A null selector or a count of 0
// admits everything, a positive count admits the listed numbers, a negative one all but the
// listed. So {2, 5, 9} admits 5 and 9, and {-1, 5} admits everything except 5.
bool admits(const kern::SIGSELECT* selector, kern::SIGSELECT signo)
{
    if (!selector)
        return true;
    int32_t count = static_cast<int32_t>(selector[0]);
    if (count == 0)
        return true;
    bool exclude = count < 0;
    // Widened to 64 bits before negating, because the most negative 32-bit count has no positive
    // 32-bit counterpart.
    uint32_t n = exclude ? static_cast<uint32_t>(-static_cast<int64_t>(count)) : static_cast<uint32_t>(count);
    for (uint32_t i = 1; i <= n; ++i)
        if (selector[i] == signo)
            return !exclude;
    return exclude;
}

} // namespace

// One mutex guards every field here. The helper methods do not lock it themselves, so the caller
// must already hold it; it is not recursive.
struct Kernel::Impl {
    mutable std::mutex mutex;
    // Entries stay after a process has ended, and the unique_ptr keeps each Process at a fixed
    // address. That is why receive can hold a reference across its waits.
    std::map<kern::PROCESS, std::unique_ptr<Process>> procs;
    kern::PROCESS next_pid = 0x10001;
    // Headers of the buffers allocated and not yet freed. It decides whether a caller's pointer is
    // a signal at all.
    std::unordered_set<BufHeader*> live;
    std::vector<std::string> faults;
    std::function<uint32_t()> clock_hook;
    std::function<uint32_t(uint32_t)> spr_hook;
    uint64_t delayed_ms = 0;
    std::condition_variable ended; // a created process's entry has ended

    // Under the lock.
    Process* find(kern::PROCESS pid)
    {
        auto it = procs.find(pid);
        return it == procs.end() ? nullptr : it->second.get();
    }
    // Registers the calling thread, not some other one: it sets the thread's own current pid.
    // `running` stays false for such a process.
    Process& adopt(const std::string& name)
    {
        auto p = std::make_unique<Process>();
        p->pid = next_pid++;
        p->name = name;
        p->adopted = true;
        Process& ref = *p;
        procs.emplace(ref.pid, std::move(p));
        t_current = ref.pid;
        return ref;
    }
    // Looks up the caller's process and adopts the thread if it has none, so any kernel call that
    // comes through here may add a process.
    Process& self()
    {
        if (t_current) {
            if (Process* p = find(t_current))
                return *p;
        }
        return adopt("host");
    }
    void fault(std::string text) { faults.push_back(std::move(text)); }
    // The header must be live and on no queue that will still be used, or that queue would keep a
    // dangling pointer.
    void free_header(BufHeader* h)
    {
        live.erase(h);
        h->magic = kDeadMagic;
        std::free(h);
    }
};

Kernel& Kernel::instance()
{
    // Never destroyed: process threads may outlive static destruction.
    static Kernel* k = new Kernel;
    return *k;
}

Kernel::Kernel() : m_impl(new Impl) {}

// The lock is held until the thread object has been stored. A new process that starts at once
// therefore blocks on its first kernel call until its table entry is complete.
kern::PROCESS Kernel::create_process(const std::string& name, void (*entry)(), uint32_t stack_size,
                                     uint32_t priority)
{
    Impl& k = *m_impl;
    std::lock_guard<std::mutex> lock(k.mutex);
    auto p = std::make_unique<Process>();
    p->pid = k.next_pid++;
    p->name = name;
    p->stack_size = stack_size;
    p->priority = priority;
    // Set before the thread starts, so that shutdown cannot take a process that has yet to run for
    // one that has ended.
    p->running = true;
    Process& ref = *p;
    k.procs.emplace(ref.pid, std::move(p));
    kern::PROCESS pid = ref.pid;
    ref.thread = std::thread([this, pid, entry, name] {
        // Has to come before the entry runs; otherwise the first kernel call would adopt this
        // thread as a second process.
        t_current = pid;
        std::string failure;
        // An exception leaving a std::thread function terminates the whole program, so everything
        // is caught here. Being stopped is the normal end and records no fault.
        try {
            entry();
        } catch (const ProcessStopped&) {
        } catch (const HostException& e) {
            failure = "process " + name + " ended by a host exception: " + e.describe();
        } catch (const std::exception& e) {
            failure = "process " + name + " ended by an exception: " + e.what();
        } catch (...) {
            failure = "process " + name + " ended by an unknown exception";
        }
        Impl& ki = *m_impl;
        // The fault and the cleared running flag are published under one lock, so whoever sees the
        // process ended also sees why.
        std::lock_guard<std::mutex> l(ki.mutex);
        if (!failure.empty())
            ki.fault(failure);
        if (Process* self = ki.find(pid))
            self->running = false;
        ki.ended.notify_all();
    });
    return pid;
}

// A thread that is already a process keeps its pid and its old name; the new name is then ignored.
kern::PROCESS Kernel::adopt_current_thread(const std::string& name)
{
    Impl& k = *m_impl;
    std::lock_guard<std::mutex> lock(k.mutex);
    if (t_current && k.find(t_current))
        return t_current;
    return k.adopt(name).pid;
}

// Marks all created processes first and waits for them afterwards, so they unwind side by side.
// The caller is left out, since a thread cannot join itself.
void Kernel::shutdown()
{
    Impl& k = *m_impl;
    std::unique_lock<std::mutex> lock(k.mutex);
    std::vector<Process*> created;
    for (auto& [pid, p] : k.procs)
        if (!p->adopted && pid != t_current) {
            p->stopped = true;
            p->cv.notify_all();
            created.push_back(p.get());
        }
    for (Process* p : created) {
        // Threads joined or detached by an earlier shutdown are passed over, which lets shutdown
        // be called again.
        if (!p->thread.joinable())
            continue;
        // Waiting releases the lock, which the ending process needs to report its end. The limit
        // counts for each process separately, in real time.
        bool ended = k.ended.wait_for(lock, std::chrono::seconds(10), [p] { return !p->running; });
        if (ended) {
            lock.unlock();
            p->thread.join();
            lock.lock();
        } else {
            k.fault("process " + p->name + " did not stop within 10 s; left running");
            p->thread.detach();
        }
    }
    // Adopted processes are included. A buffer that a process had received and not freed is on no
    // queue, so it stays live and still counts in live_buffers.
    for (auto& [pid, p] : k.procs) {
        for (kern::SIGNAL* s : p->queue)
            k.free_header(header_of(s));
        p->queue.clear();
    }
}

std::vector<ProcessInfo> Kernel::processes() const
{
    Impl& k = *m_impl;
    std::lock_guard<std::mutex> lock(k.mutex);
    std::vector<ProcessInfo> out;
    for (auto& [pid, p] : k.procs) {
        // Copies only the ProcessInfo part. Its queued count is not kept up to date in the table,
        // so it is filled in from the real queue.
        ProcessInfo info = *p;
        info.queued = p->queue.size();
        out.push_back(info);
    }
    return out;
}

// Names need not be unique. The map is ordered by pid, so the lowest pid with that name is
// returned.
kern::PROCESS Kernel::find(const std::string& name) const
{
    Impl& k = *m_impl;
    std::lock_guard<std::mutex> lock(k.mutex);
    for (auto& [pid, p] : k.procs)
        if (p->name == name)
            return pid;
    return 0;
}

bool Kernel::running(kern::PROCESS pid) const
{
    Impl& k = *m_impl;
    std::lock_guard<std::mutex> lock(k.mutex);
    Process* p = k.find(pid);
    // Adopted threads report false, because the kernel cannot tell when they end.
    return p && !p->adopted && p->running;
}

size_t Kernel::live_buffers() const
{
    Impl& k = *m_impl;
    std::lock_guard<std::mutex> lock(k.mutex);
    return k.live.size();
}

std::vector<std::string> Kernel::faults() const
{
    Impl& k = *m_impl;
    std::lock_guard<std::mutex> lock(k.mutex);
    return k.faults;
}

void Kernel::clear_faults()
{
    Impl& k = *m_impl;
    std::lock_guard<std::mutex> lock(k.mutex);
    k.faults.clear();
}

void Kernel::set_clock_hook(std::function<uint32_t()> hook)
{
    Impl& k = *m_impl;
    std::lock_guard<std::mutex> lock(k.mutex);
    k.clock_hook = std::move(hook);
}

void Kernel::set_spr_hook(std::function<uint32_t(uint32_t)> hook)
{
    Impl& k = *m_impl;
    std::lock_guard<std::mutex> lock(k.mutex);
    k.spr_hook = std::move(hook);
}

uint32_t Kernel::clock_us()
{
    // The hook is copied under the lock and called without it, so a hook may itself call the
    // kernel without deadlocking.
    std::function<uint32_t()> hook;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        hook = m_impl->clock_hook;
    }
    if (hook)
        return hook();
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Cut to 32 bits, so the value wraps about every 71.6 minutes; take differences in unsigned
    // arithmetic.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

uint32_t Kernel::spr_read(uint32_t spr)
{
    // Copied out and called unlocked, as with the clock hook.
    std::function<uint32_t(uint32_t)> hook;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        hook = m_impl->spr_hook;
    }
    if (hook)
        return hook(spr);
    if (spr == kSprImmr)
        return kImmrBase | 0x0850u; // part and mask numbers in the low half
    bus().fault("kernel: read of unknown special register " + std::to_string(spr), spr);
}

uint64_t Kernel::delayed_ms() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->delayed_ms;
}

std::string debug_text()
{
    auto& d = debug_capture();
    std::lock_guard<std::mutex> lock(d.mutex);
    return d.text;
}

void clear_debug_text()
{
    auto& d = debug_capture();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.text.clear();
}

void set_debug_echo(bool echo)
{
    auto& d = debug_capture();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.echo = echo;
}

} // namespace sim

namespace kern {

using sim::Kernel;

SIGNAL* alloc(uint32_t size, SIGSELECT signo)
{
    // There must be room for the signal number, which is written below whatever size was asked
    // for.
    if (size < sizeof(SIGSELECT))
        size = sizeof(SIGSELECT);
    Kernel::Impl& k = Kernel::instance().impl();
    auto* h = static_cast<sim::BufHeader*>(std::malloc(sizeof(sim::BufHeader) + size));
    if (!h)
        throw std::bad_alloc();
    std::lock_guard<std::mutex> lock(k.mutex);
    h->magic = sim::kLiveMagic;
    h->size = size;
    h->owner = k.self().pid;
    h->sender = 0;
    h->addressee = 0;
    h->queued = 0;
    h->reserved = 0;
    SIGNAL* sig = sim::signal_of(h);
    // Not cleared on the programmer either: a pattern shows unset fields.
    std::memset(sig, 0xCD, size);
    // Must follow the pattern fill, which would overwrite it.
    sig->sig_no = signo;
    k.live.insert(h);
    return sig;
}

// Passes ownership to the receiver and nulls the caller's pointer. An invalid or already queued
// buffer is only reported, and the pointer is left as it was.
void send(SIGNAL** sig, PROCESS to)
{
    Kernel::Impl& k = Kernel::instance().impl();
    std::lock_guard<std::mutex> lock(k.mutex);
    if (!sig || !*sig || !k.live.count(sim::header_of(*sig))) {
        k.fault("kernel: send of a pointer that is no live signal buffer");
        return;
    }
    sim::BufHeader* h = sim::header_of(*sig);
    if (h->queued) {
        k.fault("kernel: send of a signal buffer that is already queued");
        return;
    }
    sim::Process* dest = k.find(to);
    if (!dest) {
        k.fault("kernel: send of signal " + std::to_string((*sig)->sig_no) + " to unknown process " +
                std::to_string(to));
        // The sender has given the buffer up even though nobody can receive it, so it is freed
        // here and does not count as a leak.
        k.free_header(h);
        *sig = nullptr;
        return;
    }
    h->sender = k.self().pid;
    h->addressee = to;
    h->owner = to;
    h->queued = 1;
    dest->queue.push_back(*sig);
    dest->cv.notify_all();
    *sig = nullptr;
}

// Scans the queue, waits, and scans again until a signal fits, the deadline passes or the process
// is stopped. Returns null only on a time-out.
static SIGNAL* receive_until(const SIGSELECT* selector, bool timed, std::chrono::steady_clock::time_point deadline)
{
    Kernel::Impl& k = Kernel::instance().impl();
    std::unique_lock<std::mutex> lock(k.mutex);
    sim::Process& self = k.self();
    // The first queued signal the selector admits, taken off the queue.
    auto take = [&]() -> SIGNAL* {
        for (auto it = self.queue.begin(); it != self.queue.end(); ++it)
            if (sim::admits(selector, (*it)->sig_no)) {
                // The pointer is copied before the erase, which invalidates the iterator; the loop
                // is left at once for the same reason.
                SIGNAL* s = *it;
                self.queue.erase(it);
                sim::header_of(s)->queued = 0;
                return s;
            }
        return nullptr;
    };
    for (;;) {
        // Tested before the queue, so a stopped process ends even when signals are waiting for it.
        if (self.stopped)
            throw sim::ProcessStopped{};
        if (SIGNAL* s = take())
            return s;
        if (!timed) {
            // A spurious wake-up or a signal the selector refuses just leads to another round.
            self.cv.wait(lock);
        } else if (self.cv.wait_until(lock, deadline) == std::cv_status::timeout) {
            if (self.stopped)
                throw sim::ProcessStopped{};
            return take(); // a signal may have come with the time-out
        }
    }
}

SIGNAL* receive(const SIGSELECT* selector)
{
    return receive_until(selector, false, {});
}

SIGNAL* receive_w_tmo(OSTIME timeout_ms, const SIGSELECT* selector)
{
    // The deadline is fixed once, so unwanted signals do not prolong the wait. It runs on the
    // host's real clock, not on simulated time; a time-out of 0 only polls the queue.
    return receive_until(selector, true, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms));
}

// Returns 0 also for a live buffer that has never been sent.
PROCESS sender(SIGNAL** sig)
{
    Kernel::Impl& k = Kernel::instance().impl();
    std::lock_guard<std::mutex> lock(k.mutex);
    if (!sig || !*sig || !k.live.count(sim::header_of(*sig))) {
        k.fault("kernel: sender of a pointer that is no live signal buffer");
        return 0;
    }
    return sim::header_of(*sig)->sender;
}

void free_buf(SIGNAL** sig)
{
    Kernel::Impl& k = Kernel::instance().impl();
    std::lock_guard<std::mutex> lock(k.mutex);
    if (!sig || !*sig) {
        k.fault("kernel: free_buf of a null signal");
        return;
    }
    sim::BufHeader* h = sim::header_of(*sig);
    // Must come before the queued flag is read, because the header of a freed buffer is no longer
    // valid memory.
    if (!k.live.count(h)) {
        k.fault("kernel: free_buf of a pointer that is no live signal buffer (freed twice?)");
        *sig = nullptr;
        return;
    }
    if (h->queued) {
        k.fault("kernel: free_buf of a signal buffer that is still queued");
        return;
    }
    k.free_header(h);
    *sig = nullptr;
}

PROCESS current_process()
{
    Kernel::Impl& k = Kernel::instance().impl();
    std::lock_guard<std::mutex> lock(k.mutex);
    return k.self().pid;
}

// Only marks the process and wakes it. It ends at its next receive or delay; other calls, such as
// send, do not look at the flag.
void stop(PROCESS pid)
{
    Kernel::Impl& k = Kernel::instance().impl();
    bool self;
    {
        std::lock_guard<std::mutex> lock(k.mutex);
        sim::Process& me = k.self();
        sim::Process* p = k.find(pid);
        if (!p) {
            k.fault("kernel: stop of unknown process " + std::to_string(pid));
            return;
        }
        p->stopped = true;
        p->cv.notify_all();
        self = p == &me;
    }
    // Thrown only after the lock's scope has closed, and only when a process stops itself.
    if (self)
        throw sim::ProcessStopped{};
}

void delay(OSTIME ms)
{
    Kernel::Impl& k = Kernel::instance().impl();
    {
        std::lock_guard<std::mutex> lock(k.mutex);
        if (k.self().stopped)
            throw sim::ProcessStopped{};
        k.delayed_ms += ms;
    }
    // Called without the kernel lock, so other processes can go on meanwhile.
    sim::advance_time_us(uint64_t(ms) * 1000u);
    // No real time is slept, so this gives other threads a chance to run, for instance when a
    // process polls in a loop.
    std::this_thread::yield();
}

void dbg_printf(const char* format, ...)
{
    char small[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first formatting pass uses up args; a second pass needs its own copy.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    if (n < 0) {
        text = "<dbg_printf: bad format>";
    } else if (static_cast<size_t>(n) < sizeof small) {
        text.assign(small, static_cast<size_t>(n));
    } else {
        // Up to 511 characters fit the small buffer. For 600, the string grows to 601 to hold the
        // terminating null, is formatted again and is cut back to 600.
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, copy);
        text.resize(static_cast<size_t>(n));
    }
    va_end(copy);
    auto& d = sim::debug_capture();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.text += text;
    if (d.echo)
        std::fputs(text.c_str(), stderr);
}

uint32_t clock_us() { return Kernel::instance().clock_us(); }
uint32_t spr_read(uint32_t spr) { return Kernel::instance().spr_read(spr); }

} // namespace kern
