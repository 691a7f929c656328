// Whole jobs with the FlashFX Pro 3.0 block-map schemes (76, 210, 212, 142,
// 141) on four sockets of this device's pages (256 blocks): bad blocks in
// the user area and the reserved area, the device's last block bad on one
// socket and the last but one on another. Each logical block in its
// replacement, the two map copies in page 0 of their physical blocks with
// each scheme's finish, the other pages of the map blocks blank; 141's
// images and paddings where its map puts them; 212's on-chip ECC by block.
// A second job over the devices 210 and 142 left (their map pages carry
// spare bytes of their own) finds the same bad blocks and leaves the same
// devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DatalightPages.h"
#include "bbm/codes/HammingLayouts.h"
#include "bbm/schemes/datalight/DatalightCodes.h"
#include "support/SchemeJobFixture.h"

namespace {

using namespace datalight_test;

constexpr uint32_t kBlocks = 256, kBadMax = 8, kMain = 2048, kSpare = 128;
constexpr uint32_t kMapCopy = 0x7FFFFFFF, kBad = 0x7FFFFFFE, kReplaces = 0x80000000;

const std::set<uint32_t> kFactoryBad[4] = {{200}, {20, 255}, {30, 254}, {40, 120, 252}};

struct SocketLayout {
    uint32_t copy0, copy1;
    std::map<uint32_t, uint32_t> replacements;
    std::map<uint32_t, uint32_t> entries;
};

struct Scheme {
    uint32_t id;
    std::vector<std::pair<std::string, uint32_t>> features;
    uint32_t map_block;   // the first map block's logical number
    uint32_t users;       // header fields before parity
    uint16_t code, reserved;
    std::array<SocketLayout, 4> sockets;
    // The scheme's finish of the map page (8-bit device).
    std::function<void(Bytes& page)> finish;
};

void PrintTo(const Scheme& s, std::ostream* os) { *os << s.id; }

// 76's map (and so 210's and 212's): R = 6, the pair on the first two
// adjacent good reserved blocks, replacements from the top down.
const std::array<SocketLayout, 4> kV3 = {{
    {254, 255, {{200, 253}}, {{0, kMapCopy}, {1, kMapCopy}, {2, kReplaces + 200}}},
    {253, 254, {{20, 252}}, {{0, kBad}, {1, kMapCopy}, {2, kMapCopy}, {3, kReplaces + 20}}},
    {252, 253, {{30, 255}}, {{0, kReplaces + 30}, {1, kBad}, {2, kMapCopy}, {3, kMapCopy}}},
    {254, 255, {{40, 253}, {120, 251}}, {{0, kMapCopy}, {1, kMapCopy}, {2, kReplaces + 40}, {3, kBad}, {4, kReplaces + 120}}},
}};

// 142: the last-but-one bad gives up the last block.
std::array<SocketLayout, 4> Mv()
{
    std::array<SocketLayout, 4> m = kV3;
    m[2] = {252, 253, {{30, 251}}, {{0, kBad}, {1, kBad}, {2, kMapCopy}, {3, kMapCopy}, {4, kReplaces + 30}}};
    return m;
}

// 141: R the job's 8, the file system from 165; only 200 is replaced, its
// entry 200 - 165 = 35 (odd already).
const std::array<SocketLayout, 4> kTi = {{
    {254, 255, {{200, 253}}, {{0, kMapCopy}, {1, kMapCopy}, {2, 35}}},
    {253, 254, {}, {{0, kBad}, {1, kMapCopy}, {2, kMapCopy}}},
    {252, 253, {}, {{0, kBad}, {1, kBad}, {2, kMapCopy}, {3, kMapCopy}}},
    {254, 255, {}, {{0, kMapCopy}, {1, kMapCopy}}},
}};

void Records(Bytes& page, uint32_t at, uint32_t pieces)
{
    for (uint32_t k = 0; k < pieces; ++k) {
        uint8_t r[3];
        DclEccRecord(DclEccGenerate(page.data() + 512 * k, 512), r);
        std::copy_n(r, 3, page.begin() + kMain + at + 3 * k);
    }
}

const Scheme kSchemes[] = {
    {76, {}, 250, 250, 17, 6, kV3, [](Bytes&) {}},
    {210, {{"ECC1 store from", 40}}, 250, 250, 17, 6, kV3,
     [](Bytes& p) {
         p[kMain + 7] = 0x0F;
         Records(p, 40, 4);
         Records(p, 8, 4);
     }},
    {212, {}, 250, 250, 17, 6, kV3, [](Bytes& p) { p[kMain + 3] = 0x00; }},
    {142, {}, 250, 250, 17, 6, Mv(),
     [](Bytes& p) {
         for (uint32_t k = 0; k < 4; ++k)
             ECC_Monahans_6BYTE(p.data() + 512 * k, p.data() + kMain + 40 + 6 * k, 1);
     }},
    {141, {}, 248, 89, 0, 2, kTi, [](Bytes&) {}},
};

class FlashFx30Job : public SchemeJobTest, public ::testing::WithParamInterface<Scheme> {
protected:
    // The physical block of logical block l below the map blocks; 141's
    // leading and image ranges skip their bad blocks, its paddings are 0.
    uint32_t Physical(const Scheme& sc, int s, uint32_t l)
    {
        if (sc.id == 141 && l < 165) {
            const uint32_t first = l < 53 ? 0 : 53, size = l < 53 ? 52 : 56;
            if (l >= first + size)
                return 0;
            uint32_t phys = first;
            for (uint32_t k = first; k <= l; ++k, ++phys)
                while (BadBlocks(s).count(phys))
                    ++phys;
            return phys - 1;
        }
        const auto& r = sc.sockets[size_t(s)].replacements;
        auto it = r.find(l);
        return it == r.end() ? l : it->second;
    }
};

} // namespace

TEST_P(FlashFx30Job, MapPagesReplacementsAndTheSecondJob)
{
    const Scheme& sc = GetParam();
    // The accelerated FPGA, and the read-back only where it shows more
    // than the devices do (76's map blocks left out, 141's paddings): the
    // jobs are large.
    UseFpga(0xF110, 6);
    UseGeometry(kBlocks, kBadMax);
    for (int s = 0; s < 4; ++s)
        for (uint32_t b : kFactoryBad[s])
            device(s).AddFactoryBadBlock(b);
    DirtyGoodBlocks();
    const Bytes image = MakeImage(sc.id);
    sim::job::JobSpec spec = JobOf(sc.id);
    spec.features = sc.features;
    const bool read_back = sc.id == 76 || sc.id == 141;
    if (!read_back)
        spec.ops = {sim::job::Operation::Erase, sim::job::Operation::BlankCheck, sim::job::Operation::Program,
                    sim::job::Operation::Verify};
    // 212: the device's on-chip ECC at each program, from the trace.
    if (sc.id == 212)
        TraceProgram(spec);
    const sim::job::JobResult r = RunJobOf(spec, image);
    nand().EnableTrace(false);
    ExpectPassed(r);

    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket index " + std::to_string(s));
        const SocketLayout& layout = sc.sockets[size_t(s)];
        Bytes read(image.size(), 0xFF);
        for (uint32_t l = 0; l < sc.map_block; ++l) {
            const uint32_t phys = Physical(sc, s, l);
            const bool padding = sc.id == 141 && (l == 52 || (l >= 109 && l < 165));
            if (!padding)
                ExpectImageBlock(s, phys, image, l);
        }
        for (int copy : {0, 1}) {
            Bytes page = MapPage(kMain, kSpare, copy, sc.users, sc.code, sc.reserved, layout.entries);
            sc.finish(page);
            ExpectPage(s, copy ? layout.copy1 : layout.copy0, 0, page);
        }
        // What each logical block reads back from where it lies (141's
        // paddings read block 0).
        for (uint32_t l = 0; l < sc.map_block; ++l)
            for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                const Bytes got = Expected(s, Physical(sc, s, l), p);
                std::copy(got.begin(), got.end(), read.begin() + std::ptrdiff_t((size_t(l) * PagesPerBlock() + p) * PageBytes()));
            }
        std::copy(image.begin() + std::ptrdiff_t(Blocks()) * BlockBytes(), image.end(),
                  read.begin() + std::ptrdiff_t(Blocks()) * BlockBytes());
        if (read_back)
            ExpectJobRead(s, read);
        if (sc.id == 212) {
            // Off for blocks 0 to 3, on from 4 (the map blocks included).
            std::map<uint32_t, std::set<bool>> want;
            for (uint32_t l = 0; l < sc.map_block; ++l)
                want[Physical(sc, s, l)] = {l >= 4};
            want[layout.copy0] = want[layout.copy1] = {true};
            EXPECT_EQ(ProgramEccStates(s), want);
        }
    }
    ExpectOtpPages(image);
    ExpectDevices();
    if (sc.id != 210 && sc.id != 142)
        return;
    spec.on_progress = nullptr;

    // The devices as they are: a second job sees the same bad blocks (no
    // generated page looks like a mark) and leaves the same devices.
    const Outcome first = Record(r);
    spec.ops = {sim::job::Operation::Erase, sim::job::Operation::Program, sim::job::Operation::Verify};
    const sim::job::JobResult again = RunJobOf(spec, image);
    ExpectPassed(again);
    const Outcome second = Record(again);
    EXPECT_EQ(second.devices, first.devices);
    const auto lists = [](const std::vector<std::string>& log) {
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.find(" bad blocks= ") != std::string::npos)
                out.push_back(line);
        return out;
    };
    const std::vector<std::string> before = lists(r.event_log), after = lists(again.event_log);
    ASSERT_EQ(before.size(), 4u);
    ASSERT_GE(after.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 4), before);
}

INSTANTIATE_TEST_SUITE_P(Schemes, FlashFx30Job, ::testing::ValuesIn(kSchemes),
                         [](const auto& info) { return std::to_string(info.param.id); });
