// The real-time kernel services the module uses: signal buffers, process
// identity, a timed wait, the debug print, and two processor facts (the
// runtime's microsecond clock and the special-purpose registers).
#pragma once

#include <cstdint>

namespace kern {

using SIGSELECT = uint32_t;
using PROCESS = uint32_t;
using OSTIME = uint32_t;

// Every signal buffer begins with its signal number.
union SIGNAL {
    SIGSELECT sig_no;
};

// Allocates a signal buffer of `size` bytes (at least 4) carrying `signo`.
SIGNAL* alloc(uint32_t size, SIGSELECT signo);
// Sends *sig to `to`; *sig becomes NULL.
void send(SIGNAL** sig, PROCESS to);
// Waits for the first queued signal the selector admits; other signals stay
// queued in order. selector[0] is the count of numbers that follow; a count
// of 0 admits every signal.
SIGNAL* receive(const SIGSELECT* selector);
// As receive, giving up after `timeout_ms`; NULL then.
SIGNAL* receive_w_tmo(OSTIME timeout_ms, const SIGSELECT* selector);
PROCESS sender(SIGNAL** sig);
void free_buf(SIGNAL** sig);
PROCESS current_process();
// Stops the process; for the calling process this does not return.
void stop(PROCESS pid);
// Suspends the calling process for `ms` milliseconds.
void delay(OSTIME ms);

// The kernel's debug output (printf format).
void dbg_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The runtime's free-running 32-bit microsecond clock.
uint32_t clock_us();
// A special-purpose register of the processor (638: internal register base).
uint32_t spr_read(uint32_t spr);

} // namespace kern
