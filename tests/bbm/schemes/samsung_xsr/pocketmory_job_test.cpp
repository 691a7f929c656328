// Whole jobs with "Samsung PocketMory Filesystem" (111) on four sockets of
// 64 blocks with factory bad blocks in the TOC, the block pairs, areas 4, 5
// and 7 and the reserve: each device holds the image where each socket's
// map puts it, its own VFL context page on its context block, no page where
// the image is erased, and the pads untouched; a socket the layout cannot
// serve is rejected and the others go on.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/PocketMoryLayout.h"
#include "support/SchemeJobFixture.h"

namespace {

// Blocks 32-63 lie past the areas and keep their image blocks.
constexpr const PocketMoryAreas& kAreas = kPocketMoryWideContext;
const std::vector<uint32_t> kPads = {1, 4, 5, 10, 11, 12, 13, 18, 19};

class PocketMoryJob : public SchemeJobTest {
protected:
    // The image: areas 5 and 6 erased, as the target leaves them.
    Bytes Image()
    {
        Bytes image = MakeImage(111);
        std::fill(image.begin() + std::ptrdiff_t(20 * BlockBytes()), image.begin() + std::ptrdiff_t(30 * BlockBytes()),
                  0xFF);
        return image;
    }

    sim::job::JobSpec Spec()
    {
        sim::job::JobSpec spec = JobOf(111);
        spec.features = PocketMoryFeatures(kAreas);
        return spec;
    }

    // Socket index s: each selected logical block on its map's block, page 0
    // of block 20 the socket's context page, erased image pages left out;
    // the read of every logical block is what its block holds.
    void ExpectSocket(int s, const Bytes& image, const std::map<uint32_t, uint32_t>& moved, const PocketMoryContext& c)
    {
        SCOPED_TRACE("socket index " + std::to_string(s));
        const Bytes blank(PageBytes(), 0xFF);
        auto phys = [&](uint32_t l) { return moved.count(l) ? moved.at(l) : l; };
        for (uint32_t l = 0; l < Blocks(); ++l) {
            if (std::count(kPads.begin(), kPads.end(), l))
                continue;
            for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                const Bytes page = l == 20 && p == 0 ? PocketMoryContextPage(c) : ImagePage(image, l, p);
                if (page != blank)
                    ExpectPage(s, phys(l), p, page);
            }
        }
        Bytes read(image.size(), 0xFF);
        for (uint32_t l = 0; l < Blocks(); ++l)
            for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                const Bytes page = Expected(s, phys(l), p);
                std::copy(page.begin(), page.end(),
                          read.begin() + std::ptrdiff_t((size_t(l) * PagesPerBlock() + p) * PageBytes()));
            }
        const size_t otp = size_t(Blocks()) * BlockBytes();
        std::copy(image.begin() + std::ptrdiff_t(otp), image.end(), read.begin() + std::ptrdiff_t(otp));
        ExpectJobRead(s, read);
    }
};

} // namespace

TEST_F(PocketMoryJob, EachSocketsMapAndContextOnItsDevice)
{
    UseGeometry(64, 8);
    FactoryBad(0, {2, 7});      // the TOC's first block, a block of the first pair
    FactoryBad(1, {15, 29, 31}); // areas 4 and 7, the reserve's last block
    FactoryBad(2, {21, 23});    // area 5: flags 0 and 1 set
    FactoryBad(3, {16, 27});    // area 4, the reserve's second block
    DirtyGoodBlocks();
    const Bytes image = Image();
    // Erase, blank check, program, verify, read: the bad blocks the layout
    // leaves on their own numbers (area 5's, the reserve's) keep the
    // factory's marks, and the blank check passes them over.
    const sim::job::JobResult r = RunJobOf(Spec(), image);
    ExpectPassed(r);
    ASSERT_NE(r.Find(sim::job::Operation::BlankCheck), nullptr);

    const std::array<uint8_t, 4> clear = {0, 0, 0, 0xFF};
    ExpectSocket(0, image, {{2, 3}, {3, 4}, {6, 8}, {7, 9}, {8, 10}, {9, 11}},
                 {0, 30, 3, 0, 0, {0, 0, 0, 0}, {}, clear});
    ExpectSocket(1, image, {{15, 26}, {31, 27}}, {0, 30, 3, 3, 3, {15, 31, 0, 0xFFFF}, {{0, 0xAF}}, clear});
    ExpectSocket(2, image, {{20, 22}}, {0, 30, 1, 2, 2, {0, 0, 0, 0}, {}, {1, 1, 0, 0xFF}});
    ExpectSocket(3, image, {{16, 26}}, {0, 30, 3, 2, 2, {16, 0xFFFF, 0, 0}, {{0, 0xDF}}, clear});
    ExpectOtpPages(image);
    ExpectDevices();
}

// Socket 2 (index 2) has the list's first replacement block bad under a bad
// block of area 4: it is rejected at power-up with its line and report, and
// the job goes on with the other three.
TEST_F(PocketMoryJob, SocketWithABadReplacementIsRejected)
{
    UseGeometry(64, 8);
    FactoryBad(1, {15});
    FactoryBad(2, {15, 26});
    const Bytes image = Image();
    const sim::job::JobResult r = RunJobOf(Spec(), image);
    const sim::job::OperationResult* up = r.Find(sim::job::Operation::PowerUp);
    ASSERT_NE(up, nullptr);
    ASSERT_EQ(up->reports.size(), 1u) << Describe(r);
    EXPECT_EQ(up->reports[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(up->reports[0].socket_mask, 0x4);
    EXPECT_EQ(std::count(r.event_log.begin(), r.event_log.end(),
                         "No good replacement block in VFS reserved area on DUT2 \n"),
              1)
        << Describe(r);
    for (int socket : {1, 3, 4})
        EXPECT_EQ(r.Cell(sim::job::Operation::Program, socket), sim::job::Outcome::Pass) << Describe(r);
    EXPECT_EQ(r.Cell(sim::job::Operation::Program, 2), sim::job::Outcome::NotInJob) << Describe(r);

    const std::array<uint8_t, 4> clear = {0, 0, 0, 0xFF};
    ExpectSocket(0, image, {}, {0, 30, 3, 0, 0, {0, 0, 0, 0}, {}, clear});
    ExpectSocket(1, image, {{15, 26}}, {0, 30, 3, 1, 1, {15, 0, 0, 0}, {{0, 0xBF}}, clear});
    ExpectSocket(3, image, {}, {0, 30, 3, 0, 0, {0, 0, 0, 0}, {}, clear});
    ExpectOtpPages(image, {0, 1, 3});
    ExpectDevices();
}

// The accelerated FPGA's state machine writes the same devices and reads
// the same back: the per-socket context pages and the left-out erased pages
// go through it as through the CPU, and its blank check passes over the bad
// blocks left on their own numbers (23 of area 5, 27 of the reserve).
TEST_F(PocketMoryJob, AcceleratedFpgaWritesTheSameDevices)
{
    std::array<Outcome, 2> outcomes;
    for (int accelerated = 0; accelerated < 2; ++accelerated) {
        UseGeometry(64, 8);
        if (accelerated)
            UseFpga(0xF110, 6);
        FactoryBad(0, {2, 7});
        FactoryBad(2, {23});
        FactoryBad(3, {16, 27});
        const sim::job::JobResult r = RunJobOf(Spec(), Image());
        ExpectPassed(r);
        outcomes[size_t(accelerated)] = Record(r);
    }
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(Difference(outcomes[1].devices[size_t(s)], outcomes[0].devices[size_t(s)]), "") << s;
        EXPECT_EQ(Difference(outcomes[1].reads[size_t(s)], outcomes[0].reads[size_t(s)]), "") << s;
    }
    EXPECT_EQ(outcomes[1].reports, outcomes[0].reports);
}
