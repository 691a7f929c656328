// "Monahans_FX41_MIX" (236): the front M blocks under an inner 108, the
// volume under an inner 210, the marker on the volume's map pages, the
// forwarding by block range, its refusals and the pool.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bbm/schemes/datalight/DatalightV3Scheme.h"
#include "bbm/schemes/datalight/FlashFx41Composite.h"
#include "platform/kernel/SimKernel.h"
#include "support/ModuleFixture.h"
#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Phys = std::array<unsigned long, 4>;

constexpr uint32_t kPage = 2112;
const Bytes kMarker = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};

SchemeGeometry LargePages()
{
    SchemeGeometry g;
    g.spare_words = 64;
    return g;
}

class Fx41Mix : public SchemeTest {
protected:
    FlashFx41Composite& Mix() { return *static_cast<FlashFx41Composite*>(scheme()); }
    void Set(int monahans, int reserved)
    {
        host().RemoveFeature("MONFX41_MIX: Monahans blocks");
        host().RemoveFeature("MON: Number of Reserved blocks");
        if (monahans >= 0)
            host().SetFeature("MONFX41_MIX: Monahans blocks", uint32_t(monahans));
        if (reserved >= 0)
            host().SetFeature("MON: Number of Reserved blocks", uint32_t(reserved));
    }
    // Page `page` of `blk` for socket index s over a window of 0xA5.
    Bytes PageOf(uint32_t blk, uint32_t page, int s, ImagePageInfo* window = nullptr)
    {
        ImagePageInfo w = host().MakeWindow(uint64_t{blk} * 64 * kPage, 64 * kPage, blk, 1);
        std::fill(w.beg_data_p, w.beg_data_p + 64 * kPage, 0xA5);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        unsigned char* data[4] = {};
        scheme()->PageDataGet(blk, page, mode, data, w);
        if (window)
            *window = w;
        const unsigned char* p = data[mode == BadBlockMgr::DATA_MODE_COMMON ? 0 : s];
        return Bytes(p, p + kPage);
    }
};

} // namespace

// M 6, R 5: inner 108 over the whole device, inner 210 over 2,037 blocks
// from composite block 6; the volume's map blocks by the composite's
// numbering carry the marker in page 0 on every socket, page 1 the image.
TEST_F(Fx41Mix, SplitMapBlocksAndMarker)
{
    Set(6, 5);
    BadBlockMgr* s = Build(236, LargePages());
    ASSERT_NE(Mix().m_front_bbm_p, nullptr);
    ASSERT_NE(Mix().m_fx41_bbm_p, nullptr);
    EXPECT_EQ(Mix().m_front_bbm_p->m_dev_blocks, 2048u);
    EXPECT_EQ(Mix().m_fx41_bbm_p->m_dev_blocks, 2037u);
    EXPECT_EQ(Mix().m_fx41_bbm_p->m_img_blocks, 2037u);
    EXPECT_EQ(LinesWith(host().EventLog(), "Bad blocking scheme = "),
              (std::vector<std::string>{"Bad blocking scheme = Monahans_FX41_MIX", "Bad blocking scheme = Monahans BBM",
                                        "Bad blocking scheme = Datalight FlashFX Pro 4.1"}));
    EXPECT_EQ(LinesWith(host().EventLog(), "Monahans Managed Area"),
              std::vector<std::string>{"Monahans Managed Area takes #6 blocks(in the front of the chip) and reserved "
                                       "#5 blocks for BB(at the end of the chip)\n"});
    // R of inner 210 = 47: its map blocks 1990 and 1991 in its numbering,
    // composite blocks 1996 and 1997.
    const uint32_t n = Mix().m_fx41_bbm_p->NumBlocksProgGet();
    EXPECT_EQ(n, 1992u);
    EXPECT_EQ(s->NumBlocksProgGet(), 1998u);
    EXPECT_TRUE(host().Selected(1, 1996));
    EXPECT_TRUE(host().Selected(1, 1997));
    ASSERT_FALSE(ReportScan({{{}, {6}, {}, {}}}));
    // Composite 6 is inner block 0: socket index 1's replacement is inner
    // 2034 (below the map pair at 2036 and 2035), composite 2040.
    EXPECT_EQ(Translate(6), (Phys{6, 2034 + 6, 6, 6}));
    EXPECT_EQ(Translate(7), (Phys{7, 7, 7, 7}));
    EXPECT_EQ(Translate(1996), (Phys{2035 + 6, 2035 + 6, 2035 + 6, 2035 + 6}));
    for (uint32_t blk : {1996u, 1997u}) {
        for (int sock = 0; sock < 4; ++sock) {
            ImagePageInfo w;
            const Bytes page0 = PageOf(blk, 0, sock, &w);
            EXPECT_EQ(Bytes(page0.begin() + 2048, page0.begin() + 2056), kMarker) << blk << " " << sock;
            // The marker is written into 210's own page, never the host's window.
            EXPECT_EQ(w.beg_data_p[2048], 0xA5);
            EXPECT_EQ(Bytes(page0.begin(), page0.begin() + 8),
                      (Bytes{0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C}));
        }
        EXPECT_EQ(PageOf(blk, 1, 0), Bytes(kPage, 0xA5)) << "page 1 from inner 108: the image";
    }
    // Block 0's last page is inner 108's table page.
    const Bytes table = PageOf(0, 63, 1);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 4), (Bytes{'N', 'R', 1, 0}));
    EXPECT_EQ(s->QueryExpOnChipECCState(5), 0);
    EXPECT_EQ(s->QueryExpOnChipECCState(6), 15);
    EXPECT_EQ(s->QueryExpOnChipECCState(1996), 15);
    auto e = Raised([&] { Translate(2043); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->line, 486u);
    EXPECT_EQ(e->message, "BlockNumTranslate() blk over range!");
    e = Raised([&] { PageOf(1998, 0, 0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_EQ(e->line, 398u);
}

// Bad blocks by range: one at 10 reaches the composite, inner 108 (10) and
// inner 210 (4); one in the last R only the composite and inner 108. Inner
// 108 counts every bad block of the device against R.
TEST_F(Fx41Mix, BadBlocksReachTheSchemesOfTheirRange)
{
    Set(6, 5);
    Build(236, LargePages());
    ASSERT_FALSE(ReportScan({{{3, 10, 2045}, {}, {}, {}}}));
    EXPECT_EQ(ListedBadBlocks(*scheme(), 0), (std::vector<uint32_t>{3, 10, 2045}));
    EXPECT_EQ(ListedBadBlocks(*Mix().m_front_bbm_p, 0), (std::vector<uint32_t>{3, 10, 2045}));
    EXPECT_EQ(ListedBadBlocks(*Mix().m_fx41_bbm_p, 0), (std::vector<uint32_t>{4}));
    EXPECT_EQ(Translate(3)[0], 2047u);
    EXPECT_EQ(Translate(10)[0], 2034u + 6);
    // More than R bad blocks on the device: inner 108 rejects the socket.
    ASSERT_FALSE(ReportScan({{{}, {}, {100, 200, 300, 400, 500, 600}, {}}}));
    EXPECT_EQ(LinesWith(host().EventLog(), "Found too many"),
              std::vector<std::string>{"Found too many bad blocks: 6, on DUT2, max allowed is 5 \n"});
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_TRUE(ReportScan({{{}, {}, {100, 200, 300, 400, 500, 600}, {}}}));
}

TEST_F(Fx41Mix, Refusals)
{
    struct Case {
        const char* name;
        SchemeGeometry g;
        int monahans, reserved;
        std::string file, message;
        unsigned short line;
        size_t inner_lines; // "Bad blocking scheme = " lines posted by the composite
    };
    SchemeGeometry big_pages = LargePages();
    big_pages.main_words = 4096;
    SchemeGeometry short_image = LargePages();
    short_image.img_blocks = 10;
    const Case cases[] = {
        {"this device: inner 108's large page", SchemeGeometry{}, 6, 5, "..\\BBMgr_Monahans",
         "Only Large page devices supportted by this BBM now", 168, 2},
        {"a 4096-byte page", big_pages, 6, 5, "..\\BBMgr_Monahans_FX41_MIX",
         "Only 2048 page devices supportted by this BBM now", 185, 0},
        {"no reserved blocks: inner 108 needs them", LargePages(), -1, -1, "..\\BBMgr_Monahans",
         "Missed Special Feature 'MON: Number of Reserved blocks'", 171, 2},
        {"M 0", LargePages(), 0, 5, "..\\BBMgr_Monahans_FX41_MIX",
         "the value of 'MONFX41_MIX: Monahans blocks' is over range!", 0, 0},
        {"M + R the device", LargePages(), 2043, 5, "..\\BBMgr_Monahans_FX41_MIX",
         "the value of 'MONFX41_MIX: Monahans blocks' is over range!", 0, 0},
        {"an image shorter than M + R", short_image, 6, 5, "..\\BBMgr_Monahans_FX41_MIX",
         "the value of 'MONFX41_MIX: Monahans blocks' is over range!", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host().ClearEventLog();
        Set(c.monahans, c.reserved);
        auto e = Raised([&] { Build(236, c.g); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->file, c.file);
        EXPECT_EQ(e->message, c.message);
        if (c.line) {
            EXPECT_EQ(e->line, c.line);
        }
        // One line is the engine's construction of the composite itself.
        EXPECT_EQ(LinesWith(host().EventLog(), "Bad blocking scheme = ").size(), c.inner_lines + 1);
        if (c.line == 168) {
            EXPECT_EQ(LinesWith(host().EventLog(), "Monahans Managed Area").size(), 1u);
        }
        Destroy();
    }
    // The composite's own construction by ID, for one the registry lacks.
    Set(6, 5);
    Build(236, LargePages());
    BadBlockMgr::BB_SCHEME_PARAMS record = Params(LargePages());
    auto e = Raised([&] { Mix().Construct(&record, 0x270F); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "Unsupported  ID=0x270F");
    EXPECT_EQ(e->line, 148u);
}

// Initialize again initialises the same inner schemes, which take nothing
// more; destroying the composite returns every pool entry (the fixture
// checks the pool at the end).
TEST_F(Fx41Mix, InitializeAgainAndTheDestructionOrder)
{
    Set(6, 5);
    BadBlockMgr* s = Build(236, LargePages());
    BadBlockMgr* front = Mix().m_front_bbm_p;
    BadBlockMgr* fx = Mix().m_fx41_bbm_p;
    const size_t live = host().LiveAllocations();
    s->Initialize();
    EXPECT_EQ(Mix().m_front_bbm_p, front);
    EXPECT_EQ(Mix().m_fx41_bbm_p, fx);
    EXPECT_EQ(host().LiveAllocations(), live);
    ASSERT_FALSE(ReportScan({{{10}, {}, {}, {}}}));
    Destroy();
    EXPECT_EQ(PoolStart(), PoolTop());
    const std::string trace = sim::debug_text();
    const size_t fx_at = trace.rfind("BBMgrDatalight_v41 Destruct()"), front_at = trace.rfind("BBMgr_Monahans: dtor");
    ASSERT_NE(fx_at, std::string::npos);
    ASSERT_NE(front_at, std::string::npos);
    EXPECT_LT(fx_at, front_at);
}
