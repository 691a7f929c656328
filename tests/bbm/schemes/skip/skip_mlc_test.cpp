// The MLC page-skipping schemes (98, 138, 176, 186 and 139): "Skip Bad
// Blocks" placement, and the pages each leaves unwritten on every socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/SchemeFixture.h"
#include "support/SchemeDeviceWalk.h"
#include "include/AlgorithmTypes.h"
#include "platform/kernel/SimKernel.h"

namespace {

using Phys = std::array<unsigned long, 4>;

class SkipMLC : public SchemeTest {
protected:
    // 32 blocks of 16 pages of 64 + 8 words: room for the left-out pages.
    static SchemeGeometry Small(uint8_t bus_width = 8)
    {
        SchemeGeometry g;
        g.dev_blocks = 32;
        g.img_blocks = 32;
        g.pages_per_block = 16;
        g.blk_bad_max = 4;
        g.main_words = 64;
        g.spare_words = 8;
        g.bus_width = bus_width;
        return g;
    }

    ImagePageInfo WholeImage(const SchemeGeometry& g, const std::vector<uint8_t>& image)
    {
        host().SetImage(image);
        return host().MakeWindow(0, static_cast<uint32_t>(image.size()), 0, g.img_blocks);
    }
};

struct FixedPagesScheme {
    uint32_t id;
    const char* class_name;
    std::set<uint32_t> left_out; // of logical block 0, on a 16-page block
};

const FixedPagesScheme kFixedPages[] = {
    {98, "BBMgr_Skip_MLC", {2, 3, 4, 5}},
    {138, "BBMgr_Skip_MLC2", {4, 5, 6, 7, 8, 9}},
    {176, "BBMgr_Skip_MLC4", {4, 5, 6, 7, 8, 9}},
    {186, "BBMgr_Skip_MLC5", {4, 5, 6, 7, 8, 9}},
};

} // namespace

// Each socket gets the image around its own bad blocks; the left-out pages
// of logical block 0 stay erased on every socket, in whichever physical
// block takes logical block 0, and nothing else is left out.
TEST_F(SkipMLC, FixedSchemesLeaveTheirPagesOfLogicalBlock0Erased)
{
    const SchemeGeometry g = Small();
    const std::vector<uint8_t> image = PatternImage(g, g.img_blocks);
    for (const FixedPagesScheme& c : kFixedPages) {
        SCOPED_TRACE(c.class_name);
        ASSERT_NE(Build(c.id, g), nullptr);
        // Block 0 bad on socket index 0 is reported; the host keeps the socket.
        const SocketBadBlocks bad = {{{0, 5}, {}, {1}, {}}};
        ReportScan(bad);
        host().SetImage(image);
        SocketDevices dev(*scheme());
        EXPECT_EQ(ProgramWalk(*scheme(), host(), dev, bad), std::vector<std::string>{});

        for (uint32_t logical : {0u, 1u, 6u}) {
            const Phys phys = Translate(logical);
            for (int s = 0; s < 4; ++s) {
                for (uint32_t page = 0; page < g.pages_per_block; ++page) {
                    const bool left_out = logical == 0 && c.left_out.count(page) != 0;
                    EXPECT_EQ(dev.Programmed(s, static_cast<uint32_t>(phys[s]), page), !left_out)
                        << "socket index " << s << " logical " << logical << " page " << page;
                    if (!left_out) {
                        EXPECT_EQ(dev.PageData(s, static_cast<uint32_t>(phys[s]), page),
                                  ImagePage(image, g, logical, page));
                    }
                }
            }
        }
        EXPECT_EQ(Translate(0), (Phys{1, 0, 0, 0}));
        EXPECT_EQ(Translate(1), (Phys{2, 1, 2, 1}));
        // Every page of the range but the left-out ones is programmed.
        const uint32_t blocks = g.dev_blocks - g.blk_bad_max;
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(dev.ProgrammedPages(s), blocks * g.pages_per_block - c.left_out.size());

        sim::clear_debug_text();
        Destroy();
        EXPECT_EQ(sim::debug_text(), std::string(c.class_name) + ": dtor\nBadBlockMgr: dtor\n");
    }
}

// Pages 126 and 127 are left out too on parts with 128 pages per block;
// page 125 is not, nor page 126 of another block.
TEST_F(SkipMLC, FixedSchemesLeaveOutTheLastTwoPagesOf128PageBlocks)
{
    SchemeGeometry g = Small();
    g.dev_blocks = g.img_blocks = 8;
    g.blk_bad_max = 1;
    g.pages_per_block = 128;
    const std::vector<uint8_t> image = PatternImage(g, g.img_blocks);
    for (const FixedPagesScheme& c : kFixedPages) {
        SCOPED_TRACE(c.class_name);
        ASSERT_NE(Build(c.id, g), nullptr);
        ImagePageInfo w = WholeImage(g, image);
        for (const auto& [blk, page, left_out] : {std::tuple{0u, 125u, false}, std::tuple{0u, 126u, true},
                                                  std::tuple{0u, 127u, true}, std::tuple{1u, 126u, false}}) {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
            unsigned char* data[4] = {};
            scheme()->PageDataGet(blk, page, mode, data, w);
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
            for (unsigned char* p : data)
                EXPECT_EQ(p == nullptr, left_out) << "block " << blk << " page " << page;
        }
        Destroy();
        host().ClearWindows();
    }
}

// Reading is not affected: every scheme gives the image position of a
// left-out page as its read target.
TEST_F(SkipMLC, ReadTargetsIncludeTheLeftOutPages)
{
    const SchemeGeometry g = Small();
    const std::vector<uint8_t> image = PatternImage(g, g.img_blocks);
    host().SetCurrentOp(AlgorithmTypes::PROGRAM);
    std::vector<uint8_t> blank = image;
    std::fill_n(blank.begin(), 2 * (g.main_words + g.spare_words), 0xFF); // pages 0 and 1 erased data
    for (uint32_t id : {98u, 138u, 176u, 186u, 139u}) {
        SCOPED_TRACE(id);
        ASSERT_NE(Build(id, g), nullptr);
        ImagePageInfo w = WholeImage(g, id == 139 ? blank : image);
        for (uint32_t page = 0; page < g.pages_per_block; ++page) {
            unsigned char* p = nullptr;
            scheme()->PageDataGetRead(0, page, p, w);
            EXPECT_EQ(p, w.beg_data_p + page * (g.main_words + g.spare_words)) << "page " << page;
        }
        Destroy();
        host().ClearWindows();
    }
}

// Placement is that of "Skip Bad Blocks", block counts included: at most the
// device's blocks less the maximum bad blocks, and a walk past the device
// raises 40 even on an inactive socket.
TEST_F(SkipMLC, AllFivePlaceBlocksAsSkipBadBlocks)
{
    SchemeGeometry g = Small();
    g.dev_blocks = 16;
    g.img_blocks = 16;
    for (uint32_t id : {98u, 138u, 176u, 186u, 139u}) {
        SCOPED_TRACE(id);
        ASSERT_NE(Build(id, g), nullptr);
        EXPECT_EQ(scheme()->NumBlocksProgGet(), 12u);
        EXPECT_EQ(scheme()->NumBlocksReadGet(), 12u);
        ReportScan({{{0, 1, 3}, {}, {5, 6}, {13, 14}}});
        EXPECT_EQ(Translate(0), (Phys{2, 0, 0, 0}));
        EXPECT_EQ(Translate(5), (Phys{8, 5, 7, 5}));
        EXPECT_EQ(Translate(12), (Phys{15, 12, 14, 12}));
        host().SetSocketActive(1, false); // socket index 3
        auto e = Raised([&] { Translate(14); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 40u);
        host().SetSocketActive(1, true);
        Destroy();
    }
    g.img_blocks = 10;
    ASSERT_NE(Build(98, g), nullptr);
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 10u);
}

// While the host programs, "Skip bad blocks MLC3" leaves out every page whose
// main and spare bytes are all erased data, in any block, and says so on the
// debug print. The whole page is compared on either bus width: on a 16-bit
// bus a page whose data lie only in its second half is still programmed.
TEST_F(SkipMLC, MLC3LeavesOutErasedPagesDuringProgramOnly)
{
    for (uint8_t width : {uint8_t{8}, uint8_t{16}}) {
        SCOPED_TRACE(width);
        const SchemeGeometry g = Small(width);
        const uint32_t page_bytes = (g.main_words + g.spare_words) * (width / 8u);
        std::vector<uint8_t> image = PatternImage(g, g.img_blocks);
        auto erase_page = [&](uint32_t blk, uint32_t page) {
            std::fill_n(image.begin() + (blk * g.pages_per_block + page) * page_bytes, page_bytes, 0xFF);
        };
        auto page_byte = [&](uint32_t blk, uint32_t page, uint32_t k) -> uint8_t& {
            return image[(blk * g.pages_per_block + page) * page_bytes + k];
        };
        erase_page(0, 1);
        erase_page(7, 15);
        erase_page(2, 3);
        page_byte(2, 3, page_bytes - 1) = 0xFE; // one bit of data at the spare area's end
        erase_page(4, 0);
        page_byte(4, 0, page_bytes * 3 / 4) = 0x00; // main area, second half of the page
        const std::set<std::pair<uint32_t, uint32_t>> blank = {{0, 1}, {7, 15}};

        ASSERT_NE(Build(139, g), nullptr);
        const SocketBadBlocks bad = {{{3}, {}, {}, {}}};
        ReportScan(bad);
        host().SetImage(image);

        host().SetCurrentOp(AlgorithmTypes::PROGRAM);
        sim::clear_debug_text();
        SocketDevices dev(*scheme());
        EXPECT_EQ(ProgramWalk(*scheme(), host(), dev, bad), std::vector<std::string>{});
        EXPECT_EQ(sim::debug_text(), "Page Skip on Blk = 0, Page = 1\nPage Skip on Blk = 7, Page = 15\n");
        for (uint32_t logical = 0; logical < scheme()->NumBlocksProgGet(); ++logical) {
            const Phys phys = Translate(logical);
            for (int s = 0; s < 4; ++s)
                for (uint32_t page = 0; page < g.pages_per_block; ++page) {
                    const bool left_out = blank.count({logical, page}) != 0;
                    ASSERT_EQ(dev.Programmed(s, static_cast<uint32_t>(phys[s]), page), !left_out)
                        << "socket index " << s << " logical " << logical << " page " << page;
                    if (!left_out) {
                        ASSERT_EQ(dev.PageData(s, static_cast<uint32_t>(phys[s]), page),
                                  ImagePage(image, g, logical, page));
                    }
                }
        }

        // Any other operation (verify) is handed every page, so the pages
        // left erased are compared as erased.
        ImagePageInfo w = WholeImage(g, image);
        for (uint32_t op : {AlgorithmTypes::VERIFY, AlgorithmTypes::BLANKCHECK, AlgorithmTypes::READ}) {
            host().SetCurrentOp(op);
            for (const auto& [blk, page] : blank) {
                BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
                unsigned char* data[4] = {};
                scheme()->PageDataGet(blk, page, mode, data, w);
                EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
                for (unsigned char* p : data)
                    EXPECT_EQ(p, w.beg_data_p + (blk * g.pages_per_block + page) * page_bytes);
            }
        }
        Destroy();
        host().ClearWindows();
    }
}

// A page outside the host window raises 40 before any comparison.
TEST_F(SkipMLC, MLC3KeepsTheWindowCheck)
{
    const SchemeGeometry g = Small();
    const uint32_t page_bytes = g.main_words + g.spare_words;
    ASSERT_NE(Build(139, g), nullptr);
    host().SetCurrentOp(AlgorithmTypes::PROGRAM);
    ImagePageInfo w = host().MakeWindow(0, page_bytes * g.pages_per_block, 0, 1); // block 0 only, erased
    BadBlockMgr::DATA_MODE_E mode;
    unsigned char* data[4] = {};
    scheme()->PageDataGet(0, 15, mode, data, w);
    EXPECT_EQ(data[0], nullptr);
    auto e = Raised([&] { scheme()->PageDataGet(1, 0, mode, data, w); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_FALSE(e->has_message);

    sim::clear_debug_text();
    Destroy();
    EXPECT_EQ(sim::debug_text(), "BBMgr_Skip_MLC3: dtor\nBadBlockMgr: dtor\n");
}
