// Controller-ECC table schemes through the job command, as their users run
// them: "Generic MPF NFC BBT ECC" (289, 291, 304) and "MPF DavinCi with Bbt"
// (318) with the table on, and "SONY Multiple Partition style" (308), four
// sockets of 32 blocks, the top block bad on socket 3 and the one below it
// on socket 2; each socket's device dump holds the partitions' data and its
// own main and mirror tables on its two highest good blocks.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/CommandJobImage.h"
#include "support/EccTemplateFixture.h"
#include "support/ProgsimProcess.h"
#include "support/TempDir.h"

namespace {

constexpr uint32_t kBlocks = 32;

std::vector<uint8_t> DumpPage(const std::vector<uint8_t>& dump, uint32_t block, uint32_t page)
{
    const size_t at = block * kCommandBlock + page * kCommandPage;
    if (dump.size() < at + kCommandPage)
        return {};
    return std::vector<uint8_t>(dump.begin() + static_cast<std::ptrdiff_t>(at),
                                dump.begin() + static_cast<std::ptrdiff_t>(at + kCommandPage));
}

class EccJobCommand : public ::testing::TestWithParam<uint32_t> {};

} // namespace

// Partition 1 = blocks 0-13 with 10 of data, partition 2 = 14-23 with 8,
// partition 3 = 26-31 with 2 (the template's schemes: the table area; 308:
// data on 26 and 27).
// Bad blocks: socket 4 block 14 (partition 2's start), socket 3 blocks 3, 4,
// 5 and 31, socket 2 block 30.
TEST_P(EccJobCommand, EachSocketCarriesItsTablesOnItsHighestGoodBlocks)
{
    const uint32_t id = GetParam();
    TempDir dir;
    const std::vector<uint8_t> image = CommandJobImage(kBlocks);
    WriteFileBytes(dir / "image.bin", image);
    std::ostringstream f;
    const std::vector<std::array<uint32_t, 3>> parts = {{0, 13, 10}, {14, 23, 8}, {26, 31, 2}};
    for (uint32_t n = 1; n <= 16; ++n) {
        const std::array<uint32_t, 3> v = n <= parts.size() ? parts[n - 1] : std::array<uint32_t, 3>{~0u, ~0u, ~0u};
        const std::string p = "QMP Partition " + std::to_string(n) + " ";
        f << p << "Start=" << v[0] << "\n" << p << "End=" << v[1] << "\n" << p << "Length=" << v[2] << "\n";
    }
    f << "BBT Enabled=0\n";
    const std::string features = f.str();
    WriteFileBytes(dir / "features.txt", std::vector<uint8_t>(features.begin(), features.end()));

    const ProgsimOutcome o = RunProgsim({"--blocks", "32", "--scheme", std::to_string(id), "--features", dir / "features.txt",
                                         "--image", dir / "image.bin", "--bad", "4:14", "--bad", "3:3,4,5,31",
                                         "--bad", "2:30", "--dump", dir / "dump"});
    ASSERT_EQ(o.status, 0) << o.out << o.err;

    const std::array<std::set<uint32_t>, 5> bad = {{{}, {}, {30}, {3, 4, 5, 31}, {14}}}; // by socket number
    for (int socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const auto dump = ReadFileBytes(dir / ("dump/socket-" + std::to_string(socket) + ".bin"));
        const auto& b = bad[size_t(socket)];
        // The data of partitions 1 and 2 on the socket's good blocks.
        std::vector<std::array<uint32_t, 3>> runs = {{0, 10, 14}, {14, 8, 24}};
        if (id == 308)
            runs.push_back({26, 2, 28});
        for (const std::array<uint32_t, 3>& run : runs) {
            uint32_t at = run[0];
            for (uint32_t l = run[0]; l < run[0] + run[1]; ++l, ++at) {
                while (b.count(at))
                    ++at;
                ASSERT_LT(at, run[2]);
                EXPECT_TRUE(CommandBlockIs(dump, at, image, l)) << "logical block " << l << " on " << at;
            }
        }
        // The copies on the two highest good blocks; pages 1 and up are the
        // image's.
        std::vector<uint32_t> copies;
        for (uint32_t at = kBlocks; at-- > 0 && copies.size() < 2;)
            if (!b.count(at))
                copies.push_back(at);
        const std::vector<uint32_t> listed(b.begin(), b.end());
        for (int c = 0; c < 2; ++c) {
            const uint32_t logical = kBlocks - 1 - static_cast<uint32_t>(c);
            const uint32_t block = copies[size_t(c)];
            auto image_page = [&](uint32_t page) {
                const size_t at = logical * kCommandBlock + page * kCommandPage;
                return std::vector<uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(at),
                                            image.begin() + static_cast<std::ptrdiff_t>(at + kCommandPage));
            };
            const std::vector<uint8_t> table = id == 308
                                                   ? ExpectedSonyTablePage(kCommandPage, kBlocks, listed, c == 1)
                                                   : ExpectedEccTablePage(id, image_page(0), listed, c == 1, false);
            EXPECT_EQ(DumpPage(dump, block, 0), table)
                << "table copy " << c << " on block " << block;
            EXPECT_EQ(DumpPage(dump, block, 1), image_page(1)) << "block " << block;
            EXPECT_EQ(DumpPage(dump, block, kCommandPages - 1), image_page(kCommandPages - 1)) << "block " << block;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, EccJobCommand, ::testing::Values(289u, 291u, 304u, 308u, 318u),
                         [](const auto& info) { return "Id" + std::to_string(info.param); });
