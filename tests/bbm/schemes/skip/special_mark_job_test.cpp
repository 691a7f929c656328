// Whole jobs with the special-mark skip schemes 60 and 150: the engine's scan
// judges each block's mark through the scheme's code list, so a block counts
// as bad by the scheme's own mark, and the image skips exactly those blocks.
// On this device a mark byte of 0x00 means bad and any other value good
// (reserved4 bit 7): the scan compares each listed byte with 0x00 and
// inverts the combined result, so scheme 60's three AND-coded bytes make a
// block bad when any one of them reads 0x00.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/SchemeJobFixture.h"

namespace {

class SpecialMarkJob : public SchemeJobTest {
protected:
    static constexpr uint32_t kBlocks = 8, kBadMax = 2;
    static constexpr uint32_t kOffset = 7; // scheme 60's third mark byte

    // Page 0 of the block with `value` in the given spare bytes, every other
    // byte erased.
    void Mark(int s, uint32_t block, std::initializer_list<uint32_t> spare_bytes, uint8_t value = 0x00)
    {
        Bytes page(PageBytes(), 0xFF);
        for (uint32_t i : spare_bytes)
            page[2048 + i] = value;
        device(s).SetArrayPage(block, 0, page);
    }
};

} // namespace

// The same four devices under both schemes. Socket index 0: a factory bad
// block (every byte 0x00) and a block marked at scheme 60's offset alone;
// index 1: the standard mark alone (spare byte 0); index 2: the three bytes
// of scheme 60's mark, and spare byte 5 reading 0x12; index 3: spare byte 5
// alone. Scheme 60 looks at bytes 0, 5 and its offset, 150 at byte 5.
TEST_F(SpecialMarkJob, EachSchemeSkipsTheBlocksItsOwnMarkNames)
{
    const struct {
        uint32_t id;
        std::set<uint32_t> bad[4];
        const char* lines[4]; // the scan's list per socket, socket 4 first
    } cases[] = {
        {60,
         {{3, 6}, {2}, {4}, {1}},
         {"Skt4 bad blocks= < 2> 3, 6,", "Skt3 bad blocks= < 1> 2,", "Skt2 bad blocks= < 1> 4,",
          "Skt1 bad blocks= < 1> 1,"}},
        {150,
         {{3}, {}, {4}, {1}},
         {"Skt4 bad blocks= < 1> 3,", "Skt3 bad blocks= < 0>", "Skt2 bad blocks= < 1> 4,", "Skt1 bad blocks= < 1> 1,"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ClearExpectations();
        UseGeometry(kBlocks, kBadMax);
        FactoryBad(0, {3});
        Mark(0, 6, {kOffset});
        Mark(1, 2, {0});
        Mark(2, 4, {0, 5, kOffset});
        Mark(2, 1, {5}, 0x12);
        Mark(3, 1, {5});
        DirtyGoodBlocks();
        for (int s = 0; s < 4; ++s)
            for (uint32_t b : c.bad[s])
                KeepBlock(s, b); // a bad block is neither erased nor written

        // The image's own marks are good where the lists look.
        Bytes image = MakeImage(c.id);
        for (uint32_t b = 0; b < kBlocks; ++b)
            for (uint32_t i : {0u, 5u, kOffset})
                image[size_t(b) * BlockBytes() + 2048 + i] = 0xFF;

        sim::job::JobSpec spec = JobOf(c.id);
        spec.features = {{"Bad Block Marker Offset", kOffset}};
        const sim::job::JobResult r = RunJobOf(spec, image);
        ExpectPassed(r);
        for (const char* line : c.lines)
            EXPECT_TRUE(std::count(r.event_log.begin(), r.event_log.end(), line)) << line;

        for (int s = 0; s < 4; ++s)
            for (uint32_t l = 0; l < kBlocks - kBadMax; ++l)
                ExpectImageBlock(s, SkipOver(c.bad[s], l), image, l);
        ExpectOtpPages(image);
        ExpectDevices();
        ExpectJobRead(image, kBlocks - kBadMax);
    }
}
