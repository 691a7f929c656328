// NANDHardwareAPI's page state machine on four simulated sockets: the
// double-buffered program and compare, results, time-outs, bit-error counts
// and records, interleaved verify, and the bus-ownership rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "support/AcceleratedFixture.h"
#include "support/TestData.h"
#include "platform/SimAddresses.h"
#include "platform/bus/ViolationLog.h"
#include "platform/kernel/SimKernel.h"

using sim::NandCycle;

namespace {
size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
} // namespace

class StateMachineTest : public AcceleratedTest {
protected:
    // An accelerated FPGA whose devices program for `program_ticks` (and a
    // machine that gives up on a socket after `dut_timeout`): the machine
    // started on page 0 of block 1 from buffer A with `data`, then the CPU
    // loading the same page into buffer B.
    NANDHardwareAPI* ProgramAWhileLoadingB(uint32_t program_ticks, uint64_t dut_timeout,
                                           const std::vector<uint8_t>& data, uint32_t addr[5])
    {
        Use(0xF110, 6);
        NANDHardwareAPI* api = Accelerated();
        programmer().state_machine.SetDutTimeout(dut_timeout);
        for (int s = 0; s < 4; ++s)
            device(s).Timing().program = program_ticks;
        AddressWords({1, 1, 1, 1}, 0, addr);
        api->SM_SetSwitchMask(2, 1);
        api->SM_SetNandAddr(addr, false);
        api->CopyData2BRAM(data.data(), false, PageBytes());
        api->SM_DataWriteBuff8(PageBytes(), false);
        api->CopyData2BRAM(data.data(), true, PageBytes());
        return api;
    }
};

// Four pages, buffers A and B alternating, each socket index in a block of
// its own; every page's result is collected just before the next starts.
TEST_F(StateMachineTest, DoubleBufferedProgramLandsOnEverySocket)
{
    struct Case {
        uint16_t version;
        uint8_t revision;
        uint32_t transfer_b; // transfer word of a page from buffer B
        uint32_t b_offset;   // buffer B in the FPGA RAM
    } cases[] = {
        {0xF110, 6, 0x20000000u | 0x4000u << 16 | 2176, 0x4000},
        {0xF110, 3, 0x20000000u | 0x1000u << 16 | 2176, 0x1000},
        {0xF116, 0, 0x20000000u | 0x1000u << 16 | 2176, 0x1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "version 0x" << c.version << " revision " << int(c.revision));
        Use(c.version, c.revision);
        NANDHardwareAPI* api = Accelerated();
        const std::array<uint32_t, 4> blocks = {3, 7, 11, 20};
        std::vector<std::vector<uint8_t>> pages;
        for (uint8_t p = 0; p < 4; ++p)
            pages.push_back(TestPattern(PageBytes(), static_cast<uint8_t>(0x40 + p)));
        nand().EnableTrace(true);
        api->SM_SetSwitchMask(2, 1);
        bool b = false;
        for (uint32_t p = 0; p < 4; ++p) {
            uint32_t addr[5];
            AddressWords(blocks, p, addr);
            api->SM_SetNandAddr(addr, b);
            api->CopyData2BRAM(pages[p].data(), b, PageBytes());
            if (p > 0) {
                EXPECT_EQ(api->SM_ProgData_GetResult(), 0);
            }
            api->SM_DataWriteBuff8(PageBytes(), b);
            if (b) {
                EXPECT_EQ(fpga().page_d(0x88).value(), c.transfer_b);
                EXPECT_EQ(fpga().ram().read_be32(c.b_offset), uint32_t(pages[p][0]) << 24 | pages[p][1] << 16 |
                                                                  pages[p][2] << 8 | pages[p][3]);
                EXPECT_EQ(fpga().ram().read_be32(0x2020 + 8), addr[2]);
            } else {
                EXPECT_EQ(fpga().page_d(0x88).value(), 2176u);
                EXPECT_EQ(fpga().ram().read_be32(0x2000 + 8), addr[2]);
            }
            b = !b;
        }
        EXPECT_EQ(api->SM_ProgData_GetResult(), 0);
        api->SM_ResetSwitchMask();
        for (int s = 0; s < 4; ++s)
            for (uint32_t p = 0; p < 4; ++p) {
                SCOPED_TRACE(testing::Message() << "socket index " << s << " page " << p);
                EXPECT_EQ(device(s).ArrayPage(blocks[s], p), pages[p]);
            }
        // Socket index 2: 80, two column cycles, row 11 x 64 + 1 low byte first,
        // the data, 10, then the machine's status read.
        const auto trace = nand().SocketTrace(2);
        const uint32_t row = 11 * 64;
        std::vector<NandCycle> head = {{NandCycle::Command, 0x80}, {NandCycle::Address, 0},
                                       {NandCycle::Address, 0},    {NandCycle::Address, uint8_t(row)},
                                       {NandCycle::Address, uint8_t(row >> 8)}, {NandCycle::Address, 0}};
        ASSERT_GT(trace.size(), 6 + PageBytes() + 3);
        EXPECT_EQ(std::vector<NandCycle>(trace.begin(), trace.begin() + 6), head);
        EXPECT_EQ(trace[6 + PageBytes()], (NandCycle{NandCycle::Command, 0x10}));
        EXPECT_EQ(trace[7 + PageBytes()], (NandCycle{NandCycle::Command, 0x70}));
        EXPECT_TRUE(sim::violations().empty()) << sim::violations().text();
        DeleteHardwareApi();
    }
}

TEST_F(StateMachineTest, SwitchMaskGivesTheBusToTheMachineAndBack)
{
    Use(0xF110, 6);
    NANDHardwareAPI* api = Accelerated();
    api->SM_SetSwitchMask(2, 1);
    EXPECT_EQ(fpga().page_d(0x90).value(), 0xFFu);
    EXPECT_EQ(fpga().page_d(0x94).value(), api->m_SwitchMask);
    EXPECT_EQ(fpga().page_d(0x98).value(), api->m_PinModeFlags);
    EXPECT_EQ(fpga().page_d(0x80).value() & 0x20000, 0x20000u);
    EXPECT_EQ(fpga().mass_storage(sim::kMassStorageCtrl).value() & 0xC0000000u, 0x80000000u);

    // A CPU cycle now is a protocol violation.
    api->CommandCycle(0xFF);
    EXPECT_TRUE(sim::violations().contains("while the state machine owns the bus"));
    AcceptViolations();

    api->SM_ResetSwitchMask();
    for (uint32_t off : {0x90u, 0x94u, 0x98u})
        EXPECT_EQ(fpga().page_d(off).value(), 0u);
    EXPECT_EQ(fpga().page_d(0x80).value() & 0x20000, 0u);
    EXPECT_EQ(fpga().mass_storage(sim::kMassStorageCtrl).value() & 0xC0000000u, 0u);
    api->CommandCycle(0xFF);
    EXPECT_TRUE(sim::violations().empty()) << sim::violations().text();

    api->SM_SetInterleavedVerify(true);
    EXPECT_EQ(fpga().page_d(0x84).value() & 0x20, 0x20u);
    api->SM_SetInterleavedVerify(false);
    EXPECT_EQ(fpga().page_d(0x84).value() & 0x20, 0u);

    fpga().mass_storage(sim::kMassStorageCtrl).set(0xC0000000u);
    for (auto call : {+[](NANDHardwareAPI* a) { a->VC_SetBRAM_Mux(1); },
                      +[](NANDHardwareAPI* a) { a->VC_DataInputSel(2); }}) {
        auto e = Raises([&] { call(api); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 32u);
        EXPECT_EQ(e->message, "assert failed: false");
    }
    EXPECT_EQ(fpga().mass_storage(sim::kMassStorageCtrl).value() & 0xC0000000u, 0u)
        << "the multiplexer bits are cleared before the value is refused";
}

// A CPU cycle while the machine still runs, and a page buffer or address
// slot rewritten under it, are protocol violations; the other buffer is free.
TEST_F(StateMachineTest, TheRunningMachineOwnsItsBufferAndTheBus)
{
    const auto data = TestPattern(PageBytes(), 9);
    uint32_t addr[5];
    // A program longer than the copy.
    NANDHardwareAPI* api = ProgramAWhileLoadingB(5000, sim::PageStateMachine::kDefaultDutTimeout, data, addr);
    api->SM_SetNandAddr(addr, true);
    EXPECT_TRUE(sim::violations().empty()) << sim::violations().text();
    api->CopyData2BRAM(data.data(), false, 8);
    EXPECT_TRUE(sim::violations().contains("page buffer changed")) << sim::violations().text();
    AcceptViolations();
    api->SM_SetNandAddr(addr, false);
    EXPECT_TRUE(sim::violations().contains("page buffer changed")) << sim::violations().text();
    AcceptViolations();
    api->SM_ResetSwitchMask();
    api->CommandCycle(0x70);
    EXPECT_TRUE(sim::violations().contains("still running")) << sim::violations().text();
    AcceptViolations();
    api->SM_SetSwitchMask(2, 1);
    EXPECT_EQ(api->SM_ProgData_GetResult(), 0);
    api->SM_ResetSwitchMask();
    EXPECT_EQ(device(0).ArrayPage(1, 0), data);

    // Once collected, the buffer is the CPU's again; without the bus the
    // machine starts nothing.
    api->CopyData2BRAM(data.data(), false, PageBytes());
    EXPECT_TRUE(sim::violations().empty()) << sim::violations().text();
    const auto programs = device(0).Count().programs;
    api->SM_DataWriteBuff8(PageBytes(), false);
    EXPECT_TRUE(sim::violations().contains("while the CPU owns the bus")) << sim::violations().text();
    AcceptViolations();
    EXPECT_EQ(api->SM_ProgData_GetResult(), 0);
    EXPECT_EQ(device(0).Count().programs, programs);
}

// The machine looks at its sockets whenever the page RAM is written: sockets
// that keep it waiting past its time-out while the CPU loads the other
// buffer have timed out by the end of the load, though they are ready when
// the result is collected.
TEST_F(StateMachineTest, SocketsTimeOutWhileTheCpuLoadsTheOtherBuffer)
{
    const auto data = TestPattern(PageBytes(), 5);
    uint32_t addr[5];
    // A program past the time-out, within the next page's copy.
    NANDHardwareAPI* api = ProgramAWhileLoadingB(400, 200, data, addr);
    EXPECT_EQ(fpga().page_d(0x80).value() & 0xF1, 0xF0u) << "idle, every socket timed out";
    EXPECT_FALSE(nand().DeviceBusy(0));
    EXPECT_EQ(api->SM_ProgData_GetResult(), 0xFF);
    api->SM_ResetSwitchMask();
    EXPECT_TRUE(sim::violations().empty()) << sim::violations().text();
}

TEST_F(StateMachineTest, CopyReadsNoBytePastItsSource)
{
    Use(0xF110, 6);
    NANDHardwareAPI* api = Accelerated();
    for (uint32_t off = 0; off < 16; ++off)
        fpga().ram().bytes()[off] = 0x55;
    // Exactly ten bytes on the heap: a read past them is caught by the
    // address sanitizer.
    auto source = std::make_unique<uint8_t[]>(10);
    for (uint8_t i = 0; i < 10; ++i)
        source[i] = static_cast<uint8_t>(0xA0 + i);
    api->CopyData2BRAM(source.get() + 0, false, 10);
    const uint8_t* ram = fpga().ram().bytes();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ram[i], 0xA0 + i);
    EXPECT_EQ(ram[10], 0xFF);
    EXPECT_EQ(ram[11], 0xFF);
    EXPECT_EQ(ram[12], 0x55) << "ten bytes write three words, twelve bytes";

    // An unaligned source keeps its byte order.
    std::vector<uint8_t> shifted(9);
    for (uint8_t i = 0; i < 9; ++i)
        shifted[i] = static_cast<uint8_t>(i + 1);
    api->CopyData2BRAM(shifted.data() + 1, true, 8);
    EXPECT_EQ(fpga().ram().read_be32(0x4000), 0x02030405u);
    EXPECT_EQ(fpga().ram().read_be32(0x4004), 0x06070809u);
}

// Compares: the result names the differing sockets; on FPGAs with records
// the count register has a byte per socket and the records say where.
TEST_F(StateMachineTest, CompareCountsBitErrorsPerSocket)
{
    struct Case {
        uint16_t version;
        uint8_t revision;
        uint32_t counts; // expected count register
        bool records;
    } cases[] = {
        {0xF110, 6, 0x0005 << 4 | 0xF << 12, false}, // nibbles, saturating at 15
        {0xF116, 0, 5u << 8 | 19u << 24, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "version 0x" << c.version);
        Use(c.version, c.revision);
        Accelerated();
        const auto data = TestPattern(PageBytes(), 0x11);
        ASSERT_EQ(SmProgram({2, 2, 2, 2}, 3, data), 0);
        EXPECT_EQ(SmCompare({2, 2, 2, 2}, 3, data), 0);
        EXPECT_EQ(fpga().page_d(0xA4).value(), 0u);

        device(1).FlipBits(2, 3, 2100, 0x07);                   // 3 bits in the spare area
        device(1).FlipBits(2, 3, 5, 0x30);                      // 2 bits in sector 0
        for (uint32_t byte : {100u, 600u, 1100u, 1600u, 2000u}) // 17 bits on socket index 3
            device(3).FlipBits(2, 3, byte, byte == 2000 ? 0x1F : 0x07);
        device(3).FlipBits(2, 3, 101, 0x80, 1);
        device(3).FlipBits(2, 3, 100, 0x80, 1); // shares byte 100: 4 bits there this read
        EXPECT_EQ(SmCompare({2, 2, 2, 2}, 3, data), 0x0A);
        EXPECT_EQ(fpga().page_d(0x8C).value(), 0x0Au);
        EXPECT_EQ(fpga().page_d(0xA4).value(), c.counts);
        if (c.records) {
            // One record per differing byte, in column order.
            const std::vector<uint32_t> expected = {5u << 16 | 2u << 4,    100u << 16 | 4u << 12,
                                                    101u << 16 | 1u << 12, 600u << 16 | 3u << 12,
                                                    1100u << 16 | 3u << 12, 1600u << 16 | 3u << 12,
                                                    2000u << 16 | 5u << 12, 2100u << 16 | 3u << 4};
            for (size_t r = 0; r < expected.size(); ++r)
                EXPECT_EQ(fpga().ram().read_be32(0x6000 + 4 * r), expected[r]) << "record " << r;
            EXPECT_EQ(fpga().ram().read_be32(0x6000 + 4 * expected.size()), 0u);
        }
        // A new compare starts from clean results.
        EXPECT_EQ(SmCompare({2, 2, 2, 2}, 3, data), 0x0A);
        EXPECT_TRUE(sim::violations().empty()) << sim::violations().text();
        DeleteHardwareApi();
    }
}

// Bit-error histograms per sector structure, from the count register and
// the records as the machine leaves them.
TEST_F(StateMachineTest, BitErrorHistogramPerSectorStructure)
{
    struct Record {
        uint32_t column;
        uint8_t socket, errors;
    };
    struct Case {
        uint32_t structure;
        uint16_t main, spare;
        std::vector<Record> records;
        uint32_t sector; // where the last record lands
        uint8_t socket, expected;
    } cases[] = {
        {2, 2048, 64, {{2100, 0, 3}}, 3, 0, 3},     // automatic length 528
        {2, 2048, 128, {{2100, 0, 3}}, 3, 0, 3},    // automatic length 544
        {0, 2048, 128, {{2100, 1, 2}}, 3, 1, 2},    // 528 bytes, continuous
        {0, 2048, 128, {{2175, 1, 2}}, 4, 1, 2},
        {1, 2048, 128, {{2050, 2, 1}}, 0, 2, 1},    // spare bytes 0-15 to sector 0
        {1, 2048, 128, {{2064, 2, 1}}, 1, 2, 1},    // 16-31 to sector 1
        {1, 2048, 128, {{1030, 2, 4}}, 2, 2, 4},
        {3, 2048, 128, {{2048 + 32, 3, 5}}, 1, 3, 5}, // 512 + 32 spare bytes a sector
        {3, 2048, 128, {{2048 + 31, 3, 5}}, 0, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "structure " << c.structure << " spare " << c.spare << " column "
                                        << c.records.back().column);
        Use(0xF116, 0);
        host().SetFeature("Error bits allowed per sector", 2);
        host().SetFeature("sector structure for error bits", c.structure);
        NANDHardwareAPI* api = Accelerated();
        uint32_t counts = 0;
        for (size_t r = 0; r < c.records.size(); ++r) {
            const Record& rec = c.records[r];
            fpga().ram().write_be32(0x6000 + 4 * r, rec.column << 16 | uint32_t(rec.errors) << (4 * rec.socket));
            counts += uint32_t(rec.errors) << (8 * rec.socket);
        }
        fpga().page_d(0xA4).set(counts);
        uint8_t h[NANDHardwareAPI::kErrBitSectors][4] = {};
        EXPECT_EQ(api->GetBitErrStatus(h, c.main, c.spare), counts);
        EXPECT_EQ(h[c.sector][c.socket], c.expected);
        int total = 0;
        for (auto& row : h)
            for (uint8_t v : row)
                total += v;
        EXPECT_EQ(total, c.expected);
        fpga().page_d(0xA4).set(0);
        DeleteHardwareApi();
    }
}

TEST_F(StateMachineTest, RecordsAreReadOnlyUntilTheCountsAreAccountedFor)
{
    Use(0xF116, 0);
    host().SetFeature("Error bits allowed per sector", 1);
    NANDHardwareAPI* api = Accelerated();
    // Socket index 0 counts 3 errors; a third, stale record would add 5.
    fpga().ram().write_be32(0x6000, 10u << 16 | 2);
    fpga().ram().write_be32(0x6004, 600u << 16 | 1);
    fpga().ram().write_be32(0x6008, 1200u << 16 | 5);
    fpga().page_d(0xA4).set(3);
    sim::clear_debug_text();
    uint8_t h[NANDHardwareAPI::kErrBitSectors][4] = {};
    EXPECT_EQ(api->GetBitErrStatus(h, 2048, 128), 3u);
    EXPECT_EQ(h[0][0], 2);
    EXPECT_EQ(h[1][0], 1);
    EXPECT_EQ(h[2][0], 0);
    EXPECT_EQ(Occurrences(sim::debug_text(), "ErrBRecord = "), 2u);
    EXPECT_NE(sim::debug_text().find("dwErrBRegValue = 0x3\n"), std::string::npos);

    // Inactive sockets are not counted; a column past the page counts but
    // lands nowhere; without a histogram nothing is read.
    host().SetSocketActive(4, false); // socket index 0
    fpga().ram().write_be32(0x6000, 0xFFFFu << 16 | 4u << 4);
    fpga().page_d(0xA4).set(7 | 4u << 8);
    uint8_t h2[NANDHardwareAPI::kErrBitSectors][4] = {};
    EXPECT_EQ(api->GetBitErrStatus(h2, 2048, 128), 7u | 4u << 8);
    for (auto& row : h2)
        for (uint8_t v : row)
            EXPECT_EQ(v, 0);
    sim::clear_debug_text();
    EXPECT_EQ(api->GetBitErrStatus(nullptr, 2048, 128), 7u | 4u << 8);
    EXPECT_EQ(sim::debug_text().find("ErrBRecord"), std::string::npos);
}

// Failures and time-outs come back as failure bytes and reset the machine.
TEST_F(StateMachineTest, FailuresAndTimeOutsResetTheMachine)
{
    Use(0xF110, 6);
    NANDHardwareAPI* api = Accelerated();
    const auto data = TestPattern(PageBytes(), 0x5C);

    // A program failure on socket 2 (socket index 2).
    device(2).FailProgram(4, 0);
    sim::clear_debug_text();
    EXPECT_EQ(SmProgram({4, 4, 4, 4}, 0, data), 0x44);
    EXPECT_NE(sim::debug_text().find("ProgData_GetResult: DUT timeout, mask 0x4\n"), std::string::npos);
    EXPECT_EQ(fpga().page_d(0x80).value() & 0xFF, 0u) << "the result resets the machine";
    EXPECT_TRUE(device(2).PageErased(4, 0));
    EXPECT_EQ(device(1).ArrayPage(4, 0), data);

    // A device that never becomes ready times out, in programs and compares.
    device(1).SetStuckBusy(true);
    EXPECT_EQ(SmProgram({5, 5, 5, 5}, 0, data), 0x22);
    sim::clear_debug_text();
    EXPECT_EQ(SmCompare({4, 4, 4, 4}, 0, data), 0x22 | 0x04) << "socket index 2 differs, 1 timed out";
    EXPECT_NE(sim::debug_text().find("VerData_GetResult: DUT timeout, mask 0x2\n"), std::string::npos);
    device(1).SetStuckBusy(false);
    AcceptViolations(); // the stuck device saw commands while busy

    // A machine that stays busy.
    programmer().state_machine.SetHung(true);
    sim::clear_debug_text();
    EXPECT_EQ(SmProgram({6, 6, 6, 6}, 0, data), 0xFF);
    EXPECT_NE(sim::debug_text().find("ProgData_GetResult: SM timeout\n"), std::string::npos);
    programmer().state_machine.SetHung(false);
    EXPECT_EQ(fpga().page_d(0x80).value() & 0xFF, 0u);

    // A compare result outside bits 0-7.
    fpga().page_d(0x8C).set(0x100);
    sim::clear_debug_text();
    auto e = Raises([&] { api->SM_VerData_GetResult(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->message, "VerData_GetResult: invalid SM_COMP_Q_REG");
    EXPECT_NE(sim::debug_text().find("VerData_GetResult: SM_COMP_Q_REG return 0x100\n"), std::string::npos);
}

// With interleaved verify the machine reads every page back after
// programming it; a mismatch fails the socket in the program result.
TEST_F(StateMachineTest, InterleavedVerifyFoldsMismatchesIntoTheProgramResult)
{
    Use(0xF116, 0);
    NANDHardwareAPI* api = Accelerated();
    const auto data = TestPattern(PageBytes(), 0x77);
    device(3).FlipBits(8, 1, 700, 0x01, 1); // the first read of the page shows a flip
    EXPECT_EQ(SmProgram({8, 8, 8, 8}, 1, data), 0) << "no read-back, no failure";
    api->SM_SetInterleavedVerify(true);
    device(3).FlipBits(8, 2, 700, 0x01, 1);
    EXPECT_EQ(SmProgram({8, 8, 8, 8}, 2, data), 0x88);
    EXPECT_EQ(programmer().state_machine.Count().readbacks, 1u);
    EXPECT_EQ(SmProgram({8, 8, 8, 8}, 3, data), 0) << "the flip was for one read";
    EXPECT_EQ(device(3).ArrayPage(8, 2), data);
    EXPECT_TRUE(sim::violations().empty()) << sim::violations().text();
}

// Blank check loads all ones into buffer A once and compares every page
// against it.
TEST_F(StateMachineTest, BlankCompareAgainstOneBuffer)
{
    Use(0xF110, 6);
    NANDHardwareAPI* api = Accelerated();
    ASSERT_EQ(SmProgram({3, 3, 9, 3}, 0, TestPattern(PageBytes(), 1)), 0);
    const std::vector<uint8_t> ones(PageBytes() + 10, 0xFF);
    api->SM_SetSwitchMask(2, 1);
    api->CopyData2BRAM(ones.data(), false, PageBytes());
    for (uint32_t page = 0; page < 3; ++page) {
        uint32_t addr[5];
        AddressWords({3, 3, 3, 3}, page, addr);
        api->SM_SetNandAddr(addr, false);
        api->SM_DataCompareBuff8(PageBytes(), false, true);
        EXPECT_EQ(api->SM_VerData_GetResult(), page == 0 ? 0x0B : 0) << "page " << page;
    }
    api->SM_ResetSwitchMask();
    EXPECT_TRUE(sim::violations().empty()) << sim::violations().text();
}
