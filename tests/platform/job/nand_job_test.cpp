// Whole jobs of this load module on four simulated sockets, driven by the
// job layer as the programmer's host drives them.
#include <gtest/gtest.h>

#include "support/JobFixture.h"

using namespace sim;
using namespace sim::job;

class NandJobTest : public ModuleJobTest {};

using Row = std::array<Outcome, 4>;
constexpr Outcome P = Outcome::Pass, F = Outcome::Fail, X = Outcome::NotInJob;

TEST_F(NandJobTest, ASocketTheSchemeRejectsAtPowerUpLeavesTheJob)
{
    // "Skip Bad Blocks" allows one bad block in eight on these devices.
    faults.bad = {{3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {1, 9}};
    spec.ops = {};
    JobResult r = Run();
    EXPECT_EQ(r.Find(Operation::PowerUp)->sockets, (Row{P, P, F, P}));
    ASSERT_EQ(r.Find(Operation::PowerUp)->reports.size(), 1u);
    const MisCompareRecord& rejection = r.Find(Operation::PowerUp)->reports[0];
    EXPECT_EQ(rejection.op, AlgorithmTypes::READ);
    EXPECT_EQ(rejection.socket_mask, 1u << BitOfSocket(3));
    EXPECT_EQ(rejection.data, 1u);
    EXPECT_EQ(r.Find(Operation::Identify)->sockets, (Row{P, P, X, P}));
    EXPECT_EQ(r.Find(Operation::PowerDown)->sockets, (Row{P, P, X, P}));
    EXPECT_TRUE(r.disconnected);
    EXPECT_FALSE(r.Passed());
}

TEST_F(NandJobTest, ARejectionTheHostRefusesEndsTheJob)
{
    faults.bad = {{3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}};
    spec.ops = {};
    spec.refuse_failures = true;
    JobResult r = Run();
    const OperationResult* up = r.Find(Operation::PowerUp);
    EXPECT_TRUE(up->raised);
    EXPECT_EQ(up->exception.code, 553u);
    EXPECT_EQ(up->exception.message, "unexpected number or position of bad blocks see eventlog");
    EXPECT_EQ(up->sockets, (Row{F, F, F, F}));
    EXPECT_FALSE(r.Find(Operation::Identify)->ran);
    EXPECT_EQ(r.Find(Operation::PowerDown)->sockets, (Row{P, P, P, P}));
    EXPECT_FALSE(r.Passed());
}
