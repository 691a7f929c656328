// Whole jobs with the XSR schemes on four sockets with factory bad blocks in
// every area (the boot area, the locked and unlocked areas, the RBA and
// control-block positions): "Samsung GBBM2.2 For PIA File" (77) and "XSR with
// ADI solution" (172) on this device, "Samsung GBBM2 XSR" (262) on 512-word
// 8-bit and 1,024-word 16-bit pages. Every page of every device, and each
// socket's read, byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/Gbbm22Plan.h"
#include "support/GbbmJobFixture.h"

namespace {

using xsr::Bytes;

const std::vector<xsr::Partition> kXsrPartitions = {{0x10, 1, 0, 10}, {0x20, 2, 10, 12}};

std::vector<std::pair<std::string, uint32_t>> PartitionFeatures()
{
    std::vector<std::pair<std::string, uint32_t>> f = {{"Partition Table Format start size", 0}};
    for (size_t k = 0; k < kXsrPartitions.size(); ++k) {
        const char* fields[4] = {"ID", "Attribute", "Start", "Length"};
        for (size_t i = 0; i < 4; ++i)
            f.push_back({"Partition " + std::to_string(k + 1) + " " + fields[i], kXsrPartitions[k][i]});
    }
    return f;
}

using XsrJob = GbbmJobTest;

} // namespace

// 77 on the GBBM 2.2 plan of 32 blocks: the user blocks from block 2 with
// replacements, the two page control blocks (2 and 4) over two sectors,
// their maps; verify and read include the control blocks.
TEST_F(XsrJob, PiaDevicesHoldTheUserBlocksAndTheControlPages)
{
    using namespace gbbm22;
    UseGeometry(32, 4);
    AddBadBlocks(kPlans);
    const Bytes image = MakeImage(77);
    sim::job::JobSpec spec = JobOf(77);
    spec.features = {{"UBA area: Start block", kUba},
                     {"Unlocked area: Start block", kUnlocked},
                     {"RBA area: Start block", kRbaStart},
                     {"RBA area: Number of blocks", kRba}};
    for (const auto& f : PartitionFeatures())
        spec.features.push_back(f);
    const sim::job::JobResult r = RunJobOf(spec, image);
    ExpectPassed(r);
    const Spare spare = [&](Bytes& p, int) { xsr::Xsr4Spare(p, Main()); };
    const PartitionPage parti{"XSRPARTI", kXsrPartitions};
    const Bytes ff = xsr::Erased(PageBytes());
    for (int s = 0; s < 4; ++s) {
        const auto& plan = kPlans[s];
        for (uint32_t l = 0; l < kUserBlocks; ++l)
            ExpectImageBlock(s, gbbm22::UserBlock(s, l), image, l);
        const ControlSet c =
            Generate(plan, {kUnlocked, kRbaStart, 0}, {plan.control[3], plan.control[4]}, &parti, spare);
        ExpectPage(s, plan.control[2], 0, TwoPages(c.ulockpch, ff));
        ExpectPage(s, plan.control[2], 1, MapPage(c.umap));
        ExpectPage(s, plan.control[4], 0, TwoPages(c.lockpchd, c.partition));
        ExpectPage(s, plan.control[4], 1, MapPage(c.lmap));
    }
    ExpectOtpPages(image);
    ExpectDevices();
    for (int s = 0; s < 4; ++s)
        ExpectJobRead(s, ReadOf(s, kUserBlocks + 6, image, [&](uint32_t l) {
                          return l < kUserBlocks ? gbbm22::UserBlock(s, l) : kPlans[s].control[l - kUserBlocks];
                      }));
}

// 172 on 32 blocks: a boot loader of four blocks in blocks 0-7 past the bad
// ones there, the XSR area from block 8 with replacements from the RBA
// (22-31), the control blocks logical 22-27, the maps' sector pages ending
// in the shared header page, every spare with the ADI code.
TEST_F(XsrJob, AdiDevicesHoldBootLoaderXsrAreaAndControlPages)
{
    constexpr uint32_t kUnlocked = 12, kRbaStart = 22, kRba = 10, kBoot = 4;
    const GbbmSocketPlan plans[4] = {
        {{}, {22, 23, 24, 25, 31, 30}, {}},
        {{2, 9, 15, 23}, {22, 24, 25, 26, 31, 30}, {{9, 29}, {15, 27}, {23, 23}}},
        {{1, 3, 10, 31}, {22, 23, 24, 25, 30, 29}, {{10, 28}, {31, 31}}},
        {{5, 20, 26}, {22, 23, 24, 25, 31, 30}, {{20, 27}, {26, 26}}},
    };
    UseGeometry(32, 4);
    AddBadBlocks(plans);
    const Bytes image = MakeImage(172);
    sim::job::JobSpec spec = JobOf(172);
    spec.features = {{"Unlocked area: Start block", kUnlocked},
                     {"RBA area: Start block", kRbaStart},
                     {"RBA area: Number of blocks", kRba},
                     {"BootCode SizeBlock", kBoot}};
    for (const auto& f : PartitionFeatures())
        spec.features.push_back(f);
    const sim::job::JobResult r = RunJobOf(spec, image);
    ExpectPassed(r);
    const Spare spare = [&](Bytes& p, int) { xsr::AdiSpare(p, Main(), 1); };
    const PartitionPage parti{"XSRPARTI", kXsrPartitions};
    const Bytes header = Generated([](Bytes& p) { xsr::Map(p, {}, 1); }, spare, 5);
    const Bytes ff = xsr::Erased(PageBytes());
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket index " + std::to_string(s));
        const GbbmSocketPlan& plan = plans[s];
        // The boot area's translation: past the socket's bad blocks from 1 on.
        auto phys = [&](uint32_t l) -> uint32_t {
            if (l >= kRbaStart)
                return plan.control[l - kRbaStart];
            if (l >= 8) {
                const auto rep = plan.replacement.find(l);
                return rep == plan.replacement.end() ? l : rep->second;
            }
            uint32_t p = l, low = 0;
            for (;;) {
                uint32_t count = 0;
                for (uint32_t b : plan.bad)
                    count += b != 0 && low <= b && b <= p;
                if (count == 0)
                    return p;
                low = p + 1;
                p += count;
            }
        };
        for (uint32_t l = 0; l < kRbaStart; ++l)
            if (l < kBoot || l >= 8)
                ExpectImageBlock(s, phys(l), image, l);
        const ControlSet c = Generate(plan, {kUnlocked, kRbaStart, 8}, {plan.control[3], plan.control[5]}, &parti, spare);
        ExpectPage(s, plan.control[2], 0, TwoPages(c.ulockpch, ff));
        ExpectPage(s, plan.control[2], 1, MapPage(c.umap, &header));
        ExpectPage(s, plan.control[4], 0, TwoPages(c.lockpchd, c.partition));
        ExpectPage(s, plan.control[4], 1, MapPage(c.lmap, &header));
        // Read takes every logical block up to the control blocks' end, the
        // boot blocks past the boot loader's as their translation gives them.
        ExpectJobRead(s, ReadOf(s, kRbaStart + 6, image, phys));
    }
    ExpectOtpPages(image);
    ExpectDevices();
}

// 262 on small and on 16-bit pages: three control blocks (0 ULOCKPCH, 2
// LOCKPCHD and PARTI), the large pages with the XSR record code in every
// sector.
TEST_F(XsrJob, GbbmTwoXsrDevicesHoldTheControlPages)
{
    constexpr uint32_t kUba = 2, kUnlocked = 10, kRbaStart = 24, kRba = 8, kUser = 32 - kUba - kRba;
    const GbbmSocketPlan plans[4] = {
        {{}, {24, 25, 31}, {}},
        {{6, 15, 25}, {24, 26, 31}, {{6, 30}, {15, 27}, {25, 25}}},
        {{20, 31}, {24, 25, 30}, {{20, 26}, {31, 31}}},
        {{3, 4, 24}, {25, 26, 31}, {{3, 30}, {4, 29}, {24, 24}}},
    };
    for (bool sixteen : {false, true}) {
        SCOPED_TRACE(sixteen ? "1,024 words, 16-bit bus" : "512 words, 8-bit bus");
        UseControlPageGeometry(sixteen);
        AddBadBlocks(plans);
        const Bytes image = MakeImage(sixteen ? 262 : 263);
        sim::job::JobSpec spec = JobOf(262);
        spec.features = {{"UBA area: Start block", kUba},
                         {"Unlocked area: Start block", kUnlocked},
                         {"RBA area: Start block", kRbaStart},
                         {"RBA area: Number of blocks", kRba}};
        for (const auto& f : PartitionFeatures())
            spec.features.push_back(f);
        // The small spare's page address lies where this device's records
        // put the image's mark (a small-page device has it at byte 5).
        if (!sixteen)
            spec.features.push_back({"Check BB Marker In DataFile", 0});
        const sim::job::JobResult r = RunJobOf(spec, image);
        ExpectPassed(r);
        const Bytes ff = xsr::Erased(PageBytes());
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE("socket index " + std::to_string(s));
            const GbbmSocketPlan& plan = plans[s];
            for (uint32_t l = 0; l < kUser; ++l)
                ExpectImageBlock(s, UserBlock(plan, kUba, l), image, l);
            const PartitionPage parti{"PARTI\0\0\0", kXsrPartitions, 0x00};
            const ControlSet c = Generate(plan, {kUnlocked, kRbaStart, 0}, {plan.control[1], plan.control[2]}, &parti,
                                          StandardSpare(kRbaStart));
            if (!sixteen) {
                for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                    ExpectPage(s, plan.control[0], p, p < 2 ? c.ulockpch : p < 4 ? ff : c.umap);
                    ExpectPage(s, plan.control[2], p, p < 2 ? c.lockpchd : p < 4 ? c.partition : c.lmap);
                }
                continue;
            }
            Bytes first = TwoPages(c.ulockpch, ff);
            for (size_t k = 2; k < 4; ++k) {
                const uint8_t fill[4] = {0x01, 0xF8, 0x00, 0x00};
                std::memcpy(first.data() + 512 * k + 4, fill, 4);
                first[2048 + 16 * k + 4] = 0xFE;
            }
            Bytes pages[4] = {first, MapPage(c.umap), TwoPages(c.lockpchd, c.partition), MapPage(c.lmap)};
            for (Bytes& p : pages)
                xsr::RecordCodes(p);
            ExpectPage(s, plan.control[0], 0, pages[0]);
            ExpectPage(s, plan.control[0], 1, pages[1]);
            ExpectPage(s, plan.control[2], 0, pages[2]);
            ExpectPage(s, plan.control[2], 1, pages[3]);
        }
        ExpectOtpPages(image);
        ExpectDevices();
        ExpectJobRead(image, kUser);
        ClearExpectations();
    }
}
