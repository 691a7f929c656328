// Whole jobs with the FlashFX Pro 3.3 schemes (206, 208) and FlashFX Tera
// (263) on four sockets of this device's pages (256 blocks): a bad user
// block, the device's last block bad (the header blocks move), the last but
// one bad with a user block. Page 0 of the header block holds the header,
// the image's spare and 208's or 263's bytes, byte for byte per socket; each
// bad block's data in its replacement; the top R blocks unprogrammed but the
// header's. A second job over 208's devices leaves the same devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DatalightPages.h"
#include "FlashFx33Header.h"
#include "bbm/schemes/datalight/DatalightCodes.h"
#include "support/SchemeJobFixture.h"

namespace {

using namespace datalight_test;

constexpr uint32_t kBlocks = 256, kMain = 2048, kK = 0x10000000;

const std::set<uint32_t> kFactoryBad[4] = {{}, {20}, {255}, {30, 254}};

struct SocketLayout {
    uint32_t header, recorded;
    std::map<uint32_t, uint32_t> replacements;
    std::map<uint32_t, uint32_t> entries;
};

struct Scheme {
    uint32_t id;
    std::vector<std::pair<std::string, uint32_t>> features;
    uint32_t reserved;     // R
    uint32_t header_block; // logical
    std::array<SocketLayout, 4> sockets;
    std::function<void(Bytes& page)> spare; // the scheme's bytes of the header page
};

void PrintTo(const Scheme& s, std::ostream* os) { *os << s.id; }

const std::array<SocketLayout, 4> kV33 = {{
    {254, 255, {}, {{255, kK | 255}, {254, kK | 254}}},
    {254, 255, {{20, 253}}, {{255, kK | 255}, {254, kK | 254}, {253, 20}}},
    {253, 254, {}, {{255, 255}, {254, kK | 254}, {253, kK | 253}}},
    {253, 255, {{30, 252}}, {{255, kK | 255}, {254, 254}, {253, kK | 253}, {252, 30}}},
}};

const std::array<SocketLayout, 4> kTera = {{
    {255, 254, {}, {{255, kK | 255}, {254, kK | 254}}},
    {255, 254, {{20, 253}}, {{255, kK | 255}, {254, kK | 254}, {253, 20}}},
    {254, 253, {}, {{255, 255}, {254, kK | 254}, {253, kK | 253}}},
    {255, 253, {{30, 252}}, {{255, kK | 255}, {254, 254}, {253, kK | 253}, {252, 30}}},
}};

const Scheme kSchemes[] = {
    {206, {}, 6, 254, kV33, [](Bytes&) {}},
    {208, {}, 6, 254, kV33, [](Bytes& p) { PutBcm5892Spare(p, kMain, 32); }},
    {263, {{"ECC store from", 32}}, 5, 255, kTera, [](Bytes& p) { PutTeraSpare(p, kMain, 32); }},
};

class FlashFx33Job : public SchemeJobTest, public ::testing::WithParamInterface<Scheme> {};

} // namespace

TEST_P(FlashFx33Job, HeaderPagesAndReplacements)
{
    const Scheme& sc = GetParam();
    UseFpga(0xF110, 6);
    UseGeometry(kBlocks, 8);
    for (int s = 0; s < 4; ++s)
        for (uint32_t b : kFactoryBad[s])
            device(s).AddFactoryBadBlock(b);
    DirtyGoodBlocks();
    const Bytes image = MakeImage(sc.id);
    sim::job::JobSpec spec = JobOf(sc.id);
    spec.features = sc.features;
    const bool read_back = sc.id == 206;
    if (!read_back)
        spec.ops = {sim::job::Operation::Erase, sim::job::Operation::BlankCheck, sim::job::Operation::Program,
                    sim::job::Operation::Verify};
    const sim::job::JobResult r = RunJobOf(spec, image);
    ExpectPassed(r);

    const uint32_t areas = sc.reserved + 2;
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket index " + std::to_string(s));
        const SocketLayout& layout = sc.sockets[size_t(s)];
        const auto physical = [&](uint32_t l) {
            if (l == sc.header_block)
                return layout.header;
            auto it = layout.replacements.find(l);
            return it == layout.replacements.end() ? l : it->second;
        };
        for (uint32_t l = 0; l < kBlocks - sc.reserved; ++l)
            ExpectImageBlock(s, physical(l), image, l);
        ExpectImageBlock(s, layout.header, image, sc.header_block);
        Bytes page0 = ImagePage(image, sc.header_block, 0);
        const Bytes header = Header({0, 64, 11, areas, kBlocks, layout.recorded, layout.entries});
        std::fill_n(page0.begin(), kMain, 0xFF);
        std::copy(header.begin(), header.end(), page0.begin());
        sc.spare(page0);
        ExpectPage(s, layout.header, 0, page0);
        if (read_back) {
            Bytes read(image.size(), 0xFF);
            for (uint32_t l = 0; l < kBlocks; ++l)
                for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                    const Bytes got = Expected(s, physical(l), p);
                    std::copy(got.begin(), got.end(),
                              read.begin() + std::ptrdiff_t((size_t(l) * PagesPerBlock() + p) * PageBytes()));
                }
            std::copy(image.begin() + std::ptrdiff_t(Blocks()) * BlockBytes(), image.end(),
                      read.begin() + std::ptrdiff_t(Blocks()) * BlockBytes());
            ExpectJobRead(s, read);
        }
    }
    ExpectOtpPages(image);
    ExpectDevices();
    if (sc.id != 208)
        return;
    const Outcome first = Record(r);
    spec.ops = {sim::job::Operation::Erase, sim::job::Operation::Program, sim::job::Operation::Verify};
    const sim::job::JobResult again = RunJobOf(spec, image);
    ExpectPassed(again);
    EXPECT_EQ(Record(again).devices, first.devices);
}

INSTANTIATE_TEST_SUITE_P(Schemes, FlashFx33Job, ::testing::ValuesIn(kSchemes),
                         [](const auto& info) { return std::to_string(info.param.id); });
