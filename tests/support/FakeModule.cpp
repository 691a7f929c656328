/*
 * Runs a two-phase signal exchange: a single pointer swap with the host, then an endless loop in
 * which a destruct request is acknowledged without ending the process.
 */
#include "FakeModule.h"

#include "include/FlashAlg.h"
#include "include/Kernel.h"
#include "include/LmSignals.h"

namespace test {

void ServeAsModule(FlashAlg& alg, const std::function<void()>& on_destroy)
{
    const kern::SIGSELECT sig3[] = {1, LM_SIG_PROG_API};
    kern::SIGNAL* s = kern::receive(sig3);
    alg.ProgApiPtrSet(LmSigProgApiGet(s));
    kern::SIGNAL* reply = kern::alloc(kLmPointerSignalSize, LM_SIG_PROG_API);
    // The upcast selects the OLAlgorithm subobject, whose address may differ from that of alg.
    LmSigAlgorithmPut(reply, static_cast<OLAlgorithm*>(&alg));
    kern::send(&reply, kern::sender(&s));
    // Freed only now, because the reply's destination is read from s.
    kern::free_buf(&s);
    const kern::SIGSELECT any[] = {0};
    for (;;) {
        kern::SIGNAL* r = kern::receive(any);
        if (r->sig_no == LM_SIG_DESTRUCT) {
            // The default argument is an empty std::function, and calling that would throw.
            if (on_destroy)
                on_destroy();
            kern::SIGNAL* ack = kern::alloc(kLmDestructSignalSize, LM_SIG_DESTRUCT);
            kern::send(&ack, kern::sender(&r));
        }
        kern::free_buf(&r);
    }
}

} // namespace test
