// Engine initialization: the special features and their range errors, host
// memory that is refused, a second Initialize in the same module, and the
// Velocast gating.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/EngineFixture.h"

class InitTest : public EngineTest {
protected:
    sim::OpResult LoadAndInitialize()
    {
        Load();
        return driver().Initialize();
    }
};

TEST_F(InitTest, SettingsOutOfRangeRaise553WithTheirTexts)
{
    struct Case {
        const char* feature;
        uint32_t value;
        uint16_t fpga;
        uint8_t revision;
        const char* message; // null: accepted
    };
    const Case cases[] = {
        {"Verify Level", 75, 0x0100, 0, "Unexpected setting for Verify Level"},
        {"Verify Level", 25, 0x0100, 0, nullptr},
        {"Verify After Programming", 2, 0x0100, 0, "Unexpected setting for Verify After Programming"},
        {"Error bits allowed in one page", 255, 0x0100, 0, "Error bits allowed per page exceeds maximum of 254"},
        {"Error bits allowed in one page", 254, 0x0100, 0, nullptr},
        {"Error bits allowed in one page", 15, 0xF110, 6, "Error bits allowed per page exceeds maximum of 14"},
        {"Error bits allowed in one page", 15, 0xF116, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.feature) + "=" + std::to_string(c.value) + " on FPGA " + std::to_string(c.fpga));
        UseFpga(c.fpga, c.revision);
        host().SetFeature(c.feature, c.value);
        auto r = LoadAndInitialize();
        EXPECT_EQ(r.raised, c.message != nullptr);
        if (c.message) {
            EXPECT_EQ(r.exception.code, 553u);
            EXPECT_EQ(r.exception.message, c.message);
        }
        Unload();
    }
}

TEST_F(InitTest, FillZeroToInitialBadBlocksOnlyInAProgramJob)
{
    host().SetFeature("Fill00 to Initial BB", 1);
    host().SetJobType(2);
    auto r = LoadAndInitialize();
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.exception.code, 553u);
    EXPECT_EQ(r.exception.message, "\"Fill00 to Initial BB\" can only be used in Program Job");
}

TEST_F(InitTest, AnInitializeThatRaisedLetsNoPowerUpStart)
{
    struct Case {
        const char* feature;
        uint32_t value; // the feature removed when 0
        const char* message;
    };
    const Case cases[] = {
        {"Bad block handling type", 0, "Missing parameter: Bad block handling type"},
        // After the scheme was built: the mark page is not taken yet.
        {"Verify Level", 75, "Unexpected setting for Verify Level"},
        // The last steps: the die table is not built.
        {"SFSPCFY: reserved4", 0x1C0, "Error: No die info while die numbers > 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        UseGeometry(32, 4);
        if (c.value)
            host().SetFeature(c.feature, c.value);
        else
            host().RemoveFeature(c.feature);
        auto r = LoadAndInitialize();
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.exception.code, 553u);
        EXPECT_EQ(r.exception.message, c.message);
        // Power-up refuses an engine that was not wholly set up, and the
        // power-down that follows only switches the supplies off.
        auto up = driver().PowerUp();
        ASSERT_TRUE(up.raised);
        EXPECT_EQ(up.exception.code, 553u);
        EXPECT_EQ(up.exception.message, "Initialization failed");
        EXPECT_FALSE(driver().PowerDown().raised);
        EXPECT_EQ(host().CallsOf("VihSet").back(), (sim::HostCall{"VihSet", {0, 1}}));
        Unload();
    }
}

TEST_F(InitTest, EveryRefusedHostAllocationRaises553)
{
    struct Case {
        unsigned nth;
        const char* message;
    };
    const Case cases[] = {
        {1, "No enough memory m_PrimaryBadBlockInfo_p"},
        {2, "No enough memory m_SecondaryBadBlockInfo_p"},
        {3, "No enough memory m_BBMarkPageBuf_p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        UseGeometry(32, 4);
        Load();
        host().FailAllocation(c.nth);
        auto r = driver().Initialize();
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.exception.code, 553u);
        EXPECT_EQ(r.exception.message, c.message);
        // Signal 4 returns what was taken before the refusal.
        Unload();
    }
}

TEST_F(InitTest, ASecondInitializeKeepsTheSchemeAndHardwareButStartsTheImageAfresh)
{
    StdNand* e = StartJob();
    Finish();
    (void)e;
    Load();
    StartJob();
    BadBlockMgr* scheme = engine()->Scheme();
    NANDHardwareAPI* hw = engine()->HardwareApi();
    StdNand::g_LastFreeCheckBlock = 9;
    EXPECT_FALSE(driver().Initialize().raised);
    EXPECT_EQ(engine()->Scheme(), scheme);
    EXPECT_EQ(engine()->HardwareApi(), hw);
    EXPECT_EQ(StdNand::g_LastFreeCheckBlock, 0u);
    EXPECT_FALSE(driver().PowerUp().raised);
    Finish();
}

// The one-die table the first job built holds one entry: a second job that
// asks for more dies is refused as the first would have been, instead of
// running its scans over entries the table does not have.
TEST_F(InitTest, ASecondJobAskingForMoreDiesThanTheTableHoldsIsRefused)
{
    StartJob();
    EXPECT_FALSE(driver().PowerDown().raised);
    host().SetFeature("SFSPCFY: reserved4", 0x1C0);
    auto r = driver().Initialize();
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.exception.code, 553u);
    EXPECT_EQ(r.exception.message, "Error: No die info while die numbers > 1");
    auto up = driver().PowerUp();
    ASSERT_TRUE(up.raised);
    EXPECT_EQ(up.exception.message, "Initialization failed");
    EXPECT_FALSE(driver().PowerDown().raised);
    Unload();
}

TEST_F(InitTest, ASecondJobHasTheDefaultsOfTheFeaturesItDoesNotSet)
{
    // A bad block on socket index 1 whose mark page has data besides its mark.
    std::vector<uint8_t> marked(PageBytes(), 0x5A);
    marked[2048] = 0x00;
    device(1).SetArrayPage(6, 0, marked);
    // The first job: a program job with every one of them set.
    host().SetFeature("Fill00 to Initial BB", 1);
    host().SetFeature("forcely close safety ID check", 1);
    host().SetFeature("Check BB Marker In DataFile", 0);
    host().SetFeature("Error bits allowed per chip", 5);
    StartJob();
    EXPECT_FALSE(driver().PowerDown().raised);

    // The second, a verify job that sets none of them.
    for (const char* f : {"Fill00 to Initial BB", "forcely close safety ID check", "Check BB Marker In DataFile",
                          "Error bits allowed per chip"})
        host().RemoveFeature(f);
    host().SetJobType(2);
    device(1).SetArrayPage(6, 0, marked);
    EXPECT_FALSE(driver().Initialize().raised);
    nand().ClearTrace();
    nand().EnableTrace(true);
    EXPECT_FALSE(driver().PowerUp().raised);
    nand().EnableTrace(false);
    // Nothing is written into the bad block outside a program job.
    EXPECT_EQ(device(1).ArrayPage(6, 0), marked);
    // The safety ID check runs.
    size_t read_ids = 0;
    for (const auto& c : nand().SocketTrace(0))
        read_ids += c.kind == sim::NandCycle::Command && c.value == 0x90;
    EXPECT_GE(read_ids, 256u);
    // No device budget: the CPU path verifies.
    std::vector<uint8_t> erased = MakeImage(1);
    std::fill(erased.begin(), erased.end(), uint8_t{0xFF});
    ImagePageInfo w = Window(erased, Blocks(), kOtpPages);
    EXPECT_EQ(Result(driver().Verify(w)), 0);
    // The marks are checked again at power-down.
    device(2).SetArrayPage(9, 0, std::vector<uint8_t>(PageBytes(), 0x00));
    EXPECT_FALSE(driver().PowerDown().raised);
    EXPECT_TRUE(Logged("Inconsistent Bad Block Info: Block 9 was 0x0, now it's 0x4\n"));
    Unload();
}

TEST_F(InitTest, VelocastIsDisabledWithItsReason)
{
    struct Case {
        const char* feature;
        const char* line;
    };
    const Case cases[] = {
        {"Skip Free Pages", "Disable VC as Skip Free Pages enabled.\n"},
        {"Hardware ECC", "Disable VC as On-Chip ECC enabled.\n"},
        {"Disable Velocast", "Disable VC as special feature disabled it\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feature);
        UseGeometry(32, 4);
        StdNand::bDisable_VC = false;
        host().SetFeature(c.feature, 1);
        EXPECT_FALSE(LoadAndInitialize().raised);
        EXPECT_TRUE(Logged(c.line));
        EXPECT_TRUE(StdNand::bDisable_VC);
        Unload();
    }
}

TEST_F(InitTest, OnceVelocastIsDisabledItStaysDisabledForTheModulesLife)
{
    UseFpga(0xF117, 1);
    host().SetFeature("Disable Velocast", 0);
    EXPECT_FALSE(LoadAndInitialize().raised);
    EXPECT_TRUE(engine()->IsSupported(AlgorithmTypes::ALG_SUPPORT_VELOCAST, nullptr));
    EXPECT_TRUE(Logged("WARNNING: Velocast can't fully support checking BB mark within data file\n"));

    host().SetFeature("Disable Velocast", 1);
    EXPECT_FALSE(driver().Initialize().raised);
    EXPECT_FALSE(engine()->IsSupported(AlgorithmTypes::ALG_SUPPORT_VELOCAST, nullptr));
    host().RemoveFeature("Disable Velocast");
    EXPECT_FALSE(driver().Initialize().raised);
    EXPECT_FALSE(engine()->IsSupported(AlgorithmTypes::ALG_SUPPORT_VELOCAST, nullptr));
    void* out = &out;
    EXPECT_TRUE(engine()->IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, &out));
    EXPECT_EQ(out, nullptr);
}
