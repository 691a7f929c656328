// Whole jobs of the UBI image-header schemes on four sockets of 2,048
// blocks (erase, blank check, program, verify on the accelerated FPGA):
// each socket's data blocks, erase-counter pages and boot record byte for
// byte, every other page erased, socket 1 rejected for the bad blocks of a
// partition and left untouched.
#include <gtest/gtest.h>

#include "ReservedAreaJob.h"
#include "UbiJob.h"

namespace {

class UbiJob : public ReservedAreaJobTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(UbiJob, DevicesHoldTheDataBlocksAndErasedCounterPages)
{
    const uint32_t id = GetParam();
    std::array<std::vector<uint32_t>, 4> bad;
    for (int s = 0; s < 4; ++s)
        bad[size_t(s)] = ubi_job::Bad()[size_t(s)];
    Devices(2048, bad);
    const ubi_image::Source image(ubi_job::JobLayout());
    for (const auto& [where, bytes] : ubi_job::Written(id, image.layout()))
        ExpectPage(std::get<0>(where), std::get<1>(where), std::get<2>(where), bytes);
    Run(Spec(id), image, ubi_job::kRejected, {"Not enough blocks in partition 2 on SKT 1 \n"});
    ExpectDevices();
}

// A UBI partition whose data are one block, its page 0 written: the blank
// check before the program leaves no trace of its own in the blank-page
// decision, so the block is programmed whole.
TEST_F(ReservedAreaJobTest, UbiDataBlockAfterTheBlankCheckIsProgrammedWhole)
{
    Devices(2048, {});
    ubi_image::Layout l;
    l.blocks = 8;
    l.count = 1;
    l.records = {{0, 1, 2, 4, true}};
    l.ec_pages[0] = ubi_job::HeaderPage(ubi_job::UbinizeHeader("12345678"));
    for (uint32_t b = 2; b < 8; ++b)
        for (uint32_t p = 0; p < kCommandPages; ++p)
            l.erased.insert({b, p});
    const ubi_image::Source image(l);
    for (uint32_t p = 0; p < kCommandPages; ++p)
        for (int s = 0; s < 4; ++s)
            ExpectPage(s, 2, p, ubi_image::Page(l, 1, p));
    for (uint32_t b = 3; b <= 5; ++b)
        for (int s = 0; s < 4; ++s)
            ExpectPage(s, b, 0, l.ec_pages[0]);
    Run(Spec(260), image, -1, {});
    ExpectDevices();
}

INSTANTIATE_TEST_SUITE_P(Schemes, UbiJob, ::testing::Values(282u, 260u, 250u, 253u),
                         [](const auto& info) { return "Id" + std::to_string(info.param); });

} // namespace
