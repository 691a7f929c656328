// Simulated time of the programmer. The host's WaitUs/DelayUs and the
// kernel's delay advance it instead of sleeping; device models that count
// busy time subscribe to it.
#pragma once

#include <cstdint>
#include <functional>

namespace sim {

using TimeListener = std::function<void(uint64_t elapsed_us)>;

// Returns a handle for remove_time_listener.
int add_time_listener(TimeListener listener);
void remove_time_listener(int handle);
void advance_time_us(uint64_t us);
// Microseconds advanced since start (or the last reset_time).
uint64_t now_us();
void reset_time();

} // namespace sim
