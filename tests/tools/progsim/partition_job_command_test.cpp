// A partition job through the job command: "Qualcomm Multiple Partition
// style" (26) on four sockets of 32 blocks, with bad blocks inside and
// outside its partitions; each socket's device dump and read-out held
// against the partitions' layout.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "support/CommandJobImage.h"
#include "support/ProgsimProcess.h"
#include "support/TempDir.h"

namespace {

constexpr uint32_t kBlocks = 32;

} // namespace

// Partition 1 = blocks 0-15 with 12 of data, partition 2 = 16-27 with 10,
// the rest unused. Bad blocks: socket 4 block 3, socket 3 blocks 2 and 5,
// socket 2 block 17, socket 1 block 30 (outside every partition).
TEST(ProgsimPartitionJob, QmpDevicesHoldAndReadBackEachPartitionsData)
{
    TempDir dir;
    const std::vector<uint8_t> image = CommandJobImage(kBlocks);
    WriteFileBytes(dir / "image.bin", image);
    std::string features;
    for (uint32_t n = 1; n <= 16; ++n) {
        const std::array<uint32_t, 3> v = n == 1 ? std::array<uint32_t, 3>{0, 15, 12}
                                          : n == 2 ? std::array<uint32_t, 3>{16, 27, 10}
                                                   : std::array<uint32_t, 3>{~0u, ~0u, ~0u};
        const std::string p = "QMP Partition " + std::to_string(n) + " ";
        features += p + "Start=" + std::to_string(v[0]) + "\n" + p + "End=" + std::to_string(v[1]) + "\n" + p +
                    "Length=" + std::to_string(v[2]) + "\n";
    }
    WriteFileBytes(dir / "features.txt", std::vector<uint8_t>(features.begin(), features.end()));

    const ProgsimOutcome o =
        RunProgsim({"--blocks", "32", "--scheme", "26", "--features", dir / "features.txt", "--image",
                    dir / "image.bin", "--bad", "4:3", "--bad", "3:2,5", "--bad", "2:17", "--bad", "1:30", "--dump",
                    dir / "dump", "--read-out", dir / "read"});
    ASSERT_EQ(o.status, 0) << o.out << o.err;

    const std::array<std::set<uint32_t>, 5> bad = {{{}, {30}, {17}, {2, 5}, {3}}}; // by socket number
    for (int socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const auto dump = ReadFileBytes(dir / ("dump/socket-" + std::to_string(socket) + ".bin"));
        const auto read = ReadFileBytes(dir / ("read/socket-" + std::to_string(socket) + ".bin"));
        // Each partition's data on the socket's good blocks from its start.
        std::vector<int64_t> holds(kBlocks, -1);
        for (const std::array<uint32_t, 3>& run : {std::array<uint32_t, 3>{0, 12, 16}, {16, 10, 28}}) {
            uint32_t b = run[0];
            for (uint32_t l = run[0]; l < run[0] + run[1]; ++l, ++b) {
                while (bad[size_t(socket)].count(b))
                    ++b;
                ASSERT_LT(b, run[2]);
                holds[b] = l;
            }
        }
        for (uint32_t b = 0; b < kBlocks; ++b) {
            if (bad[size_t(socket)].count(b))
                continue;
            if (holds[b] >= 0) {
                EXPECT_TRUE(CommandBlockIs(dump, b, image, static_cast<uint32_t>(holds[b]))) << "block " << b;
                EXPECT_TRUE(CommandBlockIs(read, static_cast<uint32_t>(holds[b]), image, static_cast<uint32_t>(holds[b])))
                    << "logical block " << holds[b] << " read back";
            } else {
                EXPECT_TRUE(CommandBlockBlank(dump, b)) << "block " << b;
            }
        }
        // The blocks outside every partition have no physical block: left
        // out of the read.
        for (uint32_t l = 28; l < kBlocks; ++l)
            EXPECT_TRUE(CommandBlockBlank(read, l)) << "logical block " << l;
    }
}

// The job command's listing names the Qualcomm base scheme and the QMP
// engine's family, in registry order.
TEST(ProgsimPartitionJob, TheListingHoldsTheQmpFamilyInOrder)
{
    const ProgsimOutcome o = RunProgsim({"--list-schemes"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::set<std::string> ids = {"6", "26", "105", "217", "231", "283", "296"};
    std::vector<std::string> listed;
    size_t at = 0;
    while (at < o.out.size()) {
        const size_t end = o.out.find('\n', at);
        const std::string line = o.out.substr(at, end - at);
        at = end == std::string::npos ? o.out.size() : end + 1;
        const size_t first = line.find_first_not_of(' ');
        const size_t gap = line.find("  ", first);
        if (first != std::string::npos && gap != std::string::npos && ids.count(line.substr(first, gap - first)))
            listed.push_back(line);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "  6  Qualcomm MSM6100 style", " 26  Qualcomm Multiple Partition style",
                          "105  Marvell File System", "217  Qualcomm Multiple Partition style", "231  QMP with BRCM ECC",
                          "283  Marvell Multiple Partition style", "296  MP with MX6 BCH ECC"}));
}
