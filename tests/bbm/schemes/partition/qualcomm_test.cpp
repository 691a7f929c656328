// "Qualcomm MSM6100 style" and the shared reader of partition tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/schemes/partition/BBMgr_Qualcomm.h"
#include "bbm/schemes/partition/PartitionTable.h"
#include "platform/kernel/SimKernel.h"
#include "support/SchemeFixture.h"

namespace {

using Phys = std::array<unsigned long, 4>;

// Both fixtures add nothing to SchemeTest; separate types give the scheme test and the table
// reader tests their own suite names.
class QualcommScheme : public SchemeTest {};
class PartitionTableReader : public SchemeTest {};

// Small enough for each logical block to be translated in a loop. With 64 blocks and at most 6 bad
// ones, 58 remain for programming, which is the count expected below, less than the 60 image
// blocks.
SchemeGeometry SmallDevice()
{
    SchemeGeometry g;
    g.dev_blocks = 64;
    g.img_blocks = 60;
    g.blk_bad_max = 6;
    return g;
}

} // namespace

// Scheme 6 is "Skip Bad Blocks" under its own class: every translation, the
// block counts and the rejections are those of scheme 1.
TEST_F(QualcommScheme, WorksExactlyAsSkipBadBlocks)
{
    // Each socket index is a different case: 0 has bad blocks spread out, 1 has none, 2 has seven
    // in a row, one over the limit of 6, and 3 has only the last block, which lies behind the 58
    // logical blocks and so displaces nothing.
    const SocketBadBlocks bad = {{{1, 2, 40}, {}, {5, 6, 7, 8, 9, 10, 11}, {63}}};
    struct Result {
        std::vector<Phys> phys;
        uint32_t prog, read;
        bool declined;
        size_t reports;
    };
    // Results are returned by value, so those of scheme 1 outlive its Destroy. The scheme built
    // last stays alive for the checks that follow the second run.
    auto run = [&](uint32_t id) {
        Result r{};
        host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
        BadBlockMgr* s = Build(id, SmallDevice());
        EXPECT_NE(s, nullptr);
        // The host's list of reports grows across both runs, so only the difference belongs to
        // this one.
        const size_t before = host().MisCompares().size();
        r.declined = ReportScan(bad);
        r.reports = host().MisCompares().size() - before;
        r.prog = s->NumBlocksProgGet();
        r.read = s->NumBlocksReadGet();
        // Translation comes after the scan report, because the mapping depends on the bad blocks
        // reported there.
        for (unsigned long b = 0; b < r.prog; ++b)
            r.phys.push_back(Translate(b));
        return r;
    };
    const Result skip = run(1);
    Destroy();
    host().ClearEventLog();
    const Result qualcomm = run(6);
    EXPECT_NE(dynamic_cast<BBMgr_Qualcomm*>(scheme()), nullptr);
    EXPECT_EQ(qualcomm.phys, skip.phys);
    EXPECT_EQ(qualcomm.prog, 58u);
    EXPECT_EQ(qualcomm.prog, skip.prog);
    EXPECT_EQ(qualcomm.read, skip.read);
    EXPECT_TRUE(qualcomm.declined); // too many bad blocks on socket index 2
    EXPECT_EQ(qualcomm.declined, skip.declined);
    EXPECT_EQ(qualcomm.reports, 1u);
    EXPECT_EQ(qualcomm.phys[0], (Phys{0, 0, 0, 0}));
    // Blocks 1 and 2 are bad on socket index 0, so logical block 1 moves to 3 there. The other
    // sockets have no bad block that low and keep 1.
    EXPECT_EQ(qualcomm.phys[1], (Phys{3, 1, 1, 1}));

    // Clearing the text first leaves only the destructor messages. Their order, from derived to
    // base, also pins the class chain.
    sim::clear_debug_text();
    Destroy();
    EXPECT_EQ(sim::debug_text(), "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

TEST(PartitionFeatureName, BuildsPrefixPartitionNumberAndField)
{
    struct Case {
        const char* prefix;
        uint32_t n;
        const char* field;
        const char* name;
    };
    // A null prefix drops the separating space too, and the largest 32-bit number must appear
    // unsigned with all ten digits.
    const Case cases[] = {
        {"QMP", 1, "Start", "QMP Partition 1 Start"},
        {"QMP", 16, "Length", "QMP Partition 16 Length"},
        {"MMP", 0, "End", "MMP Partition 0 End"},
        {"BBL", 3, "Maximum Num of BB Allowed", "BBL Partition 3 Maximum Num of BB Allowed"},
        {"", 7, "ID", "Partition 7 ID"},
        {nullptr, 4294967295u, "Start", "Partition 4294967295 Start"},
    };
    for (const Case& c : cases) {
        char buf[PartitionTable::kNameSize];
        EXPECT_EQ(PartitionTable::FeatureName(buf, sizeof buf, c.prefix, c.n, c.field), strlen(c.name));
        EXPECT_STREQ(buf, c.name);
    }
    // Cut short, never past the buffer.
    char small[8];
    // The filler shows any write beyond the 6 bytes that the call is told about, although the
    // array has 8.
    memset(small, 'x', sizeof small);
    // The result is the full length of "QMP Partition 1 Start", 21, not the length stored. Five
    // characters and the terminator fill the 6 bytes.
    EXPECT_EQ(PartitionTable::FeatureName(small, 6, "QMP", 1, "Start"), 21u);
    EXPECT_STREQ(small, "QMP P");
    EXPECT_EQ(small[6], 'x');

    // The table is built at compile time, which the static_assert relies on. Rows count from 0 but
    // partitions from 1, so row 9 names partition 10.
    static constexpr PartitionTable::NameTable<16> names{"QMP"};
    static_assert(names.start[0][0] == 'Q');
    EXPECT_STREQ(names.start[0], "QMP Partition 1 Start");
    EXPECT_STREQ(names.end[9], "QMP Partition 10 End");
    EXPECT_STREQ(names.length[15], "QMP Partition 16 Length");
    EXPECT_STREQ(PartitionTable::kQmpNames.length[15], "QMP Partition 16 Length");
}

// Partitions in ascending order, each one's fields in the order given, each
// partition checked before the next is read; every name required.
TEST_F(PartitionTableReader, ReadsEveryFieldOfEveryPartitionInOrder)
{
    // The reader needs a manager to query through; scheme 6 is built here without any partition
    // features being set.
    BadBlockMgr* s = Build(6, SmallDevice());
    ASSERT_NE(s, nullptr);
    for (uint32_t n = 0; n < 2; ++n) {
        host().SetFeature("SMP Partition " + std::to_string(n) + " Start", 10 * n);
        host().SetFeature("SMP Partition " + std::to_string(n) + " End", 10 * n + 9);
        host().SetFeature("SMP Partition " + std::to_string(n) + " Attribute", 0xA0 + n);
    }
    // The array length is also the capacity: the reader refuses more than two partitions with
    // these.
    uint32_t start[2] = {}, end[2] = {}, attribute[2] = {};
    std::vector<std::string> checked;
    // Taken after Build, so that only the reader's own queries are compared.
    const size_t before = host().FeatureQueries().size();
    // The callback reads end[k], so a partition's fields must be stored before it runs. The 77 and
    // the file name are the position that an error reports.
    PartitionTable::Read(*s, "SMP", 0, 2, {{"Start", start}, {"End", end}, {"Attribute", attribute}}, 77, "..\\Test",
                         [&](uint32_t k) { checked.push_back(std::to_string(k) + "@" + std::to_string(end[k])); });
    const std::vector<std::string> queries(host().FeatureQueries().begin() + before, host().FeatureQueries().end());
    EXPECT_EQ(queries, (std::vector<std::string>{"SMP Partition 0 Start", "SMP Partition 0 End",
                                                 "SMP Partition 0 Attribute", "SMP Partition 1 Start",
                                                 "SMP Partition 1 End", "SMP Partition 1 Attribute"}));
    EXPECT_EQ(checked, (std::vector<std::string>{"0@9", "1@19"}));
    EXPECT_EQ(start[1], 10u);
    EXPECT_EQ(attribute[1], 0xA1u);

    // A missing name ends the reading at once, naming itself.
    host().RemoveFeature("SMP Partition 1 End");
    checked.clear();
    // Partition 0 is read and checked in full; reading then stops at the End of partition 1, so
    // its check never runs.
    auto e = Raised([&] {
        PartitionTable::Read(*s, "SMP", 0, 2, {{"Start", start}, {"End", end}}, 77, "..\\Test",
                             [&](uint32_t k) { checked.push_back(std::to_string(k)); });
    });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->line, 77u);
    EXPECT_EQ(e->file, "..\\Test");
    EXPECT_EQ(e->message, "Missing parameter: SMP Partition 1 End");
    EXPECT_EQ(checked, std::vector<std::string>{"0"});

    // More partitions than the arrays hold: refused before any query.
    const size_t queried = host().FeatureQueries().size();
    e = Raised([&] { PartitionTable::Read(*s, "SMP", 0, 3, {{"Start", start}}, 78, "..\\Test"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Too many partitions: 3, at most 2");
    EXPECT_EQ(host().FeatureQueries().size(), queried);
}

// The limit is the block count itself: with 64 blocks an end of 64 passes, though the last block
// is 63, and 65 is the first refused. 0xFFFFFFFF passes as a special value, while 0xFFFFFFFE is
// refused like any other large end.
TEST_F(PartitionTableReader, RefusesAnEndBeyondTheDevice)
{
    BadBlockMgr* s = Build(6, SmallDevice());
    ASSERT_NE(s, nullptr);
    for (uint32_t end : {0u, 63u, 64u, 0xFFFFFFFFu})
        EXPECT_FALSE(Raised([&] { PartitionTable::EndCheck(*s, end, 5, "..\\Test"); })) << end;
    for (uint32_t end : {65u, 0xFFFFFFFEu}) {
        auto e = Raised([&] { PartitionTable::EndCheck(*s, end, 5, "..\\Test"); });
        ASSERT_TRUE(e) << end;
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, "Partition End Address exceeds device size.");
    }
}
