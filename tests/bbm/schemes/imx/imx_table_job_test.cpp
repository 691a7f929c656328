// Whole jobs of the i.MX controller table schemes (220, 252, 270, 173) and
// the i.MX31 skip scheme (134) through the job layer, on four sockets of 32
// blocks with factory bad blocks, the last blocks among them: each socket's
// data and its own tables where the maps put them, byte for byte; second
// jobs over 220's and 252's devices that read the tables back, and a set
// mixing fresh and programmed devices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/job/Image.h"
#include "platform/job/NandModule.h"
#include "support/ImxTablePages.h"
#include "support/PartitionFixture.h"
#include "support/PartitionJobFixture.h"
#include "support/SchemeChecks.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace imx_pages;

class ImxTableJob : public PartitionJobTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    // Partition 1 blocks 0-13 with 10 of data, partition 2 blocks 14-23 with
    // 8, partition 3 the table area 26-31.
    void SetPartitions() { SetQmpTable(host(), {{0, 13, 10}, {14, 23, 8}, {26, 31, 2}}); }

    sim::job::JobSpec Spec()
    {
        SetPartitions();
        sim::job::JobSpec spec;
        spec.features = {{"BBT Enabled", 0}};
        return spec;
    }

    // 173's image carries the table's signature in the last block.
    Bytes TableImage(uint32_t id)
    {
        Bytes image = MakeImage(id);
        if (id == 173)
            std::memcpy(image.data() + size_t(31) * PagesPerBlock() * PageBytes(), "Bbt0\x01\xFF", 6);
        return image;
    }

    // The copies of each socket: its two highest good blocks of the table
    // area, and what their pages hold.
    void PlaceTables(Layout& layout, ReadPlanT& plan, const Bytes& image, uint32_t id)
    {
        for (int s = 0; s < 4; ++s) {
            const auto bad = Bad(s);
            std::vector<uint32_t> copies;
            for (uint32_t b = 32; b-- > 26 && copies.size() < 2;)
                if (!bad.count(b))
                    copies.push_back(b);
            const std::vector<uint32_t> listed(bad.begin(), bad.end());
            auto& l = layout[size_t(s)];
            for (int c = 0; c < 2; ++c) {
                const uint32_t blk = copies[size_t(c)];
                const bool mirror = c == 1;
                plan[size_t(s)][31 - uint32_t(c)] = kAnyRead;
                switch (id) {
                case 220:
                    l.block[blk] = 31 - c;
                    l.pages[{blk, 0}] = NfcTablePage(PageBytes(), listed, mirror, {0, 1, 2, 3});
                    break;
                case 252:
                    l.pages[{blk, 0}] = NfcTablePage(PageBytes(), listed, mirror, {0});
                    for (uint32_t p = 1; p < PagesPerBlock(); ++p)
                        l.pages[{blk, p}] = Bytes(PageBytes(), 0xFF);
                    break;
                case 270:
                    l.pages[{blk, 0}] = HammingTablePage(Bytes(PageBytes(), 0xFF), 512, listed, mirror, false);
                    break;
                case 173:
                    l.block[blk] = 31 - c;
                    if (!mirror)
                        l.pages[{blk, 0}] = HammingTablePage(ImagePage(image, 31, 0), 512, listed, false, true);
                    break;
                }
            }
        }
    }
};

} // namespace

// Socket index 0: bad block 14 (partition 2's start). Socket index 1: block
// 3 and the top block 31 (the main table moves to 30, the mirror to 29).
// Socket index 2: block 30 (the mirror moves to 29). Socket index 3: blocks
// 5 and 20.
TEST_P(ImxTableJob, EachSocketHoldsItsDataAndItsTables)
{
    const uint32_t id = GetParam();
    FactoryBad(0, {14});
    FactoryBad(1, {3, 31});
    FactoryBad(2, {30});
    FactoryBad(3, {5, 20});
    sim::job::JobSpec spec = Spec();
    const Bytes image = TableImage(id);
    const sim::job::JobResult r = RunJob(image, id, spec);
    ExpectPassed(r);
    const bool pre_programmed = id == 220 || id == 252;
    // The engine programs the pre-program block first and takes it out of
    // the job list until the next power-up.
    EXPECT_EQ(Deselected(), Concat({Range(10, 13), Range(22, 29), pre_programmed ? std::vector<uint32_t>{31}
                                                                                   : std::vector<uint32_t>{}}));
    Layout layout = EmptyLayout();
    PlaceRun(layout, 0, 0, 10, 14);
    PlaceRun(layout, 14, 14, 8, 24);
    ReadPlanT plan = ReadPlan(layout);
    PlaceTables(layout, plan, image, id);
    ExpectDevices(image, layout);
    ExpectReadBack(image, plan);
    EXPECT_EQ(LinesWith(r.event_log, "PreProgVeriBlocks() LogicBlock 31").size(), pre_programmed ? 1u : 0u);
    if (!pre_programmed)
        return;
    // A second job reads each socket's table back from the last four blocks:
    // a block gone bad since on socket index 3 is not among its bad blocks.
    const auto first_lists = LinesWith(r.event_log, "bad blocks= ");
    ASSERT_EQ(first_lists.size(), 4u);
    FactoryBad(3, {25});
    spec.features.emplace_back("bad block detection", 1);
    spec.ops = {sim::job::Operation::Verify};
    // The devices as the first job left them.
    const sim::job::BytesImage source(image);
    spec.scheme = id;
    spec.image = &source;
    spec.window_sectors = 8;
    const sim::job::JobResult again = sim::job::RunJob(programmer(), sim::job::NandModule(), spec);
    ExpectPassed(again);
    EXPECT_EQ(LinesWith(again.event_log, "BB-Signature found in device: ").size(), 8u) << "power-up and power-down";
    const auto lists = LinesWith(again.event_log, "bad blocks= ");
    ASSERT_GE(lists.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lists.begin(), lists.begin() + 4), first_lists);

    // A fresh device among the programmed ones is rejected.
    for (uint32_t b = 0; b < Blocks(); ++b)
        for (uint32_t p = 0; p < PagesPerBlock(); ++p)
            device(0).SetArrayPage(b, p, Bytes(PageBytes(), 0xFF));
    const sim::job::JobResult mixed = sim::job::RunJob(programmer(), sim::job::NandModule(), spec);
    const auto reports = Reports(mixed, sim::job::Operation::PowerUp);
    ASSERT_EQ(reports.size(), 1u) << Describe(mixed);
    EXPECT_EQ(reports[0].socket_mask, 0x1);
    EXPECT_EQ(reports[0].address, 0x4242u);
    EXPECT_EQ(LinesWith(mixed.event_log, "Fresh and Reprogram devices are mixed ").size(), 1u);
    EXPECT_EQ(mixed.Cell(sim::job::Operation::Verify, 4), sim::job::Outcome::NotInJob);
    for (int socket = 1; socket <= 3; ++socket)
        EXPECT_EQ(mixed.Cell(sim::job::Operation::Verify, socket), sim::job::Outcome::Pass) << Describe(mixed);
}

INSTANTIATE_TEST_SUITE_P(Schemes, ImxTableJob, ::testing::Values(220u, 252u, 270u, 173u),
                         [](const auto& info) { return "Id" + std::to_string(info.param); });

namespace {

class SkipMx31Job : public PartitionJobTest {
protected:
    static constexpr uint32_t kTop = 28, kBand = 24; // 32 blocks, 4 bad allowed
};

} // namespace

// Socket index 0: bad block 30 among the top four. Socket index 1: block 26
// in the reserve band. Socket index 2: blocks 2 and 29. Socket index 3: none.
// The data blocks 0-23 skip the bad blocks; the top four logical blocks lie
// on each socket's good blocks counted from the end, with the boot
// information patched for that socket in their first eight pages.
TEST_F(SkipMx31Job, EachSocketHoldsItsDataAndItsBootInformation)
{
    FactoryBad(0, {30});
    FactoryBad(1, {26});
    FactoryBad(2, {2, 29});
    Bytes image = MakeImage(134);
    // The boot information in image block 28: the signature, entry 0 naming
    // block 3, entry 9 block 30, entry 15 block 23, the others unused.
    const size_t info_at = size_t(kTop) * PagesPerBlock() * PageBytes();
    uint8_t* info = image.data() + info_at;
    const uint8_t signature[4] = {0xB1, 0xB1, 0x0D, 0x40};
    std::memcpy(info, signature, 4);
    auto put = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            info[at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    for (size_t i = 0; i < 16; ++i)
        put(Mx31EntryOffset(i) + 4, 255);
    const std::vector<std::pair<size_t, uint32_t>> named = {{0, 3}, {9, 30}, {15, 23}};
    for (auto [i, block] : named) {
        put(Mx31EntryOffset(i) + 4, uint32_t(i));
        put(Mx31EntryOffset(i) + 8, block);
    }
    const Bytes area(image.begin() + long(info_at), image.begin() + long(info_at + 8 * PageBytes()));

    const sim::job::JobResult r = RunJob(image, 134);
    ExpectPassed(r);
    EXPECT_EQ(Deselected(), Range(kBand, kTop - 1));
    Layout layout = EmptyLayout();
    PlaceRun(layout, 0, 0, kBand);
    ReadPlanT plan = ReadPlan(layout);
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const auto bad = Bad(s);
        // Logical block l on the l-th good block; the top ones from the end.
        auto skip = [&](uint32_t l) {
            uint32_t b = 0;
            for (uint32_t n = 0;; ++b)
                if (!bad.count(b) && n++ == l)
                    return b;
        };
        uint32_t map[32] = {};
        for (uint32_t l = 0; l < 28; ++l)
            map[l] = skip(l);
        uint32_t p = 32;
        for (uint32_t t = 32; t-- > kTop;) {
            do
                --p;
            while (bad.count(p));
            map[t] = p;
        }
        std::vector<std::pair<size_t, uint32_t>> words = {{52, map[kBand]}, {68, uint32_t(bad.size())}};
        for (auto [i, block] : named)
            words.emplace_back(Mx31EntryOffset(i) + 8, map[block]);
        const Bytes patched = Mx31BootArea(area, PageBytes(), words);
        auto& l = layout[size_t(s)];
        for (uint32_t t = kTop; t < 32; ++t) {
            l.block[map[t]] = t;
            for (uint32_t pg = 0; pg < 8; ++pg)
                l.pages[{map[t], pg}] =
                    Bytes(patched.begin() + long(pg * PageBytes()), patched.begin() + long((pg + 1) * PageBytes()));
            plan[size_t(s)][t] = kAnyRead;
        }
        for (uint32_t t = kBand; t < kTop; ++t)
            plan[size_t(s)][t] = kAnyRead;
    }
    // Socket index 0's top blocks move below its bad block 30.
    EXPECT_EQ(layout[0].block[27], 28);
    // Socket index 2's data move past block 2, its top blocks below 29.
    EXPECT_EQ(layout[2].block[24], 23);
    ExpectDevices(image, layout);
    ExpectReadBack(image, plan);
}
