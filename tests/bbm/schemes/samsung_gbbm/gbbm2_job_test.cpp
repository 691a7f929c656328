// Whole jobs with the GBBM 2 schemes "Samsung GBBM2_UPCB" (28) and "Samsung
// GBBM2" (33) on four sockets with factory bad blocks in the locked area,
// the unlocked area and the RBA: the image in the user blocks with bad ones
// replaced, the three control blocks page for page, and what read gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/GbbmJobFixture.h"

namespace {

constexpr uint32_t kUba = 2, kUnlocked = 10, kRbaStart = 24, kRba = 8;
constexpr uint32_t kUserBlocks = 32 - kUba - kRba; // logical 0-21 on blocks 2-23

const GbbmSocketPlan kPlans[4] = {
    {{}, {24, 25, 31}, {}},
    {{6, 15, 25}, {24, 26, 31}, {{6, 30}, {15, 27}, {25, 25}}},
    {{20, 31}, {24, 25, 30}, {{20, 26}, {31, 31}}},
    {{3, 4, 24}, {25, 26, 31}, {{3, 30}, {4, 29}, {24, 24}}},
};

class Gbbm2Job : public GbbmJobTest {
protected:
    sim::job::JobSpec Spec(uint32_t scheme, uint32_t lpcb = 0) const
    {
        sim::job::JobSpec spec = JobOf(scheme);
        spec.features = {{"UBA area: Start block", kUba},      {"Unlocked area: Start block", kUnlocked},
                         {"RBA area: Start block", kRbaStart}, {"RBA area: Number of blocks", kRba},
                         {"OS: Start block", 3},               {"OS: Number of blocks", 4}};
        if (scheme == 28)
            spec.features.push_back({"LPCB location in image file", lpcb});
        return spec;
    }
    ControlSet Generate(int s)
    {
        const GbbmSocketPlan& plan = kPlans[s];
        return GbbmJobTest::Generate(plan, {kUnlocked, kRbaStart, 0}, {plan.control[1], plan.control[2]}, nullptr,
                                     StandardSpare(kRbaStart));
    }
    // `image` with sectors 0 and 1 the first 512 bytes of x and records 0
    // and 1 x's first spare bytes.
    Bytes Overlay(Bytes image, const Bytes& x)
    {
        std::copy(x.begin(), x.begin() + 512, image.begin());
        std::copy(x.begin(), x.begin() + 512, image.begin() + 512);
        for (size_t k = 0; k < 2; ++k)
            std::copy(x.begin() + std::ptrdiff_t(Main()), x.begin() + std::ptrdiff_t(Main() + 16),
                      image.begin() + std::ptrdiff_t(2048 + 16 * k));
        return image;
    }
    void ExpectUserBlocks(int s, const Bytes& image)
    {
        for (uint32_t l = 0; l < kUserBlocks; ++l)
            ExpectImageBlock(s, UserBlock(kPlans[s], kUba, l), image, l);
    }
};

} // namespace

// Scheme 28 on this device: each control block's page 0 is the image's page
// with the control page over its first two sectors (the locked one from the
// image's last block with "LPCB location in image file" 1), page 1 the map;
// read gives the control blocks back at the image's place of their data.
// 5 is no location: the line and location 0.
TEST_F(Gbbm2Job, UpcbControlBlocksOverTheImageAreReadBack)
{
    for (uint32_t lpcb : {0u, 1u, 5u}) {
        SCOPED_TRACE("LPCB location " + std::to_string(lpcb));
        UseGeometry(32, 4);
        AddBadBlocks(kPlans);
        const Bytes image = MakeImage(28 + lpcb);
        const sim::job::JobResult r = RunJobOf(Spec(28, lpcb), image);
        ExpectPassed(r);
        const std::string line = lpcb == 0   ? "m_LPCB_Location=0, Next block after UPCB#2"
                                 : lpcb == 1 ? "m_LPCB_Location=1, Last block of device image"
                                             : "Error: m_LPCB_Location = 5 is larger than 2";
        EXPECT_NE(std::find(r.event_log.begin(), r.event_log.end(), line), r.event_log.end());
        const uint32_t lpcb_image_block = lpcb == 1 ? 31 : kUserBlocks + 2;
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE("socket index " + std::to_string(s));
            const GbbmSocketPlan& plan = kPlans[s];
            ExpectUserBlocks(s, image);
            const ControlSet pages = Generate(s);
            Bytes second = Overlay(ImagePage(image, kUserBlocks + 1, 0), pages.ulockpch);
            // The second names the first as its partner, swapped (job
            // parameter 8 is 0) whatever the bus.
            for (size_t at : {10u, 522u}) {
                second[at] = uint8_t(plan.control[0] >> 8);
                second[at + 1] = uint8_t(plan.control[0]);
            }
            const Bytes blocks[3][2] = {
                {Overlay(ImagePage(image, kUserBlocks, 0), pages.ulockpch), MapPage(pages.umap)},
                {second, MapPage(pages.umap)},
                {Overlay(ImagePage(image, lpcb_image_block, 0), pages.lockpchd), MapPage(pages.lmap)}};
            Bytes read(image.size(), 0xFF);
            std::copy(image.begin(), image.begin() + std::ptrdiff_t(kUserBlocks * BlockBytes()), read.begin());
            std::copy(image.begin() + std::ptrdiff_t(32 * BlockBytes()), image.end(),
                      read.begin() + std::ptrdiff_t(32 * BlockBytes()));
            for (uint32_t c = 0; c < 3; ++c) {
                const uint32_t at = c == 2 ? lpcb_image_block : kUserBlocks + c;
                for (uint32_t p = 0; p < 2; ++p) {
                    ExpectPage(s, plan.control[c], p, blocks[c][p]);
                    std::copy(blocks[c][p].begin(), blocks[c][p].end(),
                              read.begin() + std::ptrdiff_t(at * BlockBytes() + p * PageBytes()));
                }
            }
            ExpectJobRead(s, read);
        }
        ExpectOtpPages(image);
        ExpectDevices();
        ClearExpectations();
    }
}

// Scheme 33 has no layout for control blocks of 2,048 main words: the
// program stops at the first one.
TEST_F(Gbbm2Job, Gbbm2RefusesControlBlocksOfThisDevice)
{
    UseGeometry(32, 4);
    AddBadBlocks(kPlans);
    const Bytes image = MakeImage(33);
    sim::job::JobSpec spec = Spec(33);
    spec.ops = {sim::job::Operation::Erase, sim::job::Operation::Program};
    const sim::job::JobResult r = RunJobOf(spec, image);
    const sim::job::OperationResult* program = r.Find(sim::job::Operation::Program);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->raised) << Describe(r);
    EXPECT_EQ(program->exception.code, 552u);
    EXPECT_EQ(program->exception.message, "Under development.");
    EXPECT_EQ(program->exception.line, 1678u);
    // The user blocks were programmed before it.
    for (int s = 0; s < 4; ++s)
        ExpectUserBlocks(s, image);
    ExpectBlocks(0, kRbaStart);
}

// Scheme 33 on small pages (512 words, 8-bit bus) and on 1,024-word pages of
// a 16-bit bus, whose generated pages are swapped word by word.
TEST_F(Gbbm2Job, Gbbm2DevicesHoldTheControlPages)
{
    for (bool sixteen : {false, true}) {
        SCOPED_TRACE(sixteen ? "1,024 words, 16-bit bus" : "512 words, 8-bit bus");
        UseControlPageGeometry(sixteen);
        AddBadBlocks(kPlans);
        const Bytes image = MakeImage(sixteen ? 16 : 8);
        sim::job::JobSpec spec = Spec(33);
        // The small-page spare carries the page address in bytes 0-2, where
        // this device's records place the mark of the image's pages: a
        // small-page device has its mark at byte 5.
        if (!sixteen)
            spec.features.push_back({"Check BB Marker In DataFile", 0});
        const sim::job::JobResult r = RunJobOf(spec, image);
        ExpectPassed(r);
        const Bytes ff = xsr::Erased(PageBytes());
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE("socket index " + std::to_string(s));
            const GbbmSocketPlan& plan = kPlans[s];
            ExpectUserBlocks(s, image);
            const ControlSet pages = Generate(s);
            if (!sixteen) {
                for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                    ExpectPage(s, plan.control[0], p, p < 2 ? pages.ulockpch : p < 4 ? ff : pages.umap);
                    ExpectPage(s, plan.control[2], p,
                               p < 2 ? pages.lockpchd : p < 4 ? ImagePage(image, kUserBlocks + 2, p) : pages.lmap);
                }
                continue;
            }
            ExpectPage(s, plan.control[0], 0, TwoPages(pages.ulockpch, ff));
            ExpectPage(s, plan.control[0], 1, MapPage(pages.umap));
            ExpectPage(s, plan.control[2], 0, Overlay(ImagePage(image, kUserBlocks + 2, 0), pages.lockpchd));
            ExpectPage(s, plan.control[2], 1, MapPage(pages.lmap));
        }
        ExpectOtpPages(image);
        ExpectDevices();
        ExpectJobRead(image, kUserBlocks);
        ClearExpectations();
    }
}
