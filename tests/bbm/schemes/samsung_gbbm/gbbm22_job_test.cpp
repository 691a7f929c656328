// Whole jobs with the GBBM 2.2 schemes "GBBM v2.2 for SMD Image Format" (95)
// and "AMAX GBBM v2.2" (112) on four sockets of this device (2,048 main
// words on an 8-bit bus) with factory bad blocks in the locked area, the
// unlocked area and the RBA: each device holds the image in its user blocks
// with bad ones replaced, and its six control blocks page for page.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/SchemeJobFixture.h"
#include "support/XsrPages.h"

namespace {

using xsr::Bytes;

constexpr uint32_t kUba = 2, kUnlocked = 10, kRbaStart = 22, kRba = 10;
constexpr uint32_t kUserBlocks = 32 - kUba - kRba; // logical 0-19 on blocks 2-21
constexpr size_t kPage = 2176, kMain = 2048;

struct SocketPlan {
    std::set<uint32_t> bad;
    std::array<uint32_t, 6> control;
    std::map<uint32_t, uint32_t> replacement;
};

// Bottom control blocks from 22 up, top ones from 31 down, each stepping
// past bad blocks; locked-area blocks take replacements from below the top
// ones, unlocked-area blocks from above the bottom ones, an RBA block itself.
const SocketPlan kPlans[4] = {
    {{}, {22, 23, 24, 25, 31, 30}, {}},
    {{5, 14, 23}, {22, 24, 25, 26, 31, 30}, {{5, 29}, {14, 27}, {23, 23}}},
    {{3, 8, 31}, {22, 23, 24, 25, 30, 29}, {{3, 28}, {8, 27}, {31, 31}}},
    {{12, 21, 26}, {22, 23, 24, 25, 31, 30}, {{12, 27}, {21, 28}, {26, 26}}},
};

const std::vector<xsr::Partition> kPartitions = {{0x10, 1, 0, 10}, {0x20, 2, 10, 12}};
const std::string kText1 = "first EPIA text";
const std::string kText2(300, 'x');

class Gbbm22Job : public SchemeJobTest {
protected:
    sim::job::JobSpec Spec(uint32_t scheme) const
    {
        sim::job::JobSpec spec = JobOf(scheme);
        spec.features = {{"UBA area: Start block", kUba},      {"Unlocked area: Start block", kUnlocked},
                         {"RBA area: Start block", kRbaStart}, {"RBA area: Number of blocks", kRba},
                         {"NumOfPartEntry", 2},                {"EPIAID", 0x1234},
                         {"EPIASize", 0x5678}};
        for (size_t k = 0; k < kPartitions.size(); ++k) {
            const std::string p = "Partition " + std::to_string(k + 1) + " ";
            const char* fields[4] = {"ID", "Attribute", "Start", "Length"};
            for (size_t f = 0; f < 4; ++f)
                spec.features.push_back({p + fields[f], kPartitions[k][f]});
        }
        spec.text_features = {{"EPIAInf1", kText1}, {"EPIAInf2", kText2}};
        return spec;
    }

    static Bytes Generated()
    {
        Bytes page = xsr::Erased(kPage);
        xsr::LargeMarker(page, kMain);
        return page;
    }

    // What socket index s's control blocks hold.
    void ExpectControlBlocks(int s)
    {
        const SocketPlan& plan = kPlans[s];
        Bytes u1 = Generated(), u2 = Generated(), lock = Generated(), parti = Generated(), umap = Generated(),
              lmap = Generated(), epia = Generated();
        xsr::Pcb(u1, "ULOCKPCH", plan.control[3]);
        xsr::Pcb(u2, "ULOCKPCH", plan.control[2]);
        xsr::Pcb(lock, "LOCKPCHD", plan.control[5]);
        xsr::PartitionPage(parti, "XSRPARTI", kPartitions);
        std::vector<std::pair<uint32_t, uint32_t>> unlocked, locked;
        for (const auto& [bad, rep] : plan.replacement) {
            if (bad < kUnlocked)
                locked.push_back({bad, rep - kRbaStart});
            else if (bad < kRbaStart)
                unlocked.push_back({bad, rep - kRbaStart});
        }
        xsr::Map(umap, unlocked, 4);
        xsr::Map(lmap, locked, 4);
        xsr::Epia(epia, 0x1234, 0x5678, xsr::EpiaText(kText1), xsr::EpiaText(kText2));
        auto map_page = [](const Bytes& map) {
            return xsr::Assemble(kPage, kMain, {{{&map, 0, &map, true}, {&map, 0, &map, true},
                                                 {&map, 512, &map, true}, {&map, 512, &map, true}}});
        };
        ExpectPage(s, plan.control[2], 0,
                   xsr::Assemble(kPage, kMain, {{{&u1, 0, &u1, true}, {&u1, 0, &u1, true}, {&epia, 0, &u1, true},
                                                 {&epia, 0, &u1, true}}}));
        ExpectPage(s, plan.control[2], 1, map_page(umap));
        ExpectPage(s, plan.control[3], 0,
                   xsr::Assemble(kPage, kMain, {{{&u2, 0, &u1, true}, {&u2, 0, &u1, true}, {&epia, 0, &u1, true},
                                                 {&epia, 0, &u1, true}}}));
        ExpectPage(s, plan.control[3], 1, map_page(umap));
        ExpectPage(s, plan.control[4], 0,
                   xsr::Assemble(kPage, kMain, {{{&lock, 0, &lock, true}, {&lock, 0, &lock, true},
                                                 {&parti, 0, &parti, true}, {&parti, 0, &parti, true}}}));
        ExpectPage(s, plan.control[4], 1, map_page(lmap));
    }
};

} // namespace

// Both schemes give the same devices: 112 builds its pages again at block 0,
// page 0 of each pass from the same lists.
TEST_F(Gbbm22Job, DevicesHoldTheUserBlocksAndTheControlPages)
{
    for (uint32_t scheme : {95u, 112u}) {
        SCOPED_TRACE("scheme " + std::to_string(scheme));
        UseGeometry(32, 4);
        for (int s = 0; s < 4; ++s)
            for (uint32_t b : kPlans[s].bad)
                device(s).AddFactoryBadBlock(b);
        DirtyGoodBlocks();
        const Bytes image = MakeImage(scheme);
        const sim::job::JobResult r = RunJobOf(Spec(scheme), image);
        ExpectPassed(r);
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE("socket index " + std::to_string(s));
            for (uint32_t l = 0; l < kUserBlocks; ++l) {
                const uint32_t p = l + kUba;
                const auto rep = kPlans[s].replacement.find(p);
                ExpectImageBlock(s, rep == kPlans[s].replacement.end() ? p : rep->second, image, l);
            }
            ExpectControlBlocks(s);
        }
        ExpectOtpPages(image);
        ExpectDevices();
        // Read stops before the control blocks.
        ExpectJobRead(image, kUserBlocks);
        ClearExpectations();
    }
}
