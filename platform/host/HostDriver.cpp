#include "platform/host/HostDriver.h"

#include "platform/bus/ViolationLog.h"
#include "platform/kernel/SimKernel.h"

namespace sim {

HostDriver::HostDriver(SimHost& host, uint32_t timeout_ms) : m_host(host), m_timeout_ms(timeout_ms)
{
    Kernel::instance().adopt_current_thread("host");
}

HostDriver::~HostDriver() { Shutdown(); }

const LoadedModule& HostDriver::Load(const void* record, size_t size, void (*entry)())
{
    m_module = load_module(record, size, entry);
    return m_module;
}

void* HostDriver::Connect()
{
    if (!m_module.pid) {
        violations().add("host driver: Connect before Load");
        return nullptr;
    }
    kern::SIGNAL* sig = kern::alloc(sizeof(ApiSignal), kSigApi);
    reinterpret_cast<ApiSignal*>(sig)->api = &m_host;
    kern::send(&sig, m_module.pid);
    const kern::SIGSELECT selector[] = {1, kSigApi};
    kern::SIGNAL* reply = kern::receive_w_tmo(m_timeout_ms, selector);
    if (!reply) {
        violations().add("host driver: no reply to signal 3 within " + std::to_string(m_timeout_ms) + " ms");
        return nullptr;
    }
    m_algorithm = reinterpret_cast<AlgorithmSignal*>(reply)->algorithm;
    kern::free_buf(&reply);
    return m_algorithm;
}

bool HostDriver::Disconnect()
{
    if (!m_module.pid) {
        violations().add("host driver: Disconnect before Load");
        return false;
    }
    SendSignal(kSigDestroy);
    bool acknowledged = AwaitSignal(kSigDestroy);
    if (!acknowledged)
        violations().add("host driver: no reply to signal 4 within " + std::to_string(m_timeout_ms) + " ms");
    m_algorithm = nullptr;
    bool balanced = m_host.CheckNoLeaks();
    return acknowledged && balanced;
}

void HostDriver::SendSignal(kern::SIGSELECT signo)
{
    kern::SIGNAL* sig = kern::alloc(sizeof(kern::SIGSELECT), signo);
    kern::send(&sig, m_module.pid);
}

bool HostDriver::AwaitSignal(kern::SIGSELECT signo)
{
    const kern::SIGSELECT selector[] = {1, signo};
    kern::SIGNAL* reply = kern::receive_w_tmo(m_timeout_ms, selector);
    if (!reply)
        return false;
    kern::free_buf(&reply);
    return true;
}

void HostDriver::Shutdown() { Kernel::instance().shutdown(); }

} // namespace sim
