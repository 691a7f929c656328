// The job command as its users run it: the built progsim program, its
// flags, its files and its exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "platform/job/Image.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

// The program sits in the build folder, one level above the test programs.
std::string ProgsimPath()
{
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "progsim";
    return (std::filesystem::path(std::string(self, static_cast<size_t>(n))).parent_path().parent_path() /
            "progsim")
        .string();
}

Outcome Progsim(const std::vector<std::string>& args)
{
    TempDir io;
    const std::string out = io / "out", err = io / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string path = ProgsimPath();
    std::vector<char*> argv = {const_cast<char*>(path.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    Outcome o;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    const auto text = [](const std::string& p) {
        const auto bytes = ReadFileBytes(p);
        return std::string(bytes.begin(), bytes.end());
    };
    o.out = text(out);
    o.err = text(err);
    return o;
}

constexpr size_t kPageBytes = 2176;
constexpr size_t kBlockBytes = 64 * kPageBytes;

} // namespace

TEST(ProgsimTest, RejectsBadInputWithAClearMessageAndStatusTwo)
{
    TempDir dir;
    WriteFileBytes(dir / "large.bin", std::vector<uint8_t>(kBlockBytes + 30 * kPageBytes + 1, 0));
    WriteFileBytes(dir / "features.txt", {'a', '=', '1', '\n', 'b', 'a', 'd', '\n'});
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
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
    };
    for (const Case& c : cases) {
        const Outcome o = Progsim(c.args);
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err.rfind("progsim: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "") << "no job runs on bad input";
    }
}

TEST(ProgsimTest, ListsTheSchemesInRegistryOrder)
{
    std::string expected;
    for (int k = 0; k < BadBlockMgr::iNumBBQEntries; ++k) {
        void* id = nullptr;
        const char* name = nullptr;
        ASSERT_TRUE(BadBlockMgr::BBQ_Ptrs[k](BadBlockMgr::BBQ_UNIQUE_ID, &id));
        ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(BadBlockMgr::BBQ_Ptrs[k], &name));
        char line[128];
        std::snprintf(line, sizeof line, "%3u  %s\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(id)), name);
        expected += line;
    }
    const Outcome o = Progsim({"--list-schemes"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, expected);
    EXPECT_EQ(o.out.substr(0, 31), "  0  None\n  1  Skip Bad Blocks\n");
}

TEST(ProgsimTest, SavesTheDemonstrationImageOrTheGivenImagePadded)
{
    TempDir dir;
    const sim::job::ImageLayout layout = sim::job::ImageLayout::Nand(2, 64, kPageBytes, 30);

    Outcome o = Progsim({"--blocks", "2", "--ops", "", "--write-image", dir / "demo.bin"});
    EXPECT_NE(o.status, 2) << o.err;
    const sim::job::DemoImage demo = sim::job::DemoImage::ForDevice(layout, kPageBytes, 2048);
    std::vector<uint8_t> expected(layout.Size());
    demo.Read(0, expected.data(), expected.size());
    EXPECT_EQ(ReadFileBytes(dir / "demo.bin"), expected);
    EXPECT_NE(o.out.find("demonstration image (" + std::to_string(layout.Size()) + " bytes)"), std::string::npos);

    std::vector<uint8_t> given(1000);
    for (size_t i = 0; i < given.size(); ++i)
        given[i] = static_cast<uint8_t>(i % 251);
    WriteFileBytes(dir / "short.bin", given);
    o = Progsim({"--blocks", "2", "--ops", "", "--image", dir / "short.bin", "--write-image", dir / "padded.bin"});
    EXPECT_NE(o.status, 2) << o.err;
    given.resize(layout.Size(), 0xFF);
    EXPECT_EQ(ReadFileBytes(dir / "padded.bin"), given);
}

TEST(ProgsimTest, DumpsEachSocketOfTheJobFromTheFirstBlockAsked)
{
    TempDir dir;
    const Outcome o = Progsim({"--blocks", "8", "--sockets", "2,3", "--bad", "2:5", "--bad", "3:1,7", "--ops", "",
                               "--dump", dir / "dump", "--dump-blocks", "4-6"});
    EXPECT_NE(o.status, 2) << o.err;
    EXPECT_NE(o.out.find("progsim: socket 2 factory bad blocks: 5\n"), std::string::npos);
    EXPECT_NE(o.out.find("progsim: socket 3 factory bad blocks: 1, 7\n"), std::string::npos);

    const std::vector<uint8_t> s2 = ReadFileBytes(dir / "dump/socket-2.bin");
    ASSERT_EQ(s2.size(), 3 * kBlockBytes);
    // Block 5 is the file's second block; a factory bad block holds 0x00 in
    // its first two pages.
    std::vector<uint8_t> expected(3 * kBlockBytes, 0xFF);
    std::fill(expected.begin() + kBlockBytes, expected.begin() + kBlockBytes + 2 * kPageBytes, 0x00);
    EXPECT_EQ(s2, expected);
    EXPECT_EQ(ReadFileBytes(dir / "dump/socket-3.bin"), std::vector<uint8_t>(3 * kBlockBytes, 0xFF));
    EXPECT_EQ(ReadFileBytes(dir / "dump/socket-2-otp.bin"), std::vector<uint8_t>(30 * kPageBytes, 0xFF));
    EXPECT_FALSE(std::filesystem::exists(dir / "dump/socket-1.bin")) << "socket 1 is not in the job";
}

TEST(ProgsimTest, FeaturesReachTheHostFromFlagsAndFromAFile)
{
    // The device-record overrides say on the event log when one is found.
    const std::string found = "log: FlashAlg:Initialize(), some SFSPCFY value found\n";
    TempDir dir;
    const std::string text = "# overrides\n\n  SFSPCFY: voltage_vcc = 0xB4\r\n";
    WriteFileBytes(dir / "f.txt", std::vector<uint8_t>(text.begin(), text.end()));

    Outcome o = Progsim({"--blocks", "2", "--ops", "", "--feature", "SFSPCFY: voltage_vcc=180"});
    EXPECT_NE(o.out.find(found), std::string::npos) << o.out;
    o = Progsim({"--blocks", "2", "--ops", "", "--features", dir / "f.txt"});
    EXPECT_NE(o.out.find(found), std::string::npos) << o.out;
    // Not a number: a text feature, which the integer look-up does not find.
    o = Progsim({"--blocks", "2", "--ops", "", "--feature", "SFSPCFY: voltage_vcc=high"});
    EXPECT_NE(o.out.find("log: FlashAlg:Initialize()\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find(found), std::string::npos) << o.out;
}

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
    std::fill(returned.begin() + 14 * kBlockBytes, returned.begin() + 16 * kBlockBytes, 0xFF);
    for (int socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE(socket);
        EXPECT_TRUE(ReadFileBytes(dir / ("read/socket-" + std::to_string(socket) + ".bin")) == returned);
        const std::vector<uint8_t> dump = ReadFileBytes(dir / ("dump/socket-" + std::to_string(socket) + ".bin"));
        ASSERT_EQ(dump.size(), 16 * kBlockBytes);
        // Logical block 4 lands on physical block 4, or 5 behind a bad block.
        const size_t physical = socket == 2 || socket == 3 ? 5 : 4;
        EXPECT_TRUE(std::equal(image.begin() + 4 * kBlockBytes, image.begin() + 5 * kBlockBytes,
                               dump.begin() + static_cast<std::ptrdiff_t>(physical * kBlockBytes)));
        const std::vector<uint8_t> otp = ReadFileBytes(dir / ("dump/socket-" + std::to_string(socket) + "-otp.bin"));
        EXPECT_TRUE(std::equal(otp.begin(), otp.end(), image.begin() + 16 * kBlockBytes));
    }
}

TEST(ProgsimTest, AFailingSocketGivesStatusOneAndItsReport)
{
    const Outcome o = Progsim({"--blocks", "16", "--fail-program", "2:4:3"});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.out.find("\nprogram       pass        FAIL        pass        pass\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("  program    socket 2: program failure at address 0x00004004 (block 4, page 4)"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("\nJob FAILED.\n"), std::string::npos);
}

TEST(ProgsimTest, TheAcceleratedAndVelocastFpgasLeaveTheSameDevices)
{
    TempDir dir;
    std::vector<std::vector<uint8_t>> dumps;
    for (const char* kind : {"standard", "accelerated", "velocast"}) {
        SCOPED_TRACE(kind);
        const std::string out = dir / kind;
        const Outcome o = Progsim({"--blocks", "16", "--fpga", kind, "--bad", "2:1", "--bad", "4:9", "--ops",
                                   "erase,blank,program,verify,read,protect", "--dump", out});
        ASSERT_EQ(o.status, 0) << o.out << o.err;
        EXPECT_NE(o.out.find("\nJob passed on sockets 1, 2, 3, 4.\n"), std::string::npos) << o.out;
        for (int socket = 1; socket <= 4; ++socket) {
            dumps.push_back(ReadFileBytes(out + "/socket-" + std::to_string(socket) + ".bin"));
            dumps.push_back(ReadFileBytes(out + "/socket-" + std::to_string(socket) + "-otp.bin"));
        }
    }
    ASSERT_EQ(dumps.size(), 24u);
    for (size_t i = 8; i < dumps.size(); ++i)
        EXPECT_TRUE(dumps[i] == dumps[i % 8]) << "dump file " << i % 8 << " differs from the standard FPGA's";
}
