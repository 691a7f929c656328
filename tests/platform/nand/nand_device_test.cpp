/*
 * Drives simulated NAND devices, mostly one at a time, and checks the status bytes, page data,
 * violation log and cycle trace that come back. The Rig helper turns reads, programs and erases
 * into command, address and data cycles, moving a shared clock on before each one because busy
 * time is counted on it. Tests compare two routes to the same pages: bus cycles, and direct calls
 * such as SetArrayPage and ArrayPage that need no cycles. Each test that uses the rig builds its
 * own, so no device state carries over.
 */
#include <gtest/gtest.h>

#include "support/TestData.h"

#include <numeric>

#include "platform/nand/NandDevice.h"

using sim::AccessClock;
using sim::NandCycle;
using sim::NandDevice;
using sim::NandGeometry;
using sim::PageStore;

namespace {

// One powered, selected device on a clock that advances once per cycle, as
// the FPGA advances it once per bus access.
struct Rig {
    // The order matters: cycles on an unpowered or deselected device are logged as violations, and
    // so are commands such as 0x90 before the first reset. The final advance skips the whole reset
    // time without polling, so a test starts on an idle device.
    explicit Rig(NandGeometry g = NandGeometry::Standard(32)) : dev(0, g, store, clock)
    {
        dev.SetPowered(true);
        dev.SetSelected(true);
        Cmd(0xFF); // a device takes nothing else before its first reset
        clock.Advance(dev.Timing().reset);
    }
    void Cmd(uint8_t c) { clock.Advance(); dev.CommandLatch(c); }
    void Addr(std::initializer_list<uint8_t> bytes)
    {
        for (auto b : bytes) {
            clock.Advance();
            dev.AddressLatch(b);
        }
    }
    void Din(uint16_t v) { clock.Advance(); dev.DataIn(v); }
    uint16_t Dout() { clock.Advance(); return dev.DataOut(); }
    // Column then row cycles of the standard address style.
    void Address(uint32_t column, uint32_t row)
    {
        // Low bytes go first, two for the column and three for the row. Block 5, page 7 at column
        // 2048 is row 5 * 64 + 7 = 327 = 0x147, so the cycles are 00 08 47 01 00.
        Addr({uint8_t(column), uint8_t(column >> 8), uint8_t(row), uint8_t(row >> 8), uint8_t(row >> 16)});
    }
    // Status polls until ready; returns the number of busy polls seen.
    int WaitReady(int limit = 1000)
    {
        // The device stays in status mode afterwards, so the caller's next Dout() returns the
        // status byte again; to get page data, 0x00 must be sent first. Bit 0x40 is the ready bit.
        // A result of 0 means the first poll was already ready, and -1 that all polls up to the
        // limit saw busy.
        Cmd(0x70);
        for (int n = 0; n < limit; ++n)
            if (Dout() & 0x40)
                return n;
        return -1;
    }
    uint32_t Row(uint32_t block, uint32_t page) const { return block * dev.Geometry().pages_per_block + page; }
    void ReadSetup(uint32_t block, uint32_t page, uint32_t column = 0)
    {
        Cmd(0x00);
        Address(column, Row(block, page));
        Cmd(0x30);
        WaitReady();
        Cmd(0x00);
    }
    std::vector<uint8_t> ReadPage(uint32_t block, uint32_t page)
    {
        ReadSetup(block, page);
        std::vector<uint8_t> out(dev.Geometry().PageBytes());
        for (auto& b : out)
            b = static_cast<uint8_t>(Dout());
        return out;
    }
    // Returns the status read after the program has finished: 0xE0 for success, 0xE1 when the fail
    // bit 0x01 is set, 0x60 when the device is write-protected. Data may be shorter than the page;
    // bytes not sent keep their stored value.
    uint8_t Program(uint32_t block, uint32_t page, const std::vector<uint8_t>& data, uint32_t column = 0)
    {
        Cmd(0x80);
        Address(column, Row(block, page));
        for (auto b : data)
            Din(b);
        Cmd(0x10);
        WaitReady();
        return static_cast<uint8_t>(Dout());
    }
    uint8_t Erase(uint32_t block)
    {
        // An erase takes row cycles only, with no column; the row of page 0 names the block.
        const uint32_t row = Row(block, 0);
        Cmd(0x60);
        Addr({uint8_t(row), uint8_t(row >> 8), uint8_t(row >> 16)});
        Cmd(0xD0);
        WaitReady();
        return static_cast<uint8_t>(Dout());
    }
    void SetFeature(uint8_t p1)
    {
        Cmd(0xEF);
        Addr({0x90});
        // The feature takes four parameter bytes, and only the first carries settings here. Each
        // call replaces the earlier value, so 0x08 after 0x01 also ends OTP mode.
        for (uint8_t b : {p1, uint8_t(0), uint8_t(0), uint8_t(0)})
            Din(b);
    }

    // Clock and store are declared before the device because it is built on both. Members are
    // destroyed in reverse order, so the device goes first and can still release its pages to the
    // store.
    AccessClock clock;
    PageStore store;
    NandDevice dev;
};


} // namespace

TEST(NandDevice, ResetReadIdAndStatusSeeBusyThenReady)
{
    Rig r;
    r.dev.SetIdBytes({0x2C, 0xAA, 0x90, 0x15});
    r.Cmd(0xFF);
    EXPECT_GT(r.WaitReady(), 0) << "a reset poll must see busy first";
    EXPECT_EQ(r.Dout(), 0xE0);
    r.Cmd(0x90);
    r.Addr({0x00});
    EXPECT_EQ(r.Dout(), 0x2C);
    EXPECT_EQ(r.Dout(), 0xAA);
    EXPECT_EQ(r.Dout(), 0x90);
    EXPECT_EQ(r.Dout(), 0x15);
    EXPECT_TRUE(r.dev.Violations().empty());
}

TEST(NandDevice, ProgramOnlyClearsBitsAndEraseRestoresTheBlock)
{
    Rig r;
    const uint32_t bytes = r.dev.Geometry().PageBytes();
    auto data = TestPattern(bytes, 3);
    EXPECT_EQ(r.Program(5, 7, data), 0xE0);
    EXPECT_EQ(r.dev.ArrayPage(5, 7), data);
    EXPECT_EQ(r.ReadPage(5, 7), data);

    // A second program ANDs into the page.
    std::vector<uint8_t> second(bytes, 0x0F);
    EXPECT_EQ(r.Program(5, 7, second), 0xE0);
    // Programming can turn 1 bits into 0 but not back: a stored 0xA5 programmed with 0x0F becomes
    // 0x05.
    for (uint32_t i = 0; i < bytes; ++i)
        ASSERT_EQ(r.dev.ArrayPage(5, 7)[i], data[i] & 0x0F) << i;

    // Partial program from a column leaves the rest as it was.
    EXPECT_EQ(r.Program(5, 8, {0x12, 0x34}, 2048), 0xE0);
    auto page = r.dev.ArrayPage(5, 8);
    EXPECT_EQ(page[2048], 0x12);
    EXPECT_EQ(page[2049], 0x34);
    EXPECT_EQ(std::count(page.begin(), page.end(), 0xFF), bytes - 2);

    EXPECT_EQ(r.Erase(5), 0xE0);
    EXPECT_TRUE(r.dev.PageErased(5, 7));
    EXPECT_TRUE(r.dev.PageErased(5, 8));
    EXPECT_EQ(r.ReadPage(5, 7), std::vector<uint8_t>(bytes, 0xFF));
    EXPECT_TRUE(r.dev.Violations().empty());
}

TEST(NandDevice, ReadFromColumnResumesAfterStatusAndRereadsWithoutAddress)
{
    Rig r;
    auto data = TestPattern(r.dev.Geometry().PageBytes(), 9);
    r.dev.SetArrayPage(2, 0, data);
    r.ReadSetup(2, 0, 2048); // 00 addr 30, status polls, 00 resumes
    EXPECT_EQ(r.Dout(), data[2048]);
    EXPECT_EQ(r.Dout(), data[2049]);
    r.Cmd(0x70);
    EXPECT_EQ(r.Dout(), 0xE0);
    r.Cmd(0x00); // back to data output where it left off
    EXPECT_EQ(r.Dout(), data[2050]);
    // 00 30 with no address reads the last page again, from its column.
    r.Cmd(0x00);
    r.Cmd(0x30);
    r.WaitReady();
    r.Cmd(0x00);
    EXPECT_EQ(r.Dout(), data[2048]);
    // A read set-up without its confirm is dropped quietly by the next command.
    r.Cmd(0x00);
    r.Address(0, r.Row(3, 0));
    r.Cmd(0x70);
    EXPECT_EQ(r.Dout(), 0xE0);
    EXPECT_TRUE(r.dev.Violations().empty());
}

TEST(NandDevice, ProtocolViolationsAreLogged)
{
    struct Case {
        const char* name;
        std::function<void(Rig&)> run;
        const char* expected;
    } cases[] = {
        {"short read address", [](Rig& r) { r.Cmd(0x00); r.Addr({0, 0, 0}); r.Cmd(0x30); }, "after 3 address cycles, expected 5"},
        {"long erase address", [](Rig& r) { r.Cmd(0x60); r.Addr({0, 0, 0, 0}); }, "beyond the 3"},
        {"data without program", [](Rig& r) { r.Din(0x55); }, "without a program command"},
        {"program confirm alone", [](Rig& r) { r.Cmd(0x10); }, "0x10 without a program command"},
        {"read while busy", [](Rig& r) { r.Cmd(0x00); r.Address(0, 0); r.Cmd(0x30); r.Dout(); }, "data-out cycle while busy"},
        {"command while busy", [](Rig& r) { r.Cmd(0xFF); r.Cmd(0x90); }, "command 0x90 while busy"},
        {"address without command", [](Rig& r) { r.Addr({1}); }, "without a command"},
        {"unfinished program", [](Rig& r) { r.Cmd(0x80); r.Address(0, 0); r.Din(1); r.Cmd(0x70); }, "unfinished"},
        {"row beyond device", [](Rig& r) { r.Cmd(0x00); r.Address(0, 32 * 64); r.Cmd(0x30); }, "beyond the device"},
        {"unpowered", [](Rig& r) { r.dev.SetPowered(false); r.Cmd(0xFF); }, "while unpowered"},
        {"no reset after power-on",
         [](Rig& r) {
             r.dev.SetPowered(false);
             r.dev.SetPowered(true);
             r.WaitReady(); // status polls are taken
             r.Cmd(0x90);
         },
         "command 0x90 before the first reset after power-on"},
        {"not selected", [](Rig& r) { r.dev.SetSelected(false); r.Dout(); }, "chip enable is high"},
        {"unknown command", [](Rig& r) { r.Cmd(0x31); }, "unknown command 0x31"},
    };
    for (auto& c : cases) {
        Rig r;
        c.run(r);
        // Exactly one entry is required, so a mistake must not set off follow-on messages. The
        // assertion also ends the test before element 0 of an empty log is read.
        ASSERT_EQ(r.dev.Violations().size(), 1u) << c.name;
        EXPECT_NE(r.dev.Violations()[0].find(c.expected), std::string::npos) << c.name << ": " << r.dev.Violations()[0];
    }
}

TEST(NandDevice, FactoryBadBlockCarriesMarkAndRefusesErase)
{
    Rig r;
    r.dev.AddFactoryBadBlock(4);
    EXPECT_EQ(r.ReadPage(4, 0)[2048], 0x00);
    EXPECT_EQ(r.dev.ArrayPage(4, 1)[0], 0x00);
    EXPECT_TRUE(r.dev.PageErased(4, 2));
    EXPECT_EQ(r.Erase(4), 0xE1);
    EXPECT_EQ(r.dev.ArrayPage(4, 0)[2048], 0x00) << "a failed erase keeps the mark";
    r.dev.SetFactoryBadErasable(true);
    EXPECT_EQ(r.Erase(4), 0xE0);
    EXPECT_TRUE(r.dev.PageErased(4, 0));
}

TEST(NandDevice, InjectedProgramAndEraseFailuresAndWriteProtection)
{
    Rig r;
    const auto data = TestPattern(r.dev.Geometry().PageBytes(), 1);
    // The last argument limits the fault to one program. The failed attempt leaves the page
    // erased, so the retry below stores the data unchanged.
    r.dev.FailProgram(3, 2, 1);
    EXPECT_EQ(r.Program(3, 2, data), 0xE1);
    EXPECT_TRUE(r.dev.PageErased(3, 2));
    EXPECT_EQ(r.Program(3, 2, data), 0xE0) << "the fault was for one program";

    r.dev.FailErase(3);
    EXPECT_EQ(r.Erase(3), 0xE1);
    EXPECT_EQ(r.Erase(3), 0xE1);
    EXPECT_EQ(r.dev.ArrayPage(3, 2), data);

    r.dev.SetWriteProtected(true);
    // Under write protection bit 0x80 of the status is clear, so 0xE0 becomes 0x60. The fail bit
    // stays clear too, so only the missing 0x80 tells the caller that nothing was written.
    EXPECT_EQ(r.Program(6, 0, data), 0x60);
    EXPECT_TRUE(r.dev.PageErased(6, 0));
    EXPECT_TRUE(r.dev.Violations().empty());
}

TEST(NandDevice, StuckBusyNeverGetsReady)
{
    Rig r;
    r.dev.SetStuckBusy(true);
    r.Cmd(0xFF);
    EXPECT_EQ(r.WaitReady(200), -1);
    EXPECT_EQ(r.Dout(), 0x80);
}

TEST(NandDevice, BitFlipsForSomeReadsOrForGood)
{
    Rig r;
    const auto data = TestPattern(r.dev.Geometry().PageBytes(), 5);
    r.dev.SetArrayPage(1, 1, data);
    r.dev.FlipBits(1, 1, 10, 0x81, 2);
    r.dev.FlipBits(1, 2, 0, 0x01);
    // The count is in page reads: reads 0 and 1 return byte 10 with bits 0x81 inverted, and read 2
    // is correct again. The fault on page 2 has no count, so its erased byte reads 0xFF ^ 0x01 =
    // 0xFE each time.
    for (int n = 0; n < 3; ++n) {
        auto got = r.ReadPage(1, 1);
        EXPECT_EQ(got[10], n < 2 ? (data[10] ^ 0x81) : data[10]) << "read " << n;
        EXPECT_EQ(got[11], data[11]);
    }
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(r.ReadPage(1, 2)[0], 0xFE);
    EXPECT_EQ(r.dev.ArrayPage(1, 1), data) << "flips change what is read, not what is stored";
}

TEST(NandDevice, FeaturesAndOtpAreaThroughSetFeatures)
{
    Rig r;
    const uint32_t bytes = r.dev.Geometry().PageBytes();
    r.SetFeature(0x01);
    EXPECT_TRUE(r.dev.OtpMode());
    r.Cmd(0xEE);
    r.Addr({0x90});
    EXPECT_EQ(r.Dout(), 0x01);
    EXPECT_EQ(r.Dout(), 0x00);

    // In OTP mode block 0 page 2 + i is OTP page i; the array is untouched.
    const auto data = TestPattern(bytes, 0x40);
    EXPECT_EQ(r.Program(0, 2 + 3, data), 0xE0);
    EXPECT_EQ(r.dev.OtpPage(3), data);
    EXPECT_TRUE(r.dev.PageErased(0, 5));
    EXPECT_EQ(r.ReadPage(0, 5), data);

    // Programming page 1 protects the area; later OTP programs fail.
    EXPECT_EQ(r.Program(0, 1, {0x00}), 0xE0);
    EXPECT_TRUE(r.dev.OtpProtected());
    EXPECT_EQ(r.Program(0, 6, data), 0xE1);
    EXPECT_EQ(r.dev.OtpPage(4), std::vector<uint8_t>(bytes, 0xFF));

    // Writing 0x08 clears the OTP bit and sets on-die ECC, so page 6 of block 0 is an array page
    // again. The program that just failed on OTP page 4 now succeeds at the same address.
    r.SetFeature(0x08);
    EXPECT_FALSE(r.dev.OtpMode());
    EXPECT_TRUE(r.dev.OnDieEcc());
    EXPECT_EQ(r.Program(0, 6, data), 0xE0);
    EXPECT_EQ(r.dev.ArrayPage(0, 6), data);
    EXPECT_TRUE(r.dev.Violations().empty());
}

TEST(NandDevice, DedicatedOtpCommands)
{
    Rig r;
    const auto data = TestPattern(r.dev.Geometry().PageBytes(), 0x11);
    r.Cmd(0xA0);
    // These commands reach the OTP area without OTP mode, yet use the same page offset: row 2 is
    // OTP page 0, and row 1 is the page that protects the area.
    r.Address(0, r.Row(0, 2));
    for (auto b : data)
        r.Din(b);
    r.Cmd(0x10);
    r.WaitReady();
    EXPECT_EQ(r.Dout(), 0xE0);
    EXPECT_EQ(r.dev.OtpPage(0), data);

    r.Cmd(0xAF);
    r.Address(0, r.Row(0, 2));
    r.Cmd(0x30);
    // No status poll comes between 0x30 and the data. After an ordinary read the same cycles would
    // be logged as access while busy.
    r.Cmd(0x00);
    EXPECT_EQ(r.Dout(), data[0]) << "OTP reads complete before the engine's unseen spin ends";

    r.Cmd(0xA5);
    r.Address(0, r.Row(0, 1));
    r.Cmd(0x10);
    r.WaitReady();
    EXPECT_EQ(r.Dout(), 0xE0);
    EXPECT_TRUE(r.dev.OtpProtected());
    EXPECT_TRUE(r.dev.Violations().empty());
}

TEST(NandDevice, TraceRecordsEveryCycle)
{
    Rig r;
    r.dev.EnableTrace(true);
    r.Cmd(0x90);
    r.Addr({0x00});
    r.Dout();
    r.Dout();
    const std::vector<NandCycle> expected = {
        {NandCycle::Command, 0x90}, {NandCycle::Address, 0x00}, {NandCycle::DataOut, 0x2C}, {NandCycle::DataOut, 0xAA}};
    EXPECT_EQ(r.dev.Trace(), expected);
}

TEST(NandDevice, SixteenBitBusCarriesWords)
{
    NandGeometry g = NandGeometry::Standard(8);
    g.data_width = 16;
    g.main_words = 1024;
    g.spare_words = 32;
    Rig r(g);
    r.Cmd(0x80);
    // On this bus the column counts words, so column 1 starts at byte 2. The high byte is stored
    // first: 0xBEEF puts 0xBE in byte 2 and 0xEF in byte 3.
    r.Address(1, r.Row(2, 3));
    r.Din(0xBEEF);
    r.Din(0x1234);
    r.Cmd(0x10);
    r.WaitReady();
    auto page = r.dev.ArrayPage(2, 3);
    EXPECT_EQ(page[2], 0xBE);
    EXPECT_EQ(page[3], 0xEF);
    EXPECT_EQ(page[4], 0x12);
    r.ReadSetup(2, 3, 1);
    EXPECT_EQ(r.Dout(), 0xBEEF);
    EXPECT_EQ(r.Dout(), 0x1234);
    EXPECT_EQ(r.Dout(), 0xFFFF);
}

TEST(NandDevice, FullDevicesOnFourSocketsShareIdenticalPages)
{
    AccessClock clock;
    PageStore store;
    const NandGeometry g = NandGeometry::Standard();
    std::vector<std::unique_ptr<NandDevice>> devs;
    for (int s = 0; s < 4; ++s)
        devs.push_back(std::make_unique<NandDevice>(s, g, store, clock));
    // Every page of every device holds one of 16 contents.
    std::vector<std::vector<uint8_t>> contents;
    for (int k = 0; k < 16; ++k)
        contents.push_back(TestPattern(g.PageBytes(), uint8_t(k)));
    for (auto& d : devs)
        for (uint32_t b = 0; b < g.blocks; ++b)
            for (uint32_t p = 0; p < g.pages_per_block; ++p)
                d->SetArrayPage(b, p, contents[(b + p) % 16]);
    EXPECT_EQ(store.DistinctPages(), 16u);
    EXPECT_EQ(store.BytesHeld(), 16u * g.PageBytes());
    EXPECT_EQ(devs[3]->ArrayPage(100, 5), contents[105 % 16]);
    // Destroying a device gives up its references to stored pages; with the last one gone the
    // store is empty.
    devs.clear();
    EXPECT_EQ(store.DistinctPages(), 0u);
}
