/*
 * Collects violation messages in order behind one mutex, so threads can report and inspect
 * concurrently. Queries lock for their whole run and return copies or plain values, so no result
 * refers to the guarded list.
 */
#include "platform/bus/ViolationLog.h"

namespace sim {

void ViolationLog::add(std::string text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back(std::move(text));
}

std::vector<std::string> ViolationLog::entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

std::size_t ViolationLog::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

void ViolationLog::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

bool ViolationLog::contains(const std::string& fragment) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& e : m_entries)
        if (e.find(fragment) != std::string::npos)
            return true;
    return false;
}

std::string ViolationLog::text() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Built in place under the lock; calling size or entries from here would deadlock, as the
    // mutex is not recursive. An empty log gives an empty string.
    std::string out;
    for (const auto& e : m_entries) {
        out += e;
        out += '\n';
    }
    return out;
}

ViolationLog& violations()
{
    // Never destroyed: device models may still report from static destructors.
    static ViolationLog* log = new ViolationLog;
    return *log;
}

} // namespace sim
