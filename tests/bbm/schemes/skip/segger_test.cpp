// "Skip with Segger StorageLayer" (310) and "Skip with Segger Emfile" (317):
// the ECC256 code, 310's block-0 spare layout byte for byte, the on-chip ECC
// answer, translation and set-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PageWindow.h"
#include "support/RandomBytes.h"
#include "support/SchemeFixture.h"
#include "bbm/schemes/skip/BBMgr_Segger_StorageLayer.h"
#include "platform/kernel/SimKernel.h"

namespace {

constexpr uint32_t kPageBytes = 2048 + 128;

// The code from its definition: the address of each data bit in the chunk
// taken as big-endian 32-bit words, and the parity pairs placed in V.
uint32_t ReferenceEcc256(const uint8_t* d)
{
    unsigned set[11] = {}, clear[11] = {};
    for (int i = 0; i < 256; ++i)
        for (int b = 0; b < 8; ++b) {
            const unsigned bit = (d[i] >> b) & 1u;
            const int address = 32 * (i / 4) + 8 * (3 - i % 4) + b;
            for (int k = 0; k < 11; ++k)
                ((address >> k) & 1 ? set[k] : clear[k]) ^= bit;
        }
    uint32_t v = 0;
    auto pair = [&](int position, int k) { v |= clear[k] << position | set[k] << (position + 1); };
    pair(0, 3);
    pair(2, 4);
    for (int k = 5; k <= 10; ++k)
        pair(4 + 2 * (k - 5), k);
    pair(18, 0);
    pair(20, 1);
    pair(22, 2);
    return v ^ 0xFCFFFFu;
}

std::vector<uint8_t> Stored(uint32_t ecc)
{
    std::vector<uint8_t> out(3);
    FS__ECC256_Store(out.data(), ecc);
    return out;
}

// The block-0 page 310 writes, from the layout table.
std::vector<uint8_t> ExpectedBlockZeroPage(const std::vector<uint8_t>& image)
{
    std::vector<uint8_t> page = image;
    uint8_t* spare = page.data() + 2048;
    const uint8_t* original = image.data() + 2048;
    for (int g = 0; g < 4; ++g) {
        const uint32_t e0 = ReferenceEcc256(image.data() + 256 * (2 * g));
        const uint32_t e1 = ReferenceEcc256(image.data() + 256 * (2 * g + 1));
        uint8_t* s = spare + 16 * g;
        s[8] = uint8_t(e1);
        s[9] = uint8_t(e1 >> 8);
        s[10] = original[16 * g + 11];
        s[11] = uint8_t((e1 >> 16) | 3);
        s[12] = uint8_t(e0 >> 8);
        s[13] = original[16 * g + 12];
        s[14] = uint8_t((e0 >> 16) | 3);
        s[15] = uint8_t(e0);
    }
    return page;
}

class SeggerScheme : public SchemeTest {
protected:
    BadBlockMgr::DATA_MODE_E Page(unsigned long blk, unsigned long page, std::vector<uint8_t>& bytes,
                                  unsigned char** data)
    {
        ImagePageInfo ipi = PageWindow(bytes, (uint64_t{blk} * 64 + page) * kPageBytes);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        scheme()->PageDataGet(blk, page, mode, data, ipi);
        return mode;
    }
};

} // namespace

TEST(SeggerEcc256, MatchesTheVectorsAndTheDefinition)
{
    for (uint8_t fill : {uint8_t{0xFF}, uint8_t{0x00}}) {
        std::vector<uint8_t> chunk(256, fill);
        EXPECT_EQ(Stored(FS__ECC256_Calc(chunk.data())), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF})) << int(fill);
    }
    std::vector<uint8_t> one(256, 0);
    one[0] = 1;
    EXPECT_EQ(Stored(FS__ECC256_Calc(one.data())), (std::vector<uint8_t>{0xAA, 0xA5, 0xAB}));

    for (int bit = 0; bit < 2048; ++bit) {
        std::vector<uint8_t> single(256, 0);
        single[size_t(bit / 8)] = uint8_t(1u << (bit % 8));
        ASSERT_EQ(FS__ECC256_Calc(single.data()), ReferenceEcc256(single.data())) << "bit " << bit;
    }
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::vector<uint8_t> chunk = RandomBytes(256, seed);
        EXPECT_EQ(FS__ECC256_Calc(chunk.data()), ReferenceEcc256(chunk.data())) << "seed " << seed;
    }
}

// Every page of block 0 gets the codes; all four sockets share the copy and
// the image window stays as it was.
TEST_F(SeggerScheme, WritesTheBlockZeroSpareLayoutByteForByte)
{
    ASSERT_NE(Build(310), nullptr);
    ASSERT_FALSE(ReportScan({}));
    for (unsigned long page : {0ul, 1ul, 63ul}) {
        SCOPED_TRACE("page " + std::to_string(page));
        std::vector<uint8_t> image = RandomBytes(kPageBytes, unsigned(310 + page));
        const std::vector<uint8_t> original = image;
        unsigned char* data[4] = {};
        EXPECT_EQ(Page(0, page, image, data), BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_EQ(image, original);
        ASSERT_NE(data[0], image.data());
        for (unsigned char* p : data)
            EXPECT_EQ(p, data[0]);
        EXPECT_EQ(std::vector<uint8_t>(data[0], data[0] + kPageBytes), ExpectedBlockZeroPage(original));
    }

    // All-0xFF chunks: spare bytes 8 to 15 read FF FF s11 FF FF s12 FF FF.
    std::vector<uint8_t> blank(kPageBytes, 0xFF);
    for (int k = 0; k < 128; ++k)
        blank[size_t(2048 + k)] = uint8_t(k);
    unsigned char* data[4] = {};
    Page(0, 5, blank, data);
    EXPECT_EQ(std::vector<uint8_t>(data[0] + 2048 + 8, data[0] + 2048 + 16),
              (std::vector<uint8_t>{0xFF, 0xFF, 11, 0xFF, 0xFF, 12, 0xFF, 0xFF}));
}

// Both schemes program the other blocks (317 also block 0) as in the image.
TEST_F(SeggerScheme, HandsOutOtherPagesFromTheImage)
{
    const struct {
        uint32_t id;
        unsigned long blk;
    } cases[] = {{310, 1}, {310, 2000}, {317, 0}, {317, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " block " + std::to_string(c.blk));
        ASSERT_NE(Build(c.id), nullptr);
        std::vector<uint8_t> image = RandomBytes(kPageBytes, 9);
        unsigned char* data[4] = {};
        EXPECT_EQ(Page(c.blk, 3, image, data), BadBlockMgr::DATA_MODE_COMMON);
        for (unsigned char* p : data)
            EXPECT_EQ(p, image.data());
        Destroy();
    }
}

TEST_F(SeggerScheme, AsksForTheOnChipEccOutsideBlockZero)
{
    for (uint32_t id : {310u, 317u}) {
        BadBlockMgr* s = Build(id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->QueryExpOnChipECCState(0), 0) << id;
        EXPECT_EQ(s->QueryExpOnChipECCState(1), 15) << id;
        EXPECT_EQ(s->QueryExpOnChipECCState(2047), 15) << id;
        Destroy();
    }
}

// The skip walk raises only for an active socket that runs past the device.
TEST_F(SeggerScheme, SkipsBadBlocksAndRaisesOnlyForActiveSockets)
{
    SchemeGeometry g;
    g.dev_blocks = 16;
    g.img_blocks = 16;
    g.blk_bad_max = 4;
    for (uint32_t id : {310u, 317u}) {
        SCOPED_TRACE(id);
        host().SetSocketActive(1, true);
        BadBlockMgr* s = Build(id, g);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->NumBlocksProgGet(), 12u);
        EXPECT_EQ(s->NumBlocksReadGet(), 12u);
        ASSERT_FALSE(ReportScan({{{0, 2}, {}, {}, {13, 14, 15}}}));
        EXPECT_EQ(Translate(0), (std::array<unsigned long, 4>{1, 0, 0, 0}));
        EXPECT_EQ(Translate(12), (std::array<unsigned long, 4>{14, 12, 12, 12}));
        auto e = Raised([&] { Translate(13); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 40u);
        host().SetSocketActive(1, false); // socket 1 is index 3
        EXPECT_EQ(Translate(13), (std::array<unsigned long, 4>{15, 13, 13, 16}));
        Destroy();
    }
}

TEST_F(SeggerScheme, TracesItsClassOnConstructionAndDestruction)
{
    for (const auto& [id, name] :
         {std::pair{310u, "BBMgr_Segger_StorageLayer"}, std::pair{317u, "BBMgr_Ship_With_Segger_Emfile"}}) {
        sim::clear_debug_text();
        ASSERT_NE(Build(id), nullptr);
        EXPECT_NE(sim::debug_text().find(std::string(name) + ": Ctor\n"), std::string::npos);
        sim::clear_debug_text();
        Destroy();
        EXPECT_EQ(sim::debug_text(), std::string(name) + ": dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    }
}

// 310 takes only 2,048-byte main areas with room for its codes; 317 any.
TEST_F(SeggerScheme, RefusesWhatItCannotBuild)
{
    SchemeGeometry big;
    big.main_words = 4096;
    big.spare_words = 224;
    SchemeGeometry short_spare;
    short_spare.spare_words = 32;
    const struct {
        uint32_t id;
        SchemeGeometry g;
        unsigned fail_allocation;
        const char* message; // null: accepted
        const char* file;
    } cases[] = {
        {310, big, 0, "Current only support 2048 bytes devices.", "..\\BBMgr_Segger_StorageLayer"},
        {310, short_spare, 0, "Spare area of 32 bytes too small for the ECC layout of 64 bytes.",
         "..\\BBMgr_Segger_StorageLayer"},
        {317, big, 0, nullptr, nullptr},
        {310, SchemeGeometry{}, 3, "Malloc is not successful.\n", "..\\BBMgr_Segger_StorageLayer"},
        {317, SchemeGeometry{}, 1, "Malloc is not successful.\n", "..\\BBMgr_Ship_With_Segger_Emfile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + (c.message ? c.message : " accepted"));
        host().FailAllocation(c.fail_allocation);
        auto e = Raised([&] { Build(c.id, c.g); });
        if (!c.message) {
            EXPECT_FALSE(e);
        } else {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->message, c.message);
            EXPECT_EQ(e->file, c.file);
        }
        Destroy();
    }
}
