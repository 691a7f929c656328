// The i.MX28 / i.MX6 boot partition schemes (281, 325, 326) one operation at
// a time: the boot area with its defaults, each socket's DBBT pages byte for
// byte, the FCB check, the chip-ID page, the maps of the kept-in-place and
// skipped partitions, the DBBT read back at a scan, and what is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bbm/schemes/imx/ImxBootPartition.h"
#include "support/ImxBootPages.h"
#include "support/ImxSchemeFixture.h"
#include "support/SchemeChecks.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace imx_pages;

class ImxBoot : public ImxSchemeTest {
protected:
    // A valid FCB at block 0 and the DBBT template at block 4.
    void BootImage()
    {
        Patch(0, 0, FcbPage(Image(0, 0)));
        Patch(4, 0, DbbtTemplate(Image(4, 0)));
    }

    // Partition 1 the boot area 0-7, partition 2 blocks 8-99, partition 3
    // blocks 100-199; DBBT pages created.
    BadBlockMgr* BuildBoot(uint32_t id = 281, const SchemeGeometry& g = {})
    {
        SetTable({{0, 7, 8}, {8, 99, 90}, {100, 199, 90}});
        host().SetFeature("iMX DBBT Create?", 1);
        return Build(id, g);
    }

    ImxBootPartition* Imx() { return dynamic_cast<ImxBootPartition*>(scheme()); }
};

} // namespace

// With the defaults, blocks 0-3 are the FCB copies (the image's), blocks 4-7
// the DBBT copies (page 0 each socket's header, page 4 its list, the other
// pages the image's), and the firmware from block 8 on is the image's. A
// block of the boot area bad on a socket gets nothing there.
TEST_F(ImxBoot, TheDefaultsLayOutTheBootArea)
{
    BootImage();
    ASSERT_NE(BuildBoot(), nullptr);
    EXPECT_EQ(Imx()->m_dwFwStart, 8u);
    EXPECT_EQ(Imx()->m_dwFcbCopies, 4u);
    const SocketBadBlocks bad = {{{}, {5}, {2, 150}, {}}};
    EXPECT_FALSE(ReportScan(bad));
    const Bytes dbbt = Image(4, 0);
    enum Kind { kImage, kHeader, kList };
    const struct {
        unsigned long blk, page;
        Kind kind;
    } cases[] = {
        {0, 0, kImage},  {2, 0, kImage}, {3, 4, kImage}, {4, 0, kHeader}, {4, 4, kList}, {4, 1, kImage},
        {5, 0, kHeader}, {5, 4, kList},  {7, 4, kList},  {7, 63, kImage}, {8, 0, kImage}, {8, 4, kImage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.blk) + "/" + std::to_string(c.page));
        const PageData p = Page(c.blk, c.page);
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE(s);
            const std::vector<uint32_t>& listed = bad[size_t(s)];
            if (std::count(listed.begin(), listed.end(), uint32_t(c.blk))) {
                EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
                EXPECT_TRUE(p.bytes[size_t(s)].empty());
            } else if (c.kind == kHeader) {
                EXPECT_EQ(p.bytes[size_t(s)], DbbtHeaderPage(dbbt, listed));
            } else if (c.kind == kList) {
                EXPECT_EQ(p.bytes[size_t(s)], DbbtListPage(2176, 2048, listed));
            } else {
                EXPECT_EQ(p.bytes[size_t(s)], Image(uint32_t(c.blk), uint32_t(c.page)));
            }
        }
    }
    // Block 150 of the skipped third partition lies on block 151 of socket
    // index 2.
    EXPECT_EQ(Translate(150)[2], 151u);
    EXPECT_EQ(Page(150, 0).bytes[2], Image(150, 0));
}

// N counts each socket's listed bad blocks up to the end of the limit
// partition (all of them with 0), and the list holds exactly those: N = 0
// gives 0 at bytes 22-25, 1 at 26-29 and a list without entries.
TEST_F(ImxBoot, EachSocketsDbbtCountsItsBadBlocksUpToTheLimitPartition)
{
    BootImage();
    const std::vector<uint32_t> bad = {5, 20, 99, 150};
    const struct {
        uint32_t limit;
        std::vector<uint32_t> listed;
    } cases[] = {{0, bad}, {1, {5}}, {2, {5, 20, 99}}, {3, bad}, {16, bad}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        host().SetFeature("iMX DBBT last partition included in DBBT", c.limit);
        ASSERT_NE(BuildBoot(), nullptr);
        EXPECT_FALSE(ReportScan({{{}, bad, {}, {}}}));
        const PageData header = Page(6, 0), list = Page(6, 4);
        EXPECT_EQ(header.bytes[1], DbbtHeaderPage(Image(4, 0), c.listed));
        EXPECT_EQ(list.bytes[1], DbbtListPage(2176, 2048, c.listed));
        EXPECT_EQ(Bytes(header.bytes[0].begin() + 22, header.bytes[0].begin() + 30),
                  (Bytes{0, 0, 0, 0, 1, 0, 0, 0}));
        EXPECT_EQ(list.bytes[0], DbbtListPage(2176, 2048, {}));
        Destroy();
    }
}

// The pages' count field (4 N) / 2048 + 1, and a list that would run into
// chunk 0's parity: the socket fails, with nothing written for it.
TEST_F(ImxBoot, TheListPageHoldsAtMost126BadBlocks)
{
    for (auto [n, pages] : {std::pair{0u, 1u}, {511u, 1u}, {512u, 2u}, {1000u, 2u}, {1024u, 3u}}) {
        Bytes page = DbbtTemplate(Bytes(2176, 0xFF));
        ImxBootBlocks::HeaderFill(page.data(), 2176, n);
        EXPECT_EQ(Bytes(page.begin() + 22, page.begin() + 30),
                  (Bytes{uint8_t(n), uint8_t(n >> 8), 0, 0, uint8_t(pages), 0, 0, 0}))
            << n;
    }
    BootImage();
    SchemeGeometry g;
    g.blk_bad_max = 200;
    ASSERT_NE(BuildBoot(281, g), nullptr);
    EXPECT_FALSE(ReportScan({{BlockRun(1000, 127), BlockRun(1000, 126), {}, {}}}));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x1}));
    EXPECT_TRUE(Logged("DBBT of DUT4: 127 bad blocks do not fit its list page (126 at most)"));
    const PageData header = Page(4, 0), list = Page(4, 4);
    EXPECT_TRUE(header.bytes[0].empty());
    EXPECT_TRUE(list.bytes[0].empty());
    EXPECT_EQ(list.bytes[1], DbbtListPage(2176, 2048, BlockRun(1000, 126)));
}

// An FCB whose checksum does not match is neither parity-checked nor
// refused, and the chip-ID page stays the image's; a matching one is checked
// byte by byte and turns the chip-ID page on; one wrong parity byte raises.
TEST_F(ImxBoot, ChecksTheFcbOfBlock0)
{
    const struct {
        const char* name;
        bool checksum, parity;
    } cases[] = {{"no FCB", false, true}, {"valid FCB", true, true}, {"one parity byte wrong", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_patches.clear();
        BootImage();
        Bytes fcb = Image(0, 0);
        if (!c.checksum)
            fcb[14] ^= 0x01;
        if (!c.parity)
            fcb[524 + 100] ^= 0x04;
        Patch(0, 0, fcb);
        host().SetFeature("ChipID-Programming", 1);
        host().SetFeature("ChipID-Sector", 300);
        ASSERT_NE(BuildBoot(), nullptr);
        ReportScan({});
        host().ClearEventLog();
        const auto e = Raised([&] { Page(0, 0); });
        const auto lines = LinesWith(host().EventLog(), "FCB  Blk:0 P:0 S:880 ");
        if (!c.checksum) {
            EXPECT_FALSE(e);
            EXPECT_TRUE(lines.empty());
            EXPECT_FALSE(Imx()->m_boot.FcbValid());
            EXPECT_EQ(Page(300, 0).bytes[0], Image(300, 0));
        } else if (c.parity) {
            EXPECT_FALSE(e);
            char sum[40];
            std::snprintf(sum, sizeof sum, "ChkSum32: %X%X%X%X", fcb[12], fcb[13], fcb[14], fcb[15]);
            EXPECT_EQ(lines, (std::vector<std::string>{
                                 std::string("FCB  Blk:0 P:0 S:880 ") + sum + " recalculated & matched image.",
                                 "FCB  Blk:0 P:0 S:880 ECC-SED: recalculated & Verified with image."}));
            const PageData chip = Page(300, 0);
            EXPECT_EQ(chip.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            EXPECT_EQ(chip.bytes[2], ChipIdPage(Image(300, 0), Bytes(32, 0xFF)));
        } else {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 552u);
            EXPECT_EQ(e->message, "FCB ECC error in Image!");
            char line[80];
            std::snprintf(line, sizeof line, "FCB  Blk:0 P:0 S:880 ECC: %X <-> %X does not match image!",
                          fcb[624], FcbParity(fcb[112]));
            EXPECT_EQ(lines.back(), line);
        }
        Destroy();
    }
}

// The template is page 0 of block "iMX FCB Copies": without "DBBT" at bytes
// 14-17, or when the image ends before it, the set-up is refused.
TEST_F(ImxBoot, LoadsTheDbbtTemplateWhenCreating)
{
    host().SetFeature("iMX FCB Copies", 2);
    Patch(2, 0, DbbtTemplate(Image(2, 0)));
    ASSERT_NE(BuildBoot(), nullptr);
    EXPECT_FALSE(ReportScan({}));
    EXPECT_EQ(Page(2, 0).bytes[0], DbbtHeaderPage(Image(2, 0), {}));
    Destroy();

    host().SetFeature("iMX FCB Copies", 4);
    auto e = Raised([&] { BuildBoot(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Image: DBBT signature incorrect");
    Destroy();

    BootImage();
    UseImageOf(Offset(4, 0, 2176) + 2175);
    e = Raised([&] { BuildBoot(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "ImageBufGet failed");
    Destroy();

    // Without DBBT creation no template is needed.
    host().SetFeature("iMX DBBT Create?", 0);
    SetTable({{0, 7, 8}});
    EXPECT_NE(Build(281), nullptr);
}

// The chip-ID page: a signature not beginning FF FF replaces the image's
// first 32 bytes (a short text padded with 0x00, none given: 32 x 0xFF);
// when any of them is then not 0xFF they move to 10-41 behind ten 0xFF and
// every chunk gets its parity; otherwise the page is the image's.
TEST_F(ImxBoot, PlacesTheSignatureInTheChipIdPage)
{
    Bytes sig(32, 0x00);
    std::memcpy(sig.data(), "CHIP-0042", 9);
    Bytes ff_sig(32, 0x00);
    ff_sig[0] = ff_sig[1] = 0xFF;
    ff_sig[2] = 'x';
    const struct {
        const char* name;
        const char* text; // null: no "SIGNATURE"
        bool erased_start; // the image page's first 32 bytes are 0xFF
        Bytes signature;   // as the scheme takes it
        bool relocated;
    } cases[] = {
        {"a signature", "CHIP-0042", false, sig, true},
        {"a signature over an erased start", "CHIP-0042", true, sig, true},
        {"no signature", nullptr, false, Bytes(32, 0xFF), true},
        {"no signature, erased start", nullptr, true, Bytes(32, 0xFF), false},
        {"a signature beginning FF FF", "\xFF\xFFx", false, ff_sig, true},
        {"a signature beginning FF FF, erased start", "\xFF\xFFx", true, ff_sig, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_patches.clear();
        BootImage();
        Bytes chip = Image(300, 0);
        if (c.erased_start)
            std::fill_n(chip.begin(), 32, 0xFF);
        Patch(300, 0, chip);
        if (c.text)
            host().SetFeatureText("SIGNATURE", c.text);
        else
            host().RemoveFeature("SIGNATURE");
        host().SetFeature("ChipID-Programming", 1);
        host().SetFeature("ChipID-Sector", 300);
        host().ClearEventLog();
        ASSERT_NE(BuildBoot(), nullptr);
        EXPECT_EQ(Bytes(Imx()->m_Signature, Imx()->m_Signature + 32), c.signature);
        EXPECT_EQ(Imx()->m_dwChipIdProg, c.signature[0] != 0xFF ? 2u : 1u);
        EXPECT_EQ(LinesWith(host().EventLog(), "BBMgr_CHIP_ID Signature found blk#: 300 ").size(),
                  c.signature[0] != 0xFF ? 1u : 0u);
        EXPECT_TRUE(host().Selected(1, 300));
        ReportScan({{{}, {}, {}, {300}}});
        Page(0, 0);
        host().ClearEventLog();
        const PageData p = Page(300, 0);
        const Bytes expected = ChipIdPage(chip, c.signature);
        EXPECT_EQ(expected != chip, c.relocated);
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(p.bytes[size_t(s)], expected) << s;
        EXPECT_TRUE(p.bytes[3].empty()); // bad on that socket
        EXPECT_EQ(LinesWith(host().EventLog(), "CHIP-ID - Blk:300 P:0 - Relocated to offset 10 ").size(),
                  c.relocated ? 3u : 0u);
        // The other pages of the block: the host's one page.
        EXPECT_EQ(Page(300, 5).bytes[0], Image(300, 5));
        Destroy();
    }
}

// A chip-ID sector beyond the device is refused while the page is to be
// programmed and ignored otherwise; the chip-ID sector is one page of the
// host's.
TEST_F(ImxBoot, TheChipIdSectorMustLieInTheDeviceAndInOnePage)
{
    BootImage();
    host().SetFeature("ChipID-Programming", 1);
    auto e = Raised([&] { BuildBoot(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "\"ChipID-Sector\" 4096 lies beyond the device's 2048 blocks");
    Destroy();

    host().SetFeature("ChipID-Programming", 0);
    ASSERT_NE(BuildBoot(), nullptr);
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 2048u);
    Destroy();

    host().SetFeature("ChipID-Programming", 1);
    host().SetFeature("ChipID-Sector", 300);
    ASSERT_NE(BuildBoot(), nullptr);
    ReportScan({});
    const struct {
        uint32_t pages, sectors;
        const char* message;
    } windows[] = {{2, 1, "assert failed: img_page_sz <= m_page_sz_bytes"},
                   {1, 2, "assert failed: img_page_info.num_sectors == 1"}};
    for (const auto& w : windows) {
        e = Raised([&] { Page(300, 0, w.pages, w.sectors); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 32u);
        EXPECT_EQ(e->message, w.message);
    }
}

// On a 16-bit bus the generated pages go out with the bytes of each 16-bit
// word exchanged.
TEST_F(ImxBoot, SwapsTheGeneratedPagesOnA16BitBus)
{
    BootImage();
    Patch(300, 0, Image(300, 0));
    host().SetFeature("ChipID-Programming", 1);
    host().SetFeature("ChipID-Sector", 300);
    ASSERT_NE(BuildBoot(281, Geometry(16, 1024, 64)), nullptr);
    ReportScan({{{9}, {}, {}, {}}});
    EXPECT_EQ(Page(5, 0).bytes[0], DbbtHeaderPage(Image(4, 0), {9}, true));
    EXPECT_EQ(Page(5, 4).bytes[0], DbbtListPage(2176, 2048, {9}, true));
    Page(0, 0);
    EXPECT_EQ(Page(300, 0).bytes[1], ChipIdPage(Image(300, 0), Bytes(32, 0xFF), true));
}

// Partition 2 keeps its blocks in place while DBBT pages are created (a bad
// block gets no data, the partition is short only when no block is good),
// and skips bad blocks with the skipped partitions' check otherwise. Any
// block a kept-in-place partition maps onto itself, boot area or not, gets
// no data on a socket where it is bad.
TEST_F(ImxBoot, KeepsTheBootPartitionsInPlaceAndSkipsTheOthers)
{
    BootImage();
    const struct {
        uint32_t create;
        unsigned long phys_of_52; // socket index 0, bad blocks 50, 51, 52
        std::vector<std::string> lines;
    } cases[] = {
        {1, 52, {}},
        {0, 55, {"Not enough blocks in partition 1 on DUT4 \n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.create);
        SetTable({{0, 49, 50}, {50, 59, 8}, {100, 199, 90}});
        host().SetFeature("iMX DBBT Create?", c.create);
        ASSERT_NE(Build(281), nullptr);
        host().ClearEventLog();
        const size_t reports = host().MisCompares().size();
        EXPECT_FALSE(ReportScan({{{50, 51, 52}, {30}, {}, {}}}));
        EXPECT_EQ(LinesWith(host().EventLog(), "Not enough"), c.lines);
        EXPECT_EQ(RejectionMasks(host(), reports).size(), c.lines.size());
        EXPECT_EQ(Translate(52)[0], c.phys_of_52);
        // Block 30 of the first partition, bad on socket index 1.
        const PageData p = Page(30, 0);
        EXPECT_TRUE(p.bytes[1].empty());
        EXPECT_EQ(p.bytes[0], Image(30, 0));
        if (c.create) {
            EXPECT_TRUE(Page(52, 3).bytes[0].empty());
            EXPECT_EQ(Page(52, 3).bytes[1], Image(52, 3));
        }
        Destroy();
    }
    // A kept-in-place partition without a good block fails the socket.
    SetTable({{0, 7, 8}, {8, 9, 2}});
    host().SetFeature("iMX DBBT Create?", 1);
    ASSERT_NE(Build(281), nullptr);
    host().ClearEventLog();
    EXPECT_FALSE(ReportScan({{{}, {}, {8, 9}, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "Not enough"),
              (std::vector<std::string>{"Not enough good blocks in partition 1 on DUT2 \n"}));
    // A host that refuses the rejection stops the job.
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{{}, {}, {8, 9}, {}}}));
}

namespace {

// The scan's pages read from each socket: the bus cells of an 8-bit bus.
class ImxReadBack : public ImxBoot {
protected:
    using Cells = std::vector<uint16_t>;
    static Cells CellsOf(const Bytes& page)
    {
        return Cells(page.begin(), page.end());
    }
    // Feeds the scan pages from `devices` (per socket index: (block, page)
    // -> page bytes; any other page erased) and answers BB_GetBadBlockInfo.
    int Scan(const std::array<std::map<std::pair<uint32_t, uint32_t>, Bytes>, 4>& devices, std::vector<uint8_t>& info)
    {
        BadBlockMgr* s = scheme();
        EXPECT_EQ(s->BB_QueryStyle(), 2);
        s->BB_InitialHandleBBMark();
        const int pages = s->BB_TableGetNumPages();
        for (int i = 0; i < pages; ++i) {
            int page = -1, blk = -1;
            EXPECT_EQ(s->BB_TableQueryPage(i, page, blk), 1);
            std::array<Cells, 4> cells;
            unsigned short* data[4];
            for (int k = 0; k < 4; ++k) {
                const auto it = devices[size_t(k)].find({uint32_t(blk), uint32_t(page)});
                cells[size_t(k)] = CellsOf(it == devices[size_t(k)].end() ? Bytes(2176, 0xFF) : it->second);
                data[k] = cells[size_t(k)].data();
            }
            EXPECT_EQ(s->BB_TableAnalyzeResult(i, data), 1);
        }
        int page = 0, blk = 0;
        EXPECT_EQ(s->BB_TableQueryPage(pages, page, blk), 0);
        info.assign(2048, 0xEE);
        return s->BB_GetBadBlockInfo(info.data());
    }
    // Socket pages of a DBBT copy in block `blk`.
    static void Copy(std::map<std::pair<uint32_t, uint32_t>, Bytes>& device, uint32_t blk, const Bytes& header,
                     const Bytes& list)
    {
        device[{blk, 0}] = header;
        device[{blk, 4}] = list;
    }
};

} // namespace

// The scan reads pages 0 and 4 of each DBBT block and takes a socket's list
// from the first block whose header has "DBBT" and whose list page holds
// the header's count, every entry inside the device.
TEST_F(ImxReadBack, TakesEachSocketsListFromItsDbbt)
{
    BootImage();
    ASSERT_NE(BuildBoot(), nullptr);
    std::vector<std::pair<int, int>> queried;
    for (int i = 0; i < scheme()->BB_TableGetNumPages(); ++i) {
        int page = 0, blk = 0;
        scheme()->BB_TableQueryPage(i, page, blk);
        queried.emplace_back(blk, page);
    }
    EXPECT_EQ(queried, (std::vector<std::pair<int, int>>{{4, 0}, {4, 4}, {5, 0}, {5, 4}, {6, 0}, {6, 4}, {7, 0},
                                                          {7, 4}}));
    const Bytes tmpl = Image(4, 0);
    auto header = [&](const std::vector<uint32_t>& bad) { return DbbtHeaderPage(tmpl, bad); };
    auto list = [&](const std::vector<uint32_t>& bad) { return DbbtListPage(2176, 2048, bad); };
    std::array<std::map<std::pair<uint32_t, uint32_t>, Bytes>, 4> devices;
    // Socket index 0: a good copy in every block.
    for (uint32_t b = 4; b < 8; ++b)
        Copy(devices[0], b, header({3, 700}), list({3, 700}));
    // Socket index 1: block 4 bad (factory zeros), the copy in block 5.
    Copy(devices[1], 4, Bytes(2176, 0), Bytes(2176, 0xFF));
    Copy(devices[1], 5, header({4, 9}), list({4, 9}));
    // Socket index 2: the counts disagree in block 4, an entry past the
    // device in block 5, a list without its header in block 6 (the header is
    // block 7's, whose list is missing).
    Copy(devices[2], 4, header({1, 2}), list({1}));
    Copy(devices[2], 5, header({2, 5000}), list({2, 5000}));
    devices[2][{6, 4}] = list({6});
    devices[2][{7, 0}] = header({6});
    // Socket index 3: a good copy in the last block only.
    Copy(devices[3], 7, header({}), list({}));

    std::vector<uint8_t> info;
    host().ClearEventLog();
    EXPECT_EQ(Scan(devices, info), 1);
    std::vector<uint8_t> expected(2048, 0);
    expected[3] = expected[700] = 0x1;
    expected[4] = expected[9] = 0x2;
    EXPECT_EQ(info, expected);
    // Socket index 2 has none: the mix of fresh and programmed devices
    // rejects it.
    ASSERT_EQ(host().MisCompares().size(), 1u);
    EXPECT_EQ(host().MisCompares()[0].socket_mask, 0x4);
    EXPECT_EQ(host().MisCompares()[0].address, 0x4242u);
    EXPECT_EQ(host().MisCompares()[0].data, 1u);
    EXPECT_EQ(LinesWith(host().EventLog(), "Fresh and Reprogram"),
              (std::vector<std::string>{"Fresh and Reprogram devices are mixed  skt:2 badDUT:4 b"}));

    // No DBBT on any socket: no information, the engine scans itself.
    EXPECT_EQ(Scan({}, info), 0);
    EXPECT_EQ(host().MisCompares().size(), 1u);

    // A host that refuses the rejection stops the job at the notification.
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    devices[2].clear();
    EXPECT_EQ(Scan(devices, info), 1);
    EXPECT_TRUE(ReportScan({}));
}

// A DBBT that lists the bad blocks up to the end of a limit partition only
// does not name a device's bad blocks beyond it: such a DBBT gives no
// information (the engine reads the marks itself), else a later job would
// take those blocks for good and program them.
TEST_F(ImxReadBack, ADbbtUpToALimitPartitionIsNotTheDevicesList)
{
    BootImage();
    host().SetFeature("iMX DBBT last partition included in DBBT", 2);
    ASSERT_NE(BuildBoot(), nullptr);
    EXPECT_FALSE(ReportScan({{{5, 150}, {}, {}, {}}}));
    std::array<std::map<std::pair<uint32_t, uint32_t>, Bytes>, 4> devices;
    for (int s = 0; s < 4; ++s) {
        const PageData header = Page(4, 0), list = Page(4, 4);
        Copy(devices[size_t(s)], 4, header.bytes[size_t(s)], list.bytes[size_t(s)]);
    }
    std::vector<uint8_t> info;
    host().ClearEventLog();
    EXPECT_EQ(Scan(devices, info), 0);
    EXPECT_TRUE(Logged("DBBT lists the bad blocks up to block 99 only: not taken for the devices' bad blocks"));
    EXPECT_TRUE(host().MisCompares().empty());
    Destroy();

    // A limit partition reaching the device's last block leaves none out.
    host().SetFeature("iMX DBBT last partition included in DBBT", 3);
    SetTable({{0, 7, 8}, {8, 99, 90}, {100, 2047, 90}});
    host().SetFeature("iMX DBBT Create?", 1);
    ASSERT_NE(Build(281), nullptr);
    EXPECT_FALSE(ReportScan({{{5, 150}, {}, {}, {}}}));
    for (int s = 0; s < 4; ++s) {
        const PageData header = Page(4, 0), list = Page(4, 4);
        Copy(devices[size_t(s)], 4, header.bytes[size_t(s)], list.bytes[size_t(s)]);
    }
    EXPECT_EQ(Scan(devices, info), 1);
    EXPECT_EQ(info[5], 0x1);
    EXPECT_EQ(info[150], 0x1);
}

// On a 16-bit bus the cells hold the swapped page's words, high byte first.
TEST_F(ImxReadBack, ReadsTheSwappedPagesOfA16BitBus)
{
    BootImage();
    ASSERT_NE(BuildBoot(281, Geometry(16, 1024, 64)), nullptr);
    const Bytes header = DbbtHeaderPage(Image(4, 0), {12}, true);
    const Bytes list = DbbtListPage(2176, 2048, {12}, true);
    auto cells = [](const Bytes& page) {
        Cells c(page.size() / 2);
        for (size_t w = 0; w < c.size(); ++w)
            c[w] = static_cast<uint16_t>(page[2 * w] << 8 | page[2 * w + 1]);
        return c;
    };
    scheme()->BB_InitialHandleBBMark();
    for (int i = 0; i < 2; ++i) {
        std::array<Cells, 4> c;
        unsigned short* data[4];
        for (int k = 0; k < 4; ++k) {
            c[size_t(k)] = cells(i == 0 ? header : list);
            data[k] = c[size_t(k)].data();
        }
        scheme()->BB_TableAnalyzeResult(i, data);
    }
    std::vector<uint8_t> info(2048, 0);
    EXPECT_EQ(scheme()->BB_GetBadBlockInfo(info.data()), 1);
    EXPECT_EQ(info[12], 0xF);
    EXPECT_EQ(std::count(info.begin(), info.end(), 0), 2047);
}

// What the set-up refuses: pages too small for the boot pages, a limit
// partition past the table, and the template's partition checks.
TEST_F(ImxBoot, RefusesSettingsItCannotServe)
{
    const struct {
        const char* name;
        std::vector<PartitionBounds> table;
        uint32_t limit;
        bool small_pages;
        uint32_t mark_offset;
        const char* message;
    } cases[] = {
        {"small pages", {{0, 7, 8}}, 0, true, 0,
         "Page size of 528 bytes is too small for the i.MX boot pages (FCB, DBBT and chip ID in 512-byte chunks with "
         "their BCH parity)"},
        {"limit partition 17", {{0, 7, 8}}, 17, false, 0,
         "\"iMX DBBT last partition included in DBBT\" is 17, but there are only 16 partitions"},
        {"overlap", {{0, 7, 8}, {7, 20, 5}}, 0, false, 0, "Partition overlap."},
        {"length", {{0, 7, 9}}, 0, false, 0, "Partition length exceeds partition size."},
        {"mark offset on the end code", {{0, 7, 8}}, 0, false, 63,
         "Bad Block Marker Offset 63 is not below 63, the end of the special bad block mark list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetTable(c.table);
        host().SetFeature("iMX DBBT last partition included in DBBT", c.limit);
        host().SetFeature("Special BB Mark Valid", c.mark_offset != 0);
        host().SetFeature("Bad Block Marker Offset", c.mark_offset);
        const auto e = Raised([&] { Build(281, c.small_pages ? SmallPageGeometry() : SchemeGeometry{}); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, c.message);
        Destroy();
    }
}

// Each scheme's names, build line and settings of its own, and the trace of
// its destructor.
TEST_F(ImxBoot, EachSchemeHasItsNamesAndSettings)
{
    const struct {
        uint32_t id;
        const char* file;
        const char* build;
    } cases[] = {
        {281, "..\\BBMgr_GMPF_NFC_IMX28_BBT", "BBMgr_IMX28_BBT built on " __DATE__ " "},
        {325, "..\\BBMgr_Skip_DBBT_MPF_BCH8_iMX6", "BBMgr_IMX28_BBT built on Jan 31 2017 "},
        {326, "..\\BBMgr_GMPF_NFC_IMX6_BBT", "BBMgr_IMX6/iMX28_BBT built on " __DATE__ " "},
    };
    BootImage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(RegisteredFileName(c.id), c.file);
        for (uint32_t n = 1; n <= 16; ++n)
            host().SetFeature("QMP Partition " + std::to_string(n) + " Attribute", n);
        host().SetFeature("iMX DBBT Starting Page #", 16);
        host().ClearEventLog();
        ASSERT_NE(BuildBoot(c.id), nullptr);
        EXPECT_TRUE(LoggedPrefix(c.build));
        EXPECT_EQ(LinesWith(host().EventLog(), "iMX DBBT Starting Page #: 16").size(), c.id == 326 ? 1u : 0u);
        EXPECT_EQ(Imx()->m_dwPartAttr[15], c.id == 325 ? 16u : 0u);
        ReportScan({});
        host().ClearEventLog();
        Destroy();
        EXPECT_TRUE(Logged("IMX28 dtor 7"));
        // 325 needs the attributes.
        host().RemoveFeature("QMP Partition 3 Attribute");
        const auto e = Raised([&] { BuildBoot(c.id); });
        if (c.id == 325) {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->message, "Missing parameter: QMP Partition 3 Attribute");
        } else {
            EXPECT_FALSE(e);
        }
        Destroy();
    }
}
