// The QMP v2.1 partition engine: "Qualcomm Multiple Partition v2.1" (115)
// with its registrations 266 and 293, the bad-block limits of 298 and 316,
// and "Qualcomm Multi PartFormat 2.1" (306): the table numbered from 0, the
// data offset, the job selection, the maps and what lands on each device,
// the mark list, the rejections and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>
#include <string>
#include <vector>

#include "bbm/schemes/partition/BBMgr_QualcommMPF_21.h"
#include "platform/kernel/SimKernel.h"
#include "support/PartitionFixture.h"
#include "support/RandomBytes.h"
#include "support/SchemeChecks.h"
#include "support/SchemeDeviceWalk.h"

namespace {

using Phys = std::array<unsigned long, 4>;
// Stands for "no physical block" in a translation. The tables and features below also use it as
// the Start of an unused partition or area, and as an Attribute that sets no limit.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Image words of one block of the device: 64 pages of 2048 + 128.
constexpr uint32_t kW = 64 * (2048 + 128);

// Each row is first block, last block (inclusive) and number of data blocks. The rest of a
// partition is its reserve: 120 - 100 = 20 blocks in the first and 280 - 200 = 80 in the second.
const std::vector<PartitionBounds> kTwoPartitions = {{0, 119, 100}, {120, 399, 200}};

class QmpV21 : public PartitionSchemeTest {
protected:
    // Yields null when the current scheme is not built on this engine. The tests use the result
    // unchecked, so call it only after a successful Build of such a scheme.
    QmpV21PartitionEngine* Engine() { return dynamic_cast<QmpV21PartitionEngine*>(scheme()); }
};

} // namespace

// With no offset, image block and partition block numbers agree, which makes this the base case
// for the shifted layouts that follow.
TEST_F(QmpV21, Scheme115KeepsOnlyTheDataRangesInTheJob)
{
    SetV21Table(kTwoPartitions, 0);
    BadBlockMgr* s = Build(115);
    ASSERT_NE(dynamic_cast<BBMgr_QualcommMPF_21*>(s), nullptr);
    EXPECT_EQ(Engine()->m_num_partitions, 2u);
    EXPECT_EQ(Engine()->m_data_offset_blks, 0u);
    // Both bounds count: 399 - 120 + 1 = 280.
    EXPECT_EQ(Engine()->m_dwPartSize_p[1], 280u);
    // Ascending, one commit.
    std::vector<uint32_t> sets;
    // The recorded calls are compared in sequence, so a block dropped twice or out of order fails
    // here even though the final selection would look the same.
    for (const sim::SectorSelRecord& r : host().SectorSets())
        sets.push_back(r.sector);
    EXPECT_EQ(sets, Concat({Range(100, 119), Range(320, 2047)}));
    ASSERT_EQ(host().SectorCommits().size(), 1u);
    // The commit has to follow the last change; its record holds the number of changes made before
    // it.
    EXPECT_EQ(host().SectorCommits()[0].sets_before, sets.size());
    // The block counts stay at the device size. Leaving blocks out of the job is done by the
    // selection alone.
    EXPECT_EQ(s->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(s->NumBlocksReadGet(), 2048u);
    EXPECT_EQ(s->HasSpecialBBmark(), 1);

    // One list of bad blocks for each socket index. ReportScan returns true when a refused
    // rejection stops the job, so false means that the maps were built.
    ASSERT_FALSE(ReportScan({{{}, {3, 4}, {}, {}}}));
    // Blocks 3 and 4 are bad on socket index 1, so its data from logical 3 on move up by two. The
    // shift ends with the partition: logical 120 is on 120 again on all four sockets.
    EXPECT_EQ(Translate(3), (Phys{3, 5, 3, 3}));
    EXPECT_EQ(Translate(99), (Phys{99, 101, 99, 99}));
    EXPECT_EQ(Translate(120), (Phys{120, 120, 120, 120}));
    EXPECT_EQ(Translate(400), (Phys{kNone, kNone, kNone, kNone}));
}

// "QMP Data Offset" of two blocks: the image's first two blocks are no
// device data, each partition's data lie two image blocks higher and start
// on the partition's first block.
TEST_F(QmpV21, Scheme115ShiftsTheDataByTheOffset)
{
    // The feature counts image words, not blocks, and has to be a whole multiple of a block: 2 *
    // kW becomes m_data_offset_blks = 2.
    SetV21Table(kTwoPartitions, 2 * kW);
    ASSERT_NE(Build(115), nullptr);
    EXPECT_EQ(Engine()->m_data_offset, 2 * kW);
    EXPECT_EQ(Engine()->m_data_offset_blks, 2u);
    std::vector<uint32_t> sets;
    for (const sim::SectorSelRecord& r : host().SectorSets())
        sets.push_back(r.sector);
    // Blocks 0 and 1 twice: for the offset, then as outside every range.
    EXPECT_EQ(sets, Concat({{0, 1, 0, 1}, Range(102, 121), Range(322, 2047)}));
    // The data are now image blocks 2 to 101 and 122 to 321. The selection follows image numbers,
    // so the blocks left out move up by two as well.
    EXPECT_EQ(Deselected(), Concat({{0, 1}, Range(102, 121), Range(322, 2047)}));
    ASSERT_EQ(host().SectorCommits().size(), 1u);

    ASSERT_FALSE(ReportScan({{{}, {3, 4}, {}, {}}}));
    // The offset blocks have no physical block. From there on the offset is subtracted before bad
    // blocks are skipped: image block 5 is device block 3, which socket index 1 holds on 5.
    EXPECT_EQ(Translate(0), (Phys{kNone, kNone, kNone, kNone}));
    EXPECT_EQ(Translate(2), (Phys{0, 0, 0, 0}));
    EXPECT_EQ(Translate(5), (Phys{3, 5, 3, 3}));
    EXPECT_EQ(Translate(101), (Phys{99, 101, 99, 99}));
    EXPECT_EQ(Translate(122), (Phys{120, 120, 120, 120}));
    EXPECT_EQ(Translate(321), (Phys{319, 319, 319, 319}));
}

// The same layout on a small device, bad blocks inside both partitions:
// each socket holds the data where its map says, byte for byte.
TEST_F(QmpV21, Scheme115PlacesTheShiftedDataOnEverySocket)
{
    SetV21Table({{0, 19, 12}, {20, 39, 15}}, 2 * kSmallPartitionBlockBytes);
    BadBlockMgr* s = Build(115, SmallPartitionDevice());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Deselected(64), Concat({{0, 1}, Range(14, 21), Range(37, 63)}));
    const SocketBadBlocks bad = {{{}, {3, 4}, {}, {21, 30}}};
    ASSERT_FALSE(ReportScan(bad));
    EXPECT_TRUE(host().MisCompares().empty());
    EXPECT_EQ(Translate(2), (Phys{0, 0, 0, 0}));
    EXPECT_EQ(Translate(22), (Phys{20, 20, 20, 20}));
    // Image block 23 is device block 21, bad on socket index 3, so that socket alone takes 22.
    EXPECT_EQ(Translate(23), (Phys{21, 21, 21, 22}));

    host().SetImage(RandomBytes(64 * kSmallPartitionBlockBytes, 115));
    SocketDevices dev(*s);
    EXPECT_EQ(ProgramWalk(*s, host(), dev, bad), std::vector<std::string>{});
    // These are the image blocks with data, 12 from block 2 and 15 from block 22. The offset
    // blocks and the reserves are not expected on any device.
    const std::vector<uint32_t> data = Concat({Range(2, 13), Range(22, 36)});
    EXPECT_EQ(PlacementProblems(*s, dev, host().Image(), data, 64), std::vector<std::string>{});
    // Block 0 is good on all four sockets, so each of them must hold image block 2 there: the
    // first data block after the offset.
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(dev.BlockEquals(k, 0, host().Image(), 2)) << "socket index " << k;
}

// A partition whose data, shifted by the offset, reach past its window's
// end keeps every data block on its own good blocks.
TEST_F(QmpV21, GivesEveryDataBlockItsOwnEntryWhateverTheOffset)
{
    // Nine data blocks shifted by two are image blocks 2 to 10, and 10 is also the number of
    // partition 1's first block. Partition 1's own data are image blocks 12 to 16, so the two sets
    // of data do not meet.
    SetV21Table({{0, 9, 9}, {10, 19, 5}}, 2 * kW);
    ASSERT_NE(Build(115), nullptr);
    ASSERT_FALSE(ReportScan({{{5}, {}, {}, {}}}));
    EXPECT_TRUE(host().MisCompares().empty());
    // Data block 8 of partition 0 is image block 10: the ninth good block
    // from 0 on socket index 0, not partition 1's first block.
    EXPECT_EQ(Translate(9), (Phys{8, 7, 7, 7}));
    EXPECT_EQ(Translate(10), (Phys{9, 8, 8, 8}));
    EXPECT_EQ(Translate(12), (Phys{10, 10, 10, 10}));
    // Image block 10 is the last data block of partition 0 and must stay in the job. Block 11 lies
    // between the two partitions' data and is left out.
    EXPECT_TRUE(host().Selected(1, 10));
    EXPECT_FALSE(host().Selected(1, 11));
}

// A socket is rejected when its bad blocks in a partition outnumber the reserve, which is size
// minus length. The policy then decides whether the job goes on or stops.
TEST_F(QmpV21, RejectsASocketShortOfGoodBlocks)
{
    struct Case {
        const char* name;
        std::vector<PartitionBounds> table;
        std::vector<uint32_t> bad; // socket index 0
        sim::MisComparePolicy policy;
        std::vector<uint8_t> rejected; // socket masks, in report order
    };
    // Size 10 with length 8 leaves a reserve of 2, so two bad blocks pass and three do not. Length
    // 50 gives a reserve of -40, which even zero bad blocks exceed, hence all four sockets. The
    // partition with Start kNone is not judged at all, in spite of four bad blocks.
    const Case cases[] = {
        {"bad blocks equal to the reserve", {{0, 9, 8}}, {3, 4}, sim::MisComparePolicy::Refuse, {}},
        {"one more", {{0, 9, 8}}, {3, 4, 6}, sim::MisComparePolicy::AcceptKeep, {0x1}},
        {"one more, refused", {{0, 9, 8}}, {3, 4, 6}, sim::MisComparePolicy::Refuse, {0x1}},
        // The signed test: short on every socket, bad blocks or not.
        {"length above the size", {{0, 9, 50}}, {}, sim::MisComparePolicy::AcceptKeep, {0x1, 0x2, 0x4, 0x8}},
        {"unused partition", {{kNone, 9, 0}}, {3, 4, 5, 6}, sim::MisComparePolicy::Refuse, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host().SetMisComparePolicy(c.policy);
        SetV21Table(c.table, 0);
        ASSERT_NE(Build(115), nullptr);
        host().ClearEventLog();
        // Reports pile up over the cases, so only those added after this point belong to the
        // current one.
        const size_t reports = host().MisCompares().size();
        SocketBadBlocks bad;
        bad[0] = c.bad;
        EXPECT_EQ(ReportScan(bad), !c.rejected.empty() && c.policy == sim::MisComparePolicy::Refuse);
        std::vector<std::string> lines;
        // DUT numbers run against the socket bits: mask 0x1 is DUT4 and mask 0x8 is DUT1.
        for (uint8_t mask : c.rejected)
            lines.push_back("Not enough blocks in partition 0 on DUT" + std::to_string(4 - std::countr_zero(mask)) +
                            " \n");
        EXPECT_EQ(LinesWith(host().EventLog(), "Not enough blocks"), lines);
        EXPECT_EQ(RejectionMasks(host(), reports), c.rejected);
        Destroy();
    }

    // Bad blocks 3 and 4 in a partition 0-9 with 8 of data.
    SetV21Table({{0, 9, 8}}, 0);
    ASSERT_NE(Build(115), nullptr);
    ASSERT_FALSE(ReportScan({{{3, 4}, {}, {}, {}}}));
    // The last data block, logical 7, ends on block 9. The reserve's logical blocks are mapped
    // too: 8 and 9 follow on 10 and 11, past the partition's end, but they carry no data. Logical
    // 10 belongs to no partition and has no entry.
    const std::vector<std::pair<unsigned long, unsigned long>> map = {{0, 0}, {1, 1}, {2, 2}, {3, 5}, {9, 11}};
    for (const auto& [logical, phys] : map)
        EXPECT_EQ(Translate(logical)[0], phys) << logical;
    EXPECT_EQ(Translate(10)[0], kNone);
}

// An unused partition maps nothing and keeps nothing in the job.
TEST_F(QmpV21, AnUnusedPartitionHoldsNothing)
{
    // Just the 8 data blocks of partition 0 stay in the job. The unused partition adds no range,
    // although its Start and End are both the largest 32-bit number.
    SetV21Table({{0, 9, 8}, {kNone, kNone, 0}}, 0);
    ASSERT_NE(Build(115), nullptr);
    EXPECT_EQ(Deselected(), Range(8, 2047));
    ASSERT_FALSE(ReportScan({}));
    EXPECT_EQ(Translate(2047), (Phys{kNone, kNone, kNone, kNone}));
    EXPECT_FALSE(Engine()->IsPartitionUsed(1));
    EXPECT_TRUE(Engine()->IsPartitionUsed(0));
}

// The list always carries the default entry for its page layout. "BB Mark position" adds an entry
// and does not replace the default one.
TEST_F(QmpV21, BuildsTheMarkListFromTheMarkPosition)
{
    struct Case {
        SchemeGeometry g;
        int position; // -1: feature absent
        std::map<uint32_t, uint16_t> codes;
    };
    const SchemeGeometry device = Geometry(8, 2048, 128);
    // On the 16-bit bus the position counts bytes and two of them share an entry, so 11 goes to
    // entry 5 and 125 to entry 62. The code written is 3 on the 8-bit bus and 1 on the 16-bit bus.
    const Case cases[] = {
        {device, -1, {{0, 3}}},
        {device, 6, {{0, 3}, {6, 3}}},
        {device, 62, {{0, 3}, {62, 3}}},
        {Geometry(8, 512, 16), -1, {{5, 3}}},
        {Geometry(8, 512, 16), 10, {{5, 3}, {10, 3}}},
        {Geometry(16, 1024, 64), -1, {{0, 1}}},
        {Geometry(16, 1024, 64), 11, {{0, 1}, {5, 1}}},
        {Geometry(16, 512, 16), 125, {{0, 1}, {62, 1}}},
    };
    for (uint32_t id : {115u, 306u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("scheme " + std::to_string(id) + " bus " + std::to_string(c.g.bus_width) + " main " +
                         std::to_string(c.g.main_words) + " position " + std::to_string(c.position));
            // Scheme 306 refuses an offset below one block, so it gets exactly one block of this
            // geometry, which it treats as no offset. Scheme 115 gets 0.
            SetV21Table(kTwoPartitions, id == 306 ? c.g.pages_per_block * (c.g.main_words + c.g.spare_words) : 0);
            if (c.position >= 0)
                host().SetFeature("BB Mark position", static_cast<uint32_t>(c.position));
            BadBlockMgr* s = Build(id, c.g);
            ASSERT_NE(s, nullptr);
            const uint16_t* list = s->GetSpecialBBmark();
            ASSERT_NE(list, nullptr);
            std::map<uint32_t, uint16_t> got;
            // Entry 63 holds the end code, so the marks are collected from the 63 entries before
            // it.
            for (uint32_t i = 0; i < 63; ++i)
                if (list[i])
                    got[i] = list[i];
            EXPECT_EQ(got, c.codes);
            EXPECT_EQ(list[63], 15u);
            Destroy();
            host().RemoveFeature("BB Mark position");
        }
    }
}

// Every refusal is raised while the scheme is being built, with the same code and file name, so
// the message is what tells the cases apart. For the early checks the test also proves that
// nothing was dropped from the job or allocated.
TEST_F(QmpV21, RefusesTablesItCannotLayOut)
{
    struct Case {
        const char* name;
        std::vector<PartitionBounds> table;
        uint32_t offset;
        std::vector<std::pair<const char*, uint32_t>> features;
        const char* missing;
        SchemeGeometry g;
        const char* message;
        bool job_untouched; // refused before any block leaves the job
    };
    // Some of the arithmetic: 2000 + 100 passes the end at 2048, and so does 1000 + 1047 once the
    // offset adds 2. Bounds are inclusive, so partitions 100-119 and 0-100 share block 100, even
    // with an unused partition listed between them. Position 126 on a 16-bit bus is entry 126 / 2
    // = 63, the place of the end code.
    const Case cases[] = {
        {"no partitions", {}, 0, {}, nullptr, {}, "Image Error: Number of Partitions set to 0.", true},
        {"more partitions than blocks", {}, 0, {{"QMP Max Partitions", 2049}}, nullptr, {},
         "Too many partitions: 2049, at most 2048", true},
        {"missing count", kTwoPartitions, 0, {}, "QMP Max Partitions", {}, "Missing parameter: QMP Max Partitions",
         true},
        {"missing offset", kTwoPartitions, 0, {}, "QMP Data Offset", {}, "Missing parameter: QMP Data Offset", true},
        {"missing length", kTwoPartitions, 0, {}, "QMP Partition 1 Length", {},
         "Missing parameter: QMP Partition 1 Length", false},
        {"offset not whole blocks", kTwoPartitions, kW + 1, {}, nullptr, {},
         "This algorithm only supports data beginning at a block offset.", true},
        {"end beyond the device", {{0, 2049, 100}}, 0, {}, nullptr, {}, "Partition End Address exceeds device size.",
         false},
        {"data past the device end", {{2000, 2047, 100}}, 0, {}, nullptr, {},
         "The data of QMP Partition 0 runs past the device end.", false},
        {"data pushed past the end by the offset", {{0, 119, 100}, {1000, 2047, 1047}}, 2 * kW, {}, nullptr, {},
         "The data of QMP Partition 1 runs past the device end.", false},
        // Partition 0's bad blocks would push its last data onto the
        // blocks that hold partition 1's.
        {"overlapping partitions", {{0, 19, 10}, {10, 29, 10}}, 0, {}, nullptr, {},
         "QMP Partition 1 overlaps QMP Partition 0.", false},
        {"overlapping partitions listed out of order", {{100, 119, 10}, {kNone, 0, 0}, {0, 100, 50}}, 0, {}, nullptr,
         {}, "QMP Partition 2 overlaps QMP Partition 0.", false},
        {"negative start", {{0x80000000u, 10, 1}}, 0, {}, nullptr, {},
         "The data of QMP Partition 0 runs past the device end.", false},
        {"mark position on the end code", kTwoPartitions, 0, {{"BB Mark position", 63}}, nullptr, {},
         "BB Mark position 63 is not below 63, the end of the special bad block mark list", false},
        {"mark position past a 16-bit list", kTwoPartitions, 0, {{"BB Mark position", 126}}, nullptr,
         Geometry(16, 1024, 64), "BB Mark position 126 is not below 126, the end of the special bad block mark list",
         false},
        {"bus width", kTwoPartitions, 0, {}, nullptr, Geometry(32, 512, 16),
         "device data width specified niether 16 nor 8!?", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters. The table is written first, then single features override it (a count
        // of 2049, for example), and last the missing one is removed. The next case's table puts a
        // removed feature back.
        SetV21Table(c.table, c.offset);
        for (const auto& [name, value] : c.features)
            host().SetFeature(name, value);
        if (c.missing)
            host().RemoveFeature(c.missing);
        const size_t sets = host().SectorSets().size();
        const uint64_t allocations = host().AllocationCount();
        auto e = Raised([&] { Build(115, c.g); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->file, "..\\BBMgr_QualcommMPF_21");
        EXPECT_EQ(e->message, c.message);
        // The other refusals come while the table is being laid out or later, when blocks may
        // already have left the job, so no claim is made for them.
        if (c.job_untouched) {
            EXPECT_EQ(host().SectorSets().size(), sets);
            EXPECT_EQ(host().AllocationCount(), allocations);
        }
        Destroy();
        for (const auto& [name, value] : c.features)
            host().RemoveFeature(name);
    }
}

// An End at the block count passes the reading check; the maps cannot be
// built.
TEST_F(QmpV21, AssertsAnEndAtTheBlockCountWhenMapping)
{
    // The highest block number is 2047. The reading check refuses an End of 2049 but lets 2048
    // through, so Build succeeds and the error comes from ReportScan, where the maps are built.
    SetV21Table({{0, 119, 100}, {120, 2048, 100}}, 0);
    ASSERT_NE(Build(115), nullptr);
    auto e = Raised([&] { ReportScan({}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->message, "assert failed: endPart<m_dev_blocks");
}

// Later initialisations read the counts and the table again (the arrays
// follow the new count) and keep the mark list.
TEST_F(QmpV21, ASecondInitializeRereadsTheTableAndKeepsTheMarkList)
{
    SetV21Table(kTwoPartitions, 0);
    BadBlockMgr* s = Build(115);
    ASSERT_NE(s, nullptr);
    uint16_t* list = s->GetSpecialBBmark();
    host().SetFeature("BB Mark position", 9);
    // The third partition does not fit arrays sized for two, and the new offset of one block moves
    // the data to image blocks 1-50, 101-150 and 201-250.
    SetV21Table({{0, 99, 50}, {100, 199, 50}, {200, 299, 50}}, kW);
    // Initialize takes blocks out of the job but does not put earlier ones back. Without this the
    // blocks dropped for the first table, such as 101 to 119, would still be missing.
    host().SelectAll(1, true);
    s->Initialize();
    EXPECT_EQ(Engine()->m_num_partitions, 3u);
    EXPECT_EQ(Engine()->m_data_offset_blks, 1u);
    EXPECT_EQ(Deselected(), Concat({{0}, Range(51, 100), Range(151, 200), Range(251, 2047)}));
    EXPECT_EQ(s->GetSpecialBBmark(), list);
    // The position was set after the list had been built, so neither the pointer nor entry 9 may
    // change.
    EXPECT_EQ(list[9], 0u);
    ASSERT_FALSE(ReportScan({{{250}, {}, {}, {}}}));
    EXPECT_EQ(Translate(201), (Phys{200, 200, 200, 200}));
    EXPECT_EQ(Translate(250), (Phys{249, 249, 249, 249}));
    // Logical 251 is device block 250, bad on socket index 0 alone, so that socket moves on to
    // 251.
    EXPECT_EQ(Translate(251), (Phys{251, 250, 250, 250}));
}

// Composite schemes build scheme 115 through the registry from a record of
// their own and drive it through the scheme interface.
TEST_F(QmpV21, Scheme115IsBuiltThroughTheRegistrysCompositeEntryPoints)
{
    BadBlockMgr::BBQueryFn query = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(115, &query));
    const char* name = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(query, &name));
    EXPECT_STREQ(name, "Qualcomm Multiple Partition v2.1");
    // Half the usual device: the engine has to take its block count from the record it is given.
    SchemeGeometry inner;
    inner.dev_blocks = 1024;
    inner.img_blocks = 1024;
    BadBlockMgr::BB_SCHEME_PARAMS p = Params(inner);
    BadBlockMgr* s = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(query, &p, &s));
    ASSERT_NE(s, nullptr);
    // The scheme was not made by Build, so it is handed to the fixture before ReportScan,
    // Translate and the clean-up can work on it.
    Adopt(s);
    EXPECT_NE(dynamic_cast<BBMgr_QualcommMPF_21*>(s), nullptr);
    EXPECT_EQ(static_cast<void*>(s), PoolTop());

    // The table may be set after construction because it is read at Initialize. Its last End is
    // 1023, the highest block of the smaller device.
    SetV21Table({{0, 119, 100}, {120, 1023, 800}}, 0);
    s->Initialize();
    s->NewImageDataNotify();
    EXPECT_EQ(s->NumBlocksProgGet(), 1024u);
    EXPECT_EQ(Deselected(1024), Concat({Range(100, 119), Range(920, 1023)}));
    ASSERT_FALSE(ReportScan({{{}, {}, {7}, {}}}));
    EXPECT_EQ(Translate(7), (Phys{7, 7, 8, 7}));
    EXPECT_EQ(Translate(120), (Phys{120, 120, 120, 120}));
    // Logical 1024 is one past the last block. That raises an error, unlike a block inside the
    // device but outside every partition, which translates to kNone.
    auto e = Raised([&] { Translate(1024); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
}

// Every registration and variant of the engine keeps its identity.
TEST_F(QmpV21, EachSchemeKeepsItsOwnIdentity)
{
    const std::string bases = "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
    struct Case {
        uint32_t id;
        const char* name;
        const char* file; // of the query and of every error
        const char* dtor;
        bool is_v21;
    };
    const Case cases[] = {
        {115, "Qualcomm Multiple Partition v2.1", "..\\BBMgr_QualcommMPF_21", "BBMgr_QualcommMPF_21: dtor\n", true},
        {266, "QMP v2.1 Enhance", "..\\BBMgr_QualcommMPF_21_Enhance", "BBMgr_QualcommMPF_21: dtor\n", true},
        {293, "QMP with Partial OOB Region", "..\\BBMgr_QMP_with_Partial_OOB_Region", "BBMgr_QualcommMPF_21: dtor\n",
         true},
        {298, "QMP v21 En with BB Limitation", "..\\BBMgr_QMP_v21_En_with_BB_Limitation",
         "BBMgr_QMP_v21_En_with_BB_Limitation: dtor\n", false},
        {316, "QMP v2.1 with Max Bad Blocks", "..\\BBMgr_QualcommMPF_21_MaxBB", "BBMgr_QualcommMPF_21_MaxBB: dtor\n",
         false},
        {306, "Qualcomm Multi PartFormat 2.1", "..\\BBMgr_QualcommMultiFormat_21",
         "BBMgr_QualcommMultiFormat_21: dtor\n", false},
    };
    // One setup has to satisfy all six schemes: 306 needs an offset of at least one block and 316
    // needs an Attribute for each partition, where kNone sets no limit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(RegisteredFileName(c.id), c.file);

        SetV21Table(kTwoPartitions, kW);
        for (uint32_t i = 0; i < 2; ++i)
            host().SetFeature(Name("QMP", i, "Attribute"), kNone);
        host().ClearEventLog();
        BadBlockMgr* s = Build(c.id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(host().EventLog().front(), std::string("Bad blocking scheme = ") + c.name);
        // 115, 266 and 293 are the same class under different registrations. The other three are
        // classes of their own that share only the bases.
        EXPECT_EQ(dynamic_cast<BBMgr_QualcommMPF_21*>(s) != nullptr, c.is_v21);
        EXPECT_NE(dynamic_cast<BBMgr_Qualcomm*>(s), nullptr);
        sim::clear_debug_text();
        Destroy();
        EXPECT_EQ(sim::debug_text(), c.dtor + bases);

        host().RemoveFeature("QMP Partition 1 End");
        auto e = Raised([&] { Build(c.id); });
        ASSERT_TRUE(e);
        // 266 and 293 are registered under their own file names, but their errors carry the name
        // of the shared class. The remaining schemes report the name they are registered under.
        EXPECT_EQ(e->file, c.is_v21 ? "..\\BBMgr_QualcommMPF_21" : c.file);
        EXPECT_EQ(e->message, "Missing parameter: QMP Partition 1 End");
        Destroy();
    }
}

// ---------------------------------------------------------------------------
// Scheme 306
// ---------------------------------------------------------------------------

// One block of "QMP Data Offset" is no offset at all in this format: the
// data start on each partition's first block, image block Start on
// physical Start, on every socket.
TEST_F(QmpV21, Scheme306TakesOneBlockLessOfTheOffset)
{
    // The top bit of a Length is not part of the count: 0x8000000F is 15 data blocks, image blocks
    // 20 to 34.
    SetV21Table({{0, 19, 12}, {20, 39, 0x8000000Fu}}, kSmallPartitionBlockBytes);
    BadBlockMgr* s = Build(306, SmallPartitionDevice());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Engine()->m_data_offset_blks, 0u);
    EXPECT_EQ(Engine()->m_dwPartLength_p[1], 15u);
    // The offset is logged as the feature gives it, 2112 words for one small block, before the
    // block is taken off. The length is logged with its top bit already cleared.
    EXPECT_EQ(LinesWith(host().EventLog(), " = "),
              (std::vector<std::string>{"Bad blocking scheme = Qualcomm Multi PartFormat 2.1", "m_num_partitions = 2\n",
                                        "m_data_offset = 2112\n", "QMP Partition 0 Length = 0xc\n",
                                        "QMP Partition 1 Length = 0xf\n"}));
    EXPECT_EQ(Deselected(64), Concat({Range(12, 19), Range(35, 63)}));

    // Socket index 2 has 25 and 26 bad, so logical 25 goes to 27 there. Block 5 on socket index 0
    // shifts only the rest of partition 0.
    const SocketBadBlocks bad = {{{5}, {}, {25, 26}, {}}};
    ASSERT_FALSE(ReportScan(bad));
    EXPECT_EQ(Translate(0), (Phys{0, 0, 0, 0}));
    EXPECT_EQ(Translate(20), (Phys{20, 20, 20, 20}));
    EXPECT_EQ(Translate(25), (Phys{25, 25, 27, 25}));
    host().SetImage(RandomBytes(64 * kSmallPartitionBlockBytes, 306));
    SocketDevices dev(*s);
    EXPECT_EQ(ProgramWalk(*s, host(), dev, bad), std::vector<std::string>{});
    EXPECT_EQ(PlacementProblems(*s, dev, host().Image(), Concat({Range(0, 11), Range(20, 34)}), 64),
              std::vector<std::string>{});
    Destroy();

    // Two blocks make an offset of one.
    SetV21Table({{0, 19, 12}}, 2 * kSmallPartitionBlockBytes);
    // Block 12 was reserve in the first layout and holds data in this one, so the earlier
    // selection has to be undone before the build.
    host().SelectAll(1, true);
    ASSERT_NE(Build(306, SmallPartitionDevice()), nullptr);
    EXPECT_EQ(Engine()->m_data_offset_blks, 1u);
    EXPECT_EQ(Deselected(64), Concat({{0}, Range(13, 63)}));
    ASSERT_FALSE(ReportScan({}));
    EXPECT_EQ(Translate(1), (Phys{0, 0, 0, 0}));
}

// No offset at all would put the data a block before the image: refused,
// never walked through the whole 32-bit range.
TEST_F(QmpV21, Scheme306RefusesAnOffsetBelowOneBlock)
{
    SetV21Table(kTwoPartitions, 0);
    auto e = Raised([&] { Build(306); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->file, "..\\BBMgr_QualcommMultiFormat_21");
    EXPECT_EQ(e->message, "QMP Data Offset must be at least one block for this format.");
    EXPECT_TRUE(host().SectorSets().empty());
    Destroy();

    // The offset is still 0 here, yet the error is about the count: the partition count is checked
    // first. The log agrees, as it has no m_data_offset line.
    host().SetFeature("QMP Max Partitions", 0);
    host().ClearEventLog();
    e = Raised([&] { Build(306); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "Image Error: Number of Partitions set to 0.");
    EXPECT_EQ(LinesWith(host().EventLog(), "m_"), std::vector<std::string>{"m_num_partitions = 0\n"});
}

// ---------------------------------------------------------------------------
// Schemes 298 and 316: bad-block limits
// ---------------------------------------------------------------------------

TEST_F(QmpV21, Scheme298RejectsASocketOverAnAreasLimit)
{
    // Areas are numbered from 1, while QMP partitions count from 0. Area 1 covers blocks 0-49 and
    // allows one bad block, area 2 is unused through its Start of kNone, and area 3 covers blocks
    // 120-399 and allows none.
    SetV21Table(kTwoPartitions, 0);
    host().SetFeature("BBL Partition 1 Start", 0);
    host().SetFeature("BBL Partition 1 End", 49);
    host().SetFeature("BBL Partition 1 Maximum Num of BB Allowed", 1);
    host().SetFeature("BBL Partition 2 Start", kNone);
    host().SetFeature("BBL Partition 2 End", 0);
    host().SetFeature("BBL Partition 2 Maximum Num of BB Allowed", 0);
    host().SetFeature("BBL Partition 3 Start", 120);
    host().SetFeature("BBL Partition 3 End", 399);
    host().SetFeature("BBL Partition 3 Maximum Num of BB Allowed", 0);
    ASSERT_NE(Build(298), nullptr);
    // Socket index 0: two in area 1; index 1: one in area 1, none in 3;
    // index 3: one in area 3.
    ASSERT_FALSE(ReportScan({{{3, 40}, {3, 60}, {}, {300}}}));
    // Blocks 3 and 40 make two in area 1, over its limit of one. Block 60 lies in no area, so
    // socket index 1 passes. Block 300 alone breaks area 3's limit of zero. All of these counts
    // are far below the partitions' reserves.
    EXPECT_EQ(LinesWith(host().EventLog(), "Special Area"),
              (std::vector<std::string>{
                  "Actual numbers of BB are over max number of BB allowed in the Special Area  1 on DUT4 \n",
                  "Actual numbers of BB are over max number of BB allowed in the Special Area  3 on DUT1 \n"}));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x1, 0x8}));
    // The maps are built as 115's.
    EXPECT_EQ(Translate(40), (Phys{42, 41, 40, 40}));
    Destroy();

    // A refused rejection stops the job; an area without its maximum is
    // refused at Initialize.
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    ASSERT_NE(Build(298), nullptr);
    EXPECT_TRUE(ReportScan({{{3, 40}, {}, {}, {}}}));
    Destroy();
    host().RemoveFeature("BBL Partition 3 Maximum Num of BB Allowed");
    auto e = Raised([&] { Build(298); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->file, "..\\BBMgr_QMP_v21_En_with_BB_Limitation");
    EXPECT_EQ(e->message, "Missing parameter: BBL Partition 3 Maximum Num of BB Allowed");
}

// Without any BBL feature no limit applies. Three bad blocks stay within the reserve of 20 and
// cause no report.
TEST_F(QmpV21, Scheme298WithoutAreasIsScheme115)
{
    SetV21Table(kTwoPartitions, 0);
    ASSERT_NE(Build(298), nullptr);
    EXPECT_EQ(Deselected(), Concat({Range(100, 119), Range(320, 2047)}));
    ASSERT_FALSE(ReportScan({{{3, 4, 5}, {}, {}, {}}}));
    EXPECT_TRUE(host().MisCompares().empty());
    EXPECT_EQ(Translate(3)[0], 6u);
}

// Partition 0 has a reserve of 20 blocks; its Attribute allows 2 bad ones.
TEST_F(QmpV21, Scheme316LimitsEachPartitionsBadBlocksByItsAttribute)
{
    SetV21Table(kTwoPartitions, 0);
    host().SetFeature("QMP Partition 0 Attribute", 2);
    host().SetFeature("QMP Partition 1 Attribute", kNone);
    ASSERT_NE(Build(316), nullptr);
    // Two bad blocks equal the limit and pass; the third on socket index 1 breaks it, although the
    // reserve would hold 20. Socket index 3 has three as well, but in partition 1, whose Attribute
    // of kNone sets no limit.
    ASSERT_FALSE(ReportScan({{{1, 2}, {1, 2, 3}, {}, {130, 131, 132}}}));
    // This scheme's line says Skt where scheme 115 says DUT, with the same reversed numbering:
    // socket index 1 is Skt3.
    EXPECT_EQ(LinesWith(host().EventLog(), "Not enough blocks"),
              std::vector<std::string>{"Not enough blocks in partition 0 on Skt3 \n"});
    EXPECT_EQ(RejectionMasks(host()), std::vector<uint8_t>{0x2});
    EXPECT_EQ(Translate(1), (Phys{3, 4, 1, 1}));
    Destroy();

    // An Attribute that sets no limit still has to be present; leaving it out is an error, not a
    // default.
    host().RemoveFeature("QMP Partition 1 Attribute");
    auto e = Raised([&] { Build(316); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->file, "..\\BBMgr_QualcommMPF_21_MaxBB");
    EXPECT_EQ(e->message, "Missing parameter: QMP Partition 1 Attribute");
}
