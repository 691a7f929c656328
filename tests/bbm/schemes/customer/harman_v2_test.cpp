// "Harman Multiple Partition V2 style" (221): the valid-page counts of
// partitions 5 on, read only with more than four partitions used in a row,
// and the pages of a partition's last data block behind its count left out
// of program (a read takes every page).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/PageWindow.h"
#include "support/PartitionFixture.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kPages = 64;
constexpr uint32_t kPageBytes = 528;

using PageSet = std::set<std::pair<uint32_t, uint32_t>>; // block, page

PageSet PagesOf(uint32_t block, uint32_t first, uint32_t last)
{
    PageSet s;
    for (uint32_t p = first; p <= last; ++p)
        s.insert({block, p});
    return s;
}

class HarmanV2 : public PartitionSchemeTest {
protected:
    // 64 blocks of 64 pages of 512 + 16 bytes.
    static SchemeGeometry Device()
    {
        SchemeGeometry g = Geometry(8, 512, 16);
        g.dev_blocks = 64;
        g.img_blocks = 64;
        return g;
    }

    std::vector<std::string> CountQueries(size_t from)
    {
        std::vector<std::string> names;
        for (size_t k = from; k < host().FeatureQueries().size(); ++k)
            if (host().FeatureQueries()[k].find("validpagecnt") != std::string::npos)
                names.push_back(host().FeatureQueries()[k]);
        return names;
    }
};

std::string CountName(uint32_t n) { return "QMP Partition " + std::to_string(n) + " validpagecnt"; }

// Partitions 1 to 4 end their data at blocks 1, 5, 9 and 15; partition 5
// holds blocks 16-19 of data, partition 6 blocks 24-27.
const std::vector<PartitionBounds> kSix = {{0, 3, 2},     {4, 7, 2},     {8, 11, 2},
                                           {12, 15, 4},   {16, 23, 4},   {24, 31, 4}};

} // namespace

TEST_F(HarmanV2, LeavesOutThePagesBehindEachValidPageCount)
{
    std::vector<PartitionBounds> sixteen;
    for (uint32_t k = 0; k < 16; ++k)
        sixteen.push_back({4 * k, 4 * k + 3, 2});
    PageSet sixteen_dropped;
    for (uint32_t k = 4; k < 16; ++k) {
        const PageSet p = PagesOf(4 * k + 1, 6, kPages - 1);
        sixteen_dropped.insert(p.begin(), p.end());
    }
    std::vector<PartitionBounds> no_data = kSix;
    no_data[4].length = 0;
    struct Case {
        const char* name;
        std::vector<PartitionBounds> table;
        std::vector<std::pair<uint32_t, uint32_t>> counts; // partition number, valid pages
        std::vector<std::string> queried;
        PageSet dropped;
    };
    std::vector<std::pair<uint32_t, uint32_t>> sixteen_counts;
    std::vector<std::string> sixteen_queried;
    for (uint32_t n = 5; n <= 16; ++n) {
        sixteen_counts.push_back({n, kPages + 5});
        sixteen_queried.push_back(CountName(n));
    }
    const Case cases[] = {
        {"four in a row", {kSix.begin(), kSix.begin() + 4}, {{5, 1}, {6, 1}}, {}, {}},
        // Partition 5: pages 0 to 10 of its last data block are valid;
        // partition 6: page 0 only.
        {"six in a row",
         kSix,
         {{5, 3 * kPages + 10}, {6, 3 * kPages}},
         {CountName(5), CountName(6)},
         [] {
             PageSet s = PagesOf(19, 11, kPages - 1);
             const PageSet t = PagesOf(27, 1, kPages - 1);
             s.insert(t.begin(), t.end());
             return s;
         }()},
        {"counts covering the data", kSix, {{5, 4 * kPages}, {6, 4 * kPages - 1}}, {CountName(5), CountName(6)},
         {}},
        // Short of the blocks before the last, the count wraps and keeps the
        // whole block.
        {"a count short of the blocks before", kSix, {{5, 100}, {6, 0}}, {CountName(5), CountName(6)}, {}},
        // Start + Length - 1 would be block 15, partition 4's last data
        // block, and the wrapped count would leave its pages 6 on out.
        {"a partition without data", no_data, {{5, 0xFFFFFFC5u}, {6, 4 * kPages}}, {CountName(5), CountName(6)},
         {}},
        {"sixteen in a row", sixteen, sixteen_counts, sixteen_queried, sixteen_dropped},
    };
    std::vector<uint8_t> image(size_t(64) * kPages * kPageBytes);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7 + i / kPageBytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTable(c.table);
        for (const auto& [n, count] : c.counts)
            host().SetFeature(CountName(n), count);
        const size_t queries = host().FeatureQueries().size();
        BadBlockMgr* s = Build(221, Device());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(CountQueries(queries), c.queried);
        ASSERT_FALSE(ReportScan({}));
        ImagePageInfo w = PageWindow(image, 0);
        PageSet dropped;
        for (uint32_t b = 0; b < 64; ++b) {
            for (uint32_t p = 0; p < kPages; ++p) {
                unsigned char* const page = image.data() + (size_t(b) * kPages + p) * kPageBytes;
                BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
                unsigned char* data[4] = {};
                s->PageDataGet(b, p, mode, data, w);
                EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
                if (data[0] == nullptr)
                    dropped.insert({b, p});
                else
                    ASSERT_EQ(data[0], page) << "block " << b << " page " << p;
                ASSERT_TRUE(std::all_of(data, data + 4, [&](unsigned char* d) { return d == data[0]; }));
                unsigned char* read = nullptr;
                s->PageDataGetRead(b, p, read, w);
                ASSERT_EQ(read, page) << "read of block " << b << " page " << p;
            }
        }
        EXPECT_EQ(dropped, c.dropped);
        Destroy();
        for (const auto& [n, count] : c.counts)
            host().RemoveFeature(CountName(n));
    }
}

// Partition 2 unused ends the row at one partition: no count is read,
// whatever follows (here a table the engine then refuses).
TEST_F(HarmanV2, AnUnusedSecondPartitionEndsTheRowAtOne)
{
    std::vector<PartitionBounds> table = kSix;
    table[1] = {kNone, kNone, kNone};
    SetTable(table);
    for (uint32_t n = 5; n <= 6; ++n)
        host().SetFeature(CountName(n), 1);
    const size_t queries = host().FeatureQueries().size();
    auto e = Raised([&] { Build(221, Device()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "QMP Partition 3 is used, but partition 2 before it is not.");
    EXPECT_TRUE(CountQueries(queries).empty());
}

TEST_F(HarmanV2, RaisesForAMissingCountAndAPageOutsideTheWindow)
{
    SetTable(kSix);
    host().SetFeature(CountName(5), 3 * kPages);
    auto e = Raised([&] { Build(221, Device()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->file, "..\\BBMgr_HarmanMPF_V2");
    EXPECT_EQ(e->message, "Missing parameter: QMP Partition 6 validpagecnt");
    Destroy();

    host().SetFeature(CountName(6), 3 * kPages);
    BadBlockMgr* s = Build(221, Device());
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> block0(size_t(kPages) * kPageBytes, 0x11);
    ImagePageInfo w = PageWindow(block0, 0);
    BadBlockMgr::DATA_MODE_E mode;
    unsigned char* data[4] = {};
    unsigned char* read = nullptr;
    for (auto op : {0, 1}) {
        e = Raised([&] {
            if (op == 0)
                s->PageDataGet(5, 0, mode, data, w);
            else
                s->PageDataGetRead(5, 0, read, w);
        });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 40u);
        EXPECT_EQ(e->file, "..\\BBMgr_HarmanMPF_V2");
    }
    // A page behind the count is left out without looking at the window.
    s->PageDataGet(19, 1, mode, data, w);
    EXPECT_EQ(data[0], nullptr);
}
