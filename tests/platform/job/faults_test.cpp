// Device faults named by socket number and physical block.
#include <gtest/gtest.h>

#include "platform/job/Faults.h"
#include "support/NandFixture.h"

using namespace sim;
using namespace sim::job;

class FaultsTest : public NandTest {}; // 32-block devices

TEST_F(FaultsTest, RandomBadBlocksFollowTheSeedAndAvoidBlockZero)
{
    DeviceFaults f;
    // Each pair is a socket number and a block. The random blocks come on top of these, six for
    // every socket.
    f.bad = {{2, 5}, {2, 17}, {4, 1}};
    f.random_bad = 6;
    f.seed = 42;
    ApplyFaults(programmer().nand, f);
    const auto first = FactoryBadBlocks(programmer().nand);
    // These lists are indexed by socket number minus one: socket 2 has 2 + 6 = 8 blocks, socket 4
    // has 1 + 6 = 7, socket 1 only the 6 random ones. The devices below are indexed by 4 minus the
    // socket number instead.
    EXPECT_EQ(first[1].size(), 8u);
    EXPECT_EQ(first[3].size(), 7u);
    EXPECT_EQ(first[0].size(), 6u);
    for (const auto& list : first)
        EXPECT_NE(list.front(), 0u);
    EXPECT_TRUE(programmer().nand.device(2).IsFactoryBad(5)) << "socket 2 is socket index 2";
    EXPECT_TRUE(programmer().nand.device(0).IsFactoryBad(1)) << "socket 4 is socket index 0";
    EXPECT_NE(first[0], first[2]) << "each socket draws its own blocks";

    // Fresh devices are needed, as bad blocks from the previous round would otherwise mix with the
    // new draw.
    Rebuild(Config());
    ApplyFaults(programmer().nand, f);
    EXPECT_EQ(FactoryBadBlocks(programmer().nand), first);
    Rebuild(Config());
    f.seed = 43;
    ApplyFaults(programmer().nand, f);
    EXPECT_NE(FactoryBadBlocks(programmer().nand), first);
}

TEST_F(FaultsTest, RefusesFaultsOutsideTheDevice)
{
    struct Case {
        const char* what;
        DeviceFaults faults;
    };
    std::vector<Case> cases(7);
    cases[0] = {"socket 0", {}};
    cases[0].faults.bad = {{0, 1}};
    cases[1] = {"socket 5", {}};
    cases[1].faults.fail_erase = {{5, 1}};
    cases[2] = {"block past the device", {}};
    // Blocks run from 0 to 31, so 32 is the first invalid one.
    cases[2].faults.bad = {{1, 32}};
    cases[3] = {"page past the block", {}};
    cases[3].faults.fail_program = {{1, 3, 64}};
    cases[4] = {"no bits", {}};
    cases[4].faults.flips = {{1, 3, 0, 0}};
    cases[5] = {"more bits than the page", {}};
    // A page has 2176 * 8 = 17408 bits; this asks for 17409.
    cases[5].faults.flips = {{1, 3, 0, 2176 * 8 + 1}};
    cases[6] = {"more random blocks than good ones", {}};
    // Block 0 is never drawn, which leaves at most 31 candidates for 32 blocks.
    cases[6].faults.random_bad = 32;
    for (const Case& c : cases)
        EXPECT_THROW(ApplyFaults(programmer().nand, c.faults), std::invalid_argument) << c.what;
}
