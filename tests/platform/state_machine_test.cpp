// The simulated FPGA's page state machine at register level, and the host's
// stream windows and generated images.
#include <gtest/gtest.h>

#include <cstring>

#include "support/AcceleratedFixture.h"
#include "support/TestData.h"
#include "platform/SimAddresses.h"
#include "platform/bus/ViolationLog.h"

class StateMachinePlatformTest : public AcceleratedTest {};

TEST_F(StateMachinePlatformTest, OnlyAcceleratedFpgasRunIt)
{
    // A standard FPGA: the registers are storage and a start is refused.
    fpga().page_d(0x94).set(0x08000000);
    fpga().page_d(0x84).set(0x305);
    Reg32(sim::kPageD + 0x80).write(0x100);
    EXPECT_TRUE(sim::violations().contains("has no page state machine")) << sim::violations().text();
    EXPECT_EQ(Reg32(sim::kPageD + 0x80).read() & 0x1, 0u);
    AcceptViolations();

    // An accelerated FPGA with no bus width configured.
    Use(0xF110, 6);
    fpga().page_d(0x94).set(0x08000000);
    Reg32(sim::kPageD + 0x80).write(0x200);
    EXPECT_TRUE(sim::violations().contains("no bus width")) << sim::violations().text();
    AcceptViolations();
}

// On a 16-bit bus a page buffer holds each bus word high byte first, as the
// programmer's processor stores it.
TEST_F(StateMachinePlatformTest, SixteenBitPagesKeepTheirWordOrder)
{
    UseSixteenBit(0xF116, 0);
    NANDHardwareAPI* api = Accelerated();
    const auto bytes = TestPattern(PageBytes(), 0x29);
    ASSERT_EQ(SmProgram({1, 1, 1, 1}, 0, bytes), 0);
    EXPECT_EQ(device(2).ArrayPage(1, 0), bytes);

    // The CPU reads the same words back.
    std::vector<uint16_t> words(geometry().PageWords());
    for (size_t w = 0; w < words.size(); ++w)
        words[w] = static_cast<uint16_t>(bytes[2 * w] << 8 | bytes[2 * w + 1]);
    device(1).FlipBits(1, 0, 2 * 40, 0x81, 1); // high byte of word 40: two bits
    EXPECT_EQ(SmCompare({1, 1, 1, 1}, 0, bytes), 0x2);
    EXPECT_EQ(fpga().page_d(0xA4).value(), 2u << 8);
    EXPECT_EQ(fpga().ram().read_be32(0x6000), 40u << 16 | 2u << 4);
    api->CommandCycle(0x00);
    hw()->AddrWriteSet(0, 0, 0, 0);
    hw()->AddrWriteSet(0, 0, 0, 0);
    hw()->AddrWriteSet(64, 64, 64, 64);
    hw()->AddrWriteSet(0, 0, 0, 0);
    hw()->AddrWriteSet(0, 0, 0, 0);
    api->CommandCycle(0x30);
    while (nand().DeviceBusy(0))
        (void)Reg32(sim::kPageD + 0x84).read(); // bus accesses are the devices' clock
    Reg16(sim::kCompareMaskReg).write(0);
    EXPECT_EQ(api->DataCompareBuff16(words.data(), static_cast<uint32_t>(words.size())), 0);
    EXPECT_TRUE(sim::violations().empty()) << sim::violations().text();
}

TEST_F(StateMachinePlatformTest, StreamWindowsAndGeneratedImages)
{
    // A generated image: bytes made on demand, never held.
    host().SetImageReader(
        [](uint64_t offset, uint8_t* out, size_t n) {
            for (size_t i = 0; i < n; ++i)
                out[i] = static_cast<uint8_t>((offset + i) * 7 >> 3);
        },
        uint64_t(3) << 30);
    EXPECT_EQ(host().ImageSize(), uint64_t(3) << 30);
    uint8_t buf[8];
    EXPECT_EQ(host().ImageBufGet((uint64_t(3) << 30) - 4, buf, 8), 4u);
    EXPECT_EQ(buf[0], static_cast<uint8_t>(((uint64_t(3) << 30) - 4) * 7 >> 3));
    ImagePageInfo w = host().MakeWindow(1000, 64, 0, 1);
    EXPECT_EQ(w.beg_data_p[5], static_cast<uint8_t>(1005 * 7 >> 3));

    // A stream window spans a buffer of its length without its data, and
    // opens the stream.
    EXPECT_FALSE(host().StreamOpen());
    ImagePageInfo s = host().MakeWindow(0, 0x40000000u, 0, 2048, IMG_KIND_VELOCAST);
    ASSERT_NE(s.beg_data_p, nullptr);
    EXPECT_EQ(s.end_data_p - s.beg_data_p, 0x3FFFFFFF);
    EXPECT_EQ(s.beg_data_p[0x3FFFFFFF], 0);
    EXPECT_TRUE(host().StreamOpen());
    host().ClearWindows();
}
