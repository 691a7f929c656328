/*
 * Gives the job runner the load module's record and entry function, and resizes the simulated
 * geometry together with the module's static device tables so that both agree on the block count.
 */
#include "platform/job/NandModule.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "frame/MTI_MT29RZ2B2DZZHHT_FBGA162.h"
#include "frame/lm_alg.h"

namespace sim::job {

ModuleEntry NandModule() { return {&lm_configuration, sizeof lm_configuration, lm_alg_main}; }

void SizeDevice(ProgrammerConfig& config, uint32_t blocks)
{
    if (blocks < 1 || blocks > kDeviceBlocks)
        throw std::invalid_argument("device of " + std::to_string(blocks) + " blocks (1 to " +
                                    std::to_string(kDeviceBlocks) + ")");
    config.nand_geometry.blocks = blocks;

    using namespace device;
    const uint32_t block_bytes = kPagesPerBlock * kPageBytes;
    alg_params.dev_blocks = blocks;
    alg_params.img_blocks = blocks;
    // One block in eight, capped at 40: 32 blocks allow 4, 2048 allow 40, and fewer than 8 allow
    // none.
    alg_params.blk_bad_max = std::min<uint32_t>(40, blocks / 8);
    IntTovSectorGroups[0] = {0, block_bytes, blocks};
    IntTovSectorGroups[1] = {uint64_t(blocks) * block_bytes, kPageBytes, kOtpSectors};
    _parms.num_sectors = blocks + kOtpSectors;
    for (uint32_t i = 0; i < kOtpSectors; ++i)
        OTPSectors[i].sector = blocks + i;
}

} // namespace sim::job
