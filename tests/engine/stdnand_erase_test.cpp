// Erase, the bad-block work of the first program ("Fill bad block with
// zero", "Bad block handling type" 88) and the free-page rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/EngineFixture.h"

// Runs Erase, Program and Verify against four simulated sockets and judges them by what the device
// arrays, the host's reports and the bus trace show afterwards. Each test sets geometry, bad
// blocks, old data and features first, because StartJob comes after them, then calls the driver
// and closes with Finish. Dirty supplies the old data that makes an erase visible. Tests about bad
// blocks program a window holding only the OTP sectors, so anything that changes in a block comes
// from the bad-block handling and not from the image.
class EraseTest : public EngineTest {
protected:
    std::vector<uint8_t> Filled(uint8_t value) { return std::vector<uint8_t>(PageBytes(), value); }
    // Gives every block some data, so that an erase shows.
    void Dirty()
    {
        // Only page 1 is written, so the tests look at page 1 to see an erase. Factory bad blocks
        // get no data, and their page 1 therefore proves nothing about erasing.
        for (int s = 0; s < 4; ++s)
            for (uint32_t b = 0; b < Blocks(); ++b)
                if (!device(s).IsFactoryBad(b))
                    device(s).SetArrayPage(b, 1, Filled(0x11));
    }
};

TEST_F(EraseTest, EachSocketsBadBlocksAreLeftOutUnlessTheSchemeIsNone)
{
    struct Case {
        uint32_t scheme;
        bool bad_block_erased;
    };
    for (const Case c : {Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.scheme);
        UseGeometry(8, 2);
        FactoryBad(2, {5});
        // Set in both cases, so the scheme number is the only difference between them.
        for (int s = 0; s < 4; ++s)
            device(s).SetFactoryBadErasable(true);
        Dirty();
        host().SetFeature("Bad block handling type", c.scheme);
        StartJob();
        EXPECT_EQ(Result(driver().Erase()), 0);
        // Dirty passed over this block, so the check uses page 0 instead of page 1.
        EXPECT_EQ(device(2).PageErased(5, 0), c.bad_block_erased);
        // Block 5 is good on these sockets and must be erased even when socket 2 sits out.
        for (int s : {0, 1, 3})
            EXPECT_TRUE(device(s).PageErased(5, 1));
        if (!c.bad_block_erased) {
            // Socket 2 is switched off for its bad block and on again.
            const auto calls = host().CallsOf("SocketStateSet");
            // Exactly one off and one on: no other block may switch a socket. The first argument
            // stays 2 while the second goes from 4 (off) to 1 (on).
            ASSERT_EQ(calls.size(), 2u);
            EXPECT_EQ(calls[0], (sim::HostCall{"SocketStateSet", {2, 4}}));
            EXPECT_EQ(calls[1], (sim::HostCall{"SocketStateSet", {2, 1}}));
        }
        Finish();
    }
}

TEST_F(EraseTest, TheReserveBeyondTheSchemesRangeIsErasedSelectedOrNot)
{
    UseGeometry(8, 2); // Skip's range is blocks 0 to 5
    Dirty();
    StartJob();
    // With list 0 reduced to block 2 on the next line, blocks 0, 1, 3, 4 and 5 must keep their
    // 0x11 while 6 and 7 are erased unselected.
    host().SelectAll(0, false);
    host().SetSelected(0, 2, true);
    EXPECT_EQ(Result(driver().Erase()), 0);
    for (int s = 0; s < 4; ++s)
        for (uint32_t b = 0; b < Blocks(); ++b)
            EXPECT_EQ(device(s).PageErased(b, 1), b == 2 || b >= 6) << s << " " << b;
    Finish();
}

TEST_F(EraseTest, AFailureIsNotDroppedWhenAnotherSocketWasSwitchedOff)
{
    UseGeometry(8, 2);
    // Socket 0 is bad at the very block where socket 2 will fail, so the switch-off and the
    // failure meet in one erase step.
    FactoryBad(0, {4});
    StartJob();
    device(2).FailErase(4);
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_EQ(Result(driver().Erase()), 10);
    ASSERT_EQ(host().MisCompares().size(), 1u);
    // Mask 0x4 is bit 2, socket index 2 alone; socket 0 must not appear. The address holds the
    // block from bit 12 up, so block 4 gives 0x4000.
    EXPECT_EQ(host().MisCompares()[0].socket_mask, 0x4);
    EXPECT_EQ(host().MisCompares()[0].address, 4u << 12);
    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
    Finish();
}

TEST_F(EraseTest, TheRecordCanAskForTheSchemesLogicalBlocks)
{
    UseGeometry(8, 2);
    FactoryBad(1, {1});
    Dirty();
    host().SetFeature("SFSPCFY: reserved4", 0xC1);
    StartJob();
    host().SelectAll(0, false);
    host().SetSelected(0, 1, true); // logical block 1: physical 2 on socket index 1
    EXPECT_EQ(Result(driver().Erase()), 0);
    // Blocks 6 and 7 must now keep their data, unlike in an erase by physical blocks. Bad blocks
    // are left out because Dirty never wrote them.
    for (int s = 0; s < 4; ++s)
        for (uint32_t b = 0; b < Blocks(); ++b)
            if (!device(s).IsFactoryBad(b)) {
                EXPECT_EQ(device(s).PageErased(b, 1), b == (s == 1 ? 2u : 1u)) << s << " " << b;
            }
    Finish();
}

TEST_F(EraseTest, FillBadBlockWithZeroWritesPagesZeroAndOneOfBadBlocksOnTheirSockets)
{
    UseGeometry(8, 2);
    FactoryBad(3, {6});
    // Only byte 2048 carries the mark. The 0x5A elsewhere still has bits to clear, so a page of
    // zeros afterwards proves that the whole page was written.
    std::vector<uint8_t> marked = Filled(0x5A);
    marked[2048] = 0x00;
    device(3).SetArrayPage(6, 0, marked);
    device(3).SetArrayPage(6, 1, Filled(0x5A));
    host().SetFeature("Fill bad block with zero", 1);
    StartJob();
    const auto image = MakeImage(9);
    ImagePageInfo w = Window(image, Blocks(), kOtpPages);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    EXPECT_EQ(device(3).ArrayPage(6, 0), Filled(0x00));
    EXPECT_EQ(device(3).ArrayPage(6, 1), Filled(0x00));
    // The fill stops after two pages. Block 6 also lies beyond the scheme's range of 0 to 5, so
    // the reserve is covered too.
    EXPECT_TRUE(device(3).PageErased(6, 2));
    for (int s : {0, 1, 2})
        EXPECT_TRUE(device(s).PageErased(6, 0));
    Finish();
}

TEST_F(EraseTest, HandlingType88RewritesTheMarksOfEveryPageOfEachBadBlock)
{
    UseGeometry(8, 2);
    FactoryBad(1, {3});
    // Type 88 is also a marking rule of the engine. Scheme 88 itself takes
    // only devices with 64 spare words, so the scheme comes from a feature
    // of its own here.
    device::alg_params.bbm_param_name = "Test scheme";
    host().SetFeature("Test scheme", 1);
    host().SetFeature("Bad block handling type", 88);
    StartJob();
    const auto image = MakeImage(9);
    ImagePageInfo w = Window(image, Blocks(), kOtpPages);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    std::vector<uint8_t> marks = Filled(0xFF);
    // The marks sit 16 bytes apart, each at offset 5 of its 16-byte group in the spare area: 2048
    // + 5 = 2053, then 2069, 2085 and 2101.
    for (uint32_t byte : {2053u, 2069u, 2085u, 2101u})
        marks[byte] = 0x00;
    for (uint32_t p = 2; p < PagesPerBlock(); ++p)
        ASSERT_EQ(device(1).ArrayPage(3, p), marks) << p;
    // The factory mark pages keep their zeros (programming only clears bits).
    EXPECT_EQ(device(1).ArrayPage(3, 0), Filled(0x00));
    for (int s : {0, 2, 3})
        EXPECT_TRUE(device(s).PageErased(3, 5));
    Finish();
}

TEST_F(EraseTest, FreePagesOfAnEarlierJobAreNeverSkippedInTheNext)
{
    UseGeometry(8, 2);
    host().SetFeature("Skip Free Pages", 1);
    StartJob();
    auto first = MakeImage(1);
    // Page 5 of block 1 is page 1 * 64 + 5 = 69 of the image. Offsets count whole pages, spare
    // bytes included.
    const size_t page_at = (size_t(1) * PagesPerBlock() + 5) * PageBytes();
    std::fill(first.begin() + static_cast<std::ptrdiff_t>(page_at),
              first.begin() + static_cast<std::ptrdiff_t>(page_at + PageBytes()), 0xFF);
    ImagePageInfo w1 = Window(first, 0, Blocks()); // the blocks: OTP pages are written once
    EXPECT_EQ(Result(driver().Program(w1)), 0);
    EXPECT_TRUE(device(0).PageErased(1, 5)); // free: not programmed
    // PowerDown without Finish keeps the engine loaded, so whatever it remembers about free pages
    // could reach the second job.
    EXPECT_FALSE(driver().PowerDown().raised);

    // The next job, in the same module: the page now carries data.
    EXPECT_FALSE(driver().Initialize().raised);
    EXPECT_FALSE(driver().PowerUp().raised);
    EXPECT_EQ(Result(driver().Erase()), 0);
    const auto second = MakeImage(2);
    ImagePageInfo w2 = Window(second, 0, Blocks());
    EXPECT_EQ(Result(driver().Program(w2)), 0);
    EXPECT_EQ(Result(driver().Verify(w2)), 0);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(device(s).ArrayPage(1, 5), ImagePage(second, 1, 5));
    for (const auto& m : host().MisCompares())
        ADD_FAILURE() << "report op " << m.op << " mask " << int(m.socket_mask) << " address " << m.address;
    Finish();
}

TEST_F(EraseTest, FreePagesAreSkippedOnlyWithTheirFeature)
{
    struct Case {
        const char* feature; // null: neither
        std::vector<uint32_t> skipped;
    };
    // Page 5 is blank between data pages, while 60 to 63 run to the end of the block. Only the
    // first feature may skip page 5.
    const Case cases[] = {
        {nullptr, {}},
        {"Skip Free Pages", {5, 60, 61, 62, 63}},
        {"Skip Last Free Space", {60, 61, 62, 63}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feature ? c.feature : "neither");
        UseGeometry(8, 2);
        if (c.feature)
            host().SetFeature(c.feature, 1);
        StartJob();
        auto image = MakeImage(4);
        for (uint32_t page : {5u, 60u, 61u, 62u, 63u}) {
            const size_t at = (size_t(1) * PagesPerBlock() + page) * PageBytes();
            std::fill(image.begin() + static_cast<std::ptrdiff_t>(at),
                      image.begin() + static_cast<std::ptrdiff_t>(at + PageBytes()), 0xFF);
        }
        ImagePageInfo w = Window(image, 0, Blocks());
        // Pages of all ones look the same programmed or not: count the
        // page programs of block 1 the socket saw.
        nand().ClearTrace();
        nand().EnableTrace(true);
        EXPECT_EQ(Result(driver().Program(w)), 0);
        nand().EnableTrace(false);
        std::vector<uint32_t> programmed;
        const auto trace = nand().SocketTrace(2);
        // After command 0x80 come two column cycles and three row cycles, low byte first, so the
        // row starts at i + 3. The bound keeps i + 5 inside the trace. Row 69 gives block 69 / 64
        // = 1 and page 69 % 64 = 5.
        for (size_t i = 0; i + 5 < trace.size(); ++i)
            if (trace[i].kind == sim::NandCycle::Command && trace[i].value == 0x80) {
                const uint32_t row = trace[i + 3].value | trace[i + 4].value << 8 | trace[i + 5].value << 16;
                if (row / PagesPerBlock() == 1)
                    programmed.push_back(row % PagesPerBlock());
            }
        std::vector<uint32_t> expected;
        for (uint32_t page = 0; page < PagesPerBlock(); ++page)
            if (std::find(c.skipped.begin(), c.skipped.end(), page) == c.skipped.end())
                expected.push_back(page);
        // Pages were collected in bus order, so this also catches a page programmed twice or out
        // of order.
        EXPECT_EQ(programmed, expected);
        EXPECT_EQ(Result(driver().Verify(w)), 0);
        Finish();
    }
}
