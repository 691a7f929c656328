// The OTP area of the device family: the two command styles "MT29FCMD"
// selects, as the devices see them cycle by cycle, and the window's end.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/EngineFixture.h"

namespace {

// The cycles socket index 0 took, as text: "C:80" command, "A:00" address,
// "D:01" data in, a run of more than eight data-in cycles as "D*n", and a
// run of reads (status polls) as "R+".
std::string Render(const std::vector<sim::NandCycle>& cycles)
{
    std::string out;
    // The longest item is "D*" with a 20-digit count, a space and the terminator, 24 bytes in all.
    char item[32];
    for (size_t i = 0; i < cycles.size();) {
        const sim::NandCycle& c = cycles[i];
        // Only data cycles are grouped. Commands and addresses keep a run of 1, so repeated
        // address bytes such as "A:00 A:00" stay visible one by one.
        size_t run = 1;
        while (i + run < cycles.size() && cycles[i + run].kind == c.kind &&
               (c.kind == sim::NandCycle::DataIn || c.kind == sim::NandCycle::DataOut))
            ++run;
        // Reads collapse whatever their number, so the expected texts do not depend on how often
        // the status was polled.
        if (c.kind == sim::NandCycle::DataOut) {
            out += "R+ ";
            i += run;
            continue;
        }
        // A page of 2176 bytes becomes "D*2176", while the four data bytes after "C:EF A:90" stay
        // below the limit and are printed with their values.
        if (c.kind == sim::NandCycle::DataIn && run > 8) {
            std::snprintf(item, sizeof item, "D*%zu ", run);
            out += item;
            i += run;
            continue;
        }
        const char kind = c.kind == sim::NandCycle::Command ? 'C' : c.kind == sim::NandCycle::Address ? 'A' : 'D';
        // Each item ends in a space, which lets the expected sequences be joined by plain
        // concatenation.
        std::snprintf(item, sizeof item, "%c:%02X ", kind, c.value);
        out += item;
        ++i;
    }
    return out;
}

} // namespace

class OtpTest : public EngineTest {
protected:
    // A window over the OTP sectors alone, only OTP sector `selected` in
    // the job's list (none with -1).
    ImagePageInfo OtpWindow(const std::vector<uint8_t>& image, int selected)
    {
        // Writes the flag of every OTP page, not just the chosen one, so a selection made earlier
        // cannot remain. With -1 no index matches and each flag becomes false.
        for (uint32_t i = 0; i < kOtpPages; ++i)
            host().SetSelected(1, Blocks() + i, static_cast<int>(i) == selected);
        return Window(image, Blocks(), kOtpPages);
    }
    std::string TraceOf(const std::function<void()>& op)
    {
        // Earlier cycles are dropped first, so the text holds only what op caused. Only socket
        // index 0 is rendered; the other sockets have to be checked through their contents.
        nand().ClearTrace();
        nand().EnableTrace(true);
        op();
        nand().EnableTrace(false);
        return Render(nand().SocketTrace(0));
    }
};

TEST_F(OtpTest, BothCommandStylesSendTheirSequences)
{
    struct Case {
        uint32_t style; // "MT29FCMD"; 0 = the feature absent
        const char* program;
        const char* read;
        const char* protect;
    };
    const char* enter = "C:EF A:90 D:01 D:00 D:00 D:00 ";
    const char* leave = "C:EF A:90 D:00 D:00 D:00 D:00 ";
    // The five address cycles are two for the column and three for the row. Program and read go to
    // row 3, which is OTP page 1 plus 2, and protect goes to row 1. Style 1 sends one 00 data byte
    // before the C:10 of protect, style 0 sends none.
    const Case cases[] = {
        {1, "C:80 A:00 A:00 A:03 A:00 A:00 D*2176 C:10 C:70 R+ ", "C:00 A:00 A:00 A:03 A:00 A:00 C:30 R+ ",
         "C:80 A:00 A:00 A:01 A:00 A:00 D:00 C:10 C:70 R+ "},
        {0, "C:A0 A:00 A:00 A:03 A:00 A:00 D*2176 C:10 C:70 R+ ", "C:AF A:00 A:00 A:03 A:00 A:00 C:30 R+ ",
         "C:A5 A:00 A:00 A:01 A:00 A:00 C:10 C:70 R+ "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        UseGeometry(8, 2);
        // Style 0 leaves the feature unset instead of setting it to 0, so that case covers a job
        // that does not have it.
        if (c.style)
            host().SetFeature("MT29FCMD", c.style);
        StartJob();
        const auto image = MakeImage(4);
        ImagePageInfo w = OtpWindow(image, 1); // OTP page 1: block 0, page 3
        const std::string program = TraceOf([&] { EXPECT_EQ(Result(driver().Program(w)), 0); });
        const std::string read = TraceOf([&] { ReadBack(0, image.size()); });
        const std::string protect = TraceOf([&] { EXPECT_EQ(Result(driver().Protect()), 0); });
        if (c.style) {
            // Searched as a substring, because the trace may hold other cycles around the
            // sequence. A mismatch prints the whole trace.
            EXPECT_NE(program.find(std::string(enter) + c.program + leave), std::string::npos) << program;
            EXPECT_NE(read.find(std::string(enter) + c.read), std::string::npos) << read;
            EXPECT_NE(protect.find(std::string(enter) + c.protect + leave), std::string::npos) << protect;
        } else {
            EXPECT_NE(program.find(c.program), std::string::npos) << program;
            EXPECT_NE(read.find(c.read), std::string::npos) << read;
            EXPECT_NE(protect.find(c.protect), std::string::npos) << protect;
            // The older commands address the OTP area directly, so no mode change may appear in
            // any of the three traces.
            EXPECT_EQ((program + read + protect).find("C:EF"), std::string::npos);
        }
        for (int s = 0; s < 4; ++s) {
            // The cycles were compared on one socket only; here the result is checked on all four.
            // The data must be in the OTP page, and the device must be protected and out of OTP
            // mode again.
            EXPECT_EQ(device(s).OtpPage(1), ImageOtpPage(image, 1));
            EXPECT_TRUE(device(s).PageErased(0, 3)) << "the OTP page is not the array's";
            EXPECT_TRUE(device(s).OtpProtected());
            EXPECT_FALSE(device(s).OtpMode());
        }
        Finish();
    }
}

TEST_F(OtpTest, WithNothingSelectedOnlyTheModeChangeIsSent)
{
    host().SetFeature("MT29FCMD", 1);
    StartJob();
    const auto image = MakeImage(4);
    ImagePageInfo w = OtpWindow(image, -1);
    // OtpWindow cleared the OTP entries of list 1 only. List 2 is emptied separately, and Protect
    // then has nothing to send between entering and leaving the mode.
    host().SelectAll(2, false);
    const std::string program = TraceOf([&] { EXPECT_EQ(Result(driver().Program(w)), 0); });
    EXPECT_NE(program.find("C:EF A:90 D:01 D:00 D:00 D:00 C:EF A:90 D:00 D:00 D:00 D:00 "), std::string::npos)
        << program;
    const std::string protect = TraceOf([&] { EXPECT_EQ(Result(driver().Protect()), 0); });
    // Compared for equality, not searched, so a single extra command or status poll would fail
    // here.
    EXPECT_EQ(protect, "C:EF A:90 D:01 D:00 D:00 D:00 C:EF A:90 D:00 D:00 D:00 D:00 ");
    EXPECT_FALSE(device(0).OtpProtected());
    Finish();
}

TEST_F(OtpTest, AnOtpSectorPastTheWindowsEndIsRefused)
{
    StartJob();
    const auto image = MakeImage(6);
    host().SetImage(image);
    // The window's buffer ends 100 bytes before the last OTP page does.
    ImagePageInfo w = host().MakeWindow(0, static_cast<uint32_t>(image.size() - 100), 0, Blocks() + kOtpPages);
    auto r = driver().Read(w);
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.exception.code, 40u);
    r = driver().Program(w);
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.exception.code, 40u);
    // The refusal has to come before any data is sent to the last page: it must still read 0xFF on
    // each socket.
    for (int s = 0; s < 4; ++s)
        EXPECT_TRUE(device(s).OtpPage(kOtpPages - 1) == std::vector<uint8_t>(PageBytes(), 0xFF));
    Finish();
}

TEST_F(OtpTest, TheBlankCheckCoversTheSelectedOrForcedOtpPages)
{
    // Only socket index 3 has a page that is not blank, which makes both the reported mask and the
    // address predictable.
    device(3).SetOtpPage(4, std::vector<uint8_t>(PageBytes(), 0x7F));
    auto select = [&](bool page4) {
        for (uint32_t b = 0; b < Blocks(); ++b)
            host().SetSelected(1, b, false); // the OTP pages alone
        // Page 4 is selected only when asked for; the other OTP pages are selected in either case.
        for (uint32_t i = 0; i < kOtpPages; ++i)
            host().SetSelected(1, Blocks() + i, i != 4 || page4);
    };
    StartJob();
    // Refusing ends the check at the first mismatch. The page is filled with 0x7F throughout, so
    // an accepting host could receive many more reports than the one expected below.
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    select(false);
    // Passes although page 4 is dirty on index 3, because that page is not selected.
    EXPECT_EQ(Result(driver().BlankCheck()), 0);
    select(true);
    EXPECT_EQ(Result(driver().BlankCheck()), 3);
    ASSERT_EQ(host().MisCompares().size(), 1u);
    const auto& m = host().MisCompares()[0];
    EXPECT_EQ(m.op, AlgorithmTypes::BLANKCHECK);
    // Bit 3 stands for socket index 3, and OTP page 4 lies at page 2 + 4 = 6.
    EXPECT_EQ(m.socket_mask, 0x8);
    EXPECT_EQ(m.address, 6u); // block 0, page 6, word 0
    // The report carries the expected blank value, not the 0x7F the device holds.
    EXPECT_EQ(m.data, 0xFFFFu);
    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
    Finish();

    // "Force OTP Blank Check" checks every OTP page, selected or not.
    host().SetFeature("Force OTP Blank Check", 1);
    // The device contents outlast the first job, so page 4 is still dirty when the second one
    // starts.
    StartJob();
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    select(false);
    // The selection is the one that passed before; only the feature makes page 4 count now.
    EXPECT_EQ(Result(driver().BlankCheck()), 3);
    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
    Finish();
}

TEST_F(OtpTest, OnlyTheWindowsSectorsAreTakenAndAnAcceptedMismatchGoesOnInTheSector)
{
    StartJob();
    const auto image = MakeImage(5);
    for (uint32_t i = 0; i < kOtpPages; ++i)
        host().SetSelected(1, Blocks() + i, true);
    // OTP sector 0 is selected but outside the window.
    ImagePageInfo w = Window(image, Blocks() + 1, kOtpPages - 1);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    for (int s = 0; s < 4; ++s) {
        // Being selected is not enough: sector 0 keeps its 0xFF bytes, while sector 1, the first
        // inside the window, is programmed.
        EXPECT_EQ(device(s).OtpPage(0), std::vector<uint8_t>(PageBytes(), 0xFF));
        EXPECT_EQ(device(s).OtpPage(1), ImageOtpPage(image, 1));
    }
    // Two differing bytes of OTP sector 3 on socket index 1: each is
    // reported, the second after the host accepted the first.
    std::vector<uint8_t> changed = ImageOtpPage(image, 3);
    // Flipping a bit makes the byte differ whatever the image holds there.
    changed[10] ^= 0x01;
    changed[700] ^= 0x80;
    device(1).SetOtpPage(3, changed);
    // The result is still 0, since accepted mismatches do not fail the operation.
    EXPECT_EQ(Result(driver().Verify(w)), 0);
    ASSERT_EQ(host().MisCompares().size(), 2u);
    // The block number goes above bit 12 and the page below it, giving 5 for OTP sector 3. The
    // byte offset is then added, so the two reports are at 15 and 705.
    const uint32_t sector_address = 0u << 12 | (2 + 3);
    for (size_t k = 0; k < 2; ++k) {
        const auto& m = host().MisCompares()[k];
        EXPECT_EQ(m.op, AlgorithmTypes::VERIFY);
        EXPECT_EQ(m.socket_mask, 0x2);
        EXPECT_EQ(m.address, sector_address + (k == 0 ? 10u : 700u));
        // The report carries the image's byte, not the altered one read from the device.
        EXPECT_EQ(m.data, ImageOtpPage(image, 3)[k == 0 ? 10 : 700]);
    }
    Finish();
}
