// Whole jobs (erase, blank check, program, verify on the accelerated FPGA)
// of the reserved-area schemes with a map or table page on four sockets of
// the device's full geometry: each socket's bad user blocks on their
// replacements, the map and table pages and their filler pages, every other
// page erased, one socket rejected for its bad blocks and left untouched.
// The image carries data only in the blocks a test names (the rest is
// 0xFF), so that the devices can be checked page by page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReservedAreaJob.h"

namespace {

using namespace reserved_pages;

class MapPageJob : public ReservedAreaJobTest {};

// Index 1: user block 5 and the top candidate 2047; index 2: user block 3
// and a reserve block; index 3: block 0, rejected. Logical v lies on v + 1;
// block 0 holds each socket's map in page 0 and the bank page in the others.
TEST_F(MapPageJob, Lge14)
{
    Devices(2048, {{{}, {5, 2047}, {3, 1990}, {0}}});
    const SparseImage image(2048, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    ExpectInPlace(image, 1, 13, 3, {{4, 2046, 1}, {2, 2047, 2}}, 1);
    const Pairs slots[3] = {{}, {{5, 2046}, {0, 0}}, {{3, 2047}, {0, 0}}};
    const uint32_t count[3] = {0, 2, 1}, next[3] = {2047, 2045, 2046};
    for (int s = 0; s < 3; ++s) {
        ExpectPage(s, 0, 0, Lge14Page(MapBytes(0x8192A5A6, count[s], next[s], slots[s], false)));
        for (uint32_t p = 1; p < PagesPerBlock(); ++p)
            ExpectPage(s, 0, p, Lge14Page());
    }
    // The map page's zero byte where the device keeps its mark: the image
    // check is turned off for it.
    sim::job::JobSpec spec = Spec(277);
    spec.features = {{"Check BB Marker In DataFile", 0}};
    Run(spec, image, 3, {"0 block is bad block on DUT1 \n"});
    ExpectDevices();
}

// Index 1: the first map block 1976; index 2: user block 7 and the top
// candidate; index 3: block 0, rejected by the list check and the map.
TEST_F(MapPageJob, Lge25)
{
    Devices(2048, {{{}, {1976}, {7, 2047}, {0}}});
    const SparseImage image(2048, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1975, 1976, 1977, 1978});
    ExpectInPlace(image, 0, 13, 3, {{7, 2046, 2}});
    ExpectInPlace(image, 1975, 1976, 3);
    const Bytes maps[3] = {MapBytes(0x8192A5A7, 0, 2047, {}, true),
                           MapBytes(0x8192A5A7, 0, 2046, {{1976, 2047}}, true),
                           MapBytes(0x8192A5A7, 2, 2045, {{7, 2046}, {0, 0}}, true)};
    const Bytes filler = MainSparePage({}, SectorBchGf14T4);
    for (int s = 0; s < 3; ++s)
        for (uint32_t block : {s == 1 ? 1977u : 1976u, 1983u}) {
            ExpectPage(s, block, 0, MainSparePage(maps[s], SectorBchGf14T4));
            for (uint32_t p = 1; p < PagesPerBlock(); ++p)
                ExpectPage(s, block, p, filler);
        }
    Run(Spec(275), image, 3, {"Block 0 is bad on Skt1", "0 block is bad block on DUT1 \n"});
    ExpectDevices();
}

// Index 1: the first map block 1952, so that 1953 takes the map and its
// user data is not written there; index 2: user block 7, the top candidate
// and a user block of the map area; index 3: the map area crowded, rejected.
TEST_F(MapPageJob, Bcm)
{
    std::vector<uint32_t> crowded;
    for (uint32_t b = 1953; b <= 1983; ++b)
        crowded.push_back(b);
    Devices(2048, {{{}, {1952}, {7, 1960, 2047}, crowded}});
    std::set<uint32_t> data = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (uint32_t b = 1950; b <= 1985; ++b)
        data.insert(b);
    const SparseImage image(2048, data);
    ExpectInPlace(image, 0, 13, 3, {{7, 2046, 2}});
    ExpectInPlace(image, 1950, 1984, 3, {{1952, 1953, 1}, {1953, ~0u, 1}, {1960, ~0u, 2}});
    const Bytes maps[3] = {MapBytes(0x8192A5A7, 0, 2047, {}, true), MapBytes(0x8192A5A7, 1, 2046, {{0, 0}}, true),
                           MapBytes(0x8192A5A7, 2, 2045, {{7, 2046}, {0, 0}, {0, 0}}, true)};
    for (int s = 0; s < 3; ++s) {
        ExpectPage(s, s == 1 ? 1953 : 1952, 0, MainSparePage(maps[s], SectorBchGf13T4));
        ExpectPage(s, 1983, 0, MainSparePage(maps[s], SectorBchGf13T4));
    }
    Run(Spec(193), image, 3,
        {"Not enough blocks for bad block table area 1952 on DUT1 \n",
         "Block 1953 holds the bad block table on DUT3: the data of logical block 1953 is not written there \n",
         "Block 1960 in the bad block table area is bad on DUT2: its data is not written there \n"});
    ExpectDevices();
}

// Index 1: user block 10 and the top candidate; index 2: table block 2046,
// which leaves it out on every socket; index 3: both table blocks, rejected.
TEST_F(MapPageJob, Hyundai)
{
    Devices(2048, {{{}, {10, 2045}, {2046}, {2046, 2047}}});
    std::set<uint32_t> data = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (uint32_t b = 2040; b < 2048; ++b)
        data.insert(b);
    const SparseImage image(2048, data);
    ExpectInPlace(image, 0, 13, 3, {{10, 2044, 1}});
    const Bytes tables[3] = {HyundaiTable(0, {}), HyundaiTable(2, {{10, 2044}, {2045, 0}}), HyundaiTable(0, {})};
    for (int s = 0; s < 3; ++s) {
        ExpectPage(s, 2047, 0, tables[s]);
        ExpectData(s, 2047, image, 2047, 1);
    }
    Run(Spec(218), image, 3, {"Not enough blocks for bad block table area 2046 on DUT1 \n"});
    ExpectDevices();
}

// "RBALGE22" needs 3,968 blocks: on 4,096, index 1 with user block 10 and a
// map-area block, index 2 with the first map block, index 3 with block 0.
TEST_F(MapPageJob, Lge22OnFourThousandBlocks)
{
    Devices(4096, {{{}, {10, 3967}, {3952}, {0}}});
    const SparseImage image(4096, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 3950, 3951});
    ExpectInPlace(image, 0, 13, 3, {{10, 4095, 1}});
    ExpectInPlace(image, 3950, 3952, 3);
    const Bytes maps[3] = {MapBytes(0x8192A5A7, 0, 4095, {}, true),
                           MapBytes(0x8192A5A7, 1, 4093, {{10, 4095}, {3967, 4094}}, true),
                           MapBytes(0x8192A5A7, 0, 4094, {{3952, 4095}}, true)};
    const uint32_t first[3] = {3952, 3952, 3953}, second[3] = {3967, 3966, 3967};
    const Bytes filler = MainSparePage({}, SectorBchGf14T4);
    for (int s = 0; s < 3; ++s)
        for (uint32_t block : {first[s], second[s]}) {
            ExpectPage(s, block, 0, MainSparePage(maps[s], SectorBchGf14T4));
            for (uint32_t p = 1; p < PagesPerBlock(); ++p)
                ExpectPage(s, block, p, filler);
        }
    Run(Spec(280), image, 3, {"Block 0 is bad on Skt1", "0 block is bad block on DUT1 \n"});
    ExpectDevices();
}

} // namespace
