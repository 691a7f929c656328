// Whole jobs of the EFS schemes, the Palm three-partition scheme and the
// QMP scheme with its mark in the main area through the job layer, on four
// sockets of 32 blocks with bad blocks in each part: what lands on each device, page for page,
// and what each socket reads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PartitionJobFixture.h"

namespace {

class EfsJobBase : public PartitionJobTest {
protected:
    void SetEfsLayout(uint32_t boot, uint32_t image_fs, uint32_t device_fs)
    {
        host().SetFeature("EFS: Boot/Code Partition Size", boot);
        host().SetFeature("EFS: Image Start block", image_fs);
        host().SetFeature("EFS: Device Start block", device_fs);
    }
};

class EfsJob : public EfsJobBase, public ::testing::WithParamInterface<uint32_t> {};
// Scheme 43 with the device's file system from block 9, socket index 1's
// blocks 1 to 4 bad, and old data on blocks 5 to 7 of every socket.
class EfsPaddingJob : public EfsJobBase {
protected:
    void SetUpPaddingWithoutRoom()
    {
        FactoryBad(1, {1, 2, 3, 4});
        std::vector<uint8_t> old(PageBytes(), 0x5A);
        old[2048] = 0xFF; // a good block's mark
        for (int s = 0; s < 4; ++s)
            for (uint32_t b : {5u, 6u, 7u})
                for (uint32_t p = 0; p < PagesPerBlock(); ++p)
                    device(s).SetArrayPage(b, p, old);
    }
};

// Boot/code part 4 blocks, the image's file system from block 8, the
// device's from block 10; 28 logical blocks. Socket index 1 has bad block 2
// (boot part), socket index 2 blocks 5 and 6 (padding), socket index 3
// block 12 (file system).
TEST_P(EfsJob, BootPartFromBlockZeroAndFileSystemFromItsDeviceStart)
{
    const uint32_t id = GetParam();
    FactoryBad(1, {2});
    FactoryBad(2, {5, 6});
    FactoryBad(3, {12});
    SetEfsLayout(4, 8, 10);
    const auto image = MakeImage(id);
    ExpectPassed(RunJob(image, id));
    EXPECT_EQ(Deselected(), (std::vector<uint32_t>{4, 5, 6, 7}));

    Layout layout = EmptyLayout();
    PlaceRun(layout, 0, 0, 4);
    PlaceRun(layout, 10, 8, 20);
    ExpectDevices(image, layout);
    EXPECT_EQ(layout[1].block[4], 3);
    EXPECT_EQ(layout[3].block[30], 27);
    // The padding has no physical block (9, 56) or an erased one (43); the
    // blocks past the 28 logical ones are not read.
    ReadPlanT plan = ReadPlan(layout, {28, 29, 30, 31});
    if (id != 43)
        for (auto& p : plan)
            for (uint32_t l = 4; l < 8; ++l)
                p[l] = kLeftOut;
    ExpectReadBack(image, plan);
}

INSTANTIATE_TEST_SUITE_P(Schemes, EfsJob, ::testing::Values(9u, 56u, 43u),
                         [](const auto& info) { return "Id" + std::to_string(info.param); });

// Scheme 43 with the device's file system from block 9: socket index 1's
// boot part lies on blocks 0, 5, 6 and 7, and its padding finds no room
// before the file system. Blocks 5 to 7 hold old data on every socket: they
// are erased before the boot part is programmed on them.
TEST_F(EfsPaddingJob, PaddingWithoutRoomKeepsBlocksCarryingDataInTheErase)
{
    SetUpPaddingWithoutRoom();
    SetEfsLayout(4, 8, 9);
    const auto image = MakeImage(43);
    ExpectPassed(RunJob(image, 43));
    for (uint32_t b : {5u, 6u, 7u})
        EXPECT_TRUE(host().Selected(0, b)) << b;

    Layout layout = EmptyLayout();
    PlaceRun(layout, 0, 0, 4);
    PlaceRun(layout, 9, 8, 20);
    EXPECT_EQ(layout[1].block[7], 3);
    ExpectDevices(image, layout);
}

// The same layout with the device record asking for the erase by the
// scheme's logical blocks: socket index 1's padding blocks 5 to 7 have no
// physical block there and erase nothing on it, its boot part on blocks 5
// to 7 is erased through logical blocks 1 to 3, and the blocks that no
// logical block maps to keep what they held.
TEST_F(EfsPaddingJob, ErasingByLogicalBlocksLeavesOutPaddingWithoutRoom)
{
    SetUpPaddingWithoutRoom();
    host().SetFeature("SFSPCFY: reserved4", 0xC1);
    SetEfsLayout(4, 8, 9);
    const auto image = MakeImage(43);
    ExpectPassed(RunJob(image, 43));

    Layout layout = EmptyLayout();
    PlaceRun(layout, 0, 0, 4);
    PlaceRun(layout, 9, 8, 20);
    for (size_t s = 0; s < 4; ++s) {
        for (uint32_t b : {29u, 30u, 31u})
            layout[s].block[b] = kKept;
        if (s != 1)
            layout[s].block[8] = kKept; // padding on 4 to 7, the file system from 9
    }
    EXPECT_EQ(layout[1].block[7], 3);
    ExpectDevices(image, layout);
}

class PalmJob : public PartitionJobTest {};

// Boot code from block 0 with a reserve of 1, tokens from block 10 with a
// reserve of 2, the OS image from block 20; 31 logical blocks. Socket index
// 0 has bad block 3 (boot code), socket index 2 block 12 (tokens), socket
// index 3 block 25 (OS image).
TEST_F(PalmJob, EachPartitionStartsAtItsBlockWhateverTheBadBlocksBeforeIt)
{
    FactoryBad(0, {3});
    FactoryBad(2, {12});
    FactoryBad(3, {25});
    host().SetFeature("PMP: BootCode Parition MaxBB", 1);
    host().SetFeature("PMP: Tokens Parition MaxBB", 2);
    host().SetFeature("PMP: Tokens Parition Physical Block starts", 10);
    host().SetFeature("PMP: OS Image Parition Physical Block starts", 20);
    const auto image = MakeImage(93);
    ExpectPassed(RunJob(image, 93));
    EXPECT_EQ(Deselected(), (std::vector<uint32_t>{9, 18, 19}));

    Layout layout = EmptyLayout();
    PlaceRun(layout, 0, 0, 9, 10);
    PlaceRun(layout, 10, 10, 8, 20);
    PlaceRun(layout, 20, 20, 11);
    ExpectDevices(image, layout);
    EXPECT_EQ(layout[0].block[9], 8);
    EXPECT_EQ(layout[0].block[10], 10);
    EXPECT_EQ(layout[3].block[31], 30);
    // The reserve blocks read the block good on every socket (31), not
    // checked; block 31 is past the 31 logical blocks.
    ExpectReadBack(image, ReadPlan(layout, {31}));
}

class MainAreaMarkJob : public PartitionJobTest {};

// One QMP partition over the device with 28 blocks of data; the mark is
// main-area bytes 4 and 5 of pages 0 and 1, read by the scheme's page
// check. Socket index 1 has a factory bad block 5; socket index 2 a zero at
// byte 5 of page 1 of block 7 only; socket index 0 a zero at byte 6 of
// page 0 of block 9, next to the mark: a good block with old data.
TEST_F(MainAreaMarkJob, ThePageCheckFindsTheMarkAndTheDataSkipIt)
{
    FactoryBad(1, {5});
    std::vector<uint8_t> page(PageBytes(), 0xFF);
    page[5] = 0x00;
    device(2).SetArrayPage(7, 1, page);
    ExtraBad(2, 7);
    page[5] = 0xFF;
    page[6] = 0x00;
    device(0).SetArrayPage(9, 0, page);
    host().SetFeature("bad block detection", 1);
    host().SetFeature("BBM location in Main Area", 4);
    host().SetFeature("BBM bytes in Main Area", 2);
    SetQmpTable(host(), {{0, 31, 28}});
    // The image keeps the mark bytes of its mark pages erased, as the
    // power-down scan reads them again.
    const auto image = ImageWithMainMark(219, 4, 2);
    ExpectPassed(RunJob(image, 219));
    EXPECT_TRUE(Logged("If use the BBM specified BBM detection, then:\n"));
    EXPECT_TRUE(Logged("BB location in Main Area: #4(byte or word, depends on device, 0 based), takes #2 bytes\n"));
    EXPECT_TRUE(Logged("In page #0 to #1, (0 based) of each block\n"));
    EXPECT_TRUE(Logged("----------------------------------------------\n"));
    EXPECT_EQ(Deselected(), (std::vector<uint32_t>{28, 29, 30, 31}));

    Layout layout = EmptyLayout();
    PlaceRun(layout, 0, 0, 28, 32);
    ExpectDevices(image, layout);
    EXPECT_EQ(layout[2].block[8], 7);
    EXPECT_EQ(layout[0].block[9], 9);
    ExpectReadBack(image, ReadPlan(layout));
}

} // namespace
