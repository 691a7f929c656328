// "Samsung Windows CE style" (16) and "Samsung PocketMory Filesystem" (111)
// through the job command, as its users run them: an image file, the
// scheme's features in a file, factory bad blocks per socket, and each
// socket's device dump and read-out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PocketMoryLayout.h"
#include "support/ProgsimProcess.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kPage = 2176;
constexpr size_t kPages = 64;
constexpr size_t kBlock = kPages * kPage;

// Every page different; spare bytes 0 to 3 of every block page erased (a
// good mark at either offset, wherever a page lands).
Bytes Image(uint32_t blocks)
{
    Bytes image((size_t(blocks) * kPages + 30) * kPage);
    for (size_t p = 0; p < image.size() / kPage; ++p) {
        uint8_t* page = image.data() + p * kPage;
        for (size_t i = 0; i < kPage; ++i)
            page[i] = static_cast<uint8_t>(p * 29 + i * 3 + (i >> 8));
        if (p < size_t(blocks) * kPages)
            std::fill(page + 2048, page + 2052, 0xFF);
    }
    return image;
}

Bytes PageOf(const Bytes& bytes, size_t block, size_t page)
{
    const size_t at = block * kBlock + page * kPage;
    return at + kPage <= bytes.size() ? Bytes(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + kPage))
                                      : Bytes{};
}

} // namespace

// 32 blocks, 4 in the reserve: socket 4's last block is bad, so its map
// block is 30 and its block 31 is replaced by 29.
TEST(XsrJobCommand, WindowsCeStyleShiftsTheImageAndWritesTheMap)
{
    TempDir dir;
    const Bytes image = Image(32);
    WriteFileBytes(dir / "image.bin", image);
    const ProgsimOutcome o = RunProgsim({"--blocks", "32", "--scheme", "16", "--image", dir / "image.bin", "--bad", "4:31",
                                         "--bad", "2:5", "--dump", dir / "dump", "--read-out", dir / "read"});
    ASSERT_EQ(o.status, 0) << o.out << o.err;

    const Bytes dump4 = ReadFileBytes(dir / "dump/socket-4.bin");
    EXPECT_EQ(PageOf(dump4, 0, 0), PageOf(image, 0, 1));
    EXPECT_EQ(PageOf(dump4, 26, 63), PageOf(image, 27, 0));
    EXPECT_EQ(PageOf(dump4, 30, 0), PageOf(image, 0, 0));
    Bytes map = PageOf(dump4, 30, 1);
    ASSERT_FALSE(map.empty());
    EXPECT_EQ(Bytes(map.begin(), map.begin() + 2), (Bytes{2, 0}));
    EXPECT_EQ(Bytes(map.begin() + 2 * (1 + 31), map.begin() + 2 * (1 + 32)), (Bytes{29, 0}));
    EXPECT_EQ(Bytes(map.begin() + 2, map.begin() + 2 * (1 + 31)), Bytes(2 * 31, 0xFF));

    // Socket 2's block 5 is on the block below its map block; each read-out
    // holds the device's pages in logical order.
    const Bytes dump2 = ReadFileBytes(dir / "dump/socket-2.bin");
    EXPECT_EQ(PageOf(dump2, 30, 0), PageOf(image, 5, 1));
    const Bytes read2 = ReadFileBytes(dir / "read/socket-2.bin");
    EXPECT_EQ(PageOf(read2, 5, 0), PageOf(image, 5, 1));
    EXPECT_EQ(PageOf(read2, 27, 0), PageOf(image, 0, 0));
}

// 64 blocks: socket 4's first TOC block is bad (the TOC's two blocks move
// to 3 and 4), socket 3's block 15 of area 4 is replaced by the reserve's
// first block; page 0 of block 20 holds each socket's VFL context.
TEST(XsrJobCommand, PocketMoryPlacesTheAreasAndTheContextPage)
{
    const PocketMoryAreas& kAreas = kPocketMoryWideContext;
    TempDir dir;
    // Areas 5 and 6 erased, as the target leaves them.
    Bytes image = Image(64);
    std::fill(image.begin() + std::ptrdiff_t(20 * kBlock), image.begin() + std::ptrdiff_t(30 * kBlock), 0xFF);
    WriteFileBytes(dir / "image.bin", image);
    std::string features;
    for (const auto& [name, value] : PocketMoryFeatures(kAreas))
        features += name + "=" + std::to_string(value) + "\n";
    WriteFileBytes(dir / "features.txt", Bytes(features.begin(), features.end()));
    const ProgsimOutcome o =
        RunProgsim({"--blocks", "64", "--scheme", "111", "--features", dir / "features.txt", "--image",
                    dir / "image.bin", "--bad", "4:2", "--bad", "3:15", "--dump", dir / "dump"});
    ASSERT_EQ(o.status, 0) << o.out << o.err;

    const Bytes dump4 = ReadFileBytes(dir / "dump/socket-4.bin");
    EXPECT_EQ(PageOf(dump4, 3, 7), PageOf(image, 2, 7));
    EXPECT_EQ(PageOf(dump4, 4, 7), PageOf(image, 3, 7));
    EXPECT_EQ(PageOf(dump4, 20, 0),
              PocketMoryContextPage({0, 30, 3, 0, 0, {0, 0, 0, 0}, {}, {0, 0, 0, 0xFF}}));
    const Bytes dump3 = ReadFileBytes(dir / "dump/socket-3.bin");
    EXPECT_EQ(PageOf(dump3, 26, 9), PageOf(image, 15, 9));
    EXPECT_EQ(PageOf(dump3, 20, 0),
              PocketMoryContextPage({0, 30, 3, 1, 1, {15, 0, 0, 0}, {{0, 0xBF}}, {0, 0, 0, 0xFF}}));
    // The pad between the TOC's data and area 3 is left alone.
    EXPECT_EQ(PageOf(ReadFileBytes(dir / "dump/socket-1.bin"), 5, 0), Bytes(kPage, 0xFF));
}
