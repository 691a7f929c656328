// The i.MX boot partition schemes (281, 325, 326) through the job command,
// as their users run them: four sockets of 32 blocks with factory bad blocks
// in the FCB area, the DBBT area, the kept-in-place second partition and a
// skipped partition. Each socket's dump holds the image's FCB pages, its own
// DBBT header and list pages at pages 0 and 4 of its good DBBT blocks, and
// the partitions as mapped; a second run on the dumped devices reads the
// DBBT back and verifies.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/CommandJobImage.h"
#include "support/ImxBootPages.h"
#include "support/ProgsimProcess.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace imx_pages;

constexpr uint32_t kBlocks = 32;

void PutPage(Bytes& bytes, uint32_t block, uint32_t page, const Bytes& content)
{
    std::copy(content.begin(), content.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(block * kCommandBlock + page * kCommandPage));
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ImxBootCommand : public ::testing::TestWithParam<uint32_t> {};

} // namespace

TEST_P(ImxBootCommand, EachSocketsDumpHoldsItsDbbtAndTheMappedPartitions)
{
    const uint32_t id = GetParam();
    TempDir dir;
    Bytes image = CommandJobImage(kBlocks);
    PutPage(image, 0, 0, FcbPage(CommandPageOf(image, 0, 0)));
    PutPage(image, 4, 0, DbbtTemplate(CommandPageOf(image, 4, 0)));
    WriteFileBytes(dir / "image.bin", image);
    // Partition 1 the boot area 0-7, partition 2 blocks 8-15 with 6 blocks
    // of data, partition 3 blocks 16-23 with 6.
    const std::vector<std::array<uint32_t, 3>> parts = {{0, 7, 8}, {8, 15, 6}, {16, 23, 6}};
    std::ostringstream f;
    for (uint32_t n = 1; n <= 16; ++n) {
        const std::array<uint32_t, 3> v = n <= parts.size() ? parts[n - 1] : std::array<uint32_t, 3>{~0u, ~0u, ~0u};
        const std::string p = "QMP Partition " + std::to_string(n) + " ";
        f << p << "Start=" << v[0] << "\n" << p << "End=" << v[1] << "\n" << p << "Length=" << v[2] << "\n"
          << p << "Attribute=0\n";
    }
    f << "iMX DBBT Create?=1\n";
    const std::string features = f.str();
    WriteFileBytes(dir / "features.txt", Bytes(features.begin(), features.end()));
    const std::vector<std::string> job = {"--blocks", "32", "--scheme", std::to_string(id), "--features",
                                          dir / "features.txt", "--image", dir / "image.bin"};

    const ProgsimOutcome o = RunProgsim(Join(job, {"--bad", "4:2,18", "--bad", "3:5,9", "--bad", "2:10,6", "--dump",
                                                   dir / "dump"}));
    ASSERT_EQ(o.status, 0) << o.out << o.err;

    const std::array<std::set<uint32_t>, 5> bad = {{{}, {}, {6, 10}, {5, 9}, {2, 18}}}; // by socket number
    for (int socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const Bytes dump = ReadFileBytes(dir / ("dump/socket-" + std::to_string(socket) + ".bin"));
        const auto& b = bad[size_t(socket)];
        const std::vector<uint32_t> listed(b.begin(), b.end());
        // The first two partitions on their own blocks; page 0 and page 4
        // of each good DBBT block the socket's own pages.
        for (uint32_t blk = 0; blk < 14; ++blk) {
            if (b.count(blk))
                continue;
            if (blk < 4 || blk >= 8) {
                EXPECT_TRUE(CommandBlockIs(dump, blk, image, blk)) << "block " << blk;
                continue;
            }
            for (uint32_t page = 0; page < kCommandPages; ++page) {
                Bytes expected = CommandPageOf(image, blk, page);
                if (page == 0)
                    expected = DbbtHeaderPage(CommandPageOf(image, 4, 0), listed);
                else if (page == 4)
                    expected = DbbtListPage(kCommandPage, 2048, listed);
                EXPECT_EQ(CommandPageOf(dump, blk, page), expected) << "block " << blk << " page " << page;
            }
        }
        // A bad DBBT block is left as the factory marked it.
        for (uint32_t blk : b) {
            if (blk >= 4 && blk < 8) {
                EXPECT_EQ(CommandPageOf(dump, blk, 4), Bytes(kCommandPage, 0xFF));
            }
        }
        // Partition 3 around the socket's bad blocks.
        uint32_t at = 16;
        for (uint32_t l = 16; l < 22; ++l, ++at) {
            while (b.count(at))
                ++at;
            EXPECT_TRUE(CommandBlockIs(dump, at, image, l)) << "logical block " << l << " on " << at;
        }
    }

    // The same devices again: the bad blocks come from each socket's DBBT.
    const ProgsimOutcome again = RunProgsim(Join(job, {"--devices", dir / "dump", "--feature", "bad block detection=1",
                                                       "--ops", "verify"}));
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("BBM Use BBMARK_TABLE BB mark style"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("Skt4 bad blocks= < 2> 2, 18,"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("Skt2 bad blocks= < 2> 6, 10,"), std::string::npos) << again.out;
    EXPECT_EQ(again.out.find("BB mark style As error met"), std::string::npos) << again.out;
}

INSTANTIATE_TEST_SUITE_P(Schemes, ImxBootCommand, ::testing::Values(281u, 325u, 326u),
                         [](const auto& info) { return "Id" + std::to_string(info.param); });
