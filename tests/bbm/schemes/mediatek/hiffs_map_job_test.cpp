// A whole job with "MTK_MTD_MP" 214 on four sockets of 64 blocks (4 bad
// blocks allowed: reserved area 58-63): bad user blocks replaced from the
// top, bad reserved blocks passed over, each socket's map sector in page 0
// of both copies, and a second job over the programmed devices verifies.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "support/HiffsSector.h"
#include "support/SchemeJobFixture.h"

namespace {

class HiffsMapJob : public SchemeJobTest {
protected:
    static constexpr uint32_t kBlocks = 64, kBadMax = 4, kReserved = kBlocks - kBadMax - 2;

    // Where each logical block of socket index s lies, and what its map
    // copies hold, as the layout's rules give them.
    struct SocketModel {
        std::vector<uint32_t> phys; // per logical block below kBlocks
        uint32_t copy1 = 0, copy2 = 0;
        std::vector<uint32_t> entries;
    };
    SocketModel Model(const std::set<uint32_t>& bad)
    {
        SocketModel m;
        m.entries.assign(kBadMax + 2, kHiffsFree);
        std::vector<uint32_t> good;
        for (uint32_t b = kReserved; b < kBlocks; ++b) {
            if (bad.count(b))
                m.entries[b - kReserved] = kHiffsBad;
            else
                good.push_back(b);
        }
        m.copy2 = good[0];
        m.copy1 = good[1];
        m.entries[m.copy2 - kReserved] = m.entries[m.copy1 - kReserved] = kHiffsMapCopy;
        m.phys.resize(kBlocks);
        uint32_t top = kBlocks - 1;
        for (uint32_t l = 0; l < kBlocks; ++l) {
            m.phys[l] = l;
            if (l < kReserved && bad.count(l)) {
                while (bad.count(top))
                    --top;
                m.phys[l] = top;
                m.entries[top - kReserved] = l;
                --top;
            }
        }
        m.phys[kBlocks - kBadMax - 1] = m.copy1;
        m.phys[kBlocks - kBadMax - 2] = m.copy2;
        return m;
    }
};

} // namespace

TEST_F(HiffsMapJob, ReplacedBlocksAndBothMapCopiesOnEverySocket)
{
    UseGeometry(kBlocks, kBadMax);
    FactoryBad(0, {5, 20});
    FactoryBad(1, {7, 63});
    FactoryBad(2, {10, 58});
    FactoryBad(3, {1, 2, 61});
    DirtyGoodBlocks();
    const Bytes image = MakeImage(214);
    const sim::job::JobResult r = RunJobOf(JobOf(214), image);
    ExpectPassed(r);

    std::array<SocketModel, 4> models;
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const SocketModel& m = models[s] = Model(BadBlocks(s));
        // Logical blocks 60-63 (inside the reserved area) are left out.
        for (uint32_t l = 0; l < kBlocks - kBadMax; ++l)
            ExpectImageBlock(s, m.phys[l], image, l);
        ExpectPage(s, m.copy2, 0, HiffsMapPage(PageBytes(), 1, 0, m.entries));
        ExpectPage(s, m.copy1, 0, HiffsMapPage(PageBytes(), 0, 0, m.entries));
    }
    // Socket index 2: block 58 is bad, the copies move to 59 and 60.
    EXPECT_EQ(models[2].copy2, 59u);
    EXPECT_EQ(models[2].copy1, 60u);
    EXPECT_EQ(models[0].phys[5], 63u);
    ExpectOtpPages(image);
    ExpectDevices();

    // Each socket reads back what lies on the block its translation names.
    for (int s = 0; s < 4; ++s) {
        Bytes expected = image;
        for (uint32_t l = 0; l < kBlocks; ++l)
            for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                const Bytes page = Expected(s, models[s].phys[l], p);
                std::copy(page.begin(), page.end(),
                          expected.begin() + static_cast<std::ptrdiff_t>((size_t(l) * PagesPerBlock() + p) * PageBytes()));
            }
        ExpectJobRead(s, expected);
    }

    sim::job::JobSpec verify = JobOf(214);
    verify.ops = {sim::job::Operation::Verify};
    ExpectPassed(RunJobOf(verify, image));
    ExpectDevices();
}
