// "WSP NAND Training" 148: bad user blocks replaced from the bottom of a
// reserved area at the device's end, and the two topmost good reserved
// blocks carrying the next free replacement, the bit-mask table and the
// bad-block table with the 11-bit parities of each 256-byte piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "bbm/schemes/mediatek/MediaTekCodes.h"
#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"
#include "support/SchemeJobFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Phys = std::array<unsigned long, 4>;

// The two parities of a 256-byte piece from their definition: bit i of the
// first is the parity of the bits whose index n (bit n % 8 of byte n / 8)
// has bit i set, of the second those whose index has it clear.
uint16_t PieceParity(const uint8_t* piece, bool set)
{
    uint16_t r = 0;
    for (int i = 0; i < 11; ++i) {
        unsigned bit = 0;
        for (unsigned n = 0; n < 2048; ++n)
            if (((n >> i) & 1u) == (set ? 1u : 0u))
                bit ^= (piece[n / 8] >> (n % 8)) & 1u;
        r = static_cast<uint16_t>(r | bit << i);
    }
    return r;
}

// The page with the parities of its first eight pieces in its spare bytes.
Bytes WithParities(Bytes page, size_t main_bytes)
{
    const size_t offsets[8] = {8, 12, 24, 28, 40, 44, 56, 60};
    for (size_t j = 0; j < 8; ++j) {
        const uint16_t p1 = PieceParity(page.data() + 256 * j, true);
        const uint16_t p2 = PieceParity(page.data() + 256 * j, false);
        uint8_t* at = page.data() + main_bytes + offsets[j];
        at[0] = static_cast<uint8_t>(p1), at[1] = static_cast<uint8_t>(p1 >> 8);
        at[2] = static_cast<uint8_t>(p2), at[3] = static_cast<uint8_t>(p2 >> 8);
    }
    return page;
}

class WspTraining : public SchemeTest {
protected:
    static constexpr uint32_t kPageBytes = 2176;

    void SetSizes(uint32_t table, uint32_t mask)
    {
        host().SetFeature("Bad Block Table Size", table);
        host().SetFeature("Bit Mask Table Size", mask);
    }
    Bytes PageOf(uint32_t blk, uint32_t page, int s, uint8_t fill = 0xFF) { return PageFor(blk, page, s, fill).bytes; }
};

} // namespace

// D 2048, table 40 bytes, mask 256 bytes: RBA 2006-2047, table blocks 2047
// and 2046, user blocks 0-2005; the reserved blocks below the table blocks
// are left out of programming.
TEST_F(WspTraining, LayoutReplacementsAndTableBlocks)
{
    SetSizes(40, 256);
    BadBlockMgr* s = Build(148);
    EXPECT_EQ(s->m_blk_bad_max, 40u);
    EXPECT_EQ(s->NumBlocksProgGet(), 2048u);
    for (uint32_t b = 0; b < 2048; ++b)
        ASSERT_EQ(host().Selected(1, b), b < 2006 || b >= 2046) << b;

    ASSERT_FALSE(ReportScan({{{10}, {10, 2006}, {2047}, {}}}));
    EXPECT_EQ(Translate(10), (Phys{2006, 2007, 10, 10}));
    EXPECT_EQ(Translate(2047), (Phys{2047, 2047, 2046, 2047}));
    EXPECT_EQ(Translate(2046), (Phys{2046, 2046, 2045, 2046}));
    EXPECT_EQ(Translate(11), (Phys{11, 11, 11, 11}));

    // Socket index 1: next free 2008 (D8 07), table 0A 00 then 0xFF, bit 2
    // of mask byte 1 clear; the pages kept from the image stay common.
    Bytes page0 = PageOf(2047, 0, 1);
    EXPECT_EQ(Bytes(page0.begin() + 12, page0.begin() + 14), (Bytes{0xD8, 0x07}));
    Bytes want(kPageBytes, 0xFF);
    want[12] = 0xD8, want[13] = 0x07;
    EXPECT_EQ(page0, WithParities(want, 2048));
    EXPECT_EQ(PageOf(2046, 0, 1), page0);
    Bytes mask = PageOf(2047, 3, 1);
    EXPECT_EQ(mask[1], 0xFB);
    want.assign(kPageBytes, 0xFF);
    want[1] = 0xFB;
    EXPECT_EQ(mask, WithParities(want, 2048));
    const Bytes table = PageOf(2047, 4, 1);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 3), (Bytes{0x0A, 0x00, 0xFF}));
    for (uint32_t p : {1u, 2u, 5u, 63u}) {
        const SchemePage kept = PageFor(2047, p, 1, 0x77);
        EXPECT_EQ(kept.bytes, Bytes(kPageBytes, 0x77)) << p;
        EXPECT_EQ(kept.mode, BadBlockMgr::DATA_MODE_COMMON);
    }
    // Socket index 0 replaced block 10 by 2006: next free 2007.
    page0 = PageOf(2047, 0, 0);
    EXPECT_EQ(Bytes(page0.begin() + 12, page0.begin() + 14), (Bytes{0xD7, 0x07}));
    // Blocks left out give no data; block D and page 64 are out of range.
    EXPECT_EQ(PageOf(2010, 0, 0), Bytes{});
    for (auto [blk, page] : {std::pair{2048u, 0u}, std::pair{0u, 64u}}) {
        auto e = Raised([&] { PageOf(blk, page, 0); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 40u);
        EXPECT_EQ(e->line, 758u);
    }
    auto e = Raised([&] { Translate(2048); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_EQ(e->line, 920u);
}

// The table of bad user blocks spans pages from 4 on, half a main area each.
TEST_F(WspTraining, TheBadBlockTableSpansPagesOfHalfAMainArea)
{
    SetSizes(1030, 256);
    Build(148);
    const std::vector<uint32_t> bad = BlockRun(3, 515);
    ASSERT_FALSE(ReportScan({{bad, {}, {}, {}}}));
    Bytes table;
    for (uint32_t p = 4; p < 7; ++p) {
        const Bytes page = PageOf(2047, p, 0);
        table.insert(table.end(), page.begin(), page.begin() + 1024);
    }
    for (size_t k = 0; k < 515; ++k) {
        ASSERT_EQ(table[2 * k], static_cast<uint8_t>(bad[k])) << k;
        ASSERT_EQ(table[2 * k + 1], static_cast<uint8_t>(bad[k] >> 8)) << k;
    }
    // Page 5 ends the table after 6 bytes; page 6 is the image's.
    EXPECT_EQ(table[1024 + 6], 0xFF);
    EXPECT_EQ(PageFor(2047, 6, 0).mode, BadBlockMgr::DATA_MODE_COMMON);
}

// 41 bad blocks against 40 replacements: the defaults fail the socket and
// the scheme adds its line (the found count, socket index + 1); a table too
// small for the bad user blocks fails the socket with the overflow line.
TEST_F(WspTraining, SocketsWithoutRoomAreFailedOnce)
{
    SetSizes(40, 256);
    Build(148);
    EXPECT_FALSE(ReportScan({{{}, BlockRun(100, 41), {}, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "Reserved block array"),
              std::vector<std::string>{"Reserved block array too small, need:41 blocks on DUT2 \n"});
    EXPECT_EQ(RejectionMasks(host()), std::vector<uint8_t>{0x2});
    Destroy();

    host().ClearEventLog();
    SetSizes(10, 256);
    Build(148);
    EXPECT_FALSE(ReportScan({{{}, {}, BlockRun(100, 5), BlockRun(100, 6)}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "overflow"),
              std::vector<std::string>{"Bad block Table overflow : 6 bad blocks on DUT4 \n"});
    EXPECT_EQ(RejectionMasks(host(), 1), std::vector<uint8_t>{0x8});
    // Five entries fill the table exactly.
    const Bytes table = PageOf(2047, 4, 2);
    EXPECT_EQ(table[8], 104);
    EXPECT_EQ(table[10], 0xFF);
}

TEST_F(WspTraining, InitializeRefusesLayoutsThatDoNotFit)
{
    struct Case {
        const char* name;
        uint32_t table, mask;
        SchemeGeometry g;
        unsigned short line; // 0: not checked
        std::string message;
    };
    SchemeGeometry short_image;
    short_image.img_blocks = 42;
    SchemeGeometry long_image;
    long_image.img_blocks = 2049;
    SchemeGeometry no_blocks;
    no_blocks.dev_blocks = no_blocks.img_blocks = 0;
    SchemeGeometry small_spare;
    small_spare.spare_words = 32;
    SchemeGeometry few_pages;
    few_pages.pages_per_block = 8;
    few_pages.dev_blocks = few_pages.img_blocks = 8192;
    host().SetSectorCount(8192);
    const Case cases[] = {
        {"image larger than the device", 40, 256, long_image, 244, "Image blks exceed device blks"},
        {"no device blocks", 40, 256, no_blocks, 247, "UBA area exceeds device size."},
        {"a table size that wraps the RBA's start", 2047, 256, {}, 250, "RBA area exceeds device size."},
        {"an RBA of the whole device", 2046, 256, {}, 261, "UBA start block is in RBA area."},
        {"an image no larger than the RBA", 40, 256, short_image, 0,
         "Image of 42 blocks is not larger than the RBA area of 42 blocks"},
        {"a mask without a bit for each user block", 40, 250, {}, 0,
         "Bit Mask Table Size of 250 bytes holds no bit for each of the 2006 user blocks"},
        {"a mask larger than the main area", 40, 2049, {}, 0,
         "Bit Mask Table Size of 2049 bytes exceeds the main area of 2048 bytes"},
        {"a table beyond the block's pages", 4097, 1024, few_pages, 0,
         "Bad Block Table Size of 4097 bytes needs more pages than pages 4 to 7"},
        {"a spare without room for the parities", 40, 256, small_spare, 0,
         "Page of 2048 + 32 bytes too small for the spare parities (2048 + 64 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSizes(c.table, c.mask);
        auto e = Raised([&] { Build(148, c.g); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->file, "..\\BBMgr_MTK_WSP");
        EXPECT_EQ(e->message, c.message);
        if (c.line) {
            EXPECT_EQ(e->line, c.line);
        }
        Destroy();
    }
    host().RemoveFeature("Bit Mask Table Size");
    auto e = Raised([&] { Build(148); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "Missing parameter: Bit Mask Table Size");
    EXPECT_EQ(e->line, 204u);
    Destroy();
    // The limits themselves pass: four table pages of 8, a mask of the main area.
    SetSizes(4096, 2048);
    SchemeGeometry g;
    g.pages_per_block = 8;
    g.dev_blocks = g.img_blocks = 8192;
    EXPECT_NE(Build(148, g), nullptr);
}

// On a 16-bit bus the page is built in byte order and exchanged back.
TEST_F(WspTraining, SixteenBitBusBuildsInByteOrder)
{
    SetSizes(40, 256);
    SchemeGeometry g;
    g.bus_width = 16;
    g.main_words = 1024;
    g.spare_words = 64;
    Build(148, g);
    ASSERT_FALSE(ReportScan({{{10}, {}, {}, {}}}));
    Bytes want(kPageBytes, 0xFF);
    want[12] = 0xD7, want[13] = 0x07;
    want = WithParities(want, 2048);
    for (size_t k = 0; k < want.size(); k += 2)
        std::swap(want[k], want[k + 1]);
    EXPECT_EQ(PageOf(2047, 0, 0), want);
}

// The parities from their definition: all ones or all zeros give 0; a
// single set bit n gives n and n XOR 0x7FF, at each piece's offsets.
TEST(WspParities, KnownAnswersAtTheEightOffsets)
{
    for (uint8_t fill : {0x00, 0xFF}) {
        Bytes main(2048, fill), spare(64, 0xA5);
        MediaTekCodes::UpdateECCLargeBlk(main.data(), spare.data());
        for (size_t off : {8, 12, 24, 28, 40, 44, 56, 60})
            EXPECT_EQ(Bytes(spare.begin() + off, spare.begin() + off + 4), Bytes(4, 0)) << off;
        EXPECT_EQ(spare[0], 0xA5);
        EXPECT_EQ(spare[16], 0xA5);
    }
    const size_t offsets[8] = {8, 12, 24, 28, 40, 44, 56, 60};
    for (unsigned n : {0u, 1u, 7u, 8u, 255u, 1234u, 2047u}) {
        for (size_t j = 0; j < 8; ++j) {
            Bytes main(2048, 0x00), spare(64, 0xA5);
            main[256 * j + n / 8] = static_cast<uint8_t>(1u << (n % 8));
            MediaTekCodes::UpdateECCLargeBlk(main.data(), spare.data());
            const unsigned p2 = n ^ 0x7FF;
            for (size_t k = 0; k < 8; ++k) {
                const Bytes got(spare.begin() + offsets[k], spare.begin() + offsets[k] + 4);
                const Bytes want = k == j ? Bytes{uint8_t(n), uint8_t(n >> 8), uint8_t(p2), uint8_t(p2 >> 8)}
                                          : Bytes(4, 0);
                ASSERT_EQ(got, want) << "bit " << n << " in piece " << j << ", offset " << offsets[k];
            }
            EXPECT_EQ(MediaTekCodes::calculate_ecc1(main.data() + 256 * j), n);
            EXPECT_EQ(MediaTekCodes::calculate_ecc2(main.data() + 256 * j), p2);
        }
    }
}

namespace {

class WspTrainingJob : public SchemeJobTest {};

} // namespace

// 64 blocks, table 4 bytes (RBA 58-63), mask 8 bytes: bad user blocks on
// their replacements, and each socket's table blocks with the image's last
// two blocks, its own values in pages 0, 3 and 4 and their parities.
TEST_F(WspTrainingJob, TableBlocksCarryEachSocketsValuesAndParities)
{
    UseGeometry(64, 4);
    FactoryBad(0, {10});
    FactoryBad(1, {10, 20, 58});
    FactoryBad(2, {63});
    FactoryBad(3, {57});
    DirtyGoodBlocks();
    const Bytes image = MakeImage(148);
    sim::job::JobSpec spec = JobOf(148);
    spec.features = {{"Bad Block Table Size", 4}, {"Bit Mask Table Size", 8}};
    const sim::job::JobResult r = RunJobOf(spec, image);
    ExpectPassed(r);

    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const auto bad = BadBlocks(s);
        std::vector<uint32_t> phys(64);
        uint32_t next = 58;
        Bytes mask(8, 0xFF), table(4, 0xFF);
        size_t entries = 0;
        for (uint32_t l = 0; l < 64; ++l) {
            phys[l] = l;
            if (l < 58 && bad.count(l)) {
                while (bad.count(next))
                    ++next;
                phys[l] = next++;
                mask[l / 8] = static_cast<uint8_t>(mask[l / 8] & ~(1u << (l % 8)));
                table[2 * entries] = static_cast<uint8_t>(l);
                table[2 * entries + 1] = static_cast<uint8_t>(l >> 8);
                ++entries;
            }
        }
        uint32_t top = 63;
        while (bad.count(top))
            --top;
        phys[63] = top--;
        while (bad.count(top))
            --top;
        phys[62] = top;
        for (uint32_t l = 0; l < 58; ++l)
            ExpectImageBlock(s, phys[l], image, l);
        for (uint32_t l : {62u, 63u}) {
            ExpectImageBlock(s, phys[l], image, l);
            Bytes p0 = ImagePage(image, l, 0), p3 = ImagePage(image, l, 3), p4 = ImagePage(image, l, 4);
            p0[12] = static_cast<uint8_t>(next), p0[13] = static_cast<uint8_t>(next >> 8);
            std::copy(mask.begin(), mask.end(), p3.begin());
            std::copy(table.begin(), table.end(), p4.begin());
            ExpectPage(s, phys[l], 0, WithParities(p0, 2048));
            ExpectPage(s, phys[l], 3, WithParities(p3, 2048));
            ExpectPage(s, phys[l], 4, WithParities(p4, 2048));
        }
        // What each logical block reads back from where it lies.
        Bytes read = image;
        for (uint32_t l = 0; l < 64; ++l)
            for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                const Bytes page = Expected(s, phys[l], p);
                std::copy(page.begin(), page.end(),
                          read.begin() + static_cast<std::ptrdiff_t>((size_t(l) * PagesPerBlock() + p) * PageBytes()));
            }
        ExpectJobRead(s, read);
    }
    ExpectOtpPages(image);
    ExpectDevices();
}
