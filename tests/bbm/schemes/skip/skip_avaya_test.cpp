// "Skip Avaya" (267): the BCH code of a quarter (its known values, its
// generator and its bit-serial steps), the partition table with its
// deselection and refusals, and the generated page 0 of block 0 on four
// sockets with factory bad blocks, byte for byte, as it lands on each device.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "support/AvayaHead.h"
#include "support/PartitionFixture.h"
#include "support/RandomBytes.h"
#include "support/SchemeChecks.h"
#include "support/SchemeDeviceWalk.h"
#include "support/VectorFile.h"
#include "bbm/codes/BRCM_bch.h"
#include "bbm/schemes/skip/BBMgr_Skip_Avaya.h"
#include "platform/kernel/SimKernel.h"

namespace {

using Scheme = BBMgr_Skip_Avaya;

constexpr uint32_t kId = 267;
constexpr uint32_t kMain = 2048;
constexpr uint32_t kSpare = 128;
constexpr uint32_t kPageBytes = kMain + kSpare;
constexpr uint32_t kBlockSize = 64 * kMain; // main-area bytes of a block
constexpr uint32_t kBlocks = 48;            // a small device of this page size

// Partitions 1 to 9 of the small device, contiguous, with reserves; 10 to 16
// unused.
const std::vector<PartitionBounds> kTable = {
    {0, 3, 3},    {4, 7, 3},    {8, 11, 2},   {12, 15, 2}, {16, 19, 3},
    {20, 23, 3},  {24, 29, 4},  {30, 35, 4},  {36, 43, 6},
};

SchemeGeometry Small()
{
    SchemeGeometry g;
    g.dev_blocks = kBlocks;
    g.img_blocks = kBlocks;
    g.blk_bad_max = 4;
    return g;
}

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The generated page 0 of block 0 for one socket: the entries' offsets and
// extents in blocks, the lengths the table's.
std::vector<uint8_t> ExpectedHeadPage(const std::array<uint32_t, 9>& offset_blocks,
                                      const std::array<uint32_t, 9>& extent_blocks)
{
    std::array<AvayaEntry, 9> entries{};
    for (size_t j = 0; j < 9; ++j)
        entries[j] = {offset_blocks[j], kTable[j].length, extent_blocks[j]};
    return AvayaHeadPage(kMain, kSpare, kBlockSize, entries);
}

class SkipAvaya : public PartitionSchemeTest {
protected:
    Scheme* BuildAvaya(const std::vector<PartitionBounds>& table = kTable, const SchemeGeometry& g = Small())
    {
        SetTable(table);
        auto* s = dynamic_cast<Scheme*>(Build(kId, g));
        EXPECT_NE(s, nullptr);
        return s;
    }

    std::optional<sim::HostException> InitializeRaised(const std::vector<PartitionBounds>& table,
                                                       const SchemeGeometry& g = Small())
    {
        SetTable(table);
        EXPECT_NE(Construct(kId, g), nullptr);
        return Raised([&] { scheme()->Initialize(); });
    }
};

} // namespace

TEST(SkipAvayaCode, TheGeneratorIsTheTableOfEightBitCorrection)
{
    const std::vector<int> g = AvayaGenerator();
    EXPECT_TRUE(std::equal(g.begin(), g.end(), BchGeneratorTable(13, 8)));
}

TEST(SkipAvayaCode, MatchesTheVectorsAndTheBitSerialSteps)
{
    const struct {
        uint8_t fill;
        const char* ecc;
    } cases[] = {{0xFF, "10aed1f6126c653d68861adb4a"}, {0x00, "00000000000000000000000000"}};
    for (const auto& c : cases) {
        std::vector<uint8_t> data(512, c.fill);
        uint8_t ecc[13] = {};
        EXPECT_EQ(Scheme::bch_ecc(data.data(), 512, ecc, 13, 8), 0);
        EXPECT_EQ(HexString(ecc, 13), c.ecc) << int(c.fill);
    }
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const std::vector<uint8_t> data = RandomBytes(512, seed);
        uint8_t ecc[13] = {};
        Scheme::bch_ecc(data.data(), 512, ecc, 13, 8);
        EXPECT_EQ(std::vector<uint8_t>(ecc, ecc + 13), AvayaReferenceEcc(data.data())) << seed;
    }
    // A length that does not match the code writes nothing.
    uint8_t ecc[13];
    std::fill(std::begin(ecc), std::end(ecc), 0x5A);
    std::vector<uint8_t> data(1024, 0);
    EXPECT_EQ(Scheme::bch_ecc(data.data(), 511, ecc, 13, 8), -1);
    EXPECT_EQ(Scheme::bch_ecc(data.data(), 512, ecc, 12, 8), -1);
    EXPECT_EQ(HexString(ecc, 13), "5a5a5a5a5a5a5a5a5a5a5a5a5a");
}

// Four sockets with bad blocks inside partition 1 (index 1), partition 4
// (index 2) and none: page 0 of block 0 starts with the magic and the count
// on every socket, the entries give each socket's own offsets and extents,
// the spare area the marker and the four codes; what lands on each device
// is that page, then the image around each socket's bad blocks.
TEST_F(SkipAvaya, WritesEachSocketsBootHeadOnFourSockets)
{
    std::vector<uint8_t> image = RandomBytes(size_t(kBlocks) * 64 * kPageBytes, 267);
    host().SetImage(image);
    host().SetSectorCount(kBlocks);
    Scheme* s = BuildAvaya();
    const SocketBadBlocks bad = {{{}, {2}, {13}, {}}};
    ASSERT_FALSE(ReportScan(bad));
    ASSERT_EQ(s->NumBlocksProgGet(), kBlocks - 4);

    // Offsets and extents in blocks: the partitions' own on a socket without
    // bad blocks; one block more for the partition holding a bad block and
    // for the offset of every later one.
    std::array<uint32_t, 9> offsets{}, extents{};
    for (size_t j = 0; j < 9; ++j) {
        offsets[j] = kTable[j].start;
        extents[j] = kTable[j].end - kTable[j].start + 1;
    }
    std::array<std::array<uint32_t, 9>, 4> want_offsets = {offsets, offsets, offsets, offsets};
    std::array<std::array<uint32_t, 9>, 4> want_extents = {extents, extents, extents, extents};
    for (size_t j = 0; j < 9; ++j) {
        want_offsets[1][j] += j > 0 ? 1 : 0;
        want_offsets[2][j] += j > 3 ? 1 : 0;
    }
    want_extents[1][0] += 1;
    want_extents[2][3] += 1;

    SocketDevices devices(*s);
    EXPECT_EQ(ProgramWalk(*s, host(), devices, bad), std::vector<std::string>{});
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("socket index " + std::to_string(i));
        const uint8_t* page0 = devices.data[i].data();
        EXPECT_EQ(HexString(page0, 8), "adf105b009000000");
        const std::vector<uint8_t> want = ExpectedHeadPage(want_offsets[i], want_extents[i]);
        ASSERT_TRUE(std::equal(want.begin(), want.end(), page0));
        // The rest of block 0 and every other programmed block: the image,
        // on the socket's next good block.
        EXPECT_TRUE(std::equal(image.begin() + kPageBytes, image.begin() + 64 * kPageBytes, page0 + kPageBytes));
        uint32_t phys = 1;
        for (uint32_t logical = 1; logical < kBlocks - 4; ++logical, ++phys) {
            while (std::count(bad[i].begin(), bad[i].end(), phys))
                ++phys;
            if (host().Selected(1, logical))
                EXPECT_TRUE(devices.BlockEquals(i, phys, image, logical)) << "logical " << logical;
            else
                EXPECT_TRUE(devices.BlockErased(i, phys)) << "logical " << logical;
        }
    }
    // The quarters after the head are erased: their code is the fixed one.
    EXPECT_EQ(HexString(devices.data[0].data() + kMain + 35, 13), "10aed1f6126c653d68861adb4a");
    EXPECT_EQ(Le32(devices.data[1].data() + 8 + 28 * 8), (36u + 1) * kBlockSize);

    // A read of block 0, page 0 is the device's page, not the generated one.
    ImagePageInfo ipi = host().MakeWindow(0, kPageBytes, 0, 1);
    unsigned char* read = nullptr;
    s->PageDataGetRead(0, 0, read, ipi);
    EXPECT_EQ(read, ipi.beg_data_p);
}

TEST_F(SkipAvaya, LeavesReservesAndTheTailOutOfTheJob)
{
    host().SetSectorCount(kBlocks);
    Scheme* s = BuildAvaya();
    EXPECT_EQ(Deselected(kBlocks),
              (std::vector<uint32_t>{3, 7, 10, 11, 14, 15, 19, 23, 28, 29, 34, 35, 42, 43, 44, 45, 46, 47}));
    const uint32_t gaps[16] = {0, 1, 1, 2, 2, 1, 1, 2, 2, 6, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(gaps), std::end(gaps), s->m_dwPartGapBlks));
    EXPECT_EQ(host().SectorCommits().size(), 17u) << "one per partition and one after block 0 is selected";
    EXPECT_TRUE(host().Selected(1, 0));
    EXPECT_EQ(s->m_blocksize, kBlockSize);

    // Partition 16 used, its data ending below the last block: the blocks
    // behind it are deselected too.
    Destroy();
    host().SelectAll(1, true);
    std::vector<PartitionBounds> sixteen;
    for (uint32_t n = 0; n < 16; ++n)
        sixteen.push_back({3 * n, 3 * n + 2, 2});
    BuildAvaya(sixteen);
    EXPECT_EQ(Deselected(kBlocks), BlockRun(2, 16, 3));
}

TEST_F(SkipAvaya, RefusesATableTheHeadCannotDescribe)
{
    auto with = [](size_t k, PartitionBounds p) {
        std::vector<PartitionBounds> t = kTable;
        t[k] = p;
        return t;
    };
    // Partitions 10 on behind the head's nine.
    auto Extended = [](const std::vector<PartitionBounds>& more) {
        std::vector<PartitionBounds> t = kTable;
        t.insert(t.end(), more.begin(), more.end());
        return t;
    };
    SchemeGeometry small_page = Small();
    small_page.main_words = 512;
    small_page.spare_words = 16;
    const struct {
        const char* what;
        std::vector<PartitionBounds> table;
        SchemeGeometry g;
        const char* message;
    } cases[] = {
        {"unused head partition", with(4, {~0u, ~0u, ~0u}), Small(),
         "Skip Avaya: partition 5 (\"k0\") is unused, the boot head needs partitions 1 to 9"},
        {"only eight partitions", std::vector<PartitionBounds>(kTable.begin(), kTable.end() - 1), Small(),
         "Skip Avaya: partition 9 (\"AvayaFS\") is unused, the boot head needs partitions 1 to 9"},
        {"past the device", with(8, {36, 48, 6}), Small(),
         "Skip Avaya: partition 9 (blocks 36 to 48) does not lie on the device's 48 blocks"},
        {"end before start", with(8, {36, 35, 0}), Small(),
         "Skip Avaya: partition 9 (blocks 36 to 35) does not lie on the device's 48 blocks"},
        {"length beyond the partition", with(2, {8, 11, 5}), Small(),
         "Skip Avaya: partition 3 Length 5 exceeds its 4 blocks"},
        {"used after an unused one", Extended({{~0u, ~0u, ~0u}, {44, 47, 2}}), Small(),
         "Skip Avaya: partition 11 is used after the unused partition 10"},
        {"small page", kTable, small_page,
         "Skip Avaya needs a page of at least 2048 + 64 bytes for its boot head, the device has 512 + 16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto e = InitializeRaised(c.table, c.g);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, c.message);
        Destroy();
    }
    EXPECT_TRUE(host().SectorSets().empty()) << "nothing is deselected for a refused table";
}

TEST_F(SkipAvaya, RefusesPartitionsThatAreNotContiguous)
{
    std::vector<PartitionBounds> table = kTable;
    table[1] = {5, 7, 2};
    const auto e = InitializeRaised(table);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_FALSE(e->has_message);
    const std::vector<std::string>& log = host().EventLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "BBMgr_Skip_Avaya::Initialize===> Partition table check failed!");
    EXPECT_EQ(log.back(), "Partition 1 start 5 not contiguous with Parition 0 end 3\n");
}

// The head translates each partition's End with the skip translation, which
// refuses a block pushed past the device on any socket, active or not.
TEST_F(SkipAvaya, ALastPartitionPushedPastTheDeviceRaises40)
{
    std::vector<PartitionBounds> table = kTable;
    table[8] = {36, 47, 6};
    host().SetSocketActive(1, false); // socket index 3
    BuildAvaya(table);
    const auto e = Raised([&] { ReportScan({{{}, {}, {}, {40}}}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
}

TEST_F(SkipAvaya, DestructorReturnsItsBuffers)
{
    BuildAvaya();
    sim::clear_debug_text();
    Destroy();
    EXPECT_EQ(sim::debug_text(), "BBMgr_Skip: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}
