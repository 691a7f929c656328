// "Samsung PocketMory Filesystem" (111) for tests: its 28 special features
// (seven areas of Start, End (inclusive), Length and Option), and the VFL
// context and spare area it must write, from their layouts.
//
//   PocketMoryAreas a = kPocketMorySmall;   // a 32-block layout
//   a[0].option = 0x01000000;              // two banks
//   SetPocketMoryAreas(host(), a);          // or PocketMoryFeatures(a) for a job
//   PocketMoryContext c{0, 26, 3, 1, 1, {15, 0, 0, 0}, {{0, 0xBF}}, {0, 0xFF, 0xFF, 0xFF}};
//   std::vector<uint8_t> page = PocketMoryContextPage(c);
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bbm/schemes/samsung_xsr/BBMgr_SAM_PocketMory.h"
#include "platform/host/SimHost.h"

struct PocketMoryArea {
    uint32_t start, end, length, option;
};
using PocketMoryAreas = std::array<PocketMoryArea, 7>;

// Within blocks 0 to 31: the system block 0 (area 1), a TOC of 2 blocks in
// 2-5, 2 block pairs in 6-13, area 4 of 4 blocks in 14-19, the context
// area 20-21, the reserve 22-25 and area 7 of 4 blocks in 26-31. The pads:
// block 1, 4-5, 10-13, 18-19, 30-31.
inline constexpr PocketMoryAreas kPocketMorySmall = {{
    {0, 1, 1, 0},
    {2, 5, 2, 0},
    {6, 13, 4, 0},
    {14, 19, 4, 0},
    {20, 21, 2, 0},
    {22, 25, 4, 0},
    {26, 31, 4, 0},
}};

// kPocketMorySmall with area 5 of six blocks (20-25), so that its flags 0 to
// 2 are set from blocks 21, 23 and 25; the reserve 26-29, area 7 in 30-31.
inline constexpr PocketMoryAreas kPocketMoryWideContext = {{
    {0, 1, 1, 0},
    {2, 5, 2, 0},
    {6, 13, 4, 0},
    {14, 19, 4, 0},
    {20, 25, 6, 0},
    {26, 29, 4, 0},
    {30, 31, 2, 0},
}};

inline std::vector<std::pair<std::string, uint32_t>> PocketMoryFeatures(const PocketMoryAreas& areas)
{
    std::vector<std::pair<std::string, uint32_t>> out;
    for (size_t i = 0; i < areas.size(); ++i) {
        const std::string n = "PocketMory " + std::to_string(i + 1) + " ";
        out.emplace_back(n + "Start", areas[i].start);
        out.emplace_back(n + "End", areas[i].end);
        out.emplace_back(n + "Length", areas[i].length);
        out.emplace_back(n + "Option", areas[i].option);
    }
    return out;
}

inline void SetPocketMoryAreas(sim::SimHost& host, const PocketMoryAreas& areas)
{
    for (const auto& [name, value] : PocketMoryFeatures(areas))
        host.SetFeature(name, value);
}

// A VFL context from its fields, little-endian, 0xFF where nothing is said.
struct PocketMoryContext {
    uint32_t bank, first_block, index, count, plane_count;
    std::vector<uint32_t> list;          // the replacement list's first entries
    std::map<uint32_t, uint8_t> bitmap;  // bitmap bytes that are not 0xFF
    std::array<uint8_t, 4> flags;

    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> c(2012, 0xFF);
        auto put16 = [&](size_t at, uint32_t v) {
            c[at] = uint8_t(v);
            c[at + 1] = uint8_t(v >> 8);
        };
        auto put32 = [&](size_t at, uint32_t v) {
            put16(at, v);
            put16(at + 2, v >> 16);
        };
        put32(0, bank);
        for (uint32_t k = 0; k < 10; ++k)
            put16(4 + 2 * k, first_block + k);
        put16(134, 0);
        put32(140, index);
        put16(144, count);
        put16(146, 0);
        put16(148, 0);
        put16(150, plane_count);
        for (size_t k = 0; k < list.size(); ++k)
            put16(152 + 2 * k, list[k]);
        for (const auto& [at, v] : bitmap)
            c[1752 + at] = v;
        std::copy(flags.begin(), flags.end(), c.begin() + 2008);
        return c;
    }
};

// The target's spare layout of a page of 2,048 main bytes (spare bytes 64
// on keep their value): fixed head, page mark, the four sectors' parities,
// the parity of spare bytes 4-47, and its copy.
inline void PocketMorySpare(std::vector<uint8_t>& page, bool mark)
{
    using Pm = BBMgr_SAMSUNG_Pocketmory;
    uint8_t* spare = page.data() + 2048;
    std::fill(spare, spare + 16, 0xFF);
    spare[1] = 0x00;
    spare[8] = mark ? 0x00 : 0xFF;
    for (int k = 0; k < 4; ++k) {
        Pm::enc_reg(512, page.data() + 512 * k, spare + 16 + 8 * k);
        spare[23 + 8 * k] = 0x00;
    }
    std::vector<uint8_t> meta(512, 0xFF);
    std::copy(spare + 4, spare + 48, meta.begin());
    Pm::enc_reg(512, meta.data(), spare + 48);
    spare[55] = 0x00;
    std::copy(spare + 48, spare + 56, spare + 56);
}

// The VFL context page on a 2,048 + 128-byte page.
inline std::vector<uint8_t> PocketMoryContextPage(const PocketMoryContext& c)
{
    std::vector<uint8_t> page = c.Bytes();
    page.resize(2048, 0x00);
    page.resize(2048 + 128, 0xFF);
    PocketMorySpare(page, true);
    return page;
}
