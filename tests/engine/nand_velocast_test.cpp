// NANDHardwareAPI's Velocast mass-storage path on the simulated Velocast
// FPGA: loads of the host's image stream into the page RAM, the host's
// stream requests, the page-RAM copy, and state-machine operations started
// on pages in the page RAM.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "support/AcceleratedFixture.h"
#include "support/RandomBytes.h"
#include "support/TestData.h"
#include "platform/SimAddresses.h"
#include "platform/bus/ViolationLog.h"

namespace {
constexpr uint32_t kPageRam = 0x8000; // offset of the Velocast page RAM in the FPGA RAM
constexpr uint32_t kRamSize = 0x4800;
constexpr uint32_t kUnitsField = 0x3Fu << 24;
} // namespace

class VelocastTest : public AcceleratedTest {
protected:
    sim::Register& MsCtrl() { return fpga().mass_storage(sim::kMassStorageCtrl); }
    const uint8_t* PageRam() { return fpga().ram().bytes() + kPageRam; }
    uint8_t PageRamByte(uint32_t address) { return PageRam()[address % kRamSize]; }
    uint32_t Ask(uint32_t request, uint32_t& state, uint64_t& position)
    {
        return host().MassStorageCtrl(request, &state, &position, 0);
    }
};

// The host's stream requests and the engine's loads, by byte position.
TEST_F(VelocastTest, StreamLoadsCopyTheImageByPosition)
{
    Use(0xF117, 1);
    NANDHardwareAPI* api = Accelerated();
    const auto image = RandomBytes(0x40000, 3);
    host().SetImage(image);
    uint32_t state = 9;
    uint64_t position = 0;
    EXPECT_EQ(Ask(1, state, position), 0u) << "no stream before a kind-4 window";
    EXPECT_EQ(state, 0u);

    host().MakeWindow(0, 0x40000, 0, 2, IMG_KIND_VELOCAST);
    EXPECT_EQ(Ask(1, state, position), 1u);
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(position, ~uint64_t(0)) << "nothing preloaded yet";

    // A seek preloads 16 units into the first half.
    position = 0x1000;
    EXPECT_EQ(Ask(3, state, position), 1u);
    api->SD_MassStorageWaitDone();
    EXPECT_EQ(api->VC_MassStorageGetCurrentBRAMBuffer(), 0);
    EXPECT_EQ(0, std::memcmp(PageRam(), image.data() + 0x1000, 0x2000));
    position = 0;
    Ask(1, state, position);
    EXPECT_EQ(position, 0x1000u);

    // Loads in wrap mode go to the page-RAM address and on round the ring.
    api->VC_MassStorageSetAddrWrapMode(1);
    api->VC_MassStorageSetBRAMAddr(0x4000);
    EXPECT_EQ(fpga().page_d(0x250).value(), 0x8000u);
    api->SD_MassStorageLoad(1);
    EXPECT_EQ(MsCtrl().value() & kUnitsField, 0u);
    api->SD_MassStorageWaitDone();
    api->SD_MassStorageLoad(16);
    EXPECT_EQ(MsCtrl().value() & kUnitsField, 15u << 24);
    api->SD_MassStorageWaitDone();
    for (uint32_t i = 0; i < 17 * 512; i += 97)
        ASSERT_EQ(PageRamByte(0x4000 + i), image[0x3000 + i]) << "stream byte " << i;
    EXPECT_EQ(programmer().mass_storage.UnitsLoaded(), 17u);
    Ask(1, state, position);
    EXPECT_EQ(position, ~uint64_t(0)) << "the preload is used up";
    api->SD_MassStorageLoad(64);
    EXPECT_EQ(MsCtrl().value() & kUnitsField, 63u << 24);
    api->SD_MassStorageWaitDone();

    // The next preload (16 units, as the pass leaves it) fills the other
    // half; a seek past the image fails.
    api->SD_MassStorageSetNumPages(16);
    position = 0;
    EXPECT_EQ(Ask(3, state, position), 1u);
    api->SD_MassStorageWaitDone();
    EXPECT_EQ(api->VC_MassStorageGetCurrentBRAMBuffer(), 1);
    EXPECT_EQ(0, std::memcmp(PageRam() + 0x2000, image.data(), 0x2000));
    position = 0x40001;
    EXPECT_EQ(Ask(3, state, position), 0u);
    position = 0x12345;
    EXPECT_EQ(Ask(2, state, position), 1u);
    EXPECT_EQ(programmer().mass_storage.Reports(), std::vector<uint64_t>{0x12345});

    api->VC_Reset();
    EXPECT_EQ(MsCtrl().value() & (1u << 23), 0u);
    EXPECT_EQ(MsCtrl().value() & kUnitsField, 15u << 24);
    EXPECT_EQ(fpga().page_d(0x94).value(), 0u);
    EXPECT_TRUE(sim::violations().empty()) << sim::violations().text();
}

TEST_F(VelocastTest, ABusyOrFailedEngineRaises)
{
    Use(0xF117, 1);
    NANDHardwareAPI* api = Accelerated();
    programmer().mass_storage.SetStuckBusy(true);
    const uint64_t reads = MsCtrl().reads();
    auto e = Raises([&] { api->SD_MassStorageWaitDone(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_FALSE(e->has_message);
    EXPECT_EQ(MsCtrl().reads() - reads, 750001u) << "one read and 750,000 further polls";
    e = Raises([&] { api->SD_MassStorageLoad(4); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_FALSE(e->has_message);
    e = Raises([&] { api->VC_MassStorageSetBRAMAddr(0x200); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "SM_BUSY\n");
    programmer().mass_storage.SetStuckBusy(false);

    for (uint32_t bit : {11u, 12u, 13u}) {
        programmer().mass_storage.SetErrorBits(1u << bit);
        e = Raises([&] { api->SD_MassStorageWaitDone(); });
        ASSERT_TRUE(e) << "bit " << bit;
        EXPECT_EQ(e->code, 553u);
    }
    programmer().mass_storage.SetErrorBits(0);

    // An address register that does not read back.
    fpga().page_d(0x250).set_fixed_mask(0xFFFFFFFFu);
    e = Raises([&] { api->VC_MassStorageSetBRAMAddr(0x200); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "i=000\n");
    fpga().page_d(0x250).set_fixed_mask(0);
}

TEST_F(VelocastTest, PageRamCopyWrapsAndChecksAlignment)
{
    Use(0xF117, 1);
    NANDHardwareAPI* api = Accelerated();
    uint8_t* ram = fpga().ram().bytes() + kPageRam;
    for (uint32_t i = 0; i < 8; ++i) {
        ram[kRamSize - 8 + i] = static_cast<uint8_t>(0xE0 + i);
        ram[i] = static_cast<uint8_t>(0x10 + i);
    }
    uint8_t out[16] = {};
    api->VC_CopyBRAMBuffer(out, 16, kRamSize - 8, true);
    const uint8_t expected[16] = {0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7,
                                  0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    EXPECT_EQ(0, std::memcmp(out, expected, 16));
    EXPECT_EQ(fpga().mass_storage(0xFA800228u).value(), 16u);
    EXPECT_EQ(fpga().mass_storage(0xFA800240u).value(), 16u);
    api->VC_CopyBRAMBuffer(out, 8, 2 * kRamSize + 4, false);
    EXPECT_EQ(out[0], 0x14) << "addresses are taken modulo the page RAM";

    auto e = Raises([&] { api->VC_CopyBRAMBuffer(out, 6, 0, false); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->message, "assert failed: (nBytes%4)==0");
    e = Raises([&] { api->VC_CopyBRAMBuffer(out, 8, 2, false); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "assert failed: (byte_addr%4)==0");
}

// The state machine programs and compares a page straight from the page RAM,
// across the end of the ring.
TEST_F(VelocastTest, StartOpRunsThePageFromThePageRam)
{
    Use(0xF117, 1);
    NANDHardwareAPI* api = Accelerated();
    const auto data = TestPattern(PageBytes(), 0x3D);
    const uint32_t start = kRamSize - 0x100;
    uint8_t* ram = fpga().ram().bytes() + kPageRam;
    for (uint32_t i = 0; i < PageBytes(); ++i)
        ram[(start + i) % kRamSize] = data[i];
    uint32_t addr[5];
    AddressWords({2, 5, 8, 9}, 7, addr);
    api->SM_SetSwitchMask(2, 0);
    api->SM_SetNandAddr(addr, false);
    api->VC_StartOp(AlgorithmTypes::PROGRAM, PageBytes(), kRamSize + start, true, true, false);
    EXPECT_EQ(fpga().page_d(0xB0).value(), start);
    EXPECT_EQ(fpga().page_d(0x88).value(), PageBytes());
    EXPECT_EQ(fpga().mass_storage(0xFA800228u).value(), PageBytes());
    auto e = Raises([&] { api->VC_StartOp(AlgorithmTypes::VERIFY, PageBytes(), 0, true, false, true); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->message, "VC_StartOp: SM is busy!");
    EXPECT_EQ(api->SM_VerData_GetResult(), 0);
    const std::array<uint32_t, 4> blocks = {2, 5, 8, 9};
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(device(s).ArrayPage(blocks[s], 7), data) << "socket index " << s;

    device(0).FlipBits(2, 7, 3, 0x01, 1);
    api->SM_SetNandAddr(addr, true);
    api->VC_StartOp(AlgorithmTypes::VERIFY, PageBytes(), start, true, false, true);
    EXPECT_EQ(fpga().page_d(0x88).value(), 0x20000000u | PageBytes());
    EXPECT_EQ(api->SM_VerData_GetResult(), 0x1);
    api->VC_StartOp(AlgorithmTypes::VERIFY, PageBytes(), start, true, false, false);
    EXPECT_EQ(api->SM_VerData_GetResult(), 0);

    // Any other operation only sets the registers.
    api->VC_StartOp(AlgorithmTypes::READ, 100, kRamSize + 0x100, true, false, false);
    EXPECT_EQ(fpga().page_d(0xB0).value(), 0x100u);
    EXPECT_FALSE(programmer().state_machine.Running());
    api->SM_ResetSwitchMask();
    EXPECT_TRUE(sim::violations().empty()) << sim::violations().text();
}

// The stream engine delivers a load while it is busy: a page started on
// bytes of a load not yet done would go out half loaded. Waiting first is
// the engine's part; a page elsewhere in the page RAM may start at once.
TEST_F(VelocastTest, APageStartedOnBytesStillLoadingIsAViolation)
{
    Use(0xF117, 1);
    NANDHardwareAPI* api = Accelerated();
    const auto image = RandomBytes(0x10000, 5);
    host().SetImage(image);
    host().MakeWindow(0, 0x10000, 0, 1, IMG_KIND_VELOCAST);
    uint32_t addr[5];
    AddressWords({2, 5, 8, 9}, 7, addr);
    api->VC_MassStorageSetAddrWrapMode(1);
    api->VC_MassStorageSetBRAMAddr(0x1000);
    api->SM_SetSwitchMask(2, 0);
    api->SM_SetNandAddr(addr, false);
    const struct {
        uint32_t start; // page-RAM address of the page
        bool wait;      // the load waited for before the start
        bool violation;
    } cases[] = {{0x1000, false, true}, {0x0800, false, true}, {0x3000, false, false}, {0x1000, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.start << (c.wait ? " after the wait" : ""));
        api->VC_MassStorageSetBRAMAddr(0x1000);
        api->SD_MassStorageLoad(4); // 0x1000 to 0x17FF
        if (c.wait)
            api->SD_MassStorageWaitDone();
        api->VC_StartOp(AlgorithmTypes::VERIFY, PageBytes(), c.start, true, false, false);
        EXPECT_EQ(sim::violations().contains("that a mass-storage load is still delivering"), c.violation)
            << sim::violations().text();
        AcceptViolations();
        api->SM_VerData_GetResult();
        api->SD_MassStorageWaitDone();
    }
    api->SM_ResetSwitchMask();
    api->VC_Reset();
}

TEST_F(VelocastTest, SixteenBitBusHalvesThePageRamStart)
{
    UseSixteenBit(0xF117, 1);
    NANDHardwareAPI* api = Accelerated();
    api->VC_StartOp(AlgorithmTypes::READ, 1088, kRamSize + 0x100, true, true, false);
    EXPECT_EQ(fpga().page_d(0xB0).value(), 0x80u);
    EXPECT_EQ(fpga().mass_storage(0xFA800240u).value(), 2176u) << "twice the word count";
}

// On a Velocast FPGA the page buffers lie in the page RAM and the machine
// takes a page's start from the page-RAM start register, whatever the
// revision; an FPGA of revision 0 is programmed from the right half too.
TEST_F(VelocastTest, BufferBOfAVelocastFpgaIsTheSecondHalf)
{
    for (uint8_t revision : {uint8_t(0), uint8_t(2)}) {
        SCOPED_TRACE(int(revision));
        Use(0xF117, revision);
        NANDHardwareAPI* api = Accelerated();
        const auto data = TestPattern(PageBytes(), static_cast<uint8_t>(0x60 + revision));
        fpga().page_d(0xB0).set(0x123);
        uint32_t addr[5];
        AddressWords({6, 6, 6, 6}, 2, addr);
        api->SM_SetSwitchMask(2, 1);
        api->SM_SetNandAddr(addr, true);
        api->CopyData2BRAM(data.data(), true, PageBytes());
        EXPECT_EQ(0, std::memcmp(PageRam() + 0x2400, data.data(), PageBytes()));
        api->SM_DataWriteBuff8(PageBytes(), true);
        EXPECT_EQ(fpga().page_d(0xB0).value(), 0x2400u);
        EXPECT_EQ(api->SM_ProgData_GetResult(), 0);
        api->SM_ResetSwitchMask();
        EXPECT_EQ(device(1).ArrayPage(6, 2), data);
        DeleteHardwareApi();
    }
}
