// "Samsung GBBM2.2 For PIA File" (77) and "XSR with ADI solution" (172)
// through the job command, as their users run them: four sockets of 32
// blocks with factory bad blocks in every area, the settings in a features
// file; each socket's device dump and read-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/CommandJobImage.h"
#include "support/ProgsimProcess.h"
#include "support/TempDir.h"

namespace {

struct SocketPlan {
    std::set<uint32_t> bad;
    std::map<uint32_t, uint32_t> placed; // logical block -> physical block, where not the same
    uint32_t ulockpch, lockpchd;
};

struct Scheme {
    const char* id;
    std::string features;
    std::vector<uint32_t> programmed; // logical blocks with image data
    uint32_t ulockpch_logical; // where read puts the ULOCKPCH block
    SocketPlan plans[4]; // by socket index
};

std::vector<uint32_t> Range(uint32_t first, uint32_t end)
{
    std::vector<uint32_t> r;
    for (uint32_t b = first; b < end; ++b)
        r.push_back(b);
    return r;
}

std::vector<Scheme> Schemes()
{
    const std::string partitions = "Partition Table Format start size=0\nPartition 1 ID=16\nPartition 1 Attribute=1\n"
                                   "Partition 1 Start=0\nPartition 1 Length=10\n";
    std::vector<uint32_t> adi = Range(0, 4);
    for (uint32_t b : Range(8, 22))
        adi.push_back(b);
    return {
        // User blocks 0-19 on blocks 2-21, the RBA 22-31.
        {"77",
         "UBA area: Start block=2\nUnlocked area: Start block=10\nRBA area: Start block=22\n"
         "RBA area: Number of blocks=10\n" + partitions,
         Range(0, 20),
         22,
         {{{}, {}, 24, 31},
          {{5, 14, 23}, {{3, 29}, {12, 27}}, 25, 31},
          {{3, 8, 31}, {{1, 28}, {6, 27}}, 24, 30},
          {{12, 21, 26}, {{10, 27}, {19, 28}}, 24, 31}}},
        // The boot loader in blocks 0-3 past bad ones, the XSR area from 8.
        {"172",
         "Unlocked area: Start block=12\nRBA area: Start block=22\nRBA area: Number of blocks=10\n"
         "BootCode SizeBlock=4\n" + partitions,
         adi,
         24,
         {{{}, {}, 24, 31},
          {{2, 9, 15, 23}, {{2, 3}, {3, 4}, {9, 29}, {15, 27}}, 25, 31},
          {{1, 3, 10, 31}, {{1, 2}, {2, 4}, {3, 5}, {10, 28}}, 24, 30},
          {{5, 20, 26}, {{20, 27}}, 24, 31}}},
    };
}

} // namespace

TEST(XsrJobCommand, DevicesAndReadOutsHoldTheImageAndTheControlPages)
{
    TempDir dir;
    const std::vector<uint8_t> image = CommandJobImage(32);
    WriteFileBytes(dir / "image.bin", image);
    for (const Scheme& scheme : Schemes()) {
        SCOPED_TRACE(std::string("scheme ") + scheme.id);
        const std::string tag = scheme.id;
        WriteFileBytes(dir / ("features-" + tag),
                       std::vector<uint8_t>(scheme.features.begin(), scheme.features.end()));
        std::vector<std::string> args = {"--blocks", "32", "--scheme", tag, "--features", dir / ("features-" + tag),
                                         "--image", dir / "image.bin", "--dump", dir / ("dump-" + tag),
                                         "--read-out", dir / ("read-" + tag)};
        std::array<std::set<uint32_t>, 4> bad;
        for (int s = 0; s < 4; ++s)
            bad[size_t(s)] = scheme.plans[s].bad;
        for (const std::string& a : BadBlockArguments(bad))
            args.push_back(a);
        const ProgsimOutcome o = RunProgsim(args);
        ASSERT_EQ(o.status, 0) << o.out << o.err;
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE("socket index " + std::to_string(s));
            const SocketPlan& plan = scheme.plans[s];
            const std::string file = "/socket-" + std::to_string(4 - s) + ".bin";
            const std::vector<uint8_t> device = ReadFileBytes(dir / ("dump-" + tag) + file);
            const std::vector<uint8_t> read = ReadFileBytes(dir / ("read-" + tag) + file);
            for (uint32_t l : scheme.programmed) {
                const auto at = plan.placed.find(l);
                const uint32_t phys = at == plan.placed.end() ? l + (tag == "77" ? 2 : 0) : at->second;
                EXPECT_TRUE(CommandBlockIs(device, phys, image, l)) << "logical block " << l;
                EXPECT_TRUE(CommandBlockIs(read, l, image, l)) << "read of logical block " << l;
            }
            for (const auto& [block, signature] : {std::pair{plan.ulockpch, "ULOCKPCH"}, {plan.lockpchd, "LOCKPCHD"}}) {
                const auto page = device.begin() + std::ptrdiff_t(block * kCommandBlock);
                EXPECT_EQ(std::string(page, page + 8), signature) << "block " << block;
            }
            // Read takes the control blocks back after the data.
            const auto back = read.begin() + std::ptrdiff_t(scheme.ulockpch_logical * kCommandBlock);
            EXPECT_TRUE(std::equal(back, back + std::ptrdiff_t(kCommandPage),
                                   device.begin() + std::ptrdiff_t(plan.ulockpch * kCommandBlock)));
        }
    }
}
