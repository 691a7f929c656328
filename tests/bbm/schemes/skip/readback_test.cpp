// "BBM_ReadBack" (140): chip blocks read into the image at their own number
// or moved to the image's start, bad blocks and blocks outside the range left
// out, its own bad-block mark, and no rejection of any socket.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/SchemeFixture.h"
#include "support/SchemeDeviceWalk.h"
#include "platform/kernel/SimKernel.h"

namespace {

using Phys = std::array<unsigned long, 4>;

class ReadBack : public SchemeTest {
protected:
    // The device's 2048 blocks, with tiny pages of 8 + 4 bytes.
    static SchemeGeometry Geometry(uint32_t img_blocks = 2048)
    {
        SchemeGeometry g;
        g.img_blocks = img_blocks;
        g.pages_per_block = 2;
        g.main_words = 8;
        g.spare_words = 4;
        return g;
    }
    static constexpr uint32_t kPageBytes = 12;
    static constexpr uint32_t kBlockBytes = 2 * kPageBytes;

    ImagePageInfo Window(const SchemeGeometry& g, uint32_t first = 0)
    {
        return host().MakeWindow(uint64_t{first} * kBlockBytes, (g.img_blocks - first) * kBlockBytes, first,
                                 g.img_blocks - first);
    }
    // The read target of a page, and (checked to be the same) the program
    // pointer of every socket.
    unsigned char* Target(unsigned long blk, unsigned long page, ImagePageInfo& w)
    {
        unsigned char* p = reinterpret_cast<unsigned char*>(1);
        scheme()->PageDataGetRead(blk, page, p, w);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        unsigned char* data[4] = {};
        scheme()->PageDataGet(blk, page, mode, data, w);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
        for (unsigned char* d : data)
            EXPECT_EQ(d, p) << "block " << blk << " page " << page;
        return p;
    }
    void SetFeatures(std::optional<uint32_t> move, std::optional<uint32_t> from, std::optional<uint32_t> total)
    {
        if (move)
            host().SetFeature("BBM RB: Move Read Blocks", *move);
        if (from)
            host().SetFeature("BBM RB: Read Chip Blocks From", *from);
        if (total)
            host().SetFeature("BBM RB: Total Read Blocks", *total);
    }
};

std::string Banner() { return std::string(58, '!'); }

} // namespace

TEST_F(ReadBack, InitializePostsItsBannerAndWhatItWillDo)
{
    ASSERT_NE(Build(140, Geometry()), nullptr);
    const std::vector<std::string> expected = {
        "Bad blocking scheme = BBM_ReadBack",
        "BBMgr_ReadBack::Initialize()\n",
        "\n" + Banner() + "\n",
        "This BBM can only be used for 'Load Master' or 'Read Job'\n",
        "If you machine get dead while read or verify, Please ask Korvane Algo Engineer\n",
        "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n",
        "\nAnd, it's prefered to close the 'partial download' feature\n",
        Banner() + "\n\n",
        "\nAccording the default settings and/or the special feature settings, \n",
        "This BBM will work as below information: \n",
        "Only blocks #0th ~ #2047th of the chip will be read and other location of the image file is meaningless\n",
        "#0th ~ #2047th blocks of the chip will located at the same location of the image file.\n",
        "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over range!\n",
    };
    EXPECT_EQ(host().EventLog(), expected);
}

TEST_F(ReadBack, SummaryNamesTheMovedRangeAndTheBadBlockWarnings)
{
    SetFeatures(1, 100, 50);
    host().SetFeature("BBM RB: Read Bad Blocks", 1);
    ASSERT_NE(Build(140, Geometry()), nullptr);
    const std::vector<std::string>& log = host().EventLog();
    const std::vector<std::string> tail(log.end() - 8, log.end());
    const std::vector<std::string> expected = {
        "\nAccording the default settings and/or the special feature settings, \n",
        "This BBM will work as below information: \n",
        "As enabled to read the bad block, Please pay attention to the below settings:\n",
        "___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n",
        "___2nd, Verify may have errors because of the error-bits;\n\n",
        "Only blocks #100th ~ #149th of the chip will be read and other location of the image file is "
        "meaningless\n",
        "#100th ~ #149th blocks of the chip will located from 0th ~ #49th blocks of the image file.\n",
        "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over range!\n",
    };
    EXPECT_EQ(tail, expected);
}

// The read range: which chip blocks are read, where in the image they go, and
// how settings out of range are brought back into it.
TEST_F(ReadBack, ReadRangeFollowsTheFeatures)
{
    struct Case {
        const char* name;
        uint32_t img_blocks;
        std::optional<uint32_t> move, from, total;
        uint32_t first_chip, last_chip;                       // the chip blocks read, as the summary says
        uint32_t count;                                       // NumBlocksProgGet and NumBlocksReadGet
        std::vector<std::pair<uint32_t, uint32_t>> read;      // image block -> chip block
        std::vector<uint32_t> left_out;                       // image blocks with no pointer
    };
    const Case cases[] = {
        {"no features", 2048, {}, {}, {}, 0, 2047, 2048, {{0, 0}, {1000, 1000}, {2047, 2047}}, {}},
        {"moved 100 + 50", 2048, 1, 100, 50, 100, 149, 50, {{0, 100}, {49, 149}}, {50}},
        {"in place 100 + 50", 2048, 0, 100, 50, 100, 149, 2048, {{100, 100}, {149, 149}}, {0, 99, 150, 2047}},
        {"in place, start past the device", 2048, 0, 3000, {}, 0, 2047, 2048, {{0, 0}, {2047, 2047}}, {}},
        {"in place, total past the range", 2048, 0, 100, 1949, 100, 2047, 2048, {{100, 100}, {2047, 2047}}, {0, 99}},
        {"in place, total wrapping 32 bits", 2048, 0, 1, 0xFFFFFFFFu, 1, 2047, 2048, {{1, 1}, {2047, 2047}}, {0}},
        {"moved, total 0", 2048, 1, 100, 0, 100, 2047, 1948, {{0, 100}, {1947, 2047}}, {}},
        {"moved, total 0, smaller image", 1000, 1, 10, 0, 10, 1009, 1000, {{0, 10}, {999, 1009}}, {}},
        {"moved, total past the device", 2048, 1, 2040, 9, 2040, 2047, 8, {{0, 2040}, {7, 2047}}, {8}},
        {"moved, start past the device", 2048, 1, 2048, 5, 0, 4, 5, {{0, 0}, {4, 4}}, {5}},
        // Without "Total Read Blocks" the moved range still ends with the
        // device: no image block stands for a chip block past it.
        {"moved 100, no total", 2048, 1, 100, {}, 100, 2047, 1948, {{0, 100}, {1947, 2047}}, {1948}},
        {"moved 10, no total, smaller image", 1000, 1, 10, {}, 10, 1009, 1000, {{0, 10}, {999, 1009}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"BBM RB: Move Read Blocks", "BBM RB: Read Chip Blocks From",
                                 "BBM RB: Total Read Blocks"})
            host().RemoveFeature(name);
        SetFeatures(c.move, c.from, c.total);
        const SchemeGeometry g = Geometry(c.img_blocks);
        host().ClearEventLog();
        ASSERT_NE(Build(140, g), nullptr);
        const std::string summary = "Only blocks #" + std::to_string(c.first_chip) + "th ~ #" +
                                    std::to_string(c.last_chip) + "th of the chip will be read";
        EXPECT_NE(host().EventLogText().find(summary), std::string::npos) << host().EventLogText();
        ASSERT_FALSE(ReportScan({}));
        EXPECT_EQ(scheme()->NumBlocksProgGet(), c.count);
        EXPECT_EQ(scheme()->NumBlocksReadGet(), c.count);
        ImagePageInfo w = Window(g);
        for (const auto& [image_blk, chip] : c.read) {
            EXPECT_EQ(Translate(image_blk), (Phys{chip, chip, chip, chip})) << "image block " << image_blk;
            for (unsigned long page : {0ul, 1ul})
                EXPECT_EQ(Target(image_blk, page, w), w.beg_data_p + image_blk * kBlockBytes + page * kPageBytes)
                    << "image block " << image_blk;
        }
        for (uint32_t image_blk : c.left_out)
            EXPECT_EQ(Target(image_blk, 1, w), nullptr) << "image block " << image_blk;
        Destroy();
        host().ClearWindows();
    }
}

// A bad block is left out of the image (null pointers for every socket, as
// the pointer is shared) and its physical block is 0 on its own socket, unless
// "BBM RB: Read Bad Blocks" asks to read it like any block. With moving, the
// chip block an image block stands for is the one looked up.
TEST_F(ReadBack, BadBlocksAreLeftOutUnlessAskedFor)
{
    const SchemeGeometry g = Geometry();
    ASSERT_NE(Build(140, g), nullptr);
    ASSERT_FALSE(ReportScan({{{7}, {}, {5}, {}}}));
    ImagePageInfo w = Window(g);
    sim::clear_debug_text();
    EXPECT_EQ(Translate(5), (Phys{5, 5, 0, 5}));
    EXPECT_EQ(Translate(7), (Phys{0, 7, 7, 7}));
    EXPECT_EQ(Target(5, 0, w), nullptr);
    EXPECT_EQ(Target(5, 1, w), nullptr);
    EXPECT_EQ(Target(6, 0, w), w.beg_data_p + 6 * kBlockBytes);
    EXPECT_EQ(sim::debug_text(),
              "BlockNumTranslate Bad block at dut #2, block #5\n"
              "BlockNumTranslate Bad block at dut #0, block #7\n"
              "PageDataGetRead Bad block at dut #2, block #5\n"
              "PageDataGetRead Bad block at dut #2, block #5\n");
    Destroy();

    host().SetFeature("BBM RB: Read Bad Blocks", 1);
    ASSERT_NE(Build(140, g), nullptr);
    ASSERT_FALSE(ReportScan({{{7}, {}, {5}, {}}}));
    EXPECT_EQ(Translate(5), (Phys{5, 5, 5, 5}));
    EXPECT_EQ(Target(5, 0, w), w.beg_data_p + 5 * kBlockBytes);
    Destroy();

    host().SetFeature("BBM RB: Read Bad Blocks", 0);
    SetFeatures(1, 100, 50);
    ASSERT_NE(Build(140, g), nullptr);
    // Chip block 101 is bad on socket index 1; chip block 1 on index 3.
    ASSERT_FALSE(ReportScan({{{}, {101}, {}, {1}}}));
    EXPECT_EQ(Translate(1), (Phys{101, 0, 101, 101}));
    EXPECT_EQ(Target(1, 0, w), nullptr);
    EXPECT_EQ(Target(2, 0, w), w.beg_data_p + 2 * kBlockBytes);
}

// Read jobs from a master device and programming from such an image: the
// devices' chip blocks 100 to 149 land in image blocks 0 to 49 and back; the
// bad block and everything outside the range is left alone.
TEST_F(ReadBack, MovedRangeRoundTripsBetweenDevicesAndImage)
{
    SetFeatures(1, 100, 50);
    const SchemeGeometry g = Geometry();
    ASSERT_NE(Build(140, g), nullptr);
    const SocketBadBlocks bad = {{{}, {120}, {}, {}}};
    ASSERT_FALSE(ReportScan(bad));
    const std::vector<uint8_t> image = PatternImage(g, g.img_blocks);
    host().SetImage(image);
    SocketDevices dev(*scheme());
    EXPECT_EQ(ProgramWalk(*scheme(), host(), dev, bad), std::vector<std::string>{});
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(dev.ProgrammedPages(s), 49u * 2) << "socket index " << s;
        for (uint32_t logical = 0; logical < 50; ++logical)
            for (uint32_t page = 0; page < 2; ++page) {
                EXPECT_EQ(dev.Programmed(s, 100 + logical, page), logical != 20);
                if (logical != 20) {
                    EXPECT_EQ(dev.PageData(s, 100 + logical, page), ImagePage(image, g, logical, page));
                }
            }
    }

    // Read socket index 1's device into an image of 0x5A bytes.
    host().SetImage(std::vector<uint8_t>(image.size(), 0x5A));
    ImagePageInfo r = Window(g);
    for (uint32_t page = 0; page < 2; ++page)
        std::fill_n(dev.Page(1, 120, page), kPageBytes, 0x11); // the bad block's content
    EXPECT_EQ(ReadIntoWindow(*scheme(), r, dev, 1), std::vector<std::string>{});
    for (uint32_t blk = 0; blk < 60; ++blk)
        for (uint32_t page = 0; page < 2; ++page) {
            const uint8_t* got = r.beg_data_p + blk * kBlockBytes + page * kPageBytes;
            const std::vector<uint8_t> bytes(got, got + kPageBytes);
            if (blk < 50 && blk != 20)
                EXPECT_EQ(bytes, ImagePage(image, g, blk, page)) << "image block " << blk;
            else
                EXPECT_EQ(bytes, std::vector<uint8_t>(kPageBytes, 0x5A)) << "image block " << blk;
        }
}

TEST_F(ReadBack, OwnBadBlockMarkFromStyleAndLocation)
{
    host().SetFeature("BBM RB: BB Mark Style", 3);
    host().SetFeature("BBM RB: BB Mark Location", 5);
    SchemeGeometry g; // 128 spare words
    ASSERT_NE(Build(140, g), nullptr);
    EXPECT_NE(scheme()->HasSpecialBBmark(), 0);
    const uint16_t* list = scheme()->GetSpecialBBmark();
    ASSERT_NE(list, nullptr);
    std::vector<uint16_t> expected(129, 15);
    std::fill_n(expected.begin(), 5, 0);
    expected[5] = 3;
    EXPECT_EQ(std::vector<uint16_t>(list, list + 129), expected);
    EXPECT_NE(host().EventLogText().find("BB mark located at #5th of spare area, style is 0x3\n"), std::string::npos);
    sim::clear_debug_text();
    Destroy(); // the list goes back to the host (TearDown checks)
    EXPECT_EQ(sim::debug_text(), "BBMgr_ReadBack: dtor\nBadBlockMgr: dtor\n");

    host().SetFeature("BBM RB: BB Mark Style", 0);
    ASSERT_NE(Build(140, g), nullptr);
    EXPECT_EQ(scheme()->HasSpecialBBmark(), 0);
    EXPECT_EQ(scheme()->GetSpecialBBmark(), nullptr);
}

TEST_F(ReadBack, MarkStyleNeedsALocationInsideTheSpareArea)
{
    const struct {
        std::optional<uint32_t> location;
        const char* message;
    } cases[] = {
        {std::nullopt, "'BBM RB: BB Mark Location' missed"},
        {128u, "'BBM RB: BB Mark Location' has bad value"},
    };
    host().SetFeature("BBM RB: BB Mark Style", 1);
    for (const auto& c : cases) {
        if (c.location)
            host().SetFeature("BBM RB: BB Mark Location", *c.location);
        BadBlockMgr* s = Construct(140);
        ASSERT_NE(s, nullptr);
        auto e = Raised([&] { s->Initialize(); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->file, "..\\BBMgr_ReadBack");
        EXPECT_EQ(e->message, c.message);
        Destroy();
    }
    host().SetFeature("BBM RB: BB Mark Location", 127);
    ASSERT_NE(Build(140), nullptr);
    EXPECT_EQ(scheme()->GetSpecialBBmark()[127], 1u);
    EXPECT_EQ(scheme()->GetSpecialBBmark()[128], 15u);
}

// Whatever the bad blocks, no socket is reported or rejected.
TEST_F(ReadBack, NeverRejectsASocket)
{
    ASSERT_NE(Build(140, Geometry()), nullptr);
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    std::vector<uint32_t> many;
    for (uint32_t b = 0; b < 100; ++b)
        many.push_back(b * 3);
    host().ClearEventLog();
    EXPECT_FALSE(ReportScan({{many, {0}, {}, {}}}));
    EXPECT_TRUE(host().MisCompares().empty());
    for (const std::string& line : host().EventLog())
        EXPECT_EQ(line.find("on Skt"), std::string::npos) << line;
}

// A read target is checked against both ends of the host window, the window's
// image offset taken in all its 64 bits, so a read never writes outside it.
TEST_F(ReadBack, ReadTargetsStayInsideTheWindow)
{
    const SchemeGeometry g = Geometry();
    ASSERT_NE(Build(140, g), nullptr);
    ASSERT_FALSE(ReportScan({}));
    ImagePageInfo w = host().MakeWindow(10 * kBlockBytes, 5 * kBlockBytes, 10, 5);
    EXPECT_EQ(Target(10, 0, w), w.beg_data_p);
    EXPECT_EQ(Target(14, 1, w), w.end_data_p + 1 - kPageBytes);
    for (const auto& [blk, page] : {std::pair{9ul, 1ul}, std::pair{15ul, 0ul}, std::pair{0ul, 0ul}}) {
        unsigned char* p = nullptr;
        auto e = Raised([&] { scheme()->PageDataGetRead(blk, page, p, w); });
        ASSERT_TRUE(e) << "block " << blk << " page " << page;
        EXPECT_EQ(e->code, 40u);
        EXPECT_FALSE(e->has_message);
    }
    // A window 4 GiB into the image: block 0 lies before it, though the
    // offsets' low words agree.
    ImagePageInfo far = host().MakeWindow(uint64_t{1} << 32, kBlockBytes, 0, 1);
    unsigned char* p = nullptr;
    auto e = Raised([&] { scheme()->PageDataGetRead(0, 0, p, far); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
}
