// The host-facing algorithm classes: the defaults of every operation, the
// device-record overrides of Initialize, the root class's host values and
// supplies, and the views of the object AlgoCreate builds.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frame/LM_Phapi.h"
#include "frame/lm_alg.h"
#include "include/FlashAlg64.h"
#include "platform/SimAddresses.h"
#include "platform/kernel/SimKernel.h"
#include "support/ModuleFixture.h"

namespace {

constexpr const char kFlashAlgFile[] = "..\\include\\FlashAlg.h";
constexpr const char kFlashAlg64File[] = "..\\include\\FlashAlg64.h";

FlashAlg& FlashView(FlashAlg64& a)
{
    return a;
}
AlgImagePaging& PagingView(FlashAlg64& a)
{
    return a;
}

struct DefaultCase {
    const char* op;
    const char* file;     // the header whose default runs
    int64_t value;        // what the default returns after raising
    std::function<int64_t(FlashAlg64&, ImagePageInfo&)> call;
};

// Every default of a device class built on FlashAlg64 that overrides
// nothing, through the view the host calls it on. Program, Verify and Read without arguments keep
// FlashAlg's defaults; FlashAlg64 has its own for the rest.
const std::vector<DefaultCase>& DefaultCases()
{
    static const std::vector<DefaultCase> cases = {
        {"PowerUp", kFlashAlg64File, 0, [](FlashAlg64& a, ImagePageInfo&) { return FlashView(a).PowerUp(), 0; }},
        {"PowerDown", kFlashAlg64File, 0, [](FlashAlg64& a, ImagePageInfo&) { return FlashView(a).PowerDown(), 0; }},
        {"IDCheck", kFlashAlg64File, 0, [](FlashAlg64& a, ImagePageInfo&) { return FlashView(a).IDCheck(); }},
        {"BlankCheck", kFlashAlg64File, 2, [](FlashAlg64& a, ImagePageInfo&) { return FlashView(a).BlankCheck(); }},
        {"Erase", kFlashAlg64File, 2, [](FlashAlg64& a, ImagePageInfo&) { return FlashView(a).Erase(); }},
        {"Program()", kFlashAlgFile, 2, [](FlashAlg64& a, ImagePageInfo&) { return FlashView(a).Program(); }},
        {"Protect", kFlashAlg64File, 2, [](FlashAlg64& a, ImagePageInfo&) { return FlashView(a).Protect(); }},
        {"Verify()", kFlashAlgFile, 2, [](FlashAlg64& a, ImagePageInfo&) { return FlashView(a).Verify(); }},
        {"Read()", kFlashAlgFile, 2, [](FlashAlg64& a, ImagePageInfo&) { return FlashView(a).Read(); }},
        {"Function1", kFlashAlg64File, 0,
         [](FlashAlg64& a, ImagePageInfo&) { return FlashView(a).Function1(nullptr, 0); }},
        {"Function2", kFlashAlg64File, 0,
         [](FlashAlg64& a, ImagePageInfo&) { return FlashView(a).Function2(nullptr, 0); }},
        {"Function3", kFlashAlg64File, 0,
         [](FlashAlg64& a, ImagePageInfo&) { return FlashView(a).Function3(nullptr, 0); }},
        {"Op1", kFlashAlg64File, 0, [](FlashAlg64& a, ImagePageInfo&) { return FlashView(a).Op1(nullptr, 0); }},
        {"Op2", kFlashAlg64File, 0, [](FlashAlg64& a, ImagePageInfo&) { return FlashView(a).Op2(nullptr, 0); }},
        {"Op3", kFlashAlg64File, 0, [](FlashAlg64& a, ImagePageInfo&) { return FlashView(a).Op3(nullptr, 0); }},
        {"EraseBlock", kFlashAlg64File, 0, [](FlashAlg64& a, ImagePageInfo&) { return FlashView(a).EraseBlock(1); }},
        {"ProgramBlock", kFlashAlg64File, 0,
         [](FlashAlg64& a, ImagePageInfo&) { return FlashView(a).ProgramBlock(1); }},
        {"ProtectBlock", kFlashAlg64File, 0,
         [](FlashAlg64& a, ImagePageInfo&) { return FlashView(a).ProtectBlock(1); }},
        {"Program(window)", kFlashAlg64File, 2,
         [](FlashAlg64& a, ImagePageInfo& w) { return PagingView(a).Program(w); }},
        {"Verify(window)", kFlashAlg64File, 2,
         [](FlashAlg64& a, ImagePageInfo& w) { return PagingView(a).Verify(w); }},
        {"Read(window)", kFlashAlg64File, 2, [](FlashAlg64& a, ImagePageInfo& w) { return PagingView(a).Read(w); }},
        {"VerifySecProt", kFlashAlg64File, 2,
         [](FlashAlg64& a, ImagePageInfo&) { return PagingView(a).VerifySecProt(); }},
        {"ReadSecProt", kFlashAlg64File, 2, [](FlashAlg64& a, ImagePageInfo&) { return a.ReadSecProt(); }},
    };
    return cases;
}

// A host whose ExceptionThrow records the error and returns, so that the
// value a default returns after raising can be seen.
class ReturningHost : public sim::SimHost {
public:
    using SimHost::SimHost;
    void ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* message) override
    {
        raised.push_back({code, line, file ? file : "", message ? message : "", message != nullptr});
    }
    std::vector<sim::HostException> raised;
};

// Exposes what the root class keeps.
class ProbeAlg final : public FlashAlg64 {
public:
    explicit ProbeAlg(DEVPARMS* parms)
        : FlashAlg64(parms, nullptr, nullptr, nullptr, nullptr, ALGO_TYPE_FLASH_PAGED)
    {
    }
    std::vector<uint32_t> HostValues() const
    {
        return {m_SktInfo1, m_GangSktBase1, m_SktInfo2, m_GangSktBase2,
                m_SktInfo3, m_GangSktBase3, m_AuxRegPtr, m_AuxValue};
    }
};

// A device class that keeps every default, built from the device records.
class DefaultAlg final : public FlashAlg64 {
public:
    DefaultAlg()
        : FlashAlg64(&device::_parms, device::_pins.data(), nullptr, device::IntTovSectorGroups.data(), nullptr,
                     ALGO_TYPE_FLASH_PAGED)
    {
    }
};

// The root class alone: a generic algorithm with a generic host API.
class RootAlg final : public OLAlgorithm {
public:
    explicit RootAlg(DEVPARMS* parms) : OLAlgorithm(parms, nullptr) {}
};

DEVPARMS Copy(const DEVPARMS& p)
{
    DEVPARMS c;
    std::memcpy(&c, &p, sizeof c);
    return c;
}

bool SameRecord(const DEVPARMS& a, const DEVPARMS& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

const std::vector<std::string> kOverrideFeatures = {
    "SFSPCFY: manufacturer_id",  "SFSPCFY: device_id",        "SFSPCFY: voltage_vcc",
    "SFSPCFY: voltage_vpp",      "SFSPCFY: voltage_vih",      "SFSPCFY: voltage_ref",
    "SFSPCFY: reserved1",        "SFSPCFY: reserved2",        "SFSPCFY: reserved3",
    "SFSPCFY: reserved4",        "SFSPCFY: voltage_vcc_high", "SFSPCFY: voltage_vpp_high",
    "SFSPCFY: voltage_vih_high", "SFSPCFY: voltage_vcc_low",  "SFSPCFY: voltage_vpp_low",
    "SFSPCFY: voltage_vih_low",  "SFSPCFY: voltage_vcc_prog", "SFSPCFY: voltage_vpp_prog",
    "SFSPCFY: voltage_vih_prog",
};

std::vector<std::string> OverrideQueries(const std::vector<std::string>& queries)
{
    std::vector<std::string> out;
    for (const std::string& q : queries)
        if (q.rfind("SFSPCFY: ", 0) == 0)
            out.push_back(q);
    return out;
}

} // namespace

class AlgorithmClassesTest : public ModuleTest {};

TEST_F(AlgorithmClassesTest, EveryDefaultRaises33ThroughTheHost)
{
    DefaultAlg alg;
    alg.ProgApiPtrSet(&host());
    ImagePageInfo window = host().MakeWindow(0, 64, 0, 1);

    for (const DefaultCase& c : DefaultCases()) {
        SCOPED_TRACE(c.op);
        bool raised = false;
        try {
            c.call(alg, window);
        } catch (const sim::HostException& e) {
            raised = true;
            EXPECT_EQ(e.code, 33u);
            EXPECT_FALSE(e.has_message);
            EXPECT_EQ(e.file, c.file);
            EXPECT_GT(e.line, 0);
        }
        EXPECT_TRUE(raised);
    }
    EXPECT_EQ(host().Exceptions().size(), DefaultCases().size());
}

TEST_F(AlgorithmClassesTest, TheDeviceClassKeepsTheDefaultsWithoutArguments)
{
    // The device's engine programs, verifies and reads through the
    // image-paging view only; the FlashAlg forms stay the defaults.
    OLAlgorithm* alg = LoadAndConnect();
    ASSERT_NE(alg, nullptr);
    FlashAlg* flash = driver().Flash();
    ASSERT_NE(flash, nullptr);
    for (int (FlashAlg::*op)() : {&FlashAlg::Program, &FlashAlg::Verify, &FlashAlg::Read}) {
        sim::OpResult r = driver().Call("no-argument form", AlgorithmTypes::NOOP, [&] { return (flash->*op)(); });
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.exception.code, 33u);
        EXPECT_EQ(r.exception.file, kFlashAlgFile);
    }
    EXPECT_TRUE(driver().Disconnect());
}

TEST_F(AlgorithmClassesTest, EveryDefaultReturnsItsValueAfterRaising)
{
    ReturningHost returning(fpga());
    DefaultAlg alg;
    alg.ProgApiPtrSet(&returning);
    ImagePageInfo window = host().MakeWindow(0, 64, 0, 1);

    for (const DefaultCase& c : DefaultCases()) {
        SCOPED_TRACE(c.op);
        returning.raised.clear();
        const int64_t value = c.call(alg, window);
        ASSERT_EQ(returning.raised.size(), 1u);
        EXPECT_EQ(returning.raised[0].code, 33u);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(AlgorithmClassesTest, DefaultBeforeAnyHostPrintsTheErrorAndReturns)
{
    DefaultAlg alg;
    EXPECT_EQ(static_cast<FlashAlg&>(alg).BlankCheck(), 2);
    EXPECT_NE(sim::debug_text().find("Error at ..\\include\\FlashAlg64.h line "), std::string::npos);
}

TEST_F(AlgorithmClassesTest, TheDeviceObjectHandsOutItsRecords)
{
    OLAlgorithm* alg = AlgoCreate();
    ASSERT_NE(alg, nullptr);
    auto* full = dynamic_cast<FlashAlg64*>(alg);
    ASSERT_NE(full, nullptr);

    EXPECT_EQ(alg->GetDevParms(), &device::_parms);
    EXPECT_EQ(alg->GetDevPins(), device::_pins.data());
    // The engine answers the family alone; the pool bit stays in the stored word.
    EXPECT_EQ(alg->AlgoTypeGet(), 5u);
    EXPECT_EQ(alg->APITypeGet(), PROG_API_FLASH);
    EXPECT_EQ(full->GetDevSectors(), nullptr);
    EXPECT_EQ(full->GetNumSectors(), 2078u);
    EXPECT_EQ(full->GetDevSectorGroups(), device::IntTovSectorGroups.data());
    EXPECT_EQ(full->GetDevParms64(), nullptr);

    void* out = &out;
    EXPECT_TRUE(full->IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, &out));
    EXPECT_EQ(out, nullptr);
    out = &out;
    EXPECT_FALSE(full->IsSupported(AlgorithmTypes::ALG_SUPPORT_VELOCAST, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(full->IsSupported(static_cast<AlgorithmTypes::ALG_SUPPORT_QUERY_E>(1), nullptr));
    OLAlgorithm::AlgorithmDestruct(alg);
}

TEST_F(AlgorithmClassesTest, InitializeAppliesTheOverridesToTheDeviceRecord)
{
    host().SetFeature("Bad block handling type", 1);
    host().SetFeature("SFSPCFY: voltage_vcc", 0x1000B9); // above 65,535: the low half, 185
    host().SetFeature("SFSPCFY: reserved3", 0xBEEF0000);  // a 32-bit field takes all of it
    host().SetFeature("SFSPCFY: voltage_vih_prog", 7);
    DEVPARMS expected = Copy(device::_parms);
    expected.voltage_vcc = 185;
    expected.reserved3 = 0xBEEF0000;
    expected.voltage_vih_prog = 7;

    ASSERT_NE(LoadAndConnect(), nullptr);
    EXPECT_FALSE(driver().Initialize().raised);

    EXPECT_TRUE(SameRecord(device::_parms, expected));
    EXPECT_EQ(OverrideQueries(host().FeatureQueries()), kOverrideFeatures);
    const std::vector<std::string> lines = {"FlashAlg:Initialize()\n",
                                            "FlashAlg:Initialize(), some SFSPCFY value found\n"};
    ASSERT_GE(host().EventLog().size(), 2u);
    EXPECT_EQ(std::vector<std::string>(host().EventLog().begin(), host().EventLog().begin() + 2), lines);
    EXPECT_EQ(DebugCount("OLAlgorithm Initialized\n"), 1u);
    EXPECT_TRUE(driver().Disconnect());
    // The record keeps the override until the module is unloaded.
    EXPECT_EQ(device::_parms.voltage_vcc, 185);
}

TEST_F(AlgorithmClassesTest, InitializeWithoutOverridesLeavesTheRecord)
{
    host().SetFeature("Bad block handling type", 1);
    const DEVPARMS before = Copy(device::_parms);
    ASSERT_NE(LoadAndConnect(), nullptr);
    EXPECT_FALSE(driver().Initialize().raised);
    EXPECT_TRUE(SameRecord(device::_parms, before));
    ASSERT_GE(host().EventLog().size(), 2u);
    EXPECT_EQ(host().EventLog()[0], "FlashAlg:Initialize()\n");
    EXPECT_NE(host().EventLog()[1], "FlashAlg:Initialize(), some SFSPCFY value found\n");
    EXPECT_EQ(OverrideQueries(host().FeatureQueries()).size(), 19u);
    EXPECT_TRUE(driver().Disconnect());
}

TEST_F(AlgorithmClassesTest, InitializeWithoutAHostDoesNothing)
{
    host().SetFeature("SFSPCFY: voltage_vcc", 330);
    const DEVPARMS before = Copy(device::_parms);
    OLAlgorithm* alg = AlgoCreate();
    ASSERT_NE(alg, nullptr);
    alg->Initialize();
    EXPECT_TRUE(SameRecord(device::_parms, before));
    EXPECT_TRUE(host().EventLog().empty());
    EXPECT_TRUE(host().FeatureQueries().empty());
    EXPECT_EQ(DebugCount("OLAlgorithm Initialized\n"), 0u);
    OLAlgorithm::AlgorithmDestruct(alg);
}

TEST_F(AlgorithmClassesTest, RootInitializeKeepsTheHostValues)
{
    host().SetSktInfo(0x5A5A);
    DEVPARMS parms = Copy(device::_parms);
    ProbeAlg alg(&parms);
    EXPECT_EQ(alg.HostValues(), std::vector<uint32_t>(8, 0));
    alg.ProgApiPtrSet(&host());
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &host());
    alg.Initialize();
    const uint32_t skt = 0x5A5A, gang = sim::kGangSktWindow;
    const std::vector<uint32_t> expected = {skt, gang, skt, gang, skt, gang, sim::kCompareDataReg,
                                            sim::kCompareMaskReg};
    EXPECT_EQ(alg.HostValues(), expected);
}

TEST_F(AlgorithmClassesTest, RootPowerSwitchesTheSuppliesAndAGenericHostIsNotRegistered)
{
    DEVPARMS parms = Copy(device::_parms);
    RootAlg alg(&parms);
    EXPECT_EQ(alg.AlgoTypeGet(), 1u);
    EXPECT_EQ(alg.APITypeGet(), PROG_API_GENERIC);
    alg.PowerUp(); // no host yet: nothing to switch
    EXPECT_TRUE(host().Calls().empty());
    alg.ProgApiPtrSet(&host());
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);

    alg.PowerUp();
    EXPECT_EQ(host().CallsOf("VccSet"), (std::vector<sim::HostCall>{{"VccSet", {180, 1}}}));
    EXPECT_EQ(host().CallsOf("VppSet"), (std::vector<sim::HostCall>{{"VppSet", {800, 1}}}));
    EXPECT_EQ(host().CallsOf("VihSet"), (std::vector<sim::HostCall>{{"VihSet", {175, 1}}}));
    alg.PowerDown();
    EXPECT_EQ(host().Vcc(), 0);
    EXPECT_EQ(host().Vpp(), 0);
    EXPECT_EQ(host().Vih(), 0);
    EXPECT_EQ(host().CallsOf("VccSet").back(), (sim::HostCall{"VccSet", {0, 1}}));
    EXPECT_EQ(DebugCount("OLAlgorithm Constructed\n"), 1u);
}
