// The block arithmetic the MediaTek file-transfer schemes (99, 157) and the
// FMD 4 builder of the WCT schemes (178, 185) share: skip mapping past a
// socket's bad blocks, and the file-system (FS) area of regions of 256
// physical blocks, each offering 244 data blocks less its bad blocks, with
// one pattern block per region on the region's first good block.
//
// The FS walk, per socket: region r covers physical blocks region_start +
// 256 r to + 255; the cumulative offers are D[0] = 244 - bad(0), D[r] =
// D[r - 1] + 244 - bad(r). For FS block j (0 to data_blocks - 1) the image's
// table gives a value v; its region is the number of regions with D[r] <= v.
// Logical logical_start + j goes to the region's first block + 1 + n, moved
// up past the region's bad blocks (n counting the data blocks already placed
// in that region, from 0 in each new region). The pattern block of region r
// is logical pattern_start + r; the pattern blocks of the regions the walk
// enters or passes are mapped when it gets there, those after the last
// region with data at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace MtkPatternRegions {

constexpr uint32_t kRegionBlocks = 256;
constexpr uint32_t kRegionDataBlocks = 244;

// The physical blocks of one socket, with its bad blocks (one flag per
// device block).
class Skipper {
public:
    explicit Skipper(const std::vector<uint8_t>& bad);
    bool Bad(uint64_t b) const { return b < m_bad.size() && m_bad[b]; }
    // Bad blocks in [lo, hi].
    uint64_t BadIn(uint64_t lo, uint64_t hi) const;
    // x moved up past the bad blocks counted from `from`: each pass adds the
    // bad blocks of the range just passed, until a pass adds none.
    uint64_t Skip(uint64_t x, uint64_t from = 0) const;
    // The first good block from b on.
    uint64_t NextGood(uint64_t b) const;

private:
    const std::vector<uint8_t>& m_bad;
    std::vector<uint32_t> m_before;
};

struct FsArea {
    uint64_t region_start = 0;  // physical block of region 0
    uint32_t regions = 0;
    uint64_t logical_start = 0; // logical block of FS block 0
    uint32_t data_blocks = 0;
    uint64_t pattern_start = 0; // logical block of region 0's pattern block
};

// Walks the FS area for one socket: bad_in_region[r] gets each region's bad
// blocks, `place`(logical, physical) each FS and pattern block, `value`(j)
// gives FS block j's table value. False when the area cannot hold the FS: a
// value past the regions' offer, a region given more data blocks than its
// good blocks, a region without a good block (the walk stops there).
bool Walk(const Skipper& skip, const FsArea& area, const std::function<uint32_t(uint32_t)>& value,
          const std::function<void(uint64_t, uint64_t)>& place, uint32_t* bad_in_region);

// Over a socket's map and the logical blocks a job programs (ascending):
// the first one without a physical block (kNoBlock or past the device), or
// on a physical block an earlier one took (owner: that earlier one).
struct Clash {
    bool found = false;
    bool unmapped = false;
    uint32_t logical = 0;
    uint32_t owner = 0;
};
Clash FindClash(const uint32_t* map, const std::vector<uint32_t>& selected, uint32_t dev_blocks);

} // namespace MtkPatternRegions
