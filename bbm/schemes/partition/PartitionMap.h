// The per-socket logical-to-physical block maps of the partition schemes,
// written once for every engine of the family (QMP, skip-partition, v2.1).
//
// Each socket has a map of m_dev_blocks entries in host memory; an entry is
// the physical block of that logical block, or kNoBlock when it has none
// (outside every partition, or pushed past the device by bad blocks).
//
// Build() runs, per socket and partition in ascending order:
//   - count the blocks the socket cannot use inside Start..End (its listed
//     bad blocks, and in a pair range the good half of a broken pair);
//   - reject the socket when they exceed the partition's reserve (or the
//     partition's own limit): "Not enough blocks in partition %d on <label>%d
//     \n" on the event log with the partition index and the socket number,
//     then MisCompareReport(6, 1 << socket index, 0, 1); a refusal is
//     remembered and mapping goes on;
//   - assert End below the device (32 "assert failed: endPart<m_dev_blocks")
//     and Start not negative (32 "assert failed: logBlock>=0");
//   - walk: logical blocks Start + D, Start + D + 1, ... (D = the table's
//     data offset in blocks) take the partition's usable blocks from Start
//     on, in order, for Size logical blocks. The last ones of a partition
//     with bad blocks land behind End, in the blocks after it;
//   - once the socket's partitions are walked, reject it the same way (for
//     the lower partition) when two data blocks landed on one physical
//     block: partitions whose bounds overlap while their data lie apart,
//     with the lower one's data pushed onto the other's.
// It answers true when the host refused any rejection (the engine then
// stops the job).
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace PartitionMap {

constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

// The partitions to map, as parallel arrays of `count` entries.
struct Table {
    uint32_t count = 0;
    const uint32_t* start = nullptr; // all ones = unused, when unused_marker
    const uint32_t* end = nullptr;
    const uint32_t* length = nullptr;
    const uint32_t* size = nullptr;
    // Per-partition bad-block maximum beside the reserve, or null.
    const uint32_t* max_bad = nullptr;
    // Blocks of the image before the device data: logical Start + D + j is
    // the j-th data block of a partition.
    uint32_t data_offset = 0;
    bool unused_marker = true;
    // Short when count - (Size - Length) > 0 as a signed 32-bit number, so
    // that a Length above the Size is short too; else count > Size - Length
    // unsigned.
    bool signed_reserve = false;
    // Blocks pair_first..pair_last are used in pairs (pair_first + 2k and
    // the one after it): a pair with a bad block is skipped whole. Empty
    // when pair_last < pair_first.
    uint32_t pair_first = 1;
    uint32_t pair_last = 0;
};

// What the rejection names: "<label><n>" after "on " (the socket number 4 -
// index), and the source file of the asserts.
struct Report {
    const char* file;
    const char* socket_label;
};

// Gives every map still null m_dev_blocks entries of host memory, each
// kNoBlock; 553 when the host has none. SocketBlockMaps::Release returns
// them.
void Allocate(BadBlockMgr& scheme, uint32_t* (&maps)[4], const char* file);

// phys[s] = maps[s][blk]; a block beyond the device, or no maps yet, raises
// 40.
void Translate(BadBlockMgr& scheme, uint32_t* const (&maps)[4], unsigned long blk, unsigned long* phys,
               const char* file);

// Rebuilds the four maps and each socket's per-partition counts
// (bad_counts[s][0 .. count - 1]) from the scheme's bad-block lists.
bool Build(BadBlockMgr& scheme, uint32_t* const (&maps)[4], uint32_t* const (&bad_counts)[4], const Table& table,
           const Report& report);

} // namespace PartitionMap
