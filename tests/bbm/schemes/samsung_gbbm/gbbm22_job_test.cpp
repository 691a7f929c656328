// Whole jobs with the GBBM 2.2 schemes "GBBM v2.2 for SMD Image Format" (95)
// and "AMAX GBBM v2.2" (112) on four sockets of this device (2,048 main
// words on an 8-bit bus) with factory bad blocks in the locked area, the
// unlocked area and the RBA: each device holds the image in its user blocks
// with bad ones replaced, and its six control blocks page for page.
#include <gtest/gtest.h>

#include <string>

#include "support/Gbbm22Plan.h"

using Gbbm22Job = GbbmJobTest;

// Both schemes give the same devices: 112 builds its pages again at block 0,
// page 0 of each pass from the same lists.
TEST_F(Gbbm22Job, DevicesHoldTheUserBlocksAndTheControlPages)
{
    using namespace gbbm22;
    for (uint32_t scheme : {95u, 112u}) {
        SCOPED_TRACE("scheme " + std::to_string(scheme));
        UseGeometry(32, 4);
        AddBadBlocks(kPlans);
        const Bytes image = MakeImage(scheme);
        sim::job::JobSpec spec = JobOf(scheme);
        spec.features = Features();
        spec.text_features = TextFeatures();
        const sim::job::JobResult r = RunJobOf(spec, image);
        ExpectPassed(r);
        for (int s = 0; s < 4; ++s) {
            for (uint32_t l = 0; l < kUserBlocks; ++l)
                ExpectImageBlock(s, gbbm22::UserBlock(s, l), image, l);
            for (const PageOnDevice& p : ControlPages(s))
                ExpectPage(s, p.block, p.page, p.bytes);
        }
        ExpectOtpPages(image);
        ExpectDevices();
        // Read stops before the control blocks.
        ExpectJobRead(image, kUserBlocks);
        ClearExpectations();
    }
}
