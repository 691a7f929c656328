// The QMP rule of which blocks leave job list 1: every block that holds no
// image data of a partition table read from special features, taken from
// the last partition down to the first.
//
//   QmpDeselection::OutsideData(*this, 16, m_dwPartStart, m_dwPartLength, m_dwPartGapBlks,
//                               {_BBFileName, "QMP", true, true});
//
// The data of partition k are the blocks [DataStart(k), DataEnd(k)): by
// default its first Length blocks from Start; a scheme whose partitions hold
// their data elsewhere gives its own range. For partition k (index from 0,
// counted from the last one down):
//   - the last partition, when used and `tail` is set: the blocks from the
//     end of its data to the device end;
//   - a used partition k > 0: the gap from the end of the data of
//     partition k - 1 up to the start of its own; partition 0: the blocks
//     below the start of its data;
//   - an unused partition whose predecessor is used: the blocks behind that
//     predecessor's data up to the device end (the tail behind the last used
//     partition);
//   - an unused partition after an unused one, and an unused partition 0:
//     nothing.
// Each gap is deselected from its highest block down, one SectorSelSet(1,
// block, 0) a block, and its size goes to gaps[k]; with `commit` each
// partition's pass ends with one SectorSelCommit. The scheme never selects.
//
// All bounds are taken in 64 bits, and the whole table is checked before the
// first block is deselected: a table whose partitions overlap, come out of
// order, follow an unused partition or run past the device would make a gap
// negative or place it outside the device, and is refused with 553 rather
// than deselecting other partitions' data or blocks the device does not
// have.
#pragma once

#include <cstdint>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/schemes/partition/PartitionTable.h"

namespace QmpDeselection {

struct Rule {
    const char* file;   // source name of the refusals
    const char* prefix; // table prefix in their texts ("QMP")
    bool tail;          // deselect behind the data of the last partition when it is used
    bool commit;        // SectorSelCommit after each partition's pass
    uint32_t first = 1; // number of the first partition in the texts (as the features count)
};

// The blocks [lo, hi) one partition's pass leaves out.
struct Pass {
    uint64_t lo = 0, hi = 0;
};

// Why a table is refused (553), with the partition number n (counted from
// Rule::first):
enum Refusal {
    kTailPastEnd,    // "The data of <prefix> Partition n runs past the device end."
    kAfterUnused,    // "<prefix> Partition n is used, but partition n - 1 before it is not."
    kInsidePrevious, // "<prefix> Partition n starts inside the data of partition n - 1."
    kBeyondEnd,      // "<prefix> Partition n starts beyond the device end."
};
void Refuse(BadBlockMgr& scheme, const Rule& rule, Refusal why, unsigned n);
// Deselects the passes, from the last partition's down, and the tail.
void Apply(BadBlockMgr& scheme, const std::vector<Pass>& passes, const Pass& tail, uint32_t* gaps,
           const Rule& rule);

// Partition k is used when start[k] is not all ones; its data are the
// blocks [data_start(k), data_end(k)).
template <class DataStart, class DataEnd>
void OutsideData(BadBlockMgr& scheme, uint32_t count, const uint32_t* start, DataStart&& data_start,
                 DataEnd&& data_end, uint32_t* gaps, const Rule& rule)
{
    const uint64_t dev = scheme.m_dev_blocks;
    auto used = [&](uint32_t k) { return PartitionTable::IsUsed(start[k]); };
    std::vector<Pass> passes(count);
    Pass tail;
    for (uint32_t k = count; k-- > 0;) {
        const unsigned n = k + rule.first; // partition number as the features count it
        Pass& pass = passes[k];
        if (used(k)) {
            if (k == count - 1 && rule.tail) {
                tail = {data_end(k), dev};
                if (tail.lo > tail.hi)
                    return Refuse(scheme, rule, kTailPastEnd, n);
            }
            pass.hi = data_start(k);
            if (k > 0) {
                if (!used(k - 1))
                    return Refuse(scheme, rule, kAfterUnused, n);
                pass.lo = data_end(k - 1);
                if (pass.lo > pass.hi)
                    return Refuse(scheme, rule, kInsidePrevious, n);
            }
            if (pass.hi > dev && pass.lo < pass.hi)
                return Refuse(scheme, rule, kBeyondEnd, n);
        } else if (k > 0 && used(k - 1)) {
            pass = {data_end(k - 1), dev};
            if (pass.lo > pass.hi)
                return Refuse(scheme, rule, kTailPastEnd, n - 1);
        }
    }
    Apply(scheme, passes, tail, gaps, rule);
}

// The data of each partition its first Length blocks from Start.
inline void OutsideData(BadBlockMgr& scheme, uint32_t count, const uint32_t* start, const uint32_t* length,
                        uint32_t* gaps, const Rule& rule)
{
    OutsideData(
        scheme, count, start, [&](uint32_t k) { return uint64_t{start[k]}; },
        [&](uint32_t k) { return uint64_t{start[k]} + length[k]; }, gaps, rule);
}

// The other way round, for schemes that build job list 1 from nothing:
// every block of the device out (no commit) ...
void DeselectAll(BadBlockMgr& scheme);
// ... then the first Length blocks of each used partition in (no commit),
// each partition checked first: a Start negative or past the device raises
// 553 "Partition Start Address is invalid value.", a Start + Length past it
// 553 "Partition Length is invalid value.".
void SelectData(BadBlockMgr& scheme, uint32_t count, const uint32_t* start, const uint32_t* length,
                const char* file);

} // namespace QmpDeselection
