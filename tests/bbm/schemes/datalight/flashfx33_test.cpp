// The FlashFX Pro 3.3 schemes 206 and 208 and FlashFX Tera 263: the header
// with its CRC and remap entries, the header blocks and replacements, the
// software Hamming code and each scheme's spare bytes of the header pages.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "DatalightPages.h"
#include "FlashFx33Header.h"
#include "bbm/schemes/datalight/DatalightCodes.h"
#include "bbm/schemes/datalight/DatalightV33Scheme.h"
#include "support/RandomBytes.h"
#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"
#include "support/VectorFile.h"

namespace {

using namespace datalight_test;
using Phys = std::array<unsigned long, 4>;

constexpr uint32_t kHeader = 0x10000000;

SchemeGeometry Pages(uint32_t main, uint32_t spare, uint8_t bus = 8)
{
    SchemeGeometry g;
    g.main_words = main;
    g.spare_words = spare;
    g.bus_width = bus;
    return g;
}

// The code from its definition: over every set bit, a and its complement.
uint32_t SwEccReference(const uint8_t* data, unsigned length)
{
    uint32_t c = 0;
    for (unsigned i = 0; i < length; ++i)
        for (unsigned b = 0; b < 8; ++b)
            if ((data[i] >> b) & 1) {
                const uint32_t a = 8 * i + b;
                c ^= a | ((~a & 0xFFF) << 12);
            }
    return c;
}

class FlashFx33 : public SchemeTest {
protected:
    DatalightV33Scheme& V33() { return *static_cast<DatalightV33Scheme*>(scheme()); }
    Bytes HeaderPageOf(int s, uint32_t page = 0)
    {
        return PageOf(*scheme(), host(), V33().HeaderBlock(), page, s);
    }
    Bytes HeaderOf(int s)
    {
        const Bytes page = HeaderPageOf(s);
        return Bytes(page.begin(), page.begin() + V33().m_dwHeaderExtraBytes);
    }
};

} // namespace

// The header of the documented example: R 48, serial 0, header blocks 2047
// and 2046, bad block 100 replaced by 2045. No field holds a spare value,
// so it is the same on this device.
TEST_F(FlashFx33, HeaderOfTheExample)
{
    const Bytes head = {0x64, 0x42, 0x42, 0x4D, 0x35, 0x2E, 0x30, 0x30, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00,
                        0x40, 0x00, 0x0B, 0x00, 0x32, 0x00, 0x00, 0x00, 0xCE, 0x07, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00,
                        0x01, 0x00, 0x00, 0x00, 0xFF, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAD, 0x3E, 0xCD, 0x2B,
                        0xFF, 0x07, 0x00, 0x10, 0xFE, 0x07, 0x00, 0x10, 0x64, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    for (const SchemeGeometry& g : {Pages(2048, 64), SchemeGeometry{}}) {
        SCOPED_TRACE(g.spare_words);
        Build(206, g);
        EXPECT_EQ(V33().m_dwHeaderExtraBytes, 248u);
        ASSERT_FALSE(ReportScan({{{100}, {}, {}, {}}}));
        const Bytes header = HeaderOf(0);
        EXPECT_EQ(Bytes(header.begin(), header.begin() + 64), head);
        EXPECT_EQ(header, Header({0, 64, 11, 50, 2048, 2047, {{2047, kHeader | 2047}, {2046, kHeader | 2046}, {2045, 100}}}));
        ASSERT_EQ(header.size(), 248u);
        Bytes zeroed(header.begin(), header.begin() + 44);
        zeroed.insert(zeroed.end(), 4, uint8_t{0});
        zeroed.insert(zeroed.end(), header.begin() + 48, header.end());
        EXPECT_EQ(Le32(header, 44), Crc32Bitwise(zeroed.data(), zeroed.size()));
        EXPECT_EQ(Le32(header, 44), DatalightHeaderCrc(zeroed.data(), zeroed.size()));
        EXPECT_EQ(Translate(100), (Phys{2045, 100, 100, 100}));
        EXPECT_EQ(Translate(2046), (Phys{2046, 2046, 2046, 2046}));
        Destroy();
    }
    // The CRC core against the reference column with the final XOR.
    for (const auto& row : ReadVectorFile("crc32_reflected.txt")) {
        const Bytes data = HexBytes(row[0]);
        EXPECT_EQ(DatalightHeaderCrc(data.data(), data.size()), std::stoul(row[1], nullptr, 16)) << row[0];
    }
    // On a 16-bit bus the H bytes are stored with every pair exchanged.
    Build(206, Pages(1024, 32, 16));
    ASSERT_FALSE(ReportScan({{{100}, {}, {}, {}}}));
    EXPECT_EQ(HeaderOf(0),
              Swapped(Header({0, 64, 11, 50, 2048, 2047, {{2047, kHeader | 2047}, {2046, kHeader | 2046}, {2045, 100}}})));
}

// The header blocks and replacements of each socket; the header block's
// main area holds the header and 0xFF, its spare area and the later pages
// the image's.
TEST_F(FlashFx33, HeaderBlocksAndReplacements)
{
    BadBlockMgr* s = Build(206, Pages(2048, 64));
    EXPECT_EQ(s->m_blk_bad_max, 48u);
    for (uint32_t b = 1998; b < 2048; ++b)
        ASSERT_EQ(host().Selected(1, b), b < 2000 || b == 2046) << b;
    ASSERT_FALSE(ReportScan({{{}, {2047}, {100}, {}}}));
    EXPECT_EQ(Translate(2046), (Phys{2046, 2045, 2046, 2046}));
    EXPECT_EQ(HeaderOf(0), Header({0, 64, 11, 50, 2048, 2047, {{2047, kHeader | 2047}, {2046, kHeader | 2046}}}));
    EXPECT_EQ(HeaderOf(1),
              Header({0, 64, 11, 50, 2048, 2046, {{2047, 2047}, {2046, kHeader | 2046}, {2045, kHeader | 2045}}}));
    EXPECT_EQ(HeaderOf(2),
              Header({0, 64, 11, 50, 2048, 2047, {{2047, kHeader | 2047}, {2046, kHeader | 2046}, {2045, 100}}}));
    EXPECT_EQ(Translate(100), (Phys{100, 100, 2045, 100}));
    const Bytes page0 = HeaderPageOf(0);
    EXPECT_EQ(Bytes(page0.begin() + 248, page0.begin() + 2048), Bytes(1800, 0xFF));
    EXPECT_EQ(Bytes(page0.begin() + 2048, page0.end()), Bytes(64, 0xA5));
    BadBlockMgr::DATA_MODE_E mode;
    EXPECT_EQ(PageOf(*s, host(), 2046, 1, 0, &mode), Bytes(2112, 0xA5));
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(LinesWith(host().EventLog(), "truncated"),
              std::vector<std::string>{"Please note the blocks from #2000 to #2047 of data file will be truncated as "
                                       "this is bad block reserved area!\n"});
    EXPECT_TRUE(LinesWith(host().EventLog(), "WARNNING!!!!").empty());
}

// "BB: max allowed" below the device sets R; at or above it, or leaving no
// room for the header blocks, it is ignored. A shorter image takes its
// header block from its own end and leaves the top blocks past it alone.
TEST_F(FlashFx33, ReservedSizeAndAShorterImage)
{
    for (auto [value, reserved] : {std::pair{4u, 4u}, std::pair{2048u, 48u}, std::pair{2047u, 48u}}) {
        host().SetFeature("BB: max allowed", value);
        EXPECT_EQ(Build(206, Pages(2048, 64))->m_blk_bad_max, reserved) << value;
        Destroy();
    }
    host().RemoveFeature("BB: max allowed");
    host().ClearEventLog();
    for (uint32_t b = 1998; b < 2048; ++b)
        host().SetSelected(1, b, true);
    SchemeGeometry g = Pages(2048, 64);
    g.img_blocks = 2020;
    Build(206, g);
    EXPECT_EQ(V33().HeaderBlock(), 2018u);
    for (uint32_t b = 1998; b < 2048; ++b)
        ASSERT_EQ(host().Selected(1, b), b < 2000 || b == 2018 || b >= 2020) << b;
    EXPECT_EQ(LinesWith(host().EventLog(), "WARNNING!!!!"),
              std::vector<std::string>{
                  "WARNNING!!!!Only #2020 blocks had been supported by the algo while this chips has #2048 blocks, "
                  "Please note the block#2018th within your data file have to be empty, otherwise this BBM CANNOT "
                  "work properly!\n"});
    ASSERT_FALSE(ReportScan({}));
    EXPECT_EQ(Translate(2018)[0], 2046u);
}

// No good header block inside the area, for either search; and the two
// area blocks below the top R, which the job also programs, never take a
// replacement (R - 1 user-area bad blocks).
TEST_F(FlashFx33, SocketsTheAreaCannotServe)
{
    host().SetFeature("BB: max allowed", 4);
    Build(206, Pages(2048, 64));
    ASSERT_FALSE(ReportScan({{{2044, 2045, 2046, 2047}, {2044, 2046, 2047}, {10, 11, 12}, {10, 11}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "FAILED"),
              (std::vector<std::string>{"FAILED to found m_HeaderPhyBlockNext at dut0",
                                        "FAILED to found m_HeaderPhyBlock at dut1"}));
    EXPECT_EQ(LinesWith(host().EventLog(), "Replacement"),
              std::vector<std::string>{"Replacement block 2043 of bad block 12 at dut2 is a block of the image"});
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x1, 0x2, 0x4}));
    EXPECT_EQ(Translate(11)[3], 2044u);
    // A refused report ends the build at once.
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    host().ClearEventLog();
    EXPECT_TRUE(ReportScan({{{2044, 2045, 2046, 2047}, {2044, 2046, 2047}, {}, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "FAILED").size(), 1u);
}

// With an image shorter than the device the header's logical block lies
// below the area, and the job programs it into the header block: its own
// physical block is free and may take a replacement.
TEST_F(FlashFx33, AShorterImageLendsTheHeaderBlockNumberToAReplacement)
{
    struct Case {
        uint32_t id;
        std::vector<uint32_t> bad; // the last one's replacement is the header's number
        uint32_t header_logical, header_phys;
    };
    host().SetFeature("ECC store from", 32);
    for (const Case& c : {Case{206, {10, 11, 12, 13, 14, 15, 16, 17}, 2038, 2046},
                          Case{263, {10, 11, 12, 13, 14, 15, 16}, 2039, 2047}}) {
        SCOPED_TRACE(c.id);
        const size_t reports = host().MisCompares().size();
        SchemeGeometry g = Pages(2048, 64);
        g.img_blocks = 2040;
        Build(c.id, g);
        ASSERT_EQ(V33().HeaderBlock(), c.header_logical);
        ASSERT_FALSE(ReportScan({{c.bad, {}, {}, {}}}));
        EXPECT_TRUE(RejectionMasks(host(), reports).empty());
        EXPECT_EQ(Translate(c.bad.back())[0], c.header_logical);
        EXPECT_EQ(Translate(c.header_logical)[0], c.header_phys);
        Destroy();
    }
}

TEST(NandSwEcc, KnownAnswersAndTheDefinition)
{
    uint8_t bytes[3], spare[2];
    EXPECT_EQ(NANDCalcSwEcc(Bytes(512, 0x00).data(), 512), 0u);
    EXPECT_EQ(NANDCalcSwEcc(Bytes(512, 0xFF).data(), 512), 0u);
    Bytes one(512, 0);
    one[1] = 0x01;
    const uint32_t c = NANDCalcSwEcc(one.data(), 512);
    EXPECT_EQ(c & 0xFFF, 8u);
    EXPECT_EQ(c >> 12, 0xFF7u);
    NANDSwEccBytes(c, bytes);
    EXPECT_EQ(HexString(bytes, 3), "f78f00");
    NANDSwEccSpareBytes(c, spare);
    EXPECT_EQ(HexString(spare, 2), "f708");
    NANDSwEccBytes(0, bytes);
    EXPECT_EQ(HexString(bytes, 3), "ffffff");
    for (unsigned seed = 0; seed < 6; ++seed) {
        const Bytes data = RandomBytes(512, 600 + seed);
        EXPECT_EQ(NANDCalcSwEcc(data.data(), 512), SwEccReference(data.data(), 512)) << seed;
    }
    const Bytes shorter = RandomBytes(32, 7);
    EXPECT_EQ(NANDCalcSwEcc(shorter.data(), 32), SwEccReference(shorter.data(), 32));
}

// 208's spare bytes of the header page: the markers by main area, the codes
// of each 512-byte piece from P and the code of the leading spare bytes.
TEST_F(FlashFx33, Bcm5892SpareOfTheHeaderPage)
{
    struct Case {
        const char* name;
        SchemeGeometry g;
        int store_from; // -1: missing
        uint32_t p;     // the position taken
        std::string line;
    };
    const Case cases[] = {
        {"2048 + 64 defaults", Pages(2048, 64), -1, 32, "ECC result store from #32 byte of spare area, 0 based.\n"},
        {"512 + 16 defaults", Pages(512, 16), -1, 8, "ECC result store from #8 byte of spare area, 0 based.\n"},
        {"2048 + 64, 51", Pages(2048, 64), 51, 51, "ECC result store from #51 byte of spare area, 0 based.\n"},
        {"2048 + 64, 52 refused", Pages(2048, 64), 52, 32,
         "WARNNING! The value 52 of [ECC store from] is invalid, max #51 allowed\n"},
        {"this device, 115", SchemeGeometry{}, 115, 115, "ECC result store from #115 byte of spare area, 0 based.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host().ClearEventLog();
        host().RemoveFeature("ECC store from");
        if (c.store_from >= 0)
            host().SetFeature("ECC store from", uint32_t(c.store_from));
        Build(208, c.g);
        ASSERT_FALSE(ReportScan({}));
        EXPECT_EQ(LinesWith(host().EventLog(), c.line).size(), 1u);
        const uint32_t main = c.g.main_words, spare = c.g.spare_words;
        const Bytes got = HeaderPageOf(1);
        Bytes want(main + spare, 0xA5);
        const Bytes header = HeaderOf(1);
        std::fill_n(want.begin(), main, 0xFF);
        std::copy(header.begin(), header.end(), want.begin());
        PutBcm5892Spare(want, main, c.p);
        uint8_t two[2];
        {
            Bytes lead(512, 0xFF);
            std::copy_n(want.begin() + main, main == 512 ? 8 : 32, lead.begin());
            NANDSwEccSpareBytes(NANDCalcSwEcc(lead.data(), 512), two);
        }
        EXPECT_EQ(got, want);
        if (c.store_from == 115) {
            EXPECT_EQ(got.size(), 2176u) << "the byte past the spare area is not written";
            EXPECT_EQ(got[2048 + 127], two[0]);
        }
        Destroy();
    }
    // An erased main area codes FF FF FF; a 4096-byte page has no markers.
    host().RemoveFeature("ECC store from");
    Build(208, Pages(2048, 64));
    ASSERT_FALSE(ReportScan({}));
    const Bytes page1 = PageOf(*scheme(), host(), 2046, 0, 0);
    uint8_t erased[3];
    NANDSwEccBytes(NANDCalcSwEcc(Bytes(512, 0xFF).data(), 512), erased);
    EXPECT_EQ(HexString(erased, 3), "ffffff");
    EXPECT_EQ(Bytes(page1.begin() + 2048 + 35, page1.begin() + 2048 + 38), Bytes(3, 0xFF)) << "piece 1 is erased";
    Destroy();
    Build(208, Pages(4096, 128));
    ASSERT_FALSE(ReportScan({}));
    auto e = Raised([&] { HeaderPageOf(0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->line, 553u);
    EXPECT_EQ(e->message, "Page size note supported yet!\n");
}

// 263: the header in the highest good block, the next one below it named
// in the header; its logical block the image's last; fixed bytes and codes.
TEST_F(FlashFx33, TeraHeaderBlocksAndSpare)
{
    host().SetFeature("ECC store from", 32);
    BadBlockMgr* s = Build(263, Pages(2048, 64));
    EXPECT_EQ(s->m_blk_bad_max, 40u);
    EXPECT_EQ(V33().HeaderBlock(), 2047u);
    EXPECT_TRUE(host().Selected(1, 2047));
    EXPECT_FALSE(host().Selected(1, 2046));
    ASSERT_FALSE(ReportScan({{{}, {2047}, {2046}, {}}}));
    EXPECT_EQ(Translate(2047), (Phys{2047, 2046, 2047, 2047}));
    const auto recorded = [&](int sock) {
        const Bytes h = HeaderOf(sock);
        return uint32_t(h[36] | h[37] << 8 | h[38] << 16);
    };
    EXPECT_EQ(recorded(0), 2046u);
    EXPECT_EQ(recorded(1), 2045u);
    EXPECT_EQ(recorded(2), 2045u);
    EXPECT_EQ(HeaderOf(2), Header({0, 64, 11, 42, 2048, 2045, {{2047, kHeader | 2047}, {2046, 2046}, {2045, kHeader | 2045}}}));
    Bytes want(2112, 0xA5);
    std::fill_n(want.begin(), 2048, 0xFF);
    const Bytes header = HeaderOf(0);
    std::copy(header.begin(), header.end(), want.begin());
    PutTeraSpare(want, 2048, 32);
    EXPECT_EQ(HeaderPageOf(0), want);
}

// The search that stops at a match on the list's first entry is still
// bounded by the area: the whole top R bad is reported.
TEST_F(FlashFx33, TeraRefusalsAndTheFirstEntrySearch)
{
    host().SetFeature("ECC store from", 32);
    host().SetFeature("BB: max allowed", 4);
    Build(263, Pages(2048, 64));
    ASSERT_FALSE(ReportScan({{{2044, 2045, 2046, 2047}, {}, {}, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "FAILED"),
              std::vector<std::string>{"FAILED to found m_HeaderPhyBlockNext at dut0"});
    EXPECT_EQ(RejectionMasks(host()), std::vector<uint8_t>{0x1});
    Destroy();
    host().RemoveFeature("BB: max allowed");

    struct Case {
        const char* name;
        SchemeGeometry g;
        int store_from;
        unsigned code;
        unsigned short line;
        std::string message;
    };
    const Case cases[] = {
        {"no ECC store from", Pages(2048, 64), -1, 545, 428, "<<ECC store from>> missed, check Database !!!"},
        {"codes past the spare area", Pages(2048, 64), 53, 553, 0, "the value of 'ECC store from' is over range!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host().RemoveFeature("ECC store from");
        if (c.store_from >= 0)
            host().SetFeature("ECC store from", uint32_t(c.store_from));
        auto e = Raised([&] { Build(263, c.g); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, c.code);
        EXPECT_EQ(e->message, c.message);
        if (c.line) {
            EXPECT_EQ(e->line, c.line);
        }
        Destroy();
    }
    host().SetFeature("ECC store from", 52);
    EXPECT_NE(Build(263, Pages(2048, 64)), nullptr);
    Destroy();
    host().SetFeature("ECC store from", 32);
    Build(263, Pages(4096, 128));
    ASSERT_FALSE(ReportScan({}));
    auto e = Raised([&] { HeaderPageOf(0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 545u);
    EXPECT_EQ(e->line, 1047u);
    EXPECT_FALSE(e->has_message);
}
