// "Samsung Windows CE style" (16): the BBFI map each socket's bad blocks
// give, its spare areas, the one-page shift of the image and the set-up's
// refusals.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bbm/codes/BBMgr_ECC.h"
#include "bbm/schemes/samsung_xsr/BBMgr_SamMS.h"
#include "support/PageWindow.h"
#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"

namespace {

constexpr uint32_t kPage = 2048 + 128;
constexpr uint32_t kPages = 64;

uint8_t ImageByte(uint64_t offset) { return static_cast<uint8_t>(offset * 7 + offset / kPage * 13 + 1); }

std::vector<uint8_t> ImagePageBytes(uint64_t blk, uint32_t page)
{
    std::vector<uint8_t> bytes(kPage);
    const uint64_t at = (blk * kPages + page) * kPage;
    for (uint32_t i = 0; i < kPage; ++i)
        bytes[i] = ImageByte(at + i);
    return bytes;
}

uint32_t Le16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }

class SamMsScheme : public SchemeTest {
protected:
    // The host's image: every byte from its offset, read on demand.
    void SetUp() override
    {
        SchemeTest::SetUp();
        host().SetImageReader(
            [](uint64_t offset, uint8_t* out, size_t count) {
                for (size_t i = 0; i < count; ++i)
                    out[i] = ImageByte(offset + i);
            },
            uint64_t{2048} * kPages * kPage);
    }

    BBMgr_SamMS* Scheme(const SchemeGeometry& g = {}) { return static_cast<BBMgr_SamMS*>(Build(16, g)); }

    static const uint8_t* Map(BBMgr_SamMS* s, int socket)
    {
        return reinterpret_cast<const uint8_t*>(s->m_bbfi_p[socket]);
    }
    static uint32_t EntryAt(BBMgr_SamMS* s, int socket, uint32_t a)
    {
        return Le16(reinterpret_cast<const uint8_t*>(s->GetPointerToBlockInBBFI(s->m_bbfi_p[socket], a)));
    }
};

} // namespace

// The map block, the count and each bad block's replacement, socket by
// socket, on the device's geometry (2048 blocks, 40 in the reserve).
TEST_F(SamMsScheme, EachSocketsMapFollowsItsBadBlocks)
{
    struct Socket {
        std::vector<uint32_t> bad;
        uint32_t map_block, count;
        std::map<uint32_t, uint32_t> entries; // bad block -> replacement
    };
    const std::array<Socket, 4> sockets = {{
        {{}, 2047, 0, {}},
        // The last block counts twice: as the map block's first candidate
        // and as a bad block of the device.
        {{2047}, 2046, 2, {{2047, 2045}}},
        {{5, 900}, 2047, 2, {{5, 2046}, {900, 2045}}},
        // A bad candidate is passed over and counted, and is later a bad
        // block of its own.
        {{5, 2046}, 2047, 3, {{5, 2045}, {2046, 2044}}},
    }};
    BBMgr_SamMS* s = Scheme();
    EXPECT_EQ(s->GetBadBlockMarkOffset(), 2u);
    EXPECT_EQ(s->NumBlocksProgGet(), 2008u);
    EXPECT_EQ(s->NumBlocksReadGet(), 2008u);
    ASSERT_FALSE(ReportScan({sockets[0].bad, sockets[1].bad, sockets[2].bad, sockets[3].bad}));
    EXPECT_TRUE(host().MisCompares().empty());

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("socket index " + std::to_string(i));
        const Socket& want = sockets[size_t(i)];
        EXPECT_EQ(s->m_bbfi_blk[i], want.map_block);
        EXPECT_EQ(s->m_bbfi_bad_cnt[i], want.count);
        EXPECT_EQ(Le16(Map(s, i)), want.count);
        for (uint32_t a = 0; a < 2048; ++a) {
            const auto it = want.entries.find(a);
            EXPECT_EQ(EntryAt(s, i, a), it == want.entries.end() ? 0xFFFFu : it->second) << "block " << a;
            if (a < s->MapLogicalBlock()) {
                EXPECT_EQ(Translate(a)[size_t(i)], it == want.entries.end() ? a : it->second) << "block " << a;
            }
        }
        // Entries low byte first, in 2-byte units after the count.
        if (i == 2) {
            EXPECT_EQ(Map(s, i)[2 * (1 + 5)], 0xFE);
            EXPECT_EQ(Map(s, i)[2 * (1 + 5) + 1], 0x07);
        }
        EXPECT_EQ(Translate(2007)[size_t(i)], want.map_block);
    }
}

// A socket is rejected once m_blk_bad_max bad blocks are counted, however
// they are counted; the host's refusal stops the power-up.
TEST_F(SamMsScheme, TooManyCountedBadBlocksRejectTheSocket)
{
    SchemeGeometry g;
    g.blk_bad_max = 4;
    BBMgr_SamMS* s = Scheme(g);
    // Socket index 1: four bad blocks. Index 2: three bad blocks, one of
    // them the map block's candidate (counted twice). Index 3: three.
    EXPECT_FALSE(ReportScan({{{}, {10, 20, 30, 40}, {10, 20, 2047}, {10, 20, 30}}}));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x2, 0x4}));
    EXPECT_EQ(LinesWith(host().EventLog(), "exceeds"),
              (std::vector<std::string>{"Number of bad blocks exceeds maximum on dut3",
                                        "Number of bad blocks exceeds maximum on dut2"}));
    EXPECT_EQ(s->m_bbfi_bad_cnt[3], 3u);

    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{{}, {}, {}, {2044, 2045, 2046, 2047}}}));
}

// Every complete map page gets the image's first spare area with the
// 3-byte code of the 512 bytes M bus words before it in bytes 8 to 10; the
// partly filled last page keeps 0xFF there.
TEST_F(SamMsScheme, CompleteMapPagesCarryTheSpareTemplateAndItsCode)
{
    struct Case {
        const char* name;
        SchemeGeometry g;
        std::vector<uint32_t> spares; // byte offsets of the complete pages' spare areas
        uint32_t partial;             // the partly filled page's spare area
    };
    SchemeGeometry wide;
    wide.main_words = 1024;
    wide.spare_words = 64;
    wide.bus_width = 16;
    const std::vector<Case> cases = {
        // 2-byte units on an 8-bit bus: page 0's spare area at byte 4096.
        {"8-bit bus", {}, {4096}, 2 * (2 * 2048 + 128)},
        // On a 16-bit bus the units fall on the device's pages.
        {"16-bit bus", wide, {2048, 2048 + kPage}, 2048 + 2 * kPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Destroy();
        BBMgr_SamMS* s = Scheme(c.g);
        // Bad blocks whose entries fall in the coded bytes, so that each
        // code must cover the final map.
        ASSERT_FALSE(ReportScan({{{1100, 1500}, {}, {}, {}}}));
        const uint8_t* map = Map(s, 0);
        const std::vector<uint8_t> first = ImagePageBytes(0, 0);
        for (uint32_t at : c.spares) {
            SCOPED_TRACE(at);
            std::vector<uint8_t> want(first.begin() + 2048, first.end());
            make_ecc_512(map + at - 2048);
            std::copy(ecc_gen, ecc_gen + 3, want.begin() + 8);
            EXPECT_EQ(std::vector<uint8_t>(map + at, map + at + 128), want);
        }
        EXPECT_EQ(std::vector<uint8_t>(map + c.partial, map + c.partial + 128), std::vector<uint8_t>(128, 0xFF));
    }
}

// Page b of a data block carries image page b + 1, its last page the next
// block's page 0 (from the window, fetched when the window ends there,
// erased past the image); the map block carries the image's first page,
// then the socket's map.
TEST_F(SamMsScheme, PagesAreShiftedByOneAndTheMapBlockHoldsTheFirstPage)
{
    SchemeGeometry g;
    g.img_blocks = 12;
    g.dev_blocks = 64;
    g.blk_bad_max = 8;
    BBMgr_SamMS* s = Scheme(g);
    ASSERT_FALSE(ReportScan({{{3}, {}, {}, {}}}));

    // A window over blocks 4 and 5.
    std::vector<uint8_t> window_bytes;
    for (uint32_t b = 4; b < 6; ++b)
        for (uint32_t p = 0; p < kPages; ++p) {
            const auto page = ImagePageBytes(b, p);
            window_bytes.insert(window_bytes.end(), page.begin(), page.end());
        }
    ImagePageInfo ipi = PageWindow(window_bytes, uint64_t{4} * kPages * kPage);
    ipi.first_blk = 4;
    ipi.num_blks = 2;
    auto page_of = [&](unsigned long blk, unsigned long page, BadBlockMgr::DATA_MODE_E* mode = nullptr) {
        unsigned char* data[4] = {};
        BadBlockMgr::DATA_MODE_E m = BadBlockMgr::DATA_MODE_PER_SOCKET;
        s->PageDataGet(blk, page, m, data, ipi);
        if (mode)
            *mode = m;
        for (int i = 1; i < 4 && m == BadBlockMgr::DATA_MODE_COMMON; ++i)
            EXPECT_EQ(data[i], data[0]);
        return std::vector<uint8_t>(data[0], data[0] + kPage);
    };
    BadBlockMgr::DATA_MODE_E mode{};
    EXPECT_EQ(page_of(4, 0, &mode), ImagePageBytes(4, 1));
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(page_of(4, 62), ImagePageBytes(4, 63));
    EXPECT_EQ(page_of(4, 63), ImagePageBytes(5, 0));
    EXPECT_EQ(page_of(5, 63, &mode), ImagePageBytes(6, 0)); // fetched from the host
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);

    // The last block of the image: the next block lies past it.
    EXPECT_EQ(page_of(11, 63), std::vector<uint8_t>(kPage, 0xFF));

    // The map's logical block is past this image's range, but its pages
    // are the map block's all the same.
    unsigned char* data[4] = {};
    s->PageDataGet(s->MapLogicalBlock(), 0, mode, data, ipi);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(std::vector<uint8_t>(data[3], data[3] + kPage), ImagePageBytes(0, 0));
    s->PageDataGet(s->MapLogicalBlock(), 1, mode, data, ipi);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(data[i], Map(s, i));
    EXPECT_EQ(Le16(data[0] + 2 * (1 + 3)), 62u); // block 3 -> map block 63 - 1

    auto e = Raised([&] { s->PageDataGet(s->MapLogicalBlock(), kPages, mode, data, ipi); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Bad pBFFI");
    EXPECT_EQ(e->line, 534u);
    EXPECT_EQ(e->file, "..\\BBMgr_SamMS");
}

// The set-up refuses with 553 when the host gives no memory for a buffer,
// delivers less than the image's first page, or the map does not fit the
// pages of its block; nothing is left behind.
TEST_F(SamMsScheme, SetUpRefusesMissingMemoryShortImagesAndMapsThatDoNotFit)
{
    for (unsigned nth = 1; nth <= 7; ++nth) {
        SCOPED_TRACE(nth);
        Destroy();
        host().FailAllocation(nth);
        auto e = Raised([&] { Scheme(); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
    }
    Destroy();
    SchemeGeometry few_pages;
    few_pages.pages_per_block = 2; // one map page for 2048 entries
    auto e = Raised([&] { Scheme(few_pages); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Bad pBFFI");
    EXPECT_EQ(e->line, 534u);

    Destroy();
    host().SetImageReader([](uint64_t, uint8_t* out, size_t count) { std::fill(out, out + count, 0x11); }, kPage - 1);
    e = Raised([&] { Scheme(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "ImageBufGet Failed");
}
