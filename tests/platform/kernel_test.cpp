// The simulated kernel: signal queues and selectors, time-outs, process
// identity and stopping, the debug print, the clock and register hooks, and
// the loader.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "support/SimFixture.h"
#include "include/Kernel.h"
#include "platform/SimAddresses.h"
#include "platform/kernel/Loader.h"
#include "platform/kernel/SimKernel.h"
#include "support/ModuleRecord.h"

using namespace sim;

namespace {

// Printed during static initialisation, before main runs.
struct EarlyPrint {
    // Runs while static objects are being constructed, so the print capture must already work
    // before main.
    EarlyPrint() { kern::dbg_printf("printed before main: %d\n", 42); }
} early_print;

// Takes signal 7 first although 5 and 6 were queued before it, then the rest
// in the order they came, and reports each number back.
void selective_process()
{
    // The first element of a selector is the count of signal numbers that follow. {1, 7} admits
    // only signal 7, and a count of 0 admits any signal.
    const kern::SIGSELECT seven[] = {1, 7};
    const kern::SIGSELECT any[] = {0};
    for (const kern::SIGSELECT* sel : {seven, any, any}) {
        kern::SIGNAL* s = kern::receive(sel);
        // Adding 100 lets the test tell which signal was taken in each round: 7 comes back as 107.
        // The sender is read from s, so s may be freed only after the reply is sent.
        kern::SIGNAL* reply = kern::alloc(4, s->sig_no + 100);
        kern::send(&reply, kern::sender(&s));
        kern::free_buf(&s);
    }
    kern::stop(kern::current_process());
}

void waits_forever()
{
    const kern::SIGSELECT any[] = {0};
    // The loop has no exit, so the process can only be ended from outside.
    for (;;) {
        kern::SIGNAL* s = kern::receive(any);
        kern::free_buf(&s);
    }
}

} // namespace

class KernelTest : public SimTest {};

TEST_F(KernelTest, ReceiveWithSelectorLeavesOtherSignalsQueuedInOrder)
{
    kern::PROCESS pid = Kernel::instance().create_process("selective", selective_process);
    // The result doesn't depend on when the process first runs: it waits for 7, which is sent
    // last, and by then 5 and 6 are queued.
    for (kern::SIGSELECT n : {5u, 6u, 7u}) {
        kern::SIGNAL* s = kern::alloc(16, n);
        kern::send(&s, pid);
        // Sending hands the buffer over and clears the caller's pointer, so the sender can't use
        // it again by mistake.
        EXPECT_EQ(s, nullptr);
    }
    std::vector<kern::SIGSELECT> replies;
    for (int i = 0; i < 3; ++i) {
        // A null selector admits any signal. The time-out keeps a missing reply from hanging the
        // test.
        kern::SIGNAL* r = kern::receive_w_tmo(5000, nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(kern::sender(&r), pid);
        replies.push_back(r->sig_no);
        kern::free_buf(&r);
    }
    EXPECT_EQ(replies, (std::vector<kern::SIGSELECT>{107, 105, 106}));
    Kernel::instance().shutdown();
    EXPECT_FALSE(Kernel::instance().running(pid));
    // No live buffers means that both sides freed all they received.
    EXPECT_EQ(Kernel::instance().live_buffers(), 0u);
}

TEST_F(KernelTest, ReceiveWithTimeoutGivesUpAndKeepsUnadmittedSignals)
{
    kern::PROCESS self = kern::current_process();
    kern::SIGNAL* s = kern::alloc(8, 9);
    kern::send(&s, self);
    const kern::SIGSELECT only3[] = {1, 3};
    // Signal 9 is waiting but not admitted, so the call times out with null and must leave 9 in
    // the queue.
    EXPECT_EQ(kern::receive_w_tmo(20, only3), nullptr);
    const kern::SIGSELECT only9[] = {1, 9};
    // A time-out of 0 doesn't wait, so this succeeds only if signal 9 is still queued.
    kern::SIGNAL* r = kern::receive_w_tmo(0, only9);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(kern::sender(&r), self);
    kern::free_buf(&r);
    EXPECT_EQ(r, nullptr);
}

TEST_F(KernelTest, ShutdownEndsAProcessThatWaitsForever)
{
    kern::PROCESS pid = Kernel::instance().create_process("forever", waits_forever);
    kern::SIGNAL* s = kern::alloc(4, 1);
    kern::send(&s, pid);
    kern::SIGNAL* queued = kern::alloc(4, 2);
    kern::send(&queued, kern::current_process()); // left queued for shutdown to free
    // Shutdown has to end a process blocked in receive and also free the signal still queued for
    // the test's own process.
    Kernel::instance().shutdown();
    EXPECT_FALSE(Kernel::instance().running(pid));
    EXPECT_EQ(Kernel::instance().live_buffers(), 0u);
    EXPECT_TRUE(Kernel::instance().faults().empty());
}

TEST_F(KernelTest, BufferMisuseIsAFault)
{
    kern::SIGNAL* s = kern::alloc(4, 1);
    // free_buf clears the pointer it is given, so a second pointer is needed to free the same
    // buffer twice.
    kern::SIGNAL* copy = s;
    kern::free_buf(&s);
    kern::free_buf(&copy);
    kern::SIGNAL* t = kern::alloc(4, 1);
    // No process has this number, so the send is recorded as the second fault.
    kern::send(&t, 0xDEAD);
    auto faults = Kernel::instance().faults();
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_NE(faults[0].find("freed twice"), std::string::npos);
    EXPECT_NE(faults[1].find("unknown process"), std::string::npos);
    AcceptKernelFaults();
}

TEST_F(KernelTest, DebugPrintIsCapturedFromStaticInitialisationOn)
{
    EXPECT_NE(debug_text().find("printed before main: 42\n"), std::string::npos);
    // The early text is looked for before this call, which discards it; the exact comparison below
    // needs an empty capture.
    clear_debug_text();
    // Longer than a typical fixed print buffer. The "|7" behind it shows that nothing was cut off
    // and that later arguments are still formatted.
    std::string long_text(2000, 'x');
    kern::dbg_printf("%s|%u", long_text.c_str(), 7u);
    EXPECT_EQ(debug_text(), long_text + "|7");
}

TEST_F(KernelTest, ClockAndSpecialRegistersAreHooks)
{
    // Only the upper 16 bits are compared, as they carry the base address.
    EXPECT_EQ(kern::spr_read(kSprImmr) & 0xFFFF0000u, kImmrBase);
    Kernel::instance().set_clock_hook([] { return 1234u; });
    Kernel::instance().set_spr_hook([](uint32_t spr) { return spr == 638 ? 0xAB000000u : 0u; });
    EXPECT_EQ(kern::clock_us(), 1234u);
    EXPECT_EQ(kern::spr_read(638), 0xAB000000u);
    // An empty function removes a hook, and register 638 then gives the base address again instead
    // of 0xAB000000.
    Kernel::instance().set_clock_hook({});
    Kernel::instance().set_spr_hook({});
    EXPECT_EQ(kern::spr_read(638) & 0xFFFF0000u, kImmrBase);
    // With no hook set, reading a register the simulation doesn't know throws.
    EXPECT_THROW(kern::spr_read(1), BusError);
    AcceptBusFaults();

    kern::delay(10);
    EXPECT_EQ(Kernel::instance().delayed_ms(), 10u);
}

TEST_F(KernelTest, LoaderStartsTheMainProcessFromTheRecord)
{
    // The record's text is one KEY=VALUE per line. Numbers may be hexadecimal with 0x or decimal:
    // 0x1000 and 20 are both accepted.
    auto record = test::ModuleRecord("OSE_LM_IDENTITY=1A2B3C4D\n"
                                     "OSE_LM_POOL_SIZE=0x8000\n"
                                     "OSE_LM_MAIN_NAME=1A2B3C4D\n"
                                     "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
                                     "OSE_LM_MAIN_PRIORITY=20\n");
    LoadedModule m = load_module(record.data(), record.size(), waits_forever);
    EXPECT_EQ(m.config.main_name, "1A2B3C4D");
    EXPECT_EQ(m.config.main_stack_size, 0x1000u);
    EXPECT_EQ(m.config.main_priority, 20u);
    EXPECT_EQ(m.config.title, "OSE load module");
    // value returns the text as written, not a parsed number.
    EXPECT_EQ(m.config.value("OSE_LM_POOL_SIZE"), "0x8000");
    EXPECT_EQ(Kernel::instance().find("1A2B3C4D"), m.pid);
    EXPECT_TRUE(Kernel::instance().running(m.pid));
    // Without this flag the test would pass even if the process were absent from the list, since
    // the checks inside the loop would never run.
    bool found = false;
    for (auto& p : Kernel::instance().processes())
        if (p.pid == m.pid) {
            found = true;
            EXPECT_EQ(p.stack_size, 0x1000u);
            EXPECT_EQ(p.priority, 20u);
        }
    EXPECT_TRUE(found);
}

TEST_F(KernelTest, LoaderRefusesBrokenRecords)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
    };
    // A complete record, so that clearing its first byte is the only thing wrong with it.
    auto bad_magic = test::ModuleRecord("OSE_LM_MAIN_NAME=x\nOSE_LM_MAIN_STACK_SIZE=1\nOSE_LM_MAIN_PRIORITY=1\n");
    bad_magic[0] = 0;
    auto too_long = test::ModuleRecord("OSE_LM_MAIN_NAME=x\n");
    too_long[8] = 0x10; // text length above the capacity
    const Case cases[] = {
        {"magic", bad_magic},
        {"length", too_long},
        {"no name", test::ModuleRecord("OSE_LM_MAIN_STACK_SIZE=1\nOSE_LM_MAIN_PRIORITY=1\n")},
        {"bad number", test::ModuleRecord("OSE_LM_MAIN_NAME=x\nOSE_LM_MAIN_STACK_SIZE=big\nOSE_LM_MAIN_PRIORITY=1\n")},
        {"no LF", test::ModuleRecord("OSE_LM_MAIN_NAME=x")},
        {"truncated", std::vector<uint8_t>(0x40, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each record must be refused with LoadError; any other exception type fails the test, and
        // the trace names the case.
        EXPECT_THROW(load_module(c.record.data(), c.record.size(), waits_forever), LoadError);
    }
}
