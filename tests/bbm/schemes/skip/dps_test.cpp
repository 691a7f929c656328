// "Skip with DPS" (84): the four top logical blocks on the highest good
// blocks of each socket, the DPS page rebuilt per socket byte for byte, the
// sector code, and the set-up refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/DpsReference.h"
#include "support/PageWindow.h"
#include "support/RandomBytes.h"
#include "support/SchemeFixture.h"
#include "bbm/schemes/skip/BBMgr_Skip_DPS.h"
#include "platform/kernel/SimKernel.h"

namespace {

using Phys = std::array<unsigned long, 4>;

constexpr uint32_t kPageBytes = 2048 + 128;
constexpr uint32_t kPagesPerBlock = 64;

// Bad blocks by socket index: some low, some among the top blocks.
const SocketBadBlocks kBad = {{{10, 20}, {2040, 2047}, {}, {5, 2045, 2046}}};

class DpsScheme : public SchemeTest {
protected:
    BadBlockMgr* BuildDevice()
    {
        BadBlockMgr* s = Build(84);
        EXPECT_NE(s, nullptr);
        EXPECT_FALSE(ReportScan(kBad));
        return s;
    }

    // Page `page` of logical block `blk` handed out for `bytes` placed in a
    // window at the page's image offset.
    BadBlockMgr::DATA_MODE_E Page(unsigned long blk, unsigned long page, std::vector<uint8_t>& bytes,
                                  unsigned char** data)
    {
        ImagePageInfo ipi = PageWindow(bytes, (uint64_t{blk} * kPagesPerBlock + page) * kPageBytes);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        scheme()->PageDataGet(blk, page, mode, data, ipi);
        return mode;
    }
};

} // namespace

TEST(DpsCode, MatchesTheDefinitionAndTheAbcSector)
{
    uint8_t abc[512] = {'a', 'b', 'c'};
    std::vector<uint16_t> words = SectorWords(abc, 0);
    EXPECT_EQ(BBMgr_Skip_DPS::make_ecc_256word(words.data()), 0x30FFFFu);

    for (uint16_t fill : {uint16_t{0}, uint16_t{0xFFFF}}) {
        std::vector<uint16_t> same(256, fill);
        EXPECT_EQ(BBMgr_Skip_DPS::make_ecc_256word(same.data()), 0xFFFFFFu) << fill;
    }
    // Every single set bit (each one moves a different pair of parities),
    // and random sectors.
    for (int bit = 0; bit < 4096; ++bit) {
        std::vector<uint16_t> one(256, 0);
        one[size_t(bit / 16)] = uint16_t(1u << (bit % 16));
        ASSERT_EQ(BBMgr_Skip_DPS::make_ecc_256word(one.data()), ReferenceWordEcc(one.data())) << "bit " << bit;
    }
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::vector<uint8_t> bytes = RandomBytes(512, seed);
        std::vector<uint16_t> w = SectorWords(bytes.data(), 0);
        EXPECT_EQ(BBMgr_Skip_DPS::make_ecc_256word(w.data()), ReferenceWordEcc(w.data())) << "seed " << seed;
    }
}

// P = 2008 on this device; the body skips bad blocks, the top four go down
// from the device's last block past each socket's bad blocks.
TEST_F(DpsScheme, PlacesTheLastFourLogicalBlocksOnTheHighestGoodBlocks)
{
    BadBlockMgr* s = BuildDevice();
    EXPECT_EQ(s->NumBlocksProgGet(), 2008u);
    EXPECT_EQ(s->NumBlocksReadGet(), 2004u);
    const struct {
        unsigned long logical;
        Phys phys;
    } cases[] = {
        {0, {0, 0, 0, 0}},
        {10, {11, 10, 10, 11}},
        {2003, {2005, 2003, 2003, 2004}},
        {2004, {2044, 2043, 2044, 2042}},
        {2005, {2045, 2044, 2045, 2043}},
        {2006, {2046, 2045, 2046, 2044}},
        {2007, {2047, 2046, 2047, 2047}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Translate(c.logical), c.phys) << "logical " << c.logical;

    for (unsigned long beyond : {2008ul, 2047ul}) {
        auto e = Raised([&] { Translate(beyond); });
        ASSERT_TRUE(e) << beyond;
        EXPECT_EQ(e->code, 40u);
        EXPECT_FALSE(e->has_message);
    }
}

TEST_F(DpsScheme, ASmallImageKeepsItsOwnTopFourBlocks)
{
    SchemeGeometry g;
    g.img_blocks = 100;
    ASSERT_NE(Build(84, g), nullptr);
    ASSERT_FALSE(ReportScan({{{2047}, {}, {}, {}}}));
    EXPECT_EQ(scheme()->NumBlocksReadGet(), 96u);
    EXPECT_EQ(Translate(99), (Phys{2046, 2047, 2047, 2047}));
    EXPECT_EQ(Translate(96), (Phys{2043, 2044, 2044, 2044}));
    EXPECT_EQ(Translate(95), (Phys{95, 95, 95, 95}));
}

// Page 0 of each top block: one rebuilt copy per socket. Every byte is the
// image's except the fields and the four sector codes.
TEST_F(DpsScheme, RebuildsTheDpsPageOfEachSocketByteForByte)
{
    BuildDevice();
    std::vector<uint8_t> image = RandomBytes(kPageBytes, 84);
    PutLe32(image, 52, 15);
    PutLe32(image, 68, 0xDEADBEEF);
    const uint32_t records[16] = {5, 15, 25, 0, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 2047};
    for (int k = 0; k < 16; ++k)
        PutLe32(image, RecordOffset(k), records[k]);
    const std::vector<uint8_t> original = image;

    // Expected fields per socket index: start, count, the run of three
    // records (the field after the run keeps its value), record 15.
    const struct {
        uint32_t start, count, run[3], last;
    } want[4] = {
        {16, 2, {5, 16, 27}, 2047},
        {15, 2, {5, 15, 25}, 2046},
        {15, 0, {5, 15, 25}, 2047},
        {16, 3, {6, 16, 26}, 2047},
    };

    for (unsigned long blk = 2004; blk <= 2007; ++blk) {
        SCOPED_TRACE("logical " + std::to_string(blk));
        unsigned char* data[4] = {};
        ASSERT_EQ(Page(blk, 0, image, data), BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(image, original) << "the image window is not written";
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE("socket index " + std::to_string(s));
            ASSERT_NE(data[s], nullptr);
            EXPECT_NE(data[s], image.data());
            std::vector<uint8_t> expected = original;
            PutLe32(expected, 52, want[s].start);
            PutLe32(expected, 68, want[s].count);
            for (int k = 0; k < 3; ++k)
                PutLe32(expected, RecordOffset(k), want[s].run[k]);
            PutLe32(expected, RecordOffset(15), want[s].last);
            PutSectorCodes(expected);
            EXPECT_EQ(std::vector<uint8_t>(data[s], data[s] + kPageBytes), expected);
        }
    }
}

// The run is looked for among records 0 to 14 and ends at record 14: with
// all fifteen ascending, records 0 to 13 are raised and record 14 keeps the
// image's value.
TEST_F(DpsScheme, EndsTheAscendingRunBeforeRecordFourteen)
{
    BuildDevice();
    std::vector<uint8_t> image(kPageBytes, 0);
    for (int k = 0; k < 15; ++k)
        PutLe32(image, RecordOffset(k), 100 * uint32_t(k + 1));
    unsigned char* data[4] = {};
    Page(2004, 0, image, data);
    std::vector<uint8_t> page(data[0], data[0] + kPageBytes); // socket index 0: bad 10, 20
    for (int k = 0; k < 15; ++k) {
        const uint32_t v = page[RecordOffset(k)] | page[RecordOffset(k) + 1] << 8;
        EXPECT_EQ(v, 100 * uint32_t(k + 1) + (k < 14 ? 2 : 0)) << "record " << k;
    }
}

// The abc sector on a socket without bad blocks: the fields stay zero, and
// the code bytes are FF FF 30.
TEST_F(DpsScheme, WritesTheAbcSectorCode)
{
    BuildDevice();
    std::vector<uint8_t> image(kPageBytes, 0);
    std::memcpy(image.data(), "abc", 3);
    unsigned char* data[4] = {};
    ASSERT_EQ(Page(2007, 0, image, data), BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(data[2][518], 0xFF);
    EXPECT_EQ(data[2][519], 0xFF);
    EXPECT_EQ(data[2][520], 0x30);
    // A socket without bad blocks changes no field.
    std::vector<uint8_t> copy(data[2], data[2] + kPageBytes);
    for (int b = 0; b < 3; ++b)
        copy[size_t(518 + b)] = 0;
    for (int sector = 1; sector < 4; ++sector)
        for (int b = 0; b < 3; ++b)
            copy[size_t(528 * sector + 518 + b)] = 0;
    EXPECT_EQ(copy, image);
}

// Other pages of the top blocks and every page of the body come from the
// image, one pointer for all sockets.
TEST_F(DpsScheme, HandsOutOtherPagesFromTheImage)
{
    BuildDevice();
    std::vector<uint8_t> image = RandomBytes(kPageBytes, 7);
    const struct {
        unsigned long blk, page;
    } cases[] = {{2004, 1}, {2007, 63}, {2003, 0}, {0, 0}};
    for (const auto& c : cases) {
        unsigned char* data[4] = {};
        EXPECT_EQ(Page(c.blk, c.page, image, data), BadBlockMgr::DATA_MODE_COMMON) << c.blk << "/" << c.page;
        for (unsigned char* p : data)
            EXPECT_EQ(p, image.data());
    }
}

TEST_F(DpsScheme, JudgesSpareBytesZeroAndFiftyThree)
{
    BadBlockMgr* s = Build(84);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->HasSpecialBBmark());
    const uint16_t* list = s->GetSpecialBBmark();
    ASSERT_NE(list, nullptr);
    for (int k = 0; k < 56; ++k)
        EXPECT_EQ(list[k], k == 0 || k == 53 ? 3 : k == 54 ? 15 : 0) << "entry " << k;
    // A second Initialize keeps the buffers.
    const uint64_t allocations = host().AllocationCount();
    s->Initialize();
    EXPECT_EQ(host().AllocationCount(), allocations);
    EXPECT_EQ(s->GetSpecialBBmark(), list);

    sim::clear_debug_text();
    Destroy();
    EXPECT_EQ(sim::debug_text().rfind("BBMgr_Skip_DPS: dtor\nBadBlockMgr: dtor\n", 0), 0u) << sim::debug_text();
}

// A 16-bit bus, a page the DPS fields do not fit in, and no host memory.
TEST_F(DpsScheme, RefusesWhatItCannotBuild)
{
    SchemeGeometry wide;
    wide.bus_width = 16;
    wide.main_words = 1024;
    wide.spare_words = 64;
    SchemeGeometry small;
    small.main_words = 512;
    small.spare_words = 16;
    const struct {
        SchemeGeometry g;
        unsigned fail_allocation;
        const char* message;
    } cases[] = {
        {wide, 0, "device data width specified niether 16 nor 8!?"},
        {small, 0, "DPS page needs 2112 bytes, the device page has 528."},
        {SchemeGeometry{}, 1, "Allocation of DPS Failed."},
        {SchemeGeometry{}, 4, "Allocation of DPS Failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        host().FailAllocation(c.fail_allocation);
        auto e = Raised([&] { Build(84, c.g); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->file, "..\\BBMgr_Skip_DPS");
        EXPECT_EQ(e->message, c.message);
        Destroy();
        EXPECT_EQ(host().LiveAllocations(), 0u);
    }
    // A 16-bit bus stays refused on a later Initialize too.
    auto again = Raised([&] {
        BadBlockMgr* s = Construct(84, wide);
        Raised([&] { s->Initialize(); });
        s->Initialize();
    });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->message, "device data width specified niether 16 nor 8!?");
}
