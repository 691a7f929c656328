// The host's image: where each sector lies, the demonstration image, image
// files with their padding.
#include <gtest/gtest.h>

#include <unordered_set>
#include <string>

#include "frame/MTI_MT29RZ2B2DZZHHT_FBGA162.h"
#include "platform/job/Image.h"
#include "support/TempDir.h"

using namespace sim::job;

TEST(ImageLayoutTest, FollowsTheDevicesSectorGroups)
{
    const ImageLayout layout = ImageLayout::FromSectorGroups(device::IntTovSectorGroups.data(), 8);
    const ImageLayout nand = ImageLayout::Nand(2048, 64, 2176, 30);
    EXPECT_EQ(layout.Sectors(), 2078u);
    EXPECT_EQ(layout.Size(), 285277952u);
    for (const ImageLayout* l : {&layout, &nand}) {
        EXPECT_EQ(l->SectorOffset(0), 0u);
        EXPECT_EQ(l->SectorOffset(1), 139264u);
        EXPECT_EQ(l->SectorBytes(2047), 139264u);
        EXPECT_EQ(l->SectorOffset(2048), 0x11000000u) << "OTP pages right after the blocks";
        EXPECT_EQ(l->SectorOffset(2077), 0x11000000u + 29 * 2176u);
        EXPECT_EQ(l->SectorBytes(2077), 2176u);
    }
    EXPECT_THROW(layout.SectorOffset(2078), std::out_of_range);
    // A 16-bit device counts its sector addresses in words.
    const DEVSECTORGROUPS words[] = {{0, 100, 2}, {200, 10, 1}, {0, 0, 0}};
    const ImageLayout wide = ImageLayout::FromSectorGroups(words, 16);
    EXPECT_EQ(wide.SectorOffset(1), 200u);
    EXPECT_EQ(wide.SectorOffset(2), 400u);
    EXPECT_EQ(wide.Size(), 420u);
}

TEST(DemoImageTest, EveryPageDiffersAndCarriesNoBadBlockMark)
{
    const ImageLayout layout = ImageLayout::Nand(32, 64, 2176, 30);
    const DemoImage image = DemoImage::ForDevice(layout, 2176, 2048);
    ASSERT_EQ(image.DataSize(), layout.Size());
    std::vector<uint8_t> all(layout.Size());
    image.Read(0, all.data(), all.size());
    // Distinct pages by hash: an ordered set of byte vectors trips a false
    // bound warning in optimised builds.
    std::unordered_set<std::string> pages;
    for (size_t p = 0; p < all.size() / 2176; ++p) {
        std::vector<uint8_t> page(all.begin() + static_cast<std::ptrdiff_t>(p * 2176),
                                  all.begin() + static_cast<std::ptrdiff_t>((p + 1) * 2176));
        // Page index, most significant byte first; the first spare bytes 0xFF.
        EXPECT_EQ(page[0], uint8_t(p >> 24));
        EXPECT_EQ(page[3], uint8_t(p));
        EXPECT_EQ(page[2048], 0xFF);
        EXPECT_EQ(page[2049], 0xFF);
        pages.emplace(page.begin(), page.end());
    }
    EXPECT_EQ(pages.size(), all.size() / 2176);
    // Not a fill pattern: no long run of one byte value.
    size_t ff = 0;
    for (size_t i = 4; i < 2048; ++i)
        ff += all[i] == 0xFF;
    EXPECT_LT(ff, 40u);

    // Any range reads the same bytes, whatever its alignment.
    for (uint64_t offset : {uint64_t(1), uint64_t(2045), uint64_t(2176 * 5 + 3)}) {
        std::vector<uint8_t> part(3000);
        image.Read(offset, part.data(), part.size());
        EXPECT_TRUE(std::equal(part.begin(), part.end(), all.begin() + static_cast<std::ptrdiff_t>(offset)))
            << offset;
    }
    std::vector<uint8_t> past(10);
    image.Read(layout.Size() - 4, past.data(), past.size());
    EXPECT_EQ(past[4], 0xFF);
}

TEST(FileImageTest, ReadsOnDemandAndPadsWithErasedBytes)
{
    TempDir dir;
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    WriteFileBytes(dir / "image.bin", bytes);

    std::string error;
    auto file = FileImage::Open(dir / "image.bin", error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->DataSize(), 1000u);
    std::vector<uint8_t> tail(20);
    file->Read(990, tail.data(), tail.size());
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(tail[i], i < 10 ? uint8_t(990 + i) : 0xFF) << i;

    // Written out at a larger size: the file, then 0xFF.
    ASSERT_TRUE(WriteImageFile(*file, 1500, dir / "padded.bin", error)) << error;
    std::vector<uint8_t> expected = bytes;
    expected.resize(1500, 0xFF);
    EXPECT_EQ(ReadFileBytes(dir / "padded.bin"), expected);

    EXPECT_FALSE(FileImage::Open(dir / "missing.bin", error));
    EXPECT_NE(error.find("missing.bin"), std::string::npos);
    EXPECT_FALSE(FileImage::Open(dir.path(), error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos);
    EXPECT_FALSE(WriteImageFile(*file, 10, dir / "no-such-folder/x.bin", error));
}
