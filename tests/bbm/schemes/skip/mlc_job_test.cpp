// Whole jobs with the MLC page-skipping schemes: the image placed as "Skip
// Bad Blocks" does, the pages each scheme leaves out never programmed (they
// stay erased), verify passing over them, and read returning the device's
// erased pages there.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/SchemeJobFixture.h"

namespace {

using PageSet = std::set<std::pair<uint32_t, uint32_t>>; // logical block, page

PageSet Block0Pages(uint32_t first, uint32_t last)
{
    PageSet pages;
    for (uint32_t p = first; p <= last; ++p)
        pages.insert({0, p});
    return pages;
}

// The image pages all 0xFF, main and spare.
const PageSet kBlank = {{1, 3}, {2, 0}, {5, 63}};

struct LeftOut {
    uint32_t id;
    PageSet pages;
};

void PrintTo(const LeftOut& c, std::ostream* os) { *os << c.id; }

class MlcJob : public SchemeJobTest, public ::testing::WithParamInterface<LeftOut> {
protected:
    static constexpr uint32_t kBlocks = 8, kBadMax = 2, kLogical = kBlocks - kBadMax;
};

} // namespace

// 98, 138, 176 and 186 leave out fixed pages of logical block 0 (pages 126
// and 127 do not exist on this device); 139 leaves out every page whose main
// and spare bytes are all 0xFF, wherever it lies, while a page with a single
// 0xFE spare byte is programmed.
TEST_P(MlcJob, TheLeftOutPagesStayErased)
{
    const LeftOut& c = GetParam();
    UseGeometry(kBlocks, kBadMax);
    FactoryBad(1, {1});
    FactoryBad(2, {3, 6});
    FactoryBad(3, {7});
    DirtyGoodBlocks();
    Bytes image = MakeImage(c.id);
    auto page_at = [&](uint32_t l, uint32_t p) {
        return image.begin() + static_cast<std::ptrdiff_t>((size_t(l) * PagesPerBlock() + p) * PageBytes());
    };
    for (const auto& [l, p] : kBlank)
        std::fill(page_at(l, p), page_at(l, p + 1), 0xFF);
    // Nearly blank: programmed by 139 like any other page.
    std::fill(page_at(4, 7), page_at(4, 8), 0xFF);
    *(page_at(4, 7) + 2100) = 0xFE;

    const sim::job::JobResult r = RunJobOf(JobOf(c.id), image);
    ExpectPassed(r);
    Bytes read = image;
    read.resize(size_t(kLogical) * BlockBytes());
    read.resize(image.size(), 0xFF); // past the range: nothing read
    std::copy(page_at(kBlocks, 0), image.end(), read.begin() + (page_at(kBlocks, 0) - image.begin()));
    for (int s = 0; s < 4; ++s) {
        for (uint32_t l = 0; l < kLogical; ++l)
            ExpectImageBlock(s, SkipPhysical(s, l), image, l);
        for (const auto& [l, p] : c.pages) {
            ExpectErasedPage(s, SkipPhysical(s, l), p);
            std::fill(read.begin() + (page_at(l, p) - image.begin()),
                      read.begin() + (page_at(l, p + 1) - image.begin()), 0xFF);
        }
        EXPECT_EQ(device(s).Count().programs, kLogical * PagesPerBlock() - c.pages.size() + kOtpPages)
            << "socket index " << s;
        ExpectJobRead(s, read);
    }
    ExpectOtpPages(image);
    ExpectDevices();
}

INSTANTIATE_TEST_SUITE_P(Schemes, MlcJob,
                         ::testing::Values(LeftOut{98, Block0Pages(2, 5)}, LeftOut{138, Block0Pages(4, 9)},
                                           LeftOut{176, Block0Pages(4, 9)}, LeftOut{186, Block0Pages(4, 9)},
                                           LeftOut{139, kBlank}),
                         [](const ::testing::TestParamInfo<LeftOut>& info) { return std::to_string(info.param.id); });
