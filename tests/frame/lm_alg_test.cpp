// The module's process under the simulated kernel and host: start-up from the
// configuration record, signal 3, signal 4 and the signals it drops.
#include <gtest/gtest.h>

#include <string>

#include "frame/LM_Phapi.h"
#include "frame/lm_alg.h"
#include "include/FlashAlg64.h"
#include "include/LmSignals.h"
#include "platform/kernel/SimKernel.h"
#include "support/ModuleFixture.h"

namespace {

constexpr const char kReceived[] = "LmAlgInit():  Received ptr to ProgAPI\n";
constexpr const char kSent[] = "LmAlgInit():  Sent ptr to OLAlgorithm.\n";
constexpr const char kUnableToCreate[] = "LmAlgInit():  Unable to create algorithm.\n";
constexpr const char kUnknownInLoop[] = "LmAlgInit(): Received unknown signal\n";
constexpr const char kPoolDestruct[] = "OLAlg Destruct: manual delete from LM_Phapi buffer\n";

// Sends signal 3 carrying `api` to the module.
void SendProgApi(kern::PROCESS module, ProgAPI* api)
{
    kern::SIGNAL* sig = kern::alloc(kLmPointerSignalSize, LM_SIG_PROG_API);
    LmSigProgApiPut(sig, api);
    kern::send(&sig, module);
}

// Whether a signal `signo` is already waiting for the host.
bool SignalQueued(kern::SIGSELECT signo)
{
    const kern::SIGSELECT selector[] = {1, signo};
    kern::SIGNAL* sig = kern::receive_w_tmo(0, selector);
    if (sig == nullptr)
        return false;
    kern::free_buf(&sig);
    return true;
}

// The pool is empty when a new entry starts at the pool's start again.
void ExpectPoolEmpty(void* pool_start)
{
    EXPECT_EQ(PoolStart(), pool_start);
}

} // namespace

class LmAlgTest : public ModuleTest {};

TEST_F(LmAlgTest, LoaderStartsTheMainProcessFromTheRecord)
{
    LoadModule();
    const sim::ModuleConfig& config = driver().Module().config;
    EXPECT_EQ(config.main_name, kLmIdentity);
    EXPECT_EQ(config.value("OSE_LM_IDENTITY"), kLmIdentity);
    EXPECT_EQ(config.main_stack_size, 0x1000u);
    EXPECT_EQ(config.main_priority, 20u);
    EXPECT_EQ(config.title, "OSE load module");
    EXPECT_EQ(config.self_address, 0u);
    EXPECT_EQ(sim::Kernel::instance().find(kLmIdentity), driver().ModulePid());
}

TEST_F(LmAlgTest, SignalThreeAnswersWithTheFlashAlgViewAndRegistersTheHost)
{
    void* pool_start = PoolStart();
    OLAlgorithm* alg = LoadAndConnect();
    ASSERT_NE(alg, nullptr);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &host());

    // The reply is the view AlgoCreate returns, the FlashAlg part, which lies
    // behind the AlgImagePaging part at the start of the object.
    auto* full = dynamic_cast<FlashAlg64*>(alg);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(alg, static_cast<OLAlgorithm*>(static_cast<FlashAlg*>(full)));
    void* object = dynamic_cast<void*>(alg);
    EXPECT_EQ(object, pool_start);
    EXPECT_NE(static_cast<void*>(alg), object);
    EXPECT_EQ(static_cast<void*>(static_cast<AlgImagePaging*>(full)), object);
    EXPECT_EQ(static_cast<void*>(driver().Paging()), object);
    // The engine answers the family alone (the destruction reads the stored
    // word's pool bit itself).
    EXPECT_EQ(alg->AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_FLASH_PAGED);
    EXPECT_EQ(alg->APITypeGet(), PROG_API_FLASH);

    EXPECT_TRUE(driver().Disconnect());
    const std::string debug = sim::debug_text();
    const size_t received = debug.find(kReceived);
    const size_t sent = debug.find(kSent);
    const size_t destructed = debug.find(kPoolDestruct);
    ASSERT_NE(received, std::string::npos);
    ASSERT_NE(sent, std::string::npos);
    ASSERT_NE(destructed, std::string::npos);
    EXPECT_LT(received, sent);
    EXPECT_LT(sent, destructed);
    EXPECT_EQ(DebugCount(kUnknownInLoop), 0u);
    ExpectPoolEmpty(pool_start);
}

TEST_F(LmAlgTest, SignalFourDestroysOnceAndIsAlwaysAcknowledged)
{
    void* pool_start = PoolStart();
    ASSERT_NE(LoadAndConnect(), nullptr);

    EXPECT_TRUE(driver().Disconnect());
    EXPECT_EQ(DebugCount(kPoolDestruct), 1u);
    ExpectPoolEmpty(pool_start);

    // A second signal 4 has nothing left to destroy and is acknowledged again.
    driver().SendSignal(LM_SIG_DESTRUCT);
    EXPECT_TRUE(driver().AwaitSignal(LM_SIG_DESTRUCT));
    EXPECT_EQ(DebugCount(kPoolDestruct), 1u);
    ExpectPoolEmpty(pool_start);
}

TEST_F(LmAlgTest, SignalFourSentFirstIsServedRightAfterSignalThree)
{
    void* pool_start = PoolStart();
    LoadModule();
    const kern::PROCESS module = driver().ModulePid();
    driver().SendSignal(LM_SIG_DESTRUCT);
    SendProgApi(module, &host());

    const kern::SIGSELECT any[] = {0};
    kern::SIGNAL* first = kern::receive_w_tmo(5000, any);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->sig_no, LM_SIG_PROG_API);
    // The object may already be gone: only the pointer's value is looked at.
    OLAlgorithm* alg = LmSigAlgorithmGet(first);
    kern::free_buf(&first);
    ASSERT_NE(alg, nullptr);
    EXPECT_NE(static_cast<void*>(alg), pool_start);

    kern::SIGNAL* second = kern::receive_w_tmo(5000, any);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->sig_no, LM_SIG_DESTRUCT);
    kern::free_buf(&second);

    EXPECT_EQ(DebugCount(kPoolDestruct), 1u);
    EXPECT_EQ(DebugCount(kUnknownInLoop), 0u);
    ExpectPoolEmpty(pool_start);
}

TEST_F(LmAlgTest, LaterSignalsOtherThanFourAreDroppedWithoutReply)
{
    OLAlgorithm* alg = LoadAndConnect();
    ASSERT_NE(alg, nullptr);

    // A second signal 3 with another host, and a signal of no meaning.
    sim::SimHost other_host(fpga());
    SendProgApi(driver().ModulePid(), &other_host);
    driver().SendSignal(7);
    // Signals are served in order: once signal 4 is acknowledged, both were seen.
    EXPECT_TRUE(driver().Disconnect());

    EXPECT_FALSE(SignalQueued(LM_SIG_PROG_API));
    EXPECT_FALSE(SignalQueued(7));
    EXPECT_EQ(DebugCount(kUnknownInLoop), 2u);
    EXPECT_EQ(DebugCount(kReceived), 1u);
    // The host registered first stays.
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &host());
    EXPECT_EQ(DebugCount(kPoolDestruct), 1u);
}

TEST_F(LmAlgTest, WithoutAnObjectSignalThreeGoesUnansweredAndSignalFourIsAcknowledged)
{
    // Fill the pool before any host is registered: AlgoCreate cannot place
    // the object, the pool prints the error and gives nothing.
    void* entries[LM_Phapi::kPoolMaxLive];
    for (void*& e : entries)
        e = LM_Phapi::AlignedBufGet(1);

    LoadModule(200);
    EXPECT_EQ(driver().Connect(), nullptr);
    AcceptViolations(); // the driver notes the missing reply
    EXPECT_TRUE(driver().Disconnect());
    driver().SendSignal(LM_SIG_DESTRUCT);
    EXPECT_TRUE(driver().AwaitSignal(LM_SIG_DESTRUCT));

    EXPECT_EQ(DebugCount(kUnableToCreate), 1u);
    EXPECT_EQ(DebugCount("too many elements allocated"), 1u);
    EXPECT_EQ(DebugCount(kReceived), 0u);
    EXPECT_EQ(DebugCount(kUnknownInLoop), 1u); // the signal 3
    EXPECT_EQ(DebugCount(kPoolDestruct), 0u);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
    EXPECT_FALSE(SignalQueued(LM_SIG_PROG_API));

    for (void*& e : entries)
        LM_Phapi::AlignedBufFree(e);
}
