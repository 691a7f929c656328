// Whole jobs with the read-back scheme 140: a read job of four master
// devices, each socket's chip blocks landing in the image where the scheme's
// features put them, bad blocks left out or read as they are; and a
// programming job, which writes every block at its own number and leaves out
// a block that is bad on any socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/SchemeJobFixture.h"
#include "support/TestData.h"

namespace {

class ReadBackJob : public SchemeJobTest {
protected:
    static constexpr uint32_t kBlocks = 16, kBadMax = 2;
    static constexpr uint32_t kNoTotal = 0xFFFFFFFFu; // the feature is not given

    // The master data of page p of chip block b on socket index s.
    Bytes MasterPage(int s, uint32_t b, uint32_t p)
    {
        Bytes bytes = TestPattern(PageBytes(), static_cast<uint8_t>(s * 50 + b * 3 + p));
        bytes[0] = static_cast<uint8_t>(s);
        bytes[1] = static_cast<uint8_t>(b);
        bytes[2] = static_cast<uint8_t>(p);
        if (p == 0)
            bytes[2048] = 0xFF; // a good block's mark
        return bytes;
    }
    Bytes ChipPage(int s, uint32_t b, uint32_t p) { return device(s).ArrayPage(b, p); }
};

} // namespace

// Sixteen blocks of master data on every socket, a different factory bad
// block on three of them. Only the read runs; the devices stay as they were.
TEST_F(ReadBackJob, AReadJobTakesEachSocketsChipBlocksWhereTheFeaturesSay)
{
    const struct {
        const char* what;
        uint32_t move, from, total, read_bad;
        uint32_t first_image_block; // chip block `from` lands here
        uint32_t count;             // blocks read
        const char* summary;
    } cases[] = {
        {"moved", 1, 4, 6, 0, 0, 6,
         "#4th ~ #9th blocks of the chip will located from 0th ~ #5th blocks of the image file.\n"},
        {"in place, bad blocks read", 0, 3, 5, 1, 3, 5,
         "#3th ~ #7th blocks of the chip will located at the same location of the image file.\n"},
        // Without "BBM RB: Total Read Blocks" the moved range runs to the
        // device's last block.
        {"moved, no total", 1, 4, kNoTotal, 0, 0, 12,
         "#4th ~ #15th blocks of the chip will located from 0th ~ #11th blocks of the image file.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearExpectations();
        UseGeometry(kBlocks, kBadMax);
        FactoryBad(1, {6});
        FactoryBad(2, {7});
        FactoryBad(3, {12});
        for (int s = 0; s < 4; ++s) {
            for (uint32_t b = 0; b < kBlocks; ++b)
                for (uint32_t p = 0; p < PagesPerBlock() && !device(s).IsFactoryBad(b); ++p)
                    device(s).SetArrayPage(b, p, MasterPage(s, b, p));
            KeepSocket(s);
        }
        const Bytes image = MakeImage(140);
        sim::job::JobSpec spec = JobOf(140);
        spec.ops = {sim::job::Operation::Read};
        spec.features = {{"BBM RB: Move Read Blocks", c.move},
                         {"BBM RB: Read Chip Blocks From", c.from},
                         {"BBM RB: Read Bad Blocks", c.read_bad}};
        if (c.total != kNoTotal)
            spec.features.push_back({"BBM RB: Total Read Blocks", c.total});
        const sim::job::JobResult r = RunJobOf(spec, image);
        ExpectPassed(r);
        EXPECT_TRUE(std::count(r.event_log.begin(), r.event_log.end(),
                               "This BBM can only be used for 'Load Master' or 'Read Job'\n"));
        EXPECT_TRUE(std::count(r.event_log.begin(), r.event_log.end(), c.summary));

        for (int s = 0; s < 4; ++s) {
            Bytes want(image.size(), 0xFF); // the OTP pages of the masters are blank
            for (uint32_t k = 0; k < c.count; ++k) {
                const uint32_t chip = c.from + k;
                // A chip block bad on any socket is left out of every read,
                // unless bad blocks are read.
                bool bad_somewhere = false;
                for (int t = 0; t < 4; ++t)
                    bad_somewhere |= device(t).IsFactoryBad(chip);
                if (bad_somewhere && !c.read_bad)
                    continue;
                for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                    const Bytes page = ChipPage(s, chip, p);
                    std::copy(page.begin(), page.end(),
                              want.begin() +
                                  static_cast<std::ptrdiff_t>(((c.first_image_block + k) * PagesPerBlock() + p) *
                                                              PageBytes()));
                }
            }
            ExpectJobRead(s, want);
        }
        ExpectDevices();
    }
}

// A programming job without features: block b of the image on chip block b
// of every socket; blocks 2 and 5, bad on one socket each, are left out on
// all of them (and read back as nothing).
TEST_F(ReadBackJob, AProgrammingJobWritesEveryBlockAtItsOwnNumber)
{
    UseGeometry(kBlocks, kBadMax);
    FactoryBad(1, {2});
    FactoryBad(2, {5});
    DirtyGoodBlocks();
    const Bytes image = MakeImage(40);
    const sim::job::JobResult r = RunJobOf(JobOf(140), image);
    ExpectPassed(r);
    Bytes read = image;
    for (uint32_t b : {2u, 5u})
        std::fill(read.begin() + std::ptrdiff_t(b) * BlockBytes(), read.begin() + std::ptrdiff_t(b + 1) * BlockBytes(),
                  0xFF);
    for (int s = 0; s < 4; ++s) {
        for (uint32_t b = 0; b < kBlocks; ++b)
            if (b != 2 && b != 5)
                ExpectImageBlock(s, b, image, b);
        ExpectJobRead(s, read);
    }
    ExpectOtpPages(image);
    ExpectDevices();
}
