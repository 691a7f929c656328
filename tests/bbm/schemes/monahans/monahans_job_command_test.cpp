// The Monahans family through the job command on this device: the skip
// scheme 192 with consecutive bad blocks places the image on the skip
// layout; each relocation scheme refuses the device's 128 spare bytes and
// the command says so.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/CommandJobImage.h"
#include "support/ProgsimProcess.h"
#include "support/TempDir.h"

namespace {

// Runs the simulator as a separate command and judges it by exit status, printed text and the
// files it writes. The first test compares, socket by socket, a dump indexed by physical block and
// a read-out indexed by logical block with the same image. The second needs no image, since it
// expects each scheme to stop at initialize with its own source name and line number.
constexpr uint32_t kBlocks = 32;

} // namespace

TEST(MonahansJobCommand, SkipWithMonahansEccHoldsTheImageOnTheSkipLayout)
{
    TempDir dir;
    const std::vector<uint8_t> image = CommandJobImage(kBlocks);
    WriteFileBytes(dir / "image.bin", image);
    const ProgsimOutcome o = RunProgsim({"--blocks", std::to_string(kBlocks), "--scheme", "192", "--image",
                                         dir / "image.bin", "--bad", "2:3,4,5", "--bad", "3:0", "--bad", "4:31",
                                         "--dump", dir / "dump", "--read-out", dir / "read"});
    // Status 1 is expected although three sockets pass, because socket 3 has block 0 bad and drops
    // out before programming.
    ASSERT_EQ(o.status, 1) << o.out << o.err;
    EXPECT_NE(o.out.find("\nlog: Bad blocking scheme = Skip With Monahans ECC\n"), std::string::npos) << o.out;
    // Block 0 bad is refused by the framework's check; the others pass.
    EXPECT_NE(o.out.find("\nlog: Block 0 is bad on Skt3\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\nprogram       pass        pass        -           pass\n"), std::string::npos) << o.out;
    // Indexed by the socket number used on the command line, so entry 0 is only a filler.
    const std::set<uint32_t> bad[5] = {{}, {}, {3, 4, 5}, {0}, {31}};
    for (int socket : {1, 2, 4}) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const std::vector<uint8_t> dump = ReadFileBytes(dir / "dump" + "/socket-" + std::to_string(socket) + ".bin");
        const std::vector<uint8_t> read = ReadFileBytes(dir / "read" + "/socket-" + std::to_string(socket) + ".bin");
        uint32_t phys = 0;
        // The command's 32-block device allows 4 bad blocks: 28 are programmed.
        for (uint32_t l = 0; l < kBlocks - 4; ++l, ++phys) {
            // A loop, not a single test, because bad blocks can be consecutive: on socket 2
            // logical block 3 steps over 3, 4 and 5 to physical block 6, and logical block 27 ends
            // at 30.
            while (bad[socket].count(phys))
                ++phys;
            EXPECT_TRUE(CommandBlockIs(dump, phys, image, l)) << l;
            // The read-out has the skips already removed, so it is indexed by l where the dump
            // needs phys.
            EXPECT_TRUE(CommandBlockIs(read, l, image, l)) << l;
        }
        // Starts one past the last block used: 31 on socket 2, 28 on sockets 1 and 4. Socket 4's
        // bad block 31 is exempt from the blank check.
        for (uint32_t b = phys; b < kBlocks; ++b)
            EXPECT_TRUE(bad[socket].count(b) || CommandBlockBlank(dump, b)) << b;
    }
}

TEST(MonahansJobCommand, EveryRelocationSchemeRefusesThisDevice)
{
    const struct {
        uint32_t id;
        const char* file;
        int line;
    } schemes[] = {{108, "BBMgr_Monahans", 168},       {230, "BBMgr_Monahans_InternalECC", 169},
                   {233, "BBMgr_Monahans_InternalECC_V2", 179}, {248, "BBMgr_Monahans_with_BCH_ECC", 183},
                   {286, "BBMgr_Reserve_BBT", 169},     {201, "BBMgr_Monahans_AtmelECC", 170},
                   {225, "BBMgr_BootRom", 168}};
    for (const auto& s : schemes) {
        // Both reserve features are passed to every scheme, so one command line serves the whole
        // table.
        const ProgsimOutcome o = RunProgsim({"--blocks", "8", "--scheme", std::to_string(s.id), "--feature",
                                             "MON: Number of Reserved blocks=2", "--feature",
                                             "RBA area: Number of blocks=2"});
        EXPECT_EQ(o.status, 1) << s.id;
        const std::string line = "  initialize error 553 at ..\\" + std::string(s.file) + " line " +
                                 std::to_string(s.line) + ": Only Large page devices supportted by this BBM now\n";
        EXPECT_NE(o.out.find(line), std::string::npos) << o.out;
    }
}
