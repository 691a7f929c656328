// "None_IgnoreBB" (273): no remapping; a block bad on a socket is left
// unwritten on that socket only, and no socket is ever rejected.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/SchemeFixture.h"
#include "support/SchemeDeviceWalk.h"
#include "platform/kernel/SimKernel.h"

namespace {

using Phys = std::array<unsigned long, 4>;

class NoneIgnoreBB : public SchemeTest {
protected:
    static SchemeGeometry Small()
    {
        SchemeGeometry g;
        g.dev_blocks = g.img_blocks = 16;
        g.blk_bad_max = 2;
        g.pages_per_block = 4;
        g.main_words = 16;
        g.spare_words = 4;
        return g;
    }
    static constexpr uint32_t kPageBytes = 20;
};

} // namespace

// Block 5 bad on socket index 1: each of its pages comes per socket, with no
// data for that socket and the image page for the three others; block 6 and
// a bad block 0 are plain image pages for every socket.
TEST_F(NoneIgnoreBB, DropsABadBlockOnItsOwnSocketOnly)
{
    const SchemeGeometry g = Small();
    ASSERT_NE(Build(273, g), nullptr);
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_FALSE(ReportScan({{{0}, {5}, {}, {}}}));
    EXPECT_TRUE(host().MisCompares().empty());
    ImagePageInfo w = host().MakeWindow(0, 16 * 4 * kPageBytes, 0, 16);
    sim::clear_debug_text();
    for (const auto& [blk, dropped] : {std::pair{5ul, 1}, std::pair{6ul, -1}, std::pair{0ul, -1}}) {
        for (unsigned long page = 0; page < 4; ++page) {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
            unsigned char* data[4] = {};
            scheme()->PageDataGet(blk, page, mode, data, w);
            EXPECT_EQ(mode, dropped >= 0 ? BadBlockMgr::DATA_MODE_PER_SOCKET : BadBlockMgr::DATA_MODE_COMMON);
            for (int s = 0; s < 4; ++s)
                EXPECT_EQ(data[s], s == dropped ? nullptr : w.beg_data_p + (blk * 4 + page) * kPageBytes)
                    << "block " << blk << " page " << page << " socket index " << s;
        }
    }
    EXPECT_EQ(sim::debug_text(), "   Drop Block 5, Skt 3\n");
    EXPECT_EQ(Translate(5), (Phys{5, 0, 5, 5}));
    EXPECT_EQ(Translate(6), (Phys{6, 6, 6, 6}));
    EXPECT_EQ(Translate(0), (Phys{0, 0, 0, 0}));
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 16u);
}

// What lands on four devices: the image at its own block numbers, each bad
// block unwritten on its own socket only, block 0 written even where bad.
TEST_F(NoneIgnoreBB, ProgramLeavesEachSocketsBadBlocksErased)
{
    const SchemeGeometry g = Small();
    ASSERT_NE(Build(273, g), nullptr);
    const SocketBadBlocks bad = {{{0, 9}, {5}, {}, {5, 15}}};
    EXPECT_FALSE(ReportScan(bad));
    const std::vector<uint8_t> image = PatternImage(g, 16);
    host().SetImage(image);
    SocketDevices dev(*scheme());
    // Block 0 is written even where it is bad; no other bad block is.
    EXPECT_EQ(ProgramWalk(*scheme(), host(), dev, bad),
              std::vector<std::string>{"bad block written: socket index 0 logical 0 physical 0"});
    for (int s = 0; s < 4; ++s)
        for (uint32_t blk = 0; blk < 16; ++blk) {
            const bool dropped = blk != 0 && std::count(bad[s].begin(), bad[s].end(), blk) != 0;
            for (uint32_t page = 0; page < 4; ++page) {
                ASSERT_EQ(dev.Programmed(s, blk, page), !dropped) << "socket index " << s << " block " << blk;
                ASSERT_EQ(dev.PageData(s, blk, page),
                          dropped ? std::vector<uint8_t>(kPageBytes, 0xFF) : ImagePage(image, g, blk, page));
            }
        }
}

// The list holds the maximum + 1 bad blocks: 60 bad blocks with a maximum of
// 40 drop the first 41 only, and the socket is neither reported nor rejected.
TEST_F(NoneIgnoreBB, DropsOnlyTheListedBadBlocks)
{
    SchemeGeometry g = Small();
    g.dev_blocks = g.img_blocks = 128;
    g.blk_bad_max = 40;
    ASSERT_NE(Build(273, g), nullptr);
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    std::vector<uint32_t> bad;
    for (uint32_t b = 1; b <= 60; ++b)
        bad.push_back(2 * b);
    host().ClearEventLog();
    EXPECT_FALSE(ReportScan({{{}, {}, bad, {}}}));
    EXPECT_TRUE(host().MisCompares().empty());
    for (const std::string& line : host().EventLog())
        EXPECT_EQ(line.find("on Skt"), std::string::npos) << line;
    EXPECT_EQ(Translate(82)[2], 0u);  // the 41st
    EXPECT_EQ(Translate(84)[2], 84u); // the 42nd is written like a good block
    EXPECT_EQ(Translate(120)[2], 120u);
    EXPECT_EQ(Translate(83)[2], 83u);
    // A listed bad block translates to block 0 (a read of that socket leaves
    // it out: none_ignorebb_job_test).
    EXPECT_EQ(Translate(2), (Phys{2, 2, 0, 2}));
}

TEST_F(NoneIgnoreBB, MarkOffsetFromTheMarkerOffsetFeature)
{
    const struct {
        std::optional<uint32_t> feature;
        uint32_t main_words;
        std::optional<uint32_t> offset; // none: refused
    } cases[] = {
        {std::nullopt, 2048, 0u}, {1u, 2048, 48u}, {2u, 1024, 0u}, {1u, 1024, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.main_words);
        if (c.feature)
            host().SetFeature("Bad Block Marker Offset", *c.feature);
        SchemeGeometry g;
        g.main_words = c.main_words;
        std::optional<sim::HostException> e;
        if (c.offset) {
            ASSERT_NE(Build(273, g), nullptr);
            EXPECT_EQ(scheme()->GetBadBlockMarkOffset(), *c.offset);
            Destroy();
        } else {
            e = Raised([&] { Construct(273, g); });
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->file, "..\\BBMgr_None_IgnoreBB");
            EXPECT_EQ(e->message, "Invalid setting for \"BB Marker Offset\"");
            EXPECT_EQ(scheme(), nullptr);
        }
    }
}

// Reads walk the programming range; past the device nothing is remapped.
TEST_F(NoneIgnoreBB, ReadRangeIsTheProgrammingRange)
{
    SchemeGeometry g = Small();
    g.img_blocks = 20;
    ASSERT_NE(Build(273, g), nullptr);
    EXPECT_FALSE(ReportScan({{{3}, {}, {}, {}}}));
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 16u);
    EXPECT_EQ(scheme()->NumBlocksReadGet(), 20u);
    EXPECT_EQ(Translate(17), (Phys{17, 17, 17, 17}));

    sim::clear_debug_text();
    Destroy(); // the four maps go back to the host (TearDown checks)
    EXPECT_EQ(sim::debug_text(), "BBMgr_None: dtor\nBadBlockMgr: dtor\n");
}

// A host without memory for a map stops the set-up with 553; the maps
// already taken are returned with the scheme (TearDown checks).
TEST_F(NoneIgnoreBB, MissingHostMemoryForAMapRaises553)
{
    BadBlockMgr* s = Construct(273, Small());
    ASSERT_NE(s, nullptr);
    host().FailAllocation(3);
    auto e = Raised([&] { s->Initialize(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->file, "..\\BBMgr_None_IgnoreBB");
    EXPECT_EQ(e->message, "No enough memory m_dwBlockMap");
    EXPECT_EQ(host().LiveAllocations(), 2u);
}
