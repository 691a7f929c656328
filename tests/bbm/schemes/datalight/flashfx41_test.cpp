// The FlashFX Pro 4.1 schemes 210 and 212 and the header code: 210's status
// byte and header records in the map page's spare area at the positions the
// host sets, 212's zero byte and its on-chip ECC blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DatalightPages.h"
#include "bbm/schemes/datalight/DatalightCodes.h"
#include "bbm/schemes/datalight/DatalightV3Scheme.h"
#include "support/RandomBytes.h"
#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"
#include "support/VectorFile.h"

namespace {

using namespace datalight_test;

// The header code as the SmartMedia routine forms it, from the table.
uint32_t DclReference(const uint8_t* data, unsigned count)
{
    uint32_t cp = 0xFF, a = 0xFFFFFFFF, b = 0xFFFFFFFF;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t t = ECC_CP_TABLE[data[i]];
        cp ^= t;
        if (t & 0x40) {
            a ^= i;
            b ^= ~i;
        }
    }
    uint32_t l = 0;
    for (int k = 0; k < 16; ++k)
        l |= ((a >> k) & 1u) << (2 * k + 1) | ((b >> k) & 1u) << (2 * k);
    return l << 6 | (cp & 0x3F);
}

std::string Record(const uint8_t* data)
{
    uint8_t r[3];
    DclEccRecord(DclEccGenerate(data, 512), r);
    return HexString(r, 3);
}

SchemeGeometry Pages(uint32_t main, uint32_t spare, uint8_t bus = 8)
{
    SchemeGeometry g;
    g.main_words = main;
    g.spare_words = spare;
    g.bus_width = bus;
    return g;
}

class FlashFx41 : public SchemeTest {
protected:
    Bytes MapOf(int s, int copy = 0)
    {
        return PageOf(*scheme(), host(), static_cast<DatalightV3Scheme*>(scheme())->m_dwBMPBlock + copy, 0, s);
    }
    // The 76 page of a socket without bad blocks on this geometry.
    Bytes Plain(const SchemeGeometry& g)
    {
        const uint32_t bytes = g.bus_width / 8, main = g.main_words * bytes;
        const uint64_t block = uint64_t{main} * g.pages_per_block;
        const uint16_t code = block == 131072 ? 17 : block == 32768 ? 15 : static_cast<uint16_t>(block);
        return MapPage(main, g.spare_words * bytes, 0, 2000, code, 48, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}});
    }
    static void PutRecords(Bytes& page, uint32_t main, uint32_t at, uint32_t pieces)
    {
        for (uint32_t k = 0; k < pieces; ++k) {
            uint8_t r[3];
            DclEccRecord(DclEccGenerate(page.data() + 512 * k, 512), r);
            std::copy_n(r, 3, page.begin() + main + at + 3 * k);
        }
    }
};

} // namespace

TEST(DclEcc, TableRecordsAndTheRoutineItReplaces)
{
    EXPECT_EQ(HexString(ECC_CP_TABLE.data(), 8), "00555603590c0f5a");
    EXPECT_EQ(Record(Bytes(512, 0x00).data()), "ffffff");
    EXPECT_EQ(Record(Bytes(512, 0xFF).data()), "ffffff");
    for (unsigned seed = 0; seed < 8; ++seed) {
        const Bytes data = RandomBytes(512, 400 + seed);
        EXPECT_EQ(DclEccGenerate(data.data(), 512), DclReference(data.data(), 512)) << seed;
    }
    // Any length: the index bits up to 12 reach the code.
    const Bytes long_piece = RandomBytes(5000, 9);
    EXPECT_EQ(DclEccGenerate(long_piece.data(), 5000), DclReference(long_piece.data(), 5000));
    // Only bits 0 to 7 of the line codes reach the record: one set bit in
    // byte 0 and in byte 256 give the same record.
    Bytes low(512, 0), high(512, 0);
    low[0] = 0x01;
    high[256] = 0x01;
    EXPECT_NE(DclEccGenerate(low.data(), 512), DclEccGenerate(high.data(), 512));
    EXPECT_EQ(Record(low.data()), Record(high.data()));
}

// 210 with its defaults: the status byte at spare "ECC2 store from" - 1, and
// as many record pairs as fit between the two positions.
TEST_F(FlashFx41, StatusByteAndRecordsAtTheirPositions)
{
    struct Case {
        const char* name;
        SchemeGeometry g;
        std::vector<std::pair<std::string, uint32_t>> features;
        int status;                          // spare byte, -1 none
        std::vector<std::pair<uint32_t, uint32_t>> records; // spare position, pieces
        std::string line;                    // expected in the event log
    };
    const Case cases[] = {
        {"512 + 16 defaults", Pages(512, 16), {}, 7, {{12, 1}, {8, 1}},
         "Two copies of ECC result stored from #12 and #8 of spare area, 0 based."},
        {"2048 + 64 defaults: four bytes apart", Pages(2048, 64), {}, 7, {{12, 1}, {8, 1}},
         "Block Status is stored at #7th byte of spare area, 0 based. will be updated"},
        {"2048 + 64, ECC1 40, ECC2 8", Pages(2048, 64), {{"ECC1 store from", 40}, {"ECC2 store from", 8}}, 7,
         {{40, 4}, {8, 4}}, ""},
        {"out-of-range positions keep the defaults", Pages(2048, 64),
         {{"ECC1 store from", 62}, {"ECC2 store from", 70}}, 7, {{12, 1}, {8, 1}}, ""},
        {"equal positions: no record", Pages(2048, 64), {{"ECC1 store from", 20}, {"ECC2 store from", 20}}, 19, {},
         ""},
        {"hardware ECC", Pages(2048, 64), {{"Hardware ECC", 1}}, 3, {}, "HW ECC will be used for the header."},
        {"hardware ECC, status at 9", Pages(2048, 64), {{"Hardware ECC", 1}, {"Block Status Position", 9}}, 9, {},
         ""},
        {"status position past the spare area", Pages(2048, 64), {{"Block Status Position", 64}}, -1,
         {{12, 1}, {8, 1}}, ""},
        {"no header ECC: the plain page", Pages(2048, 64), {{"FlashFX: Header ECC", 0}}, -1, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host().ClearEventLog();
        for (const char* f : {"ECC1 store from", "ECC2 store from", "Hardware ECC", "Block Status Position",
                              "FlashFX: Header ECC"})
            host().RemoveFeature(f);
        for (const auto& [name, value] : c.features)
            host().SetFeature(name, value);
        Build(210, c.g);
        ASSERT_FALSE(ReportScan({}));
        const uint32_t main = c.g.main_words;
        Bytes want = Plain(c.g);
        if (c.status >= 0)
            want[main + uint32_t(c.status)] = 0x0F;
        for (auto [at, pieces] : c.records)
            PutRecords(want, main, at, pieces);
        EXPECT_EQ(MapOf(0), want);
        EXPECT_EQ(MapOf(2), want) << "finished the same every time";
        // The status line names a position inside the spare area, written or not.
        const bool inside = c.status >= 0 || (c.features.size() == 1 && c.features[0].first == "FlashFX: Header ECC");
        EXPECT_EQ(LinesWith(host().EventLog(), "Block Status is stored").size(), inside ? 1u : 0u);
        if (!c.line.empty()) {
            EXPECT_EQ(LinesWith(host().EventLog(), c.line).size(), 1u);
        }
        Destroy();
    }
}

// On a 16-bit bus the status byte lands on buffer byte main + position, the
// records on the spare bytes of the 8-bit order (the pair partners).
TEST_F(FlashFx41, SixteenBitPlacement)
{
    host().SetFeature("ECC1 store from", 40);
    const SchemeGeometry g = Pages(1024, 32, 16);
    Build(210, g);
    ASSERT_FALSE(ReportScan({}));
    Bytes order8 = Plain(g);
    PutRecords(order8, 2048, 40, 4);
    PutRecords(order8, 2048, 8, 4);
    Bytes want = Swapped(order8);
    want[2048 + 7] = 0x0F;
    EXPECT_EQ(MapOf(0), want);
}

// 212: spare byte 3 of the map page is 0x00; the on-chip ECC is off below
// "OMAP ECC Block Cnt" (4) and on from there; "ECC store from" is taken
// below the spare bytes less three a piece.
TEST_F(FlashFx41, OmapZeroByteOnChipEccAndEccPosition)
{
    BadBlockMgr* s = Build(212, Pages(2048, 64));
    ASSERT_FALSE(ReportScan({}));
    Bytes want = Plain(Pages(2048, 64));
    want[2048 + 3] = 0x00;
    EXPECT_EQ(MapOf(3), want);
    want[14] = want[15] = 0xFF;
    EXPECT_EQ(MapOf(0, 1), want);
    for (int b : {0, 1, 2, 3})
        EXPECT_EQ(s->QueryExpOnChipECCState(b), 0) << b;
    EXPECT_EQ(s->QueryExpOnChipECCState(4), 15);
    Destroy();

    host().SetFeature("OMAP ECC Block Cnt", 0);
    s = Build(212, Pages(1024, 32, 16));
    EXPECT_EQ(s->QueryExpOnChipECCState(0), 15);
    ASSERT_FALSE(ReportScan({}));
    Bytes order8 = Plain(Pages(1024, 32, 16));
    order8[2048 + 3] = 0x00;
    EXPECT_EQ(MapOf(0), Swapped(order8));
    Destroy();

    struct Case {
        SchemeGeometry g;
        uint32_t value;
        std::string line;
    };
    const Case cases[] = {
        {Pages(2048, 64), 51, "OMAP ECC result store from #51 byte of spare area, 0 based.\n"},
        {Pages(2048, 64), 52, "WARNNING! The value 52 of [ECC store from] is invalid, max #51 allowed\n"},
        {SchemeGeometry{}, 115, "OMAP ECC result store from #115 byte of spare area, 0 based.\n"},
        {SchemeGeometry{}, 116, "WARNNING! The value 116 of [ECC store from] is invalid, max #115 allowed\n"},
    };
    for (const Case& c : cases) {
        host().ClearEventLog();
        host().SetFeature("ECC store from", c.value);
        Build(212, c.g);
        EXPECT_EQ(LinesWith(host().EventLog(), c.line).size(), 1u) << c.line;
        if (c.line[0] == 'W') {
            EXPECT_EQ(LinesWith(host().EventLog(), "OMAP ECC result store from #2 byte").size(), 1u);
        }
        Destroy();
    }
}
