/*
 * Keeps a simulated microsecond clock that moves only when advance_time_us is called, and passes
 * each step to the subscribed listeners. A single mutex guards the clock and the listener table.
 */
#include "platform/bus/SimTime.h"

#include <map>
#include <mutex>

namespace sim {
namespace {
struct TimeState {
    std::mutex mutex;
    uint64_t now = 0;
    int next_handle = 1;
    std::map<int, TimeListener> listeners;
};
TimeState& state()
{
    static TimeState* s = new TimeState;
    return *s;
}
} // namespace

int add_time_listener(TimeListener listener)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    int h = s.next_handle++;
    s.listeners.emplace(h, std::move(listener));
    return h;
}

void remove_time_listener(int handle)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.listeners.erase(handle);
}

void advance_time_us(uint64_t us)
{
    auto& s = state();
    // Listeners run from a copy, outside the lock, so they may call now_us or add and remove
    // listeners without deadlocking. One removed meanwhile can still get this step.
    std::map<int, TimeListener> listeners;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.now += us;
        listeners = s.listeners;
    }
    for (auto& [h, l] : listeners)
        l(us);
}

uint64_t now_us()
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.now;
}

void reset_time()
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.now = 0;
}

} // namespace sim
