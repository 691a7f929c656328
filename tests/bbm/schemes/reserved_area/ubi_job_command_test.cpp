// The UBI image-header schemes through the job command, as its users run
// them: the job of UbiJob.h on four sockets of 2,048 blocks, what the
// command prints and each socket's dump of the partitions' blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UbiJob.h"
#include "support/ProgsimProcess.h"
#include "support/TempDir.h"

namespace {

// The dump stops after block 47, so the remaining blocks of the 2,048 are not compared here.
constexpr uint32_t kDumped = 48;

class UbiJobCommand : public ::testing::TestWithParam<uint32_t> {};

TEST_P(UbiJobCommand, DumpsHoldTheDataBlocksAndErasedCounterPages)
{
    const uint32_t id = GetParam();
    const ubi_image::Layout layout = ubi_job::JobLayout();
    TempDir dir;
    // The whole image is built in memory, spare bytes included, because the command takes it as a
    // file.
    std::vector<uint8_t> image(size_t(layout.blocks) * kCommandBlock);
    ubi_image::Read(layout, 0, image.data(), image.size());
    WriteFileBytes(dir / "image.bin", image);
    std::vector<std::string> args = {"--scheme", std::to_string(id), "--fpga", "accelerated", "--ops",
                                     "erase,blank,program,verify", "--image", dir / "image.bin", "--dump", dir / "dump",
                                     "--dump-blocks", "0-" + std::to_string(kDumped - 1)};
    // The lists are kept by socket index, which runs against the socket numbers: index 0 is socket
    // 4 and index 3 is socket 1. The same 4 - s names the dump files below.
    for (int s = 0; s < 4; ++s) {
        std::string list;
        for (uint32_t b : ubi_job::Bad()[size_t(s)])
            list += (list.empty() ? "" : ",") + std::to_string(b);
        // A socket without bad blocks gets no --bad at all, rather than one with an empty list.
        if (!list.empty())
            args.insert(args.end(), {"--bad", std::to_string(4 - s) + ":" + list});
    }
    const ProgsimOutcome o = RunProgsim(args);
    ASSERT_EQ(o.status, 1) << o.out << o.err;
    // The blank before the newline belongs to the message and must stay in the search text.
    EXPECT_NE(o.out.find("\nlog: Not enough blocks in partition 2 on SKT 1 \n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\n  power-up   socket 1: rejected for its bad blocks (see the event log)\n"),
              std::string::npos)
        << o.out;
    // The dash in the first column is the rejected socket 1, which is not verified.
    EXPECT_NE(o.out.find("\nverify        -           pass        pass        pass\n"), std::string::npos) << o.out;

    const auto written = ubi_job::Written(id, layout);
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(4 - s));
        const std::vector<uint8_t> dump = ReadFileBytes(dir / ("dump/socket-" + std::to_string(4 - s) + ".bin"));
        // Keeps the iterators below inside the dump, whose pages are found by offset.
        ASSERT_EQ(dump.size(), size_t(kDumped) * kCommandBlock);
        const std::vector<uint32_t>& bad = ubi_job::Bad()[size_t(s)];
        for (uint32_t b = 0; b < kDumped; ++b) {
            if (std::find(bad.begin(), bad.end(), b) != bad.end())
                continue;
            for (uint32_t p = 0; p < kCommandPages; ++p) {
                // The key is socket index, block and page. A page without an entry must be erased,
                // so data written to a wrong place fail as well as missing data.
                const auto it = written.find({s, b, p});
                const std::vector<uint8_t> want = it != written.end() ? it->second : std::vector<uint8_t>(kCommandPage, 0xFF);
                const auto at = dump.begin() + static_cast<std::ptrdiff_t>((size_t(b) * kCommandPages + p) * kCommandPage);
                ASSERT_TRUE(std::equal(want.begin(), want.end(), at)) << "block " << b << " page " << p;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, UbiJobCommand, ::testing::Values(282u, 260u, 250u, 253u),
                         [](const auto& info) { return "Id" + std::to_string(info.param); });

} // namespace
