#include "bbm/schemes/mediatek/MtkPatternRegions.h"

#include <algorithm>

namespace MtkPatternRegions {

Skipper::Skipper(const std::vector<uint8_t>& bad) : m_bad(bad), m_before(bad.size() + 1, 0)
{
    for (size_t b = 0; b < bad.size(); ++b)
        m_before[b + 1] = m_before[b] + (bad[b] ? 1 : 0);
}

uint64_t Skipper::BadIn(uint64_t lo, uint64_t hi) const
{
    const uint64_t n = m_bad.size();
    if (lo >= n || hi < lo)
        return 0;
    return m_before[std::min(hi, n - 1) + 1] - m_before[lo];
}

uint64_t Skipper::Skip(uint64_t x, uint64_t from) const
{
    uint64_t p = x, lower = from, n;
    do {
        n = BadIn(lower, p);
        lower = p + 1;
        p += n;
    } while (n != 0);
    return p;
}

uint64_t Skipper::NextGood(uint64_t b) const
{
    while (Bad(b))
        ++b;
    return b;
}

bool Walk(const Skipper& skip, const FsArea& area, const std::function<uint32_t(uint32_t)>& value,
          const std::function<void(uint64_t, uint64_t)>& place, uint32_t* bad_in_region)
{
    const uint32_t regions = area.regions;
    std::vector<int64_t> offer(regions);
    for (uint32_t r = 0; r < regions; ++r) {
        const uint64_t rs = area.region_start + uint64_t{kRegionBlocks} * r;
        bad_in_region[r] = static_cast<uint32_t>(skip.BadIn(rs, rs + kRegionBlocks - 1));
        offer[r] = (r ? offer[r - 1] : 0) + kRegionDataBlocks - int64_t{bad_in_region[r]};
    }
    auto region_start = [&](uint64_t r) { return area.region_start + uint64_t{kRegionBlocks} * r; };
    auto pattern = [&](uint32_t r) {
        const uint64_t p = skip.NextGood(region_start(r));
        if (p >= region_start(r) + kRegionBlocks)
            return false;
        place(area.pattern_start + r, p);
        return true;
    };
    int64_t current = -1;
    uint32_t n = 0;
    for (uint32_t j = 0; j < area.data_blocks; ++j) {
        const uint32_t v = value(j);
        uint32_t k = 0;
        while (k < regions && offer[k] <= int64_t{v})
            ++k;
        // Never outside the regions.
        if (k >= regions)
            return false;
        if (int64_t{k} != current) {
            for (int64_t r = current + 1; r <= k; ++r)
                if (!pattern(static_cast<uint32_t>(r)))
                    return false;
            current = k;
            n = 0;
        }
        const uint64_t p = skip.Skip(region_start(k) + 1 + n, region_start(k));
        if (p >= region_start(k) + kRegionBlocks)
            return false;
        place(area.logical_start + j, p);
        ++n;
    }
    for (int64_t r = current + 1; r < int64_t{regions}; ++r)
        if (!pattern(static_cast<uint32_t>(r)))
            return false;
    return true;
}

Clash FindClash(const uint32_t* map, const std::vector<uint32_t>& selected, uint32_t dev_blocks)
{
    constexpr uint32_t kFree = 0xFFFFFFFFu;
    std::vector<uint32_t> owner(dev_blocks, kFree);
    for (uint32_t l : selected) {
        const uint32_t p = map[l];
        if (p >= dev_blocks)
            return {true, true, l, 0};
        if (owner[p] != kFree)
            return {true, false, l, owner[p]};
        owner[p] = l;
    }
    return {};
}

} // namespace MtkPatternRegions
