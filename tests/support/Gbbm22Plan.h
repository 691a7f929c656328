// One GBBM 2.2 job on four sockets of 32 blocks of this device (2,048 + 128
// bytes a page, 64 pages a block): the features, each socket's factory bad
// blocks with the control blocks and replacements they lead to, and the
// control pages each socket's device must hold.
#pragma once

#include <array>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/GbbmJobFixture.h"
#include "support/XsrPages.h"

namespace gbbm22 {

using xsr::Bytes;

constexpr uint32_t kUba = 2, kUnlocked = 10, kRbaStart = 22, kRba = 10;
constexpr uint32_t kUserBlocks = 32 - kUba - kRba; // logical 0-19 on blocks 2-21
constexpr size_t kPage = 2176, kMain = 2048;

// By socket index. Bottom control blocks from 22 up, top ones from 31 down,
// each stepping past bad blocks; locked-area blocks take replacements from
// below the top ones, unlocked-area blocks from above the bottom ones, an
// RBA block itself.
inline const GbbmSocketPlan kPlans[4] = {
    {{}, {22, 23, 24, 25, 31, 30}, {}},
    {{5, 14, 23}, {22, 24, 25, 26, 31, 30}, {{5, 29}, {14, 27}, {23, 23}}},
    {{3, 8, 31}, {22, 23, 24, 25, 30, 29}, {{3, 28}, {8, 27}, {31, 31}}},
    {{12, 21, 26}, {22, 23, 24, 25, 31, 30}, {{12, 27}, {21, 28}, {26, 26}}},
};

// The physical block of user block l on socket index s.
inline uint32_t UserBlock(int s, uint32_t l)
{
    const auto rep = kPlans[s].replacement.find(l + kUba);
    return rep == kPlans[s].replacement.end() ? l + kUba : rep->second;
}

inline const std::vector<xsr::Partition> kPartitions = {{0x10, 1, 0, 10}, {0x20, 2, 10, 12}};
inline const std::string kText1 = "first EPIA text";
inline const std::string kText2(300, 'x');

inline std::vector<std::pair<std::string, uint32_t>> Features()
{
    std::vector<std::pair<std::string, uint32_t>> f = {
        {"UBA area: Start block", kUba},      {"Unlocked area: Start block", kUnlocked},
        {"RBA area: Start block", kRbaStart}, {"RBA area: Number of blocks", kRba},
        {"NumOfPartEntry", 2},                {"EPIAID", 0x1234},
        {"EPIASize", 0x5678}};
    for (size_t k = 0; k < kPartitions.size(); ++k) {
        const std::string p = "Partition " + std::to_string(k + 1) + " ";
        const char* fields[4] = {"ID", "Attribute", "Start", "Length"};
        for (size_t i = 0; i < 4; ++i)
            f.push_back({p + fields[i], kPartitions[k][i]});
    }
    return f;
}

inline std::vector<std::pair<std::string, std::string>> TextFeatures()
{
    return {{"EPIAInf1", kText1}, {"EPIAInf2", kText2}};
}

struct PageOnDevice {
    uint32_t block, page;
    Bytes bytes;
};

// The pages socket index s's control blocks hold; every other page of them
// is erased.
inline std::vector<PageOnDevice> ControlPages(int s)
{
    const GbbmSocketPlan& plan = kPlans[s];
    auto generated = [] {
        Bytes page = xsr::Erased(kPage);
        xsr::LargeMarker(page, kMain);
        return page;
    };
    Bytes u1 = generated(), u2 = generated(), lock = generated(), parti = generated(), umap = generated(),
          lmap = generated(), epia = generated();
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
        return xsr::Assemble(kPage, kMain, {{{&map, 0, &map, true}, {&map, 0, &map, true}, {&map, 512, &map, true},
                                             {&map, 512, &map, true}}});
    };
    return {
        {plan.control[2], 0,
         xsr::Assemble(kPage, kMain, {{{&u1, 0, &u1, true}, {&u1, 0, &u1, true}, {&epia, 0, &u1, true},
                                       {&epia, 0, &u1, true}}})},
        {plan.control[2], 1, map_page(umap)},
        {plan.control[3], 0,
         xsr::Assemble(kPage, kMain, {{{&u2, 0, &u1, true}, {&u2, 0, &u1, true}, {&epia, 0, &u1, true},
                                       {&epia, 0, &u1, true}}})},
        {plan.control[3], 1, map_page(umap)},
        {plan.control[4], 0,
         xsr::Assemble(kPage, kMain, {{{&lock, 0, &lock, true}, {&lock, 0, &lock, true},
                                       {&parti, 0, &parti, true}, {&parti, 0, &parti, true}}})},
        {plan.control[4], 1, map_page(lmap)},
    };
}

} // namespace gbbm22
