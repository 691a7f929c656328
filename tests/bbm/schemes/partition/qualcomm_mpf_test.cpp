// "Qualcomm Multiple Partition style" (26): the partition table, the job
// selection, the per-socket maps and what lands on each device, the
// rejection of a socket short of good blocks, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"
#include "frame/LM_Phapi.h"
#include "support/PartitionFixture.h"
#include "support/RandomBytes.h"
#include "support/SchemeDeviceWalk.h"

namespace {

using Phys = std::array<unsigned long, 4>;
constexpr uint32_t kNone = 0xFFFFFFFFu;

class QualcommMPF : public PartitionSchemeTest {
protected:
    BBMgr_QualcommMPF* Qmp() { return dynamic_cast<BBMgr_QualcommMPF*>(scheme()); }
};

// A small page keeps the device images small: 2048 blocks of two pages of
// 512 + 16 bytes.
SchemeGeometry SmallPages()
{
    SchemeGeometry g;
    g.pages_per_block = 2;
    g.main_words = 512;
    g.spare_words = 16;
    return g;
}

const std::vector<PartitionBounds> kTwoPartitions = {{0, 119, 100}, {120, 399, 200}};

} // namespace

// Partitions (0, 119, 100) and (120, 399, 200), the rest unused; bad blocks
// 3 and 4 on socket index 1 only.
TEST_F(QualcommMPF, PlacesEachPartitionsDataAroundEachSocketsBadBlocks)
{
    SetTable(kTwoPartitions);
    BadBlockMgr* s = Build(26, SmallPages());
    ASSERT_NE(Qmp(), nullptr);

    // Job list 1 loses the reserve of partition 1 and everything behind the
    // data of partition 2, highest first in each pass, one commit a pass.
    EXPECT_EQ(Deselected(), Concat({Range(100, 119), Range(320, 2047)}));
    ASSERT_EQ(host().SectorSets().size(), 1748u);
    EXPECT_EQ(host().SectorSets().front().sector, 2047u);
    EXPECT_EQ(host().SectorSets()[1727].sector, 320u);
    EXPECT_EQ(host().SectorSets()[1728].sector, 119u);
    EXPECT_EQ(host().SectorSets().back().sector, 100u);
    for (const sim::SectorSelRecord& r : host().SectorSets()) {
        EXPECT_EQ(r.list, 1);
        EXPECT_EQ(r.selected, 0);
    }
    std::vector<size_t> commits;
    for (const sim::SectorCommitRecord& c : host().SectorCommits())
        commits.push_back(c.sets_before);
    std::vector<size_t> expected(13, 0); // partitions 16 to 4
    expected.insert(expected.end(), {1728, 1748, 1748});
    EXPECT_EQ(commits, expected);
    const uint32_t gaps[16] = {0, 20, 1728};
    EXPECT_TRUE(std::equal(std::begin(gaps), std::end(gaps), Qmp()->m_dwPartGapBlks));
    EXPECT_EQ(Qmp()->m_dwPartSize[0], 120u);
    EXPECT_EQ(Qmp()->m_dwPartSize[1], 280u);
    EXPECT_EQ(s->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(s->NumBlocksReadGet(), 2048u);

    const SocketBadBlocks bad = {{{}, {3, 4}, {}, {}}};
    ASSERT_FALSE(ReportScan(bad));
    EXPECT_TRUE(host().MisCompares().empty());
    EXPECT_EQ(Qmp()->m_dwPartBadBlks[1][0], 2u);
    EXPECT_EQ(Qmp()->m_dwPartBadBlks[1][1], 0u);
    const struct {
        unsigned long logical;
        Phys phys;
    } cases[] = {
        {0, {0, 0, 0, 0}},         {2, {2, 2, 2, 2}},         {3, {3, 5, 3, 3}},
        {99, {99, 101, 99, 99}},   {119, {119, 121, 119, 119}}, {120, {120, 120, 120, 120}},
        {399, {399, 399, 399, 399}}, {400, {kNone, kNone, kNone, kNone}}, {2047, {kNone, kNone, kNone, kNone}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Translate(c.logical), c.phys) << "logical " << c.logical;

    // What a program job writes: each socket holds each partition's data
    // where its map says, and nothing anywhere else.
    host().SetImage(RandomBytes(2048 * 2 * 528, 26));
    SocketDevices dev(*s);
    EXPECT_EQ(ProgramWalk(*s, host(), dev, bad), std::vector<std::string>{});
    for (int k = 0; k < 4; ++k) {
        std::vector<bool> written(2048, false);
        for (uint32_t logical : Concat({Range(0, 99), Range(120, 319)})) {
            const uint32_t phys = static_cast<uint32_t>(Translate(logical)[k]);
            EXPECT_TRUE(dev.BlockEquals(k, phys, host().Image(), logical)) << "socket index " << k << " " << logical;
            written[phys] = true;
        }
        for (uint32_t b = 0; b < 2048; ++b) {
            if (!written[b]) {
                EXPECT_TRUE(dev.BlockErased(k, b)) << "socket index " << k << " block " << b;
            }
        }
    }
    // Socket index 1 skipped its bad blocks and shifted partition 1 by two.
    EXPECT_TRUE(dev.BlockEquals(1, 5, host().Image(), 3));
    EXPECT_TRUE(dev.BlockEquals(1, 101, host().Image(), 99));
    EXPECT_TRUE(dev.BlockErased(1, 3));
    EXPECT_TRUE(dev.BlockErased(1, 102));

    // Read back, every logical block: each partition's data where the image
    // has it; blocks outside every partition are left out.
    std::array<std::vector<uint8_t>, 4> read;
    EXPECT_EQ(ReadWalk(*s, host(), dev, read), std::vector<std::string>{});
    for (int k = 0; k < 4; ++k) {
        for (uint32_t logical : Concat({Range(0, 99), Range(120, 319)}))
            EXPECT_TRUE(std::equal(read[k].begin() + logical * dev.block_bytes,
                                   read[k].begin() + (logical + 1) * dev.block_bytes,
                                   host().Image().begin() + logical * dev.block_bytes))
                << "socket index " << k << " " << logical;
        EXPECT_TRUE(std::all_of(read[k].begin() + 400 * dev.block_bytes, read[k].end(),
                                [](uint8_t b) { return b == 0xFF; }));
    }
}

// The deselection passes over layouts that follow the table's rules.
TEST_F(QualcommMPF, DeselectsExactlyTheBlocksWithoutImageData)
{
    std::vector<PartitionBounds> sixteen_full, sixteen_gaps;
    for (uint32_t k = 0; k < 16; ++k) {
        sixteen_full.push_back({128 * k, 128 * k + 127, 128});
        sixteen_gaps.push_back({128 * k, 128 * k + 127, k == 15 ? 128u : 120u});
    }
    std::vector<uint32_t> gap_blocks;
    for (uint32_t k = 0; k < 15; ++k)
        for (uint32_t b = 128 * k + 120; b < 128 * k + 128; ++b)
            gap_blocks.push_back(b);
    struct Case {
        const char* name;
        std::vector<PartitionBounds> table;
        std::vector<uint32_t> deselected;
    };
    const Case cases[] = {
        {"first partition at block 8", {{8, 99, 50}}, Concat({Range(0, 7), Range(58, 2047)})},
        {"whole device, one partition", {{0, 2047, 2048}}, {}},
        {"no partition used", {}, {}},
        {"sixteen partitions to the last block", sixteen_full, {}},
        {"sixteen with reserves", sixteen_gaps, gap_blocks},
        {"partition 16 short of the end",
         [] {
             std::vector<PartitionBounds> t;
             for (uint32_t k = 0; k < 16; ++k)
                 t.push_back({100 * k, 100 * k + 99, 100});
             return t;
         }(),
         Range(1600, 2047)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host().SelectAll(1, true);
        SetTable(c.table);
        const size_t commits = host().SectorCommits().size();
        ASSERT_NE(Build(26), nullptr);
        EXPECT_EQ(Deselected(), c.deselected);
        EXPECT_EQ(host().SectorCommits().size() - commits, 16u);
        Destroy();
    }
}

// Partition 1 of the two-partition layout has a reserve of 20 blocks.
TEST_F(QualcommMPF, RejectsASocketShortOfGoodBlocksInAPartition)
{
    struct Case {
        const char* name;
        std::vector<PartitionBounds> table;
        uint32_t bad_count; // on socket index 0, blocks 1 to bad_count
        sim::MisComparePolicy policy;
        bool reported;
        bool declined;
    };
    const Case cases[] = {
        {"reserve used up", kTwoPartitions, 20, sim::MisComparePolicy::Refuse, false, false},
        {"one more, accepted", kTwoPartitions, 21, sim::MisComparePolicy::AcceptKeep, true, false},
        {"one more, socket switched off", kTwoPartitions, 21, sim::MisComparePolicy::AcceptSwitchOff, true, false},
        {"one more, refused", kTwoPartitions, 21, sim::MisComparePolicy::Refuse, true, true},
        {"length above the size", {{0, 9, 50}}, 5, sim::MisComparePolicy::Refuse, false, false},
        // Bounds overlapping, data apart: bad blocks 1 and 2 push partition
        // 0's last data block onto block 11, partition 1's first, although
        // the reserve counted over 0..99 looks large enough.
        {"data pushed onto the next partition's", {{0, 99, 10}, {11, 110, 10}}, 2, sim::MisComparePolicy::Refuse,
         true, true},
        {"data pushed up to the next partition", {{0, 99, 10}, {11, 110, 10}}, 1, sim::MisComparePolicy::Refuse, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int socket = 1; socket <= 4; ++socket)
            host().SetSocketActive(socket, true);
        host().SetMisComparePolicy(c.policy);
        SetTable(c.table);
        ASSERT_NE(Build(26), nullptr);
        host().ClearEventLog();
        const size_t reports = host().MisCompares().size();
        SocketBadBlocks bad;
        bad[0] = Range(1, c.bad_count);
        EXPECT_EQ(ReportScan(bad), c.declined);
        const std::vector<std::string>& log = host().EventLog();
        const bool posted =
            std::find(log.begin(), log.end(), "Not enough blocks in partition 0 on SKT 4 \n") != log.end();
        EXPECT_EQ(posted, c.reported);
        ASSERT_EQ(host().MisCompares().size() - reports, c.reported ? 1u : 0u);
        if (c.reported) {
            const sim::MisCompareRecord& r = host().MisCompares().back();
            EXPECT_EQ(r.op, AlgorithmTypes::READ);
            EXPECT_EQ(r.socket_mask, 0x1);
            EXPECT_EQ(r.address, 0u);
            EXPECT_EQ(r.data, 1u);
        }
        // Socket 4 (index 0) leaves the job only when the host switches it off.
        EXPECT_EQ(host().SocketStateGet(4) == 4,
                  c.policy == sim::MisComparePolicy::AcceptSwitchOff && c.reported);
        // The maps are built on every path but the refusal of the base checks.
        EXPECT_EQ(Qmp()->m_dwPartBadBlks[0][0], c.bad_count);
        EXPECT_EQ(Translate(0)[0], 0u);
        EXPECT_EQ(Translate(1)[0], c.bad_count + 1);
        Destroy();
    }
}

TEST_F(QualcommMPF, RefusesTablesItCannotLayOut)
{
    std::vector<PartitionBounds> tail_past_end;
    for (uint32_t k = 0; k < 16; ++k)
        tail_past_end.push_back({128 * k, 128 * k + 127, k == 15 ? 129u : 128u});
    struct Case {
        const char* name;
        std::vector<PartitionBounds> table;
        const char* missing; // feature removed after SetTable
        SchemeGeometry geometry;
        std::vector<std::pair<const char*, uint32_t>> features;
        const char* message;
    };
    SchemeGeometry word32;
    word32.bus_width = 32;
    word32.main_words = 512;
    SchemeGeometry page1024;
    page1024.main_words = 1024;
    const Case cases[] = {
        {"missing length", kTwoPartitions, "QMP Partition 5 Length", {}, {}, "Missing parameter: QMP Partition 5 Length"},
        {"missing in an unused partition", kTwoPartitions, "QMP Partition 16 End", {}, {},
         "Missing parameter: QMP Partition 16 End"},
        {"end beyond the device", {{0, 2049, 100}}, nullptr, {}, {}, "Partition End Address exceeds device size."},
        {"page size", kTwoPartitions, nullptr, page1024, {}, "Page Size is not supported"},
        {"bus width", kTwoPartitions, nullptr, word32, {}, "device data width specified niether 16 nor 8!?"},
        {"marker offset on the end code", kTwoPartitions, nullptr, {},
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 127}},
         "Bad Block Marker Offset 127 is not below 127, the end of the special bad block mark list"},
        {"marker offset past the list", kTwoPartitions, nullptr, {},
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 70000}},
         "Bad Block Marker Offset 70000 is not below 127, the end of the special bad block mark list"},
        {"overlapping partitions", {{0, 119, 100}, {90, 399, 200}}, nullptr, {}, {},
         "QMP Partition 2 starts inside the data of partition 1."},
        {"partitions out of order", {{500, 599, 100}, {0, 99, 100}}, nullptr, {}, {},
         "QMP Partition 2 starts inside the data of partition 1."},
        {"used after unused", {{0, 119, 100}, {kNone, kNone, 1}, {400, 499, 50}}, nullptr, {}, {},
         "QMP Partition 3 is used, but partition 2 before it is not."},
        {"start beyond the device", {{3000, kNone, 0}}, nullptr, {}, {},
         "The data of QMP Partition 1 runs past the device end."},
        {"negative start", {{0x80000000u, 10, 0}}, nullptr, {}, {},
         "The data of QMP Partition 1 runs past the device end."},
        {"data past the device end", {{2000, 2047, 100}}, nullptr, {}, {},
         "The data of QMP Partition 1 runs past the device end."},
        {"partition 16 past the device end", tail_past_end, nullptr, {}, {},
         "The data of QMP Partition 16 runs past the device end."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTable(c.table);
        if (c.missing)
            host().RemoveFeature(c.missing);
        for (const auto& [name, value] : c.features)
            host().SetFeature(name, value);
        const size_t sets = host().SectorSets().size();
        auto e = Raised([&] { Build(26, c.geometry); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->file, "..\\BBMgr_QualcommMPF");
        EXPECT_EQ(e->message, c.message);
        // A table refused is refused whole, before any block is deselected;
        // nothing outside the device is ever deselected.
        const std::string message = c.message;
        const bool table_refused =
            message.find("QMP Partition") != std::string::npos && message.rfind("Missing", 0) != 0;
        if (table_refused) {
            EXPECT_EQ(host().SectorSets().size(), sets);
        }
        for (size_t k = sets; k < host().SectorSets().size(); ++k)
            EXPECT_LT(host().SectorSets()[k].sector, 2048u);
        Destroy();
        for (const auto& [name, value] : c.features)
            host().RemoveFeature(name);
    }
}

// An End equal to the block count passes the reading check; the maps then
// cannot be built.
TEST_F(QualcommMPF, AssertsAnEndAtTheBlockCountWhenMapping)
{
    SetTable({{0, 119, 100}, {120, 2048, 1000}});
    ASSERT_NE(Build(26), nullptr);
    auto e = Raised([&] { ReportScan({}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->file, "..\\BBMgr_QualcommMPF");
    EXPECT_EQ(e->message, "assert failed: endPart<m_dev_blocks");
}

// The marker offset just below the end code is the last one accepted.
TEST_F(QualcommMPF, AcceptsTheLastMarkerOffsetBeforeTheEndCode)
{
    SetTable(kTwoPartitions);
    host().SetFeature("Special BB Mark Valid", 1);
    host().SetFeature("Bad Block Marker Offset", 126);
    BadBlockMgr* s = Build(26);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetSpecialBBmark()[126], 3u);
    EXPECT_EQ(s->GetSpecialBBmark()[127], 15u);
}

// Later initialisations read the table again and keep the list.
TEST_F(QualcommMPF, ASecondInitializeRereadsTheTableAndKeepsTheMarkList)
{
    SetTable(kTwoPartitions);
    BadBlockMgr* s = Build(26);
    ASSERT_NE(s, nullptr);
    uint16_t* list = s->GetSpecialBBmark();
    const std::vector<uint16_t> first(list, list + 128);

    host().SetFeature("Special BB Mark Valid", 1);
    host().SetFeature("Bad Block Marker Offset", 4);
    SetTable({{0, 999, 900}});
    host().SelectAll(1, true);
    const size_t queries = host().FeatureQueries().size();
    const uint64_t allocations = host().AllocationCount();
    s->Initialize();
    EXPECT_EQ(Deselected(), Range(900, 2047));
    EXPECT_EQ(Qmp()->m_dwPartEnd[0], 999u);
    EXPECT_EQ(s->GetSpecialBBmark(), list);
    EXPECT_EQ(std::vector<uint16_t>(list, list + 128), first);
    EXPECT_EQ(host().AllocationCount(), allocations);
    const std::vector<std::string> asked(host().FeatureQueries().begin() + queries, host().FeatureQueries().end());
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "Special BB Mark Valid"), 0);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "QMP Partition 16 Length"), 1);
}

// Before the first scan no block has a physical block; a block beyond the
// device is no logical block at all.
TEST_F(QualcommMPF, TranslatesOnlyTheDevicesBlocks)
{
    SetTable(kTwoPartitions);
    ASSERT_NE(Build(26), nullptr);
    EXPECT_EQ(Translate(0), (Phys{kNone, kNone, kNone, kNone}));
    for (unsigned long blk : {2048ul, 0xFFFFFFFFul}) {
        auto e = Raised([&] { Translate(blk); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 40u);
    }
}

// A partition whose reserve reaches the device end: logical blocks pushed
// past the device have no physical block, so a read leaves them out.
TEST_F(QualcommMPF, GivesNoPhysicalBlockPastTheDevice)
{
    SetTable({{1000, 2047, 1040}});
    ASSERT_NE(Build(26), nullptr);
    ASSERT_FALSE(ReportScan({{{}, {}, {}, {1500, 1501, 2047}}}));
    EXPECT_EQ(Translate(1499), (Phys{1499, 1499, 1499, 1499}));
    EXPECT_EQ(Translate(1500), (Phys{1500, 1500, 1500, 1502}));
    EXPECT_EQ(Translate(2044), (Phys{2044, 2044, 2044, 2046}));
    EXPECT_EQ(Translate(2045), (Phys{2045, 2045, 2045, kNone}));
    EXPECT_EQ(Translate(2047), (Phys{2047, 2047, 2047, kNone}));
}

TEST_F(QualcommMPF, RaisesWhenTheHostHasNoMemoryForAMap)
{
    SetTable(kTwoPartitions);
    for (unsigned nth : {1u, 3u, 5u}) {
        SCOPED_TRACE(nth);
        host().FailAllocation(nth);
        auto e = Raised([&] { Build(26); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, nth == 5 ? "Not enough host memory for the special bad block mark list"
                                       : "Not enough host memory for the block maps");
        Destroy();
    }
}
