// The engine's program walk over every controller-ECC scheme on four
// sockets of 64 blocks with bad blocks at partition starts, in runs and on
// the top blocks: nothing is written to a socket's bad block, no page twice,
// and every data block of the partitions lands where the socket's map puts
// it (the table blocks, byte for byte, are the other tests' business).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/PartitionFixture.h"
#include "support/PlacementCheck.h"
#include "support/SchemeChecks.h"
#include "support/SchemeDeviceWalk.h"

namespace {

struct PlacementCase {
    uint32_t id;
    std::vector<PartitionBounds> table;
    std::vector<uint32_t> attributes; // "Attribute" per partition (313), empty for none
    std::vector<uint32_t> data;       // logical blocks that carry image data on every socket
    uint32_t checked;                 // blocks below this one hold data or are erased
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.id; }

const SocketBadBlocks kBad = {{{30}, {5, 6, 7}, {63}, {62, 63}}};

std::vector<PlacementCase> Cases()
{
    const std::vector<PartitionBounds> with_table = {{0, 29, 24}, {30, 55, 20}, {56, 63, 2}};
    const std::vector<uint32_t> data = Concat({Range(0, 23), Range(30, 49)});
    std::vector<PlacementCase> cases;
    for (uint32_t id : {289u, 291u, 304u, 318u})
        cases.push_back({id, with_table, {}, data, 56});
    // Partitions 1 and 2 kept in place: blocks 5 to 7, bad on one socket,
    // carry data on the others, so no block is required to stay erased.
    cases.push_back({284, {{0, 4, 5}, {5, 9, 5}, {10, 39, 25}, {40, 63, 20}}, {},
                     Concat({Range(0, 4), Range(8, 34), Range(40, 59)}), 0});
    cases.push_back({308, {{0, 29, 24}, {30, 57, 20}}, {}, data, 58});
    cases.push_back({313, {{0, 29, 24}, {30, 63, 20}}, {~0u, 0}, Concat({Range(0, 23), Range(44, 61)}), 40});
    return cases;
}

class EccPlacement : public PartitionSchemeTest, public ::testing::WithParamInterface<PlacementCase> {};

} // namespace

TEST_P(EccPlacement, ProgramsEachSocketAroundItsBadBlocks)
{
    const PlacementCase& c = GetParam();
    SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 64;
    g.pages_per_block = 4;
    g.blk_bad_max = 8;
    SetTable(c.table);
    for (uint32_t n = 1; n <= 16; ++n)
        host().SetFeature(Name("QMP", n, "Attribute"), n <= c.attributes.size() ? c.attributes[n - 1] : ~0u);
    host().SetFeature("Version Number", 1);
    host().SetFeature("BBT Enabled", 0);
    BadBlockMgr* s = Build(c.id, g);
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(ReportScan(kBad));
    EXPECT_TRUE(host().MisCompares().empty());

    std::vector<uint8_t> image = PatternImage(g, 64);
    const size_t boot = size_t{g.pages_per_block} * (g.main_words + g.spare_words); // block 1, page 0
    image[boot + 1] = 0xED; // the boot signature 284 asks for
    image[boot + 2] = 0xAC;
    image[boot + 3] = 0xA1;
    host().SetImage(image);
    SocketDevices dev(*s);
    EXPECT_EQ(ProgramWalk(*s, host(), dev, kBad), std::vector<std::string>{});
    EXPECT_EQ(PlacementProblems(*s, dev, host().Image(), c.data, c.checked), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Schemes, EccPlacement, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return "Id" + std::to_string(info.param.id); });
