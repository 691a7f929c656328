// The engine's program walk over the XSR layouts with many bad blocks on
// each socket: no bad block is written, no page twice, every programmed
// logical block lands on its translation, the blocks between stay erased,
// and the control blocks are good blocks of the RBA of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/GbbmFixture.h"
#include "support/PlacementCheck.h"
#include "support/SchemeDeviceWalk.h"

using XsrWalk = GbbmSchemeTest;

TEST_F(XsrWalk, ManyBadBlocksEachGetAGoodBlockOfTheirOwn)
{
    const GbbmLayout layout{4, 100, 200, 56};
    for (uint32_t id : {77u, 172u, 262u}) {
        SCOPED_TRACE("scheme " + std::to_string(id));
        SchemeGeometry g;
        g.dev_blocks = g.img_blocks = 256;
        g.pages_per_block = 8;
        if (id == 262) { // its control blocks take 1,024 main words of a 16-bit bus
            g.main_words = 1024;
            g.spare_words = 64;
            g.bus_width = 16;
        }
        Features(layout);
        host().SetFeature("BootCode SizeBlock", 3);
        host().SelectAll(1, true); // 172 leaves boot blocks out of the list
        GbbmScheme* scheme = static_cast<GbbmScheme*>(Build(id, g));
        SocketBadBlocks bad;
        std::mt19937 rng(id);
        for (int s = 0; s < 4; ++s) {
            std::set<uint32_t> blocks = {2};
            while (blocks.size() < 40)
                blocks.insert(8 + rng() % 248);
            bad[s].assign(blocks.begin(), blocks.end());
        }
        ASSERT_FALSE(ReportScan(bad));
        host().SetImage(PatternImage(g, 256));
        SocketDevices devices(*scheme);
        EXPECT_EQ(ProgramWalk(*scheme, host(), devices, bad), std::vector<std::string>{});
        std::vector<uint32_t> data;
        for (uint32_t l = 0; l < scheme->m_UBABlkNum; ++l)
            if (id != 172 || l < 3 || l >= 8)
                data.push_back(l);
        EXPECT_EQ(PlacementProblems(*scheme, devices, host().Image(), data, layout.rba_start),
                  std::vector<std::string>{});
        EXPECT_EQ(ControlBlockProblems(*scheme, bad, layout.rba_start), std::vector<std::string>{});
        Destroy();
    }
}
