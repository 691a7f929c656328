// The dump files of the devices after a job.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/job/Dump.h"
#include "support/NandFixture.h"
#include "support/TempDir.h"
#include "support/TestData.h"

using namespace sim;
using namespace sim::job;

class DumpTest : public NandTest {}; // 32-block devices

TEST_F(DumpTest, WritesEachSocketsBlocksFromTheFirstOneAndItsOtpPages)
{
    const uint32_t page_bytes = 2176;
    // Socket 1 is socket index 3, socket 3 socket index 1.
    programmer().nand.device(3).SetArrayPage(3, 1, TestPattern(page_bytes, 1));
    programmer().nand.device(3).SetArrayPage(5, 63, TestPattern(page_bytes, 2));
    programmer().nand.device(1).SetArrayPage(2, 0, TestPattern(page_bytes, 3));
    programmer().nand.device(3).SetOtpPage(29, TestPattern(page_bytes, 4));

    TempDir dir;
    std::string error;
    ASSERT_TRUE(DumpDevices(programmer().nand, 0b0101, dir.path(), {2, 5}, error)) << error;
    const std::vector<uint8_t> s1 = ReadFileBytes(dir / "socket-1.bin");
    const std::vector<uint8_t> s3 = ReadFileBytes(dir / "socket-3.bin");
    const size_t block_bytes = 64 * page_bytes;
    ASSERT_EQ(s1.size(), 4 * block_bytes);
    ASSERT_EQ(s3.size(), 4 * block_bytes);
    auto page_at = [&](const std::vector<uint8_t>& f, uint32_t block, uint32_t page) {
        const size_t at = (block - 2) * block_bytes + page * page_bytes;
        return std::vector<uint8_t>(f.begin() + static_cast<std::ptrdiff_t>(at),
                                    f.begin() + static_cast<std::ptrdiff_t>(at + page_bytes));
    };
    EXPECT_EQ(page_at(s1, 3, 1), TestPattern(page_bytes, 1));
    EXPECT_EQ(page_at(s1, 5, 63), TestPattern(page_bytes, 2));
    EXPECT_EQ(page_at(s1, 2, 0), std::vector<uint8_t>(page_bytes, 0xFF));
    EXPECT_EQ(page_at(s3, 2, 0), TestPattern(page_bytes, 3));
    EXPECT_FALSE(std::filesystem::exists(dir / "socket-2.bin"));

    const std::vector<uint8_t> otp = ReadFileBytes(dir / "socket-1-otp.bin");
    ASSERT_EQ(otp.size(), 30u * page_bytes);
    EXPECT_EQ(std::vector<uint8_t>(otp.end() - page_bytes, otp.end()), TestPattern(page_bytes, 4));

    // The whole device by default; a range past the device ends at its last
    // block; one that starts past it holds nothing.
    ASSERT_TRUE(DumpDevices(programmer().nand, 0b0001, dir.path(), {}, error));
    EXPECT_EQ(ReadFileBytes(dir / "socket-1.bin").size(), 32 * block_bytes);
    ASSERT_TRUE(DumpDevices(programmer().nand, 0b0001, dir.path(), {30, 100}, error));
    EXPECT_EQ(ReadFileBytes(dir / "socket-1.bin").size(), 2 * block_bytes);
    EXPECT_FALSE(DumpDevices(programmer().nand, 0b0001, dir.path(), {32, 33}, error));
}

// A whole dump loads back into a device: every page, the OTP pages and the
// factory bad blocks, whose dumped contents win over the fresh marks.
TEST_F(DumpTest, AWholeDumpLoadsBackWithItsFactoryBadBlocks)
{
    const uint32_t page_bytes = 2176;
    NandDevice& from = programmer().nand.device(3); // socket 1
    from.AddFactoryBadBlock(4);
    from.SetArrayPage(4, 0, TestPattern(page_bytes, 1));
    from.SetArrayPage(7, 2, TestPattern(page_bytes, 2));
    from.SetArrayPage(31, 63, TestPattern(page_bytes, 3));
    from.SetOtpPage(0, TestPattern(page_bytes, 4));

    TempDir dir;
    std::string error;
    ASSERT_TRUE(DumpDevices(programmer().nand, 0b0001, dir.path(), {}, error)) << error;
    const std::vector<uint8_t> list = ReadFileBytes(dir / "socket-1-bad.txt");
    EXPECT_EQ(std::string(list.begin(), list.end()), "# factory bad blocks of socket-1.bin, one a line\n4\n");
    // Socket 2 takes socket 1's device.
    for (const char* f : {".bin", "-otp.bin", "-bad.txt"})
        std::filesystem::rename(dir / (std::string("socket-1") + f), dir / (std::string("socket-2") + f));
    ASSERT_TRUE(LoadDevices(programmer().nand, 0b0010, dir.path(), error)) << error;
    const NandDevice& to = programmer().nand.device(2);
    for (uint32_t b = 0; b < 32; ++b) {
        EXPECT_EQ(to.IsFactoryBad(b), b == 4) << b;
        for (uint32_t p = 0; p < 64; ++p)
            ASSERT_EQ(to.ArrayPage(b, p), from.ArrayPage(b, p)) << b << ":" << p;
    }
    for (uint32_t i = 0; i < 30; ++i)
        EXPECT_EQ(to.OtpPage(i), from.OtpPage(i)) << i;
    EXPECT_EQ(to.ArrayPage(4, 1), std::vector<uint8_t>(page_bytes, 0x00)) << "the factory mark, as dumped";

    // Socket 1's files are gone now: the load is refused, naming the file.
    EXPECT_FALSE(LoadDevices(programmer().nand, 0b0011, dir.path(), error));
    EXPECT_NE(error.find("socket-1.bin"), std::string::npos) << error;
}
