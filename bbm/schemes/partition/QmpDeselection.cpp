#include "bbm/schemes/partition/QmpDeselection.h"

#include <vector>

#include "bbm/schemes/partition/PartitionTable.h"

namespace QmpDeselection {

namespace {

// Highest first, one call a block.
void DeselectRange(BadBlockMgr& scheme, uint64_t lo, uint64_t hi)
{
    for (uint64_t b = hi; b > lo; --b)
        scheme.m_flash_prog_api_p->SectorSelSet(1, static_cast<uint32_t>(b - 1), 0);
}

} // namespace

void OutsideData(BadBlockMgr& scheme, uint32_t count, const uint32_t* start, const uint32_t* length, uint32_t* gaps,
                 const Rule& rule)
{
    const char* file = rule.file;
    const char* prefix = rule.prefix;
    const uint64_t dev = scheme.m_dev_blocks;
    auto used = [&](uint32_t k) { return PartitionTable::IsUsed(start[k]); };
    auto data_end = [&](uint32_t k) { return uint64_t{start[k]} + length[k]; };

    // The blocks [lo, hi) of each pass, and the tail behind the last partition.
    struct Pass {
        uint64_t lo = 0, hi = 0;
    };
    std::vector<Pass> passes(count);
    Pass tail;
    for (uint32_t k = count; k-- > 0;) {
        const unsigned n = k + 1; // partition number as the features count it
        Pass& pass = passes[k];
        if (used(k)) {
            if (k == count - 1 && rule.tail) {
                tail = {data_end(k), dev};
                if (tail.lo > tail.hi) {
                    scheme.RaiseF(553, __LINE__, file, "The data of %s Partition %u runs past the device end.",
                                  prefix, n);
                    return;
                }
            }
            pass.hi = start[k];
            if (k > 0) {
                if (!used(k - 1)) {
                    scheme.RaiseF(553, __LINE__, file, "%s Partition %u is used, but partition %u before it is not.",
                                  prefix, n, n - 1);
                    return;
                }
                pass.lo = data_end(k - 1);
                if (pass.lo > pass.hi) {
                    scheme.RaiseF(553, __LINE__, file, "%s Partition %u starts inside the data of partition %u.",
                                  prefix, n, n - 1);
                    return;
                }
            }
            if (pass.hi > dev && pass.lo < pass.hi) {
                scheme.RaiseF(553, __LINE__, file, "%s Partition %u starts beyond the device end.", prefix, n);
                return;
            }
        } else if (k > 0 && used(k - 1)) {
            pass = {data_end(k - 1), dev};
            if (pass.lo > pass.hi) {
                scheme.RaiseF(553, __LINE__, file, "The data of %s Partition %u runs past the device end.", prefix,
                              n - 1);
                return;
            }
        }
    }

    for (uint32_t k = count; k-- > 0;) {
        if (k == count - 1)
            DeselectRange(scheme, tail.lo, tail.hi);
        gaps[k] = static_cast<uint32_t>(passes[k].hi - passes[k].lo);
        DeselectRange(scheme, passes[k].lo, passes[k].hi);
        if (rule.commit)
            scheme.m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
    }
}

} // namespace QmpDeselection
