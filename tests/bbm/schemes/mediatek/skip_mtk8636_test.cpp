// "Skip MTK8636" 290: the plain skip with a page-check scan of its own for
// 8-bit devices of 2048 + 64-byte pages (a zero byte at main-area byte 1024
// or 1025 of page 0 or 1 marks the block bad on that socket).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "support/SchemeFixture.h"
#include "support/SchemeJobFixture.h"

namespace {

constexpr uint32_t kPageWords = 2048 + 64;

SchemeGeometry Geometry2048Plus64()
{
    SchemeGeometry g;
    g.spare_words = 64;
    return g;
}

class SkipMtk8636 : public SchemeTest {};

} // namespace

// The bus width is checked before the page: a 16-bit device of 4096-byte
// pages names the bus.
TEST_F(SkipMtk8636, OnlyEightBitDevicesOf2048Plus64BytePages)
{
    struct Case {
        SchemeGeometry g;
        unsigned short line;
        const char* message;
    };
    SchemeGeometry x16 = Geometry2048Plus64();
    x16.bus_width = 16;
    const Case cases[] = {
        {SchemeGeometry{}, 195, "Current only support 2048+64 8bit."},
        {x16, 191, "Current only support 8 bit device."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto e = Raised([&] { Build(290, c.g); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->line, c.line);
        EXPECT_EQ(e->file, "..\\BBMgr_Skip_MTK8636");
        EXPECT_EQ(e->message, c.message);
        Destroy();
    }
    ASSERT_NE(Build(290, Geometry2048Plus64()), nullptr);
    EXPECT_EQ(scheme()->BB_QueryStyle(), 1);
}

TEST_F(SkipMtk8636, PagesZeroAndOneWithTheMiddleBytesComparedToZero)
{
    BadBlockMgr* s = Build(290, Geometry2048Plus64());
    EXPECT_EQ(s->BB_MarkGetNumPages(5), 2);
    for (int j = 0; j < 2; ++j) {
        std::vector<uint16_t> expected(kPageWords, 0x1234), masks(kPageWords, 0x1234);
        int page = -1;
        EXPECT_EQ(s->BB_MarkQueryPage(j, 5, page, expected.data(), masks.data()), 1);
        EXPECT_EQ(page, j);
        for (uint32_t w = 0; w < kPageWords; ++w) {
            const bool tested = w == 1024 || w == 1025;
            EXPECT_EQ(masks[w], tested ? 0xFF00 : 0xFFFF) << w;
            if (tested) {
                EXPECT_EQ(expected[w] & 0xFF, 0) << w;
            }
        }
    }
}

// Result words as the engine gives them: bit s set where socket index s's
// byte differs from 0x00. Each case is one page's result of block 9.
TEST_F(SkipMtk8636, ZeroBytesMarkTheirSocketOnly)
{
    struct Case {
        const char* name;
        int page;
        uint16_t word1024, word1025;
        uint8_t inactive; // socket numbers' bits (bit n - 1: socket n)
        uint8_t bad;      // expected bits of block 9 (socket index)
    };
    const Case cases[] = {
        {"all 0xFF on every socket", 0, 0xF, 0xF, 0, 0x0},
        {"a zero at byte 1024 of page 0 on socket index 1", 0, 0xD, 0xF, 0, 0x2},
        {"a zero at byte 1025 of page 1 on socket index 2", 1, 0xF, 0xB, 0, 0x4},
        {"zeros on two sockets in the two words", 1, 0xE, 0x7, 0, 0x9},
        {"an inactive socket is never marked", 0, 0x0, 0x0, 0x1, 0x7},
    };
    BadBlockMgr* s = Build(290, Geometry2048Plus64());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int n = 1; n <= 4; ++n)
            host().SetSocketActive(n, !(c.inactive & (1u << (n - 1))));
        EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
        std::vector<uint16_t> results(kPageWords, 0);
        results[1024] = c.word1024;
        results[1025] = c.word1025;
        EXPECT_EQ(s->BB_MarkAnalyzePageResult(c.page, 9, results.data()), 0);
        std::vector<uint8_t> info(2048, 0xEE);
        EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 1);
        std::vector<uint8_t> want(2048, 0);
        want[9] = c.bad;
        EXPECT_EQ(info, want);
    }
    // The marks of both pages gather; a new scan starts clean.
    for (int n = 1; n <= 4; ++n)
        host().SetSocketActive(n, true);
    s->BB_InitialHandleBBMark();
    std::vector<uint16_t> results(kPageWords, 0xF);
    results[1024] = 0xE;
    s->BB_MarkAnalyzePageResult(0, 9, results.data());
    results[1024] = 0xF;
    results[1025] = 0x7;
    s->BB_MarkAnalyzePageResult(1, 9, results.data());
    std::vector<uint8_t> info(2048);
    s->BB_GetBadBlockInfo(info.data());
    EXPECT_EQ(info[9], 0x9);
    s->BB_InitialHandleBBMark();
    s->BB_GetBadBlockInfo(info.data());
    EXPECT_EQ(info[9], 0);
}

namespace {

class SkipMtk8636Job : public SchemeJobTest {};

} // namespace

// 16 blocks of 2048 + 64-byte pages, 2 bad allowed, "bad block detection"
// asking for the scheme's scan: factory bad blocks (zeros in pages 0 and 1)
// and zeros written at byte 1024 of page 0 or byte 1025 of page 1 are found
// on their socket only, and the image is skipped past them.
TEST_F(SkipMtk8636Job, TheScanFindsTheMarkedBlocksAndTheSkipPassesThem)
{
    UsePages(2048, 64, 64);
    UseGeometry(16, 2);
    FactoryBad(0, {3});
    Bytes marked(PageBytes(), 0xFF);
    marked[1024] = 0x00;
    device(1).SetArrayPage(5, 0, marked);
    marked[1024] = 0xFF;
    marked[1025] = 0x00;
    device(2).SetArrayPage(1, 1, marked);
    device(2).SetArrayPage(9, 1, marked);
    // Zeros elsewhere in the page mark nothing.
    Bytes other(PageBytes(), 0x00);
    other[1024] = other[1025] = 0xFF;
    device(3).SetArrayPage(7, 0, other);
    const std::array<std::set<uint32_t>, 4> bad = {{{3}, {5}, {1, 9}, {}}};
    // The blocks found bad are neither erased nor programmed.
    KeepBlock(1, 5);
    KeepBlock(2, 1);
    KeepBlock(2, 9);

    // The image keeps the tested bytes of pages 0 and 1 non-zero, as the
    // power-down scan reads them again.
    Bytes image = MakeImage(290);
    for (uint32_t b = 0; b < Blocks(); ++b)
        for (uint32_t p = 0; p < 2; ++p)
            for (uint32_t at : {1024u, 1025u})
                image[(size_t(b) * PagesPerBlock() + p) * PageBytes() + at] = 0xA5;
    sim::job::JobSpec spec = JobOf(290);
    spec.features = {{"bad block detection", 1}};
    const sim::job::JobResult r = RunJobOf(spec, image);
    ExpectPassed(r);
    EXPECT_NE(std::find(r.event_log.begin(), r.event_log.end(), "BBM Use BBMARK_PAGECHECK BB mark style\n"),
              r.event_log.end());

    for (int s = 0; s < 4; ++s) {
        for (uint32_t l = 0; l < Blocks() - BadMax(); ++l)
            ExpectImageBlock(s, SkipOver(bad[s], l), image, l);
    }
    ExpectOtpPages(image);
    ExpectDevices();
    ExpectJobRead(image, Blocks() - BadMax());
}
