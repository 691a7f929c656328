// "Palm MultiPartition" (93): the reserves left out of the job, the
// translation worked out per call in each of the three partitions and what
// lands on each device, the shared reserve block, the socket checks and the
// settings refused at Initialize.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "platform/kernel/SimKernel.h"
#include "support/PlacementCheck.h"
#include "support/RandomBytes.h"
#include "support/SchemeDeviceWalk.h"
#include "support/PartitionFixture.h"
#include "support/SchemeChecks.h"

namespace {

using Phys = std::array<unsigned long, 4>;

const char* const kBootMaxBB = "PMP: BootCode Parition MaxBB";
const char* const kTokensMaxBB = "PMP: Tokens Parition MaxBB";
const char* const kTokensStart = "PMP: Tokens Parition Physical Block starts";
const char* const kOsStart = "PMP: OS Image Parition Physical Block starts";

class PalmScheme : public PartitionSchemeTest {
protected:
    void SetPartitions(uint32_t boot_max, uint32_t tokens_start, uint32_t tokens_max, uint32_t os_start)
    {
        host().SetFeature(kBootMaxBB, boot_max);
        host().SetFeature(kTokensMaxBB, tokens_max);
        host().SetFeature(kTokensStart, tokens_start);
        host().SetFeature(kOsStart, os_start);
    }
};

} // namespace

// Boot-code reserve 4, tokens from block 100 with a reserve of 10, OS image
// from block 500, on the device's 2048 blocks with at most 40 bad.
TEST_F(PalmScheme, SkipsBadBlocksInsideEachPartitionAndKeepsTheStartsFixed)
{
    SetPartitions(4, 100, 10, 500);
    sim::clear_debug_text();
    BadBlockMgr* s = Build(93, SmallPageGeometry());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(host().EventLog().front(), "Bad blocking scheme = Palm MultiPartition");
    EXPECT_NE(sim::debug_text().find("BBMgr_PalmMP: contruct\n"), std::string::npos);
    EXPECT_NE(sim::debug_text().find("BBMgr_PalmMP::Initialize ()\nBCPMAXBB=#4, TPMAXBB=#10,TPBS=#100,OPBS=#500\n"),
              std::string::npos);

    std::vector<uint32_t> reserves = BlockRun(96, 4);
    for (uint32_t b : BlockRun(490, 10))
        reserves.push_back(b);
    EXPECT_EQ(Deselected(), reserves);
    std::vector<uint32_t> sets;
    for (const sim::SectorSelRecord& r : host().SectorSets()) {
        EXPECT_EQ(r.list, 1);
        EXPECT_EQ(r.selected, 0);
        sets.push_back(r.sector);
    }
    EXPECT_EQ(sets, reserves); // ascending
    ASSERT_EQ(host().SectorCommits().size(), 1u);
    EXPECT_EQ(host().SectorCommits()[0].sets_before, 14u);
    EXPECT_EQ(s->NumBlocksProgGet(), 2048u - 40 + 10 + 4);
    EXPECT_EQ(s->NumBlocksReadGet(), 2022u);

    // Socket index 0: 5, 6 in the boot code; 1: the tokens start itself,
    // counted against the boot code; 2: a run in the tokens and one in the
    // OS image; 3: the last block.
    const SocketBadBlocks bad = {{{5, 6}, {100}, {200, 201, 202, 1000, 1001}, {2047}}};
    ASSERT_FALSE(ReportScan(bad));
    EXPECT_TRUE(host().MisCompares().empty());
    const struct {
        unsigned long logical;
        Phys phys;
    } cases[] = {
        {4, {4, 4, 4, 4}},           {5, {7, 5, 5, 5}},           {7, {9, 7, 7, 7}},
        {95, {97, 95, 95, 95}},      {100, {100, 101, 100, 100}}, {199, {199, 200, 199, 199}},
        {200, {200, 201, 203, 200}}, {489, {489, 490, 492, 489}}, {500, {500, 500, 500, 500}},
        {1000, {1000, 1000, 1002, 1000}}, {2021, {2021, 2021, 2023, 2021}},
        // Every reserve block: the highest block good on all four sockets.
        {96, {2046, 2046, 2046, 2046}}, {97, {2046, 2046, 2046, 2046}}, {499, {2046, 2046, 2046, 2046}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Translate(c.logical), c.phys) << "logical " << c.logical;

    host().SetImage(RandomBytes(2048 * 2 * 528, 93));
    SocketDevices dev(*s);
    EXPECT_EQ(ProgramWalk(*s, host(), dev, bad), std::vector<std::string>{});
    EXPECT_EQ(PlacementProblems(*s, host(), dev), std::vector<std::string>{});
    EXPECT_TRUE(dev.BlockEquals(0, 9, host().Image(), 7));
    EXPECT_TRUE(dev.BlockEquals(1, 101, host().Image(), 100));
    EXPECT_TRUE(dev.BlockEquals(2, 1002, host().Image(), 1000));
    EXPECT_TRUE(dev.BlockErased(0, 5));
    EXPECT_TRUE(dev.BlockErased(2, 2046)); // the reserve blocks are never written

    // A read gives each partition's data back in logical order.
    std::array<std::vector<uint8_t>, 4> read;
    EXPECT_EQ(ReadWalk(*s, host(), dev, read), std::vector<std::string>{});
    for (int k = 0; k < 4; ++k)
        for (uint32_t logical : {0u, 7u, 95u, 100u, 489u, 500u, 1000u, 2021u})
            EXPECT_TRUE(std::equal(read[k].begin() + logical * dev.block_bytes,
                                   read[k].begin() + (logical + 1) * dev.block_bytes,
                                   host().Image().begin() + logical * dev.block_bytes))
                << "socket index " << k << " logical " << logical;
}

TEST_F(PalmScheme, RejectsASocketShortOfReserveInAPartition)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> bad; // socket index 2 (DUT2)
        const char* message;       // null: passes
    };
    std::vector<uint32_t> tokens_full = BlockRun(101, 9);
    tokens_full.push_back(500); // the OS start counts against the tokens
    std::vector<uint32_t> tokens_over = tokens_full;
    tokens_over.push_back(300);
    // The tokens start is skipped by the tokens' own translation: with a
    // full reserve besides, its last data block would land on the OS start.
    std::vector<uint32_t> tokens_start_and_full = BlockRun(480, 10);
    tokens_start_and_full.insert(tokens_start_and_full.begin(), 100);
    const Case cases[] = {
        {"boot-code reserve used up", {1, 2, 3, 99}, nullptr},
        {"the tokens start counts against the boot code", {1, 2, 3, 99, 100},
         "There are too many bad blocks#5 in bootcode partition on DUT2 \n"},
        {"tokens reserve used up", tokens_full, nullptr},
        {"one more in the tokens", tokens_over, "There are too many bad blocks#11 in tokens partition on DUT2 \n"},
        {"the tokens start skipped by the tokens", tokens_start_and_full,
         "There are too many bad blocks#11 in tokens partition on DUT2 \n"},
        {"the OS image takes any number", BlockRun(501, 40), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto policy : {sim::MisComparePolicy::AcceptKeep, sim::MisComparePolicy::Refuse}) {
            host().SetMisComparePolicy(policy);
            SetPartitions(4, 100, 10, 500);
            ASSERT_NE(Build(93), nullptr);
            host().ClearEventLog();
            const size_t reports = host().MisCompares().size();
            SocketBadBlocks bad;
            bad[2] = c.bad;
            EXPECT_EQ(ReportScan(bad), c.message && policy == sim::MisComparePolicy::Refuse);
            if (c.message) {
                EXPECT_EQ(host().EventLog().back(), c.message);
                ASSERT_EQ(host().MisCompares().size() - reports, 1u);
                EXPECT_EQ(host().MisCompares().back().socket_mask, 0x4);
                EXPECT_EQ(host().MisCompares().back().op, AlgorithmTypes::READ);
            } else {
                EXPECT_EQ(host().MisCompares().size(), reports);
            }
            Destroy();
        }
    }
}

// The reserve blocks all go to the highest block good on every socket; when
// that lies inside the programming range the device cannot be used.
TEST_F(PalmScheme, ReserveBlockNeedsACommonGoodBlockAboveTheProgrammingRange)
{
    struct Case {
        const char* name;
        SocketBadBlocks bad;
        long phys; // -1: refused
    };
    // The programming range ends at 2022 - 1.
    const Case cases[] = {
        {"top blocks bad on different sockets", {{{2047}, {2046}, {2045}, {2044}}}, 2043},
        {"lowest allowed", {{BlockRun(2023, 13), BlockRun(2036, 12), {}, {}}}, 2022},
        {"none left above the range", {{BlockRun(2022, 14), BlockRun(2036, 12), {}, {}}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPartitions(4, 100, 10, 500);
        ASSERT_NE(Build(93), nullptr);
        ASSERT_FALSE(ReportScan(c.bad));
        for (unsigned long logical : {96ul, 490ul}) {
            if (c.phys >= 0) {
                const unsigned long p = static_cast<unsigned long>(c.phys);
                EXPECT_EQ(Translate(logical), (Phys{p, p, p, p}));
            } else {
                const auto e = Raised([&] { Translate(logical); });
                ASSERT_TRUE(e);
                EXPECT_EQ(e->code, 553u);
                EXPECT_EQ(e->message, "Too many BadBlocks ERROR: Please use another chip to load!");
                EXPECT_EQ(e->file, "..\\BBMgr_Palm_MultiPartition");
            }
        }
        // Blocks outside the reserves translate as before.
        EXPECT_EQ(Translate(95)[0], 95u);
        Destroy();
    }
}

TEST_F(PalmScheme, RaisesWhenAPartitionsSkipRunsPastTheDevice)
{
    SetPartitions(4, 100, 10, 500);
    ASSERT_NE(Build(93), nullptr);
    ASSERT_FALSE(ReportScan({{{}, BlockRun(600, 27), {}, {}}}));
    EXPECT_EQ(Translate(2020), (Phys{2020, 2047, 2020, 2020}));
    const auto e = Raised([&] { Translate(2021); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_FALSE(e->has_message);
}

TEST_F(PalmScheme, RefusesMissingAndInconsistentSettings)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> values; // boot MaxBB, tokens start, tokens MaxBB, OS start
        const char* missing;          // feature removed
        const char* message;          // null: accepted
    };
    const Case cases[] = {
        {"boot MaxBB missing", {4, 100, 10, 500}, kBootMaxBB, "Missed Special Feature 'PMP: BootCode Parition MaxBB'"},
        {"tokens MaxBB missing", {4, 100, 10, 500}, kTokensMaxBB, "Missed Special Feature 'PMP: Tokens Parition MaxBB'"},
        {"tokens start missing", {4, 100, 10, 500}, kTokensStart, "Missed PMP: Tokens Parition Physical Block starts'"},
        {"OS start missing", {4, 100, 10, 500}, kOsStart, "Missed PMP: OS Image Parition Physical Block starts'"},
        {"boot MaxBB equal to the tokens start", {100, 100, 10, 500}, nullptr, nullptr},
        {"boot MaxBB above the tokens start", {101, 100, 10, 500}, nullptr,
         "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"},
        {"tokens MaxBB one below the tokens size", {4, 100, 399, 500}, nullptr, nullptr},
        {"tokens MaxBB equal to the tokens size", {4, 100, 400, 500}, nullptr,
         "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
        {"OS start before the tokens start", {4, 500, 10, 100}, nullptr,
         "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
        {"OS start at the device end", {4, 100, 10, 2048}, nullptr, nullptr},
        {"OS start beyond the device", {4, 100, 10, 2049}, nullptr, "ERROR: m_dwOSImagePhyStartBlock>m_dev_blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPartitions(c.values[0], c.values[1], c.values[2], c.values[3]);
        if (c.missing)
            host().RemoveFeature(c.missing);
        const size_t sets = host().SectorSets().size();
        const auto e = Raised([&] { Build(93); });
        if (c.message) {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->message, c.message);
            EXPECT_EQ(e->file, "..\\BBMgr_Palm_MultiPartition");
            EXPECT_EQ(host().SectorSets().size(), sets);
        } else {
            EXPECT_FALSE(e) << e->describe();
        }
        Destroy();
    }
}

TEST_F(PalmScheme, DestructorTrace)
{
    SetPartitions(4, 100, 10, 500);
    ASSERT_NE(Build(93), nullptr);
    sim::clear_debug_text();
    Destroy();
    EXPECT_EQ(sim::debug_text(), "BBMgr_PalmMP: dtor\nBadBlockMgr: dtor\n");
}
