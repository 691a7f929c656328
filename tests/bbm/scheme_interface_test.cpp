// The base's shared operations: page addressing in the host's window, the
// skip translation, the byte-order copies, the user-data size check and the
// required special features.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/SchemeFixture.h"
#include "bbm/BBMgr_None.h"
#include "bbm/BadBlockMgr.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A scheme of the base's defaults but two: PageDataGet hands out nothing,
// and the per-page bit-error limit is 7.
class Leaner : public BBMgr_None {
public:
    using BBMgr_None::BBMgr_None;
    // Sets the other mode and clears all pointers, the opposite of what the base delivers. If
    // PageDataGetRead went through this override, its result would visibly differ from the base's
    // page address.
    void PageDataGet(unsigned long, unsigned long, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo&) override
    {
        mode = DATA_MODE_PER_SOCKET;
        for (int i = 0; i < kMaxSockets; ++i)
            data_p[i] = nullptr;
    }
    // An unusual value, so that a 7 coming back from the per-sector question can be traced to this
    // override.
    int ErrorBitsAllowedPerPage(int) override { return 7; }
};

// Four blocks of four pages of 16 + 4 bytes: 320 image bytes.
SchemeGeometry SmallPages(uint8_t bus_width = 8)
{
    // The sizes are in words. On an 8-bit bus a page is 20 bytes, a block 80 and the four image
    // blocks 320. On a 16-bit bus each word takes two bytes and a page has 40.
    SchemeGeometry g;
    g.dev_blocks = 8;
    g.img_blocks = 4;
    g.pages_per_block = 4;
    g.blk_bad_max = 2;
    g.main_words = 16;
    g.spare_words = 4;
    g.bus_width = bus_width;
    return g;
}
// Holds for the 8-bit geometry only.
constexpr uint32_t kPageBytes = 20;

// Gives each test an image whose bytes show their own position: byte k holds k modulo 256, so
// offset 300 reads 44. Tests can then check a page pointer by the data behind it as well as by its
// address.
class SchemeInterface : public SchemeTest {
protected:
    void SetUp() override
    {
        // Must run first, because the host used below belongs to the base fixture.
        SchemeTest::SetUp();
        Bytes image(320);
        for (size_t k = 0; k < image.size(); ++k)
            image[k] = static_cast<uint8_t>(k);
        host().SetImage(image);
    }
    // A null dst pointer object asks for the in-place form, which reaches the scheme as a null
    // destination. The result is empty when nothing was raised, so it can be used directly in
    // ASSERT_FALSE.
    std::optional<sim::HostException> Swap(Bytes& src, unsigned long count, Bytes* dst, unsigned char width)
    {
        return Raised([&] { scheme()->BBMgr_SwapEndian(src.data(), count, dst ? dst->data() : nullptr, width); });
    }
};

} // namespace

TEST_F(SchemeInterface, PageDataPointsIntoTheWindow)
{
    ASSERT_NE(Build(0, SmallPages()), nullptr);
    // The first two numbers are the window's start and length in image bytes. The middle window
    // ends at 80 + 160 = 240, the end of block 2. The short one ends at 230, while that block's
    // last page covers 220 to 239.
    ImagePageInfo whole = host().MakeWindow(0, 320, 0, 4);
    ImagePageInfo middle = host().MakeWindow(80, 160, 1, 2);   // blocks 1 and 2
    ImagePageInfo short_end = host().MakeWindow(80, 150, 1, 2); // ends 10 bytes into block 2's last page
    // The expected offset is (block * 4 + page) * 20 minus the window's start. Block 2, page 3 of
    // the middle window gives 11 * 20 - 80 = 140. Where the whole page does not lie inside the
    // window, -1 is expected, even if its first bytes do.
    const struct {
        ImagePageInfo* window;
        unsigned long blk, page;
        long offset; // into the window; -1: code 40
    } cases[] = {
        {&whole, 0, 0, 0},
        {&whole, 1, 2, 120},
        {&whole, 0, 4, 80},  // page = pages per block: the next block's first page
        {&whole, 3, 3, 300}, // the image's last page
        {&whole, 3, 4, -1},  // one page further
        {&whole, 0, 5, -1},
        {&whole, 5, 0, -1},
        {&middle, 1, 0, 0},
        {&middle, 2, 3, 140},
        {&middle, 0, 4, 0},
        {&middle, 3, 0, -1}, // past the window's last byte
        {&middle, 0, 3, -1}, // before the window's first byte
        {&short_end, 2, 2, 120},
        {&short_end, 2, 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.blk << " page " << c.page << " window at "
                                        << c.window->img_offset_lo);
        // Starts as the mode that is not expected, so finding DATA_MODE_COMMON below proves that
        // the call wrote it.
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        unsigned char* data[4] = {};
        unsigned char* read = nullptr;
        // Both forms get the same position and must agree: the same address on success and code 40
        // on failure.
        auto e = Raised([&] { scheme()->PageDataGet(c.blk, c.page, mode, data, *c.window); });
        auto er = Raised([&] { scheme()->PageDataGetRead(c.blk, c.page, read, *c.window); });
        if (c.offset < 0) {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 40u);
            EXPECT_FALSE(e->has_message);
            ASSERT_TRUE(er);
            EXPECT_EQ(er->code, 40u);
            continue;
        }
        ASSERT_FALSE(e) << e->describe();
        ASSERT_FALSE(er) << er->describe();
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
        // In common mode all four sockets share one page, so each pointer must hold the same
        // address.
        unsigned char* expected = c.window->beg_data_p + c.offset;
        for (unsigned char* p : data)
            EXPECT_EQ(p, expected);
        EXPECT_EQ(read, expected);
        // Checks the data too, modulo 256: block 3, page 3 starts at 300 and must hold 44.
        EXPECT_EQ(*expected, static_cast<uint8_t>((c.blk * 4 + c.page) * kPageBytes));
    }
}

// Blocks past both block counts are refused even inside image and window.
TEST_F(SchemeInterface, PageDataStopsAtTheSchemesBlockCounts)
{
    SchemeGeometry g = SmallPages();
    g.blk_bad_max = 6; // "Skip Bad Blocks" counts 8 - 6 = 2 blocks
    ASSERT_NE(Build(1, g), nullptr);
    // Makes sure the geometry gives the count that the next checks are built on.
    ASSERT_EQ(scheme()->NumBlocksProgGet(), 2u);
    ImagePageInfo whole = host().MakeWindow(0, 320, 0, 4);
    BadBlockMgr::DATA_MODE_E mode;
    unsigned char* data[4] = {};
    // The block number equal to the count is still accepted: block 2 starts at 2 * 80 = 160. Block
    // 3 is refused although image and window both contain it.
    EXPECT_FALSE(Raised([&] { scheme()->PageDataGet(2, 0, mode, data, whole); }));
    EXPECT_EQ(data[0], whole.beg_data_p + 160);
    auto e = Raised([&] { scheme()->PageDataGet(3, 0, mode, data, whole); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
}

// The read form uses the base's page addressing, not the scheme's override.
TEST_F(SchemeInterface, PageDataGetReadTakesTheBasePageDespiteAnOverride)
{
    BadBlockMgr::BB_SCHEME_PARAMS p = Params(SmallPages());
    // Built straight from the class, since Leaner is not in the registry. Adopt must come before
    // the first scheme(), which would otherwise have no object to return.
    Adopt(BadBlockMgr::ConstructScheme<Leaner>(&p));
    scheme()->Initialize();
    ImagePageInfo whole = host().MakeWindow(0, 320, 0, 4);
    unsigned char* read = nullptr;
    scheme()->PageDataGetRead(1, 1, read, whole);
    // (1 * 4 + 1) * 20 = 100, the base's address for this page and not the null of the override.
    EXPECT_EQ(read, whole.beg_data_p + 100);

    // The per-sector limit follows the overridden per-page limit, whereas the limit for a whole
    // block stays at -1.
    EXPECT_EQ(scheme()->ErrorBitsAllowedPerSector(3), 7);
    EXPECT_EQ(scheme()->TotallyErrorBitsAllowedInBlock(3), -1);
}

TEST_F(SchemeInterface, SkipTranslationFromAStartBlock)
{
    SchemeGeometry g = SmallPages();
    g.dev_blocks = 16;
    g.blk_bad_max = 4;
    ASSERT_NE(Build(0, g), nullptr);
    // Blocks 5 and 6 are bad in the first socket. The other three have no bad blocks.
    ReportScan({{{5, 6}, {}, {}, {}}});
    // Each bad block from the start block on that is not above the number reached so far moves it
    // up by one. Logical 5 from 0 meets 5 and becomes 6, meets 6 and becomes 7. From start 6, bad
    // block 5 no longer counts and 6 lies above, so 5 stays 5. Logical 6 from 5 passes both and
    // ends at 8.
    const struct {
        unsigned long logical, start, phys;
    } cases[] = {
        {5, 0, 7}, {4, 0, 4}, {5, 6, 5}, {6, 6, 7}, {6, 5, 8}, {0, 0, 0}, {8, 0, 10},
    };
    for (const auto& c : cases) {
        unsigned long phys[4] = {};
        scheme()->BlockNumTranslate_Skip(c.logical, phys, c.start);
        EXPECT_EQ(phys[0], c.phys) << c.logical << " from " << c.start;
        // A socket without bad blocks keeps the logical number, so the shift is worked out for
        // each socket separately.
        EXPECT_EQ(phys[1], c.logical);
    }
    // The list's order does not matter.
    scheme()->NewDevicesNotify();
    // Reported in falling order. One pass over an unsorted list would skip 6 as too high, then
    // move 5 to 6 and stop on a bad block. The expected 7 needs the rising order. ReportBadBlock
    // counts sockets from 1, so socket 1 is phys[0].
    scheme()->ReportBadBlock(1, 6);
    scheme()->ReportBadBlock(1, 5);
    unsigned long phys[4] = {};
    scheme()->BlockNumTranslate_Skip(5, phys, 0);
    EXPECT_EQ(phys[0], 7u);
}

// Only sockets in the job stop the job; an inactive one keeps its value.
TEST_F(SchemeInterface, SkipTranslationRaisesOnlyForActiveSockets)
{
    SchemeGeometry g = SmallPages();
    g.dev_blocks = 8;
    g.blk_bad_max = 4;
    ASSERT_NE(Build(0, g), nullptr);
    // In the third socket logical 7 passes bad blocks 6 and 7 and reaches 9, beyond the device's
    // last block, 7.
    ReportScan({{{}, {}, {6, 7}, {}}});
    host().SetSocketActive(2, false); // index 2
    unsigned long phys[4] = {};
    EXPECT_FALSE(Raised([&] { scheme()->BlockNumTranslate_Skip(7, phys, 0); }));
    // The value out of range is still handed back for the inactive socket, so a caller must not
    // use it without looking at the socket's state.
    EXPECT_EQ(phys[2], 9u);
    EXPECT_EQ(phys[0], 7u);
    host().SetSocketActive(2, true);
    auto e = Raised([&] { scheme()->BlockNumTranslate_Skip(7, phys, 0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_EQ(e->file, "..\\BadBlockMgr");
    EXPECT_FALSE(e->has_message);
}

TEST_F(SchemeInterface, SwapsByteOrderByUnit)
{
    ASSERT_NE(Construct(0, SmallPages(8)), nullptr);
    const Bytes src = {1, 2, 3, 4, 5, 6, 7, 8};
    // The count is in bytes, not in units. Width 16 swaps pairs, width 32 reverses groups of four,
    // and width 8 is a plain copy that also takes an odd count. Output bytes past the count stay
    // 0.
    const struct {
        unsigned long count;
        unsigned char width;
        Bytes out;
    } cases[] = {
        {4, 16, {2, 1, 4, 3, 0, 0, 0, 0}},
        {8, 32, {4, 3, 2, 1, 8, 7, 6, 5}},
        {3, 8, {1, 2, 3, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Bytes in = src;
        Bytes out(8, 0);
        ASSERT_FALSE(Swap(in, c.count, &out, c.width));
        EXPECT_EQ(out, c.out) << int(c.width);
        // Reuses the same input, which also shows that the copy into out left its source
        // unchanged. If it had not, the second swap would give a different result.
        ASSERT_FALSE(Swap(in, c.count, nullptr, c.width)); // in place
        // Only the first count bytes change in place. For count 4 and width 16 the buffer becomes
        // 2, 1, 4, 3, 5, 6, 7, 8.
        Bytes expected_in = c.out;
        for (size_t k = c.count; k < 8; ++k)
            expected_in[k] = src[k];
        EXPECT_EQ(in, expected_in) << int(c.width) << " in place";
    }
}

// Width 0 is the bus width and count 0 a whole page.
TEST_F(SchemeInterface, SwapDefaultsToTheBusWidthAndAPage)
{
    ASSERT_NE(Construct(0, SmallPages(8)), nullptr);
    // Two bytes more than a page, to notice a copy that runs too far. The values start at 1, so a
    // copied byte differs from the zeros that out is filled with.
    Bytes page(kPageBytes + 2);
    for (size_t k = 0; k < page.size(); ++k)
        page[k] = static_cast<uint8_t>(k + 1);
    Bytes out(page.size(), 0);
    ASSERT_FALSE(Swap(page, 0, &out, 0));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + kPageBytes), Bytes(page.begin(), page.begin() + kPageBytes));
    EXPECT_EQ(out[kPageBytes], 0);
    Bytes same = page;
    ASSERT_FALSE(Swap(same, 0, nullptr, 0));
    EXPECT_EQ(same, page);
    Destroy();

    // 20 words of two bytes each make 40, so the default count must follow the bus width as well
    // as the page size.
    ASSERT_NE(Construct(0, SmallPages(16)), nullptr); // a page of 40 bytes, swapped in pairs
    Bytes wide(40);
    for (size_t k = 0; k < wide.size(); ++k)
        wide[k] = static_cast<uint8_t>(k);
    ASSERT_FALSE(Swap(wide, 0, nullptr, 0));
    // k ^ 1 flips the lowest bit and so names the other byte of the pair: 0 and 1 change places,
    // then 2 and 3.
    for (size_t k = 0; k < wide.size(); ++k)
        EXPECT_EQ(wide[k], static_cast<uint8_t>(k ^ 1)) << k;
}

TEST_F(SchemeInterface, SwapRefusesBadArgumentsAndCopiesNothing)
{
    ASSERT_NE(Construct(0, SmallPages(8)), nullptr);
    // 3 is no multiple of two bytes and 6 none of four. In the last case the count would do, but
    // 12 is no supported width, which has a message of its own.
    const struct {
        unsigned long count;
        unsigned char width;
        const char* message;
    } cases[] = {
        {3, 16, "wrong parameters A\n"},
        {6, 32, "wrong parameters A\n"},
        {4, 12, "wrong parameters 2\n"},
    };
    for (const auto& c : cases) {
        Bytes in = {1, 2, 3, 4, 5, 6, 7, 8};
        Bytes out(8, 0);
        auto e = Swap(in, c.count, &out, c.width);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, c.message);
        // Still all zero, so the arguments are checked before the first byte is written.
        EXPECT_EQ(out, Bytes(8, 0));
    }
    // No source: refused in place and into a buffer alike.
    Bytes out(8, 0);
    // The cast is needed because all elements of a braced list in a range loop must have one type.
    // Count and width are valid here, so the missing source is the only reason for the refusal.
    for (unsigned char* dst : {static_cast<unsigned char*>(nullptr), out.data()}) {
        auto e = Raised([&] { scheme()->BBMgr_SwapEndian(nullptr, 4, dst, 16); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, "wrong parameters 1\n");
    }
    EXPECT_EQ(out, Bytes(8, 0));
}

TEST_F(SchemeInterface, CopiesTablesOntoTheBusWidth)
{
    ASSERT_NE(Construct(0, SmallPages(8)), nullptr);
    // A table cell takes two bytes. On an 8-bit bus only the second byte of each goes out, so
    // three cells give 0x11, 0x22, 0x33. At width 16 both bytes go out in the order they have, and
    // two cells fill four bytes.
    Bytes src = {0x00, 0x11, 0x00, 0x22, 0x00, 0x33, 0x00, 0x44};
    Bytes out(8, 0);
    scheme()->BBTable_Flexmemcpy(out.data(), src.data(), 3, 8);
    EXPECT_EQ(out, (Bytes{0x11, 0x22, 0x33, 0, 0, 0, 0, 0}));
    out.assign(8, 0);
    scheme()->BBTable_Flexmemcpy(out.data(), src.data(), 2, 16);
    EXPECT_EQ(out, (Bytes{0x00, 0x11, 0x00, 0x22, 0, 0, 0, 0}));

    // Width 0 and n 0: the bus width and the page's 20 words.
    Bytes cells(48);
    for (size_t k = 0; k < cells.size(); ++k)
        cells[k] = static_cast<uint8_t>(k);
    Bytes page(24, 0xEE);
    scheme()->BBTable_Flexmemcpy(page.data(), cells.data(), 0, 0);
    for (size_t k = 0; k < 20; ++k)
        EXPECT_EQ(page[k], static_cast<uint8_t>(2 * k + 1)) << k;
    EXPECT_EQ(page[20], 0xEE);

    auto e = Raised([&] { scheme()->BBTable_Flexmemcpy(out.data(), src.data(), 2, 32); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "BBTable_Flexmemcpy Error\n");
    Destroy();

    ASSERT_NE(Construct(0, SmallPages(16)), nullptr);
    Bytes wide(48, 0xEE);
    // The same defaults on a 16-bit bus copy 20 whole cells, 40 bytes, without a swap. Byte 40
    // must keep its fill value.
    scheme()->BBTable_Flexmemcpy(wide.data(), cells.data(), 0, 0);
    EXPECT_EQ(Bytes(wide.begin(), wide.begin() + 40), Bytes(cells.begin(), cells.begin() + 40));
    EXPECT_EQ(wide[40], 0xEE);
}

TEST_F(SchemeInterface, ChecksTheUserDataSize)
{
    struct Case {
        const char* size_text; // job parameter 18; null: absent
        // A zero switches a limit off: with dev_avail at 0, a size of 4096 passes. The die ranges
        // are measured as end minus start, so 100 to 600 is 500 bytes.
        uint32_t dev_avail, die_img_start, die_img_end, die_avail_start, die_avail_end;
        unsigned long max;
        const char* message; // null: passes
    };
    // The limits are inclusive: 4096 passes and 4097 does not. Cut to 32 bits, 5000000000 would be
    // 705032704 and would fit. The device limit is tested first, then the die's image against the
    // die's space, and last the die's space against the scheme's maximum: 500 against 450 fails
    // although the image needs only 400.
    const Case cases[] = {
        {nullptr, 0, 0, 0, 0, 0, 0, nullptr}, // first: the parameter cannot be taken back
        {"4096", 0, 0, 0, 0, 0, 4096, nullptr},
        {"4097", 0, 0, 0, 0, 0, 4096,
         "User data image size exceeds maximum available size (4097 bytes provided, 4096 bytes max)"},
        // Beyond 32 bits the size must not wrap into one that fits.
        {"5000000000", 0, 0, 0, 0, 0, 0xFFFFFFFFul,
         "User data image size exceeds maximum available size (5000000000 bytes provided, 4294967295 bytes max)"},
        {"10001", 10000, 0, 0, 0, 0, 4096,
         "Whole user data image size exceeds whole maximum available size on the devic (10001 bytes provided, "
         "10000 bytes max)"},
        {"9000", 10000, 0, 600, 0, 500, 4096,
         "User data image size for the Die exceeds maximum available size on the Die (600 bytes provided, 500 "
         "bytes max)"},
        {"9000", 10000, 0, 400, 100, 600, 450,
         "User data image size exceeds maximum available size on the Die for the requirement of the "
         "BadBlockScheme (500 bytes provided, 450 bytes max)"},
        {"9000", 10000, 0, 400, 0, 400, 450, nullptr}, // with die limits the plain maximum is not applied
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message ? c.message : c.size_text ? c.size_text : "absent");
        SchemeGeometry g;
        g.dev_avail_size = c.dev_avail;
        g.die_image_start = c.die_img_start;
        g.die_image_end = c.die_img_end;
        g.die_avail_start = c.die_avail_start;
        g.die_avail_end = c.die_avail_end;
        if (c.size_text)
            host().SetJobParamText(18, c.size_text);
        ASSERT_NE(Construct(0, g), nullptr);
        unsigned long size = 0;
        auto e = Raised([&] { size = scheme()->UserDataSizeCheck(c.max); });
        if (c.message) {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 41u);
            EXPECT_EQ(e->message, c.message);
        } else {
            ASSERT_FALSE(e) << e->describe();
            // On success the call returns the size from the job parameter, or 0 when that is
            // absent. The last case thus returns 9000, although the maximum passed in is 450.
            EXPECT_EQ(size, c.size_text ? std::stoul(c.size_text) : 0ul);
        }
        Destroy();
    }
}

TEST_F(SchemeInterface, RequiredFeaturesRaiseAtTheCallersPlace)
{
    ASSERT_NE(Construct(0), nullptr);
    host().SetFeature("Needed one", 77);
    uint32_t v32 = 0;
    unsigned long vl = 0;
    // The getter takes both a uint32_t and an unsigned long as destination, and both must receive
    // the same value.
    EXPECT_TRUE(scheme()->SFValueGetPrivate("Needed one", &v32, 10, "..\\BBMgr_Test"));
    EXPECT_TRUE(scheme()->SFValueGetPrivate("Needed one", &vl, 10, "..\\BBMgr_Test"));
    EXPECT_EQ(v32, 77u);
    EXPECT_EQ(vl, 77ul);
    for (const char* name : {"Not there", "%s %n"}) {
        // The number and file name passed by the caller come back in the exception, so the error
        // points at the code that needed the feature. The name "%s %n" must appear unchanged,
        // which shows that it is not used as a format.
        auto e = Raised([&] { scheme()->SFValueGetPrivate(name, &vl, 1234, "..\\BBMgr_Test"); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->line, 1234u);
        EXPECT_EQ(e->file, "..\\BBMgr_Test");
        EXPECT_EQ(e->message, std::string("Missing parameter: ") + name);
    }
    // Called on the class, without a scheme object. The first and the last socket number change
    // places.
    EXPECT_EQ(BadBlockMgr::SocketNumChange(1), 4ul);
    EXPECT_EQ(BadBlockMgr::SocketNumChange(4), 1ul);
}
