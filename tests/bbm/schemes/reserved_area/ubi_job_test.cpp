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

INSTANTIATE_TEST_SUITE_P(Schemes, UbiJob, ::testing::Values(282u, 260u, 250u, 253u),
                         [](const auto& info) { return "Id" + std::to_string(info.param); });

} // namespace
