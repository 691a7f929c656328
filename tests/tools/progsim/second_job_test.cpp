// A second job over the devices a first one left (--dump, then --devices),
// as the programmer meets devices on the line: the contents, the OTP pages
// and the factory bad blocks carry over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ProgsimProcess.h"
#include "support/TempDir.h"

namespace {

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string Text(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// "Multiple Partition Uboot" writes each socket's bad-block table into the
// last two blocks. A second job finds the same bad blocks from the devices
// and compares the same tables and data; a block gone bad since moves one
// socket's data and changes its table.
TEST(ProgsimSecondJob, TheUbootTablesAndDataOfAFirstJobVerifyOnTheSameDevices)
{
    TempDir dir;
    std::string features;
    for (uint32_t n = 1; n <= 16; ++n) {
        const std::string p = "QMP Partition " + std::to_string(n) + " ";
        const std::string start = n == 1 ? "0" : n == 2 ? "14" : "4294967295";
        const std::string end = n == 1 ? "13" : n == 2 ? "27" : "4294967295";
        const std::string length = n <= 2 ? "12" : "4294967295";
        features += p + "Start=" + start + "\n" + p + "End=" + end + "\n" + p + "Length=" + length + "\n";
    }
    WriteFileBytes(dir / "features.txt", std::vector<uint8_t>(features.begin(), features.end()));
    WriteFileBytes(dir / "other.bin", std::vector<uint8_t>(1000, 0x5A));
    const std::vector<std::string> job = {"--blocks", "32", "--scheme", "184", "--features", dir / "features.txt"};

    ProgsimOutcome o =
        RunProgsim(Join(job, {"--bad", "2:5", "--bad", "3:20", "--ops", "erase,program", "--dump", dir / "d1"}));
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_EQ(Text(dir / "d1/socket-2-bad.txt"), "# factory bad blocks of socket-2.bin, one a line\n5\n");
    EXPECT_EQ(Text(dir / "d1/socket-1-bad.txt"), "# factory bad blocks of socket-1.bin, one a line\n");

    o = RunProgsim(Join(job, {"--devices", dir / "d1", "--ops", "verify"}));
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("progsim: socket 2 factory bad blocks: 5\nprogsim: socket 3 factory bad blocks: 20\n"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("\nverify        pass        pass        pass        pass\n"), std::string::npos) << o.out;

    o = RunProgsim(Join(job, {"--devices", dir / "d1", "--ops", "verify", "--image", dir / "other.bin"}));
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    EXPECT_NE(o.out.find("\nverify        FAIL        FAIL        FAIL        FAIL\n"), std::string::npos) << o.out;

    // Block 7 of socket 3 holds logical block 7 of partition 1.
    o = RunProgsim(Join(job, {"--devices", dir / "d1", "--bad", "3:7", "--ops", "verify"}));
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    EXPECT_NE(o.out.find("progsim: socket 3 factory bad blocks: 7, 20\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\nverify        pass        pass        FAIL        pass\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("  verify     socket 3: verify failure"), std::string::npos) << o.out;
}

// Under "Skip with DPS" the engine judges spare bytes 0 and 53 of a block's
// first page, and on this device a 0x00 there means bad. The demonstration
// image has data in byte 53: on 256 blocks page 0 of block 205 holds 0x00
// there, so the power-down scan finds block 205 bad on every socket. The
// power-up scan reads the same marks: a second job on those devices finds
// block 205 bad at power-up and agrees at power-down. Without the mark check
// the demonstration image passes.
TEST(ProgsimSecondJob, TheDpsSchemesScansReadTheMarksTheImageLeftAlike)
{
    TempDir dir;
    const std::vector<std::string> job = {"--blocks", "256", "--scheme", "84"};
    ProgsimOutcome o = RunProgsim(Join(job, {"--ops", "program", "--dump", dir / "d1"}));
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    EXPECT_NE(o.out.find("log: Inconsistent Bad Block Info: Block 205 was 0x0, now it's 0xF\n"), std::string::npos)
        << o.out;
    EXPECT_EQ(o.out.find("Inconsistent"), o.out.rfind("Inconsistent")) << "block 205 only";
    EXPECT_NE(o.out.find("\npower-down    FAIL        FAIL        FAIL        FAIL\n"), std::string::npos) << o.out;

    o = RunProgsim(Join(job, {"--devices", dir / "d1", "--ops", ""}));
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("progsim: socket 1 factory bad blocks: none\n"), std::string::npos) << o.out;
    for (int skt = 1; skt <= 4; ++skt)
        EXPECT_NE(o.out.find("log: Skt" + std::to_string(skt) + " bad blocks= < 1> 205,"), std::string::npos)
            << o.out;

    o = RunProgsim(Join(job, {"--ops", "program", "--feature", "Check BB Marker In DataFile=0"}));
    EXPECT_EQ(o.status, 0) << o.out << o.err;
}
