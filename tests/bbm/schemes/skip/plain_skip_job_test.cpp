// Whole jobs of the module with the schemes that place the image as "Skip
// Bad Blocks" does, on four simulated sockets with factory bad blocks of
// their own: erase, blank check, program, verify and read, then what each
// device holds, byte for byte, and what the host was told.
#include <gtest/gtest.h>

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
    // One job of scheme `id` over the whole image; what it left.
    Outcome Job(uint32_t id, const Bytes& image)
    {
        SetUpDevices();
        host().ClearEventLog();
        host().SetFeature("Bad block handling type", id);
        StartJob();
        RunJob(image);
        Outcome o = Record(image.size());
        Finish();
        o.log = host().EventLog();
        return o;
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
    ExpectDevices();
    ExpectOtpPages(image);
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
