// Fixture of the SG table schemes' tests ("Skip_SG_BBT" 227,
// "Skip_SG_BBT_MPF" 244, "Skip SG BBT MPF V2" 272): "Hardware ECC" 0, a work
// space of exactly the 16 pages of this device, the QMP table with an
// Attribute for each partition, and a socket's page as the scheme hands it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PartitionFixture.h"
#include "support/SchemeChecks.h"
#include "support/SgBbtPages.h"

class SgBbtTest : public PartitionSchemeTest {
protected:
    using Bytes = std::vector<uint8_t>;
    static constexpr uint32_t kWorkSpace = 16 * 2176;

    void SetUp() override
    {
        PartitionSchemeTest::SetUp();
        host().SetFeature("Hardware ECC", 0);
        host().SetWorkSpaceSize(kWorkSpace);
    }

    // Partitions 1 .. n of the QMP table, the others unused; every
    // partition's Attribute 0.
    void SetSgTable(const std::vector<PartitionBounds>& used)
    {
        SetTable(used);
        for (uint32_t n = 1; n <= 16; ++n)
            host().SetFeature(Name("QMP", n, "Attribute"), 0);
    }

    // Page `page` of logical block `blk` as socket index s gets it; the
    // window's bytes are 0xA5.
    Bytes Page(unsigned long blk, unsigned long page, int s) { return PageFor(blk, page, s, 0xA5).bytes; }
    bool GeneratedPage(unsigned long blk, unsigned long page)
    {
        return PageFor(blk, page, 0, 0xA5).mode == BadBlockMgr::DATA_MODE_PER_SOCKET;
    }

    bool Logged(const std::string& line) { return !LinesWith(host().EventLog(), line).empty(); }

    // Every logical block in [first, last] translates to no block on every
    // socket.
    void ExpectNoPhysicalBlock(uint32_t first, uint32_t last)
    {
        for (uint32_t l = first; l <= last; ++l)
            for (int s = 0; s < 4; ++s)
                ASSERT_EQ(Translate(l)[s], 0xFFFFFFFFu) << "logical block " << l << " socket index " << s;
    }
};
