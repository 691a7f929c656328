// "Skip SNS" (269): the BCH code of a chunk (against the Part's vectors and a
// bit-serial encoder written from its steps), the generator, the regions read
// from the features, and the pages handed out with fresh spare codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/PageWindow.h"
#include "support/RandomBytes.h"
#include "support/SchemeFixture.h"
#include "support/VectorFile.h"
#include "bbm/schemes/skip/BBMgr_Skip_SNS.h"
#include "platform/kernel/SimKernel.h"

namespace {

constexpr uint32_t kPageBytes = 2048 + 128;
constexpr uint32_t kWords = 2048;          // main-area words per page
constexpr uint32_t kBlockWords = kWords * 64;
constexpr uint32_t kOff = 0xFFFFFFFFu;

// GF(2^14) with x^14 + x^10 + x^6 + x + 1.
uint32_t GfMul(uint32_t a, uint32_t b)
{
    uint32_t r = 0;
    for (; b; b >>= 1) {
        if (b & 1)
            r ^= a;
        a <<= 1;
        if (a & 0x4000)
            a ^= 0x4443;
    }
    return r;
}

uint32_t GfPow(uint32_t e)
{
    uint32_t r = 1;
    for (uint32_t i = 0; i < e; ++i)
        r = GfMul(r, 2);
    return r;
}

// The product of the minimal polynomials of alpha^1, alpha^3, ..., alpha^23,
// coefficient i that of x^i.
std::vector<int> ReferenceGenerator()
{
    std::vector<int> g{1};
    for (uint32_t i = 1; i <= 23; i += 2) {
        std::vector<uint32_t> m{1}; // over GF(2^14)
        uint32_t e = i;
        do {
            const uint32_t root = GfPow(e);
            std::vector<uint32_t> next(m.size() + 1, 0);
            for (size_t d = 0; d < m.size(); ++d) {
                next[d + 1] ^= m[d];
                next[d] ^= GfMul(m[d], root);
            }
            m = next;
            e = (2 * e) % 16383;
        } while (e != i);
        std::vector<int> product(g.size() + m.size() - 1, 0);
        for (size_t a = 0; a < g.size(); ++a)
            for (size_t b = 0; b < m.size(); ++b) {
                EXPECT_LE(m[b], 1u) << "minimal polynomial of alpha^" << i;
                product[a + b] ^= g[a] & int(m[b]);
            }
        g = product;
    }
    return g;
}

// The encoder as its steps say: reverse the 1,033 message bytes, take them
// most significant bit first as m0 to m8263, divide bit by bit, pack the
// parity most significant first and reverse the bytes.
std::vector<uint8_t> ReferenceParity(const uint8_t* data, const uint8_t* spare9)
{
    std::vector<uint8_t> message(data, data + 1024);
    message.insert(message.end(), spare9, spare9 + 9);
    std::reverse(message.begin(), message.end());
    std::vector<int> m(8264);
    for (int i = 0; i < 1033; ++i)
        for (int t = 0; t < 8; ++t)
            m[size_t(8 * i + t)] = (message[size_t(i)] >> (7 - t)) & 1;
    std::vector<int> p(168, 0);
    for (int i = 8263; i >= 0; --i) {
        const int feedback = m[size_t(i)] ^ p[167];
        for (int j = 167; j >= 1; --j)
            p[size_t(j)] = p[size_t(j) - 1] ^ (feedback & G14_12[size_t(j)]);
        p[0] = feedback & G14_12[0];
    }
    std::vector<uint8_t> bytes(21, 0);
    for (int q = 0; q < 21; ++q)
        for (int t = 0; t < 8; ++t)
            bytes[size_t(q)] |= uint8_t(p[size_t(8 * q + t)] << (7 - t));
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

class SnsScheme : public SchemeTest {
protected:
    void SetUp() override
    {
        SchemeTest::SetUp();
        for (int i = 0; i < 8; ++i)
            Region(i, kOff, 0);
    }

    void Region(int i, uint32_t start, uint32_t size)
    {
        host().SetFeature("SNS Partition " + std::to_string(i + 1) + " Start", start);
        host().SetFeature("SNS Partition " + std::to_string(i + 1) + " Size", size);
    }

    BBMgr_Skip_SNS* BuildSns(const SchemeGeometry& g = {})
    {
        auto* s = dynamic_cast<BBMgr_Skip_SNS*>(Build(269, g));
        EXPECT_NE(s, nullptr);
        return s;
    }

    // Hands out page `page` of logical block `blk` for `bytes` placed in a
    // window at the page's image offset.
    void Page(unsigned long blk, unsigned long page, std::vector<uint8_t>& bytes, unsigned char** data)
    {
        ImagePageInfo ipi = PageWindow(bytes, (uint64_t{blk} * 64 + page) * kPageBytes);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        scheme()->PageDataGet(blk, page, mode, data, ipi);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    }
};

// The image page with both chunks' spare bytes 0 to 8 and 30, 31 set to
// 0xFF and bytes 9 to 29 the chunk's parity.
std::vector<uint8_t> WithFreshCodes(std::vector<uint8_t> page)
{
    for (uint32_t c = 0; c < 2; ++c) {
        uint8_t* chunk = page.data() + 1056 * c;
        std::fill(chunk + 1024, chunk + 1056, 0xFF);
        const std::vector<uint8_t> parity = ReferenceParity(chunk, chunk + 1024);
        std::copy(parity.begin(), parity.end(), chunk + 1033);
    }
    return page;
}

} // namespace

TEST(SnsCode, GeneratorIsTheProductOfTheMinimalPolynomials)
{
    const std::vector<int> g = ReferenceGenerator();
    ASSERT_EQ(g.size(), G14_12.size());
    EXPECT_TRUE(std::equal(g.begin(), g.end(), G14_12.begin()));
}

TEST(SnsCode, MatchesTheVectorsForBlankAndZeroChunks)
{
    const struct {
        uint8_t fill;
        const char* spare9to31;
    } cases[] = {
        {0xFF, "E570D061CE398E4F90F2651C9278B142B3549CB34BFFFF"},
        {0x00, "149E3E5C774E20950BFCD42162D5C631A222D1F458FFFF"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> data(1024, c.fill);
        std::vector<uint8_t> spare(32, 0xFF);
        EXPECT_EQ(BBMgr_Skip_SNS::iGenBch(data.data(), spare.data()), 0);
        EXPECT_EQ(HexString(spare.data(), 9), "ffffffffffffffffff");
        std::string want = c.spare9to31;
        std::transform(want.begin(), want.end(), want.begin(), ::tolower);
        EXPECT_EQ(HexString(spare.data() + 9, 23), want) << int(c.fill);
    }
}

// The spare bytes 0 to 8 belong to the message: they change the parity.
TEST(SnsCode, MatchesTheBitSerialEncoderOnRandomChunks)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::vector<uint8_t> data = RandomBytes(1024, seed);
        std::vector<uint8_t> spare = RandomBytes(32, seed + 100);
        const std::vector<uint8_t> want = ReferenceParity(data.data(), spare.data());
        const std::vector<uint8_t> head(spare.begin(), spare.begin() + 9);
        BBMgr_Skip_SNS::iGenBch(data.data(), spare.data());
        EXPECT_EQ(std::vector<uint8_t>(spare.begin(), spare.begin() + 9), head);
        EXPECT_EQ(std::vector<uint8_t>(spare.begin() + 9, spare.begin() + 30), want) << "seed " << seed;
        EXPECT_EQ(spare[30], 0xFF);
        EXPECT_EQ(spare[31], 0xFF);
    }
}

TEST_F(SnsScheme, TurnsAddressesAndSizesIntoBlocksAndPages)
{
    struct Case {
        uint32_t start, size;
        BBMgr_Skip_SNS::SnRegion want;
    };
    const Case cases[] = {
        {5 * kBlockWords + 3 * kWords, kWords, {5, 5, 3, 4}},         // a full page reaches the next
        {5 * kBlockWords + 3 * kWords + 100, 0, {5, 5, 3, 3}},         // inside one page
        {5 * kBlockWords + 3 * kWords, kWords + 1, {kOff, kOff, kOff, kOff}}, // longer than a page: off
        {5 * kBlockWords + 63 * kWords, kWords, {5, 6, 63, 0}},        // over the block's end
        {kOff, 16, {kOff, kOff, kOff, kOff}},
    };
    for (int i = 0; i < 5; ++i)
        Region(i, cases[i].start, cases[i].size);
    sim::clear_debug_text();
    BBMgr_Skip_SNS* s = BuildSns();
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("region " + std::to_string(i));
        const BBMgr_Skip_SNS::SnRegion want = i < 5 ? cases[i].want : BBMgr_Skip_SNS::SnRegion{kOff, kOff, kOff, kOff};
        const BBMgr_Skip_SNS::SnRegion& got = s->SnUpdateinfo[i];
        EXPECT_EQ(got.StartBlock, want.StartBlock);
        EXPECT_EQ(got.EndBlock, want.EndBlock);
        EXPECT_EQ(got.StartPage, want.StartPage);
        EXPECT_EQ(got.EndPage, want.EndPage);
    }
    const std::string trace = sim::debug_text();
    for (const char* line : {"SnUpdateinfo[0].StartBlock = 5\nSnUpdateinfo[0].EndBlock = 5\n"
                             "SnUpdateinfo[0].StartPage = 3\nSnUpdateinfo[0].EndPage = 4\nPROGRAM_SECTOR_OP = 5\n",
                             "SnUpdateinfo[3].EndBlock = 6\nSnUpdateinfo[3].StartPage = 3F\n"
                             "SnUpdateinfo[3].EndPage = 0\nPROGRAM_SECTOR_OP = 5\nPROGRAM_SECTOR_OP = 6\n",
                             // off by its size, yet its Start is given
                             "SnUpdateinfo[2].EndPage = FFFFFFFF\nPROGRAM_SECTOR_OP = ffffffff\n",
                             "SnUpdateinfo[4].EndPage = FFFFFFFF\nSnUpdateinfo[5].StartBlock = FFFFFFFF\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\nin:\n" << trace;
    EXPECT_TRUE(host().SectorSets().empty());
    EXPECT_EQ(host().SectorCommits().size(), 1u);

    sim::clear_debug_text();
    Destroy();
    EXPECT_EQ(sim::debug_text().rfind("BBMgr_Skip: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n", 0), 0u)
        << sim::debug_text();
}

TEST_F(SnsScheme, RequiresEveryRegionsStartAndSize)
{
    for (const char* name : {"SNS Partition 1 Start", "SNS Partition 3 Size", "SNS Partition 8 Size"}) {
        SCOPED_TRACE(name);
        for (int i = 0; i < 8; ++i)
            Region(i, kOff, 0);
        host().RemoveFeature(name);
        auto e = Raised([&] { Build(269); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->file, "..\\BBMgr_Skip_SNS");
        EXPECT_EQ(e->message, std::string("Missing parameter: ") + name);
        Destroy();
    }
}

// Region 0: block 5, pages 3 and 4; region 1: block 7 page 63 to block 8
// page 0. Pages in a region that are not blank come from the work page with
// fresh codes; blank pages and pages outside come from the image as they are.
TEST_F(SnsScheme, RegeneratesTheSpareCodesOfThePagesInItsRegions)
{
    Region(0, 5 * kBlockWords + 3 * kWords, kWords);
    Region(1, 7 * kBlockWords + 63 * kWords, kWords);
    BBMgr_Skip_SNS* s = BuildSns();
    ASSERT_FALSE(ReportScan({{{1, 6}, {}, {}, {5}}}));

    std::vector<uint8_t> blank(kPageBytes, 0xFF);
    const struct {
        unsigned long blk, page;
        bool blank;
        bool updated;
    } cases[] = {
        {5, 3, false, true},  {5, 4, false, true},  {5, 2, false, false}, {5, 5, false, false},
        {6, 3, false, false}, {7, 63, false, true}, {8, 0, false, true},  {8, 1, false, false},
        {7, 62, false, false}, {5, 4, true, false}, {7, 63, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("block " + std::to_string(c.blk) + " page " + std::to_string(c.page) +
                     (c.blank ? " blank" : ""));
        std::vector<uint8_t> image = c.blank ? blank : RandomBytes(kPageBytes, unsigned(c.blk * 64 + c.page));
        const std::vector<uint8_t> original = image;
        sim::clear_debug_text();
        unsigned char* data[4] = {};
        Page(c.blk, c.page, image, data);
        EXPECT_EQ(image, original);
        for (int k = 1; k < 4; ++k)
            EXPECT_EQ(data[k], image.data());
        if (!c.updated) {
            EXPECT_EQ(data[0], image.data());
            continue;
        }
        ASSERT_EQ(data[0], s->m_WorkPage_p);
        EXPECT_EQ(std::vector<uint8_t>(data[0], data[0] + kPageBytes), WithFreshCodes(original));
        EXPECT_NE(sim::debug_text().find("update ECC : block = " + std::to_string(c.blk) +
                                         ", page = " + std::to_string(c.page) + "\n"),
                  std::string::npos);
    }

    // The blank trace belongs to regions inside one block only.
    for (const auto& [blk, page, traced] : {std::tuple{5ul, 3ul, true}, std::tuple{8ul, 0ul, false}}) {
        sim::clear_debug_text();
        unsigned char* data[4] = {};
        Page(blk, page, blank, data);
        EXPECT_EQ(data[0], blank.data());
        const std::string line = "SN Data is blank : block = " + std::to_string(blk) + ", page = " + std::to_string(page);
        EXPECT_EQ(sim::debug_text().find(line) != std::string::npos, traced) << sim::debug_text();
    }
    // Translation is that of "Skip Bad Blocks".
    EXPECT_EQ(Translate(1), (std::array<unsigned long, 4>{2, 1, 1, 1}));
    EXPECT_EQ(Translate(5), (std::array<unsigned long, 4>{7, 5, 5, 6}));
}

// Two regions naming the same page: the second works on the first's copy
// and gives the same codes.
TEST_F(SnsScheme, APageInTwoRegionsGetsTheSameCodes)
{
    Region(0, 5 * kBlockWords + 3 * kWords, 0);
    Region(6, 5 * kBlockWords + 3 * kWords + 7, 0);
    BuildSns();
    ReportScan({});
    std::vector<uint8_t> image = RandomBytes(kPageBytes, 33);
    sim::clear_debug_text();
    unsigned char* data[4] = {};
    Page(5, 3, image, data);
    EXPECT_EQ(std::vector<uint8_t>(data[0], data[0] + kPageBytes), WithFreshCodes(image));
    const std::string trace = sim::debug_text();
    const std::string line = "update ECC : block = 5, page = 3\n";
    EXPECT_EQ(trace, line + line);
}

// A region on a page too small for a chunk of 1,056 bytes is refused; without
// a region the scheme works as "Skip Bad Blocks".
TEST_F(SnsScheme, RefusesARegionOnPagesTooSmallForTheLayout)
{
    SchemeGeometry small;
    small.main_words = 512;
    small.spare_words = 16;
    EXPECT_FALSE(Raised([&] { BuildSns(small); }));
    Destroy();

    Region(2, 512 * 3, 512);
    auto e = Raised([&] { Build(269, small); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "SNS page layout needs 1056 bytes, the device page has 528.");
}

TEST_F(SnsScheme, RaisesWhenTheHostHasNoPageBuffer)
{
    for (unsigned nth : {1u, 2u}) {
        host().FailAllocation(nth);
        auto e = Raised([&] { Build(269); });
        ASSERT_TRUE(e) << nth;
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, "Allocation of SNS page failed.");
        Destroy();
    }
}
