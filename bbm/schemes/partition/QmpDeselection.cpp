/*
 * Changes job list 1 through the host, block by block, and words the refusals of the gap rule.
 * Apply checks nothing itself: OutsideData hands it ranges only after the whole table has passed.
 * SelectData checks each partition just before selecting it, so a refusal there leaves the earlier
 * partitions selected.
 */
#include "bbm/schemes/partition/QmpDeselection.h"

namespace QmpDeselection {

void Refuse(BadBlockMgr& scheme, const Rule& rule, Refusal why, unsigned n)
{
    const char* file = rule.file;
    const char* prefix = rule.prefix;
    switch (why) {
    case kTailPastEnd:
        scheme.RaiseF(553, __LINE__, file, "The data of %s Partition %u runs past the device end.", prefix, n);
        break;
    case kAfterUnused:
        scheme.RaiseF(553, __LINE__, file, "%s Partition %u is used, but partition %u before it is not.", prefix, n,
                      n - 1);
        break;
    case kInsidePrevious:
        scheme.RaiseF(553, __LINE__, file, "%s Partition %u starts inside the data of partition %u.", prefix, n,
                      n - 1);
        break;
    case kBeyondEnd:
        scheme.RaiseF(553, __LINE__, file, "%s Partition %u starts beyond the device end.", prefix, n);
        break;
    }
}

namespace {

// Highest first, one call a block.
void DeselectRange(BadBlockMgr& scheme, uint64_t lo, uint64_t hi)
{
    // b stays one above the block it names, so a range starting at block 0 ends without unsigned
    // wrap: lo 0, hi 3 gives 2, 1, 0.
    for (uint64_t b = hi; b > lo; --b)
        scheme.m_flash_prog_api_p->SectorSelSet(1, static_cast<uint32_t>(b - 1), 0);
}

} // namespace

void Apply(BadBlockMgr& scheme, const std::vector<Pass>& passes, const Pass& tail, uint32_t* gaps, const Rule& rule)
{
    const uint32_t count = static_cast<uint32_t>(passes.size());
    for (uint32_t k = count; k-- > 0;) {
        // The tail lies behind the last partition's data, so it goes first to keep the order
        // descending.
        if (k == count - 1)
            DeselectRange(scheme, tail.lo, tail.hi);
        gaps[k] = static_cast<uint32_t>(passes[k].hi - passes[k].lo);
        DeselectRange(scheme, passes[k].lo, passes[k].hi);
        if (rule.commit)
            scheme.m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
    }
}

void DeselectAll(BadBlockMgr& scheme)
{
    for (uint32_t b = 0; b < scheme.m_dev_blocks; ++b)
        scheme.m_flash_prog_api_p->SectorSelSet(1, b, 0);
}

void SelectData(BadBlockMgr& scheme, uint32_t count, const uint32_t* start, const uint32_t* length, const char* file)
{
    FlashProgAPI* host = scheme.m_flash_prog_api_p;
    for (uint32_t p = 0; p < count; ++p) {
        if (!PartitionTable::IsUsed(start[p]))
            continue;
        // A Start equal to m_dev_blocks gets through here; the next check then lets it pass only
        // with Length 0.
        if (static_cast<int32_t>(start[p]) < 0 || start[p] > scheme.m_dev_blocks) {
            host->ExceptionThrow(553, __LINE__, file, "Partition Start Address is invalid value.");
            return;
        }
        // In 32 bits, Start 0x10 with Length 0xFFFFFFF8 would wrap to 8 and look valid.
        const uint64_t data_end = uint64_t{start[p]} + length[p];
        if (data_end > scheme.m_dev_blocks) {
            host->ExceptionThrow(553, __LINE__, file, "Partition Length is invalid value.");
            return;
        }
        for (uint64_t b = start[p]; b < data_end; ++b)
            host->SectorSelSet(1, static_cast<uint32_t>(b), 1);
    }
}

} // namespace QmpDeselection
