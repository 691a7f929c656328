// A whole job with "Skip with DPS" (84) on four sockets with bad blocks
// among the top blocks: the body skips bad blocks, the last four logical
// blocks land on the four highest good blocks of each socket, and page 0 of
// each of them holds that socket's DPS page, fields and sector codes, byte
// for byte; the read leaves the four top blocks out.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "support/DpsReference.h"
#include "support/SchemeJobFixture.h"

namespace {

class DpsJob : public SchemeJobTest {};

} // namespace

TEST_F(DpsJob, TheTopBlocksCarryEachSocketsDpsPage)
{
    constexpr uint32_t kBlocks = 16, kBadMax = 2, kLogical = kBlocks - kBadMax, kBody = kLogical - 4;
    UseGeometry(kBlocks, kBadMax);
    const std::set<uint32_t> bad[4] = {{}, {3, 15}, {9, 14}, {13, 15}};
    for (int s = 1; s < 4; ++s)
        for (uint32_t b : bad[s])
            device(s).AddFactoryBadBlock(b);
    DirtyGoodBlocks();

    // Page 0 of every top block: start field 3, a run of three ascending
    // records 1, 4, 9 ended by 0, record 15 on the device's last block; the
    // rest of the image's own bytes.
    Bytes image = MakeImage(84);
    const uint32_t records[16] = {1, 4, 9, 0, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 15};
    for (uint32_t l = kBody; l < kLogical; ++l) {
        Bytes page = ImagePage(image, l, 0);
        PutLe32(page, 52, 3);
        PutLe32(page, 68, 0x12345678);
        for (int k = 0; k < 16; ++k)
            PutLe32(page, RecordOffset(k), records[k]);
        std::copy(page.begin(), page.end(), image.begin() + std::ptrdiff_t(l) * BlockBytes());
    }
    // The scheme's mark also reads spare byte 53 of page 0.
    for (uint32_t b = 0; b < kBlocks; ++b)
        image[size_t(b) * BlockBytes() + 2048 + 53] = 0xFF;

    const sim::job::JobResult r = RunJobOf(JobOf(84), image);
    ExpectPassed(r);

    // Per socket index: the start field, the three run records, record 15
    // (the count field is the socket's number of bad blocks).
    const struct {
        uint32_t start, run[3], last;
    } fields[4] = {{3, {1, 4, 9}, 15}, {4, {1, 5, 10}, 14}, {3, {1, 4, 10}, 15}, {3, {1, 4, 9}, 14}};
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket index " + std::to_string(s));
        for (uint32_t l = 0; l < kBody; ++l)
            ExpectImageBlock(s, SkipOver(bad[s], l), image, l);
        // Logical block kLogical - d on the d-th good block from the top.
        uint32_t top = kBlocks;
        for (uint32_t d = 1; d <= 4; ++d) {
            do
                --top;
            while (bad[s].count(top));
            const uint32_t l = kLogical - d;
            ExpectImageBlock(s, top, image, l);
            Bytes dps = ImagePage(image, l, 0);
            PutLe32(dps, 52, fields[s].start);
            PutLe32(dps, 68, static_cast<uint32_t>(bad[s].size()));
            for (int k = 0; k < 3; ++k)
                PutLe32(dps, RecordOffset(k), fields[s].run[k]);
            PutLe32(dps, RecordOffset(15), fields[s].last);
            PutSectorCodes(dps);
            ExpectPage(s, top, 0, dps);
        }
    }
    ExpectOtpPages(image);
    ExpectDevices();
    ExpectJobRead(image, kBody);
}
