/*
 * Runs a load module from start to shutdown: two signal exchanges frame the job, and the
 * operations between them are direct calls on the algorithm object. Load has to come first,
 * because Connect and Disconnect send to the pid it stores. Connect trades the host pointer for
 * the algorithm pointer, from which Flash and Paging derive the views that the job operations use
 * until Disconnect clears it. Those operations go through CallOn, which refuses a null view, and
 * then Call, which sets the operation code and stores the result. A wrong order or a time-out ends
 * in the violation log with a null or false return.
 */
#include "platform/host/HostDriver.h"

#include "platform/bus/ViolationLog.h"
#include "platform/kernel/SimKernel.h"

namespace sim {

HostDriver::HostDriver(SimHost& host, uint32_t timeout_ms) : m_host(host), m_timeout_ms(timeout_ms)
{
    // Done in the constructor so that the adoption precedes every send and receive made through
    // this object.
    Kernel::instance().adopt_current_thread("host");
}

HostDriver::~HostDriver() { Shutdown(); }

const LoadedModule& HostDriver::Load(const void* record, size_t size, void (*entry)())
{
    m_module = load_module(record, size, entry);
    return m_module;
}

OLAlgorithm* HostDriver::Connect()
{
    // A zero pid marks that no module is loaded yet.
    if (!m_module.pid) {
        violations().add("host driver: Connect before Load");
        return nullptr;
    }
    kern::SIGNAL* sig = kern::alloc(kLmPointerSignalSize, kSigApi);
    // The module receives the address of the host object itself, so that object has to outlive the
    // module's processes.
    LmSigProgApiPut(sig, &m_host);
    kern::send(&sig, m_module.pid);
    // A selector is a count followed by the accepted signal numbers, so {1, kSigApi} leaves
    // signals with other numbers in the queue.
    const kern::SIGSELECT selector[] = {1, kSigApi};
    kern::SIGNAL* reply = kern::receive_w_tmo(m_timeout_ms, selector);
    if (!reply) {
        violations().add("host driver: no reply to signal 3 within " + std::to_string(m_timeout_ms) + " ms");
        return nullptr;
    }
    m_algorithm = LmSigAlgorithmGet(reply);
    // The algorithm pointer has to be read out first, since the reply is gone after this.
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
    // Cleared even after a time-out, so a later job operation finds no view and is refused by
    // CallOn.
    m_algorithm = nullptr;
    // Checked after the wait, to give the module its chance to free memory, and kept in a variable
    // so that a missing acknowledgement does not skip the leak report.
    bool balanced = m_host.CheckNoLeaks();
    return acknowledged && balanced;
}

template <typename View, typename F>
OpResult HostDriver::CallOn(const char* op, uint32_t op_code, View* view, F&& operation)
{
    if (!view) {
        violations().add(std::string("host driver: ") + op + " without an algorithm of that view");
        // A refused operation bypasses Call, so the current operation code and Results() stay as
        // they were; the caller gets raised false and value 0.
        OpResult result;
        result.op = op;
        return result;
    }
    // The lambda passes on the operation's own return type, void included, which is how Call tells
    // PowerUp, without a value, from Erase, with one.
    return Call(op, op_code, [&] { return operation(*view); });
}

OpResult HostDriver::Initialize()
{
    return CallOn("Initialize", AlgorithmTypes::NOOP, Flash(), [](FlashAlg& a) { a.Initialize(); });
}

OpResult HostDriver::PowerUp()
{
    return CallOn("PowerUp", AlgorithmTypes::NOOP, Flash(), [](FlashAlg& a) { a.PowerUp(); });
}

OpResult HostDriver::IDCheck()
{
    return CallOn("IDCheck", AlgorithmTypes::IDCHECK, Flash(), [](FlashAlg& a) { return a.IDCheck(); });
}

OpResult HostDriver::BlankCheck()
{
    return CallOn("BlankCheck", AlgorithmTypes::BLANKCHECK, Flash(), [](FlashAlg& a) { return a.BlankCheck(); });
}

OpResult HostDriver::Erase()
{
    return CallOn("Erase", AlgorithmTypes::ERASE, Flash(), [](FlashAlg& a) { return a.Erase(); });
}

OpResult HostDriver::Program(ImagePageInfo& window)
{
    // Capturing the window by reference is enough, because the operation has finished before
    // CallOn returns.
    return CallOn("Program", AlgorithmTypes::PROGRAM, Paging(),
                  [&window](AlgImagePaging& a) { return a.Program(window); });
}

OpResult HostDriver::Verify(ImagePageInfo& window)
{
    return CallOn("Verify", AlgorithmTypes::VERIFY, Paging(),
                  [&window](AlgImagePaging& a) { return a.Verify(window); });
}

OpResult HostDriver::Read(ImagePageInfo& window)
{
    return CallOn("Read", AlgorithmTypes::READ, Paging(), [&window](AlgImagePaging& a) { return a.Read(window); });
}

OpResult HostDriver::Protect()
{
    return CallOn("Protect", AlgorithmTypes::PROTECT, Flash(), [](FlashAlg& a) { return a.Protect(); });
}

OpResult HostDriver::PowerDown()
{
    return CallOn("PowerDown", AlgorithmTypes::NOOP, Flash(), [](FlashAlg& a) { a.PowerDown(); });
}

void HostDriver::SendSignal(kern::SIGSELECT signo)
{
    // The buffer has room for the signal number and nothing else.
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

// Acts on the kernel singleton, not on m_module.pid alone. The destructor calls it too, so it runs
// twice after an explicit call.
void HostDriver::Shutdown() { Kernel::instance().shutdown(); }

} // namespace sim
