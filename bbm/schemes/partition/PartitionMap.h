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
//   - walk, by the partition's fill:
//       Up       logical blocks Start + D, Start + D + 1, ... (D = the
//                table's data offset in blocks) take the partition's usable
//                blocks from Start on, in order, for Size logical blocks.
//                The last ones of a partition with bad blocks land behind
//                End, in the blocks after it (none when bounded). Data: the
//                first Length. With data_logical, the Length data blocks
//                from there, then the partition's spill blocks.
//       Down     the mirror image: logical End, End - 1, ... Start take the
//                usable blocks from End downward; the last ones land below
//                Start. Data: the top Length blocks, End downward. Start is
//                asserted before End, each with texts of its own.
//       InPlace  every logical block on its own block, bad or not (the
//                scheme withholds the pages of its bad blocks); short only
//                when no block of the partition is usable: "Not enough good
//                blocks in partition %d on <label><n> \n". Data: the first
//                Length.
//       LeftOut  every usable block on its own block, an unusable one left
//                out (kNoBlock); short only when no block of the partition
//                is usable (End below Start: none is). Data: the first
//                Length.
//       PairsLeftOut  the same by pairs of blocks from Start (Start + 2k and
//                the one after it, both inside the partition): a pair with
//                an unusable block is left out whole, a last block without a
//                partner stands alone.
//       Own      counted and checked as Up, then mapped by the table's
//                OwnPartition hook (no assert). Data: the top Length blocks.
//   - once the socket's partitions are walked, reject it the same way (for
//     the lower partition) when two data blocks landed on one physical
//     block: partitions whose bounds overlap while their data lie apart,
//     with the lower one's data pushed onto the other's. The same holds for
//     a data block pushed onto a block the scheme places itself (a table
//     block, Table::placed): the partition of that data is short. An Own
//     partition is rejected through its hook.
// A scheme whose target sees the device's blocks in another order
// (Table::space) has the walk run in the target's positions: Start and End
// are positions, the bad blocks are counted and skipped as positions, and
// each map entry is the physical block of the position taken.
// It answers true when the host refused any rejection (the engine then
// stops the job).
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace PartitionMap {

constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

// How a partition's logical blocks take its physical blocks (see above).
enum class Fill : uint8_t { Up, Down, InPlace, LeftOut, PairsLeftOut, Own };

// The scheme's side of its Fill::Own partitions.
class OwnPartition {
public:
    // Maps partition j on socket index s into `map` (the socket's map, as
    // the fill and the earlier partitions left it); `bad` is the partition's
    // count. False when it rejected the socket, with `refused` set when the
    // host refused that.
    virtual bool Map(int s, uint32_t j, uint32_t bad, uint32_t* map, bool& refused) = 0;
    // Rejects socket index s: a data block of partition j shares its
    // physical block with another one. Answers whether the host refused.
    virtual bool Reject(int s, uint32_t j, uint32_t bad) = 0;

protected:
    ~OwnPartition() = default;
};

// The target's block positions of a scheme that maps its partitions there.
class BlockSpace {
public:
    // Socket index s's bad blocks as positions, and how many.
    virtual const uint32_t* BadPositions(int s, uint32_t& count) const = 0;
    // The physical block at a position.
    virtual uint32_t Physical(uint32_t position) const = 0;

protected:
    ~BlockSpace() = default;
};

// A block a scheme places itself beside the partitions, on one socket: its
// logical block and the physical block it takes.
struct Placed {
    uint32_t logical;
    uint32_t physical;
};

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
    // Per partition, its fill; null: every partition Up.
    const Fill* fill = nullptr;
    // Required by an Own fill.
    OwnPartition* own = nullptr;
    // The maps start as the identity (a block outside every partition stays
    // on its own block), else as kNoBlock.
    bool identity_fill = false;
    // Per partition, the logical block of its first data block, or null
    // (Start + data_offset). Given, an Up partition maps its Length data
    // blocks from there (not the whole partition's window), then, where
    // spill_logical and spill_count give them, spill_count[j] logical blocks
    // from spill_logical[j] on take the partition's next usable blocks.
    const uint32_t* data_logical = nullptr;
    const uint32_t* spill_logical = nullptr;
    const uint32_t* spill_count = nullptr;
    // A block of an Up partition pushed past End has none (kNoBlock).
    bool bounded = false;
    // Entries of each map (0: m_dev_blocks); logical blocks past them are
    // not mapped.
    uint64_t map_entries = 0;
    // Per socket index, `placed_count` blocks the scheme places itself (its
    // tables): no data block of another logical block may land on their
    // physical blocks. The scheme sets their map entries after Build.
    const Placed* placed[4] = {};
    uint32_t placed_count = 0;
    // The target's positions, or null: positions are the physical blocks.
    const BlockSpace* space = nullptr;
};

// What the rejection names: "<label><n>" after "on " (the socket number 4 -
// index), and the source file and texts of the asserts.
struct Report {
    const char* file;
    const char* socket_label;
    const char* up_end = "assert failed: endPart<m_dev_blocks";
    const char* up_start = "assert failed: logBlock>=0";
    const char* down_start = "assert failed: startBlock >= 0";
    const char* down_end = "assert failed: logBlock < m_dev_blocks";
};

// Gives every map still null m_dev_blocks entries of host memory, each
// kNoBlock (or, with `identity`, its own block number); 553 when the host
// has none (`message`, or a text of its own). SocketBlockMaps::Release
// returns them.
void Allocate(BadBlockMgr& scheme, uint32_t* (&maps)[4], const char* file, bool identity = false,
              const char* message = nullptr);

// phys[s] = maps[s][blk]; a block beyond the device, or no maps yet, raises
// 40.
void Translate(BadBlockMgr& scheme, uint32_t* const (&maps)[4], unsigned long blk, unsigned long* phys,
               const char* file);

// Rebuilds the four maps and each socket's per-partition counts
// (bad_counts[s][0 .. count - 1]) from the scheme's bad-block lists.
bool Build(BadBlockMgr& scheme, uint32_t* const (&maps)[4], uint32_t* const (&bad_counts)[4], const Table& table,
           const Report& report);

} // namespace PartitionMap
