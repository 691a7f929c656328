// Whole jobs of the reserved-area schemes without a device-end map on four
// sockets: "File System style" and "Lexmark RBA style" on 64-block devices
// (the latter twice over the same devices, the second job reading the lists
// the first one wrote), the PAN boot-area schemes on 512 blocks; each
// socket's replacements and generated pages byte for byte, every other page
// erased, one socket rejected for its bad blocks and left untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ReservedAreaJob.h"
#include "bbm/schemes/reserved_area/ReservedAreaCodes.h"

namespace {

using namespace reserved_pages;

class NoMapJob : public ReservedAreaJobTest {
protected:
    static std::set<uint32_t> AllBlocks(uint32_t n)
    {
        std::set<uint32_t> all;
        for (uint32_t b = 0; b < n; ++b)
            all.insert(b);
        return all;
    }
};

// 64 blocks, a reserve of 8 (56 to 63). Index 1: user block 5 and reserve
// block 56; index 2: user blocks 20 and 30; index 3: block 0, rejected by
// the list check and by the map. Each socket reads its data back.
TEST_F(NoMapJob, FileSystemStyle)
{
    Devices(64, {{{}, {5, 56}, {20, 30}, {0}}}, 8, true);
    const SparseImage image(64, AllBlocks(64));
    ExpectInPlace(image, 0, 56, 3, {{5, 57, 1}, {20, 56, 2}, {30, 57, 2}});
    const Pairs entries[3] = {{}, {{5, 57}, {56, 58}}, {{20, 56}, {30, 57}}};
    Bytes pages[3];
    for (int s = 0; s < 3; ++s) {
        Bytes& page = pages[s];
        page.assign(kPage, 0xFF);
        const Bytes own = image.Page(0, 0);
        std::copy_n(own.begin(), 8, page.begin());
        for (size_t k = 0; k < entries[s].size(); ++k)
            for (uint32_t v : {0u, 1u}) {
                const uint32_t n = v ? entries[s][k].second : entries[s][k].first;
                page[8 + 4 * k + 2 * v] = uint8_t(n);
                page[9 + 4 * k + 2 * v] = uint8_t(n >> 8);
            }
        ExpectPage(s, 0, 0, page);
    }
    sim::job::JobSpec spec = Spec(11, {Operation::Erase, Operation::BlankCheck, Operation::Program,
                                       Operation::Verify, Operation::Read});
    spec.job_param_texts = {{18, std::to_string(56u * 64 * kPage)}};
    Run(spec, image, 3, {"Block 0 is bad on Skt1", "Block 0 for map table is bad on DUT4."});
    ExpectDevices();
    for (int s = 0; s < 3; ++s) {
        Bytes read(image.DataSize(), 0xFF);
        for (uint32_t l = 0; l < 56; ++l)
            for (uint32_t p = 0; p < 64; ++p) {
                const Bytes page = l == 0 && p == 0 ? pages[s] : image.Page(l, p);
                std::copy(page.begin(), page.end(), read.begin() + (size_t(l) * 64 + p) * kPage);
            }
        EXPECT_TRUE(JobReadOf(s) == read) << "socket index " << s << ": " << Difference(JobReadOf(s), read);
    }
}

// 64 blocks, a reserve of 8. Index 1: user blocks 5 and 10; index 2: the
// top reserve block; index 3: block 0, rejected. The second job over the
// same devices (sockets 2 to 4) reads the lists with the table style and
// writes the same devices again.
TEST_F(NoMapJob, LexmarkReadsItsListsBackInTheNextJob)
{
    Devices(64, {{{}, {5, 10}, {63}, {0}}}, 8);
    std::set<uint32_t> data;
    for (uint32_t b = 0; b < 16; ++b)
        data.insert(b);
    const SparseImage image(64, data);
    ExpectInPlace(image, 0, 16, 3, {{5, 63, 1}, {10, 62, 1}});
    const Pairs lists[3] = {{}, {{5, 63}, {10, 62}}, {{63, 63}}};
    for (int s = 0; s < 3; ++s) {
        Bytes desc = image.Page(0, 0);
        for (const auto& [at, v] : std::vector<std::pair<size_t, uint32_t>>{
                 {0x44, 0x2C | 0xDA << 8}, {0x48, 2048 * 64}, {0x4C, 64u * 2048 * 64}, {0x68, 8}, {0x6C, 0x1FC00},
                 {0x84, 2048}})
            Put32(desc.data() + at, v, false);
        ProtectedSectorSpare(desc.data(), desc.data() + 2048);
        ExpectPage(s, 0, 0, desc);
        Bytes list = image.Page(0, 63);
        std::fill_n(list.begin() + 0x400, 0x100, 0xFF);
        for (size_t k = 0; k < lists[s].size(); ++k)
            Put32(list.data() + 0x400 + 4 * k, lists[s][k].first << 16 | lists[s][k].second, false);
        ProtectedSectorSpare(list.data() + 0x400, list.data() + 2080);
        ExpectPage(s, 0, 63, list);
    }
    sim::job::JobSpec spec = Spec(222);
    spec.features = {{"Lex: Manufactory ID", 0x2C},
                     {"Lex: Device ID", 0xDA},
                     {"Lex: Number of Reserved blocks", 8},
                     {"Check BB Marker In DataFile", 0}};
    Run(spec, image, 3, {"Block 0 is bad on Skt1"});
    ExpectDevices();

    spec.features.push_back({"bad block detection", 1});
    spec.ops = {Operation::Erase, Operation::Program, Operation::Verify};
    spec.sockets = 0x0E;
    const sim::job::JobResult again = Run(spec, image, -1, {"BBM Use BBMARK_TABLE BB mark style\n"});
    for (const char* line : {"Skt3 bad blocks= < 2> 5, 10,", "Skt2 bad blocks= < 1> 63,"})
        EXPECT_NE(std::find_if(again.event_log.begin(), again.event_log.end(),
                               [&](const std::string& l) { return l.rfind(line, 0) == 0; }),
                  again.event_log.end())
            << line;
    ExpectDevices();
}

struct PanCase {
    uint32_t id;
    const char* line;
};

class PanJob : public NoMapJob, public ::testing::WithParamInterface<PanCase> {};

// 512 blocks: the boot area is the device, 480 blocks of data and a reserve
// of 32. Index 1: 5 and 7 go to 511 and 510; index 2: 5 goes to 510 past the
// bad 511; index 3: 33 bad blocks in the boot area, rejected.
TEST_P(PanJob, BootAreaBlocksLandOnTheReserve)
{
    Devices(512, {{{}, {5, 7}, {5, 511}, BlockRun(100, 33)}});
    std::set<uint32_t> data;
    for (uint32_t b = 0; b < 16; ++b)
        data.insert(b);
    for (uint32_t b = 470; b < 512; ++b)
        data.insert(b);
    const SparseImage image(512, data);
    ExpectInPlace(image, 0, 16, 3, {{5, 511, 1}, {7, 510, 1}, {5, 510, 2}});
    ExpectInPlace(image, 470, 480, 3);
    Run(Spec(GetParam().id), image, 3, {GetParam().line});
    ExpectDevices();
}

INSTANTIATE_TEST_SUITE_P(Schemes, PanJob,
                         ::testing::Values(PanCase{127, "Too many bad blocks in SKT1 (33 bad blks)"},
                                           PanCase{169, "Too many bad blocks in Boot Storage Area of SKT1 (33 bad blks)"}),
                         [](const auto& info) { return "Id" + std::to_string(info.param.id); });

} // namespace
