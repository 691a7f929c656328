// The engine's power cycle on four simulated sockets: power-up with the
// supplies, identification and the bad-block scan, the scheme's reports and
// rejections, and power-down with the re-scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EngineFixture.h"

namespace {

using sim::MisComparePolicy;

bool SameReport(const sim::MisCompareRecord& r, AlgorithmTypes::DEV_OP_E op, uint8_t mask, uint64_t address,
                uint32_t data)
{
    return r.op == op && r.socket_mask == mask && r.address == address && r.data == data;
}

} // namespace

class PowerTest : public EngineTest {};

TEST_F(PowerTest, PowerUpScansEverySocketAndTheSchemePostsTheLists)
{
    FactoryBad(0, {3});
    FactoryBad(1, {0x1F});
    FactoryBad(2, {5, 17});
    StdNand* e = StartJob();
    ASSERT_NE(e, nullptr);

    // One byte per block, with bit n set when the block is bad on socket index n. Blocks 5 and 17
    // are bad on index 2, hence 0x4 for both.
    std::vector<uint8_t> expected(Blocks(), 0);
    expected[3] = 0x1;
    expected[0x1F] = 0x2;
    expected[5] = 0x4;
    expected[17] = 0x4;
    EXPECT_EQ(std::vector<uint8_t>(e->PrimaryBadBlockInfo(), e->PrimaryBadBlockInfo() + Blocks()), expected);
    EXPECT_TRUE(Logged("Bad blocking scheme = Skip Bad Blocks"));
    // The log numbers sockets in the opposite direction to the index: index 0 is Skt4 and index 3
    // is Skt1. Blocks are printed in decimal, so 0x1F appears as 31.
    EXPECT_TRUE(Logged("Skt4 bad blocks= < 1> 3,"));
    EXPECT_TRUE(Logged("Skt3 bad blocks= < 1> 31,"));
    EXPECT_TRUE(Logged("Skt2 bad blocks= < 2> 5, 17,"));
    EXPECT_TRUE(Logged("Skt1 bad blocks= < 0>"));
    // Skip translates around each socket's own bad blocks.
    uint32_t phys[4], die_block[4], die[4];
    // Only index 0 has a bad block at or below 3, so its block 3 moves to 4. The bad blocks of the
    // others lie higher and do not shift it.
    e->BlockNumTranslate(3, phys, die_block, die);
    EXPECT_EQ(std::vector<uint32_t>(phys, phys + 4), (std::vector<uint32_t>{4, 3, 3, 3}));
    EXPECT_EQ(std::vector<uint32_t>(die, die + 4), (std::vector<uint32_t>{0, 0, 0, 0}));

    // IDCheck returns 1 for a pass and 0 for a failure, unlike Program and Verify, where 0 is the
    // pass.
    EXPECT_EQ(Result(driver().IDCheck()), 1);
    EXPECT_TRUE(host().MisCompares().empty());
    EXPECT_EQ(host().PowerFlag(), 1);
    EXPECT_EQ(host().BBScanFlag(), 1);
    Finish();
    EXPECT_EQ(host().Vcc(), 0);
    EXPECT_EQ(host().PowerFlag(), 0);
    // The scan at power-down found the same marks as the one at power-up, so it had nothing to
    // report.
    EXPECT_TRUE(host().MisCompares().empty());
}

TEST_F(PowerTest, SuppliesComeUpInTheRecordsOrder)
{
    struct Case {
        uint32_t reserved4;
        std::vector<std::string> order;
    };
    // The two words differ only in the top bit, which swaps VccSet and VihSet. VppSet comes last
    // either way.
    const Case cases[] = {
        {0xC0, {"VccSet", "VihSet", "VppSet"}},
        {0x800000C0, {"VihSet", "VccSet", "VppSet"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reserved4);
        UseGeometry(32, 4);
        host().SetFeature("SFSPCFY: reserved4", c.reserved4);
        StartJob();
        std::vector<std::string> order;
        // Calls with a first argument of 0 switch a supply off and are not part of the order. The
        // list is read before Finish, so power-down cannot add to it.
        for (const auto& call : host().Calls())
            if ((call.op == "VccSet" || call.op == "VihSet" || call.op == "VppSet") && call.args[0] != 0)
                order.push_back(call.op);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(host().CallsOf("VppSet").back(), (sim::HostCall{"VppSet", {800, 1}}));
        Finish();
    }
}

TEST_F(PowerTest, AChangedDeviceIdFailsIdentificationWithTheReport)
{
    // Changes the expected id, not the devices, so all four sockets fail together and the mask is
    // 0xF.
    host().SetFeature("SFSPCFY: device_id", 0xAB);
    // Without this the wrong id would already stop the power-up, and IDCheck could not be called
    // on its own.
    host().SetFeature("forcely close safety ID check", 1);
    StartJob();
    host().SetMisComparePolicy(MisComparePolicy::Refuse);
    EXPECT_EQ(Result(driver().IDCheck()), 0);
    ASSERT_EQ(host().MisCompares().size(), 1u);
    // Address 1 is the second id byte, and the data is the expected 0xAB rather than what the
    // devices answered.
    EXPECT_TRUE(SameReport(host().MisCompares()[0], AlgorithmTypes::IDCHECK, 0xF, 1, 0xAB));
    host().SetMisComparePolicy(MisComparePolicy::AcceptKeep);
    Finish();
}

TEST_F(PowerTest, WithTheSafetyIdCheckAFailingIdStopsThePowerUp)
{
    host().SetFeature("SFSPCFY: device_id", 0xAB);
    host().SetMisComparePolicy(MisComparePolicy::Refuse);
    Load();
    // The steps are called one by one instead of through StartJob, because PowerUp is expected to
    // raise while Initialize must not.
    EXPECT_FALSE(driver().Initialize().raised);
    auto up = driver().PowerUp();
    ASSERT_TRUE(up.raised);
    EXPECT_EQ(up.exception.code, 553u);
    EXPECT_EQ(up.exception.message, "Unknown error calling BadBlockMemUpdate");
    EXPECT_TRUE(Logged("StdNand::IDCheckLoop(): failed on socket(s): 1, 2, 3, 4, "));
    EXPECT_TRUE(Logged("StdNand::BadBlockMemUpdate(): ID read failed at blk=0 on socket(s): 1, 2, 3, 4, "));
    host().SetMisComparePolicy(MisComparePolicy::AcceptKeep);
    // Power-down has to work after a power-up that stopped halfway, so the supplies can still be
    // taken away.
    EXPECT_FALSE(driver().PowerDown().raised);
}

TEST_F(PowerTest, AnAcceptedFirstByteMismatchStillChecksTheSecond)
{
    // Both bytes differ from the expected 0x2C and 0xAA, on socket index 1 only.
    device(1).SetIdBytes({0x2D, 0xAB});
    host().SetFeature("forcely close safety ID check", 1);
    StartJob();
    // Drops the lines posted during power-up, so that an empty log below speaks for IDCheck alone.
    host().ClearEventLog();
    EXPECT_EQ(Result(driver().IDCheck()), 1);
    ASSERT_EQ(host().MisCompares().size(), 2u);
    EXPECT_TRUE(SameReport(host().MisCompares()[0], AlgorithmTypes::IDCHECK, 0x2, 0, 0x2C));
    EXPECT_TRUE(SameReport(host().MisCompares()[1], AlgorithmTypes::IDCHECK, 0x2, 1, 0xAA));
    // Without a prefix the failing sockets are not posted.
    EXPECT_TRUE(host().EventLog().empty());
    Finish();
}

TEST_F(PowerTest, ExtraIdsAreComparedAfterTheDeviceId)
{
    host().SetFeature("extra ID: check extra IDs", 2);
    // Only the first of the two extra ids gets a value. The second shows as 0xFFFF in the log
    // line, and the 0xFF the devices answer for it leads to no report.
    host().SetFeature("extra ID: 1th ID value", 0x5A);
    for (int s = 0; s < 4; ++s)
        device(s).SetIdBytes({0x2C, 0xAA, static_cast<uint8_t>(s == 3 ? 0x5B : 0x5A), 0xFF});
    host().SetFeature("forcely close safety ID check", 1);
    StartJob();
    EXPECT_TRUE(Logged("check #2 extra IDs: _0x5A_0xFFFF"));
    EXPECT_EQ(Result(driver().IDCheck()), 1);
    ASSERT_EQ(host().MisCompares().size(), 1u);
    // The first extra id is reported at address 0xED00, with the expected 0x5A as data. Mask 0x8
    // is socket index 3, the one answering 0x5B.
    EXPECT_TRUE(SameReport(host().MisCompares()[0], AlgorithmTypes::IDCHECK, 0x8, 0xED00, 0x5A));
    Finish();
}

TEST_F(PowerTest, ElevenExtraIdsMeanNone)
{
    // The count is not cut down to a smaller number: the extra comparison is dropped, and the
    // ordinary id check still runs and passes.
    host().SetFeature("extra ID: check extra IDs", 11);
    StartJob();
    EXPECT_FALSE(LoggedPrefix("check #"));
    EXPECT_EQ(Result(driver().IDCheck()), 1);
    Finish();
}

TEST_F(PowerTest, FortyOneBadBlocksRejectTheSocket)
{
    struct Case {
        MisComparePolicy policy;
        bool raises;
    };
    for (const Case& c : {Case{MisComparePolicy::AcceptKeep, false}, Case{MisComparePolicy::Refuse, true}}) {
        SCOPED_TRACE(c.raises);
        UseGeometry(64, 40);
        // Block 0 stays good. Blocks 1 to 41 make one more than the limit of 40 given to
        // UseGeometry.
        for (uint32_t b = 1; b <= 41; ++b)
            device(1).AddFactoryBadBlock(b);
        host().SetFeature("forcely close safety ID check", 1);
        Load();
        EXPECT_FALSE(driver().Initialize().raised);
        // The report is made inside PowerUp, so the policy must be in place before it.
        host().SetMisComparePolicy(c.policy);
        auto up = driver().PowerUp();
        EXPECT_TRUE(Logged("To many bad blocks on Skt3, need:42 blocks"));
        // Both policies lead to exactly one report, for index 1. Only the host's answer decides
        // whether the power-up goes on or raises 553.
        ASSERT_EQ(host().MisCompares().size(), 1u);
        EXPECT_TRUE(SameReport(host().MisCompares()[0], AlgorithmTypes::READ, 0x2, 0, 1));
        EXPECT_EQ(up.raised, c.raises);
        if (c.raises) {
            EXPECT_EQ(up.exception.code, 553u);
            EXPECT_EQ(up.exception.message, "unexpected number or position of bad blocks see eventlog");
        }
        host().SetMisComparePolicy(MisComparePolicy::AcceptKeep);
        Finish();
    }
}

TEST_F(PowerTest, AMarkChangedDuringTheJobIsReportedAtPowerDown)
{
    struct Case {
        const char* what;
        uint32_t block;
        uint8_t mark;
        bool close_id_check; // the scan then selects the devices itself
        const char* line;
    };
    const Case cases[] = {
        {"new bad block", 9, 0x00, false, "Inconsistent Bad Block Info: Block 9 was 0x0, now it's 0x4\n"},
        {"bad block reads good", 17, 0xFF, false, "Inconsistent Bad Block Info: Block 17 was 0x4, now it's 0x0\n"},
        {"new bad block, no ID check", 9, 0x00, true, "Inconsistent Bad Block Info: Block 9 was 0x0, now it's 0x4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseGeometry(32, 4);
        FactoryBad(2, {17});
        if (c.close_id_check)
            host().SetFeature("forcely close safety ID check", 1);
        StartJob();
        EXPECT_EQ(engine()->PrimaryBadBlockInfo()[17], 0x4);
        // Written after StartJob, so the first scan has seen the old mark and only the scan at
        // power-down meets the new one. A page of 0x00 reads as bad, one of 0xFF as good.
        device(2).SetArrayPage(c.block, 0, std::vector<uint8_t>(PageBytes(), c.mark));
        EXPECT_FALSE(driver().PowerDown().raised);
        EXPECT_TRUE(Logged(c.line));
        ASSERT_EQ(host().MisCompares().size(), 1u);
        // The report names the socket but has address and data 0; which block changed can be read
        // only from the log line.
        EXPECT_TRUE(SameReport(host().MisCompares()[0], AlgorithmTypes::READ, 0x4, 0, 0));
        Unload();
    }
}

TEST_F(PowerTest, WithoutTheMarkCheckPowerDownDoesNotRescan)
{
    host().SetFeature("Check BB Marker In DataFile", 0);
    StartJob();
    // The same change that leads to a log line and a report when the mark check is on.
    device(2).SetArrayPage(9, 0, std::vector<uint8_t>(PageBytes(), 0x00));
    Finish();
    EXPECT_FALSE(LoggedPrefix("Inconsistent Bad Block Info"));
    EXPECT_TRUE(host().MisCompares().empty());
}

TEST_F(PowerTest, BitErrorStatisticsArePostedWithDebugMessages)
{
    host().SetFeature("Debug Messages in Eventlog", 1);
    StartJob();
    Finish();
    // The job does nothing but power up and down, so the four counters of each socket stay at 000.
    for (int socket = 4; socket >= 1; --socket)
        EXPECT_TRUE(Logged("BitErrors Skt" + std::to_string(socket) + "-> 1:000 2:000 3:000 4:000\n"));
}

TEST_F(PowerTest, FillZeroToInitialBadBlocksZeroesTheMarkPageOnTheMarkedSocketOnly)
{
    // A bad block whose mark page has data besides its 0x00 mark.
    std::vector<uint8_t> marked(PageBytes(), 0x5A);
    // The mark is the first byte after the 2048 main bytes. The rest is 0x5A, so a fill that
    // touched only part of the page would be noticed.
    marked[2048] = 0x00;
    device(1).SetArrayPage(6, 0, marked);
    host().SetFeature("Fill00 to Initial BB", 1);
    StartJob();
    EXPECT_EQ(device(1).ArrayPage(6, 0), std::vector<uint8_t>(PageBytes(), 0x00));
    // These sockets share block 6 with the marked one but are good there, so the fill must not
    // reach them.
    for (int s : {0, 2, 3})
        EXPECT_TRUE(device(s).PageErased(6, 0));
    // The block must still be listed as bad for index 1 after its page has been overwritten.
    EXPECT_EQ(engine()->PrimaryBadBlockInfo()[6], 0x2);
    Finish();
}
