// The skip-partition schemes: "Skip with Partition style" (66), its V21
// style with a paired range (215), and the OMAP (120) and no-OMAP (149)
// variants: the table in pages, the job selection, the per-socket maps and
// what lands on each device, the rejections and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bbm/schemes/partition/SkipPartitionEngine.h"
#include "platform/kernel/SimKernel.h"
#include "support/PartitionFixture.h"
#include "support/RandomBytes.h"
#include "support/SchemeChecks.h"
#include "support/SchemeDeviceWalk.h"

namespace {

using Phys = std::array<unsigned long, 4>;
constexpr uint32_t kNone = 0xFFFFFFFFu;

std::vector<uint32_t> SectorSequence(const sim::SimHost& host, size_t from = 0)
{
    std::vector<uint32_t> v;
    for (size_t k = from; k < host.SectorSets().size(); ++k)
        v.push_back(host.SectorSets()[k].sector);
    return v;
}

class SkipPartition : public PartitionSchemeTest {
protected:
    SkipPartitionEngine<28>* Smp28() { return dynamic_cast<SkipPartitionEngine<28>*>(scheme()); }
    SkipPartitionEngine<16>* Smp16() { return dynamic_cast<SkipPartitionEngine<16>*>(scheme()); }
};

} // namespace

// Partition 1 = pages 0 to 1279, Length 1000, 64 pages a block.
TEST_F(SkipPartition, Scheme66KeepsOnlyThePartitionsDataInTheJob)
{
    SetSmpTable({{0, 1279, 1000}});
    BadBlockMgr* s = Build(66);
    ASSERT_NE(Smp28(), nullptr);
    EXPECT_EQ(Smp28()->m_dwPartNum, 1u);
    EXPECT_EQ(Smp28()->m_dwPartStart[0], 0u);
    EXPECT_EQ(Smp28()->m_dwPartEnd[0], 19u);
    EXPECT_EQ(Smp28()->m_dwPartLength[0], 16u); // 1000 / 64 rounded up
    EXPECT_EQ(Smp28()->m_dwPartSize[0], 20u);
    EXPECT_EQ(Smp28()->m_dwPartGapBlks[0], 4u);

    // The reserve first, highest block first; then every block outside
    // the partitions, ascending; one commit after both.
    EXPECT_EQ(SectorSequence(host()), Concat({{19, 18, 17, 16}, Range(20, 2047)}));
    for (const sim::SectorSelRecord& r : host().SectorSets()) {
        EXPECT_EQ(r.list, 1);
        EXPECT_EQ(r.selected, 0);
    }
    ASSERT_EQ(host().SectorCommits().size(), 1u);
    EXPECT_EQ(host().SectorCommits()[0].sets_before, 2032u);
    EXPECT_EQ(s->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(s->NumBlocksReadGet(), 2048u);

    // 64 entries: the mark at entry 0, the end code at entry 63.
    EXPECT_EQ(s->HasSpecialBBmark(), 1);
    const uint16_t* list = s->GetSpecialBBmark();
    ASSERT_NE(list, nullptr);
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(list[i], i == 0 ? 3u : i == 63 ? 15u : 0u) << i;

    ASSERT_FALSE(ReportScan({{{}, {3, 4}, {}, {}}}));
    EXPECT_TRUE(host().MisCompares().empty());
    EXPECT_EQ(Translate(2), (Phys{2, 2, 2, 2}));
    EXPECT_EQ(Translate(3), (Phys{3, 5, 3, 3}));
    EXPECT_EQ(Translate(15), (Phys{15, 17, 15, 15}));
    EXPECT_EQ(Translate(19), (Phys{19, 21, 19, 19}));
    EXPECT_EQ(Translate(20), (Phys{kNone, kNone, kNone, kNone}));
}

// Two partitions on a small device, bad blocks inside both on three
// sockets: every socket holds each partition's data where its map says.
TEST_F(SkipPartition, Scheme66PlacesEachSocketsDataAroundItsBadBlocks)
{
    // Blocks 0-15 (12 of data), blocks 20-39 (57 pages: 15 of data).
    SetSmpTable({{0, 63, 48}, {80, 159, 57}});
    BadBlockMgr* s = Build(66, SmallPartitionDevice());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Deselected(64), Concat({Range(12, 19), Range(35, 63)}));

    const SocketBadBlocks bad = {{{2, 25}, {}, {10, 11, 12}, {15, 39}}};
    ASSERT_FALSE(ReportScan(bad));
    EXPECT_TRUE(host().MisCompares().empty());
    EXPECT_EQ(Smp28()->m_dwPartBadBlks[2][0], 3u);
    EXPECT_EQ(Smp28()->m_dwPartBadBlks[3][1], 1u);
    EXPECT_EQ(Translate(2), (Phys{3, 2, 2, 2}));
    EXPECT_EQ(Translate(11), (Phys{12, 11, 14, 11}));
    EXPECT_EQ(Translate(25), (Phys{26, 25, 25, 25}));

    host().SetImage(RandomBytes(64 * kSmallPartitionBlockBytes, 66));
    SocketDevices dev(*s);
    EXPECT_EQ(ProgramWalk(*s, host(), dev, bad), std::vector<std::string>{});
    EXPECT_EQ(PlacementProblems(*s, dev, host().Image(), Concat({Range(0, 11), Range(20, 34)}), 64),
              std::vector<std::string>{});

    // Read back, every logical block: each partition's data where the
    // image has it.
    std::array<std::vector<uint8_t>, 4> read;
    EXPECT_EQ(ReadWalk(*s, host(), dev, read), std::vector<std::string>{});
    for (int k = 0; k < 4; ++k)
        for (uint32_t logical : Concat({Range(0, 11), Range(20, 34)}))
            EXPECT_TRUE(std::equal(read[k].begin() + logical * kSmallPartitionBlockBytes,
                                   read[k].begin() + (logical + 1) * kSmallPartitionBlockBytes,
                                   host().Image().begin() + logical * kSmallPartitionBlockBytes))
                << "socket index " << k << " logical " << logical;
}

TEST_F(SkipPartition, Scheme66DeselectionEdgeCases)
{
    std::vector<PartitionBounds> twenty_eight;
    for (uint32_t k = 0; k < 28; ++k)
        twenty_eight.push_back({64 * 70 * k, 64 * (70 * k + 69), 64 * 68});
    std::vector<uint32_t> twenty_eight_out;
    for (uint32_t k = 0; k < 28; ++k)
        twenty_eight_out.insert(twenty_eight_out.end(), {70 * k + 68, 70 * k + 69});
    for (uint32_t b = 28 * 70; b < 2048; ++b)
        twenty_eight_out.push_back(b);
    struct Case {
        const char* name;
        std::vector<PartitionBounds> pages;
        std::vector<uint32_t> deselected;
    };
    const Case cases[] = {
        {"partition starting at page 512", {{512, 1023, 512}}, Concat({Range(0, 7), Range(16, 2047)})},
        {"length 65 pages is two blocks", {{0, 255, 65}}, Range(2, 2047)},
        {"length 64 pages is one block", {{0, 255, 64}}, Range(1, 2047)},
        {"no partition", {}, Range(0, 2047)},
        {"twenty-eight partitions", twenty_eight, twenty_eight_out},
        {"whole device", {{0, 2048 * 64 - 1, 2048 * 64}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host().SelectAll(1, true);
        SetSmpTable(c.pages);
        const size_t commits = host().SectorCommits().size();
        const size_t queries = host().FeatureQueries().size();
        ASSERT_NE(Build(66), nullptr);
        EXPECT_EQ(Deselected(), c.deselected);
        EXPECT_EQ(host().SectorCommits().size() - commits, 1u);
        // Only the partitions counted are read.
        const std::vector<std::string> asked(host().FeatureQueries().begin() + queries,
                                             host().FeatureQueries().end());
        EXPECT_EQ(std::count_if(asked.begin(), asked.end(),
                                [](const std::string& n) { return n.rfind("SMP Partition", 0) == 0; }),
                  static_cast<long>(1 + 3 * c.pages.size()));
        Destroy();
    }
}

// Partition 1 = blocks 0-19 with 16 of data: a reserve of 4.
TEST_F(SkipPartition, RejectsASocketShortOfGoodBlocks)
{
    struct Case {
        uint32_t id;
        uint32_t bad_count; // on socket index 0, blocks 1 to bad_count
        sim::MisComparePolicy policy;
        bool reported;
    };
    const Case cases[] = {
        {66, 4, sim::MisComparePolicy::Refuse, false},   {66, 5, sim::MisComparePolicy::AcceptKeep, true},
        {66, 5, sim::MisComparePolicy::Refuse, true},    {215, 5, sim::MisComparePolicy::AcceptKeep, true},
        {120, 2, sim::MisComparePolicy::AcceptKeep, true}, {149, 5, sim::MisComparePolicy::Refuse, true},
        {149, 4, sim::MisComparePolicy::AcceptKeep, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " with " + std::to_string(c.bad_count) + " bad blocks");
        host().SetMisComparePolicy(c.policy);
        host().SetWorkSpaceSize(64 * 2176);
        host().SetImage(RandomBytes(64 * 2176, 1));
        SetSmpTable({{0, 1279, 1000}});
        ASSERT_NE(Build(c.id), nullptr);
        host().ClearEventLog();
        const size_t reports = host().MisCompares().size();
        SocketBadBlocks bad;
        bad[0] = Range(1, c.bad_count);
        // A refused rejection stops the job.
        EXPECT_EQ(ReportScan(bad), c.reported && c.policy == sim::MisComparePolicy::Refuse);
        EXPECT_EQ(LinesWith(host().EventLog(), "Not enough blocks"),
                  c.reported ? std::vector<std::string>{"Not enough blocks in partition 0 on DUT4 \n"}
                             : std::vector<std::string>{});
        EXPECT_EQ(RejectionMasks(host(), reports), c.reported ? std::vector<uint8_t>{0x1} : std::vector<uint8_t>{});
        // The map is built on every path.
        EXPECT_EQ(Translate(1)[0], c.bad_count + 1);
        Destroy();
    }
}

TEST_F(SkipPartition, RefusesTablesItCannotLayOut)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> ids;
        std::vector<PartitionBounds> pages;
        std::vector<std::pair<const char*, uint32_t>> features;
        const char* missing;
        const char* message;
    };
    const std::vector<uint32_t> all = {66, 215, 120, 149};
    const Case cases[] = {
        {"29 partitions", {66, 215}, std::vector<PartitionBounds>(29, {0, 63, 64}), {}, nullptr,
         "Too many partitions: 29, at most 28"},
        {"17 partitions", {120, 149}, std::vector<PartitionBounds>(17, {0, 63, 64}), {}, nullptr,
         "Too many partitions: 17, at most 16"},
        {"count beyond any array", all, {}, {{"SMP Partition Number", 0xFFFFFFFFu}}, nullptr,
         nullptr},
        {"missing count", all, {}, {}, "SMP Partition Number", "Missing parameter: SMP Partition Number"},
        {"missing end", all, {{0, 63, 64}, {64, 127, 64}}, {}, "SMP Partition 2 End",
         "Missing parameter: SMP Partition 2 End"},
        {"end beyond the device", all, {{0, 2049 * 64, 64}}, {}, nullptr, "Partition End Address exceeds device size."},
        {"length above the size", all, {{64, 639, 1000}, {640, 2047, 64 * 23}}, {}, nullptr, nullptr},
        {"ends before it starts", all, {{0, 63, 64}, {1280, 639, 0}}, {}, nullptr,
         "SMP Partition 2 ends before it starts."},
        {"overlapping", all, {{0, 1279, 640}, {640, 2559, 640}}, {}, nullptr,
         "SMP Partition 2 overlaps SMP Partition 1."},
        {"out of order", {66, 215}, {{1280, 2559, 640}, {0, 639, 640}}, {}, nullptr,
         "SMP Partition 2 lies below SMP Partition 1: list the partitions in ascending order."},
        {"marker offset on the end code", {66, 215}, {{0, 63, 64}},
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}}, nullptr,
         "Bad Block Marker Offset 63 is not below 63, the end of the special bad block mark list"},
    };
    const std::map<uint32_t, std::string> files = {{66, "..\\BBMgr_Skip_Partition"},
                                                   {215, "..\\BBMgr_SkipMPF_V21"},
                                                   {120, "..\\BBMgr_Skip_Partition_OMAP_boot"},
                                                   {149, "..\\BBMgr_Skip_Partition_NO_OMAP_boot"}};
    for (const Case& c : cases) {
        for (uint32_t id : c.ids) {
            SCOPED_TRACE(std::string(c.name) + ", scheme " + std::to_string(id));
            SetSmpTable(c.pages);
            for (const auto& [name, value] : c.features)
                host().SetFeature(name, value);
            if (c.missing)
                host().RemoveFeature(c.missing);
            const size_t sets = host().SectorSets().size();
            auto e = Raised([&] { Build(id); });
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->file, files.at(id));
            if (c.message) {
                EXPECT_EQ(e->message, c.message);
            } else if (std::string(c.name) == "length above the size") {
                // Partition 1 of scheme 120 is the boot partition, whose
                // length the scheme sets itself: partition 2 is refused.
                EXPECT_EQ(e->message, id == 120 ? "SMP Partition 2 Length of 23 blocks exceeds its size of 22 blocks."
                                                : "SMP Partition 1 Length of 16 blocks exceeds its size of 9 blocks.");
            } else {
                EXPECT_EQ(e->message.rfind("Too many partitions: 4294967295, at most ", 0), 0u) << e->message;
            }
            // A refused table leaves the job as it was (a marker offset is
            // checked after the job is cut down, as in every mark list).
            if (c.features.empty() || c.features[0].first == std::string("SMP Partition Number")) {
                EXPECT_EQ(host().SectorSets().size(), sets);
            }
            Destroy();
            for (const auto& [name, value] : c.features)
                host().RemoveFeature(name);
        }
    }
}

// An End at the block count passes the reading check; no block outside the
// device leaves the job, and the maps cannot be built.
TEST_F(SkipPartition, AssertsAnEndAtTheBlockCountWhenMapping)
{
    for (uint32_t id : {66u, 149u}) {
        SCOPED_TRACE(id);
        SetSmpTable({{0, 63, 64}, {64 * 100, 2048 * 64, 64}});
        ASSERT_NE(Build(id), nullptr);
        for (const sim::SectorSelRecord& r : host().SectorSets())
            EXPECT_LT(r.sector, 2048u);
        auto e = Raised([&] { ReportScan({}); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 32u);
        EXPECT_EQ(e->message, "assert failed: endPart<m_dev_blocks");
        Destroy();
    }
}

// Each class keeps its identity: registered name, object, traces and
// whether it offers a special-mark list.
TEST_F(SkipPartition, EachSchemeKeepsItsOwnIdentity)
{
    const std::string bases = "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
    struct Case {
        uint32_t id;
        const char* name;
        const char* file;
        const char* dtor;
        bool mark_list;
    };
    const Case cases[] = {
        {66, "Skip with Partition style", "..\\BBMgr_Skip_Partition", "BBMgr_SkipMPF: dtor\n", true},
        {215, "Skip with Partition V21 style", "..\\BBMgr_SkipMPF_V21", "BBMgr_SkipMPF_V21: dtor\n", true},
        {120, "Skip with Partition style", "..\\BBMgr_Skip_Partition_OMAP_boot", "BBMgr_SkipMPF_OMAP: dtor\n", false},
        {149, "Skip with Partition style", "..\\BBMgr_Skip_Partition_NO_OMAP_boot", "BBMgr_SkipMPF_No_OMAP: dtor\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(RegisteredFileName(c.id), c.file);
        host().SetWorkSpaceSize(64 * 2176);
        host().SetImage(RandomBytes(64 * 2176, 2));
        SetSmpTable({{0, 1279, 1000}});
        host().ClearEventLog();
        const size_t queries = host().FeatureQueries().size();
        BadBlockMgr* s = Build(c.id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(host().EventLog().front(), std::string("Bad blocking scheme = ") + c.name);
        EXPECT_EQ(dynamic_cast<SkipPartitionEngine<28>*>(s) != nullptr, c.id == 66 || c.id == 215);
        EXPECT_EQ(dynamic_cast<SkipPartitionEngine<16>*>(s) != nullptr, c.id == 120 || c.id == 149);
        EXPECT_EQ(s->HasSpecialBBmark(), c.mark_list ? 1 : 0);
        EXPECT_EQ(s->GetSpecialBBmark() != nullptr, c.mark_list);
        const std::vector<std::string> asked(host().FeatureQueries().begin() + queries, host().FeatureQueries().end());
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "Special BB Mark Valid"), c.mark_list ? 1 : 0);
        sim::clear_debug_text();
        Destroy();
        EXPECT_EQ(sim::debug_text(), c.dtor + bases);
    }
}

// Scheme 66's second initialisation reads the table again and keeps its
// list.
TEST_F(SkipPartition, ASecondInitializeRereadsTheTableAndKeepsTheMarkList)
{
    SetSmpTable({{0, 1279, 1000}});
    BadBlockMgr* s = Build(66);
    ASSERT_NE(s, nullptr);
    uint16_t* list = s->GetSpecialBBmark();
    host().SetFeature("Special BB Mark Valid", 1);
    host().SetFeature("Bad Block Marker Offset", 4);
    SetSmpTable({{0, 639, 640}});
    host().SelectAll(1, true);
    s->Initialize();
    EXPECT_EQ(Deselected(), Range(10, 2047));
    EXPECT_EQ(s->GetSpecialBBmark(), list);
    EXPECT_EQ(list[4], 0u);
}

// ---------------------------------------------------------------------------
// Scheme 215: pairs inside the special range
// ---------------------------------------------------------------------------

TEST_F(SkipPartition, Scheme215SkipsBrokenPairsInsideItsRange)
{
    // Blocks 0-39 with 36 of data; the range is blocks 10 to 19.
    SetSmpTable({{0, 40 * 64 - 1, 36 * 64}});
    host().SetFeature("SWP: Special Range Start Block", 10);
    host().SetFeature("SWP: Special Range End Block", 19);
    ASSERT_NE(Build(215), nullptr);
    EXPECT_EQ(Deselected(), Range(36, 2047));
    // Socket index 0: block 13 breaks the pair 12-13; socket index 1: block
    // 5 lies outside the range and is skipped alone; socket index 2: block
    // 20 lies behind the range.
    ASSERT_FALSE(ReportScan({{{13}, {5}, {20}, {}}}));
    EXPECT_EQ(Translate(11), (Phys{11, 12, 11, 11}));
    EXPECT_EQ(Translate(12), (Phys{14, 13, 12, 12}));
    EXPECT_EQ(Translate(19), (Phys{21, 20, 19, 19}));
    EXPECT_EQ(Translate(20), (Phys{22, 21, 21, 20}));
    EXPECT_EQ(Smp28()->m_dwPartBadBlks[0][0], 2u);
    EXPECT_EQ(Smp28()->m_dwPartBadBlks[1][0], 1u);
}

// Without the features the range is 509 to 3708, here cut at the device end.
TEST_F(SkipPartition, Scheme215PairsFromBlock509ByDefault)
{
    SetSmpTable({{500 * 64, 2048 * 64 - 1, 1000 * 64}});
    ASSERT_NE(Build(215), nullptr);
    ASSERT_FALSE(ReportScan({{{510}, {508}, {2047}, {}}}));
    EXPECT_EQ(Translate(508), (Phys{508, 509, 508, 508}));
    EXPECT_EQ(Translate(509), (Phys{511, 510, 509, 509}));
    EXPECT_EQ(Translate(2045), (Phys{2047, 2046, 2045, 2045}));
    // The last block has no partner on this device and stands alone.
    EXPECT_EQ(Translate(2046), (Phys{kNone, 2047, 2046, 2046}));
    EXPECT_EQ(Translate(2047), (Phys{kNone, kNone, kNone, 2047}));
}

// A good half of a broken pair counts against the reserve.
TEST_F(SkipPartition, Scheme215CountsTheGoodHalfOfABrokenPairAgainstTheReserve)
{
    SetSmpTable({{0, 20 * 64 - 1, 18 * 64}});
    host().SetFeature("SWP: Special Range Start Block", 0);
    host().SetFeature("SWP: Special Range End Block", 19);
    ASSERT_NE(Build(215), nullptr);
    ASSERT_FALSE(ReportScan({{{5}, {5, 8}, {}, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "Not enough blocks"),
              std::vector<std::string>{"Not enough blocks in partition 0 on DUT3 \n"});
    EXPECT_EQ(RejectionMasks(host()), std::vector<uint8_t>{0x2});
}

TEST_F(SkipPartition, Scheme215RefusesARangeWithAnOddNumberOfBlocks)
{
    SetSmpTable({{0, 63, 64}});
    host().SetFeature("SWP: Special Range Start Block", 10);
    host().SetFeature("SWP: Special Range End Block", 18);
    auto e = Raised([&] { Build(215); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->file, "..\\BBMgr_SkipMPF_V21");
    EXPECT_EQ(e->message, "The special Range must have even number of blocks!");
    EXPECT_TRUE(host().SectorSets().empty());
}

// ---------------------------------------------------------------------------
// Schemes 120 and 149
// ---------------------------------------------------------------------------

// Partition 1 = pages 0-255 (blocks 0-3), partition 2 = blocks 4-19 with
// 10 of data.
TEST_F(SkipPartition, Scheme120SelectsTheBootPartitionAndCutsOnlyLaterReserves)
{
    host().SetWorkSpaceSize(64 * 2176);
    host().SetImage(RandomBytes(64 * 2176, 120));
    SetSmpTable({{0, 255, 1}, {256, 1279, 640}});
    host().SetSelected(1, 0, false);
    ASSERT_NE(Build(120), nullptr);
    ASSERT_NE(Smp16(), nullptr);
    EXPECT_EQ(Smp16()->m_dwPartLength[0], 3u);
    EXPECT_EQ(Smp16()->m_dwPartGapBlks[0], 0u);
    EXPECT_EQ(Smp16()->m_dwPartGapBlks[1], 6u);
    std::vector<std::pair<uint32_t, int>> sets;
    for (const sim::SectorSelRecord& r : host().SectorSets())
        sets.emplace_back(r.sector, r.selected);
    const std::vector<std::pair<uint32_t, int>> expected = {{0, 1},  {1, 1},  {2, 1},  {3, 0},  {19, 0},
                                                            {18, 0}, {17, 0}, {16, 0}, {15, 0}, {14, 0}};
    EXPECT_EQ(sets, expected);
    ASSERT_EQ(host().SectorCommits().size(), 1u);
    EXPECT_EQ(host().SectorCommits()[0].sets_before, 10u);
    // Blocks outside the partitions keep the host's selection.
    EXPECT_EQ(Deselected(), Concat({{3}, Range(14, 19)}));
}

// The boot partition on four sockets, one with a bad block in it: every
// block of it in the job holds the image's first block, partition 2 holds
// its data where the maps say.
TEST_F(SkipPartition, Scheme120WritesTheImagesFirstBlockIntoTheBootPartition)
{
    // Partition 1 = blocks 0-3, partition 2 = blocks 4-19 with 10 of data.
    SetSmpTable({{0, 15, 16}, {16, 79, 40}});
    host().SetWorkSpaceSize(kSmallPartitionBlockBytes);
    host().SetImage(RandomBytes(64 * kSmallPartitionBlockBytes, 121));
    // The host's job holds the image's 20 blocks.
    for (uint32_t b = 20; b < 64; ++b)
        host().SetSelected(1, b, false);
    BadBlockMgr* s = Build(120, SmallPartitionDevice());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(std::equal(host().WorkSpace(), host().WorkSpace() + kSmallPartitionBlockBytes, host().Image().begin()));

    const SocketBadBlocks bad = {{{}, {1}, {}, {6}}};
    ASSERT_FALSE(ReportScan(bad));
    EXPECT_TRUE(host().MisCompares().empty());
    SocketDevices dev(*s);
    EXPECT_EQ(ProgramWalk(*s, host(), dev, bad), std::vector<std::string>{});
    std::vector<Placement> placements = {{0, 0}, {1, 0}, {2, 0}};
    for (uint32_t b = 4; b < 14; ++b)
        placements.push_back({b, b});
    EXPECT_EQ(PlacementProblems(*s, dev, host().Image(), placements, 64), std::vector<std::string>{});
    for (int k = 0; k < 4; ++k) {
        const std::vector<uint32_t> boot = k == 1 ? std::vector<uint32_t>{0, 2, 3} : std::vector<uint32_t>{0, 1, 2};
        for (uint32_t b : boot)
            EXPECT_TRUE(dev.BlockEquals(k, b, host().Image(), 0)) << "socket index " << k << " block " << b;
    }

    // The boot pages are the same for every socket, one pointer each.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[4] = {};
    ImagePageInfo ipi = host().MakeWindow(0, static_cast<uint32_t>(host().Image().size()), 0, 64);
    s->PageDataGet(3, 2, mode, data, ipi);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (unsigned char* p : data)
        EXPECT_EQ(p, host().WorkSpace() + 2 * 528u);
    auto e = Raised([&] { s->PageDataGet(0, 4, mode, data, ipi); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    host().ClearWindows();
}

// The boot block must come whole: a short image or a small work space is
// refused rather than programmed as the image.
TEST_F(SkipPartition, Scheme120RefusesABootBlockItCannotHold)
{
    struct Case {
        const char* name;
        uint32_t work_space;
        uint32_t image_bytes;
        unsigned code;
        const char* message;
    };
    const Case cases[] = {
        {"short image", kSmallPartitionBlockBytes, kSmallPartitionBlockBytes - 1, 552, "ImageBufGet Failed"},
        {"no image", kSmallPartitionBlockBytes, 0, 552, "ImageBufGet Failed"},
        {"small work space", kSmallPartitionBlockBytes - 1, 64 * kSmallPartitionBlockBytes, 545,
         "Work space of 2111 bytes cannot hold the boot block of 2112 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSmpTable({{0, 15, 16}});
        host().SetWorkSpaceSize(c.work_space);
        host().SetImage(RandomBytes(c.image_bytes, 3));
        auto e = Raised([&] { Build(120, SmallPartitionDevice()); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, c.code);
        EXPECT_EQ(e->file, "..\\BBMgr_Skip_Partition_OMAP_boot");
        EXPECT_EQ(e->message, c.message);
        Destroy();
    }
}

TEST_F(SkipPartition, Scheme149KeepsPartitionOnesReserveInTheJob)
{
    SetSmpTable({{0, 1279, 640}, {1280, 2559, 65}});
    ASSERT_NE(Build(149), nullptr);
    EXPECT_EQ(Smp16()->m_dwPartLength[1], 2u);
    EXPECT_EQ(Deselected(), Range(22, 39));
    ASSERT_EQ(host().SectorCommits().size(), 1u);
}

// Partition 1's reserve stays in the job, so its last logical block lands
// on partition 2's first block on a socket with a bad block in partition 1:
// that socket leaves the page out and keeps partition 2's data there.
TEST_F(SkipPartition, Scheme149LeavesOutPartitionOnesOverflowOnTheSocketItHits)
{
    // Partition 1 = blocks 0-3 with 2 of data, partition 2 = blocks 4-9.
    SetSmpTable({{0, 15, 8}, {16, 39, 16}});
    for (uint32_t b = 10; b < 64; ++b)
        host().SetSelected(1, b, false);
    BadBlockMgr* s = Build(149, SmallPartitionDevice());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Deselected(64), Range(8, 63));
    const SocketBadBlocks bad = {{{}, {}, {1}, {}}};
    ASSERT_FALSE(ReportScan(bad));
    EXPECT_EQ(Translate(3), (Phys{3, 3, 4, 3}));
    EXPECT_EQ(Translate(4), (Phys{4, 4, 4, 4}));

    host().SetImage(RandomBytes(64 * kSmallPartitionBlockBytes, 149));
    ImagePageInfo ipi = host().MakeWindow(0, static_cast<uint32_t>(host().Image().size()), 0, 64);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    unsigned char* data[4] = {};
    s->PageDataGet(3, 1, mode, data, ipi);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(data[2], nullptr);
    EXPECT_EQ(data[0], ipi.beg_data_p + (3 * 4 + 1) * 528u);
    EXPECT_EQ(data[1], data[0]);
    EXPECT_EQ(data[3], data[0]);
    s->PageDataGet(2, 1, mode, data, ipi);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    host().ClearWindows();

    SocketDevices dev(*s);
    EXPECT_EQ(ProgramWalk(*s, host(), dev, bad), std::vector<std::string>{});
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(dev.BlockEquals(k, 4, host().Image(), 4)) << "socket index " << k;
        for (uint32_t logical = 5; logical < 8; ++logical)
            EXPECT_TRUE(dev.BlockEquals(k, logical, host().Image(), logical)) << "socket index " << k;
    }
    for (int k : {0, 1, 3})
        for (uint32_t b = 0; b < 4; ++b)
            EXPECT_TRUE(dev.BlockEquals(k, b, host().Image(), b)) << "socket index " << k << " block " << b;
    EXPECT_TRUE(dev.BlockErased(2, 1));
    EXPECT_TRUE(dev.BlockEquals(2, 2, host().Image(), 1));
    EXPECT_TRUE(dev.BlockEquals(2, 3, host().Image(), 2));
}
