// The host driver against a small stand-in module that follows the host
// signal exchange: load, signal 3 out and back, operations with the host's
// exception caught around each, signal 4 out and back, the allocation check.
#include <gtest/gtest.h>

#include "include/FlashAlg64.h"
#include "include/Kernel.h"
#include "include/LmSignals.h"
#include "platform/bus/ViolationLog.h"
#include "platform/host/HostDriver.h"
#include "platform/kernel/SimKernel.h"
#include "support/FakeModule.h"
#include "support/ModuleRecord.h"
#include "support/SimFixture.h"

using namespace sim;

namespace {

// Erase takes host memory that signal 4 returns (unless told to leak);
// every other operation keeps its default, which raises 33.
class FakeAlgorithm final : public FlashAlg64 {
public:
    FakeAlgorithm() : FlashAlg64(nullptr, nullptr, nullptr, nullptr, nullptr, ALGO_TYPE_FLASH_PAGED) {}
    ProgAPI* api = nullptr;
    void* buffer = nullptr;
    bool leak = false;
    // Keeps a second copy of the host pointer, which Erase and the signal 4 callback below use,
    // and still hands it to the base class, which holds its own.
    void ProgApiPtrSet(ProgAPI* host) override
    {
        api = host;
        FlashAlg64::ProgApiPtrSet(host);
    }
    int Erase() override
    {
        buffer = api->MemAlloc(64);
        return 0;
    }
} fake;

void fake_module_main()
{
    // The lambda clears buffer even when it frees nothing, because fake is one static object that
    // the tests share: a pointer left over from one job must not be freed in the next.
    test::ServeAsModule(fake, [] {
        if (fake.buffer && !fake.leak)
            fake.api->MemFree(fake.buffer);
        fake.buffer = nullptr;
    });
}

void silent_module_main()
{
    // A selection list starts with its count: one signal number, 99. Signal 3 therefore never ends
    // this receive, and the module stays silent.
    const kern::SIGSELECT none[] = {1, 99};
    kern::receive(none);
}

// The name here is what the first test looks up in the kernel to check ModulePid().
const auto kRecord = test::ModuleRecord("OSE_LM_MAIN_NAME=0BADF00D\n"
                                        "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
                                        "OSE_LM_MAIN_PRIORITY=20\n");

} // namespace

class HostDriverTest : public SimTest {};

TEST_F(HostDriverTest, RunsAJobAroundTheModule)
{
    HostDriver driver(host());
    driver.Load(kRecord.data(), kRecord.size(), fake_module_main);
    EXPECT_EQ(Kernel::instance().find("0BADF00D"), driver.ModulePid());
    ASSERT_EQ(driver.Connect(), static_cast<OLAlgorithm*>(&fake));
    EXPECT_EQ(fake.api, &host());
    EXPECT_EQ(driver.Paging(), static_cast<AlgImagePaging*>(&fake));

    auto erase = driver.Erase();
    EXPECT_FALSE(erase.raised);
    EXPECT_EQ(erase.value, 0);
    EXPECT_EQ(host().CurrentOpGet()[0], uint32_t(AlgorithmTypes::ERASE));

    ImagePageInfo window = host().MakeWindow(0, 16, 0, 1);
    auto broken = driver.Program(window);
    EXPECT_TRUE(broken.raised);
    // Program is not overridden, so the default raises 33. The driver catches it and returns it as
    // data, so the test goes on to disconnect normally.
    EXPECT_EQ(broken.exception.code, 33u);
    EXPECT_FALSE(broken.exception.has_message);
    EXPECT_EQ(host().CurrentOpGet()[0], uint32_t(AlgorithmTypes::PROGRAM));

    EXPECT_TRUE(driver.Disconnect());
    // Erase and the raised Program count, connecting and disconnecting do not.
    EXPECT_EQ(driver.Results().size(), 2u);
}

TEST_F(HostDriverTest, FindsWhatTheModuleLeaks)
{
    HostDriver driver(host());
    driver.Load(kRecord.data(), kRecord.size(), fake_module_main);
    ASSERT_NE(driver.Connect(), nullptr);
    // With leak set, the callback drops the pointer without MemFree, so the 64 bytes from Erase
    // are still live when Disconnect checks the allocations.
    fake.leak = true;
    driver.Erase();
    EXPECT_FALSE(driver.Disconnect());
    EXPECT_TRUE(violations().contains("64 bytes"));
    AcceptViolations();
}

TEST_F(HostDriverTest, ReportsAModuleThatNeverAnswers)
{
    HostDriver driver(host(), 50);
    driver.Load(kRecord.data(), kRecord.size(), silent_module_main);
    EXPECT_EQ(driver.Connect(), nullptr);
    EXPECT_TRUE(violations().contains("no reply to signal 3"));
    AcceptViolations();
}
