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
#include "support/SchemeJobFixture.h"
#include "support/XsrPages.h"

namespace {

using xsr::Bytes;
using Entries = std::vector<std::pair<uint32_t, uint32_t>>;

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

struct SocketPlan {
    std::set<uint32_t> bad;
    std::vector<uint32_t> control;
    std::map<uint32_t, uint32_t> replacement;
};

class XsrJob : public SchemeJobTest {
protected:
    void AddBadBlocks(const SocketPlan (&plans)[4])
    {
        for (int s = 0; s < 4; ++s)
            for (uint32_t b : plans[s].bad)
                device(s).AddFactoryBadBlock(b);
        DirtyGoodBlocks();
    }
    size_t Main() { return size_t(geometry().main_words) * geometry().BytesPerWord(); }
    static Entries MapEntries(const SocketPlan& plan, uint32_t lo, uint32_t hi, uint32_t rba_start)
    {
        Entries e;
        for (const auto& [bad, rep] : plan.replacement)
            if (lo <= bad && bad < hi)
                e.push_back({bad, rep - rba_start});
        return e;
    }
    // A generated page: 0xFF (or `main_fill` in the main area), its fields,
    // then its spare.
    Bytes Generated(const std::function<void(Bytes&)>& fields, const std::function<void(Bytes&)>& spare,
                    uint8_t main_fill = 0xFF)
    {
        Bytes page = xsr::Erased(PageBytes());
        std::fill(page.begin(), page.begin() + std::ptrdiff_t(Main()), main_fill);
        fields(page);
        spare(page);
        return page;
    }
    Bytes TwoPages(const Bytes& a, const Bytes& b)
    {
        return xsr::Assemble(PageBytes(), Main(),
                             {{{&a, 0, &a, false}, {&a, 0, &a, false}, {&b, 0, &b, false}, {&b, 0, &b, false}}});
    }
    // The map's sector page: its first sector twice, then `tail` (0xFF with
    // the map's header, or a header page of its own).
    Bytes MapPage(const Bytes& map, const Bytes* tail = nullptr)
    {
        Bytes header = xsr::Erased(PageBytes());
        std::copy(map.begin(), map.begin() + 4, header.begin());
        const Bytes& t = tail ? *tail : header;
        return xsr::Assemble(PageBytes(), Main(), {{{&map, 0, &map, false}, {&map, 0, &map, false},
                                                    {&t, 0, tail ? &t : &map, false},
                                                    {&t, 0, tail ? &t : &map, false}}});
    }
    // Socket index s's read: each logical block below `blocks` as its
    // translation's block is expected to hold, the OTP pages the image's.
    Bytes ReadOf(int s, uint32_t blocks, const Bytes& image, const std::function<uint32_t(uint32_t)>& phys)
    {
        Bytes read(image.size(), 0xFF);
        for (uint32_t l = 0; l < blocks; ++l)
            for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                const Bytes page = Expected(s, phys(l), p);
                std::copy(page.begin(), page.end(), read.begin() + std::ptrdiff_t(l * BlockBytes() + p * PageBytes()));
            }
        std::copy(image.begin() + std::ptrdiff_t(Blocks() * BlockBytes()), image.end(),
                  read.begin() + std::ptrdiff_t(Blocks() * BlockBytes()));
        return read;
    }
};

} // namespace

// 77 on the GBBM 2.2 plan of 32 blocks: the user blocks from block 2 with
// replacements, the two page control blocks (2 and 4) over two sectors,
// their maps; verify and read include the control blocks.
TEST_F(XsrJob, PiaDevicesHoldTheUserBlocksAndTheControlPages)
{
    using namespace gbbm22;
    UseGeometry(32, 4);
    for (int s = 0; s < 4; ++s)
        for (uint32_t b : kPlans[s].bad)
            device(s).AddFactoryBadBlock(b);
    DirtyGoodBlocks();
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
    const auto spare = [&](Bytes& p) { xsr::Xsr4Spare(p, Main()); };
    for (int s = 0; s < 4; ++s) {
        const auto& plan = kPlans[s];
        for (uint32_t l = 0; l < kUserBlocks; ++l)
            ExpectImageBlock(s, plan.UserBlock(l), image, l);
        std::vector<std::pair<uint32_t, uint32_t>> unlocked, locked;
        for (const auto& [bad, rep] : plan.replacement) {
            if (bad < kUnlocked)
                locked.push_back({bad, rep - kRbaStart});
            else if (bad < kRbaStart)
                unlocked.push_back({bad, rep - kRbaStart});
        }
        const Bytes u = Generated([&](Bytes& p) { xsr::Pcb(p, "ULOCKPCH", plan.control[3]); }, spare);
        const Bytes x = Generated([&](Bytes& p) { xsr::PartitionPage(p, "XSRPARTI", kXsrPartitions); }, spare);
        const Bytes lock = Generated([&](Bytes& p) { xsr::Pcb(p, "LOCKPCHD", plan.control[4]); }, spare);
        const Bytes umap = Generated([&](Bytes& p) { xsr::Map(p, unlocked, 1); }, spare);
        const Bytes lmap = Generated([&](Bytes& p) { xsr::Map(p, locked, 1); }, spare);
        const Bytes ff = xsr::Erased(PageBytes());
        ExpectPage(s, plan.control[2], 0, TwoPages(u, ff));
        ExpectPage(s, plan.control[2], 1, MapPage(umap));
        ExpectPage(s, plan.control[4], 0, TwoPages(lock, x));
        ExpectPage(s, plan.control[4], 1, MapPage(lmap));
    }
    ExpectOtpPages(image);
    ExpectDevices();
    for (int s = 0; s < 4; ++s)
        ExpectJobRead(s, ReadOf(s, kUserBlocks + 6, image, [&](uint32_t l) {
                          return l < kUserBlocks ? kPlans[s].UserBlock(l) : kPlans[s].control[l - kUserBlocks];
                      }));
}

// 172 on 32 blocks: a boot loader of four blocks in blocks 0-7 past the bad
// ones there, the XSR area from block 8 with replacements from the RBA
// (22-31), the control blocks logical 22-27, the maps' sector pages ending
// in the shared header page, every spare with the ADI code.
TEST_F(XsrJob, AdiDevicesHoldBootLoaderXsrAreaAndControlPages)
{
    constexpr uint32_t kUnlocked = 12, kRbaStart = 22, kRba = 10, kBoot = 4;
    const SocketPlan plans[4] = {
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
    const auto spare = [&](Bytes& p) { xsr::AdiSpare(p, Main(), 1); };
    const Bytes header = Generated([](Bytes& p) { xsr::Map(p, {}, 1); }, spare);
    const Bytes ff = xsr::Erased(PageBytes());
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket index " + std::to_string(s));
        const SocketPlan& plan = plans[s];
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
        const Bytes u = Generated([&](Bytes& p) { xsr::Pcb(p, "ULOCKPCH", plan.control[3]); }, spare);
        const Bytes x = Generated([&](Bytes& p) { xsr::PartitionPage(p, "XSRPARTI", kXsrPartitions); }, spare);
        const Bytes lock = Generated([&](Bytes& p) { xsr::Pcb(p, "LOCKPCHD", plan.control[5]); }, spare);
        const Bytes umap = Generated([&](Bytes& p) { xsr::Map(p, MapEntries(plan, kUnlocked, kRbaStart, kRbaStart), 1); },
                                     spare);
        const Bytes lmap = Generated([&](Bytes& p) { xsr::Map(p, MapEntries(plan, 8, kUnlocked, kRbaStart), 1); },
                                     spare);
        ExpectPage(s, plan.control[2], 0, TwoPages(u, ff));
        ExpectPage(s, plan.control[2], 1, MapPage(umap, &header));
        ExpectPage(s, plan.control[4], 0, TwoPages(lock, x));
        ExpectPage(s, plan.control[4], 1, MapPage(lmap, &header));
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
    const SocketPlan plans[4] = {
        {{}, {24, 25, 31}, {}},
        {{6, 15, 25}, {24, 26, 31}, {{6, 30}, {15, 27}, {25, 25}}},
        {{20, 31}, {24, 25, 30}, {{20, 26}, {31, 31}}},
        {{3, 4, 24}, {25, 26, 31}, {{3, 30}, {4, 29}, {24, 24}}},
    };
    for (bool sixteen : {false, true}) {
        SCOPED_TRACE(sixteen ? "1,024 words, 16-bit bus" : "512 words, 8-bit bus");
        if (sixteen) {
            UseBusWidth16();
            UsePages(1024, 64, 64);
        } else {
            UsePages(512, 16, 32);
        }
        UseGeometry(32, 4);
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
            const SocketPlan& plan = plans[s];
            for (uint32_t l = 0; l < kUser; ++l) {
                const auto rep = plan.replacement.find(l + kUba);
                ExpectImageBlock(s, rep == plan.replacement.end() ? l + kUba : rep->second, image, l);
            }
            auto spare = [&](int n) {
                return [&, n](Bytes& p) {
                    if (sixteen) {
                        xsr::LargeMarker(p, Main());
                        xsr::Swap16(p);
                    } else {
                        xsr::SmallSpare(p, Main(), n, kRbaStart, 32, PagesPerBlock());
                    }
                };
            };
            const Bytes u = Generated([&](Bytes& p) { xsr::Pcb(p, "ULOCKPCH", plan.control[1]); }, spare(0));
            const Bytes parti =
                Generated([&](Bytes& p) { xsr::PartitionPage(p, "PARTI\0\0\0", kXsrPartitions); }, spare(1), 0x00);
            const Bytes lock = Generated([&](Bytes& p) { xsr::Pcb(p, "LOCKPCHD", plan.control[2]); }, spare(2));
            const Bytes umap = Generated(
                [&](Bytes& p) { xsr::Map(p, MapEntries(plan, kUnlocked, kRbaStart, kRbaStart), 1); }, spare(3));
            const Bytes lmap =
                Generated([&](Bytes& p) { xsr::Map(p, MapEntries(plan, 0, kUnlocked, kRbaStart), 1); }, spare(4));
            if (!sixteen) {
                for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                    ExpectPage(s, plan.control[0], p, p < 2 ? u : p < 4 ? ff : umap);
                    ExpectPage(s, plan.control[2], p, p < 2 ? lock : p < 4 ? parti : lmap);
                }
                continue;
            }
            Bytes first = TwoPages(u, ff);
            for (size_t k = 2; k < 4; ++k) {
                const uint8_t fill[4] = {0x01, 0xF8, 0x00, 0x00};
                std::memcpy(first.data() + 512 * k + 4, fill, 4);
                first[2048 + 16 * k + 4] = 0xFE;
            }
            Bytes pages[4] = {first, MapPage(umap), TwoPages(lock, parti), MapPage(lmap)};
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
