// "Samsung PocketMory Filesystem" (111): the set-up from the 28 area
// features (banks, plane step, deselected pads, the layouts it refuses), the
// VFL contexts and block maps each socket's bad blocks give, the sockets it
// rejects, and the generated and left-out pages.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "bbm/schemes/samsung_xsr/BBMgr_SAM_PocketMory.h"
#include "support/PageWindow.h"
#include "support/PocketMoryLayout.h"
#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Pm = BBMgr_SAMSUNG_Pocketmory;

constexpr uint32_t kPage = 2048 + 128;

constexpr const PocketMoryAreas& kWideContextArea = kPocketMoryWideContext;
// Area 4 across the bank modulus (32 on 64 blocks): 14-39.
constexpr PocketMoryAreas kLongArea4 = {{
    {0, 1, 1, 0},
    {2, 5, 2, 0},
    {6, 13, 4, 0},
    {14, 39, 26, 0},
    {40, 41, 2, 0},
    {42, 45, 4, 0},
    {46, 63, 18, 0},
}};

using Context = PocketMoryContext;

class PocketMoryScheme : public SchemeTest {
protected:
    static SchemeGeometry Small()
    {
        SchemeGeometry g;
        g.dev_blocks = 64;
        g.img_blocks = 64;
        g.blk_bad_max = 8;
        return g;
    }

    Pm* Scheme(const PocketMoryAreas& areas, SchemeGeometry g = Small())
    {
        host().SetSectorCount(g.dev_blocks + 30);
        SetPocketMoryAreas(host(), areas);
        return static_cast<Pm*>(Build(111, g));
    }
    static PocketMoryAreas WithOption(PocketMoryAreas a, uint32_t option)
    {
        a[0].option = option;
        return a;
    }
    Bytes ContextOf(Pm* s, int socket, uint32_t bank) { return Bytes(s->m_pVFLCxt[socket][bank], s->m_pVFLCxt[socket][bank] + 2012); }
    // Socket index s's map entries that differ from the identity.
    static std::map<uint32_t, uint32_t> Moved(Pm* s, int socket)
    {
        std::map<uint32_t, uint32_t> out;
        for (uint32_t l = 0; l < s->m_dev_blocks; ++l)
            if (s->m_pBlkMap[socket][l] != l)
                out[l] = s->m_pBlkMap[socket][l];
        return out;
    }
    std::optional<sim::HostException> Refusal(const PocketMoryAreas& areas, SchemeGeometry g = Small())
    {
        Destroy();
        return Raised([&] { Scheme(areas, g); });
    }
};

} // namespace

TEST_F(PocketMoryScheme, FirstOptionGivesBanksPlaneStepAndBankModulus)
{
    struct Case {
        uint32_t option, banks, step, modulus;
        std::array<uint32_t, 4> starts, phys;
    };
    const std::vector<Case> cases = {
        {0x00000000, 1, 1, 1024, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {0x01000000, 2, 1, 1024, {0, 32, 0, 0}, {0, 1024, 0, 0}},
        {0x11000000, 4, 1, 512, {0, 32, 64, 96}, {0, 512, 1024, 1536}},
        {0x10000000, 2, 1, 512, {0, 32, 0, 0}, {0, 1024, 0, 0}},
        {0x00010000, 1, 2, 1024, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        Destroy();
        Pm* s = Scheme(WithOption(kPocketMorySmall, c.option), SchemeGeometry{});
        EXPECT_EQ(s->m_dwTotBankNum, c.banks);
        EXPECT_EQ(s->PlaneStep(), c.step);
        EXPECT_EQ(s->BankModulus(), c.modulus);
        for (uint32_t b = 0; b < c.banks; ++b) {
            EXPECT_EQ(s->m_dwBankStart[b], c.starts[b]);
            EXPECT_EQ(s->m_dwBankPhyStart[b], c.phys[b]);
        }
        EXPECT_EQ(s->NumBlocksProgGet(), 2048u);
        EXPECT_EQ(s->NumBlocksReadGet(), 2048u);
    }
}

// The pads below areas 1 to 6 and after area 7's data leave job list 1 in
// every bank; the context block and block 0 stay in; nothing is asked of a
// sector past the device's blocks, whichever End area 7 has.
TEST_F(PocketMoryScheme, PadsOfEveryBankLeaveTheJob)
{
    const std::vector<uint32_t> pads = {1, 4, 5, 10, 11, 12, 13, 18, 19, 30, 31};
    auto deselected = [&] {
        std::vector<uint32_t> out;
        for (uint32_t b = 0; b < 64 + 30; ++b) {
            EXPECT_TRUE(host().Selected(0, b));
            if (!host().Selected(1, b))
                out.push_back(b);
        }
        return out;
    };
    Scheme(kPocketMorySmall);
    EXPECT_EQ(deselected(), pads);
    EXPECT_EQ(host().SectorCommits().size(), 1u);

    Destroy();
    Scheme(WithOption(kPocketMorySmall, 0x01000000));
    std::vector<uint32_t> both = pads;
    for (uint32_t b : pads)
        both.push_back(b + 32);
    EXPECT_EQ(deselected(), both);

    for (uint32_t end : {64u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(end);
        Destroy();
        host().SetSectorCount(64 + 30);
        PocketMoryAreas a = kPocketMorySmall;
        a[6].end = end;
        Scheme(a);
        std::vector<uint32_t> want(pads.begin(), pads.end() - 2);
        for (uint32_t b = 30; b < 64; ++b)
            want.push_back(b);
        EXPECT_EQ(deselected(), want);
    }
}

TEST_F(PocketMoryScheme, SetUpRefusesLayoutsItCannotHold)
{
    auto with = [](int area, auto change) {
        PocketMoryAreas a = kPocketMorySmall;
        change(a[size_t(area - 1)]);
        return a;
    };
    struct Case {
        const char* message;
        PocketMoryAreas areas;
        SchemeGeometry g;
    };
    SchemeGeometry big;
    SchemeGeometry small_page = PocketMoryScheme::Small();
    small_page.main_words = 512;
    small_page.spare_words = 16;
    SchemeGeometry small_spare = PocketMoryScheme::Small();
    small_spare.spare_words = 32;
    SchemeGeometry huge = PocketMoryScheme::Small();
    huge.dev_blocks = huge.img_blocks = 16385;
    PocketMoryAreas list_too_long = kPocketMorySmall;
    list_too_long[5] = {22, 822, 4, 0};
    list_too_long[6] = {823, 900, 4, 0};
    PocketMoryAreas area5_too_long = kPocketMorySmall;
    area5_too_long[4] = {20, 28, 2, 0};
    area5_too_long[5] = {29, 30, 2, 0};
    area5_too_long[6] = {31, 31, 1, 0};
    PocketMoryAreas banks_past = WithOption(kPocketMorySmall, 0x01000000);
    banks_past[6].end = 40;
    const std::vector<Case> cases = {
        {"Partition End Address exceeds device size.", with(7, [](auto& x) { x.end = 65; }), Small()},
        {"PocketMory 2 Length exceeds its area.", with(2, [](auto& x) { x.length = 5; }), Small()},
        {"PocketMory 6 Length exceeds its area.", with(6, [](auto& x) { x.end = 20; }), Small()},
        {"PocketMory 3 Start lies inside area 2.", with(3, [](auto& x) { x.start = 3; }), Small()},
        {"PocketMory 7 Start lies inside area 6.", with(7, [](auto& x) { x.start = 25; }), Small()},
        {"PocketMory 5 area is longer than 8 blocks.", area5_too_long, Small()},
        {"PocketMory 6 area is longer than the 800 entries of the replacement list.", list_too_long, big},
        {"PocketMory 7 area runs past the 16384 blocks of the bad-block bitmap.", kPocketMorySmall, huge},
        {"PocketMory bank 1, from logical block 41 on, runs past the device.", banks_past, Small()},
        {"The VFL context page needs 2012 main bytes, the page has 512.", kPocketMorySmall, small_page},
        {"The PocketMory spare layout needs 64 spare bytes, the page has 32.", kPocketMorySmall, small_spare},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto e = Refusal(c.areas, c.g);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, c.message);
        EXPECT_EQ(e->file, "..\\BBMgr_SAM_PocketMory");
        if (c.message == std::string("Partition End Address exceeds device size.")) {
            EXPECT_EQ(e->line, 293u);
        }
        EXPECT_TRUE(host().SectorSets().empty());
    }

    // Every feature is required, each field read at its own line.
    const std::vector<std::pair<const char*, unsigned>> fields = {
        {"Start", 287}, {"End", 288}, {"Length", 289}, {"Option", 290}};
    for (const auto& [field, line] : fields) {
        const std::string name = std::string("PocketMory 3 ") + field;
        SCOPED_TRACE(name);
        Destroy();
        host().SetSectorCount(64 + 30);
        SetPocketMoryAreas(host(), kPocketMorySmall);
        host().RemoveFeature(name);
        const auto e = Raised([&] { Build(111, Small()); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->message, "Missing parameter: " + name);
        EXPECT_EQ(e->line, line);
    }
}

TEST_F(PocketMoryScheme, MissingHostMemoryIsRefused)
{
    Scheme(kPocketMorySmall);
    const uint64_t allocations = host().AllocationCount();
    EXPECT_GE(allocations, 8u); // four maps and four contexts, beside the lists
    for (unsigned nth = 1; nth <= allocations; ++nth) {
        SCOPED_TRACE(nth);
        Destroy();
        host().FailAllocation(nth);
        const auto e = Raised([&] { Scheme(kPocketMorySmall); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
    }
}

// Each socket's context per bank, byte for byte: the reserve's states, the
// bad blocks of area 4 and from area 7 to the device's end (each cleared in
// the bitmap), the area-5 flags and the counts.
TEST_F(PocketMoryScheme, ContextsRecordEachSocketsBadBlocks)
{
    struct Case {
        const char* name;
        PocketMoryAreas areas;
        std::vector<uint32_t> bad;
        std::vector<Context> contexts; // per bank
    };
    const std::vector<Case> cases = {
        {"plane step 1",
         kPocketMorySmall,
         {15, 25, 27, 40},
         {{0, 26, 3, 4, 4, {15, 27, 40, 0xFFFF}, {{0, 0xAB}}, {0, 0xFF, 0xFF, 0xFF}}}},
        {"plane step 2",
         WithOption(kPocketMorySmall, 0x00010000),
         {16, 17, 24},
         {{0, 13, 3, 3, 2, {16, 17, 0xFFFF, 0}, {{0, 0xDF}}, {0, 0xFF, 0xFF, 0xFF}}}},
        // Flags 0 and 1 set, flag 2 clear: the context block is S5 + 2.
        {"flags", kWideContextArea, {21, 23}, {{0, 30, 1, 2, 2, {0, 0, 0, 0}, {}, {1, 1, 0, 0xFF}}}},
        // Bank 0 lists every bad block from S7 to the device's end, bank
        // 1's among them.
        {"two banks",
         WithOption(kPocketMorySmall, 0x01000000),
         {47, 58},
         {{0, 26, 3, 2, 2, {47, 58, 0, 0}, {{0, 0xFA}}, {0, 0xFF, 0xFF, 0xFF}},
          {1, 26, 3, 2, 2, {15, 26, 0, 0}, {{0, 0xAF}}, {0, 0xFF, 0xFF, 0xFF}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Destroy();
        Pm* s = Scheme(c.areas);
        ASSERT_FALSE(ReportScan({{{}, c.bad, {}, {}}}));
        EXPECT_TRUE(host().MisCompares().empty()) << host().EventLogText();
        for (uint32_t b = 0; b < c.contexts.size(); ++b)
            EXPECT_EQ(ContextOf(s, 1, b), c.contexts[b].Bytes()) << "bank " << b;
        // A socket without bad blocks: the reserve all good.
        EXPECT_EQ(ContextOf(s, 0, 0)[144], 0);
    }
}

// The maps: identity, but for the TOC's blocks on the area's good blocks in
// order, area 3's on good pairs, replaced blocks of areas 4 and 7 (S6 plus
// their index in the list; not found past the bank modulus), and the
// context block.
TEST_F(PocketMoryScheme, MapsPlaceTocPairsAndReplacedBlocks)
{
    struct Case {
        const char* name;
        PocketMoryAreas areas;
        std::vector<uint32_t> bad;
        std::map<uint32_t, uint32_t> moved;
    };
    const std::vector<Case> cases = {
        {"no bad blocks", kPocketMorySmall, {}, {}},
        {"first TOC block bad", kPocketMorySmall, {2}, {{2, 3}, {3, 4}}},
        {"two bad pairs", kPocketMorySmall, {7, 9}, {{6, 10}, {7, 11}, {8, 12}, {9, 13}}},
        {"areas 4 and 7", kPocketMorySmall, {15, 27}, {{15, 22}, {27, 23}}},
        {"area 4 past the modulus", kLongArea4, {15, 17, 35}, {{15, 42}, {17, 43}}},
        {"context block", kWideContextArea, {21, 23}, {{20, 22}}},
        {"second bank", WithOption(kPocketMorySmall, 0x01000000), {34, 47}, {{34, 35}, {35, 36}, {47, 54}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Destroy();
        Pm* s = Scheme(c.areas);
        ASSERT_FALSE(ReportScan({{{}, {}, c.bad, {}}}));
        EXPECT_TRUE(host().MisCompares().empty()) << host().EventLogText();
        EXPECT_EQ(Moved(s, 2), c.moved);
        EXPECT_EQ(Moved(s, 0), (std::map<uint32_t, uint32_t>{}));
        for (uint32_t l = 0; l < 64; ++l)
            EXPECT_EQ(Translate(l)[2], c.moved.count(l) ? c.moved.at(l) : l);
    }
}

// Banks whose logical stride (E7 + 1 = 30) is shorter than their physical
// share (32): the pair loop of area 7, which runs two blocks past a full
// area, must leave the next bank's first blocks on that bank's blocks.
TEST_F(PocketMoryScheme, EachBankKeepsItsOwnBlocks)
{
    PocketMoryAreas narrow = WithOption(kPocketMorySmall, 0x01000000);
    narrow[6] = {26, 29, 4, 0};
    Scheme(narrow);
    ASSERT_FALSE(ReportScan({{{}, {}, {}, {}}}));
    for (uint32_t l = 0; l < 62; ++l) {
        SCOPED_TRACE(l);
        EXPECT_EQ(Translate(l)[0], l < 30 ? l : l + 2);
    }
}

// An area whose End lies past the next area's Start (End 0xFFFFFFFF is
// accepted): the TOC and the pairs take no block of the next area, which
// that area's own logical blocks are mapped onto; a socket they are then
// short of blocks for is rejected.
TEST_F(PocketMoryScheme, TocAndPairsStayInsideTheirAreas)
{
    PocketMoryAreas open_toc = kPocketMorySmall;
    open_toc[1].end = 0xFFFFFFFF;
    PocketMoryAreas open_pairs = kPocketMorySmall;
    open_pairs[2].end = 0xFFFFFFFF;
    struct Case {
        PocketMoryAreas areas;
        std::vector<uint32_t> bad;
        const char* line;
    };
    const std::vector<Case> cases = {
        {open_toc, {2, 3, 4}, "Not enough blocks in TOC on DUT3 \n"},
        {open_pairs, {7, 9, 11}, "Not enough block pairs in area 3 on DUT3 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Destroy();
        Pm* s = Scheme(c.areas);
        const size_t lines = host().EventLog().size();
        EXPECT_FALSE(ReportScan({{{}, c.bad, {}, {}}}));
        const std::vector<std::string> log(host().EventLog().begin() + std::ptrdiff_t(lines), host().EventLog().end());
        EXPECT_EQ(LinesWith(log, c.line), std::vector<std::string>{c.line});
        std::map<uint32_t, uint32_t> owner;
        for (uint32_t l = 0; l < 32; ++l) {
            if (!host().Selected(1, l))
                continue;
            const uint32_t p = s->m_pBlkMap[1][l];
            EXPECT_TRUE(owner.emplace(p, l).second) << "logical " << l << " and " << owner[p] << " on " << p;
        }
    }
}

// A socket whose bad blocks the layout cannot serve is rejected once, with
// its line; the host's refusal stops the power-up.
TEST_F(PocketMoryScheme, RejectsSocketsTheLayoutCannotServe)
{
    struct Case {
        PocketMoryAreas areas;
        std::vector<uint32_t> bad;
        const char* line;
    };
    const PocketMoryAreas two_banks = WithOption(kPocketMorySmall, 0x01000000);
    const std::vector<Case> cases = {
        {two_banks, {32}, "System block is bad, 32 bad block in socket 3 \n"},
        {kPocketMorySmall, {2, 3, 4}, "Not enough blocks in TOC on DUT3 \n"},
        {two_banks, {34, 35, 36}, "Not enough blocks in TOC on DUT3 \n"},
        {kPocketMorySmall, {14, 15, 16, 17}, "Not enough blocks in VFS reserved area on DUT3 \n"},
        {kPocketMorySmall, {7, 9, 11}, "Not enough block pairs in area 3 on DUT3 \n"},
        // Block 15 is entry 0 of the list: its replacement 22 is bad.
        {kPocketMorySmall, {15, 22}, "No good replacement block in VFS reserved area on DUT3 \n"},
        // Block 47 of area 7 finds block 15's entry through the modulus.
        {kLongArea4, {15, 47}, "No good replacement block in VFS reserved area on DUT3 \n"},
        {kWideContextArea, {20}, "VFL context block is bad on DUT3 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Destroy();
        Scheme(c.areas);
        const size_t reports = host().MisCompares().size();
        const size_t lines = host().EventLog().size();
        EXPECT_FALSE(ReportScan({{{}, c.bad, {}, {}}}));
        EXPECT_EQ(RejectionMasks(host(), reports), std::vector<uint8_t>{0x2});
        const std::vector<std::string> log(host().EventLog().begin() + std::ptrdiff_t(lines), host().EventLog().end());
        EXPECT_EQ(LinesWith(log, "DUT").size() + LinesWith(log, "System").size(), 1u);
        EXPECT_EQ(LinesWith(log, c.line), std::vector<std::string>{c.line});

        host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
        EXPECT_TRUE(ReportScan({{{}, c.bad, {}, {}}}));
        host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
    }
}

// An image page of all 0xFF is left out; the context page (page 0 of S5)
// is generated per socket, never left out.
TEST_F(PocketMoryScheme, ContextPageIsGeneratedAndBlankPagesAreLeftOut)
{
    Pm* s = Scheme(kPocketMorySmall);
    ASSERT_FALSE(ReportScan({{{}, {15}, {}, {}}}));
    Bytes blank(kPage, 0xFF);
    unsigned char* data[4] = {};
    BadBlockMgr::DATA_MODE_E mode{};
    ImagePageInfo ipi = PageWindow(blank, uint64_t{20} * 64 * kPage);
    s->PageDataGet(20, 0, mode, data, ipi);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(data[i], nullptr);
        const Context c = i == 1 ? Context{0, 26, 3, 1, 1, {15, 0, 0, 0}, {{0, 0xBF}}, {0, 0xFF, 0xFF, 0xFF}}
                                 : Context{0, 26, 3, 0, 0, {0, 0, 0, 0}, {}, {0, 0xFF, 0xFF, 0xFF}};
        EXPECT_EQ(Bytes(data[i], data[i] + kPage), PocketMoryContextPage(c));
    }

    ipi = PageWindow(blank, (uint64_t{20} * 64 + 1) * kPage);
    s->PageDataGet(20, 1, mode, data, ipi);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(data[i], nullptr);

    Bytes almost = blank;
    almost[kPage - 1] = 0xFE;
    ipi = PageWindow(almost, (uint64_t{20} * 64 + 1) * kPage);
    s->PageDataGet(20, 1, mode, data, ipi);
    EXPECT_EQ(data[0], almost.data());
}

// On 128 pages a block, page 126 of each bank's first block is the marker
// page: the context's four area-5 flags, then 0xFF, and its spare code.
TEST_F(PocketMoryScheme, MarkerPageCarriesTheAreaFiveFlags)
{
    SchemeGeometry g = Small();
    g.pages_per_block = 128;
    Pm* s = Scheme(WithOption(kWideContextArea, 0x01000000), g);
    ASSERT_FALSE(ReportScan({{{}, {}, {21 + 32, 23 + 32}, {}}}));
    Bytes image(kPage, 0x33);
    for (uint32_t bank = 0; bank < 2; ++bank) {
        SCOPED_TRACE(bank);
        unsigned char* data[4] = {};
        BadBlockMgr::DATA_MODE_E mode{};
        ImagePageInfo ipi = PageWindow(image, (uint64_t{32} * bank * 128 + 126) * kPage);
        s->PageDataGet(32 * bank, 126, mode, data, ipi);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        Bytes want(kPage, 0xFF);
        if (bank == 1)
            std::copy_n(Bytes{1, 1, 0, 0xFF}.begin(), 4, want.begin());
        else
            std::copy_n(Bytes{0, 0, 0, 0xFF}.begin(), 4, want.begin());
        PocketMorySpare(want, false);
        EXPECT_EQ(Bytes(data[2], data[2] + kPage), want);
    }
}
