// The module's signal loop: hand the algorithm to the host at signal 3, destroy
// it at signal 4.
#include "frame/lm_alg.h"

#include "include/FlashAlg.h"
#include "include/Kernel.h"
#include "include/LmSignals.h"

void LmAlgInit()
{
    OLAlgorithm* alg = AlgoCreate();

    if (alg == nullptr) {
        kern::dbg_printf("LmAlgInit():  Unable to create algorithm.\n");
    } else {
        // Only signal 3 now; a signal 4 that arrives first waits in the queue.
        static constexpr kern::SIGSELECT kProgApiOnly[] = {1, LM_SIG_PROG_API};
        kern::SIGNAL* sig = kern::receive(kProgApiOnly);
        if (sig->sig_no == LM_SIG_PROG_API) {
            kern::dbg_printf("LmAlgInit():  Received ptr to ProgAPI\n");
            alg->ProgApiPtrSet(LmSigProgApiGet(sig));
            kern::SIGNAL* reply = kern::alloc(kLmPointerSignalSize, LM_SIG_PROG_API);
            LmSigAlgorithmPut(reply, alg);
            kern::send(&reply, kern::sender(&sig));
            kern::dbg_printf("LmAlgInit():  Sent ptr to OLAlgorithm.\n");
        } else {
            kern::dbg_printf("LmAlgInit():  Received unknown signal.\n");
        }
        kern::free_buf(&sig);
    }

    static constexpr kern::SIGSELECT kAnySignal[] = {0};
    for (;;) {
        kern::SIGNAL* sig = kern::receive(kAnySignal);
        if (sig->sig_no == LM_SIG_DESTRUCT) {
            if (alg != nullptr) {
                OLAlgorithm::AlgorithmDestruct(alg);
                alg = nullptr;
            }
            kern::SIGNAL* reply = kern::alloc(kLmDestructSignalSize, LM_SIG_DESTRUCT);
            kern::send(&reply, kern::sender(&sig));
        } else {
            kern::dbg_printf("LmAlgInit(): Received unknown signal\n");
        }
        kern::free_buf(&sig);
    }
}
