// The QMP rule of which blocks leave job list 1: every block that holds no
// image data of a partition table read from special features, taken from
// the last partition down to the first.
//
//   QmpDeselection::OutsideData(*this, 16, m_dwPartStart, m_dwPartLength, m_dwPartGapBlks,
//                               {_BBFileName, "QMP", true, true});
//
// For partition k (index from 0, counted from the last one down):
//   - the last partition, when used and `tail` is set: the blocks from its
//     Start + Length to the device end;
//   - a used partition k > 0: the gap from the end of the data of
//     partition k - 1 up to its Start; partition 0: the blocks below its
//     Start;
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

#include "bbm/BadBlockMgr.h"

namespace QmpDeselection {

struct Rule {
    const char* file;   // source name of the refusals
    const char* prefix; // table prefix in their texts ("QMP")
    bool tail;          // deselect behind the data of the last partition when it is used
    bool commit;        // SectorSelCommit after each partition's pass
};

void OutsideData(BadBlockMgr& scheme, uint32_t count, const uint32_t* start, const uint32_t* length, uint32_t* gaps,
                 const Rule& rule);

} // namespace QmpDeselection
