// The job command as its users run it: the built progsim program, its
// flags, its files and its exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "platform/job/Image.h"
#include "support/ProgsimProcess.h"
#include "support/TempDir.h"

namespace {

using Outcome = ProgsimOutcome;
Outcome Progsim(const std::vector<std::string>& args) { return RunProgsim(args); }

// The device geometry the tests compute with: 64 pages of 2176 bytes make a block of 139264 bytes.
// The byte counts written out in the expected messages follow from it, 278528 for 2 blocks and
// 557056 for 4, so a change here means changing those texts too.
constexpr size_t kPageBytes = 2176;
constexpr size_t kBlockBytes = 64 * kPageBytes;

} // namespace

// Each case is a command line that must end with status 2 before a job starts. The files it refers
// to are built first, each with one defect, so that the message found can only come from that
// defect.
TEST(ProgsimTest, RejectsBadInputWithAClearMessageAndStatusTwo)
{
    TempDir dir;
    // One byte more than an image for a 1-block device can hold: 139264 bytes of block plus 30 OTP
    // pages of 2176 make 204544, and this file has 204545. It also serves as a path that cannot be
    // made into a folder.
    WriteFileBytes(dir / "large.bin", std::vector<uint8_t>(kBlockBytes + 30 * kPageBytes + 1, 0));
    WriteFileBytes(dir / "features.txt", {'a', '=', '1', '\n', 'b', 'a', 'd', '\n'});
    // Dumps of socket 1 of a 2-block device: one block short; whole but
    // without its bad-block list (as --dump-blocks leaves it); whole with a
    // list naming a block past the device.
    std::filesystem::create_directories(dir / "short");
    WriteFileBytes(dir / "short/socket-1.bin", std::vector<uint8_t>(kBlockBytes, 0xFF));
    // Both folders get device and OTP files of the right size for 2 blocks, which lets the loading
    // get as far as the bad-block list. The nolist folder is also opened as a 4-block device,
    // where the size is what fails.
    for (const char* d : {"nolist", "badlist"}) {
        std::filesystem::create_directories(dir / d);
        WriteFileBytes(dir / (std::string(d) + "/socket-1.bin"), std::vector<uint8_t>(2 * kBlockBytes, 0xFF));
        WriteFileBytes(dir / (std::string(d) + "/socket-1-otp.bin"), std::vector<uint8_t>(30 * kPageBytes, 0xFF));
    }
    WriteFileBytes(dir / "badlist/socket-1-bad.txt", {'#', '\n', '1', '\n', '2', '\n'});
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The message is only a part of the expected error text, so a case can leave out the path or
    // the wording around it.
    const Case cases[] = {
        {{"--bogus"}, "unknown argument \"--bogus\""},
        {{"--scheme"}, "--scheme needs a value"},
        {{"--scheme", "1x"}, "--scheme: expected a scheme ID, got \"1x\""},
        {{"--list-schemes=yes"}, "--list-schemes takes no value"},
        {{"--sockets", "1,5"}, "--sockets: expected socket numbers 1 to 4"},
        {{"--bad", "2"}, "--bad: expected SOCKET:BLOCK[,BLOCK...]"},
        {{"--bad", "2:3,x"}, "--bad: expected SOCKET:BLOCK[,BLOCK...]"},
        {{"--fail-program", "1:2"}, "--fail-program: expected SOCKET:BLOCK:PAGE"},
        {{"--fail-erase", "0:2"}, "--fail-erase: expected SOCKET:BLOCK"},
        {{"--flips", "1:2:3:0"}, "--flips: expected SOCKET:BLOCK:PAGE:COUNT"},
        {{"--fpga", "turbo"}, "--fpga: expected standard, accelerated or velocast"},
        {{"--ops", "erase,format"}, "--ops: expected a list of erase, blank, program, verify, read, protect"},
        {{"--job-param", "x=1"}, "--job-param: expected N=VALUE"},
        {{"--feature", "novalue"}, "--feature: expected NAME=VALUE"},
        {{"--blocks", "0"}, "--blocks: expected a number of blocks from 1 to 2048"},
        {{"--dump-blocks", "3-1", "--dump", dir.path()}, "--dump-blocks: expected FIRST-LAST with FIRST <= LAST"},
        {{"--dump-blocks", "1-3"}, "--dump-blocks needs --dump"},
        {{"--features", dir / "missing.txt"}, "cannot read features file"},
        {{"--features", dir / "features.txt"}, "features.txt line 2: expected NAME=VALUE, got \"bad\""},
        {{"--image", dir / "missing.bin"}, "cannot open image"},
        {{"--image", dir.path()}, "is not a regular file"},
        {{"--blocks", "1", "--image", dir / "large.bin"}, "has 204545 bytes, more than the device's 204544"},
        {{"--blocks", "8", "--bad", "2:8"}, "block 8 (the device has 8 blocks)"},
        {{"--blocks", "8", "--random-bad", "8"}, "8 random bad blocks (socket 1 has 7 good blocks after block 0)"},
        {{"--blocks", "8", "--fail-program", "1:2:64"}, "page 64 (a block has 64 pages)"},
        {{"--blocks", "8", "--dump", dir / "large.bin"}, "cannot make folder"},
        // Output settings are checked against the device and tried before
        // the job, so that they cannot lose its results.
        {{"--blocks", "64", "--dump", dir / "d", "--dump-blocks", "100-200"},
         "no block of the device (0 to 63) in the dump range"},
        {{"--blocks", "8", "--dump", "/proc"}, "--dump: cannot write files in folder /proc"},
        {{"--blocks", "8", "--read-out", "/proc"}, "--read-out: cannot write files in folder /proc"},
        {{"--blocks", "2", "--sockets", "1", "--devices", dir / "none"},
         "--devices: cannot read " + dir / "none/socket-1.bin"},
        {{"--blocks", "2", "--sockets", "1", "--devices", dir / "short"},
         "short/socket-1.bin has 139264 bytes, a device of 2 blocks has 278528"},
        {{"--blocks", "4", "--sockets", "1", "--devices", dir / "nolist"},
         "nolist/socket-1.bin has 278528 bytes, a device of 4 blocks has 557056"},
        {{"--blocks", "2", "--sockets", "1", "--devices", dir / "nolist"},
         "cannot read " + dir / "nolist/socket-1-bad.txt"},
        {{"--blocks", "2", "--sockets", "1", "--devices", dir / "badlist"},
         "badlist/socket-1-bad.txt line 3: expected a block number from 0 to 1, got \"2\""},
    };
    for (const Case& c : cases) {
        const Outcome o = Progsim(c.args);
        // The trace shows the first two arguments only. Cases that begin with the same pair, such
        // as those with --blocks 8, are told apart by the error text printed with the failure.
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        EXPECT_EQ(o.status, 2);
        // A search backwards from position 0 can match only at the start, so this checks the
        // prefix of the error output.
        EXPECT_EQ(o.err.rfind("progsim: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "") << "no job runs on bad input";
    }
}

// The expected listing is built from the registry's own table, so a scheme added there needs no
// change here unless it moves the first two entries.
TEST(ProgsimTest, ListsTheSchemesInRegistryOrder)
{
    std::string expected;
    for (int k = 0; k < BadBlockMgr::iNumBBQEntries; ++k) {
        void* id = nullptr;
        const char* name = nullptr;
        // The query writes the ID itself into the pointer variable. It is not an address to
        // follow, and the cast to an integer below gets the number back.
        ASSERT_TRUE(BadBlockMgr::BBQ_Ptrs[k](BadBlockMgr::BBQ_UNIQUE_ID, &id));
        ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(BadBlockMgr::BBQ_Ptrs[k], &name));
        char line[128];
        std::snprintf(line, sizeof line, "%3u  %s\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(id)), name);
        expected += line;
    }
    const Outcome o = Progsim({"--list-schemes"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, expected);
    // A fixed check beside the computed one: the first line has 10 characters and the second 21,
    // which gives the 31 compared here.
    EXPECT_EQ(o.out.substr(0, 31), "  0  None\n  1  Skip Bad Blocks\n");
}

// Both halves run a 2-block device with an empty operation list, because only the saved image
// matters. Its size is 2 blocks and 30 OTP pages, 343808 bytes.
TEST(ProgsimTest, SavesTheDemonstrationImageOrTheGivenImagePadded)
{
    TempDir dir;
    const sim::job::ImageLayout layout = sim::job::ImageLayout::Nand(2, 64, kPageBytes, 30);

    Outcome o = Progsim({"--blocks", "2", "--ops", "", "--write-image", dir / "demo.bin"});
    // Status 2 would mean bad input or a file that could not be written. Whether the job itself
    // passed is left open here.
    EXPECT_NE(o.status, 2) << o.err;
    const sim::job::DemoImage demo = sim::job::DemoImage::ForDevice(layout, kPageBytes, 2048);
    std::vector<uint8_t> expected(layout.Size());
    demo.Read(0, expected.data(), expected.size());
    EXPECT_EQ(ReadFileBytes(dir / "demo.bin"), expected);
    EXPECT_NE(o.out.find("demonstration image (" + std::to_string(layout.Size()) + " bytes)"), std::string::npos);

    std::vector<uint8_t> given(1000);
    // The values run from 0 to 250, so the given data never contains 0xFF and cannot be mistaken
    // for the padding that follows it.
    for (size_t i = 0; i < given.size(); ++i)
        given[i] = static_cast<uint8_t>(i % 251);
    WriteFileBytes(dir / "short.bin", given);
    o = Progsim({"--blocks", "2", "--ops", "", "--image", dir / "short.bin", "--write-image", dir / "padded.bin"});
    EXPECT_NE(o.status, 2) << o.err;
    // The saved file must be the 1000 given bytes followed by 0xFF up to the full image size, OTP
    // pages included.
    given.resize(layout.Size(), 0xFF);
    EXPECT_EQ(ReadFileBytes(dir / "padded.bin"), given);
}

// The operation list is empty, so the devices are dumped as they were made: blank apart from the
// marks of their factory bad blocks. That lets the whole expected file be written down here.
TEST(ProgsimTest, DumpsEachSocketOfTheJobFromTheFirstBlockAsked)
{
    TempDir dir;
    const Outcome o = Progsim({"--blocks", "8", "--sockets", "2,3", "--bad", "2:5", "--bad", "3:1,7", "--ops", "",
                               "--dump", dir / "dump", "--dump-blocks", "4-6"});
    EXPECT_NE(o.status, 2) << o.err;
    EXPECT_NE(o.out.find("progsim: socket 2 factory bad blocks: 5\n"), std::string::npos);
    EXPECT_NE(o.out.find("progsim: socket 3 factory bad blocks: 1, 7\n"), std::string::npos);

    const std::vector<uint8_t> s2 = ReadFileBytes(dir / "dump/socket-2.bin");
    // Blocks 4 to 6 are three blocks, and the file starts at block 4 and not at block 0.
    ASSERT_EQ(s2.size(), 3 * kBlockBytes);
    // Block 5 is the file's second block; a factory bad block holds 0x00 in
    // its first two pages.
    std::vector<uint8_t> expected(3 * kBlockBytes, 0xFF);
    // Block 5 lies one block into the file, so its two marked pages start at offset 139264.
    std::fill(expected.begin() + kBlockBytes, expected.begin() + kBlockBytes + 2 * kPageBytes, 0x00);
    EXPECT_EQ(s2, expected);
    // Socket 3 has its bad blocks at 1 and 7, both outside the range, so its file must be blank
    // throughout. A mark in it would mean a wrong offset or another socket's data.
    EXPECT_EQ(ReadFileBytes(dir / "dump/socket-3.bin"), std::vector<uint8_t>(3 * kBlockBytes, 0xFF));
    // The block range does not apply to the OTP file, which still holds all 30 pages.
    EXPECT_EQ(ReadFileBytes(dir / "dump/socket-2-otp.bin"), std::vector<uint8_t>(30 * kPageBytes, 0xFF));
    EXPECT_FALSE(std::filesystem::exists(dir / "dump/socket-1.bin")) << "socket 1 is not in the job";
    EXPECT_FALSE(std::filesystem::exists(dir / "dump/socket-2-bad.txt")) << "a part of a device cannot be loaded";

    // A range past the device ends at its last block, and says so.
    const Outcome cut = Progsim({"--blocks", "8", "--sockets", "2", "--ops", "", "--dump", dir / "cut",
                                 "--dump-blocks", "6-100"});
    EXPECT_EQ(cut.status, 0) << cut.err;
    EXPECT_NE(cut.out.find("progsim: dump of blocks 6 to 7 (the range is cut at the device's last block)\n"),
              std::string::npos)
        << cut.out;
    // The range 6-100 on 8 blocks leaves blocks 6 and 7, so the file has two blocks.
    EXPECT_EQ(ReadFileBytes(dir / "cut/socket-2.bin").size(), 2 * kBlockBytes);
}

// A file that fails while the job runs (here a full disk) does not cost the
// job's results: the table comes, the job still ends with power-down and the
// module's destruction, then the error, with status 2.
TEST(ProgsimTest, AnOutputFileThatFailsDuringTheJobStillLeavesTheResults)
{
    // On Linux this device can be opened for writing, but each write to it fails with "No space
    // left on device". It stands in for a disk that fills up after the files were opened.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    std::filesystem::create_directories(dir / "read");
    std::filesystem::create_directories(dir / "dump");
    // The links take the names that progsim will write for two of its outputs, one in the read-out
    // and one in the dump. The other files in those folders are ordinary ones and must come out
    // complete.
    std::filesystem::create_symlink("/dev/full", dir / "read/socket-2.bin");
    std::filesystem::create_symlink("/dev/full", dir / "dump/socket-3-otp.bin");
    const Outcome o = Progsim({"--blocks", "8", "--ops", "program,read", "--read-out", dir / "read", "--dump",
                               dir / "dump"});
    EXPECT_EQ(o.status, 2) << o.out << o.err;
    // Socket 2 still passes its read although its read-out file failed: the table reports what the
    // devices did, and the file errors appear on stderr and in the exit status.
    EXPECT_NE(o.out.find("\nread          pass        pass        pass        pass\n"
                         "power-down    pass        pass        pass        pass\n"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("\nJob passed on sockets 1, 2, 3, 4.\n"), std::string::npos) << "signal 4 answered";
    EXPECT_NE(o.err.find("progsim: cannot write " + dir / "read/socket-2.bin: No space left on device\n"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("progsim: cannot write " + dir / "dump/socket-3-otp.bin: No space left on device\n"),
              std::string::npos)
        << o.err;
    // What was written before the failure is whole.
    EXPECT_EQ(ReadFileBytes(dir / "read/socket-1.bin").size(), 8 * kBlockBytes + 30 * kPageBytes);
    // Socket 2's dump has its full 8 blocks although socket 3's OTP file in the same folder cannot
    // be written.
    EXPECT_EQ(ReadFileBytes(dir / "dump/socket-2.bin").size(), 8 * kBlockBytes);
}

TEST(ProgsimTest, FeaturesReachTheHostFromFlagsAndFromAFile)
{
    // The device-record overrides say on the event log when one is found.
    const std::string found = "log: FlashAlg:Initialize(), some SFSPCFY value found\n";
    TempDir dir;
    // One feature wrapped in what the file reader must accept: a comment, an empty line, leading
    // spaces, spaces round the equals sign and a carriage return at the end. The value 0xB4 is
    // 180, the same as the flag gives in the first run.
    const std::string text = "# overrides\n\n  SFSPCFY: voltage_vcc = 0xB4\r\n";
    WriteFileBytes(dir / "f.txt", std::vector<uint8_t>(text.begin(), text.end()));

    Outcome o = Progsim({"--blocks", "2", "--ops", "", "--feature", "SFSPCFY: voltage_vcc=180"});
    EXPECT_NE(o.out.find(found), std::string::npos) << o.out;
    o = Progsim({"--blocks", "2", "--ops", "", "--features", dir / "f.txt"});
    EXPECT_NE(o.out.find(found), std::string::npos) << o.out;
    // Not a number: a text feature, which the integer look-up does not find.
    o = Progsim({"--blocks", "2", "--ops", "", "--feature", "SFSPCFY: voltage_vcc=high"});
    // The line break directly after the call's name matters: it is the form of the log line
    // without the note that an override was found.
    EXPECT_NE(o.out.find("log: FlashAlg:Initialize()\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find(found), std::string::npos) << o.out;
}

// The widest run of the set: all six data operations on four sockets, two of them with a bad
// block. It checks the three places data ends up in: the image returned by the read, the device
// blocks and the OTP pages.
TEST(ProgsimTest, RunsAWholeJobAndSavesWhatTheSocketsHoldAndReturned)
{
    TempDir dir;
    const Outcome o = Progsim({"--blocks", "16", "--bad", "2:1", "--bad", "3:4", "--ops",
                               "erase,blank,program,verify,read,protect", "--dump", dir / "dump", "--read-out",
                               dir / "read"});
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("\nprogram       pass        pass        pass        pass\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\nJob passed on sockets 1, 2, 3, 4.\n"), std::string::npos) << o.out;

    // 16 blocks keep two in reserve: the image's first 14 blocks are
    // programmed, around each socket's bad blocks.
    const sim::job::ImageLayout layout = sim::job::ImageLayout::Nand(16, 64, kPageBytes, 30);
    std::vector<uint8_t> image(layout.Size());
    sim::job::DemoImage::ForDevice(layout, kPageBytes, 2048).Read(0, image.data(), image.size());
    std::vector<uint8_t> returned = image;
    // Blocks 14 and 15 of the returned image are blank since nothing was programmed for them,
    // while the OTP pages behind them keep the image's data.
    std::fill(returned.begin() + 14 * kBlockBytes, returned.begin() + 16 * kBlockBytes, 0xFF);
    for (int socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE(socket);
        // The read-out is in logical order, so it is the same for all four sockets, whatever
        // blocks they skipped. Comparing inside EXPECT_TRUE keeps a failure from printing two
        // buffers of over 2 MB.
        EXPECT_TRUE(ReadFileBytes(dir / ("read/socket-" + std::to_string(socket) + ".bin")) == returned);
        const std::vector<uint8_t> dump = ReadFileBytes(dir / ("dump/socket-" + std::to_string(socket) + ".bin"));
        ASSERT_EQ(dump.size(), 16 * kBlockBytes);
        // Logical block 4 lands on physical block 4, or 5 behind a bad block.
        const size_t physical = socket == 2 || socket == 3 ? 5 : 4;
        // Socket 2 is shifted by its bad block 1, in front of logical block 4, and socket 3
        // because block 4 itself is bad. Sockets 1 and 4 keep the block in place.
        EXPECT_TRUE(std::equal(image.begin() + 4 * kBlockBytes, image.begin() + 5 * kBlockBytes,
                               dump.begin() + static_cast<std::ptrdiff_t>(physical * kBlockBytes)));
        const std::vector<uint8_t> otp = ReadFileBytes(dir / ("dump/socket-" + std::to_string(socket) + "-otp.bin"));
        // The OTP data follows the image's 16 blocks at a fixed offset, reserve included, so bad
        // blocks do not move it.
        EXPECT_TRUE(std::equal(otp.begin(), otp.end(), image.begin() + 16 * kBlockBytes));
    }
}

// A device failure is a result of the job and not bad input, so it gives status 1 with the table
// and the report on standard output. The other three sockets must still pass their program step.
TEST(ProgsimTest, AFailingSocketGivesStatusOneAndItsReport)
{
    const Outcome o = Progsim({"--blocks", "16", "--fail-program", "2:4:3"});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.out.find("\nprogram       pass        FAIL        pass        pass\n"), std::string::npos) << o.out;
    // The fault is set on page 3 but the report names page 4. The note looked for next tells the
    // user why the two differ.
    EXPECT_NE(o.out.find("  program    socket 2: program failure at address 0x00004004 (block 4, page 4)"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("  (a program failure is reported at the page whose status check found it"), std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("\nJob FAILED.\n"), std::string::npos);
}

// The standard FPGA's run comes first and is the reference; the other two must leave byte for byte
// the same devices, bad blocks and protection step included.
TEST(ProgsimTest, TheAcceleratedAndVelocastFpgasLeaveTheSameDevices)
{
    TempDir dir;
    std::vector<std::vector<uint8_t>> dumps;
    for (const char* kind : {"standard", "accelerated", "velocast"}) {
        SCOPED_TRACE(kind);
        const std::string out = dir / kind;
        const Outcome o = Progsim({"--blocks", "16", "--fpga", kind, "--bad", "2:1", "--bad", "4:9", "--ops",
                                   "erase,blank,program,verify,read,protect", "--dump", out});
        // Stopping at a failed run keeps the list of dumps in step, since the comparison below
        // finds its partner by position.
        ASSERT_EQ(o.status, 0) << o.out << o.err;
        EXPECT_NE(o.out.find("\nJob passed on sockets 1, 2, 3, 4.\n"), std::string::npos) << o.out;
        for (int socket = 1; socket <= 4; ++socket) {
            dumps.push_back(ReadFileBytes(out + "/socket-" + std::to_string(socket) + ".bin"));
            dumps.push_back(ReadFileBytes(out + "/socket-" + std::to_string(socket) + "-otp.bin"));
        }
    }
    // Three FPGA kinds, four sockets and two files a socket make 24 entries, the first 8 of them
    // from the standard kind.
    ASSERT_EQ(dumps.size(), 24u);
    // The remainder by 8 picks the same socket and file of the reference run. Entry 13, for
    // example, is the accelerated run's OTP file of socket 3 and is held against entry 5.
    for (size_t i = 8; i < dumps.size(); ++i)
        EXPECT_TRUE(dumps[i] == dumps[i % 8]) << "dump file " << i % 8 << " differs from the standard FPGA's";
}
