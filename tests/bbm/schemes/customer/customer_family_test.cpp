// The customer partition schemes on the QMP engine: their registration,
// what each keeps of its own (trace, source file, message, partition count,
// page sizes, special-mark list), the engine's checks holding for each, and
// the length check of "Humax Multiple Partition style".
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "CustomerSchemes.h"
#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"
#include "platform/kernel/SimKernel.h"
#include "support/PartitionFixture.h"

namespace {

// Serves two ends: as Start and End it marks a partition as unused, and it is what Translate gives
// for a logical block that belongs to no partition.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Partition 1 has 120 blocks for 100 of data, a reserve of 20; partition 2 has 280 for 200, a
// reserve of 80. The expected ranges and the bad-block counts in the tests below follow from these
// numbers.
const std::vector<PartitionBounds> kTwoPartitions = {{0, 119, 100}, {120, 399, 200}};

class CustomerFamily : public PartitionSchemeTest {
protected:
    // Feature names start with the scheme's own prefix, and a scheme asks for the features of all
    // its partitions, unused ones too. The table therefore has to be written with the prefix and
    // count of the scheme that is built next.
    void SetTableOf(const CustomerScheme& c, const std::vector<PartitionBounds>& table)
    {
        SetTable(table, c.prefix, c.partitions);
    }
    // Compares whole log entries, so a line that merely contains the text does not count.
    bool Logged(const std::string& line)
    {
        const std::vector<std::string>& log = host().EventLog();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
};

// The entries before the end code that are not 0, and where the end code is.
struct MarkList {
    // Entry index to code, zero entries left out.
    std::map<uint32_t, uint16_t> codes;
    uint32_t end;
    // Two lists are equal when both the marks and the place of the end code agree, so a list of
    // the wrong length fails even if its marks are right.
    bool operator==(const MarkList&) const = default;
};

// Reads up to the first 15, so the list must not be null and must contain that code. A list with 3
// at entries 0 and 5 and 15 at entry 15 gives {0: 3, 5: 3} and end 15.
MarkList ReadList(const uint16_t* list)
{
    MarkList m{{}, 0};
    uint32_t i = 0;
    for (; list[i] != 15; ++i)
        if (list[i] != 0)
            m.codes[i] = list[i];
    m.end = i;
    return m;
}

// Text for a failed comparison, such as "0:3 50:3 end 63".
std::string Describe(const MarkList& m)
{
    std::string s;
    for (const auto& [i, c] : m.codes)
        s += std::to_string(i) + ":" + std::to_string(c) + " ";
    return s + "end " + std::to_string(m.end);
}

} // namespace

TEST_F(CustomerFamily, TheRegistryListsEachSchemeWithItsNameAndSourceFile)
{
    // The registry also holds schemes that are not in this family; the set picks out those to
    // compare.
    std::set<uint32_t> ids;
    for (const CustomerScheme& c : CustomerSchemes())
        ids.insert(c.id);
    std::vector<std::tuple<uint32_t, std::string, std::string>> listed;
    for (int k = 0; k < BadBlockMgr::iNumBBQEntries; ++k) {
        void* id = nullptr;
        void* name = nullptr;
        void* file = nullptr;
        // Each query function answers one property per call through a void pointer. The id is the
        // pointer's value itself and is cast back to a number, whereas name and file are pointers
        // to text.
        ASSERT_TRUE(BadBlockMgr::BBQ_Ptrs[k](BadBlockMgr::BBQ_UNIQUE_ID, &id));
        const auto unique_id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id));
        if (!ids.count(unique_id))
            continue;
        ASSERT_TRUE(BadBlockMgr::BBQ_Ptrs[k](BadBlockMgr::BBQ_NAME, &name));
        ASSERT_TRUE(BadBlockMgr::BBQ_Ptrs[k](BadBlockMgr::BBQ_FILE_NAME, &file));
        listed.emplace_back(unique_id, static_cast<const char*>(name), static_cast<const char*>(file));
    }
    // In the registry's listing order.
    const std::vector<uint32_t> order = {136, 153, 190, 221, 256, 154, 167, 265, 292, 295, 294, 311, 327};
    std::vector<std::tuple<uint32_t, std::string, std::string>> expected;
    for (uint32_t id : order) {
        const CustomerScheme& c = CustomerSchemeOf(id);
        expected.emplace_back(id, c.name, c.file);
    }
    // Comparing whole vectors checks the order as well, and fails on an entry that is missing or
    // listed twice.
    EXPECT_EQ(listed, expected);
}

// Each class keeps its identity: the object built, the trace, the source
// file of its errors and the short-partition line; every one deselects the
// blocks without data as the engine does, one commit per partition pass.
TEST_F(CustomerFamily, EachSchemeKeepsItsOwnIdentity)
{
    // Destructors run from the derived class to its bases, so the class's own line comes first and
    // these three follow in this order.
    const std::string bases = "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
    for (const CustomerScheme& c : CustomerSchemes()) {
        SCOPED_TRACE(c.id);
        SetTableOf(c, kTwoPartitions);
        // All schemes in the loop share one host. Without this the blocks deselected by the
        // previous scheme would still count in Deselected below.
        host().SelectAll(1, true);
        host().ClearEventLog();
        // The host's record of commits keeps growing, so the test works with the difference from
        // here.
        const size_t commits = host().SectorCommits().size();
        BadBlockMgr* s = Build(c.id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(host().EventLog().front(), std::string("Bad blocking scheme = ") + c.name);
        // The cast succeeds for the schemes marked alias, which build the QMP class itself, and
        // must fail for those with a class of their own.
        EXPECT_EQ(dynamic_cast<BBMgr_QualcommMPF*>(s) != nullptr, c.alias);
        // The reserve of partition 1, then everything behind the data of partition 2, which ends
        // at 120 + 200 - 1 = 319.
        EXPECT_EQ(Deselected(), Concat({Range(100, 119), Range(320, 2047)}));
        // A pass is committed for unused partitions too, so the count is the scheme's number of
        // partitions and not two.
        EXPECT_EQ(host().SectorCommits().size() - commits, c.partitions);
        EXPECT_EQ(s->NumBlocksProgGet(), 2048u);

        // Partition 1 keeps a reserve of 20 blocks; socket 2 has 21 bad there.
        SocketBadBlocks bad;
        // Blocks 10 to 30 are 21 bad ones, leaving 99 good blocks for 100 of data: one short, the
        // smallest failure there is.
        bad[2] = Range(10, 30);
        host().ClearEventLog();
        EXPECT_FALSE(ReportScan(bad));
        EXPECT_TRUE(Logged(ShortPartitionLine(c, 0, 2)));
        // The short socket is mapped all the same: the first good block from 10 on is 31.
        EXPECT_EQ(Translate(10)[2], 31u);

        // Cleared right before Destroy, so that the text compared holds the destructor lines
        // alone.
        sim::clear_debug_text();
        Destroy();
        EXPECT_EQ(sim::debug_text(), std::string(c.cls) + ": dtor\n" + bases);

        // Partition 9 is unused in this table, yet its Start is still required. The removal comes
        // last in the round; the next round writes its table anew.
        host().RemoveFeature(std::string(c.prefix) + " Partition 9 Start");
        auto e = Raised([&] { Build(c.id); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->file, ErrorFile(c));
        EXPECT_EQ(e->message, std::string("Missing parameter: ") + c.prefix + " Partition 9 Start");
        Destroy();
    }
}

// The engine's checks hold in every class: the table refused whole when a
// gap would wrap, the marker offset kept below the list's end code (where
// the scheme reads it), the host's refusal of a rejection stopping the job,
// and an End equal to the block count passing Initialize and asserted when
// mapping.
TEST_F(CustomerFamily, TheEnginesChecksHoldInEveryScheme)
{
    for (const CustomerScheme& c : CustomerSchemes()) {
        SCOPED_TRACE(c.id);
        const std::string file = ErrorFile(c);

        // Partition 2 starts at 0, below the data of partition 1, so the gap between them would
        // come out negative and wrap in unsigned arithmetic.
        SetTableOf(c, {{500, 599, 100}, {0, 99, 100}});
        const size_t sets = host().SectorSets().size();
        auto e = Raised([&] { Build(c.id); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->file, file);
        EXPECT_EQ(e->message, std::string(c.prefix) + " Partition 2 starts inside the data of partition 1.");
        // No sector selection was made before the error, which shows that the whole table is
        // checked before the first block is deselected.
        EXPECT_EQ(host().SectorSets().size(), sets);
        Destroy();

        // The end code is entry 63 of the 64-entry lists, 127 of a list per
        // spare-area byte; 136 and 311 read no mark feature.
        const bool fixed64 = c.id == 190 || c.id == 153 || c.id == 221;
        const bool reads_offset = c.id != 136 && c.id != 311;
        const uint32_t end = fixed64 ? 63 : 127;
        SetTableOf(c, kTwoPartitions);
        host().SetFeature("Special BB Mark Valid", 1);
        // A mark at this offset would overwrite the end code, and a reader of the list would run
        // on past it. "end" is thus the first offset refused, and end - 1, tried below, the last
        // one accepted.
        host().SetFeature("Bad Block Marker Offset", end);
        e = Raised([&] { Build(c.id); });
        // The two schemes that do not read the offset must build with the same features set.
        EXPECT_EQ(e.has_value(), reads_offset);
        if (e) {
            EXPECT_EQ(e->file, file);
            EXPECT_EQ(e->message, "Bad Block Marker Offset " + std::to_string(end) + " is not below " +
                                      std::to_string(end) + ", the end of the special bad block mark list");
        }
        Destroy();
        host().SetFeature("Bad Block Marker Offset", end - 1);
        ASSERT_NE(Build(c.id), nullptr);
        if (reads_offset) {
            EXPECT_EQ(scheme()->GetSpecialBBmark()[end - 1], 3u);
        }
        // Left in place, they would reach the next scheme's builds, where an offset of 126 is too
        // large for a list that ends at 63.
        host().RemoveFeature("Special BB Mark Valid");
        host().RemoveFeature("Bad Block Marker Offset");

        // Under this policy the host does not accept a rejected socket. Blocks 1 to 21 leave
        // partition 1 with 99 good blocks for 100, and ReportScan returns true, which means the
        // job stops. The policy is put back afterwards for the schemes that follow.
        host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
        SocketBadBlocks bad;
        bad[1] = Range(1, 21);
        EXPECT_TRUE(ReportScan(bad));
        host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
        Destroy();

        // The device's blocks are 0 to 2047, so an End of 2048 is one too far. Build still
        // succeeds; the assertion comes with the scan report, when the maps are made, even though
        // no block is bad.
        SetTableOf(c, {{0, 119, 100}, {120, 2048, 1000}});
        ASSERT_NE(Build(c.id), nullptr);
        e = Raised([&] { ReportScan({}); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 32u);
        EXPECT_EQ(e->file, file);
        EXPECT_EQ(e->message, "assert failed: endPart<m_dev_blocks");
        Destroy();
    }
}

TEST_F(CustomerFamily, EachSchemeAcceptsItsOwnPageSizes)
{
    // The sets differ in two sizes: 1,024 is accepted by "any" alone, and 8,192 is missing from
    // "customer".
    const std::set<uint32_t> any = {512, 1024, 2048, 4096, 8192};
    const std::set<uint32_t> qmp = {512, 2048, 4096, 8192};
    const std::set<uint32_t> customer = {512, 2048, 4096};
    const std::map<uint32_t, std::set<uint32_t>> accepted = {
        {190, any},      {311, any},      {136, any},      {153, any}, {221, any}, {327, qmp},
        {167, qmp},      {265, customer}, {295, customer}, {154, customer},
    };
    for (const auto& [id, sizes] : accepted) {
        const CustomerScheme& c = CustomerSchemeOf(id);
        for (uint32_t main_bytes : any) {
            SCOPED_TRACE(std::to_string(id) + " main area " + std::to_string(main_bytes));
            SetTableOf(c, kTwoPartitions);
            // With an 8-bit bus words are bytes, so the main size can be passed as it is; the
            // spare area is 1/32 of it, 16 bytes for 512.
            auto e = Raised([&] { Build(id, Geometry(8, main_bytes, main_bytes / 32)); });
            // Must hold both ways: a size in the set builds, and one outside it raises the error.
            EXPECT_EQ(!e.has_value(), sizes.count(main_bytes) == 1);
            if (e) {
                EXPECT_EQ(e->code, 553u);
                EXPECT_EQ(e->file, ErrorFile(c));
                EXPECT_EQ(e->message, "Page Size is not supported");
            }
            Destroy();
        }
    }
}

TEST_F(CustomerFamily, BuildsEachSchemesSpecialMarkList)
{
    using Features = std::vector<std::pair<const char*, uint32_t>>;
    const Features valid50 = {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 50}};
    const Features valid20 = {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 20}};
    // Compared letter for letter with the error raised, so it has to stay exactly as the schemes
    // spell it.
    const char* const kWidth = "device data width specified niether 16 nor 8!?";
    struct Case {
        uint32_t id;
        SchemeGeometry g;
        // Set for this case and removed after it, so a row with none really builds without the
        // mark features.
        Features features;
        // Separate from the list, because scheme 136 on a 512-word page has a list but reports no
        // special mark.
        int has_mark;
        std::optional<MarkList> list; // none: no list
        // Null where the build has to succeed.
        const char* error;
    };
    // Bus width, then main and spare size in bus words: the 16-bit geometry of 1,024 + 64 words
    // has as many bytes as this one.
    const SchemeGeometry device = Geometry(8, 2048, 128);
    const SchemeGeometry x16 = Geometry(16, 1024, 64);
    const SchemeGeometry small = Geometry(8, 512, 16);
    const SchemeGeometry word32 = Geometry(32, 512, 16);
    // The mark code is 3 on an 8-bit bus and 1 on a 16-bit one. Under the QMP rule entry 0 is
    // marked on all pages here, entry 5 as well on 512-byte pages, and the offset from the feature
    // is added to them. The number after the marks is the index of the end code: 15 for a 16-byte
    // spare area with one entry per byte.
    const Case cases[] = {
        // 64 entries whatever the spare area, the QMP rule over them.
        {190, device, {}, 1, MarkList{{{0, 3}}, 63}, nullptr},
        {190, device, valid50, 1, MarkList{{{0, 3}, {50, 3}}, 63}, nullptr},
        {190, small, valid20, 1, MarkList{{{0, 3}, {5, 3}, {20, 3}}, 63}, nullptr},
        {190, x16, {}, 1, MarkList{{{0, 1}}, 63}, nullptr},
        {153, device, valid50, 1, MarkList{{{0, 3}, {50, 3}}, 63}, nullptr},
        {221, device, {}, 1, MarkList{{{0, 3}}, 63}, nullptr},
        // One entry per spare-area byte.
        {327, device, valid50, 1, MarkList{{{0, 3}, {50, 3}}, 127}, nullptr},
        {154, device, {}, 1, MarkList{{{0, 3}}, 127}, nullptr},
        {265, device, valid50, 1, MarkList{{{0, 3}, {50, 3}}, 127}, nullptr},
        {295, small, {}, 1, MarkList{{{0, 3}, {5, 3}}, 15}, nullptr},
        {167, device, {}, 1, MarkList{{{0, 3}}, 127}, nullptr},
        // Fixed per bus width, no feature read; offered above 512 main words.
        {136, device, valid50, 1, MarkList{{{0, 3}, {52, 3}, {53, 3}}, 54}, nullptr},
        {136, x16, {}, 1, MarkList{{{0, 1}, {26, 1}, {27, 1}}, 28}, nullptr},
        {136, small, {}, 0, MarkList{{{0, 3}, {52, 3}, {53, 3}}, 54}, nullptr},
        {136, Geometry(16, 512, 32), {}, 0, MarkList{{{0, 1}, {26, 1}, {27, 1}}, 28}, nullptr},
        // No list at all, and no bus-width check.
        {311, device, valid50, 0, std::nullopt, nullptr},
        {311, word32, {}, 0, std::nullopt, nullptr},
        {190, word32, {}, 0, std::nullopt, kWidth},
        {136, word32, {}, 0, std::nullopt, kWidth},
        {265, word32, {}, 0, std::nullopt, kWidth},
        {154, word32, {}, 0, std::nullopt, kWidth},
        {221, word32, {}, 0, std::nullopt, kWidth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("scheme " + std::to_string(c.id) + " bus " + std::to_string(c.g.bus_width) + " main " +
                     std::to_string(c.g.main_words));
        SetTableOf(CustomerSchemeOf(c.id), kTwoPartitions);
        for (const auto& [name, value] : c.features)
            host().SetFeature(name, value);
        // Queries made before this build are skipped when the names asked for are counted below.
        const size_t queries = host().FeatureQueries().size();
        auto e = Raised([&] { Build(c.id, c.g); });
        if (c.error) {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->message, c.error);
        } else {
            ASSERT_FALSE(e) << e->message;
            BadBlockMgr* s = scheme();
            EXPECT_EQ(s->HasSpecialBBmark(), c.has_mark);
            if (c.list) {
                ASSERT_NE(s->GetSpecialBBmark(), nullptr);
                const MarkList got = ReadList(s->GetSpecialBBmark());
                EXPECT_EQ(got, *c.list) << Describe(got);
            } else {
                EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
            }
            const std::vector<std::string> asked(host().FeatureQueries().begin() + static_cast<std::ptrdiff_t>(queries),
                                                 host().FeatureQueries().end());
            const bool reads_marks = c.id != 136 && c.id != 311;
            // Asked for once by the schemes that use it and not at all by 136 and 311, even in
            // their rows where the feature is set.
            EXPECT_EQ(std::count(asked.begin(), asked.end(), "Special BB Mark Valid"), reads_marks ? 1 : 0);
        }
        Destroy();
        for (const auto& [name, value] : c.features)
            host().RemoveFeature(name);
    }
}

// With only partition 1 used the 256-partition schemes deselect the same
// blocks in the same order as the 16-partition engine, each pass committed;
// every one of the 768 features is required.
TEST_F(CustomerFamily, TwoHundredFiftySixPartitionsDeselectAsSixteenDo)
{
    // Scheme 26 runs first and gives the reference: its selections and commits are kept and
    // compared with those of the larger schemes.
    SetTable({{8, 99, 50}});
    host().SelectAll(1, true);
    size_t sets = host().SectorSets().size();
    size_t commits = host().SectorCommits().size();
    ASSERT_NE(Build(26), nullptr);
    // A copy, because the host's record goes on growing with the builds that follow.
    const std::vector<sim::SectorSelRecord> qmp_sets(host().SectorSets().begin() + static_cast<std::ptrdiff_t>(sets),
                                                     host().SectorSets().end());
    std::set<size_t> qmp_commits; // sets made before each commit with any before it
    // The passes of unused partitions select nothing, so their commits fall on a count already in
    // the set. That makes 16 and 256 commits comparable: both must have the same distinct places,
    // counted from the start of their own build.
    for (size_t k = commits; k < host().SectorCommits().size(); ++k)
        qmp_commits.insert(host().SectorCommits()[k].sets_before - sets);
    // The gap before the partition, then everything from 8 + 50 = 58 on.
    EXPECT_EQ(Deselected(), Concat({Range(0, 7), Range(58, 2047)}));
    Destroy();

    for (uint32_t id : {265u, 295u}) {
        SCOPED_TRACE(id);
        const CustomerScheme& c = CustomerSchemeOf(id);
        SetTableOf(c, {{8, 99, 50}});
        host().SelectAll(1, true);
        sets = host().SectorSets().size();
        commits = host().SectorCommits().size();
        ASSERT_NE(Build(id), nullptr);
        const std::vector<sim::SectorSelRecord> got(host().SectorSets().begin() + static_cast<std::ptrdiff_t>(sets),
                                                    host().SectorSets().end());
        ASSERT_EQ(got.size(), qmp_sets.size());
        // Compared record by record, so the order of the selections counts and not just the
        // resulting set of blocks.
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].list, qmp_sets[k].list);
            EXPECT_EQ(got[k].sector, qmp_sets[k].sector);
            EXPECT_EQ(got[k].selected, qmp_sets[k].selected);
        }
        std::set<size_t> at;
        for (size_t k = commits; k < host().SectorCommits().size(); ++k)
            at.insert(host().SectorCommits()[k].sets_before - sets);
        // The set above hides repeated commits, so their full number is checked here.
        EXPECT_EQ(host().SectorCommits().size() - commits, 256u);
        EXPECT_EQ(at, qmp_commits);
        // Block 10 is bad on the first socket, so logical block 10 moves to 11. Logical block 100
        // lies behind the partition's End of 99 and has no place.
        ASSERT_FALSE(ReportScan({{{10}, {}, {}, {}}}));
        EXPECT_EQ(Translate(10)[0], 11u);
        EXPECT_EQ(Translate(100)[0], kNone);
        Destroy();

        // The last of the 256 x 3 features, so a scheme that stopped reading after the used
        // partitions would not notice it.
        host().RemoveFeature("QMP Partition 256 Length");
        auto e = Raised([&] { Build(id); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->file, c.file);
        EXPECT_EQ(e->message, "Missing parameter: QMP Partition 256 Length");
        Destroy();
    }
}

// A used partition's Length may not exceed End - Start + 1; below it the
// rest is the partition's reserve. The check runs on each partition as it
// is read, right after the End check.
TEST_F(CustomerFamily, HumaxRefusesAPartitionLongerThanItsBounds)
{
    struct Case {
        const char* name;
        std::vector<PartitionBounds> table;
        // A feature taken away to show the order of the checks: with the Start of partition 2
        // missing, the length error of partition 1 can appear only if it is raised before
        // partition 2 is read.
        const char* missing;
        const char* message; // null: accepted
    };
    // Blocks 120 to 199 are 80 blocks, so a Length of 81 is the first one refused and 80 the last
    // accepted. In the last row both End and Length are too large, and the message tells which
    // check runs first.
    const Case cases[] = {
        {"length one above the size", {{0, 119, 100}, {120, 199, 81}}, nullptr,
         "Partition length exceeds Partition size."},
        {"length equal to the size", {{0, 119, 120}, {120, 199, 80}}, nullptr, nullptr},
        {"spare blocks kept", kTwoPartitions, nullptr, nullptr},
        {"unused partition with any length", {{0, 119, 100}, {kNone, kNone, 5}}, nullptr, nullptr},
        {"checked before the next partition is read", {{0, 119, 121}}, "QMP Partition 2 Start",
         "Partition length exceeds Partition size."},
        {"end checked first", {{0, 2100, 3000}}, nullptr, "Partition End Address exceeds device size."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTable(c.table);
        if (c.missing)
            host().RemoveFeature(c.missing);
        auto e = Raised([&] { Build(154); });
        // An accepted table must raise nothing, and a refused one must raise something; the text
        // is compared only when both are there.
        EXPECT_EQ(e.has_value(), c.message != nullptr);
        if (e && c.message) {
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->file, "..\\BBMgr_HumaxHDRMPF");
            EXPECT_EQ(e->message, c.message);
        }
        Destroy();
    }
}
