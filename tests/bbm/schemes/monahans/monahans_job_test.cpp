// Whole jobs with the Monahans family on four sockets with factory bad
// blocks: each relocation scheme on 32 blocks of 2048 + 64-byte pages built
// for the test (108 and 201 also on a 16-bit bus of 1024 + 32 words), with
// bad blocks in the data area, in the reserved area and exactly R on one
// socket; every logical block in its own block or its replacement, block
// 0's last page holding each socket's table, the image after it and the
// member's spare code, the unused reserved blocks erased. This device (128
// spare bytes) is refused; the skip scheme 192 runs on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "MonahansSpareCodes.h"
#include "frame/MTI_MT29RZ2B2DZZHHT_FBGA162.h"
#include "support/SchemeJobFixture.h"

namespace {

using namespace monahans_test;

constexpr uint32_t kBlocks = 32, kBadMax = 6, kReserved = 4;

// The spare code a member writes into the finished table page.
using SpareCode = std::function<void(Bytes& page, uint32_t main, bool bus16)>;

struct Member {
    uint32_t id;
    std::vector<std::pair<std::string, uint32_t>> features;
    SpareCode spare;
};

void PrintTo(const Member& m, std::ostream* os) { *os << m.id; }

std::vector<std::pair<std::string, uint32_t>> Mon(std::vector<std::pair<std::string, uint32_t>> more = {})
{
    more.insert(more.begin(), {{"MON: Number of Reserved blocks", kReserved}, {"Spare area", 4}});
    return more;
}

const SpareCode kEcc6 = [](Bytes& p, uint32_t m, bool b16) { PutSixByteCodes(p, m, false, b16 ? 2 : 1, b16); };
const SpareCode kAtmel = [](Bytes& p, uint32_t m, bool b16) { PutSixByteCodes(p, m, true, 1, b16); };
const SpareCode kInternal = [](Bytes& p, uint32_t m, bool) { PutInternalEccBytes(p, m); };

const Member kMembers[] = {
    {108, Mon(), kEcc6},
    {230, Mon(), kInternal},
    {233, Mon({{"OMAP ECC Block Cnt", 2}}), kEcc6},
    {248, Mon(), [](Bytes& p, uint32_t m, bool b16) { PutBootRomParity(p, m, b16, true); }},
    {286, Mon(), kEcc6},
    {201, Mon(), kAtmel},
    {225, {{"RBA area: Number of blocks", kReserved}},
     [](Bytes& p, uint32_t m, bool b16) { PutBootRomParity(p, m, b16, false); }},
};

class MonahansJob : public SchemeJobTest, public ::testing::WithParamInterface<Member> {
protected:
    void UseLargePages(bool bus16)
    {
        if (bus16) {
            UseBusWidth16();
            UsePages(1024, 32, 64);
        } else {
            UsePages(2048, 64, 64);
        }
        UseGeometry(kBlocks, kBadMax);
        ASSERT_EQ(PageBytes(), 2112u);
    }

    // Runs `m` with these bad blocks per socket index and checks every
    // device; the replacement rule from its definition: the n-th good block
    // counted down from `top` - 1 for the n-th bad block.
    void RunAndCheck(const Member& m, const std::set<uint32_t> (&bad)[4], bool bus16, uint32_t top = kBlocks)
    {
        for (int s = 0; s < 4; ++s)
            for (uint32_t b : bad[s])
                device(s).AddFactoryBadBlock(b);
        DirtyGoodBlocks();
        const Bytes image = MakeImage(m.id);
        sim::job::JobSpec spec = JobOf(m.id);
        spec.features = m.features;
        TraceProgram(spec);
        const sim::job::JobResult r = RunJobOf(spec, image);
        nand().EnableTrace(false);
        ExpectPassed(r);

        const uint32_t logical = std::min(device::alg_params.img_blocks, kBlocks - kReserved);
        const uint32_t main = 2048;
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE("socket index " + std::to_string(s));
            std::map<uint32_t, uint32_t> replacement;
            std::vector<std::pair<uint32_t, uint32_t>> entries;
            uint32_t n = 0;
            for (uint32_t b : bad[s]) {
                ++n;
                uint32_t r = top, good = 0;
                while (good < n)
                    good += !bad[s].count(--r);
                replacement[b] = r;
                entries.emplace_back(b, b >= top - kReserved ? 0xFFFF : r);
            }
            std::vector<uint32_t> phys(logical);
            for (uint32_t l = 0; l < logical; ++l) {
                phys[l] = bad[s].count(l) ? replacement[l] : l;
                ExpectImageBlock(s, phys[l], image, l);
            }
            // The table page: the table area, the image after it, the code.
            Bytes page = ImagePage(image, 0, PagesPerBlock() - 1);
            std::fill_n(page.begin(), 4 + 4 * kReserved, 0xFF);
            const auto put16 = [&](size_t at, uint32_t v) {
                page[at + (bus16 ? 1 : 0)] = static_cast<uint8_t>(v);
                page[at + (bus16 ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
            };
            put16(0, 'N' | 'R' << 8);
            put16(2, static_cast<uint32_t>(entries.size()));
            for (size_t k = 0; k < entries.size(); ++k) {
                put16(4 + 4 * k, entries[k].first);
                put16(6 + 4 * k, entries[k].second);
            }
            m.spare(page, main, bus16);
            ExpectPage(s, phys[0], PagesPerBlock() - 1, page);
            // Each logical block reads back from where it lies; block 0's
            // last page is the table page as programmed.
            Bytes read(image.size(), 0xFF);
            std::copy(image.begin() + std::ptrdiff_t(Blocks()) * BlockBytes(), image.end(),
                      read.begin() + std::ptrdiff_t(Blocks()) * BlockBytes());
            for (uint32_t l = 0; l < logical; ++l)
                for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                    const Bytes got = Expected(s, phys[l], p);
                    std::copy(got.begin(), got.end(), read.begin() + std::ptrdiff_t((size_t(l) * PagesPerBlock() + p) * PageBytes()));
                }
            ExpectJobRead(s, read);
            if (m.id == 230 || m.id == 233) {
                std::map<uint32_t, std::set<bool>> want;
                for (uint32_t l = 0; l < logical; ++l)
                    want[phys[l]] = {m.id == 230 || l >= 2};
                EXPECT_EQ(ProgramEccStates(s), want);
            }
        }
        ExpectOtpPages(image);
        ExpectDevices();
    }
};

// Socket index 0 without bad blocks; 1 with two in the data area; 2 with one
// in the data area and the device's last block; 3 with exactly R = 4, two
// of them in the reserved area.
const std::set<uint32_t> kBad[4] = {{}, {3, 20}, {10, 31}, {2, 5, 29, 30}};

} // namespace

TEST_P(MonahansJob, TablesReplacementsAndSpareCodeOnEverySocket)
{
    UseLargePages(false);
    RunAndCheck(GetParam(), kBad, false);
}

INSTANTIATE_TEST_SUITE_P(Members, MonahansJob, ::testing::ValuesIn(kMembers),
                         [](const auto& info) { return std::to_string(info.param.id); });

TEST_F(MonahansJob, SixteenBitBus)
{
    for (const Member& m : {kMembers[0], kMembers[5]}) {
        SCOPED_TRACE(m.id);
        ClearExpectations();
        UseLargePages(true);
        RunAndCheck(m, kBad, true);
    }
}

// N = 24 puts the replacements below the deselected range (28 to 31): with
// an image of 20 blocks the tables stand; with the whole device's image, the
// sockets whose replacements the job also programs are rejected and taken
// out, and the others hold the image.
TEST_F(MonahansJob, ReplacementsBelowTheDeselectedRange)
{
    UseLargePages(false);
    device::alg_params.img_blocks = 20;
    Member m = kMembers[0];
    m.features.emplace_back("MON: Next Block of Reserved Area", 24);
    const std::set<uint32_t> bad[4] = {{}, {3, 20}, {10}, {}};
    RunAndCheck(m, bad, false, 24);

    ClearExpectations();
    UseLargePages(false);
    device(2).AddFactoryBadBlock(10);
    DirtyGoodBlocks();
    KeepSocket(2);
    const Bytes image = MakeImage(7);
    sim::job::JobSpec spec = JobOf(108);
    spec.features = m.features;
    const sim::job::JobResult r = RunJobOf(spec, image);
    const sim::job::OperationResult* up = r.Find(sim::job::Operation::PowerUp);
    ASSERT_NE(up, nullptr);
    ASSERT_EQ(up->reports.size(), 1u) << Describe(r);
    EXPECT_EQ(up->reports[0].socket_mask, 0x4);
    EXPECT_EQ(std::count_if(r.event_log.begin(), r.event_log.end(),
                            [](const std::string& line) {
                                return line.find("Replacement block 23 of bad block 10 on DUT2 is a block of the image") !=
                                       std::string::npos;
                            }),
              1);
    for (int s : {0, 1, 3}) {
        for (uint32_t l = 0; l < kBlocks - kReserved; ++l)
            ExpectImageBlock(s, l, image, l);
        Bytes page = ImagePage(image, 0, PagesPerBlock() - 1);
        std::fill_n(page.begin(), 4 + 4 * kReserved, 0xFF);
        page[0] = 'N', page[1] = 'R', page[2] = 0, page[3] = 0;
        kEcc6(page, 2048, false);
        ExpectPage(s, 0, PagesPerBlock() - 1, page);
    }
    ExpectOtpPages(image, {0, 1, 3});
    ExpectDevices();
}

TEST_F(MonahansJob, ThisDeviceIsRefusedByEveryTableScheme)
{
    UseGeometry(8, 2);
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.id);
        sim::job::JobSpec spec = JobOf(m.id);
        spec.features = m.features;
        const sim::job::JobResult r = RunJobOf(spec, MakeImage(1));
        ExpectRefusedAtInitialize(r, "Only Large page devices supportted by this BBM now");
        const unsigned line = m.id == 108 || m.id == 225 ? 168 : m.id == 230 || m.id == 286 ? 169
                              : m.id == 233                ? 179
                              : m.id == 248                ? 183
                                                           : 170;
        EXPECT_EQ(r.Find(sim::job::Operation::Initialize)->exception.line, line);
    }
}

// 192 on this device: consecutive bad blocks skipped, the image on the skip
// placement, the blocks past it erased.
TEST_F(MonahansJob, SkipWithMonahansEccPlacesTheImageOnTheSkipLayout)
{
    UseGeometry(16, 3);
    FactoryBad(1, {3, 4});
    FactoryBad(2, {7, 8, 9});
    FactoryBad(3, {15});
    DirtyGoodBlocks();
    const Bytes image = MakeImage(192);
    const sim::job::JobResult r = RunJobOf(JobOf(192), image);
    ExpectPassed(r);
    for (int s = 0; s < 4; ++s)
        for (uint32_t l = 0; l < 13; ++l)
            ExpectImageBlock(s, SkipPhysical(s, l), image, l);
    ExpectOtpPages(image);
    ExpectDevices();
    ExpectJobRead(image, 13);
}
