// The schemes with file-system pages: "Pantech Bad Block Management" (118)
// and its OKNFS system block, "ADI With HiFFS System" (163) and its map
// blocks, "Skip HCC EFFS" (166) and its bad-block page, "EMP File System for
// SDKR2A" (146) and its MBBS/IFBS checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReservedAreaFixture.h"
#include "bbm/codes/XsrHammingLayouts.h"
#include "bbm/schemes/mediatek/HiffsMapSector.h"
#include "bbm/schemes/reserved_area/ReservedAreaCodes.h"

namespace {

constexpr unsigned long kNone = 0xFFFFFFFFul;
using Bytes = std::vector<uint8_t>;

// Each test sets its features, builds a scheme, reports a scan of four bad-block lists and then
// checks translations and handed-out pages. A list's place in the scan is the socket index. Most
// messages count sockets the other way round: index 0 is DUT4 with mask 0x01, index 1 is DUT3 with
// mask 0x02.
class FileSystemPages : public ReservedAreaTest {
protected:
    // To be called before BuildOn(118, ...), which takes the sizes from the features and raises
    // when one exceeds its area. The areas start at blocks 0, 384 and 1024, so (10, 100, 200) uses
    // blocks 0 to 9, 384 to 483 and 1024 to 1223 and leaves the rest of each area as padding.
    void Pantech(uint32_t boot, uint32_t data1, uint32_t data2)
    {
        host().SetFeature("Pantech_Skip: Boot and DMSS Size (in blocks)", boot);
        host().SetFeature("Pantech_Skip: Data 1 Size (in blocks)", data1);
        host().SetFeature("Pantech_Skip: Data 2 Size (in blocks)", data2);
    }
    // System-block page p of socket index s with its sector code undone:
    // the page's 2,048 bytes, and each sector's eight spare bytes.
    struct SysPage {
        // The chunk joins the first 512 bytes of the four sectors; spare[q] is bytes 512 to 519 of
        // sector q, which the sector code covers as well.
        Bytes chunk, spare[4];
    };
    // The page depends on the socket's bad blocks, so a test reports its scan before it reads one.
    // The expectations inside run on each call, so reading a list also checks the code of the
    // pages it lies on.
    SysPage SystemPage(int s, uint32_t p)
    {
        const Bytes page = Hand(0, p).pages[size_t(s)];
        SysPage out;
        out.chunk.resize(2048);
        for (uint32_t q = 0; q < 4; ++q) {
            // The stored sector has the bytes of each four-byte word reversed: in[0] comes from
            // byte 3 and in[5] from byte 6. This undoes it for the 520 bytes in front of the code.
            Bytes in(520);
            for (uint32_t i = 0; i < 520; ++i)
                in[i] = page[528 * q + 4 * (i / 4) + 3 - i % 4];
            std::copy_n(in.begin(), 512, out.chunk.begin() + 512 * q);
            out.spare[q].assign(in.begin() + 512, in.begin() + 520);
            // Coding the recovered bytes again must reproduce the stored sector, word order and
            // code bytes included. The buffer grows to 528 first because the result is written
            // over the input and is eight bytes longer.
            Bytes again(in);
            again.resize(528);
            shm_gen_ecc520(again.data(), again.data());
            EXPECT_EQ(Slice(page, 528 * q, 528), again) << "page " << p << " sector " << q;
        }
        // Four sectors of 528 bytes end at 2112; the other 64 bytes of the 2,176-byte page stay
        // 0xFF.
        EXPECT_EQ(Slice(page, 2112, 64), Bytes(64, 0xFF));
        return out;
    }
    // Area d's list in the system block: its count and entries.
    std::vector<uint32_t> AreaList(int s, uint32_t d)
    {
        // The list of area d starts at 0x0A00 + 0x800 d: page (that / 2048).
        const uint32_t at = 0x0A00 + 0x800 * d;
        // A list begins 512 bytes into a page and has 0x800 bytes, so it runs into the next page
        // and both are joined. For area 1, 0x1200 is byte 512 of page 2, and the list ends in page
        // 3.
        Bytes block;
        for (uint32_t p = at / 2048; p <= (at + 0x800) / 2048 && p < 8; ++p) {
            const Bytes c = SystemPage(s, p).chunk;
            block.insert(block.end(), c.begin(), c.end());
        }
        const size_t off = at - 2048 * (at / 2048);
        EXPECT_EQ(std::string(block.begin() + off, block.begin() + off + 8), "OKNFS1S0");
        std::vector<uint32_t> list;
        // The count is at byte 8 of the list and the entries follow from byte 12. A full list of
        // 507 entries ends at byte 2040, still inside its 0x800 bytes.
        for (uint32_t k = 0; k < Le32(block, off + 8); ++k)
            list.push_back(Le32(block, off + 12 + 4 * k));
        return list;
    }
};

TEST_F(FileSystemPages, PantechSkipsInsideEachAreaAndListsItsBadBlocks)
{
    Pantech(10, 100, 200);
    BuildOn(118, Device());
    std::vector<uint32_t> padding;
    for (uint32_t b = 10; b < 384; ++b)
        padding.push_back(b);
    for (uint32_t b = 484; b < 1024; ++b)
        padding.push_back(b);
    for (uint32_t b = 1224; b < 2047; ++b)
        padding.push_back(b);
    // Everything in an area behind its used blocks is deselected. Block 2047 is beyond the last
    // area and is not among the deselected ones.
    EXPECT_EQ(Deselected(2048), padding);

    // Index 0: 3 and 4 in area 0; index 1: 384 and 1024, each listed with
    // the area below it; index 2: 100 in area 0's padding, which must not
    // stop the skip of 400.
    ASSERT_FALSE(ReportScan({{{3, 4}, {384, 1024}, {100, 400}, {}}}));
    // With 3 and 4 bad, logical 3 moves two blocks on to 5, and the shift stays at two up to
    // logical 9 on 11.
    const std::vector<std::pair<uint32_t, unsigned long>> logical0 = {{0, 0}, {2, 2}, {3, 5}, {9, 11}};
    for (const auto& [l, p] : logical0)
        EXPECT_EQ(Translate(l)[0], p) << l;
    // An entry is the block number times 16, so blocks 3 and 4 are listed as 48 and 64.
    EXPECT_EQ(AreaList(0, 0), (std::vector<uint32_t>{48, 64}));
    EXPECT_EQ(Translate(384)[1], 385u);
    EXPECT_EQ(Translate(1024)[1], 1025u);
    EXPECT_EQ(AreaList(1, 0), (std::vector<uint32_t>{384 * 16}));
    EXPECT_EQ(AreaList(1, 1), (std::vector<uint32_t>{1024 * 16}));
    // The skip begins at the bad block itself: 399 stays in place and 400 goes to 401.
    EXPECT_EQ(Translate(399)[2], 399u);
    EXPECT_EQ(Translate(400)[2], 401u);
    EXPECT_EQ(AreaList(2, 1), (std::vector<uint32_t>{400 * 16}));
    // A bad block in the padding is met by no logical block, so 100 does not appear in area 0's
    // list.
    EXPECT_TRUE(AreaList(2, 0).empty());
    // Logical 10 is the first block behind a boot size of 10. Translating padding raises instead
    // of returning a block.
    const auto e = Raised([&] { Translate(10); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->line, 439);
    EXPECT_EQ(e->message, "A bad block (unused) padding sector is being translated.");

    // The fixed fields; bytes 2000-2003 of pages 0 and 1 in sector 0's spare.
    const SysPage first = SystemPage(3, 0);
    // The explicit length of 19 keeps the closing zero byte in the comparison; without it the
    // string would end at the zero.
    EXPECT_EQ(std::string(first.chunk.begin(), first.chunk.begin() + 19), std::string("OKNFS_SYS_FAT_100S\0", 19));
    EXPECT_EQ(Le32(first.chunk, 0x200), 3u);
    EXPECT_EQ(Le32(first.chunk, 0x204), 13u);
    EXPECT_EQ(Le32(first.chunk, 0x208), 11u);
    EXPECT_EQ(Le32(first.chunk, 0x2B8), 0x1800u);
    EXPECT_EQ(Le32(first.chunk, 0x360), 0x4000u);
    for (uint32_t p : {0u, 1u}) {
        const SysPage page = SystemPage(3, p);
        EXPECT_EQ(Slice(page.spare[0], 0, 4), Bytes(4, 0xFF)) << "the chunk's bytes 2000-2003 are 0xFF here";
        EXPECT_EQ(Slice(page.chunk, 2000, 4), Bytes(4, 0xFF));
    }
    const SysPage last = SystemPage(3, 7);
    // The system block's second signature is at 0x3E00. Page 7 starts at 0x3800, so it is at byte
    // 0x600 of this chunk.
    EXPECT_EQ(std::string(last.chunk.begin() + 0x3E00 - 0x3800, last.chunk.begin() + 0x3E00 - 0x3800 + 18),
              "OKNFS_SYS_FAT_100S");
    EXPECT_TRUE(Hand(0, 8).image);
    EXPECT_TRUE(Hand(1, 0).image);
}

// A list of more than 507 entries in one area rejects the socket; a
// refused rejection of the list check stops the power-up.
TEST_F(FileSystemPages, PantechRejectsWhatItsListsCannotHold)
{
    Pantech(10, 10, 1000);
    BuildOn(118, Device(2048, 600));
    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
    // Both runs lie in area 2 and differ by one block, so they test the limit from both sides: 508
    // entries reject index 0, while 507 are listed in full for index 1.
    ASSERT_FALSE(ReportScan({{BlockRun(1030, 508), BlockRun(1030, 507), {}, {}}}));
    EXPECT_TRUE(Logged("Too many bad blocks in one area for its list on DUT4 \n"));
    EXPECT_EQ(RejectionMasks(host()), std::vector<uint8_t>{0x01});
    EXPECT_EQ(AreaList(1, 2).size(), 507u);
    RefuseReports();
    EXPECT_TRUE(ReportScan({{{0}, {}, {}, {}}}));
}

TEST_F(FileSystemPages, PantechRefusesOversizedAreasAndOtherPages)
{
    struct Case {
        uint32_t boot, data1, data2;
        unsigned short line;
        const char* message;
    };
    // Each size is one above what its area holds: 384 blocks from 0, 640 from 384 and 1023 from
    // 1024. The other two sizes are 0, so just one check can raise.
    for (const Case& c : {Case{385, 0, 0, 353, "Too many bytes in Boot and DMSS Code"},
                          Case{0, 641, 0, 358, "Data 1 Size too large"},
                          Case{0, 0, 1024, 363, "Data 2 Size too large"}}) {
        SCOPED_TRACE(c.message);
        Destroy();
        Pantech(c.boot, c.data1, c.data2);
        const auto e = Raised([&] { BuildOn(118, Device()); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->line, c.line);
        EXPECT_EQ(e->message, c.message);
    }
    Destroy();
    Pantech(10, 10, 10);
    SchemeGeometry small = Device();
    small.main_words = 512;
    small.spare_words = 16;
    const auto e = Raised([&] { BuildOn(118, small); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Device of 2048 blocks of 512 + 16 byte pages holds no Pantech areas (2047 blocks of 2048 + 64 "
                          "bytes)");
}

// ---------------------------------------------------------------------------
// ADI With HiFFS System (163)

class HiFFS : public FileSystemPages {
protected:
    BadBlockMgr* BuildHiffs(uint32_t version, uint32_t boot_code, SchemeGeometry g = Device())
    {
        host().SetFeature("HiFFS Version", version);
        host().SetFeature("BootCode SizeBlock", boot_code);
        return BuildOn(163, g);
    }
    // The map entries of the sector in page 0 of logical map block k.
    std::vector<uint32_t> Entries(uint32_t k, int s, uint32_t n)
    {
        // The 2006 is the first map block of a full 2,048-block image with a reserve of 42. With
        // version 3 or a shorter image the map blocks have other logical numbers and this helper
        // would read the wrong page.
        const Bytes page = Hand(2006 + k, 0).pages[size_t(s)];
        std::vector<uint32_t> e;
        for (uint32_t i = 0; i < n; ++i)
            e.push_back(Le32(page, 12 + 4 * i));
        return e;
    }
};

TEST_F(HiFFS, MapBlocksCarryTheReservedAreasEntries)
{
    BuildHiffs(0, 8);
    // The reserve is the last 42 blocks, 2006 to 2047. The count is the 2006 blocks in front of it
    // plus the two map copies.
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 2048u - 42 + 2);
    EXPECT_TRUE(host().Selected(1, 2006));
    EXPECT_TRUE(host().Selected(0, 2007));
    // Index 1: user block 100; index 2: the first map block 2006.
    ASSERT_FALSE(ReportScan({{{}, {100}, {2006}, {}}}));
    // Bad map block 2006 pushes both copies up by one, to 2007 and 2008, while the bad user block
    // 100 is replaced from the other end of the reserve, by 2047.
    EXPECT_EQ(Translate(2006), (std::array<unsigned long, 4>{2006, 2006, 2007, 2006}));
    EXPECT_EQ(Translate(2007), (std::array<unsigned long, 4>{2007, 2007, 2008, 2007}));
    EXPECT_EQ(Translate(100), (std::array<unsigned long, 4>{100, 2047, 100, 100}));
    std::vector<uint32_t> none(42, HiffsMapSector::kFree);
    none[0] = none[1] = HiffsMapSector::kMapCopy;
    EXPECT_EQ(Entries(0, 0, 42), none);
    std::vector<uint32_t> user = none;
    // Entry i describes block 2006 + i. Entry 41 is therefore block 2047, and its value 100 names
    // the block it replaces.
    user[41] = 100;
    EXPECT_EQ(Entries(0, 1, 42), user);
    std::vector<uint32_t> moved(42, HiffsMapSector::kFree);
    moved[0] = HiffsMapSector::kBad;
    moved[1] = moved[2] = HiffsMapSector::kMapCopy;
    // The bad map block also takes a replacement from the top of the reserve, so 2047 is entered
    // for 2006 although the copies have already moved up.
    moved[41] = 2006;
    EXPECT_EQ(Entries(1, 2, 42), moved);

    for (uint32_t k : {0u, 1u}) {
        const Handed h = Hand(2006 + k, 0);
        ASSERT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        const Bytes& page = h.pages[1];
        EXPECT_EQ(Slice(page, 0, 4), (Bytes{0x0E, 0xC7, 0xB3, 0x5D}));
        EXPECT_EQ(Le32(page, 4), k);
        EXPECT_EQ(Le32(page, 8), 0u);
        EXPECT_EQ(Le32(page, 12 + 4 * 42), 0xFFFFFFFFu);
        EXPECT_EQ(Slice(page, 492, 16), Bytes(16, 0x00));
        EXPECT_EQ(Le32(page, 508), HiffsMapSector::Checksum(page.data()));
        EXPECT_EQ(Slice(page, 512, 1536), Bytes(1536, 0xFF));
        // The code's three bytes go to spare bytes 8 to 10 and byte 14 is cleared; the other spare
        // bytes keep 0xFF.
        Bytes ecc(3);
        AdiEcc(page.data(), ecc.data(), 1);
        Bytes spare(16, 0xFF);
        std::copy(ecc.begin(), ecc.end(), spare.begin() + 8);
        spare[14] = 0;
        EXPECT_EQ(Slice(page, 2048, 16), spare);
        EXPECT_EQ(Slice(page, 2064, 112), Bytes(112, 0xFF));
        // Past the sectors the map needs: the blank page.
        const Handed blank = Hand(2006 + k, 1);
        EXPECT_EQ(blank.mode, BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_EQ(blank.pages[0], Bytes(2176, 0xFF));
    }
}

// Boot code of 6 blocks leaves room for two bad blocks among 1 to 7; three
// reject the socket. A replacement that comes down onto a map block rejects
// it too; a bad reserved block no candidate reaches is marked bad.
TEST_F(HiFFS, RejectsSocketsItsAreasCannotServe)
{
    BuildHiffs(0, 6);
    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
    // The 39 user blocks take 2047 down to 2009. With 2006 bad the map copies are on 2007 and
    // 2008, so the fortieth replacement comes down onto 2008 and the socket is rejected.
    std::vector<uint32_t> reach = BlockRun(100, 39);
    reach.push_back(2006);
    ASSERT_FALSE(ReportScan({{{1, 7}, {2, 3, 4}, reach, {2020}}}));
    EXPECT_TRUE(Logged(
        "There are too many bad blocks in boot partition on the device need:3 blocks of padding on DUT3 \n"));
    EXPECT_TRUE(Logged("The replacements reach the bad block map blocks on DUT2 \n"));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x02, 0x04}));
    // The boot area's good blocks in order.
    EXPECT_EQ(Translate(0)[0], 0u);
    EXPECT_EQ(Translate(1)[0], 2u);
    EXPECT_EQ(Translate(5)[0], 6u);
    // Logical 6 is behind the six boot code blocks; with 1 and 7 bad, the next good block after 6
    // is 8.
    EXPECT_EQ(Translate(6)[0], 8u);
    std::vector<uint32_t> marked(42, HiffsMapSector::kFree);
    marked[0] = marked[1] = HiffsMapSector::kMapCopy;
    // Block 2020 is entry 2020 - 2006 = 14.
    marked[14] = HiffsMapSector::kBad;
    EXPECT_EQ(Entries(0, 3, 42), marked);
}

// With an image shorter than the device the map blocks are the logical
// blocks behind the image's user blocks.
TEST_F(HiFFS, MapBlocksFollowTheImagesUserBlocks)
{
    SchemeGeometry g = Device();
    g.img_blocks = 1000;
    BuildHiffs(3, 8, g);
    // Version 3 keeps three map copies in a reserve of 43 blocks, so the image's last 43 blocks
    // give way to three: 957 to 959.
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 1000u - 43 + 3);
    EXPECT_TRUE(host().Selected(1, 957));
    EXPECT_TRUE(host().Selected(1, 959));
    ASSERT_FALSE(ReportScan({}));
    // The reserve still sits at the end of the device, from 2048 - 43 = 2005, whatever the image's
    // length. Logical 956, the last user block, stays in place.
    EXPECT_EQ(Translate(957)[0], 2005u);
    EXPECT_EQ(Translate(959)[0], 2007u);
    EXPECT_EQ(Translate(956)[0], 956u);
    EXPECT_EQ(Hand(957, 0).mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    Destroy();

    struct Case {
        uint32_t img, boot;
        const char* message;
    };
    for (const Case& c : {Case{41, 8, "Image of 41 blocks is smaller than the reserved area of 42 blocks"},
                          Case{2048, 9, "BootCode SizeBlock 9 exceeds the boot area of 8 blocks"}}) {
        SCOPED_TRACE(c.message);
        Destroy();
        SchemeGeometry bad = Device();
        bad.img_blocks = c.img;
        const auto e = Raised([&] { BuildHiffs(0, c.boot, bad); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, c.message);
    }
}

// ---------------------------------------------------------------------------
// Skip HCC EFFS (166) and EMP File System for SDKR2A (146)

TEST_F(FileSystemPages, HccEffsListsEachSocketsBadBlocksInBlockZerosLastPage)
{
    BuildOn(166, Device());
    ASSERT_FALSE(ReportScan({{{}, {5, 300}, {}, {}}}));
    EXPECT_EQ(Translate(5)[1], 6u);
    // Logical 299 would be on 300 after the skip of 5, but 300 is bad too, so it goes to 301.
    EXPECT_EQ(Translate(299)[1], 301u);
    for (int s : {0, 1}) {
        const Handed h = Hand(0, 63);
        ASSERT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        const Bytes& page = h.pages[size_t(s)];
        EXPECT_EQ(Slice(page, 0, 4), (Bytes{0x42, 0x23, 0x1A, 0xBB}));
        // The count and the block numbers are 16-bit little-endian from byte 8: two blocks, then
        // 5, then 300 as 2C 01. The rest of the 2,048 bytes stays 0xFF.
        EXPECT_EQ(Slice(page, 8, s == 0 ? 2 : 6), s == 0 ? (Bytes{0, 0}) : (Bytes{0x02, 0x00, 0x05, 0x00, 0x2C, 0x01}));
        const size_t end = s == 0 ? 10 : 14;
        EXPECT_EQ(Slice(page, end, 2048 - end), Bytes(2048 - end, 0xFF));
        // The CRC covers bytes 8 to 2047, so it leaves out the signature and itself. The code at
        // byte 2052 covers the whole 2,048 bytes and so depends on the CRC being in place.
        EXPECT_EQ(Le32(page, 4), BadBlockPageCrc(page.data() + 8, 2040));
        EXPECT_EQ(Slice(page, 2048, 4), Bytes(4, 0xFF));
        EXPECT_EQ(Le32(page, 2052), BitPositionCode(page.data(), 2048));
        EXPECT_EQ(Slice(page, 2056, 4), (Bytes{0x53, 0x74, 0x98, 0x78}));
        EXPECT_EQ(Slice(page, 2060, 116), Bytes(116, 0xFF));
    }
    EXPECT_TRUE(Hand(0, 62).image);
    // Block 0 holds the page: a socket with block 0 bad is rejected.
    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
    ASSERT_FALSE(ReportScan({{{0}, {}, {}, {}}}));
    EXPECT_TRUE(Logged("Block 0 is bad on Skt4"));
    Destroy();

    BuildOn(166, Device(2048, 1100));
    // The host keeps its reports when the scheme is destroyed; the count taken here lets the mask
    // check below see just the new ones.
    const size_t reports = host().MisCompares().size();
    // From byte 10 the page has room for (2048 - 10) / 2 = 1019 numbers, one fewer than this run.
    // The run starts at 1 because a bad block 0 would reject the socket by itself.
    ASSERT_FALSE(ReportScan({{BlockRun(1, 1020), {}, {}, {}}}));
    EXPECT_TRUE(Logged("The bad block page holds 1019 of the 1020 bad blocks on DUT4 \n"));
    EXPECT_EQ(RejectionMasks(host(), reports), std::vector<uint8_t>{0x01});
    Destroy();

    SchemeGeometry small = Device();
    small.main_words = 512;
    small.spare_words = 16;
    const auto e = Raised([&] { BuildOn(166, small); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
}

TEST_F(FileSystemPages, EmpSkipsBadBlocksAndRejectsBadMbbsOrIfbs)
{
    BuildOn(146, Device());
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 2008u);
    EXPECT_EQ(scheme()->HasSpecialBBmark(), 1);
    const uint16_t* marks = scheme()->GetSpecialBBmark();
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(marks, marks + 7), (std::vector<uint16_t>{3, 3, 0, 0, 0, 3, 15}));
    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
    // Index 2 has block 0 bad and index 3 block 1; the first two lists are skipped without a
    // rejection.
    ASSERT_FALSE(ReportScan({{{2, 5}, {5, 6}, {0}, {1}}}));
    EXPECT_EQ(Translate(1)[0], 1u);
    EXPECT_EQ(Translate(2)[0], 3u);
    // Each logical block on the next good block: 4 on 6, 5 on 7.
    EXPECT_EQ(Translate(4)[0], 6u);
    EXPECT_EQ(Translate(5)[0], 7u);
    EXPECT_EQ(Translate(5)[1], 7u);
    EXPECT_TRUE(Logged("Block 0 is bad on Skt2"));
    // The MBBS and IFBS lines number the socket as index plus one, unlike the block 0 line. Index
    // 2 is thus Skt2 there and DUT3 here, and index 3 is DUT4.
    EXPECT_TRUE(Logged("\tMBBS block of DUT3\tis bad\n"));
    EXPECT_TRUE(Logged("\tIFBS block of DUT4\tis bad\n"));
    const auto& reports = host().MisCompares();
    // Index 2 is reported twice, for block 0 and for its MBBS block, and index 3 once, which makes
    // three.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[1].socket_mask, 0x04);
    EXPECT_EQ(reports[1].data, 0u);
    EXPECT_EQ(reports[2].socket_mask, 0x08);
    RefuseReports();
    EXPECT_TRUE(ReportScan({{{}, {}, {}, {1}}}));
    Destroy();

    SchemeGeometry odd = Device();
    odd.bus_width = 32;
    const auto e = Raised([&] { BuildOn(146, odd); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->line, 216);
    EXPECT_EQ(e->message, "device\tdata width specified niether 16\tnor\t8!?");
}

} // namespace
