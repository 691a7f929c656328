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
// 0xFFFFFFFF).
#pragma once

#include <string>
#include <vector>

#include "support/SchemeFixture.h"

struct PartitionBounds {
    uint32_t start;
    uint32_t end;
    uint32_t length;
};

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
        return (prefix.empty() ? "" : prefix + " ") + "Partition " + std::to_string(n) + " " + field;
    }

    void SetTable(const std::vector<PartitionBounds>& used, const std::string& prefix = "QMP", uint32_t count = 16)
    {
        for (uint32_t n = 1; n <= count; ++n) {
            const PartitionBounds p = n <= used.size() ? used[n - 1] : PartitionBounds{~0u, ~0u, ~0u};
            host().SetFeature(Name(prefix, n, "Start"), p.start);
            host().SetFeature(Name(prefix, n, "End"), p.end);
            host().SetFeature(Name(prefix, n, "Length"), p.length);
        }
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
