// "Multi bad block scheme multi partition style" (243): bad blocks left out
// in place, pairs left out in place, bad blocks skipped, by partition range;
// the pages withheld per socket, the job list, what it refuses, and a job
// through the job command on four sockets.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "CommandJob.h"
#include "support/PartitionFixture.h"
#include "support/SchemeChecks.h"

namespace {

using Phys = std::array<unsigned long, 4>;

struct MbbsPartition {
    uint32_t start, length, size;
};

std::string MbbsName(uint32_t n, const char* field)
{
    return "ALG_MBBS: Partition " + std::to_string(n) + " " + field;
}

class Mbbs : public PartitionSchemeTest {
protected:
    void SetMbbs(const std::vector<MbbsPartition>& parts)
    {
        for (uint32_t n = 0; n < parts.size(); ++n) {
            host().SetFeature(MbbsName(n, "Start"), parts[n].start);
            host().SetFeature(MbbsName(n, "Length"), parts[n].length);
            host().SetFeature(MbbsName(n, "Size"), parts[n].size);
        }
    }
    // Whether socket index s gets data for page 0 of logical block `blk`.
    bool Written(unsigned long blk, int s) { return !PageFor(blk, 0, s).bytes.empty(); }
    bool Logged(const std::string& line) { return !LinesWith(host().EventLog(), line).empty(); }
};

} // namespace

// The default split: partition 0 keeps bad blocks in place (bad 5 leaves
// logical 5 unwritten on its socket, 6 stays at 6), partition 1 goes in
// pairs (bad 101 leaves 100 and 101 unwritten), partitions 2 on skip. Only
// the socket with the bad block loses the pages.
TEST_F(Mbbs, LeavesOutInPlaceByPairsOrSkipsByPartition)
{
    SetMbbs({{0, 90, 100}, {100, 80, 100}, {200, 10, 100}});
    ASSERT_NE(Build(243), nullptr);
    EXPECT_EQ(scheme()->HasSpecialBBmark(), 1);
    EXPECT_EQ(scheme()->BBMDisturbBlankCheck(), 1);
    EXPECT_EQ(Deselected(), Concat({Range(90, 99), Range(180, 199), Range(210, 2047)}));
    EXPECT_FALSE(ReportScan({{{}, {5}, {101}, {200, 203}}}));
    EXPECT_TRUE(host().MisCompares().empty());

    EXPECT_EQ(Translate(5), (Phys{5, 5, 5, 5}));
    EXPECT_EQ(Translate(6), (Phys{6, 6, 6, 6}));
    EXPECT_FALSE(Written(5, 1));
    EXPECT_TRUE(Written(5, 0));
    EXPECT_EQ(PageFor(5, 0, 0).mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_TRUE(Written(6, 1));

    EXPECT_EQ(Translate(100), (Phys{100, 100, 100, 100}));
    for (unsigned long l : {100ul, 101ul}) {
        EXPECT_FALSE(Written(l, 2)) << l;
        EXPECT_TRUE(Written(l, 3)) << l;
    }
    EXPECT_TRUE(Written(102, 2));

    EXPECT_EQ(Translate(200), (Phys{200, 200, 200, 201}));
    EXPECT_EQ(Translate(202), (Phys{202, 202, 202, 204}));
    EXPECT_TRUE(Written(200, 3));
    EXPECT_EQ(PageFor(300, 0, 0).mode, BadBlockMgr::DATA_MODE_PER_SOCKET); // no partition: no data
}

// A pair range of odd size: its last block has no partner and stands alone.
// Unused partitions inside the first two ranges are passed over.
TEST_F(Mbbs, AnOddPairRangeEndsWithABlockOfItsOwn)
{
    SetMbbs({{0, 4, 5}, {5, 5, 5}});
    host().SetFeature("ALG_MBBS: BBS 0 partition", 0);
    host().SetFeature("ALG_MBBS: BBS 1 partition", 5);
    ASSERT_NE(Build(243), nullptr);
    EXPECT_FALSE(ReportScan({{{9}, {8}, {}, {}}}));
    EXPECT_FALSE(Written(9, 0));
    EXPECT_TRUE(Written(8, 0));
    EXPECT_FALSE(Written(7, 1));
    EXPECT_FALSE(Written(8, 1));
    EXPECT_TRUE(Written(9, 1));
    EXPECT_TRUE(host().MisCompares().empty());
}

// A range partition with no usable block or pair, and a skipped one with
// more bad blocks than Size - Length, fail the socket; a refusal stops the
// job.
TEST_F(Mbbs, FailsSocketsShortOfBlocks)
{
    SetMbbs({{10, 1, 2}, {12, 2, 2}, {14, 4, 6}});
    ASSERT_NE(Build(243), nullptr);
    EXPECT_FALSE(ReportScan({{{10, 11}, {13}, {15, 16, 17}, {}}}));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x1, 0x2, 0x4}));
    EXPECT_TRUE(Logged("Not enough blocks in partition 0 on SKT 4 \n"));
    EXPECT_TRUE(Logged("Not enough blocks in partition 1 on SKT 3 \n"));
    EXPECT_TRUE(Logged("Not enough blocks in partition 2 on SKT 2 \n"));
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{{}, {13}, {}, {}}}));
}

TEST_F(Mbbs, RefusesPartitionsAndSplitsItCannotServe)
{
    struct Case {
        const char* name;
        std::vector<MbbsPartition> parts;
        std::vector<std::pair<const char*, uint32_t>> features;
        std::string message;
    };
    const Case cases[] = {
        {"End at the device's end", {{0, 10, 2049}}, {}, "Partition End Address exceeds device size."},
        {"Size below Length", {{0, 10, 9}}, {}, "Partition size too small for data."},
        {"partition 1 over partition 0", {{0, 10, 20}, {19, 10, 20}}, {}, "Partition overlap."},
        {"a used partition after an unused one", {{0, 10, 20}, {~0u, ~0u, ~0u}, {40, 10, 20}}, {},
         "Partition overlap."},
        {"a split past the table", {{0, 10, 20}}, {{"ALG_MBBS: BBS 1 partition", 16}},
         "\"ALG_MBBS: BBS 1 partition\" of 16 names no partition (0 to 15)"},
        {"the splits out of order", {{0, 10, 20}}, {{"ALG_MBBS: BBS 0 partition", 3}, {"ALG_MBBS: BBS 1 partition", 2}},
         "\"ALG_MBBS: BBS 0 partition\" (3) lies behind \"ALG_MBBS: BBS 1 partition\" (2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t n = 0; n < 16; ++n)
            for (const char* f : {"Start", "Length", "Size"})
                host().RemoveFeature(MbbsName(n, f));
        host().RemoveFeature("ALG_MBBS: BBS 0 partition");
        host().RemoveFeature("ALG_MBBS: BBS 1 partition");
        SetMbbs(c.parts);
        for (const auto& [name, value] : c.features)
            host().SetFeature(name, value);
        const auto e = Raised([&] { Build(243); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, c.message);
        Destroy();
    }
}

// Four sockets of 32 blocks: partition 0 = 0-7 with 6 of data (left out in
// place), 1 = 8-15 with 6 (pairs), 2 = 16-29 with 10 (skipped). Socket 2
// has block 5 bad, socket 3 block 9 (pair 8-9), socket 4 block 17. Pages
// are left out only on the socket with the bad block.
TEST(MbbsJobCommand, EachBranchLeavesOutOrSkipsOnlyOnItsSocket)
{
    TempDir dir;
    const std::vector<uint8_t> image = CommandJobImage(32);
    std::string features;
    const std::vector<MbbsPartition> parts = {{0, 6, 8}, {8, 6, 8}, {16, 10, 14}};
    for (uint32_t n = 0; n < parts.size(); ++n)
        features += MbbsName(n, "Start") + "=" + std::to_string(parts[n].start) + "\n" + MbbsName(n, "Length") + "=" +
                    std::to_string(parts[n].length) + "\n" + MbbsName(n, "Size") + "=" +
                    std::to_string(parts[n].size) + "\n";
    const CommandDumps d =
        RunCommand(dir, 243, features, image, {"--blocks", "32", "--bad", "2:5", "--bad", "3:9", "--bad", "4:17"});
    ASSERT_EQ(d.outcome.status, 0) << d.outcome.out << d.outcome.err;
    const std::array<std::set<uint32_t>, 5> bad = {{{}, {}, {5}, {9}, {17}}};
    for (int socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const auto& dump = d.dump[size_t(socket)];
        const auto& b = bad[size_t(socket)];
        const bool pair_broken = b.count(8) || b.count(9);
        for (uint32_t l : {0u, 1u, 2u, 3u, 4u, 5u, 8u, 9u, 10u, 11u, 12u, 13u}) {
            const bool left_out = b.count(l) || (pair_broken && (l == 8 || l == 9));
            if (left_out && !b.count(l)) {
                EXPECT_TRUE(CommandBlockBlank(dump, l)) << "left-out block " << l;
            } else if (!left_out) {
                EXPECT_TRUE(DumpBlockIs(dump, l, image, l)) << "logical block " << l;
            }
        }
        uint32_t at = 16;
        for (uint32_t l = 16; l < 26; ++l, ++at) {
            while (b.count(at))
                ++at;
            EXPECT_TRUE(DumpBlockIs(dump, at, image, l)) << "logical block " << l << " on " << at;
        }
    }
}
