// The generic (116) and U-Boot (184) partition schemes under the NAND
// engine, on four simulated 32-block sockets with factory bad blocks: the
// job list the host holds after Initialize, the engine's scan (the U-Boot
// page check reads page 0 of every block), the per-socket maps and tables
// built from what the devices hold, and the table-area rejection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/schemes/partition/BBMgr_MPF_Uboot.h"
#include "support/EngineFixture.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

class PartitionEngine : public EngineTest {
protected:
    // Partition 1: blocks 0..19, 16 of data; partition 2: blocks 20..27, 6
    // of data; the rest unused.
    void SetTable()
    {
        const uint32_t table[2][3] = {{0, 19, 16}, {20, 27, 6}};
        for (uint32_t n = 1; n <= 16; ++n) {
            const std::string p = "QMP Partition " + std::to_string(n) + " ";
            host().SetFeature(p + "Start", n <= 2 ? table[n - 1][0] : kNone);
            host().SetFeature(p + "End", n <= 2 ? table[n - 1][1] : kNone);
            host().SetFeature(p + "Length", n <= 2 ? table[n - 1][2] : kNone);
        }
    }

    std::vector<uint32_t> SelectedBlocks()
    {
        std::vector<uint32_t> out;
        for (uint32_t b = 0; b < Blocks(); ++b)
            if (host().Selected(1, b))
                out.push_back(b);
        return out;
    }

    std::array<unsigned long, 4> Translate(unsigned long blk)
    {
        std::array<unsigned long, 4> phys{};
        engine()->Scheme()->BlockNumTranslate(blk, phys.data());
        return phys;
    }

    std::vector<uint8_t> TablePage(unsigned long blk, int socket_index)
    {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        unsigned char* data[4] = {};
        ImagePageInfo ipi{};
        engine()->Scheme()->PageDataGet(blk, 0, mode, data, ipi);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        return {data[socket_index], data[socket_index] + PageBytes()};
    }
};

std::vector<uint32_t> Concat(std::vector<uint32_t> a, const std::vector<uint32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST_F(PartitionEngine, TheGenericSchemeSelectsThePartitionsDataAndMapsTheScannedBadBlocks)
{
    FactoryBad(1, {3, 4});
    FactoryBad(3, {22});
    SetTable();
    host().SetFeature("Bad block handling type", 116);
    StartJob();
    EXPECT_TRUE(Logged("Bad blocking scheme = Generic Multiple Partition"));
    EXPECT_EQ(SelectedBlocks(), Concat({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {20, 21, 22, 23, 24, 25}));
    EXPECT_TRUE(Logged("Skt3 bad blocks= < 2> 3, 4,"));
    EXPECT_TRUE(Logged("Skt1 bad blocks= < 1> 22,"));
    EXPECT_EQ(Translate(3), (std::array<unsigned long, 4>{3, 5, 3, 3}));
    EXPECT_EQ(Translate(15), (std::array<unsigned long, 4>{15, 17, 15, 15}));
    EXPECT_EQ(Translate(22), (std::array<unsigned long, 4>{22, 22, 22, 23}));
    EXPECT_EQ(Translate(28), (std::array<unsigned long, 4>{kNone, kNone, kNone, kNone}));
    Finish();
}

// Bad blocks {5, 9} on socket index 1, found by the scheme's page check:
// each socket's tables in the last two blocks mark its own bad blocks.
TEST_F(PartitionEngine, TheUbootSchemeScansPageZeroAndTablesEachSocketsBadBlocks)
{
    FactoryBad(1, {5, 9});
    SetTable();
    host().SetFeature("Bad block handling type", 184);
    host().SetFeature("bad block detection", 1);
    StartJob();
    EXPECT_TRUE(Logged("BBM Use BBMARK_PAGECHECK BB mark style\n"));
    std::vector<uint8_t> info(Blocks(), 0);
    info[5] = info[9] = 0x2;
    EXPECT_EQ(std::vector<uint8_t>(engine()->PrimaryBadBlockInfo(), engine()->PrimaryBadBlockInfo() + Blocks()), info);
    EXPECT_TRUE(host().MisCompares().empty());
    EXPECT_EQ(SelectedBlocks(), Concat({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                       {20, 21, 22, 23, 24, 25, 30, 31}));
    EXPECT_EQ(Translate(9), (std::array<unsigned long, 4>{9, 11, 9, 9}));
    EXPECT_EQ(Translate(30), (std::array<unsigned long, 4>{30, 30, 30, 30}));
    EXPECT_EQ(Translate(31), (std::array<unsigned long, 4>{31, 31, 31, 31}));

    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        for (unsigned long blk : {30ul, 31ul}) {
            const std::vector<uint8_t> page = TablePage(blk, s);
            // Blocks 5 and 9: bits 2 and 3 of bytes 1 and 2.
            EXPECT_EQ(page[1], s == 1 ? 0xF3 : 0xFF);
            EXPECT_EQ(page[2], s == 1 ? 0xF3 : 0xFF);
            EXPECT_EQ(std::vector<uint8_t>(page.begin() + 512, page.begin() + 516),
                      blk == 31 ? (std::vector<uint8_t>{'B', 'b', 't', '0'}) : (std::vector<uint8_t>{'1', 't', 'b', 'B'}));
            unsigned char ecc[16];
            calc_ecc(page.data(), ecc);
            EXPECT_EQ(std::vector<uint8_t>(page.begin() + 519, page.begin() + 528),
                      std::vector<uint8_t>(ecc + 7, ecc + 16));
        }
    }
    Finish();
}

TEST_F(PartitionEngine, ABadBlockInTheUbootTableAreaFailsItsSocket)
{
    struct Case {
        sim::MisComparePolicy policy;
        bool stops;
    };
    for (const Case& c : {Case{sim::MisComparePolicy::AcceptSwitchOff, false}, Case{sim::MisComparePolicy::Refuse, true}}) {
        SCOPED_TRACE(c.stops);
        FactoryBad(3, {29});
        SetTable();
        host().SetFeature("Bad block handling type", 184);
        host().SetFeature("bad block detection", 1);
        host().SetMisComparePolicy(c.policy);
        Load();
        ASSERT_FALSE(driver().Initialize().raised);
        auto up = driver().PowerUp();
        EXPECT_TRUE(Logged("Device failed due to bad block in table area: skt:3 blkNum:29"));
        ASSERT_EQ(host().MisCompares().size(), 1u);
        EXPECT_EQ(host().MisCompares()[0].op, AlgorithmTypes::BADBLOCKINFO);
        EXPECT_EQ(host().MisCompares()[0].socket_mask, 0x8);
        EXPECT_EQ(up.raised, c.stops);
        if (c.stops) {
            EXPECT_EQ(up.exception.code, 553u);
            EXPECT_EQ(up.exception.message, "unexpected number or position of bad blocks see eventlog");
        } else {
            EXPECT_EQ(host().SocketStateGet(1), 4);
        }
        host().SetFeature("Check BB Marker In DataFile", 0);
        EXPECT_FALSE(driver().PowerDown().raised);
        Unload();
        UseGeometry(32, 4);
    }
}
