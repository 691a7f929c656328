// The simulated host: every operation keeps or answers what a real host
// would, and misuse lands in the protocol-violation log.
#include <gtest/gtest.h>

#include <cstring>

#include "include/HwReg.h"
#include "platform/SimAddresses.h"
#include "platform/bus/ViolationLog.h"
#include "support/SimFixture.h"

using namespace sim;

class HostTest : public SimTest {};

TEST_F(HostTest, SpecialFeaturesAndJobParameters)
{
    host().SetFeature("Bad block handling type", 3);
    host().SetFeatureText("QMP Partition 1 Name", "boot");
    // A marker value that shows whether a failed query writes to its output.
    uint32_t v = 77;
    EXPECT_FALSE(host().SFValueGet("Verify After Programming", &v));
    EXPECT_EQ(v, 77u) << "a missing feature leaves the value alone";
    EXPECT_TRUE(host().SFValueGet("Bad block handling type", &v));
    EXPECT_EQ(v, 3u);
    EXPECT_FALSE(host().SFValueGet("QMP Partition 1 Name", &v)) << "a text feature has no integer value";

    const char* text = nullptr;
    ASSERT_TRUE(host().SFTextGet("QMP Partition 1 Name", &text));
    // The pointer fetched above must still read the old text, so a later change may not overwrite
    // or release the string already handed out.
    host().SetFeatureText("QMP Partition 1 Name", "changed later");
    EXPECT_STREQ(text, "boot") << "the text stays valid for the whole job";
    EXPECT_FALSE(host().SFTextGet("missing", &text));
    // Failed queries are recorded too: three SFValueGet calls and two SFTextGet calls.
    EXPECT_EQ(host().FeatureQueries().size(), 5u);

    host().SetJobParam(8, 1);
    host().SetJobParamText(18, "4096");
    EXPECT_EQ(host().JobParamGet(8), 1);
    // An unset integer parameter reads as 0, while an unset text parameter, below, gives a null
    // pointer.
    EXPECT_EQ(host().JobParamGet(19), 0);
    EXPECT_STREQ(host().JobParamTextGet(18), "4096");
    EXPECT_EQ(host().JobParamTextGet(17), nullptr);
}

TEST_F(HostTest, ImageWindowsAndImageBufGet)
{
    std::vector<uint8_t> image(10000);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 7);
    host().SetImage(image);

    ImagePageInfo w = host().MakeWindow(4096, 2048, 2, 1);
    // end_data_p points at the last byte, not past it, so 2048 bytes give a difference of 2047.
    // Loops over a window must include the end pointer.
    EXPECT_EQ(w.end_data_p - w.beg_data_p, 2047);
    EXPECT_EQ(0, std::memcmp(w.beg_data_p, image.data() + 4096, 2048));
    EXPECT_EQ(w.img_offset_lo, 4096u);
    EXPECT_EQ(w.img_offset_hi, 0u);
    EXPECT_EQ(w.img_offset_64, 4096u);
    EXPECT_EQ(w.first_blk, 2u);
    EXPECT_EQ(w.num_blks, 1u);
    EXPECT_EQ(w.data_kind, uint32_t(IMG_KIND_BUFFER));

    // A window past the image's end holds 0xFF there, also in a buffer an
    // earlier window left with image bytes.
    host().ClearWindows();
    // The image has 10000 bytes, so a window at 9000 gets 1000 image bytes and 2048 - 1000 = 1048
    // bytes of 0xFF.
    ImagePageInfo tail = host().MakeWindow(9000, 2048, 4, 1);
    EXPECT_EQ(0, std::memcmp(tail.beg_data_p, image.data() + 9000, 1000));
    EXPECT_EQ(std::vector<uint8_t>(tail.beg_data_p + 1000, tail.end_data_p + 1), std::vector<uint8_t>(1048, 0xFF));
    host().ClearWindows();
    ImagePageInfo again = host().MakeWindow(4096, 2048, 2, 1);
    EXPECT_EQ(0, std::memcmp(again.beg_data_p, image.data() + 4096, 2048));

    // A window without a buffer, at an offset of exactly 2^32: the high half is 1 and the data
    // pointer is null. The last argument, false, leaves the 64-bit offset field at all ones, so
    // only the two halves carry the position.
    ImagePageInfo stream = host().MakeWindow(0x100000000ull, 0, 0, 4, IMG_KIND_VELOCAST, false);
    EXPECT_EQ(stream.beg_data_p, nullptr);
    EXPECT_EQ(stream.img_offset_hi, 1u);
    EXPECT_EQ(stream.img_offset_64, ~uint64_t(0));

    uint8_t buf[64];
    // A read is cut at the image's end: 10000 - 9990 = 10 bytes. One that starts past the end, as
    // at 20000 below, returns 0.
    EXPECT_EQ(host().ImageBufGet(9990, buf, 64), 10u) << "fewer bytes at the end of the image";
    EXPECT_EQ(buf[0], image[9990]);
    EXPECT_EQ(host().ImageBufGet(20000, buf, 64), 0u);

    void* ws = nullptr;
    host().SetWorkSpaceSize(0x8400);
    EXPECT_EQ(host().WorkSpaceGet(&ws), 0x8400u);
    EXPECT_EQ(ws, host().WorkSpace());

    host().SetCurrentOp(AlgorithmTypes::PROGRAM);
    EXPECT_EQ(host().CurrentOpGet()[0], 3u);
    EXPECT_EQ(host().JobTypeGet(), 1);
}

TEST_F(HostTest, SectorListsRecordSetsAndCommits)
{
    host().SetSectorCount(32);
    EXPECT_EQ(host().SectorSelGet(0, 31), 1);
    host().SectorSelSet(1, 5, 0);
    host().SectorSelSet(1, 6, 0);
    host().SectorSelCommit(1, 0, 0);
    // Set after the commit on purpose: the commit must report the two sets made before it, while
    // the full record holds three.
    host().SectorSelSet(2, 0, 0);
    EXPECT_EQ(host().SectorSelGet(1, 5), 0);
    EXPECT_EQ(host().SectorSelGet(0, 5), 1) << "lists are separate";
    ASSERT_EQ(host().SectorSets().size(), 3u);
    EXPECT_EQ(host().SectorSets()[1].sector, 6u);
    ASSERT_EQ(host().SectorCommits().size(), 1u);
    EXPECT_EQ(host().SectorCommits()[0].sets_before, 2u);

    // Sector 32 is one past the last of 32 sectors. This get answers 0 and the set on list 3 below
    // has no result to give; each adds one violation, hence the two expected.
    EXPECT_EQ(host().SectorSelGet(1, 32), 0);
    host().SectorSelSet(3, 0, 1);
    EXPECT_EQ(violations().size(), 2u);
    AcceptViolations();
}

TEST_F(HostTest, SocketStatesLiveInRegister6)
{
    // The top four bits of register 6 hold the sockets, with socket n at bit 16 - n. State 1 sets
    // the bit and state 4 clears it, so the nibble goes from 0xF to 0x7 (socket 1 off), 0x6
    // (socket 4 off too) and 0xE (socket 1 on again).
    Reg16 r6(FpgaRegAddress(6));
    EXPECT_EQ(r6.read() >> 12, 0xFu);
    host().SocketStateSet(1, 4); // socket 1 = DUT 4 = bit 15
    EXPECT_EQ(r6.read() >> 12, 0x7u);
    EXPECT_EQ(host().SocketStateGet(1), 4);
    host().SocketStateSet(4, 4); // socket 4 = DUT 1 = bit 12
    EXPECT_EQ(r6.read() >> 12, 0x6u);
    host().SocketStateSet(1, 1);
    EXPECT_EQ(r6.read() >> 12, 0xEu);
    EXPECT_EQ(host().SocketStateGet(1), 1);
    // The module's own writes to register 6 show in the states too.
    r6.write(0x1000);
    // 0x1000 sets bit 12 alone: socket 4 reads as 1, and socket 3, at bit 13, as 4. The states are
    // derived from the register and not kept in a separate copy.
    EXPECT_EQ(host().SocketStateGet(4), 1);
    EXPECT_EQ(host().SocketStateGet(3), 4);
}

TEST_F(HostTest, MisCompareReportFollowsThePolicy)
{
    struct Case {
        MisComparePolicy policy;
        uint8_t answer;
        uint16_t dut_mask_after;
    };
    // Only AcceptSwitchOff changes the active mask: 0xF without the reported bits 0x5 leaves 0xA.
    // Refuse answers 0 and keeps every socket on.
    for (Case c : {Case{MisComparePolicy::AcceptKeep, 1, 0xF}, Case{MisComparePolicy::AcceptSwitchOff, 1, 0xA},
                   Case{MisComparePolicy::Refuse, 0, 0xF}}) {
        // Each policy needs a fresh host: otherwise earlier reports would add to the count of one
        // checked below, and the sockets switched off by the second case would still be off in the
        // third.
        Rebuild({});
        host().SetMisComparePolicy(c.policy);
        // Socket indexes 0 and 2: sockets 4 and 2.
        EXPECT_EQ(host().MisCompareReport(AlgorithmTypes::PROGRAM, 0x5, 0x40003, 0x12), c.answer);
        EXPECT_EQ(fpga().active_dut_mask(), c.dut_mask_after);
        ASSERT_EQ(host().MisCompares().size(), 1u);
        const auto& r = host().MisCompares()[0];
        EXPECT_EQ(r.op, AlgorithmTypes::PROGRAM);
        EXPECT_EQ(r.socket_mask, 0x5);
        EXPECT_EQ(r.address, 0x40003u);
        EXPECT_EQ(r.data, 0x12u);
    }
}

TEST_F(HostTest, MemAllocAccountingCatchesMisuse)
{
    void* a = host().MemAlloc(100);
    // A zero-byte request still gives a non-null pointer and counts as a live allocation, though
    // it adds nothing to LiveBytes. It has to be freed like any other.
    void* b = host().MemAlloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(host().LiveAllocations(), 2u);
    EXPECT_EQ(host().LiveBytes(), 100u);
    host().MemFree(a);
    host().MemFree(a);
    int local = 0;
    host().MemFree(&local);
    // Freeing null is allowed and logs nothing. The three entries below come from the second free
    // of a, the address of local, and the leak check that finds b.
    host().MemFree(nullptr);
    EXPECT_FALSE(host().CheckNoLeaks());
    auto v = violations().entries();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NE(v[0].find("freed twice"), std::string::npos);
    EXPECT_NE(v[1].find("foreign pointer"), std::string::npos);
    EXPECT_NE(v[2].find("0 bytes"), std::string::npos);
    host().MemFree(b);
    AcceptViolations();
    EXPECT_TRUE(host().CheckNoLeaks());

    // The count starts at this call, so the two allocations made earlier do not matter. Only the
    // second request from here fails; the third succeeds again.
    host().FailAllocation(2);
    void* first = host().MemAlloc(8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(host().MemAlloc(8), nullptr);
    void* third = host().MemAlloc(8);
    EXPECT_NE(third, nullptr);
    host().MemFree(first);
    host().MemFree(third);
    // Everything is freed by now, so the request for 1001 bytes exceeds the limit of 1000 on its
    // own.
    host().SetMemoryLimit(1000);
    EXPECT_EQ(host().MemAlloc(1001), nullptr);
}

TEST_F(HostTest, EventLogAbortAndException)
{
    host().EvtLogPost("line one");
    host().EvtLogPost("line two\n");
    // Lines are kept exactly as posted: no newline is added to the first or stripped from the
    // second.
    EXPECT_EQ(host().EventLog(), (std::vector<std::string>{"line one", "line two\n"}));

    // The abort shows from the third check on: two checks answer 0, then each one is non-zero
    // until CancelAbort.
    host().ScheduleAbort(3);
    EXPECT_EQ(host().SysEvtChk(), 0);
    EXPECT_EQ(host().SysEvtChk(), 0);
    EXPECT_NE(host().SysEvtChk(), 0);
    EXPECT_NE(host().SysEvtChk(), 0) << "the abort stays pending";
    host().CancelAbort();
    EXPECT_EQ(host().SysEvtChk(), 0);

    try {
        host().ExceptionThrow(553, 120, "..\\stdnand", "wrong FPGA version");
        FAIL() << "ExceptionThrow returned";
    } catch (const HostException& e) {
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.line, 120);
        EXPECT_EQ(e.file, "..\\stdnand");
        EXPECT_TRUE(e.has_message);
        EXPECT_EQ(e.message, "wrong FPGA version");
    }
    try {
        // A null message is legal and differs from an empty one: has_message turns false and
        // describe() ends after the line number.
        host().ExceptionThrow(33, 7, "..\\FlashAlg.h", nullptr);
    } catch (const HostException& e) {
        EXPECT_FALSE(e.has_message);
        EXPECT_EQ(e.describe(), "code 33 at ..\\FlashAlg.h line 7");
    }
    // Each exception is recorded as well as thrown, so the record survives the catch blocks above.
    EXPECT_EQ(host().Exceptions().size(), 2u);
}

TEST_F(HostTest, SuppliesPinsAndFlagsAreRecorded)
{
    host().VccSet(180, 1);
    host().VppSet(0, 1);
    host().PinLevelSet(12, 0);
    host().PinModeSet(188, 1, 0);
    host().CtrlPinsAssign(16, 10, 187, 188, 189);
    host().HWSettingSet(0);
    host().PowerFlagSet(1);
    host().BBScanFlagSet(1);
    host().BusPhaseSet(1);
    host().BusPhaseSet(2);
    host().BusPhaseSet(2);
    host().WaitUs(50000);
    host().DelayUs(5);
    host().SetPinAvailable(99, false);

    EXPECT_EQ(host().Vcc(), 180);
    EXPECT_EQ(host().CallsOf("CtrlPinsAssign"), (std::vector<HostCall>{{"CtrlPinsAssign", {16, 10, 187, 188, 189}}}));
    // The record holds four arguments although the call above passes two; the other two are
    // recorded as 0.
    EXPECT_EQ(host().CallsOf("PinLevelSet")[0].args, (std::vector<int64_t>{12, 0, 0, 0}));
    EXPECT_EQ(host().PowerFlag(), 1);
    EXPECT_EQ(host().BBScanFlag(), 1);
    // Phases are counted per value: 1, 2, 2 gives two entries for phase 2, and the last one is 2.
    EXPECT_EQ(host().BusPhaseCount(2), 2u);
    EXPECT_EQ(host().LastBusPhase(), 2);
    // WaitUs and DelayUs add to separate totals, so the 5 microseconds do not show up here.
    EXPECT_EQ(host().WaitedUs(), 50000u);
    EXPECT_EQ(host().DelayedUs(), 5u);
    // Pins are available unless switched off, as pin 99 was; pin 12 was never configured as
    // available.
    EXPECT_FALSE(host().PinAvailChk(99));
    EXPECT_TRUE(host().PinAvailChk(12));
}

TEST_F(HostTest, WindowsAndRegistersComeFromTheFixedMap)
{
    EXPECT_EQ(host().GangSktBaseAddrGet(), kGangSktWindow);
    EXPECT_EQ(host().SingleSktBaseAddrGet(), kSingleSktWindow);
    EXPECT_EQ(host().AuxRegPtrGet(), kCompareDataReg);
    EXPECT_EQ(host().AuxValueGet(), kCompareMaskReg);
    for (int n = 0; n < 32; ++n)
        EXPECT_EQ(host().FPGARegPtrGet(n), FpgaRegAddress(n));
    // Valid register numbers are 0 to 31. Number 32 answers address 0, and the test accepts
    // violations afterwards so that this deliberate misuse can be logged.
    EXPECT_EQ(host().FPGARegPtrGet(32), 0u);
    AcceptViolations();

    uint32_t state = 9;
    uint64_t pos = 0;
    EXPECT_EQ(host().MassStorageCtrl(1, &state, &pos, 0), 0u) << "no stream yet";
}
