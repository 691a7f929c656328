// The EFS schemes "Qualcomm MSM6100 EFS style" (9), "Qualcomm MSM6280 EFS
// style" (56) and "Qualcomm MSM EFS Skip" (43): the job selection, the maps
// per socket and what lands on each device, the erase list of 43, the socket
// checks of each, and the layouts refused at Initialize.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "bbm/schemes/partition/EfsPartitionEngine.h"
#include "platform/kernel/SimKernel.h"
#include "support/PlacementCheck.h"
#include "support/RandomBytes.h"
#include "support/SchemeDeviceWalk.h"
#include "support/PartitionFixture.h"
#include "support/SchemeChecks.h"

namespace {

using Phys = std::array<unsigned long, 4>;
constexpr unsigned long kNone = 0xFFFFFFFFul;

class EfsScheme : public PartitionSchemeTest {
protected:
    EfsPartitionEngine* Efs() { return dynamic_cast<EfsPartitionEngine*>(scheme()); }

    void SetLayout(uint32_t boot, uint32_t image_fs, uint32_t device_fs)
    {
        host().SetFeature("EFS: Boot/Code Partition Size", boot);
        host().SetFeature("EFS: Image Start block", image_fs);
        host().SetFeature("EFS: Device Start block", device_fs);
    }

    std::vector<uint32_t> Sets(int list)
    {
        std::vector<uint32_t> out;
        for (const sim::SectorSelRecord& r : host().SectorSets())
            if (r.list == list) {
                EXPECT_EQ(r.selected, 0);
                out.push_back(r.sector);
            }
        return out;
    }
};

// 64 blocks, at most 8 bad: 56 logical blocks.
SchemeGeometry SmallDevice()
{
    SchemeGeometry g = SmallPageGeometry();
    g.dev_blocks = 64;
    g.img_blocks = 64;
    g.blk_bad_max = 8;
    return g;
}

struct Expect {
    unsigned long logical;
    Phys phys;
};

} // namespace

// ID 9 with the default features; bad blocks 2 and 3 on socket index 1.
TEST_F(EfsScheme, DefaultLayoutPlacesBootAndFileSystemAroundEachSocketsBadBlocks)
{
    BadBlockMgr* s = Build(9, SmallPageGeometry());
    ASSERT_NE(Efs(), nullptr);
    EXPECT_EQ(host().EventLog().front(), "Bad blocking scheme = Qualcomm MSM6100 EFS style");
    EXPECT_EQ(Efs()->m_dwBootSize, 900u);
    EXPECT_EQ(Efs()->m_dwImageFsStart, 1023u);
    EXPECT_EQ(Efs()->m_dwDeviceFsStart, 1023u);
    EXPECT_EQ(Efs()->m_dwPadBlks, 123u);

    // The padding image blocks leave job list 1, ascending, with no commit.
    EXPECT_EQ(Deselected(), BlockRun(900, 123));
    EXPECT_EQ(Sets(1), BlockRun(900, 123));
    EXPECT_TRUE(host().SectorCommits().empty());
    EXPECT_EQ(s->NumBlocksProgGet(), 2008u);
    EXPECT_EQ(s->NumBlocksReadGet(), 2008u);

    const SocketBadBlocks bad = {{{}, {2, 3}, {}, {}}};
    ASSERT_FALSE(ReportScan(bad));
    EXPECT_TRUE(host().MisCompares().empty());
    const Expect cases[] = {
        {0, {0, 0, 0, 0}},       {1, {1, 1, 1, 1}},           {2, {2, 4, 2, 2}},
        {3, {3, 5, 3, 3}},       {899, {899, 901, 899, 899}}, {900, {kNone, kNone, kNone, kNone}},
        {1022, {kNone, kNone, kNone, kNone}}, {1023, {1023, 1023, 1023, 1023}},
        {2007, {2007, 2007, 2007, 2007}},
    };
    for (const Expect& c : cases)
        EXPECT_EQ(Translate(c.logical), c.phys) << "logical " << c.logical;

    // A program job leaves the boot part from block 0 and the file system
    // from block 1023 on each device, and nothing else.
    host().SetImage(RandomBytes(2048 * 2 * 528, 9));
    SocketDevices dev(*s);
    EXPECT_EQ(ProgramWalk(*s, host(), dev, bad), std::vector<std::string>{});
    EXPECT_EQ(PlacementProblems(*s, host(), dev), std::vector<std::string>{});
    EXPECT_TRUE(dev.BlockEquals(1, 4, host().Image(), 2));
    EXPECT_TRUE(dev.BlockEquals(1, 901, host().Image(), 899));
    EXPECT_TRUE(dev.BlockErased(1, 902));
    EXPECT_TRUE(dev.BlockEquals(1, 1023, host().Image(), 1023));

    // A read gives back boot part and file system; the padding stays out.
    std::array<std::vector<uint8_t>, 4> read;
    EXPECT_EQ(ReadWalk(*s, host(), dev, read), std::vector<std::string>{});
    for (int k = 0; k < 4; ++k) {
        for (uint32_t logical : {0u, 2u, 899u, 1023u, 2007u})
            EXPECT_TRUE(std::equal(read[k].begin() + logical * dev.block_bytes,
                                   read[k].begin() + (logical + 1) * dev.block_bytes,
                                   host().Image().begin() + logical * dev.block_bytes))
                << "socket index " << k << " logical " << logical;
        EXPECT_TRUE(std::all_of(read[k].begin() + 900 * dev.block_bytes, read[k].begin() + 1023 * dev.block_bytes,
                                [](uint8_t b) { return b == 0xFF; }));
    }
}

// Boot 4, image FS start 8, device FS start 10; socket index 2 has bad
// blocks 5, 6, 9, 10 and 12. The host accepts every rejection.
TEST_F(EfsScheme, EachSchemeMapsPaddingAndFileSystemItsOwnWay)
{
    struct Case {
        uint32_t id;
        std::vector<Expect> map;
        std::vector<std::string> log; // the scheme's own lines
        std::vector<uint32_t> erase_deselected;
    };
    const Case cases[] = {
        {9,
         {{3, {3, 3, 3, 3}}, {4, {kNone, kNone, kNone, kNone}}, {7, {kNone, kNone, kNone, kNone}},
          {8, {10, 10, 11, 10}}, {9, {11, 11, 13, 11}}, {10, {12, 12, 14, 12}}, {55, {57, 57, 59, 57}}},
         {"Device FS Start block is bad on DUT 2."},
         {}},
        {56,
         {{3, {3, 3, 3, 3}}, {4, {kNone, kNone, kNone, kNone}}, {7, {kNone, kNone, kNone, kNone}},
          {8, {10, 10, 11, 10}}, {9, {11, 11, 13, 11}}, {55, {57, 57, 59, 57}}},
         {},
         {}},
        {43,
         {{3, {3, 3, 3, 3}}, {4, {4, 4, 4, 4}}, {5, {5, 5, 7, 5}}, {6, {6, 6, 8, 6}}, {7, {7, 7, kNone, 7}},
          {8, {10, 10, 11, 10}}, {9, {11, 11, 13, 11}}, {55, {57, 57, 59, 57}}},
         {},
         {7}},
    };
    const SocketBadBlocks bad = {{{}, {}, {5, 6, 9, 10, 12}, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        host().SelectAll(0, true);
        host().SelectAll(1, true);
        SetLayout(4, 8, 10);
        ASSERT_NE(Build(c.id, SmallDevice()), nullptr);
        EXPECT_EQ(Efs()->m_dwPadBlks, 6u);
        EXPECT_EQ(Deselected(64), BlockRun(4, 4));
        host().ClearEventLog();
        const size_t reports = host().MisCompares().size();
        EXPECT_FALSE(ReportScan(bad));
        std::vector<std::string> own(host().EventLog().begin() + 4, host().EventLog().end()); // after the lists
        EXPECT_EQ(own, c.log);
        EXPECT_EQ(host().MisCompares().size() - reports, c.log.size());
        for (const Expect& e : c.map)
            EXPECT_EQ(Translate(e.logical), e.phys) << "logical " << e.logical;
        EXPECT_EQ(Deselected(64, 0), c.erase_deselected);

        // Every device holds each selected image block where its map says.
        host().SetImage(RandomBytes(64 * 2 * 528, c.id));
        SocketDevices dev(*scheme());
        EXPECT_EQ(ProgramWalk(*scheme(), host(), dev, bad), std::vector<std::string>{});
        EXPECT_EQ(PlacementProblems(*scheme(), host(), dev), std::vector<std::string>{});
        Destroy();
    }
}

// Scheme 43 with the default features: the padding follows the boot part
// until it reaches the FS start; the blocks left over leave the erase list,
// once for each socket where that happens.
TEST_F(EfsScheme, SkipSchemeTakesOverflowingPaddingOutOfTheEraseList)
{
    host().SelectAll(0, true);
    ASSERT_NE(Build(43, SmallPageGeometry()), nullptr);
    EXPECT_EQ(Deselected(), BlockRun(900, 123));
    const SocketBadBlocks bad = {{{2, 3}, {2, 3}, {}, {}}};
    ASSERT_FALSE(ReportScan(bad));
    const Expect cases[] = {
        {899, {901, 901, 899, 899}},     {900, {902, 902, 900, 900}},     {1020, {1022, 1022, 1020, 1020}},
        {1021, {kNone, kNone, 1021, 1021}}, {1022, {kNone, kNone, 1022, 1022}}, {1023, {1023, 1023, 1023, 1023}},
    };
    for (const Expect& c : cases)
        EXPECT_EQ(Translate(c.logical), c.phys) << "logical " << c.logical;
    EXPECT_EQ(Sets(0), (std::vector<uint32_t>{1021, 1022, 1021, 1022}));
    EXPECT_EQ(Deselected(2048, 0), (std::vector<uint32_t>{1021, 1022}));
    EXPECT_TRUE(host().SectorCommits().empty());
}

TEST_F(EfsScheme, RejectsSocketsByEachSchemesChecks)
{
    struct Case {
        const char* name;
        uint32_t id;
        SchemeGeometry g;
        std::vector<uint32_t> layout; // boot, image FS start, device FS start; empty: defaults
        std::vector<uint32_t> bad;    // on socket index 0 (DUT4)
        const char* message;          // null: the socket passes
        Expect first_fs;              // a translation after the scan
    };
    SchemeGeometry many = SmallPageGeometry();
    many.blk_bad_max = 200;
    const Case cases[] = {
        {"padding used up", 9, many, {}, BlockRun(1, 123), nullptr, {1023, {1023, 1023, 1023, 1023}}},
        {"one more bad block than the padding", 9, many, {}, BlockRun(1, 124),
         "There are too many bad blocks before the FS start on the device need:123 blocks of padding on DUT4 \n",
         {1023, {kNone, kNone, kNone, kNone}}},
        {"56: the FS start counts against the padding", 56, many, {}, BlockRun(901, 123),
         nullptr, {1023, {1024, 1023, 1023, 1023}}},
        {"56: one more, the FS start included", 56, many, {}, BlockRun(900, 124),
         "Reserved block array too small, need:124 blocks on DUT4 \n", {1023, {kNone, kNone, kNone, kNone}}},
        {"9: FS start bad", 9, SmallDevice(), {4, 8, 10}, {10}, "Device FS Start block is bad on DUT 4.",
         {8, {kNone, kNone, kNone, kNone}}},
        {"56: FS start bad is skipped", 56, SmallDevice(), {4, 8, 10}, {10}, nullptr, {8, {11, 10, 10, 10}}},
        {"43: FS start bad is skipped", 43, SmallDevice(), {4, 8, 10}, {10}, nullptr, {8, {11, 10, 10, 10}}},
        {"56: more listed than the padding", 56, SmallDevice(), {4, 8, 10}, BlockRun(20, 7),
         "Reserved block array too small, need:7 blocks on DUT4 \n", {8, {kNone, kNone, kNone, kNone}}},
        {"56: as many listed as the padding", 56, SmallDevice(), {4, 8, 10}, BlockRun(20, 6), nullptr,
         {8, {10, 10, 10, 10}}},
        {"43: padding short", 43, SmallDevice(), {4, 8, 10}, BlockRun(4, 7),
         "There are too many bad blocks before the FS start on the device need:6 blocks of padding on DUT4 \n",
         {8, {kNone, kNone, kNone, kNone}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
        if (c.layout.empty()) {
            for (const char* f : {"EFS: Boot/Code Partition Size", "EFS: Image Start block", "EFS: Device Start block"})
                host().RemoveFeature(f);
        } else {
            SetLayout(c.layout[0], c.layout[1], c.layout[2]);
        }
        ASSERT_NE(Build(c.id, c.g), nullptr);
        host().ClearEventLog();
        const size_t reports = host().MisCompares().size();
        SocketBadBlocks bad;
        bad[0] = c.bad;
        // A refused rejection stops the job before any map is built.
        EXPECT_EQ(ReportScan(bad), c.message != nullptr);
        const std::vector<std::string>& log = host().EventLog();
        if (c.message) {
            EXPECT_EQ(log.back(), c.message);
            ASSERT_EQ(host().MisCompares().size() - reports, 1u);
            EXPECT_EQ(host().MisCompares().back().socket_mask, 0x1);
            EXPECT_EQ(host().MisCompares().back().op, AlgorithmTypes::READ);
            EXPECT_EQ(host().MisCompares().back().data, 1u);
        } else {
            EXPECT_EQ(host().MisCompares().size(), reports);
        }
        EXPECT_EQ(Translate(c.first_fs.logical), c.first_fs.phys);
        Destroy();
    }
}

// The layout is checked against itself and the device before anything is
// deselected or allocated; the padding count cannot wrap.
TEST_F(EfsScheme, RefusesLayoutsOutsideTheDevice)
{
    struct Case {
        uint32_t boot, image_fs, device_fs;
        const char* message; // null: accepted
    };
    const Case cases[] = {
        {900, 1024, 1023, "Device FS start is less than the Image FS start."},
        {900, 1023, 2048, "EFS: Device Start block 2048 is beyond the device's last block 2047."},
        {900, 0xFFFFFFFF, 0xFFFFFFFF, "EFS: Device Start block 4294967295 is beyond the device's last block 2047."},
        {1024, 1023, 1023, "EFS: Boot/Code Partition Size 1024 runs past the EFS: Image Start block 1023."},
        {950, 900, 1023, "EFS: Boot/Code Partition Size 950 runs past the EFS: Image Start block 900."},
        {1023, 1023, 1023, nullptr},
        {0, 0, 2047, nullptr},
    };
    for (uint32_t id : {9u, 56u, 43u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(id) + ": " + std::to_string(c.boot) + " " + std::to_string(c.image_fs) + " " +
                         std::to_string(c.device_fs));
            SetLayout(c.boot, c.image_fs, c.device_fs);
            const size_t sets = host().SectorSets().size();
            const auto e = Raised([&] { Build(id); });
            if (c.message) {
                ASSERT_TRUE(e);
                EXPECT_EQ(e->code, 553u);
                EXPECT_EQ(e->message, c.message);
                EXPECT_EQ(host().SectorSets().size(), sets);
                EXPECT_EQ(host().LiveAllocations(), 0u);
            } else {
                EXPECT_FALSE(e) << e->describe();
            }
            Destroy();
        }
    }
}

// A device start that pushes the file system past the device end: the
// blocks that would lie beyond it raise 40 instead of addressing a block the
// device does not have.
TEST_F(EfsScheme, FileSystemRunningPastTheDeviceRaises40)
{
    SetLayout(4, 8, 20);
    ASSERT_NE(Build(9, SmallDevice()), nullptr);
    ASSERT_FALSE(ReportScan({{{30}, {}, {}, {}}}));
    EXPECT_EQ(Translate(50), (Phys{63, 62, 62, 62}));
    for (unsigned long logical : {51ul, 55ul}) {
        const auto e = Raised([&] { Translate(logical); });
        ASSERT_TRUE(e) << logical;
        EXPECT_EQ(e->code, 40u);
        EXPECT_EQ(e->file, "..\\BBMgr_QualcommEFS");
        EXPECT_FALSE(e->has_message);
    }
}

TEST_F(EfsScheme, EachSchemeKeepsItsOwnIdentity)
{
    const std::string bases = "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
    struct Case {
        uint32_t id;
        const char* name;
        const char* registered_file;
        const char* raise_file; // of the set-up, which 56 inherits
        std::string dtor_trace;
    };
    const Case cases[] = {
        {9, "Qualcomm MSM6100 EFS style", "..\\BBMgr_QualcommEFS", "..\\BBMgr_QualcommEFS",
         "BBMgr_QualcommEFS: dtor\n" + bases},
        {56, "Qualcomm MSM6280 EFS style", "..\\BBMgr_Qualcomm6280EFS", "..\\BBMgr_QualcommEFS",
         "BBMgr_Qualcomm6280EFS: dtor\nBBMgr_QualcommEFS: dtor\n" + bases},
        {43, "Qualcomm MSM EFS Skip", "..\\BBMgr_QualcommSkipEFS", "..\\BBMgr_QualcommSkipEFS",
         "BBMgr_QualcommSkipEFS: dtor\n" + bases},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        BadBlockMgr::BBQueryFn query = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(c.id), &query));
        void* file = nullptr;
        ASSERT_TRUE(query(BadBlockMgr::BBQ_FILE_NAME, &file));
        EXPECT_STREQ(static_cast<const char*>(file), c.registered_file);
        SetLayout(900, 1024, 1023);
        host().ClearEventLog();
        const auto e = Raised([&] { Build(c.id); });
        EXPECT_EQ(host().EventLog().front(), std::string("Bad blocking scheme = ") + c.name);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->file, c.raise_file);
        ASSERT_NE(Efs(), nullptr);
        EXPECT_EQ(dynamic_cast<BBMgr_Qualcomm*>(scheme()) != nullptr, true);
        sim::clear_debug_text();
        Destroy();
        EXPECT_EQ(sim::debug_text(), c.dtor_trace);
    }
}
