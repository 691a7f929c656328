// Schemes 183, 267 and 287 under the real engine: the module loaded by the
// simulated host, Initialize and PowerUp with the bad-block scan of four
// simulated sockets. This device's pages refuse 183 and 287 at Initialize;
// 267 builds each socket's boot head from the scanned bad blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/EngineFixture.h"
#include "support/PageWindow.h"
#include "support/VectorFile.h"

namespace {

class TableHeadPowerUp : public EngineTest {};

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

} // namespace

TEST_F(TableHeadPowerUp, ThisDeviceRefusesTheTableAndMM2012Schemes)
{
    UseGeometry(32, 4);
    Load();
    host().SetFeature("Bad block handling type", 183);
    auto r = driver().Initialize();
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.exception.code, 553u);
    EXPECT_EQ(r.exception.message,
              "Skip in Partitions with Table needs a main area of at least 3292 bytes for its table page, the device "
              "has 2048");
    Unload();

    // 287: a table of every kind, then the refusal of the 128-byte spare area.
    UseGeometry(32, 4);
    const uint32_t attributes[] = {0x20000000, 0x30000000, 0x40000000, 0xA0000000, 0xB0000000, 0xFFFFFFFF};
    const uint32_t starts[] = {1, 4, 8, 12, 14, 0};
    for (uint32_t n = 1; n <= 256; ++n) {
        const std::string p = "MM2012 Partition " + std::to_string(n) + " ";
        host().SetFeature(p + "Attribute", n <= 6 ? attributes[n - 1] : 0);
        host().SetFeature(p + "StartBlk", n <= 6 ? starts[n - 1] : 0);
        host().SetFeature(p + "StartPage", 0);
        host().SetFeature(p + "SizeByte", 2048);
    }
    host().SetFeature("Bad block handling type", 287);
    Load();
    r = driver().Initialize();
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.exception.code, 553u);
    EXPECT_EQ(r.exception.message, "Only Large page devices supportted by this BBM now");
    Unload();
}

// Nine partitions on 32 blocks; socket index 1 has a bad block in partition
// 1, socket index 2 one in partition 6.
TEST_F(TableHeadPowerUp, AvayaHeadsFollowEachSocketsScannedBadBlocks)
{
    UseGeometry(32, 4);
    FactoryBad(1, {2});
    FactoryBad(2, {17});
    const uint32_t bounds[9][3] = {{0, 3, 3},    {4, 6, 2},    {7, 9, 2},    {10, 12, 2}, {13, 15, 2},
                                   {16, 19, 3},  {20, 22, 2},  {23, 25, 2},  {26, 27, 1}};
    for (uint32_t n = 1; n <= 16; ++n) {
        const std::string p = "QMP Partition " + std::to_string(n) + " ";
        if (n > 9)
            continue; // unused: Start and End absent are 0xFFFFFFFF here
        host().SetFeature(p + "Start", bounds[n - 1][0]);
        host().SetFeature(p + "End", bounds[n - 1][1]);
        host().SetFeature(p + "Length", bounds[n - 1][2]);
    }
    host().SetFeature("Bad block handling type", 267);
    StartJob();
    BadBlockMgr* s = engine()->Scheme();

    std::vector<uint8_t> page(PageBytes(), 0);
    ImagePageInfo ipi = PageWindow(page, 0);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[4] = {};
    s->PageDataGet(0, 0, mode, data, ipi);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    const uint32_t block = 64 * 2048;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("socket index " + std::to_string(i));
        EXPECT_EQ(HexString(data[i], 8), "adf105b009000000");
        for (uint32_t j = 0; j < 9; ++j) {
            const uint32_t shift = (i == 1 && j > 0) || (i == 2 && j > 5) ? 1 : 0;
            const uint32_t grows = (i == 1 && j == 0) || (i == 2 && j == 5) ? 1 : 0;
            EXPECT_EQ(Le32(data[i] + 8 + 28 * j), (bounds[j][0] + shift) * block) << "entry " << j;
            EXPECT_EQ(Le32(data[i] + 12 + 28 * j), bounds[j][2] * block) << "entry " << j;
            EXPECT_EQ(Le32(data[i] + 16 + 28 * j), (bounds[j][1] - bounds[j][0] + 1 + grows) * block) << "entry " << j;
        }
        EXPECT_STREQ(reinterpret_cast<const char*>(data[i]) + 20 + 28 * 8, "AvayaFS");
        EXPECT_EQ(HexString(data[i] + 2048, 3), "ff8519");
    }
    // Reserves and the tail behind partition 9's data are out of the job.
    std::vector<uint32_t> out;
    for (uint32_t b = 0; b < Blocks(); ++b)
        if (!host().Selected(1, b))
            out.push_back(b);
    EXPECT_EQ(out, (std::vector<uint32_t>{3, 6, 9, 12, 15, 19, 22, 25, 27, 28, 29, 30, 31}));
    Finish();
}
