// Whole jobs with "MTK WCT/SE2/CS5 Style V310" 232 through the job layer
// (what progsim runs) on four sockets of this device (2048 blocks) with
// factory bad blocks in the boot images, the code images and both FS
// regions, with "bad block detection" 2: fresh devices take the engine's
// own scan, the job leaves each device's re-mark block on its last good
// block, and a second job over the same devices finds them re-marked, takes
// their bad blocks from its own scan and programs them again the same way;
// programmed and fresh devices together fail the programmed ones.
//
// Every socket's placement is written out here by hand from the layout's
// rules; each page of every block of every device is compared byte for
// byte: the converted image page, or the generated page with its BCH code
// in every sector, the re-mark page, erased, or a factory bad block's marks.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/job/NandModule.h"
#include "support/JobOutcome.h"
#include "support/MtkImFile.h"
#include "support/SchemeChecks.h"
#include "support/SchemeJobFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using MtkPage::PutLe16;
using MtkPage::PutLe32;
constexpr uint32_t kNone = 0xFFFFFFFF;

// Boot images 1-2, 3, none, 5; code images: the CBR at 10 (kept count 2,
// four blocks), 14-17 with mapping-table pages and rotated, the U-Image
// 18-19, the B-Image 20-22; the control information blocks 0-99; one FS
// image 100-183 of two regions: A at 100 (header 100, table 101 of 4096
// bytes, data 102-141 on 200-239, reserve 240-259, two groups), B at 142
// (headers 142-143, table 144-145 of 131,172 bytes, data 146-183 on 300-337,
// reserve 338-367, three groups).
//
// Factory bad blocks (socket index): 0: 1 (boot), 205 (A's data 5); 1: 11
// (code), 301 and 340 (B's data 1 and its first group-1 reserve); 2: 7 (a CBR
// slot), 258 (A's table block); 3: 18 (the B-Image), 366 (B's table block),
// 2047 (the re-mark block moves to 2046).
class V310Job : public SchemeJobTest {
protected:
    MtkWctImage image{2048, 64, 2048, 128};
    std::array<std::set<uint32_t>, 4> bad = {{{1, 205}, {11, 301, 340}, {7, 258}, {18, 366, 2047}}};

    // Per socket: logical -> physical, and the generated pages by (logical,
    // page) in the device's format.
    struct SocketModel {
        std::map<uint32_t, uint32_t> phys;
        std::map<std::pair<uint32_t, uint32_t>, Bytes> pages;
    };
    std::array<SocketModel, 4> model;

    void SetUp() override
    {
        SchemeJobTest::SetUp();
        UseGeometry(2048, 40);
        MtkImFile im;
        im.code_images = {{1, 2}, {3, 1}, {4, 0}, {5, 1}};
        im.images = {{10, 2}, {14, 4, 0x41}, {18, 2, 0x10}, {20, 3, 0x80}, {100, 84, 0x04}};
        im.ctrl = MtkIm::Iota(0, 100);
        image.MarkBlocks(1, 400);
        for (auto [b, p] : {std::pair{1u, 1u}, {10u, 0u}, {10u, 2u}, {10u, 3u}, {14u, 0u}, {15u, 7u}, {101u, 0u},
                            {101u, 1u}, {144u, 0u}, {145u, 0u}, {150u, 9u}}) {
            // In the sector format main byte 2000 lands on the device's mark
            // byte (2048), which the engine checks on the mark pages 0 and 1.
            image.FillPage(b, p, static_cast<uint8_t>(b + 3 * p));
            image.PutBytes(image.PageOffset(b, p) + 2000, {0xFF});
        }
        im.WriteTo(image);
        PutCbrCount(image, 10, 2);
        MtkImRegion a{1, 2, 40, 40, 4096, {}};
        for (uint32_t e = 0; e < 60; ++e)
            a.table.push_back((200 + e) << 8 | (e % 2));
        WriteFsRegion(image, 100, 64, a);
        MtkImRegion b{2, 3, 38, 38, 2048 * 64 + 100, {}};
        for (uint32_t e = 0; e < 68; ++e)
            b.table.push_back((300 + e) << 8 | (e % 3));
        WriteFsRegion(image, 142, 64, b);
    }

    sim::job::JobSpec Spec(uint8_t sockets = 0x0F)
    {
        sim::job::JobSpec spec;
        spec.scheme = 232;
        spec.features = {{"bad block detection", 2}, {"Skip Free Pages", 1}};
        spec.ops = {sim::job::Operation::Erase, sim::job::Operation::Program, sim::job::Operation::Verify};
        spec.sockets = sockets;
        spec.image = &image;
        return spec;
    }
    sim::job::JobResult Run(uint8_t sockets = 0x0F)
    {
        return sim::job::RunJob(programmer(), sim::job::NandModule(), Spec(sockets));
    }

    // The placement of each socket, as the layout's rules give it.
    void BuildModel()
    {
        for (int s = 0; s < 4; ++s) {
            SocketModel& m = model[s];
            m = SocketModel{};
            auto put = [&](uint32_t first, std::vector<uint32_t> blocks) {
                for (size_t k = 0; k < blocks.size(); ++k)
                    m.phys[first + static_cast<uint32_t>(k)] = blocks[k];
            };
            put(0, {s == 3 ? 2047u - 1 : 2047u});
            // Boot: record 0 from block 0 (past socket 0's bad block 1).
            put(1, {0, s == 0 ? 2u : 1u});
            put(3, {3});
            put(5, {6});
            // Code from K = 7: the CBR (socket 2's slot 7 from the spare
            // entries, K + 8 = 15 on), the rotated record, U, B.
            put(10, {s == 2 ? 15u : 7u, 8, 9, 10});
            put(14, s == 1 ? std::vector<uint32_t>{15, 12, 13, 14} : std::vector<uint32_t>{14, 11, 12, 13});
            put(18, s == 0 || s == 3 ? std::vector<uint32_t>{15, 16} : std::vector<uint32_t>{16, 17});
            put(20, s == 0 ? std::vector<uint32_t>{17, 18, 19}
                           : s == 3 ? std::vector<uint32_t>{17, 19, 20} : std::vector<uint32_t>{18, 19, 20});
            // FS A: its table block on the topmost free entry of group 0.
            put(101, {s == 2 ? 256u : 258u});
            for (uint32_t k = 0; k < 40; ++k)
                m.phys[102 + k] = s == 0 && k == 5 ? 241 : 200 + k;
            // FS B.
            put(144, s == 3 ? std::vector<uint32_t>{363, 360} : std::vector<uint32_t>{366, 363});
            for (uint32_t k = 0; k < 38; ++k)
                m.phys[146 + k] = s == 1 && k == 1 ? 343 : 300 + k;

            // The generated pages.
            const uint32_t u_first = s == 1 ? 16 : 15, u_last = s == 0 || s == 3 ? 16 : 17;
            const uint32_t b_first = s == 0 || s == 3 ? 17 : 18, b_last = s == 0 ? 19 : 20;
            const uint32_t code1_second = s == 1 ? 1023 : 959;
            auto gen = [&](uint32_t l, uint32_t p, Bytes page, std::vector<std::pair<uint32_t, uint32_t>> words) {
                for (auto [w, v] : words)
                    PutLe32(page, 4 * w, v);
                m.pages[{l, p}] = MtkIm::Generated(page);
            };
            gen(1, 1, image.Page(1, 1), {{3, 192}, {4, 448}, {6, 192}, {7, 320}, {10, 256}, {11, 384}, {14, 320},
                                         {15, 448}});
            gen(10, 0, image.Page(10, 0), {{16, 7}});
            gen(10, 2, image.Page(10, 2), {{5, 6}, {6, 7}, {7, 8}, {13, 576}, {14, code1_second}});
            Bytes space = image.Page(10, 3);
            for (auto [w, v] : std::vector<std::pair<uint32_t, uint32_t>>{
                     {2, 9}, {3, code1_second / 64}, {4, code1_second / 64},
                     {32, u_first}, {33, u_last}, {34, b_first}, {35, b_last}})
                PutLe32(space, 4 * w, v);
            MtkPage::PutSpaceSum(space);
            m.pages[{10, 3}] = MtkIm::Generated(space);
            // The rotated record's running indexes (its blocks, the list
            // being blocks 0-99 in order) of logical 15-17.
            gen(14, 0, Bytes(2176, 0xFF), {{0, m.phys[15]}, {1, m.phys[16]}, {2, m.phys[17]}});
            // Socket 0 replaced A's data block 5 by entry 41 (position 20),
            // socket 1 B's data block 1 by entry 43 (position 14): every
            // page of that region's table is generated.
            auto patched_table = [&](uint32_t table_block, uint32_t pages, uint32_t k, uint32_t group_at,
                                     uint32_t position) {
                for (uint32_t t = 0; t < pages; ++t) {
                    Bytes page = image.Page(table_block + t / 64, t % 64);
                    if (t == 0)
                        PutLe16(page, 2 * k, position);
                    if (t == group_at / 2048)
                        PutLe16(page, group_at % 2048, position + 1);
                    m.pages[{table_block + t / 64, t % 64}] = MtkIm::Generated(page);
                }
            };
            if (s == 0)
                patched_table(101, 2, 5, 4096 - 16 + 2 * 1, 20);
            if (s == 1)
                patched_table(144, 65, 1, 2048 * 64 + 100 - 16 + 2 * 1, 14);
        }
    }

    // Logical block l's page p on socket s.
    Bytes Expected(int s, uint32_t l, uint32_t p)
    {
        if (l == 0) {
            Bytes page(2176, 0xFF);
            if (p == 0) {
                const std::string text = "REMARKED BLOCK";
                std::copy(text.begin(), text.end(), page.begin());
                page[512] = 0x34;
                page[513] = 0x12;
            }
            return page;
        }
        auto it = model[s].pages.find({l, p});
        return it != model[s].pages.end() ? it->second : MtkIm::DeviceFormat(image.Page(l, p));
    }

    // Every page of every block of the sockets in `sockets` as the model
    // says.
    void ExpectDevices(std::vector<int> sockets = {0, 1, 2, 3})
    {
        int differing = 0;
        const Bytes erased(2176, 0xFF), zeros(2176, 0x00);
        for (int s : sockets) {
            std::map<uint32_t, uint32_t> holds; // physical -> logical
            for (auto [l, p] : model[s].phys) {
                ASSERT_FALSE(bad[s].count(p)) << "socket index " << s << " logical " << l << " on bad block " << p;
                ASSERT_TRUE(holds.emplace(p, l).second) << "socket index " << s << " block " << p << " twice";
            }
            for (uint32_t b = 0; b < 2048; ++b) {
                auto h = holds.find(b);
                for (uint32_t p = 0; p < 64; ++p) {
                    const Bytes& want = bad[s].count(b) ? (p < 2 ? zeros : erased)
                                        : h == holds.end()  ? erased
                                                            : Expected(s, h->second, p);
                    const std::string d = Difference(device(s).ArrayPage(b, p), want);
                    if (!d.empty() && ++differing <= 10)
                        ADD_FAILURE() << "socket index " << s << ", block " << b << ", page " << p << " (logical "
                                      << (h == holds.end() ? -1 : int64_t{h->second}) << "): " << d;
                }
            }
        }
        EXPECT_EQ(differing, 0);
    }
};

} // namespace

TEST_F(V310Job, FreshDevicesThenTheSameDevicesAgain)
{
    for (int s = 0; s < 4; ++s)
        for (uint32_t b : bad[s])
            device(s).AddFactoryBadBlock(b);
    BuildModel();

    const sim::job::JobResult first = Run();
    ExpectJobPassed(first);
    // Fresh devices: the scheme has no bad-block information, the engine
    // scans by itself.
    EXPECT_EQ(LinesWith(first.event_log, "Use BBMARK_DEFAULT BB mark style").size(), 1u);
    ExpectDevices();

    // The same devices: each recognised by its re-mark block, the bad blocks
    // from the scheme's own scan, everything programmed the same way.
    const sim::job::JobResult second = Run();
    ExpectJobPassed(second);
    // The host's log goes on from the first job's.
    ASSERT_GE(second.event_log.size(), first.event_log.size());
    const std::vector<std::string> log(second.event_log.begin() + static_cast<std::ptrdiff_t>(first.event_log.size()),
                                       second.event_log.end());
    EXPECT_EQ(LinesWith(log, "BBM Use BBMARK_PAGECHECK BB mark style").size(), 1u);
    EXPECT_EQ(LinesWith(log, "Use BBMARK_DEFAULT BB mark style").size(), 0u);
    EXPECT_EQ(LinesWith(log, "Inconsistent Bad Block Info").size(), 0u);
    ExpectDevices();
}

TEST_F(V310Job, ProgrammedAndFreshDevicesTogetherFailTheProgrammedOnes)
{
    for (int s = 0; s < 4; ++s)
        for (uint32_t b : bad[s])
            device(s).AddFactoryBadBlock(b);
    BuildModel();
    // Sockets 1 and 2 (indices 3 and 2) first.
    ExpectJobPassed(Run(0x03));
    ExpectDevices({2, 3});

    const sim::job::JobResult r = Run();
    const sim::job::OperationResult* up = r.Find(sim::job::Operation::PowerUp);
    ASSERT_NE(up, nullptr);
    ASSERT_EQ(up->reports.size(), 1u) << DescribeJob(r);
    EXPECT_EQ(up->reports[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(up->reports[0].socket_mask, 0x0C);
    EXPECT_EQ(LinesWith(r.event_log, "we are exception here"),
              std::vector<std::string>{"we are exception here,Exception of disable re-program socket 12\n"});
    // The fresh two are programmed; the programmed two keep what they had.
    for (int socket : {3, 4})
        EXPECT_EQ(r.Cell(sim::job::Operation::Program, socket), sim::job::Outcome::Pass) << socket;
    for (int socket : {1, 2})
        EXPECT_NE(r.Cell(sim::job::Operation::Program, socket), sim::job::Outcome::Pass) << socket;
    ExpectDevices();
}
