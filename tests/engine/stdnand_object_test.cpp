// The engine object: its place in the frame's pool, the constructor forms
// and their adapter checks, the mark defaults from the device record, the
// failure-report path with sockets switched off, and the Velocast query.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/LM_Phapi.h"
#include "platform/kernel/SimKernel.h"
#include "support/EngineFixture.h"

namespace {

// Exposes what the constructors set.
class ProbeNand : public StdNand {
public:
    using StdNand::StdNand;
    uint32_t MarkOffset() const { return m_BadBlkmarkOffset; }
    uint16_t MarkCompareMask() const { return m_BBMarkCompMask; }
    std::vector<uint32_t> Pins() const { return {m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE, m_pinSE}; }
};

// Copies the pin-bearing record field by field into the older type. The list is positional, so its
// order has to follow the member order of StdNandParams.
StdNandParams OldRecord()
{
    const StdNandParamsPins& p = device::alg_params;
    return {p.dev_blocks, p.img_blocks, p.pages_per_block, p.blk_bad_max, p.main_words, p.spare_words,
            p.ale_style,  p.read_timeout, p.reset_timeout, p.bbm_param_name, p.sector_offset, p.fpga_wait_states};
}

} // namespace

class ObjectTest : public EngineTest {};

TEST_F(ObjectTest, EngineHardwareObjectAndTheLargestSchemeFitThePoolTogether)
{
    // The full-size device, as the module builds it.
    UseGeometry(2048, 40);
    Load();
    // The pool mark is read after each step, and the size of an object is the distance between two
    // marks. This only works while the engine, the hardware object and the scheme are created in
    // this order.
    void* engine_end = PoolStart();
    NANDHardwareAPI* hw = NANDHardwareAPI::CreateObj();
    ASSERT_NE(hw, nullptr);
    void* hw_end = PoolStart();

    BadBlockMgr::BB_SCHEME_PARAMS params{};
    params.dev_blocks = 2048;
    params.img_blocks = 2048;
    params.pages_per_block = 64;
    params.blk_bad_max = 40;
    params.main_words = 2048;
    params.spare_words = 128;
    params.api_p = &host();
    params.bus_width = 8;
    ptrdiff_t largest = 0;
    for (int k = 0; k < BadBlockMgr::iNumBBQEntries; ++k) {
        uint32_t id = 0;
        void* answer = nullptr;
        // The query function writes its answer through a void pointer, so the id arrives as a
        // pointer value and is narrowed back to 32 bits. Here it only labels the trace.
        BadBlockMgr::BBQ_Ptrs[k](BadBlockMgr::BBQ_UNIQUE_ID, &answer);
        id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(answer));
        SCOPED_TRACE("scheme " + std::to_string(id));
        try {
            BadBlockMgr* scheme = nullptr;
            BadBlockMgr::BBSchemeContruct(BadBlockMgr::BBQ_Ptrs[k], &params, &scheme);
            if (scheme) {
                // Measured before DeleteObj, which gives the space back. Taking the maximum is
                // enough because one scheme at a time sits above the hardware object.
                largest = std::max(largest, static_cast<char*>(PoolStart()) - static_cast<char*>(hw_end));
                scheme->DeleteObj();
            }
        } catch (const sim::HostException& e) {
            // A scheme may refuse the bare set-up; the pool must not.
            EXPECT_NE(e.code, 31u) << e.describe();
        }
        // Checked after a refused construction as well. A scheme that left bytes behind would
        // shift the starting point of the next one and spoil its measurement.
        EXPECT_EQ(PoolStart(), hw_end);
    }
    hw->DeleteObj();
    const ptrdiff_t engine_bytes = static_cast<char*>(engine_end) - static_cast<char*>(PoolAtSetUp());
    const ptrdiff_t hw_bytes = static_cast<char*>(hw_end) - static_cast<char*>(engine_end);
    RecordProperty("engine_bytes", static_cast<int>(engine_bytes));
    RecordProperty("hardware_object_bytes", static_cast<int>(hw_bytes));
    RecordProperty("largest_scheme_bytes", static_cast<int>(largest));
    EXPECT_EQ(static_cast<size_t>(engine_bytes) >= sizeof(StdNand_MT29FOTP), true);
    // The worst case is one engine, one hardware object and the largest scheme, which together
    // must stay within kPoolBytes.
    EXPECT_LE(engine_bytes + hw_bytes + largest, static_cast<ptrdiff_t>(LM_Phapi::kPoolBytes));
}

TEST_F(ObjectTest, TheObsoleteFormTakesTheListedAdaptersFixedPins)
{
    DEVPARMS parms = device::_parms;
    parms.adapter_id = 0x0301;
    StdNandParams old = OldRecord();
    // Built on the stack rather than through CreateObj, so it takes nothing from the pool and the
    // pool check at the end still holds while it is alive.
    ProbeNand listed(&parms, device::_pins.data(), nullptr, &old, false);
    // In the order of Pins(): CE is 8, WE 166, OE 167, ALE 165, CLE 164 and SE 169.
    EXPECT_EQ(listed.Pins(), (std::vector<uint32_t>{8, 166, 167, 165, 164, 169}));

    // Any other adapter is refused, through the host once it is known.
    parms.adapter_id = device::_parms.adapter_id;
    // With no host registered the refusal can only show as a null result and a debug line. This
    // call therefore has to come before RegisterHost, after which the same call raises 552.
    EXPECT_EQ(StdNand::CreateObj(&parms, device::_pins.data(), nullptr, &old, false), nullptr);
    EXPECT_NE(sim::debug_text().find("Obsolete ctor used; please use Parameterset with Pins"), std::string::npos);
    RegisterHost();
    auto e = Raises([&] { StdNand::CreateObj(&parms, device::_pins.data(), nullptr, &old, false); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 552u);
    EXPECT_EQ(e->message, "Obsolete ctor used; please use Parameterset with Pins");
    // Neither the null result nor the raised refusal may leave a half-built object in the pool.
    EXPECT_EQ(PoolStart(), PoolAtSetUp());
}

TEST_F(ObjectTest, TheK381AdapterNeedsItsSelectPinOnA9)
{
    RegisterHost();
    DEVPARMS parms = device::_parms;
    parms.adapter_id = StdNand::kAdapterK381;
    StdNandParamsPins nand = device::alg_params;
    // Captures by reference, so the second call sees the pin_se value that is changed between the
    // two.
    auto create = [&] {
        return StdNand_MT29FOTP::CreateObj(&parms, device::_pins.data(), device::IntTovSectorGroups.data(), &nand,
                                           &device::nandotp_info, nullptr, nullptr,
                                           AlgorithmTypes::ALGO_TYPE_FLASH_PAGED, 0, 0, 0, 0, 0, false);
    };
    auto e = Raises([&] { create(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 552u);
    EXPECT_EQ(e->message, "m_pinSE must be A9 on adapter K381");

    nand.pin_se = PIN_A9;
    StdNand_MT29FOTP* alg = nullptr;
    EXPECT_FALSE(Raises([&] { alg = create(); }));
    ASSERT_NE(alg, nullptr);
    OLAlgorithm::AlgorithmDestruct(static_cast<FlashAlg*>(alg));
    EXPECT_EQ(PoolStart(), PoolAtSetUp());
}

TEST_F(ObjectTest, MarkDefaultsComeFromTheFirstFlagWord)
{
    struct Case {
        uint32_t reserved1;
        uint8_t width;
        bool eight_bit_mark;
        uint32_t offset;
        uint16_t mask;
    };
    // With 0x8000 set, the low bits give the offset: 0x8003 yields 3 at either width. Without it
    // the offset falls back to 5 for width 8, and for width 16 to 2 or 0 depending on
    // eight_bit_mark. The mask follows the width alone, 0xFF00 for 8 and 0x0000 for 16.
    const Case cases[] = {
        {0x8000, 8, false, 0, 0xFF00},  {0x8003, 8, false, 3, 0xFF00}, {0x8003, 16, false, 3, 0x0000},
        {0x0000, 8, false, 5, 0xFF00},  {0x0000, 16, true, 2, 0x0000}, {0x0000, 16, false, 0, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reserved1);
        DEVPARMS parms = device::_parms;
        parms.reserved1 = c.reserved1;
        parms.data_width = c.width;
        StdNandParamsPins nand = device::alg_params;
        // The constructor derives both values, so the flag word and width must be in parms before
        // this point.
        ProbeNand probe(&parms, device::_pins.data(), device::IntTovSectorGroups.data(), &nand, nullptr, nullptr,
                        nullptr, AlgorithmTypes::ALGO_TYPE_FLASH_PAGED, 0, 0, 0, 0, 0, c.eight_bit_mark);
        EXPECT_EQ(probe.MarkOffset(), c.offset);
        EXPECT_EQ(probe.MarkCompareMask(), c.mask);
    }
}

TEST_F(ObjectTest, WithSocketsSwitchedOffAReportAlwaysLetsTheJobGoOn)
{
    StdNand* e = StartJob();
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    // With every socket still on, the refusing host's answer counts and the call returns 0.
    EXPECT_EQ(e->MisCompare(AlgorithmTypes::PROGRAM, 0x1, 0x5, 0), 0);
    EXPECT_TRUE(e->SetDutsState(0x1));
    EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0x1);
    // The sockets that drop out are switched from index 3 down to 1. Index 0 stays on and gets no
    // call.
    EXPECT_EQ(host().CallsOf("SocketStateSet"),
              (std::vector<sim::HostCall>{{"SocketStateSet", {3, 4}}, {"SocketStateSet", {2, 4}},
                                          {"SocketStateSet", {1, 4}}}));
    // The same report under the same refusing policy now returns 1, because three sockets are off.
    EXPECT_EQ(e->MisCompare(AlgorithmTypes::PROGRAM, 0x1, 0x5, 0), 1);
    // Without a failing socket nothing is reported.
    EXPECT_EQ(e->MisCompare(AlgorithmTypes::PROGRAM, 0x0, 0x5, 0), 1);
    // The two calls with mask 0x1 were recorded, the one with mask 0x0 was not.
    EXPECT_EQ(host().MisCompares().size(), 2u);
    // Eight sockets are asked for but four exist, so the active mask reads back as 0xF.
    EXPECT_TRUE(e->SetDutsState(0xFF));
    EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0xF);
    // With the sockets back on, an empty mask returns 0 again, so the 1 above came from the
    // switched-off state and not from the mask.
    EXPECT_EQ(e->MisCompare(AlgorithmTypes::PROGRAM, 0x0, 0x5, 0), 0);
    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
    Finish();
}
