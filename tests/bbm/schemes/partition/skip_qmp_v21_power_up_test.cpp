// The skip-partition and QMP v2.1 schemes under the real engine: the module
// loaded by the simulated host, Initialize and PowerUp with the bad-block
// scan of four simulated sockets of 32 blocks (at most 4 bad) through each
// scheme's special-mark list, then the placement of each logical block per
// socket and the host's job list as the scheme left it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/EngineFixture.h"

namespace {

using Phys = std::array<unsigned long, 4>;
constexpr unsigned long kNone = 0xFFFFFFFFul;
constexpr uint32_t kPages = 64; // pages of a block of the simulated device

struct Expect {
    unsigned long logical;
    Phys phys;
};

class PartitionLinePowerUp : public EngineTest {
protected:
    Phys Translate(unsigned long logical)
    {
        Phys phys{};
        engine()->Scheme()->BlockNumTranslate(logical, phys.data());
        return phys;
    }

    std::vector<uint32_t> Deselected()
    {
        std::vector<uint32_t> out;
        for (uint32_t b = 0; b < Blocks(); ++b)
            if (!host().Selected(1, b))
                out.push_back(b);
        return out;
    }

    std::vector<uint8_t> ScanInfo()
    {
        return {engine()->PrimaryBadBlockInfo(), engine()->PrimaryBadBlockInfo() + Blocks()};
    }

    // Partitions in blocks, set as the SMP features in pages.
    void SmpTable(const std::vector<std::array<uint32_t, 3>>& blocks)
    {
        host().SetFeature("SMP Partition Number", static_cast<uint32_t>(blocks.size()));
        for (size_t k = 0; k < blocks.size(); ++k) {
            const std::string p = "SMP Partition " + std::to_string(k + 1) + " ";
            host().SetFeature(p + "Start", blocks[k][0] * kPages);
            host().SetFeature(p + "End", blocks[k][1] * kPages + kPages - 1);
            host().SetFeature(p + "Length", blocks[k][2] * kPages);
        }
    }

    void V21Table(const std::vector<std::array<uint32_t, 3>>& blocks, uint32_t offset_blocks)
    {
        host().SetFeature("QMP Max Partitions", static_cast<uint32_t>(blocks.size()));
        host().SetFeature("QMP Data Offset", offset_blocks * BlockBytes());
        for (size_t k = 0; k < blocks.size(); ++k) {
            const std::string p = "QMP Partition " + std::to_string(k) + " ";
            host().SetFeature(p + "Start", blocks[k][0]);
            host().SetFeature(p + "End", blocks[k][1]);
            host().SetFeature(p + "Length", blocks[k][2]);
            host().SetFeature(p + "Attribute", 1);
        }
    }

    // A zero at spare byte `byte` of page 0 of `block` on one socket: a mark
    // only a special-mark list that names the byte sees.
    void SpareMark(int socket_index, uint32_t block, uint32_t byte)
    {
        std::vector<uint8_t> page(PageBytes(), 0xFF);
        page[2048 + byte] = 0x00;
        device(socket_index).SetArrayPage(block, 0, page);
    }
};

} // namespace

// Two partitions of 16 blocks; socket index 1 has a factory bad block in
// the first, socket index 3 one in the second, socket index 2 a mark at
// spare byte 6 only.
TEST_F(PartitionLinePowerUp, SkipPartitionSchemesMapAroundTheScannedBadBlocks)
{
    struct Case {
        uint32_t id;
        std::vector<uint32_t> deselected;
        std::vector<Expect> map;
    };
    const Case cases[] = {
        {66, {12, 13, 14, 15, 30, 31}, {{2, {2, 3, 2, 2}}, {11, {11, 12, 11, 11}}, {20, {20, 20, 20, 21}}}},
        {215, {12, 13, 14, 15, 30, 31}, {{2, {2, 3, 2, 2}}, {11, {11, 12, 11, 11}}, {20, {20, 20, 20, 21}}}},
        // Partition 1 keeps its reserve in the job; blocks outside stay.
        {149, {30, 31}, {{2, {2, 3, 2, 2}}, {15, {15, 16, 15, 15}}, {20, {20, 20, 20, 21}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        UseGeometry(32, 4);
        FactoryBad(1, {2});
        FactoryBad(3, {20});
        SpareMark(2, 9, 6);
        host().SetFeature("Bad block handling type", c.id);
        SmpTable({{0, 15, 12}, {16, 31, 14}});
        StartJob();
        std::vector<uint8_t> info(32, 0);
        info[2] = 0x2;
        info[20] = 0x8;
        EXPECT_EQ(ScanInfo(), info);
        EXPECT_EQ(Deselected(), c.deselected);
        for (const Expect& e : c.map)
            EXPECT_EQ(Translate(e.logical), e.phys) << "logical " << e.logical;
        Finish();
    }
}

// The boot partition of scheme 120: blocks 0-3, the image's first block
// copied into the work space at Initialize.
TEST_F(PartitionLinePowerUp, Scheme120LoadsTheBootBlockAndMapsTheRest)
{
    UseGeometry(32, 4);
    FactoryBad(0, {1});
    FactoryBad(2, {10});
    host().SetFeature("Bad block handling type", 120);
    SmpTable({{0, 3, 4}, {4, 31, 20}});
    const std::vector<uint8_t> image = MakeImage(120);
    host().SetImage(image);
    host().SetWorkSpaceSize(BlockBytes());
    StartJob();
    EXPECT_TRUE(std::equal(host().WorkSpace(), host().WorkSpace() + BlockBytes(), image.begin()));
    EXPECT_EQ(Deselected(), (std::vector<uint32_t>{3, 24, 25, 26, 27, 28, 29, 30, 31}));
    EXPECT_EQ(Translate(1), (Phys{2, 1, 1, 1}));
    EXPECT_EQ(Translate(2), (Phys{3, 2, 2, 2}));
    EXPECT_EQ(Translate(10), (Phys{10, 10, 11, 10}));
    Finish();
}

// The v2.1 schemes: two partitions with a data offset of one block (none
// for 306, which takes one block less); "BB Mark position" 6 makes the scan
// see socket index 2's mark at spare byte 6.
TEST_F(PartitionLinePowerUp, QmpV21SchemesScanWithTheMarkPositionAndShiftTheData)
{
    struct Case {
        uint32_t id;
        uint32_t offset_blocks; // data offset the scheme works with
        const char* rejection;  // a line the scheme posts for socket index 1
    };
    const Case cases[] = {
        {115, 1, nullptr},
        {266, 1, nullptr},
        {293, 1, nullptr},
        {298, 1, nullptr},
        // Attribute 1 on each partition: socket index 1 has two bad blocks
        // in partition 0.
        {316, 1, "Not enough blocks in partition 0 on Skt3 \n"},
        {306, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        UseGeometry(32, 4);
        FactoryBad(1, {2, 5});
        FactoryBad(3, {20});
        SpareMark(2, 9, 6);
        host().SetFeature("Bad block handling type", c.id);
        host().SetFeature("BB Mark position", 6);
        V21Table({{0, 15, 12}, {16, 31, 14}}, 1);
        StartJob();
        std::vector<uint8_t> info(32, 0);
        info[2] = 0x2;
        info[5] = 0x2;
        info[9] = 0x4;
        info[20] = 0x8;
        EXPECT_EQ(ScanInfo(), info);
        const uint32_t d = c.offset_blocks;
        std::vector<uint32_t> deselected;
        for (uint32_t b = 0; b < 32; ++b) {
            const bool data = (b >= d && b < 12 + d) || (b >= 16 + d && b < 30 + d);
            if (!data)
                deselected.push_back(b);
        }
        EXPECT_EQ(Deselected(), deselected);
        const std::vector<Expect> map = {
            {d + 0, {0, 0, 0, 0}},     {d + 2, {2, 3, 2, 2}},     {d + 4, {4, 6, 4, 4}},
            {d + 9, {9, 11, 10, 9}}, {d + 16, {16, 16, 16, 16}}, {d + 20, {20, 20, 20, 21}},
        };
        for (const Expect& e : map)
            EXPECT_EQ(Translate(e.logical), e.phys) << "logical " << e.logical;
        EXPECT_EQ(Logged(c.rejection ? c.rejection : "Not enough blocks in partition 0 on DUT3 \n"),
                  c.rejection != nullptr);
        Finish();
    }
}
