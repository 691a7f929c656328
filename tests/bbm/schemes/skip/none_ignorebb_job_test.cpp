// A whole job with "None_IgnoreBB" (273): the image at its own block numbers
// on every socket, a block bad on a socket left unwritten on that socket
// only, and that socket's read leaving the block out.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/SchemeJobFixture.h"

namespace {

class NoneIgnoreBBJob : public SchemeJobTest {};

} // namespace

TEST_F(NoneIgnoreBBJob, EachSocketDropsOnlyItsOwnBadBlocks)
{
    constexpr uint32_t kBlocks = 8;
    UseGeometry(kBlocks, 2);
    FactoryBad(1, {5});
    FactoryBad(2, {2, 6});
    FactoryBad(3, {7});
    DirtyGoodBlocks();
    const Bytes image = MakeImage(273);
    const sim::job::JobResult r = RunJobOf(JobOf(273), image);
    ExpectPassed(r);
    for (int s = 0; s < 4; ++s) {
        Bytes read = image;
        for (uint32_t b = 0; b < kBlocks; ++b) {
            if (!device(s).IsFactoryBad(b)) {
                ExpectImageBlock(s, b, image, b);
                continue;
            }
            std::fill(read.begin() + std::ptrdiff_t(b) * BlockBytes(),
                      read.begin() + std::ptrdiff_t(b + 1) * BlockBytes(), 0xFF);
        }
        ExpectJobRead(s, read);
    }
    ExpectOtpPages(image);
    ExpectDevices();
}
