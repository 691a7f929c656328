// The engine's program walk over a GBBM layout with many bad blocks on each
// socket: no bad block is written, no page twice, every user block lands on
// its translation, the blocks between them stay erased, and the control
// blocks are good blocks of the RBA of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/GbbmFixture.h"
#include "support/PlacementCheck.h"
#include "support/SchemeDeviceWalk.h"

using GbbmWalk = GbbmSchemeTest;

TEST_F(GbbmWalk, ManyBadBlocksEachGetAGoodBlockOfTheirOwn)
{
    SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 256;
    g.pages_per_block = 8;
    const GbbmLayout layout{4, 100, 200, 56};
    for (uint32_t id : {95u, 112u, 28u}) {
        SCOPED_TRACE("scheme " + std::to_string(id));
        GbbmScheme* scheme = BuildGbbm(id, layout, g);
        SocketBadBlocks bad;
        std::mt19937 rng(id);
        for (int s = 0; s < 4; ++s) {
            std::set<uint32_t> blocks;
            while (blocks.size() < 40)
                blocks.insert(1 + rng() % 255);
            bad[s].assign(blocks.begin(), blocks.end());
        }
        ASSERT_FALSE(ReportScan(bad));
        host().SetImage(PatternImage(g, 256));
        SocketDevices devices(*scheme);
        EXPECT_EQ(ProgramWalk(*scheme, host(), devices, bad), std::vector<std::string>{});
        std::vector<uint32_t> user(scheme->m_UBABlkNum);
        for (uint32_t l = 0; l < user.size(); ++l)
            user[l] = l;
        EXPECT_EQ(PlacementProblems(*scheme, devices, host().Image(), user, layout.rba_start),
                  std::vector<std::string>{});
        EXPECT_EQ(ControlBlockProblems(*scheme, bad, layout.rba_start), std::vector<std::string>{});
        for (int s = 0; s < 4; ++s) {
            const uint32_t ulockpch = Controls(*scheme, s)[id == 28 ? 0 : 2];
            EXPECT_EQ(std::string(devices.Page(s, ulockpch, 0), devices.Page(s, ulockpch, 0) + 8), "ULOCKPCH");
        }
        Destroy();
    }
}
