// The EFS, Palm and main-area-mark schemes under the real engine: the module
// loaded by the simulated host, Initialize and PowerUp with the bad-block
// scan of four simulated sockets of 32 blocks (at most 4 bad), then the
// scheme's placement of each logical block per socket and the host's job
// list as the scheme left it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EngineFixture.h"

namespace {

using Phys = std::array<unsigned long, 4>;

class PartitionPowerUp : public EngineTest {
protected:
    Phys Translate(unsigned long logical)
    {
        Phys phys{};
        engine()->Scheme()->BlockNumTranslate(logical, phys.data());
        return phys;
    }

    std::vector<uint32_t> Deselected(int list)
    {
        std::vector<uint32_t> out;
        for (uint32_t b = 0; b < Blocks(); ++b)
            if (!host().Selected(list, b))
                out.push_back(b);
        return out;
    }

    std::vector<uint8_t> ScanInfo()
    {
        return {engine()->PrimaryBadBlockInfo(), engine()->PrimaryBadBlockInfo() + Blocks()};
    }

    // One QMP partition over the whole device.
    void WholeDeviceQmpTable()
    {
        for (int n = 1; n <= 16; ++n) {
            const std::string p = "QMP Partition " + std::to_string(n) + " ";
            host().SetFeature(p + "Start", n == 1 ? 0 : 0xFFFFFFFF);
            host().SetFeature(p + "End", n == 1 ? 31 : 0xFFFFFFFF);
            host().SetFeature(p + "Length", n == 1 ? 28 : 0xFFFFFFFF);
        }
    }
};

struct Expect {
    unsigned long logical;
    Phys phys;
};

} // namespace

// Boot 4, image FS start 8, device FS start 10. Socket index 1 has bad
// block 2, socket index 3 its FS start block.
TEST_F(PartitionPowerUp, EfsSchemesPlaceEachPartAfterTheScan)
{
    struct Case {
        uint32_t id;
        std::vector<Expect> map;
        bool fs_start_message;
    };
    const unsigned long kNone = 0xFFFFFFFFul;
    const Case cases[] = {
        {9, {{2, {2, 3, 2, 2}}, {3, {3, 4, 3, 3}}, {4, {kNone, kNone, kNone, kNone}}, {8, {10, 10, 10, 11}}, {27, {29, 29, 29, 30}}},
         true},
        {56, {{2, {2, 3, 2, 2}}, {4, {kNone, kNone, kNone, kNone}}, {8, {10, 10, 10, 11}}, {27, {29, 29, 29, 30}}},
         false},
        {43, {{3, {3, 4, 3, 3}}, {4, {4, 5, 4, 4}}, {7, {7, 8, 7, 7}}, {8, {10, 10, 10, 11}}, {27, {29, 29, 29, 30}}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        UseGeometry(32, 4);
        FactoryBad(1, {2});
        FactoryBad(3, {10});
        host().SetFeature("Bad block handling type", c.id);
        host().SetFeature("EFS: Boot/Code Partition Size", 4);
        host().SetFeature("EFS: Image Start block", 8);
        host().SetFeature("EFS: Device Start block", 10);
        StartJob();
        std::vector<uint8_t> info(32, 0);
        info[2] = 0x2;
        info[10] = 0x8;
        EXPECT_EQ(ScanInfo(), info);
        EXPECT_EQ(Deselected(1), (std::vector<uint32_t>{4, 5, 6, 7}));
        EXPECT_EQ(engine()->Scheme()->NumBlocksProgGet(), 28u);
        for (const Expect& e : c.map)
            EXPECT_EQ(Translate(e.logical), e.phys) << "logical " << e.logical;
        EXPECT_EQ(Logged("Device FS Start block is bad on DUT 1."), c.fs_start_message);
        Finish();
    }
}

// Boot-code reserve 1, tokens from 10 with a reserve of 2, OS image from 20.
TEST_F(PartitionPowerUp, PalmSchemeTranslatesInsideEachPartitionAfterTheScan)
{
    UseGeometry(32, 4);
    FactoryBad(0, {3});
    FactoryBad(2, {12});
    FactoryBad(3, {25});
    host().SetFeature("Bad block handling type", 93);
    host().SetFeature("PMP: BootCode Parition MaxBB", 1);
    host().SetFeature("PMP: Tokens Parition MaxBB", 2);
    host().SetFeature("PMP: Tokens Parition Physical Block starts", 10);
    host().SetFeature("PMP: OS Image Parition Physical Block starts", 20);
    StartJob();
    EXPECT_EQ(Deselected(1), (std::vector<uint32_t>{9, 18, 19}));
    EXPECT_EQ(engine()->Scheme()->NumBlocksProgGet(), 31u);
    const Expect cases[] = {
        {3, {4, 3, 3, 3}},     {8, {9, 8, 8, 8}},     {10, {10, 10, 10, 10}}, {12, {12, 12, 13, 12}},
        {17, {17, 17, 18, 17}}, {20, {20, 20, 20, 20}}, {25, {25, 25, 25, 26}}, {29, {29, 29, 29, 30}},
        {9, {31, 31, 31, 31}},  {18, {31, 31, 31, 31}},
    };
    for (const Expect& e : cases)
        EXPECT_EQ(Translate(e.logical), e.phys) << "logical " << e.logical;
    Finish();
}

// The mark: main-area bytes 4 and 5 of pages 0 and 1. Socket index 1 has a
// factory bad block 5 (zeros over pages 0 and 1); socket index 2 a zero at
// byte 5 of page 1 of block 7, its spare area clean; socket index 0 a zero
// at byte 6 of page 0 of block 9, next to the mark. The engine's own mark
// reading sees only the first; the page-check scan of the scheme finds the
// first two, and the partition maps follow.
TEST_F(PartitionPowerUp, MainAreaMarkIsFoundByThePageCheckScan)
{
    for (uint32_t detection : {0u, 1u}) {
        SCOPED_TRACE(detection);
        UseGeometry(32, 4);
        FactoryBad(1, {5});
        std::vector<uint8_t> page(PageBytes(), 0xFF);
        page[5] = 0x00;
        device(2).SetArrayPage(7, 1, page);
        page[5] = 0xFF;
        page[6] = 0x00;
        device(0).SetArrayPage(9, 0, page);
        host().SetFeature("Bad block handling type", 219);
        host().SetFeature("bad block detection", detection);
        host().SetFeature("BBM location in Main Area", 4);
        host().SetFeature("BBM bytes in Main Area", 2);
        WholeDeviceQmpTable();
        StartJob();
        EXPECT_EQ(Logged("BBM Use BBMARK_PAGECHECK BB mark style\n"), detection == 1);
        EXPECT_TRUE(Logged("BB location in Main Area: #4(byte or word, depends on device, 0 based), takes #2 bytes\n"));
        EXPECT_TRUE(Logged("In page #0 to #1, (0 based) of each block\n"));
        std::vector<uint8_t> info(32, 0);
        info[5] = 0x2;
        if (detection)
            info[7] = 0x4;
        EXPECT_EQ(ScanInfo(), info);
        EXPECT_EQ(Translate(5), (Phys{5, 6, 5, 5}));
        EXPECT_EQ(Translate(7), (Phys{7, 8, detection ? 8ul : 7ul, 7}));
        EXPECT_EQ(Translate(9), (Phys{9, 10, detection ? 10ul : 9ul, 9}));
        EXPECT_EQ(Deselected(1), (std::vector<uint32_t>{28, 29, 30, 31}));
        Finish();
    }
}
