// "Qualcomm V2.1 FlashFXPro 4" (279): the QMP v2.1 partitions of an inner
// 115 up to the start F of the last partition, a FlashFX Pro 4.1 volume of an
// inner 210 from F to the device's end, the marker on its map pages, the
// forwarding by block range, the map blocks of a partition gap kept out, and
// its refusals.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bbm/schemes/datalight/FlashFx41Composite.h"
#include "support/EngineFixture.h"
#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Phys = std::array<unsigned long, 4>;

constexpr uint32_t kPage = 2176;
const Bytes kMarker = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};

class QmpFx4 : public SchemeTest {
protected:
    FlashFx41Composite& Mix() { return *static_cast<FlashFx41Composite*>(scheme()); }
    // Four partitions: 0-99, 100-499, 500-999 and the volume from 1024; the
    // blocks 1000 to 1023 between them are left out of the job.
    void Partitions(uint32_t last_start = 1024, uint32_t offset = 0)
    {
        const uint32_t table[4][3] = {{0, 99, 90}, {100, 499, 380}, {500, 999, 480}, {last_start, 2047, 1000}};
        host().SetFeature("QMP Max Partitions", 4);
        for (uint32_t i = 0; i < 4; ++i) {
            const std::string p = "QMP Partition " + std::to_string(i) + " ";
            host().SetFeature(p + "Start", table[i][0]);
            host().SetFeature(p + "End", table[i][1]);
            host().SetFeature(p + "Length", table[i][2]);
        }
        host().SetFeature("QMP Data Offset", offset);
    }
    Bytes PageOf(uint32_t blk, uint32_t page, int s)
    {
        ImagePageInfo w = host().MakeWindow(uint64_t{blk} * 64 * kPage, 64 * kPage, blk, 1);
        std::fill(w.beg_data_p, w.beg_data_p + 64 * kPage, 0xA5);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        unsigned char* data[4] = {};
        scheme()->PageDataGet(blk, page, mode, data, w);
        const unsigned char* p = data[mode == BadBlockMgr::DATA_MODE_COMMON ? 0 : s];
        return Bytes(p, p + kPage);
    }
};

} // namespace

// F = 1024: inner 210 over 1,024 blocks from composite 1024 (R 24, its map
// blocks 1000 and 1001 of its own, composite 2024 and 2025). The gap's
// blocks 1000 and 1001, which inner 210's own Initialize selects, are left
// out again; the composite's map blocks are in.
TEST_F(QmpFx4, SplitAtTheLastPartitionAndTheMapBlocks)
{
    Partitions();
    BadBlockMgr* s = Build(279);
    EXPECT_EQ(Mix().m_first, 1024u);
    EXPECT_EQ(Mix().m_fx41_bbm_p->m_dev_blocks, 1024u);
    EXPECT_EQ(Mix().m_fx41_bbm_p->m_img_blocks, 1024u);
    EXPECT_EQ(LinesWith(host().EventLog(), "m_FXstartBlock"), std::vector<std::string>{"m_FXstartBlock= #1024 \n"});
    EXPECT_EQ(s->NumBlocksProgGet(), 2026u);
    for (uint32_t b : {980u, 1000u, 1001u, 1023u, 2026u, 2047u})
        EXPECT_FALSE(host().Selected(1, b)) << b;
    for (uint32_t b : {979u, 1024u, 2023u, 2024u, 2025u})
        EXPECT_TRUE(host().Selected(1, b)) << b;
    // The power-up completes on 2,048 blocks: no trial translations.
    ASSERT_FALSE(ReportScan({{{100}, {1030}, {1024}, {}}}));
    EXPECT_EQ(ListedBadBlocks(*s, 1), std::vector<uint32_t>{1030});
    EXPECT_EQ(ListedBadBlocks(*Mix().m_fx41_bbm_p, 1), std::vector<uint32_t>{6});
    EXPECT_TRUE(ListedBadBlocks(*Mix().m_front_bbm_p, 1).empty());
    EXPECT_EQ(ListedBadBlocks(*Mix().m_front_bbm_p, 0), std::vector<uint32_t>{100});
    EXPECT_TRUE(ListedBadBlocks(*Mix().m_fx41_bbm_p, 0).empty());
    // Composite 1024 is inner block 0; socket index 2's is bad and replaced
    // below the map pair (inner 1021).
    EXPECT_EQ(Translate(1024), (Phys{1024, 1024, 1021 + 1024, 1024}));
    EXPECT_EQ(Translate(100)[0], 101u);
    EXPECT_EQ(Translate(2024), (Phys{2046, 2046, 2046, 2046}));
    for (uint32_t blk : {2024u, 2025u}) {
        for (int sock = 0; sock < 4; ++sock) {
            const Bytes page0 = PageOf(blk, 0, sock);
            EXPECT_EQ(Bytes(page0.begin() + 2048, page0.begin() + 2056), kMarker) << blk << " " << sock;
        }
        EXPECT_EQ(PageOf(blk, 1, 0), Bytes(kPage, 0xA5)) << "page 1 from inner 115: the image";
    }
    EXPECT_EQ(s->QueryExpOnChipECCState(0), 0);
    EXPECT_EQ(s->QueryExpOnChipECCState(1500), 0);
    auto e = Raised([&] { Translate(2048); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->line, 540u);
    EXPECT_EQ(e->message, "BlockNumTranslate() blk over range!");
    e = Raised([&] { PageOf(2026, 0, 0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_EQ(e->line, 443u);
}

// With a data offset of one block the volume's data blocks are addressed
// one block above its map blocks: composite 1025 is its block 0, and its
// last data block is never addressed.
TEST_F(QmpFx4, DataOffsetOfOneBlock)
{
    Partitions(1024, 64 * kPage);
    Build(279);
    EXPECT_EQ(Mix().m_data_offset_blks, 1u);
    EXPECT_FALSE(host().Selected(1, 0));
    ASSERT_FALSE(ReportScan({}));
    EXPECT_EQ(Translate(1025), (Phys{1024, 1024, 1024, 1024}));
    EXPECT_EQ(Translate(2023), (Phys{2022, 2022, 2022, 2022}));
    EXPECT_EQ(Translate(2024), (Phys{2046, 2046, 2046, 2046}));
}

TEST_F(QmpFx4, Refusals)
{
    struct Case {
        const char* name;
        SchemeGeometry g;
        std::vector<std::string> missing;
        std::vector<std::pair<std::string, uint32_t>> set;
        std::string message;
        unsigned short line; // 0: not checked
    };
    SchemeGeometry big_pages;
    big_pages.main_words = 4096;
    SchemeGeometry short_image;
    short_image.img_blocks = 1000;
    const Case cases[] = {
        {"a 4096-byte page", big_pages, {}, {}, "Only 2048 page devices supportted by this BBM now", 203},
        {"no partition count", {}, {"QMP Max Partitions"}, {}, "Missing parameter: QMP Max Partitions", 218},
        {"no start of the last partition", {}, {"QMP Partition 3 Start"}, {},
         "Missing parameter: QMP Partition 3 Start", 220},
        {"no data offset", {}, {"QMP Data Offset"}, {}, "Missing parameter: QMP Data Offset", 222},
        {"no partitions", {}, {}, {{"QMP Max Partitions", 0}}, "Image Error: Number of Partitions set to 0.", 218},
        {"F past the device", {}, {}, {{"QMP Partition 3 Start", 2048}},
         "the value of 'QMP Partition 3 Start' is over range!", 0},
        {"F past the image", short_image, {}, {}, "the value of 'QMP Partition 3 Start' is over range!", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host().ClearEventLog();
        Partitions();
        for (const std::string& f : c.missing)
            host().RemoveFeature(f);
        for (const auto& [f, v] : c.set)
            host().SetFeature(f, v);
        auto e = Raised([&] { Build(279, c.g); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->file, "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4");
        EXPECT_EQ(e->message, c.message);
        if (c.line) {
            EXPECT_EQ(e->line, c.line);
        }
        // Nothing inner was built.
        EXPECT_EQ(LinesWith(host().EventLog(), "Bad blocking scheme = ").size(), 1u);
        Destroy();
    }
}

namespace {

class QmpFx4Engine : public EngineTest {};

} // namespace

// The engine, its hardware object, the composite and both inner schemes
// share the frame's pool through a power cycle on 2,048 blocks, and give it
// back (the fixture checks the pool and the host's memory at the end).
TEST_F(QmpFx4Engine, FitsThePoolWithTheEngineAndReturnsIt)
{
    UseGeometry(2048, 40);
    host().SetFeature("Bad block handling type", 279);
    host().SetFeature("QMP Max Partitions", 2);
    host().SetFeature("QMP Data Offset", 0);
    const uint32_t table[2][3] = {{0, 1023, 1000}, {1024, 2047, 1000}};
    for (uint32_t i = 0; i < 2; ++i) {
        const std::string p = "QMP Partition " + std::to_string(i) + " ";
        host().SetFeature(p + "Start", table[i][0]);
        host().SetFeature(p + "End", table[i][1]);
        host().SetFeature(p + "Length", table[i][2]);
    }
    FactoryBad(1, {1500, 2046, 2047});
    StartJob();
    EXPECT_TRUE(Logged("Bad blocking scheme = Qualcomm V2.1 FlashFXPro 4"));
    EXPECT_TRUE(Logged("Bad blocking scheme = Qualcomm Multiple Partition v2.1"));
    EXPECT_TRUE(Logged("Bad blocking scheme = Datalight FlashFX Pro 4.1"));
    Finish();
}
