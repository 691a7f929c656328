// Whole jobs with the zone skip schemes 21 and 54 on four sockets of the
// device's full 2048 blocks: logical blocks around the zone border and at the
// end of the range, each socket skipping only the bad blocks of the zone, a
// socket the zone rules reject left out of the job untouched. The host
// selects only the blocks of three runs (as a partial job), so that the job
// stays short.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/PageWindow.h"
#include "support/SchemeChecks.h"
#include "support/SchemeJobFixture.h"
#include "support/TestData.h"

namespace {

class ZoneJob : public SchemeJobTest {
protected:
    static constexpr uint32_t kBlocks = 2048, kBadMax = 40;

    // Page p of image block l: different from every other page, with a good
    // mark on page 0.
    Bytes ImagePageOf(uint32_t l, uint32_t p)
    {
        const uint32_t n = l * PagesPerBlock() + p;
        Bytes bytes = TestPattern(PageBytes(), static_cast<uint8_t>(n * 7));
        for (int k = 0; k < 4; ++k)
            bytes[static_cast<size_t>(k)] = static_cast<uint8_t>(n >> (8 * k));
        if (p == 0)
            bytes[2048] = 0xFF;
        return bytes;
    }
    Bytes RunBytes(uint32_t first, uint32_t count)
    {
        Bytes bytes;
        for (uint32_t l = first; l < first + count; ++l)
            for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                const Bytes page = ImagePageOf(l, p);
                bytes.insert(bytes.end(), page.begin(), page.end());
            }
        return bytes;
    }
    ImagePageInfo RunWindow(Bytes& bytes, uint32_t first, uint32_t count)
    {
        ImagePageInfo w = PageWindow(bytes, uint64_t{first} * BlockBytes());
        w.first_blk = first;
        w.num_blks = count;
        return w;
    }
    // The zone translation: the candidate block of logical l, then the
    // bad blocks from the zone's first block on skipped.
    uint32_t ZonePhysical(uint32_t id, const std::set<uint32_t>& bad, uint32_t l) const
    {
        uint32_t zone, candidate;
        if (id == 21) {
            zone = l == 0 ? 0 : (l - 1) / 1000;
            candidate = zone == 0 ? l : l + 24 * zone - 1;
        } else {
            zone = l / 1000;
            candidate = zone == 0 ? l : l + 24 * zone;
        }
        uint32_t b = zone * 1024;
        for (uint32_t good = 0;; ++b)
            if (!bad.count(b) && good++ == candidate - zone * 1024)
                return b;
    }
};

struct ZoneCase {
    uint32_t id;
    uint32_t logical; // NumBlocksProgGet
    std::vector<int> rejected;
    std::vector<std::string> lines;
};

void PrintTo(const ZoneCase& c, std::ostream* os) { *os << c.id; }

class ZoneSchemeJob : public ZoneJob, public ::testing::WithParamInterface<ZoneCase> {};

} // namespace

// Socket index 0 without bad blocks; index 1 with bad blocks 5, 1024 and
// 1030; index 2 with 23 in zone 0; index 3 with 25 in zone 0. Scheme 21
// rejects more than 22 in a zone; scheme 54 has no limit but rejects a
// socket whose zone 0 runs into zone 1.
TEST_P(ZoneSchemeJob, EachZoneSkipsOnlyItsOwnBadBlocks)
{
    const ZoneCase& c = GetParam();
    const std::vector<uint32_t> bad2 = BlockRun(100, 23, 40), bad3 = BlockRun(50, 25, 30);
    UseGeometry(kBlocks, kBadMax);
    const std::set<uint32_t> bad[4] = {{}, {5, 1024, 1030}, {bad2.begin(), bad2.end()}, {bad3.begin(), bad3.end()}};
    for (int s = 1; s < 4; ++s)
        for (uint32_t b : bad[s])
            device(s).AddFactoryBadBlock(b);
    DirtyGoodBlocks();
    const std::vector<std::pair<uint32_t, uint32_t>> runs = {{0, 4}, {994, 14}, {c.logical - 3, 3}};
    const std::vector<std::pair<uint32_t, uint32_t>> checked = {{0, 8}, {990, 1060}, {2010, 2048}};
    for (int s : c.rejected)
        for (const auto& [first, end] : checked)
            for (uint32_t b = first; b < end; ++b)
                KeepBlock(s, b);

    host().SetFeature("Bad block handling type", c.id);
    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptSwitchOff);
    host().SelectAll(1, false);
    for (const auto& [first, count] : runs)
        for (uint32_t l = first; l < first + count; ++l)
            host().SetSelected(1, l, true);
    StartJob();
    EXPECT_EQ(engine()->Scheme()->NumBlocksProgGet(), c.logical);
    for (const std::string& line : c.lines)
        EXPECT_TRUE(Logged(line)) << line;
    std::vector<uint8_t> masks;
    for (int s : c.rejected)
        masks.push_back(static_cast<uint8_t>(1u << s));
    EXPECT_EQ(RejectionMasks(host()), masks);
    const size_t reports = host().MisCompares().size();

    EXPECT_EQ(Result(driver().Erase()), 0);
    EXPECT_EQ(Result(driver().BlankCheck()), 0);
    for (const auto& [first, count] : runs) {
        Bytes bytes = RunBytes(first, count);
        ImagePageInfo w = RunWindow(bytes, first, count);
        EXPECT_EQ(Result(driver().Program(w)), 0);
        EXPECT_EQ(Result(driver().Verify(w)), 0);
    }
    EXPECT_EQ(host().MisCompares().size(), reports);
    for (int s = 0; s < 4; ++s) {
        if (std::count(c.rejected.begin(), c.rejected.end(), s))
            continue;
        SCOPED_TRACE("socket index " + std::to_string(s));
        for (const auto& [first, count] : runs) {
            Bytes read(size_t(count) * BlockBytes(), 0x00);
            ImagePageInfo w = RunWindow(read, first, count);
            SelectReadSocket(s);
            EXPECT_EQ(Result(driver().Read(w)), 0);
            EXPECT_TRUE(read == RunBytes(first, count)) << "logical " << first << " to " << first + count - 1;
            for (uint32_t l = first; l < first + count; ++l)
                for (uint32_t p = 0; p < PagesPerBlock(); ++p)
                    ExpectPage(s, ZonePhysical(c.id, bad[s], l), p, ImagePageOf(l, p));
        }
    }
    Finish();
    for (const auto& [first, end] : checked)
        ExpectBlocks(first, end);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, ZoneSchemeJob,
    ::testing::Values(ZoneCase{21, 2001, {2, 3},
                               {"Too many bad blocks in DUT3 (Zone 0: 23 blks)",
                                "Too many bad blocks in DUT4 (Zone 0: 25 blks)"}},
                      ZoneCase{54, 2000, {3},
                               {"Not enough good blocks in Zone 0 on Skt1: logical block 999 falls on block 1024 of "
                                "the next zone"}}),
    [](const ::testing::TestParamInfo<ZoneCase>& info) { return std::to_string(info.param.id); });
