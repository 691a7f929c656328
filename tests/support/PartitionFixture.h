// Fixture for partition schemes: the partition-table features on the
// simulated host.
//
//   class MyTest : public PartitionSchemeTest {};
//   TEST_F(MyTest, Something)
//   {
//       SetTable({{0, 119, 100}, {120, 399, 200}});   // partitions 1 and 2
//       BadBlockMgr* s = Build(26);
//       ...
//   }
//
// SetTable sets Start, End and Length of partitions 1 to `count` with the
// prefix given; the partitions not listed are unused (all three fields
// 0xFFFFFFFF). SetSmpTable sets the skip-partition table ("SMP Partition
// Number" and partitions 1 to n, in pages); SetV21Table the v2.1 table
// ("QMP Max Partitions", "QMP Data Offset" and partitions 0 to n - 1).
#pragma once

#include <numeric>
#include <string>
#include <vector>

#include "support/PartitionTables.h"
#include "support/SchemeDeviceWalk.h"
#include "support/SchemeFixture.h"

// Blocks first to last, inclusive, ascending.
inline std::vector<uint32_t> Range(uint32_t first, uint32_t last)
{
    std::vector<uint32_t> v(last - first + 1);
    std::iota(v.begin(), v.end(), first);
    return v;
}

inline std::vector<uint32_t> Concat(std::vector<std::vector<uint32_t>> parts)
{
    std::vector<uint32_t> all;
    for (auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The device's geometry with another bus width and page.
inline SchemeGeometry Geometry(uint8_t bus_width, uint32_t main_words, uint32_t spare_words)
{
    SchemeGeometry g;
    g.bus_width = bus_width;
    g.main_words = main_words;
    g.spare_words = spare_words;
    return g;
}

// A device small enough for four socket images in a test: 64 blocks of
// four pages of 512 + 16 bytes (2112 bytes, and image words, a block).
inline SchemeGeometry SmallPartitionDevice()
{
    SchemeGeometry g = Geometry(8, 512, 16);
    g.dev_blocks = 64;
    g.img_blocks = 64;
    g.pages_per_block = 4;
    return g;
}
constexpr uint32_t kSmallPartitionBlockBytes = 4 * 528;

// The device's 2048 blocks in pages of 512 + 16 bytes, two to a block: the
// device's block numbers with small device images.
inline SchemeGeometry SmallPageGeometry()
{
    SchemeGeometry g;
    g.pages_per_block = 2;
    g.main_words = 512;
    g.spare_words = 16;
    return g;
}

class PartitionSchemeTest : public SchemeTest {
protected:
    static std::string Name(const std::string& prefix, uint32_t n, const char* field)
    {
        return PartitionFeatureName(prefix, n, field);
    }

    void SetTable(const std::vector<PartitionBounds>& used, const std::string& prefix = "QMP", uint32_t count = 16)
    {
        SetQmpTable(host(), used, prefix, count);
    }

    void SetSmpTable(const std::vector<PartitionBounds>& pages) { ::SetSmpTable(host(), pages); }

    void SetV21Table(const std::vector<PartitionBounds>& parts, uint32_t data_offset)
    {
        ::SetV21Table(host(), parts, data_offset);
    }

    // The blocks job list `list` (1 unless given) no longer selects, ascending.
    std::vector<uint32_t> Deselected(uint32_t blocks = 2048, int list = 1)
    {
        std::vector<uint32_t> out;
        for (uint32_t b = 0; b < blocks; ++b)
            if (!host().Selected(list, b))
                out.push_back(b);
        return out;
    }
};
