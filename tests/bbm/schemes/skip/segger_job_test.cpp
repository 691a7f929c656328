// Whole jobs with the Segger schemes 310 and 317 on four sockets with bad
// blocks: the image placed as "Skip Bad Blocks" does, every block but logical
// block 0 programmed with the device's on-chip ECC switched on, and under 310
// every page of logical block 0 carrying the ECC256 codes of its 256-byte
// chunks in the spare area. Block 0's chunks are all 0x00 or all 0xFF (code
// bytes FF FF FF), but for one chunk whose only set bit is bit 0 of byte 0
// (code bytes AA A5 AB).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "support/SchemeJobFixture.h"

namespace {

class SeggerJob : public SchemeJobTest {};

} // namespace

TEST_F(SeggerJob, BlockZeroCodesAndTheOnChipEcc)
{
    constexpr uint32_t kBlocks = 8, kBadMax = 2, kLogical = kBlocks - kBadMax;
    for (uint32_t id : {310u, 317u}) {
        SCOPED_TRACE(id);
        ClearExpectations();
        UseGeometry(kBlocks, kBadMax);
        FactoryBad(1, {1});
        FactoryBad(2, {2, 5});
        FactoryBad(3, {7});
        DirtyGoodBlocks();
        Bytes image = MakeImage(id);
        for (uint32_t p = 0; p < PagesPerBlock(); ++p)
            std::fill(image.begin() + std::ptrdiff_t(p) * PageBytes(),
                      image.begin() + std::ptrdiff_t(p) * PageBytes() + 2048, p % 2 ? 0xFF : 0x00);
        image[0] = 0x01;

        sim::job::JobSpec spec = JobOf(id);
        spec.on_progress = [this](const sim::job::Progress& p) {
            nand().EnableTrace(p.op == sim::job::Operation::Program);
        };
        const sim::job::JobResult r = RunJobOf(spec, image);
        nand().EnableTrace(false);
        ExpectPassed(r);

        Bytes written = image;
        if (id == 310) {
            for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                uint8_t* spare = written.data() + size_t(p) * PageBytes() + 2048;
                const uint8_t* own = image.data() + size_t(p) * PageBytes() + 2048;
                for (uint32_t g = 0; g < 4; ++g) {
                    const uint8_t e0[3] = {0xFF, 0xFF, 0xFF}; // E & 0xFF, E >> 8, (E >> 16) | 3
                    const bool one_bit = p == 0 && g == 0;
                    uint8_t* q = spare + 16 * g;
                    q[8] = 0xFF;
                    q[9] = 0xFF;
                    q[10] = own[16 * g + 11];
                    q[11] = 0xFF;
                    q[12] = one_bit ? 0xAA : e0[1];
                    q[13] = own[16 * g + 12];
                    q[14] = one_bit ? 0xAB : e0[2];
                    q[15] = one_bit ? 0xA5 : e0[0];
                }
            }
        }
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE("socket index " + std::to_string(s));
            for (uint32_t l = 0; l < kLogical; ++l)
                ExpectImageBlock(s, SkipPhysical(s, l), written, l);
            std::map<uint32_t, std::set<bool>> want;
            for (uint32_t l = 0; l < kLogical; ++l)
                want[SkipPhysical(s, l)] = {l != 0};
            EXPECT_EQ(EccAtPrograms(nand().SocketTrace(s)), want);
        }
        ExpectOtpPages(image);
        ExpectDevices();
        ExpectJobRead(written, kLogical);
    }
}

// The on-chip ECC is switched on for block 1 while block 0's last page is
// still programming: the switch waits for the devices, and a failure of that
// page is still found and reported at the next page, as every program
// failure is.
TEST_F(SeggerJob, AFailureBeforeTheEccSwitchIsStillReported)
{
    UseGeometry(8, 2);
    device(2).FailProgram(0, 63);
    const sim::job::JobResult r = RunJobOf(JobOf(317), MakeImage(3));
    const sim::job::OperationResult* program = r.Find(sim::job::Operation::Program);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->reports.size(), 1u) << Describe(r);
    EXPECT_EQ(program->reports[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(program->reports[0].socket_mask, 0x4);
    EXPECT_EQ(program->reports[0].address, 1u << 12);
    EXPECT_EQ(r.Cell(sim::job::Operation::Program, 2), sim::job::Outcome::Fail);
    for (int socket : {1, 3, 4})
        EXPECT_EQ(r.Cell(sim::job::Operation::Read, socket), sim::job::Outcome::Pass) << Describe(r);
    EXPECT_TRUE(r.problems.empty());
}
