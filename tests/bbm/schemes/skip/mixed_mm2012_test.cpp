// "BBM Mixed MM2012" (287): the attribute table read from 256 features and
// its refusals, the refusal of this device's 128-byte spare area, the
// reserved pool, the per-socket maps (bootloader blocks, the sliding RAW
// partition, the RSC and instance windows), the boot headers of the three
// versions and the boot information page, byte for byte, and what lands on
// each of four sockets with factory bad blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/PageWindow.h"
#include "support/RandomBytes.h"
#include "support/SchemeChecks.h"
#include "support/SchemeDeviceWalk.h"
#include "support/SchemeFixture.h"
#include "support/VectorFile.h"
#include "bbm/schemes/skip/BBMgr_Mixed_MM2012.h"
#include "platform/kernel/SimKernel.h"

namespace {

using Scheme = BBMgr_Mixed_MM2012;

constexpr uint32_t kId = 287;
constexpr uint32_t kMain = 2048;
constexpr uint32_t kSpare = 64;
constexpr uint32_t kPageBytes = kMain + kSpare;
constexpr uint32_t kPages = 16;
constexpr uint32_t kBlocks = 256;
constexpr uint32_t kBlockData = kPages * kMain;
constexpr uint32_t kNo = 0xFFFFFFFFu;

// A large-page device small enough to hold a whole image.
SchemeGeometry LargePage()
{
    SchemeGeometry g;
    g.dev_blocks = kBlocks;
    g.img_blocks = kBlocks;
    g.pages_per_block = kPages;
    g.main_words = kMain;
    g.spare_words = kSpare;
    g.blk_bad_max = 20;
    return g;
}

struct Entry {
    uint32_t attribute;
    uint32_t start_blk = 0, start_page = 0, size_byte = 0;
};

// Three bootloader copies, the RAW partition, two RSC partitions (the first
// with a companion entry), two ARM DSP instances with both images.
std::vector<Entry> StandardTable()
{
    return {
        {0x20000000, 1, 0, 5000},            // bootloader 0: 3 pages
        {0x21000000, 2, 0, 2048},            // bootloader 1: 1 page
        {0x22000000, 3, 0, 30000},           // bootloader 2: 15 pages
        {0x30000000, 4},                     // RAW: blocks 4 to 6
        {0x40ABCDEF, 8, 0, 10 * kBlockData}, // RSC 0: window 8 to 32, data 8 to 17
        {0x70000000, 100, 7, 1234},          // companion of RSC 0
        {0x41000001, 34, 5, 1},              // RSC 1: one page
        {0xA0000000, 60, 0, 20 * kBlockData},  // instance 0, first image
        {0xB0000000, 80, 2, 30 * kBlockData},  // instance 0, second image: ends at 110
        {0xA1000000, 140, 0, 10 * kBlockData}, // instance 1
        {0xB1000000, 150, 0, 10 * kBlockData},
        {0xFFFFFFFF},
    };
}

void PutLe(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    for (int k = 0; k < 4; ++k)
        v[at + size_t(k)] = uint8_t(x >> (8 * k));
}

class MixedMM2012 : public SchemeTest {
protected:
    void SetUp() override
    {
        SchemeTest::SetUp();
        host().SetSectorCount(kBlocks);
    }

    // Features 1 to 256: the entries, then attribute 0 (no partition) for
    // every other number, unless `behind` gives some.
    void SetTable(const std::vector<Entry>& entries, const std::map<uint32_t, uint32_t>& behind = {})
    {
        for (uint32_t n = 1; n <= 256; ++n) {
            Entry e{0};
            if (n <= entries.size())
                e = entries[n - 1];
            else if (behind.count(n))
                e.attribute = behind.at(n);
            const std::string p = "MM2012 Partition " + std::to_string(n) + " ";
            host().SetFeature(p + "Attribute", e.attribute);
            host().SetFeature(p + "StartBlk", e.start_blk);
            host().SetFeature(p + "StartPage", e.start_page);
            host().SetFeature(p + "SizeByte", e.size_byte);
        }
        host().SetFeature("ARMDSP Checksum 0 ", 0x11112222);
        host().SetFeature("ARMDSP Checksum 1 ", 0x33334444);
        host().SetFeature("MON: Number of Reserved blocks", 16);
    }

    Scheme* BuildMixed(const SchemeGeometry& g = LargePage())
    {
        auto* s = dynamic_cast<Scheme*>(Build(kId, g));
        EXPECT_NE(s, nullptr);
        return s;
    }

    std::optional<sim::HostException> InitializeRaised(const SchemeGeometry& g = LargePage())
    {
        EXPECT_NE(Construct(kId, g), nullptr);
        return Raised([&] { scheme()->Initialize(); });
    }

    // PageDataGet of (blk, page) over a window of the host's image.
    BadBlockMgr::DATA_MODE_E Page(uint32_t blk, uint32_t page, unsigned char** data)
    {
        ImagePageInfo ipi = host().MakeWindow(0, uint32_t(host().Image().size()), 0, kBlocks);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        scheme()->PageDataGet(blk, page, mode, data, ipi);
        return mode;
    }

    const uint8_t* ImagePage(uint32_t blk, uint32_t page)
    {
        return host().Image().data() + (uint64_t{blk} * kPages + page) * kPageBytes;
    }
};

// The boot information page of the standard table on a socket whose RAW
// partition starts at `raw`, and whose blocks 60, 80 and 8 are at the given
// physical blocks.
std::vector<uint8_t> ExpectedInfoPage(uint32_t raw, uint32_t inst0, uint32_t inst0_second, uint32_t rsc0)
{
    std::vector<uint8_t> page(kPageBytes, 0xFF);
    const uint32_t first[2][4] = {{inst0, 20 * kPages, 20 * kBlockData, 0x11112222},
                                  {140, 10 * kPages, 10 * kBlockData, 0x33334444}};
    const uint32_t second[2][6] = {{inst0_second, 0, 30 * kPages, 30 * kBlockData, 1, 1},
                                   {150, 0, 10 * kPages, 10 * kBlockData, 1, 1}};
    for (size_t j = 0; j < 2; ++j) {
        for (size_t w = 0; w < 4; ++w)
            PutLe(page, 200 * j + 4 * w, first[j][w]);
        for (size_t w = 0; w < 6; ++w)
            PutLe(page, 200 * j + 100 + 4 * w, second[j][w]);
    }
    const uint32_t raw_record[5] = {raw, raw + 2, 140 + 80, kBlocks - 1, 2};
    for (size_t w = 0; w < 5; ++w)
        PutLe(page, 400 + 4 * w, raw_record[w]);
    const uint32_t rsc[2][8] = {{0xABCDEF, 100, 7, 1234, rsc0, 0, 10 * kPages, 10 * kBlockData},
                                {0x000001, 0, 0, 0, 34, 5, 1, 1}};
    for (size_t k = 0; k < 2; ++k)
        for (size_t w = 0; w < 8; ++w)
            PutLe(page, 420 + 32 * k + 4 * w, rsc[k][w]);
    page[2044] = 0x34;
    page[2045] = 0x12;
    page[2046] = 0x55;
    page[2047] = 0xAA;
    return page;
}

// Header words 0 to 19 by version; words 1 to 3 are the copy's own.
const uint32_t kHeaderWords[3][20] = {
    {0xA1ACED00, 0, 0, 0, 1, 0x40900000, 0x12345678, 0xA1ACEDEF, 0x0104886C, 0x00000700, 0x00800000, 0x00000080,
     0x12923252, 0x000A0006, 0x1F20011F, 0x02F25F13, 0x0000C621, 0x00000759, 0x10912A0A, 0x00090005},
    {0xA1ACED00, 0, 0, 0, 1, 0x40900000, 0x12345678, 0xA1ACEDEF, 0x0104886C, 0x00000700, 0x00800000, 0x00000080,
     0x12923252, 0x000A0006, 0x1F300016, 0x03F27F13, 0x0001C621, 0x000007DF, 0x10912A0A, 0x00090005},
    {0xA1ACED00, 0, 0, 0, 1, 0x40900000, 0x12345678, 0xA1ACEDEF, 0x01080840, 0x00000200, 0x00800000, 0x00000080,
     0x12923252, 0x000A0006, 0x1F200119, 0x02F24F22, 0x0000C621, 0x00000759, 0x0A492189, 0x00070004},
};

std::vector<uint8_t> ExpectedHeaderPage(int version, uint32_t start_addr, uint32_t pages, uint32_t start_blk)
{
    std::vector<uint8_t> page(kPageBytes, 0xFF);
    std::fill(page.begin(), page.begin() + 512, 0);
    for (size_t w = 0; w < 20; ++w)
        PutLe(page, 4 * w, kHeaderWords[version][w]);
    PutLe(page, 4, start_addr);
    PutLe(page, 8, pages);
    PutLe(page, 12, start_blk);
    return page;
}

} // namespace

// This device's spare area is 128 bytes: refused with the scheme's message
// once the partition features have been read, before the reserved pool.
TEST_F(MixedMM2012, RefusesThisDeviceAfterReadingItsFeatures)
{
    host().SetSectorCount(2048);
    SetTable(StandardTable());
    const auto e = InitializeRaised(SchemeGeometry{});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Only Large page devices supportted by this BBM now");
    const std::vector<std::string>& q = host().FeatureQueries();
    EXPECT_NE(std::find(q.begin(), q.end(), "MM2012 Partition 256 Attribute"), q.end());
    EXPECT_NE(std::find(q.begin(), q.end(), "MM2012 Partition 11 SizeByte"), q.end());
    EXPECT_EQ(std::find(q.begin(), q.end(), "MM2012 Partition 13 StartBlk"), q.end()) << "behind the table's end";
    EXPECT_EQ(std::find(q.begin(), q.end(), "MON: Number of Reserved blocks"), q.end());
    EXPECT_TRUE(host().SectorSets().empty());
}

// Every one of the 256 attribute features must exist, even behind the end.
TEST_F(MixedMM2012, NeedsAllAttributeFeatures)
{
    SetTable(StandardTable());
    host().RemoveFeature("MM2012 Partition 200 Attribute");
    const auto e = InitializeRaised();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Missing parameter: MM2012 Partition 200 Attribute");
}

TEST_F(MixedMM2012, RefusesATableItsArraysOrPagesCannotHold)
{
    auto with = [](std::vector<Entry> t, size_t k, Entry e) {
        t[k] = e;
        return t;
    };
    std::vector<Entry> four_boot = StandardTable();
    four_boot.insert(four_boot.begin() + 3, Entry{0x23000000, 3, 0, 1});
    std::vector<Entry> three_inst = StandardTable();
    three_inst.insert(three_inst.end() - 1, {Entry{0xA2000000, 200}, Entry{0xB2000000, 210}});
    std::vector<Entry> no_second = StandardTable();
    no_second.erase(no_second.begin() + 10);
    std::vector<Entry> no_rsc = StandardTable();
    no_rsc.erase(no_rsc.begin() + 6);
    no_rsc.erase(no_rsc.begin() + 4);
    const struct {
        const char* what;
        std::vector<Entry> table;
        const char* message;
    } cases[] = {
        {"four bootloader copies", four_boot, "MM2012 table: 4 bootloader copy entries, at most 3 fit the device layout"},
        {"three instances", three_inst, "MM2012 table: 3 ARM DSP instance entries, at most 2 fit the device layout"},
        {"an instance without its second image", no_second,
         "MM2012 table: 2 ARM DSP instances but 1 second images, every instance needs both"},
        {"no RSC partition", no_rsc, "MM2012 table needs a RAW partition, an RSC partition and an ARM DSP instance"},
        {"an index beyond its kind", with(StandardTable(), 6, {0x43000001, 34, 5, 1}),
         "MM2012 Partition 7 Attribute 0x43000001: RSC partition 3 is beyond the table's entries of its kind"},
        {"an index given twice", with(StandardTable(), 1, {0x20000000, 2, 0, 2048}),
         "MM2012 Partition 2 Attribute 0x20000000: bootloader copy 0 is given twice"},
        {"a bootloader past the device", with(StandardTable(), 0, {0x20000000, kBlocks + 1, 0, 1}),
         "Partition start block over the device size\n"},
        {"an RSC partition past the device", with(StandardTable(), 4, {0x40000000, kBlocks + 1, 0, 1}),
         "Partition RSC start block over the device size\n"},
        {"the RAW partition past the device", with(StandardTable(), 3, {0x30000000, kBlocks + 1}),
         "Partition RAW start block over the device size\n"},
        {"a second image past the device", with(StandardTable(), 8, {0xB0000000, kBlocks + 1, 0, 1}),
         "Partition start block over the device size\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetTable(c.table);
        const auto e = InitializeRaised();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, c.message);
        Destroy();
    }
}

TEST_F(MixedMM2012, RefusesAReservedPoolThatDoesNotFit)
{
    const struct {
        std::optional<uint32_t> reserved;
        const char* message;
    } cases[] = {
        {std::nullopt, "Missed Special Feature 'MON: Number of Reserved blocks'"},
        {1025, "the value of 'MON: Number of Reserved blocks' is over range!"},
        {511, "No Enough space for the BB table\n"},
    };
    for (const auto& c : cases) {
        SetTable(StandardTable());
        if (c.reserved)
            host().SetFeature("MON: Number of Reserved blocks", *c.reserved);
        else
            host().RemoveFeature("MON: Number of Reserved blocks");
        // 1024 blocks: a pool of 511 lies on the device but not in one page.
        SchemeGeometry g = LargePage();
        g.dev_blocks = g.img_blocks = 1024;
        const auto e = InitializeRaised(g);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, c.message);
        Destroy();
    }
}

TEST_F(MixedMM2012, LeavesTheReservedPoolOutOfTheJob)
{
    SetTable(StandardTable());
    SchemeGeometry g = LargePage();
    g.dev_blocks = g.img_blocks = 2048;
    host().SetSectorCount(2048);
    Scheme* s = BuildMixed(g);
    EXPECT_EQ(s->NumBlocksProgGet(), 2032u);
    EXPECT_EQ(s->NumBlocksReadGet(), 2032u);
    EXPECT_EQ(host().SectorSets().size(), 16u);
    std::vector<uint32_t> deselected;
    for (uint32_t b = 0; b < 2048; ++b)
        if (!host().Selected(1, b))
            deselected.push_back(b);
    EXPECT_EQ(deselected, BlockRun(2032, 16));
    EXPECT_EQ(host().SectorCommits().size(), 1u);
    EXPECT_TRUE(s->BBMDisturbBlankCheck());
    EXPECT_EQ(s->m_dwNumBoot, 3u);
    EXPECT_EQ(s->m_dwNumRSC, 2u);
    EXPECT_EQ(s->m_dwNumRSCAux, 1u);
    EXPECT_EQ(s->m_dwNumInst, 2u);
    EXPECT_EQ(s->m_dwNumInst2, 2u);
}

// Entries behind the end of the table are read as features but are not
// partitions: they neither count nor appear in the information page.
TEST_F(MixedMM2012, EntriesBehindTheEndAreNoPartitions)
{
    SetTable(StandardTable(), {{20, 0x42000000}, {30, 0xA2000000}});
    Scheme* s = BuildMixed();
    EXPECT_EQ(s->m_dwNumRSC, 2u);
    EXPECT_EQ(s->m_dwNumInst, 2u);
    ASSERT_FALSE(ReportScan({}));
    EXPECT_EQ(HexString(s->m_BootInfoPage_p[0] + 416, 4), "02000000");
}

// Four sockets: none bad; a bad RAW start; a bad bootloader block and one
// in instance 0's window; one in RSC 0's window. The maps, then what lands
// on each device after a program walk.
TEST_F(MixedMM2012, PlacesEachPartitionOnFourSockets)
{
    SetTable(StandardTable());
    host().SetFeature("StartBootAddr", 0x80001000);
    host().SetImage(RandomBytes(size_t(kBlocks) * kPages * kPageBytes, 287));
    Scheme* s = BuildMixed();
    const SocketBadBlocks bad = {{{230}, {4}, {2, 62}, {9}}};
    ASSERT_FALSE(ReportScan(bad));
    EXPECT_TRUE(host().MisCompares().empty());

    // Maps.
    EXPECT_EQ(Translate(2)[2], kNo) << "bad bootloader block: not written";
    EXPECT_EQ(Translate(1)[2], 1u);
    for (uint32_t d = 0; d < 3; ++d)
        EXPECT_EQ(Translate(4 + d)[1], 5 + d) << "RAW slid one block up";
    EXPECT_EQ(Translate(7)[1], kNo) << "its block now holds the RAW partition";
    EXPECT_EQ(Translate(7)[0], 7u);
    EXPECT_EQ(s->m_startRaw[1], 5u);
    EXPECT_EQ(s->m_endRaw[1], 7u);
    EXPECT_EQ(s->m_startRaw[0], 4u);
    EXPECT_TRUE(host().Selected(1, 5));
    EXPECT_EQ(Translate(8)[3], 8u);
    EXPECT_EQ(Translate(9)[3], 10u);
    EXPECT_EQ(Translate(17)[3], 18u);
    EXPECT_EQ(Translate(61)[2], 61u);
    EXPECT_EQ(Translate(62)[2], 63u);
    EXPECT_EQ(Translate(80)[2], 81u);
    EXPECT_EQ(Translate(139)[2], kNo) << "pushed out of instance 0's window";
    EXPECT_EQ(Translate(140)[2], 140u) << "instance 1 maps its own window";
    EXPECT_EQ(Translate(31)[3], 32u);
    EXPECT_EQ(Translate(32)[3], kNo) << "pushed out of RSC 0's window";
    EXPECT_EQ(Translate(33)[3], 33u);
    EXPECT_EQ(Translate(230)[0], kNo) << "a bad block outside the partitions";

    // The information pages, per socket.
    const std::vector<uint8_t> info[4] = {
        ExpectedInfoPage(4, 60, 80, 8), ExpectedInfoPage(5, 60, 80, 8), ExpectedInfoPage(4, 60, 81, 8),
        ExpectedInfoPage(4, 60, 80, 8)};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(std::equal(info[i].begin(), info[i].end(), s->m_BootInfoPage_p[i])) << "socket index " << i;

    // What lands on each device.
    SocketDevices devices(*s);
    const std::vector<std::string> problems = ProgramWalk(*s, host(), devices, bad);
    // Blocks without a physical block on a socket: a bad bootloader block,
    // the block the RAW partition slid onto, the last block of a window
    // pushed out of it, and a bad block outside every partition.
    EXPECT_EQ(problems, (std::vector<std::string>{"no physical block: socket index 2 logical 2 physical 4294967295",
                                                  "no physical block: socket index 1 logical 7 physical 4294967295",
                                                  "no physical block: socket index 3 logical 32 physical 4294967295",
                                                  "no physical block: socket index 2 logical 139 physical 4294967295",
                                                  "no physical block: socket index 0 logical 230 physical 4294967295"}));
    const uint32_t boot_pages[3] = {3, 1, 15};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("socket index " + std::to_string(i));
        auto device_page = [&](uint32_t phys, uint32_t page) {
            return devices.data[i].data() + (uint64_t{phys} * kPages + page) * kPageBytes;
        };
        // Block 0: the image, its last page the information page.
        EXPECT_TRUE(std::equal(ImagePage(0, 0), ImagePage(0, 15), device_page(0, 0)));
        EXPECT_TRUE(std::equal(info[i].begin(), info[i].end(), device_page(0, 15)));
        // Bootloader blocks: the header page, then the copy's pages one later.
        for (uint32_t j = 0; j < 3; ++j) {
            if (i == 2 && j == 1) {
                EXPECT_TRUE(devices.BlockErased(2, 2));
                continue;
            }
            const std::vector<uint8_t> header = ExpectedHeaderPage(0, 0x80001000, boot_pages[j], j + 1);
            EXPECT_TRUE(std::equal(header.begin(), header.end(), device_page(j + 1, 0))) << "copy " << j;
            EXPECT_TRUE(std::equal(ImagePage(j + 1, 0), ImagePage(j + 1, 15), device_page(j + 1, 1))) << "copy " << j;
        }
        // RAW: its first page the information page, then the image.
        const uint32_t raw = i == 1 ? 5 : 4;
        EXPECT_TRUE(std::equal(info[i].begin(), info[i].end(), device_page(raw, 0)));
        EXPECT_TRUE(std::equal(ImagePage(4, 1), ImagePage(5, 0), device_page(raw, 1)));
        EXPECT_TRUE(devices.BlockEquals(i, raw + 2, host().Image(), 6));
        // The windows: plain image data on the mapped blocks.
        EXPECT_TRUE(devices.BlockEquals(i, i == 3 ? 18 : 17, host().Image(), 17));
        EXPECT_TRUE(devices.BlockEquals(i, i == 2 ? 111 : 110, host().Image(), 110));
        EXPECT_TRUE(devices.BlockEquals(i, 239, host().Image(), 239));
    }
}

TEST_F(MixedMM2012, WritesTheBootHeaderOfEachVersion)
{
    for (int version = 0; version < 3; ++version) {
        SCOPED_TRACE(version);
        SetTable(StandardTable());
        host().SetFeature("bootHeaderVersion", uint32_t(version));
        host().SetFeature("StartBootAddr", 0x1234);
        Scheme* s = BuildMixed();
        ASSERT_FALSE(ReportScan({}));
        const uint32_t pages[3] = {3, 1, 15};
        for (uint32_t j = 0; j < 3; ++j) {
            const std::vector<uint8_t> want = ExpectedHeaderPage(version, 0x1234, pages[j], j + 1);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), s->m_BootPage_p[j])) << "copy " << j;
        }
        Destroy();
    }
    // A fourth version is refused at the first scan, not at Initialize.
    SetTable(StandardTable());
    host().SetFeature("bootHeaderVersion", 3);
    BuildMixed();
    const auto e = Raised([&] { ReportScan({}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Not valid bootloader header version \n");
}

TEST_F(MixedMM2012, HandsOutGeneratedAndImagePages)
{
    SetTable(StandardTable());
    host().SetImage(RandomBytes(size_t(kBlocks) * kPages * kPageBytes, 5));
    Scheme* s = BuildMixed();
    ASSERT_FALSE(ReportScan({{{}, {}, {3}, {}}}));
    unsigned char* data[4] = {};
    // Block 3, page 0: the header page, none for the socket where it is bad.
    ASSERT_EQ(Page(3, 0, data), BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(data[0], s->m_BootPage_p[2]);
    EXPECT_EQ(data[2], nullptr);
    // Page 5 of a bootloader block: the image's page 4.
    ASSERT_EQ(Page(1, 5, data), BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_TRUE(std::equal(ImagePage(1, 4), ImagePage(1, 5), data[3]));
    // The RAW start's other pages and the windows: the image, one pointer.
    for (auto [blk, page] : {std::pair{4u, 1u}, {8u, 0u}, {33u, 0u}, {60u, 0u}, {140u, 3u}, {220u, 0u}}) {
        ASSERT_EQ(Page(blk, page, data), BadBlockMgr::DATA_MODE_COMMON) << blk;
        EXPECT_TRUE(std::equal(ImagePage(blk, page), ImagePage(blk, page + 1), data[0])) << blk;
    }
    // A block the map leaves unwritten on a socket (a bad block outside the
    // partitions) has no data there, the image's for the others.
    ASSERT_FALSE(ReportScan({{{}, {}, {3}, {220}}}));
    ASSERT_EQ(Page(220, 2, data), BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(data[3], nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::equal(ImagePage(220, 2), ImagePage(220, 3), data[i])) << i;
    // Outside the programming range: 40.
    for (auto [blk, page] : {std::pair{240u, 0u}, {0u, kPages}}) {
        const auto e = Raised([&] { Page(blk, page, data); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 40u);
    }
    // A read places every page at its own image position.
    ImagePageInfo ipi = host().MakeWindow(0, uint32_t(host().Image().size()), 0, kBlocks);
    unsigned char* read = nullptr;
    s->PageDataGetRead(1, 0, read, ipi);
    EXPECT_EQ(read, ipi.beg_data_p + uint64_t{1} * kPages * kPageBytes);
}

TEST_F(MixedMM2012, RejectsSocketsItCannotServe)
{
    SetTable(StandardTable());
    host().SetFeature("MON: Number of Reserved blocks", 3);
    BuildMixed();
    ASSERT_FALSE(ReportScan({{{}, {1, 2, 3}, {100, 101, 102, 103}, {1, 3}}}));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x02, 0x04}));
    EXPECT_EQ(LinesWith(host().EventLog(), "bootloader"),
              std::vector<std::string>{"All three bootloader block are bad. Bad device \n"});
    EXPECT_EQ(LinesWith(host().EventLog(), "too many"),
              std::vector<std::string>{"Found too many bad blocks: 4, on DUT2, max allowed is 3 \n"});
    // Two bad bootloader blocks: the good copy is kept.
    EXPECT_EQ(Translate(2)[3], 2u);
    EXPECT_EQ(Translate(1)[3], kNo);

    // A refused rejection ends the scan with true.
    Destroy();
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    SetTable(StandardTable());
    BuildMixed();
    EXPECT_TRUE(ReportScan({{{}, {1, 2, 3}, {}, {}}}));
}

TEST_F(MixedMM2012, RefusesWindowsTheirDataDoesNotFit)
{
    const struct {
        const char* what;
        size_t entry;
        Entry e;
        std::vector<uint32_t> bad;
        const char* message;
    } cases[] = {
        {"24 RSC blocks, one bad", 4, {0x40000000, 8, 0, 24 * kBlockData}, {20},
         "Too many bad blocks in RSC Partition\n"},
        {"25 RSC blocks", 4, {0x40000000, 8, 0, 25 * kBlockData}, {}, "Too many bad blocks in RSC Partition\n"},
        {"24 RSC blocks", 4, {0x40000000, 8, 0, 24 * kBlockData}, {}, nullptr},
        {"second image to the window's end", 8, {0xB0000000, 80, 0, 60 * kBlockData}, {70},
         "Too many bad blocks in ARM DSP instance 0 Partition\n"},
        {"RAW slides into RSC 0", 3, {0x30000000, 5}, {5}, "Too many bad blocks in RAW Persitence Partition\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Entry> table = StandardTable();
        table[c.entry] = c.e;
        if (c.entry == 4)
            table[6].start_blk = 40; // RSC 1 behind the larger window
        SetTable(table);
        BuildMixed();
        const auto e = Raised([&] { ReportScan({{{}, c.bad, {}, {}}}); });
        if (c.message == nullptr) {
            EXPECT_FALSE(e);
        } else {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->message, c.message);
        }
        Destroy();
    }
}

// A bad RAW start moves the partition on that socket; a later scan without
// it starts again from the configured block.
TEST_F(MixedMM2012, TheRawPartitionSlidesFromItsConfiguredStartAtEveryScan)
{
    SetTable(StandardTable());
    Scheme* s = BuildMixed();
    ASSERT_FALSE(ReportScan({{{4}, {}, {}, {}}}));
    EXPECT_EQ(Translate(4)[0], 5u);
    EXPECT_EQ(HexString(s->m_BootInfoPage_p[0] + 400, 8), "0500000007000000");
    ASSERT_FALSE(ReportScan({}));
    EXPECT_EQ(Translate(4)[0], 4u);
    EXPECT_EQ(Translate(7)[0], 7u);
    EXPECT_EQ(HexString(s->m_BootInfoPage_p[0] + 400, 8), "0400000006000000");
}

// A StartBlk equal to the block count passes the reading check; such an RSC
// partition is not mapped and its physical block reads as none.
TEST_F(MixedMM2012, AnRscPartitionAtTheDeviceEndIsNotMapped)
{
    std::vector<Entry> table = StandardTable();
    table[6] = {0x41000000, kBlocks, 0, 1};
    SetTable(table);
    Scheme* s = BuildMixed();
    sim::clear_debug_text();
    ASSERT_FALSE(ReportScan({}));
    EXPECT_NE(sim::debug_text().find("Not Flash RSC data!!!!\n"), std::string::npos);
    EXPECT_EQ(HexString(s->m_BootInfoPage_p[0] + 420 + 32 + 16, 4), "ffffffff");
}

TEST_F(MixedMM2012, DestructorReturnsItsBuffers)
{
    SetTable(StandardTable());
    BuildMixed();
    ReportScan({});
    sim::clear_debug_text();
    Destroy();
    EXPECT_EQ(sim::debug_text(), "BBMgr_Mixed_MM2012: dtor\nBadBlockMgr: dtor\n");
}
