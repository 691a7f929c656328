// The two signals between the host and the load module.
//
// Signal 3 from the host carries the host API object; the module answers with
// signal 3 carrying the algorithm (its OLAlgorithm view). Signal 4 from the
// host asks for the object's destruction; the module answers with a bare
// signal 4.
//
// Pointers are 64 bits here: a signal that carries one holds the signal
// number, then the pointer at its natural alignment (offset 8, 16 bytes in
// all). The accessors copy the pointer in and out of the buffer, so the
// buffer needs no particular type.
#pragma once

#include <cstddef>
#include <cstring>

#include "include/Kernel.h"

class ProgAPI;
class OLAlgorithm;

constexpr kern::SIGSELECT LM_SIG_PROG_API = 3;
constexpr kern::SIGSELECT LM_SIG_DESTRUCT = 4;

// Layout of a signal that carries one pointer.
struct LmPointerSignal {
    kern::SIGSELECT sig_no;
    void* pointer;
};
constexpr uint32_t kLmPointerSignalSize = sizeof(LmPointerSignal);
constexpr uint32_t kLmDestructSignalSize = sizeof(kern::SIGSELECT);

namespace lmsig_detail {
template <typename T>
T* PointerGet(const kern::SIGNAL* sig)
{
    T* p = nullptr;
    std::memcpy(&p, reinterpret_cast<const unsigned char*>(sig) + offsetof(LmPointerSignal, pointer), sizeof p);
    return p;
}
template <typename T>
void PointerPut(kern::SIGNAL* sig, T* p)
{
    std::memcpy(reinterpret_cast<unsigned char*>(sig) + offsetof(LmPointerSignal, pointer), &p, sizeof p);
}
} // namespace lmsig_detail

// Signal 3 from the host (the buffer must be kLmPointerSignalSize bytes).
inline ProgAPI* LmSigProgApiGet(const kern::SIGNAL* sig)
{
    return lmsig_detail::PointerGet<ProgAPI>(sig);
}
inline void LmSigProgApiPut(kern::SIGNAL* sig, ProgAPI* api)
{
    lmsig_detail::PointerPut(sig, api);
}

// Signal 3 from the module.
inline OLAlgorithm* LmSigAlgorithmGet(const kern::SIGNAL* sig)
{
    return lmsig_detail::PointerGet<OLAlgorithm>(sig);
}
inline void LmSigAlgorithmPut(kern::SIGNAL* sig, OLAlgorithm* alg)
{
    lmsig_detail::PointerPut(sig, alg);
}
