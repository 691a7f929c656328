// Where each logical block lands on each socket, for every scheme of this
// family part that accepts this device, on four sockets with factory bad
// blocks: every logical block of the range on a good block of its own, in
// the scheme's order, with the image's own page data handed out for it.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"

namespace {

class SkipVariantsLayout : public SchemeTest {};

constexpr uint32_t kPageBytes = 2048 + 128;
constexpr uint32_t kBlockBytes = 64 * kPageBytes;

} // namespace

TEST_F(SkipVariantsLayout, EveryLogicalBlockOnAGoodBlockOfItsOwn)
{
    // Bad blocks by socket index: none; a few at the ends of zones; 22 in
    // zone 1; a run early on. None holds block 0 and no zone holds more than
    // 22, so every scheme accepts every socket.
    std::vector<uint32_t> zone1 = BlockRun(1030, 22, 45);
    const SocketBadBlocks bad = {{{}, {1, 2, 500, 1022, 1023, 1024, 2040}, zone1, BlockRun(7, 12)}};
    host().SetFeature("Bad Block Marker Offset", 7); // scheme 60's third mark word
    const struct {
        uint32_t id;
        uint32_t count;
        bool zones; // logical block 1000 (21: 1001) starts on block 1024
    } cases[] = {
        {21, 2001, true},  {54, 2000, true},  {60, 2008, false},  {150, 2008, false}, {23, 2008, false},
        {181, 2008, false}, {228, 2008, false}, {254, 2008, false}, {242, 2009, false}, {251, 2008, false},
        {278, 2008, false}, {299, 2008, false}, {315, 2008, false}, {322, 2008, false}, {329, 2008, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        host().ClearEventLog();
        BadBlockMgr* s = Build(c.id);
        ASSERT_NE(s, nullptr);
        const size_t reports = host().MisCompares().size();
        ASSERT_FALSE(ReportScan(bad));
        EXPECT_EQ(host().MisCompares().size(), reports) << "no socket is rejected";
        ASSERT_EQ(s->NumBlocksProgGet(), c.count);

        std::vector<std::set<uint32_t>> bad_set(4);
        for (int i = 0; i < 4; ++i)
            bad_set[i].insert(bad[i].begin(), bad[i].end());
        std::array<unsigned long, 4> previous{};
        for (unsigned long blk = 0; blk < c.count; ++blk) {
            const std::array<unsigned long, 4> phys = Translate(blk);
            for (int i = 0; i < 4; ++i) {
                ASSERT_LT(phys[i], 2048u) << "logical " << blk << " socket index " << i;
                ASSERT_EQ(bad_set[i].count(static_cast<uint32_t>(phys[i])), 0u)
                    << "logical " << blk << " on bad block " << phys[i] << ", socket index " << i;
                if (blk > 0) {
                    ASSERT_GT(phys[i], previous[i]) << "logical " << blk << " socket index " << i;
                }
            }
            previous = phys;
        }
        // Zones: the first logical block of zone 1 starts the zone on a socket
        // without bad blocks there, whatever zone 0 holds.
        const unsigned long zone1_first = c.id == 21 ? 1001 : 1000;
        EXPECT_EQ(Translate(zone1_first)[0] == 1024, c.zones);
        if (c.zones) {
            EXPECT_EQ(Translate(zone1_first)[1], 1025u);
        }

        // The page data of the first and the last logical block: the image's
        // own pages, one pointer for every socket.
        for (unsigned long blk : {0ul, static_cast<unsigned long>(c.count - 1)}) {
            ImagePageInfo ipi = host().MakeWindow(uint64_t{blk} * kBlockBytes, kBlockBytes, blk, 1);
            for (unsigned long page : {0ul, 17ul, 63ul}) {
                BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
                unsigned char* data[4] = {};
                s->PageDataGet(blk, page, mode, data, ipi);
                EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
                for (unsigned char* p : data)
                    EXPECT_EQ(p, ipi.beg_data_p + page * kPageBytes) << "logical " << blk << " page " << page;
                EXPECT_EQ(s->NumWordsProgPerPageGet(blk, page), kPageBytes);
            }
            host().ClearWindows();
        }
        Destroy();
    }
}
