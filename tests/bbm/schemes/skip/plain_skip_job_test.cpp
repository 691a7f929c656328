// Whole jobs of the module with the schemes that place the image as "Skip
// Bad Blocks" does, on four simulated sockets with factory bad blocks of
// their own: erase, blank check, program, verify and read, then what each
// device holds, byte for byte, and what the host was told.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/SchemeJobFixture.h"

namespace {

struct Alias {
    uint32_t id;
    const char* name;
};

void PrintTo(const Alias& a, std::ostream* os) { *os << a.id; }

// Every good block dirty before the job; socket index 0 without bad blocks,
// the others with one inside the range (two on index 2, one of them past it).
class PlainSkipJob : public SchemeJobTest {
protected:
    static constexpr uint32_t kBlocks = 8, kBadMax = 2, kLogical = kBlocks - kBadMax;

    void SetUpDevices()
    {
        UseGeometry(kBlocks, kBadMax);
        FactoryBad(1, {2});
        FactoryBad(2, {4, 7});
        FactoryBad(3, {1});
        DirtyGoodBlocks();
    }
    // One job of scheme `id` through the job layer; what it left.
    Outcome Job(uint32_t id, const Bytes& image)
    {
        SetUpDevices();
        const sim::job::JobResult r = RunJobOf(JobOf(id), image);
        ExpectPassed(r);
        return Record(r);
    }
    // Logical block l on the l-th good block of every socket.
    void ExpectSkipPlacement(const Bytes& image, uint32_t logical)
    {
        for (int s = 0; s < 4; ++s)
            for (uint32_t l = 0; l < logical; ++l)
                ExpectImageBlock(s, SkipPhysical(s, l), image, l);
    }
};

class AliasJob : public PlainSkipJob, public ::testing::WithParamInterface<Alias> {};

} // namespace

// The registration-only entries and the classes that add nothing to the
// skip: the same devices, reads, reports and event log as ID 1, but for the
// scheme's name.
TEST_P(AliasJob, LeavesWhatSkipBadBlocksLeaves)
{
    const Alias alias = GetParam();
    const Bytes image = [this, &alias] {
        UseGeometry(kBlocks, kBadMax);
        return MakeImage(alias.id);
    }();
    const Outcome skip = Job(1, image);
    ExpectSkipPlacement(image, kLogical);
    ExpectOtpPages(image);
    ExpectDevices();
    ExpectJobRead(image, kLogical);
    const Outcome other = Job(alias.id, image);
    ExpectDevices();

    EXPECT_TRUE(other.devices == skip.devices);
    EXPECT_TRUE(other.reads == skip.reads);
    EXPECT_EQ(other.reports, skip.reports);
    ASSERT_EQ(other.log.size(), skip.log.size());
    for (size_t i = 0; i < skip.log.size(); ++i) {
        if (skip.log[i] == "Bad blocking scheme = Skip Bad Blocks")
            EXPECT_EQ(other.log[i], std::string("Bad blocking scheme = ") + alias.name);
        else
            EXPECT_EQ(other.log[i], skip.log[i]) << "line " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, AliasJob,
                         ::testing::Values(Alias{23, "Thales Navigation Skip"},
                                           Alias{181, "Skip with Atmel BBM Largepage"},
                                           Alias{251, "Skip BCH24-EC"}, Alias{278, "Skip With 3 ByteECC"},
                                           Alias{299, "Skip Bad Blocks with ECC"},
                                           Alias{315, "Skip BB With Hamming Ecc"},
                                           Alias{322, "Skip BB With BBT With BCH4 Ecc"},
                                           Alias{329, "Skip SG BCH4 32B Spare"}),
                         [](const ::testing::TestParamInfo<Alias>& info) { return std::to_string(info.param.id); });

// 242 programs one block more than "Skip Bad Blocks": seven logical blocks
// of eight with two bad blocks allowed, each socket holding at most one.
TEST_F(PlainSkipJob, ReedSolomonNameProgramsOneBlockMore)
{
    UseGeometry(kBlocks, kBadMax);
    FactoryBad(1, {2});
    FactoryBad(2, {6});
    FactoryBad(3, {7});
    DirtyGoodBlocks();
    const Bytes image = MakeImage(242);
    const sim::job::JobResult r = RunJobOf(JobOf(242), image);
    ExpectPassed(r);
    EXPECT_TRUE(std::count(r.event_log.begin(), r.event_log.end(), "Bad blocking scheme = Skip With ReedSolomonECC"));
    ExpectSkipPlacement(image, kLogical + 1);
    ExpectOtpPages(image);
    ExpectDevices();
    ExpectJobRead(image, kLogical + 1);
}

// With as many bad blocks as allowed on one socket, the extra logical block
// has no block on it: the blank check, the first pass over the range, stops
// there with the translation's code 40 and the job ends before anything is
// programmed.
TEST_F(PlainSkipJob, ReedSolomonNameStopsWhereTheExtraBlockLeavesTheDevice)
{
    UseGeometry(kBlocks, kBadMax);
    FactoryBad(2, {1, 4});
    DirtyGoodBlocks();
    const sim::job::JobResult r = RunJobOf(JobOf(242), MakeImage(2));
    const sim::job::OperationResult* blank = r.Find(sim::job::Operation::BlankCheck);
    ASSERT_NE(blank, nullptr);
    ASSERT_TRUE(blank->raised) << Describe(r);
    EXPECT_EQ(blank->exception.code, 40u);
    for (int socket = 1; socket <= 4; ++socket) {
        EXPECT_EQ(r.Cell(sim::job::Operation::Erase, socket), sim::job::Outcome::Pass);
        EXPECT_EQ(r.Cell(sim::job::Operation::BlankCheck, socket), sim::job::Outcome::Fail);
    }
    EXPECT_FALSE(r.Find(sim::job::Operation::Program)->ran);
    ExpectDevices(); // erased, nothing programmed
}

// 228 and 254 keep logical block 0 on block 0 and judge the lists with
// checks of their own: a bad block 0 rejects the socket under 228 and
// passes under 254, whose erase goes block by block through the scheme
// (the socket then fails the erase of its bad block 0, and blocks past the
// range stay as they were); a bad block in the required good area rejects
// the socket under both. Rejected sockets leave the job untouched.
TEST_F(PlainSkipJob, BlockZeroSchemesKeepLogicalZeroOnBlockZero)
{
    for (uint32_t id : {228u, 254u}) {
        SCOPED_TRACE(id);
        ClearExpectations();
        const bool by_scheme_erase = id == 254;
        UseGeometry(kBlocks, kBadMax);
        FactoryBad(1, {0});
        FactoryBad(2, {5});
        FactoryBad(3, {3});
        DirtyGoodBlocks();
        for (int s : {1, 3})
            KeepSocket(s);
        for (int s : {0, 2})
            for (uint32_t b = 6; b < kBlocks && by_scheme_erase; ++b)
                if (b != SkipPhysical(s, kLogical - 1))
                    KeepBlock(s, b); // past the range: not erased
        const Bytes image = MakeImage(id);
        sim::job::JobSpec spec = JobOf(id);
        spec.features = {{"Required good block area: Start block", 2},
                         {"Required good block area: Number of blocks", 2}};
        const sim::job::JobResult r = RunJobOf(spec, image);

        EXPECT_EQ(r.Cell(sim::job::Operation::PowerUp, 1), sim::job::Outcome::Fail) << Describe(r);
        EXPECT_TRUE(std::count(r.event_log.begin(), r.event_log.end(), "Bad block in Required good block area on Skt1"));
        const sim::job::OperationResult* up = r.Find(sim::job::Operation::PowerUp);
        ASSERT_NE(up, nullptr);
        std::vector<uint8_t> rejected;
        for (const auto& m : up->reports) {
            EXPECT_EQ(m.op, AlgorithmTypes::READ);
            EXPECT_EQ(m.address, 0u);
            EXPECT_EQ(m.data, 1u);
            rejected.push_back(m.socket_mask);
        }
        const bool block0_line =
            std::count(r.event_log.begin(), r.event_log.end(), "Block 0 is bad on Skt3") != 0;
        EXPECT_EQ(block0_line, !by_scheme_erase);
        if (by_scheme_erase) {
            EXPECT_EQ(rejected, (std::vector<uint8_t>{0x8}));
            EXPECT_EQ(r.Cell(sim::job::Operation::Erase, 3), sim::job::Outcome::Fail);
            const sim::job::OperationResult* erase = r.Find(sim::job::Operation::Erase);
            ASSERT_NE(erase, nullptr);
            ASSERT_EQ(erase->reports.size(), 1u);
            EXPECT_EQ(erase->reports[0].op, AlgorithmTypes::ERASE);
            EXPECT_EQ(erase->reports[0].socket_mask, 0x2);
            EXPECT_EQ(erase->reports[0].address, 0u);
        } else {
            EXPECT_EQ(rejected, (std::vector<uint8_t>{0x2, 0x8}));
            EXPECT_EQ(r.Cell(sim::job::Operation::PowerUp, 3), sim::job::Outcome::Fail);
        }
        for (int socket : {2, 4})
            for (auto op : {sim::job::Operation::Erase, sim::job::Operation::BlankCheck, sim::job::Operation::Program,
                            sim::job::Operation::Verify, sim::job::Operation::Read})
                EXPECT_EQ(r.Cell(op, socket), sim::job::Outcome::Pass) << socket << " " << Describe(r);

        for (int s : {0, 2})
            for (uint32_t l = 0; l < kLogical; ++l)
                ExpectImageBlock(s, SkipPhysical(s, l), image, l);
        ExpectOtpPages(image, {0, 2});
        ExpectDevices();
        ExpectJobRead(image, kLogical, {0, 2});
    }
}
