// A whole job with "Skip SNS" (269) on four sockets with bad blocks: the image
// placed as "Skip Bad Blocks" does, and every non-blank image page inside an
// SNS region programmed with the fresh spare code of each 1,024-byte chunk
// (the chunks here all 0x00 or all 0xFF, whose codes are the published
// vectors); blank pages, pages outside the regions and regions turned off
// keep the image's bytes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/SchemeJobFixture.h"

namespace {

class SnsJob : public SchemeJobTest {
protected:
    static constexpr uint32_t kWords = 2048, kBlockWords = kWords * 64;

    static Bytes Hex(const std::string& text)
    {
        Bytes out;
        for (size_t i = 0; i + 1 < text.size(); i += 2)
            out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        return out;
    }
};

} // namespace

TEST_F(SnsJob, RegionPagesCarryFreshChunkCodes)
{
    constexpr uint32_t kBlocks = 8, kBadMax = 2;
    UseGeometry(kBlocks, kBadMax);
    FactoryBad(1, {1});
    FactoryBad(2, {3, 5});
    FactoryBad(3, {7});
    DirtyGoodBlocks();

    // Regions (logical block, page, size in words): logical 1 pages 3 and 4;
    // page 63 of logical 2 and page 0 of logical 3; logical 4 page 10 alone,
    // a blank page; a region one word too large (off); four unused.
    const struct {
        uint32_t block, page, size;
    } regions[4] = {{1, 3, kWords}, {2, 63, kWords}, {4, 10, 100}, {5, 5, kWords + 1}};
    sim::job::JobSpec spec = JobOf(269);
    for (int i = 0; i < 8; ++i) {
        const std::string n = "SNS Partition " + std::to_string(i + 1);
        const bool used = i < 4;
        spec.features.push_back({n + " Start", used ? regions[i].block * kBlockWords + regions[i].page * kWords
                                                    : 0xFFFFFFFFu});
        spec.features.push_back({n + " Size", used ? regions[i].size : 0});
    }

    // Chunk 0 of the region pages all 0x00, chunk 1 all 0xFF, the spare bytes
    // the image's own; the blank page all 0xFF; the page of the region that
    // is off like the others.
    Bytes image = MakeImage(269);
    const std::vector<std::pair<uint32_t, uint32_t>> coded = {{1, 3}, {1, 4}, {2, 63}, {3, 0}};
    auto page_at = [&](uint32_t l, uint32_t p) {
        return image.begin() + static_cast<std::ptrdiff_t>((size_t(l) * PagesPerBlock() + p) * PageBytes());
    };
    for (auto [l, p] : coded) {
        std::fill(page_at(l, p), page_at(l, p) + 1024, 0x00);
        std::fill(page_at(l, p) + 1056, page_at(l, p) + 2080, 0xFF);
    }
    std::fill(page_at(5, 5), page_at(5, 5) + 1024, 0x00);
    std::fill(page_at(4, 10), page_at(4, 11), 0xFF);

    const sim::job::JobResult r = RunJobOf(spec, image);
    ExpectPassed(r);

    const Bytes zero_code = Hex("FFFFFFFFFFFFFFFFFF149E3E5C774E20950BFCD42162D5C631A222D1F458FFFF");
    const Bytes blank_code = Hex("FFFFFFFFFFFFFFFFFFE570D061CE398E4F90F2651C9278B142B3549CB34BFFFF");
    // What the devices hold, and so what each socket reads back.
    Bytes written = image;
    for (auto [l, p] : coded) {
        const auto at = written.begin() + (page_at(l, p) - image.begin());
        std::copy(zero_code.begin(), zero_code.end(), at + 1024);
        std::copy(blank_code.begin(), blank_code.end(), at + 2080);
    }
    for (int s = 0; s < 4; ++s)
        for (uint32_t l = 0; l < kBlocks - kBadMax; ++l)
            ExpectImageBlock(s, SkipPhysical(s, l), written, l);
    ExpectOtpPages(image);
    ExpectDevices();
    ExpectJobRead(written, kBlocks - kBadMax);
}
