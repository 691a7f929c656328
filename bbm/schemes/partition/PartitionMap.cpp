#include "bbm/schemes/partition/PartitionMap.h"

#include <algorithm>
#include <vector>

#include "bbm/schemes/partition/SocketChecks.h"
#include "frame/LM_Phapi.h"

namespace PartitionMap {

void Allocate(BadBlockMgr& scheme, uint32_t* (&maps)[4], const char* file, bool identity, const char* message)
{
    FlashProgAPI* host = scheme.m_flash_prog_api_p;
    const uint64_t bytes = uint64_t{scheme.m_dev_blocks} * sizeof(uint32_t);
    for (uint32_t*& map : maps) {
        if (map)
            continue;
        void* memory = bytes <= 0xFFFFFFFFu ? host->MemAlloc(static_cast<uint32_t>(bytes)) : nullptr;
        if (memory == nullptr) {
            host->ExceptionThrow(553, __LINE__, file, message ? message : "Not enough host memory for the block maps");
            return;
        }
        map = static_cast<uint32_t*>(memory);
        // No physical block until the first scan maps the partitions, or
        // each block on itself.
        for (uint32_t b = 0; b < scheme.m_dev_blocks; ++b)
            map[b] = identity ? b : kNoBlock;
    }
}

void Translate(BadBlockMgr& scheme, uint32_t* const (&maps)[4], unsigned long blk, unsigned long* phys,
               const char* file)
{
    if (blk >= scheme.m_dev_blocks || maps[0] == nullptr) {
        scheme.m_flash_prog_api_p->ExceptionThrow(40, __LINE__, file, nullptr);
        return;
    }
    for (int s = 0; s < BadBlockMgr::kMaxSockets; ++s)
        phys[s] = maps[s][blk];
}

namespace {

// The blocks one socket cannot take: its listed bad blocks, and inside the
// pair range both halves of a pair that has a bad block. A pair that the
// device end cuts in two keeps its one block.
class Unusable {
public:
    Unusable(const BadBlockMgr& scheme, int s, const Table& t) : m_blocks(scheme.m_dev_blocks), m_bad(m_blocks, 0)
    {
        if (t.space) {
            uint32_t count = 0;
            const uint32_t* positions = t.space->BadPositions(s, count);
            for (uint32_t k = 0; positions && k < count; ++k)
                if (positions[k] < m_blocks)
                    m_bad[positions[k]] = 1;
        } else {
            const BadBlockMgr::BadBlkTable* list = scheme.m_bad_blk_list_p[s];
            const uint32_t listed = list ? scheme.m_bad_blk_listed[s] : 0;
            for (uint32_t k = 0; k < listed; ++k)
                if (list[k].dwBlkNum < m_blocks)
                    m_bad[list[k].dwBlkNum] = 1;
        }
        if (t.pair_last < t.pair_first)
            return;
        const uint64_t last = std::min<uint64_t>(t.pair_last, uint64_t{m_blocks} - 1);
        for (uint64_t b = t.pair_first; b <= last; b += 2) {
            const bool broken = m_bad[b] || (b + 1 < m_blocks && m_bad[b + 1]);
            if (broken) {
                m_bad[b] = 1;
                if (b + 1 < m_blocks)
                    m_bad[b + 1] = 1;
            }
        }
    }

    // b is a physical block number, possibly past the device.
    bool operator()(uint64_t b) const { return b < m_blocks && m_bad[b]; }

private:
    uint32_t m_blocks;
    std::vector<uint8_t> m_bad;
};

Fill FillOf(const Table& t, uint32_t j) { return t.fill ? t.fill[j] : Fill::Up; }

// The logical blocks [first, end) that hold partition j's data, inside the
// device.
struct DataBlocks {
    uint64_t first, end;
};
DataBlocks DataOf(const Table& t, uint32_t j, uint64_t dev)
{
    uint64_t first = t.start[j];
    uint64_t end = first + t.length[j];
    switch (FillOf(t, j)) {
    case Fill::Up:
        first = t.data_logical ? t.data_logical[j] : first + t.data_offset;
        end = first + t.length[j];
        break;
    case Fill::Down:
    case Fill::Own:
        end = uint64_t{t.end[j]} + 1;
        first = end >= t.length[j] ? end - t.length[j] : 0;
        break;
    case Fill::InPlace:
    case Fill::LeftOut:
    case Fill::PairsLeftOut:
        break;
    }
    return {std::min(first, dev), std::min(end, dev)};
}

uint64_t MapEntries(const BadBlockMgr& scheme, const Table& t)
{
    return t.map_entries ? t.map_entries : scheme.m_dev_blocks;
}

// Partitions whose bounds overlap while their data lie apart: bad blocks in
// the lower one's data push its last data blocks onto blocks the next one's
// data are mapped to, and its reserve, which counts the other's blocks, looks
// large enough. Two data blocks on one physical block would have one
// programmed over the other, so the socket is short of blocks in the
// partition whose data reached a block already taken. Returns whether the
// host refused that rejection.
template <typename Reject>
bool RejectSharedDataBlocks(const BadBlockMgr& scheme, int s, const uint32_t* map, const Table& t, Reject reject)
{
    const uint64_t dev = scheme.m_dev_blocks;
    const uint64_t entries = MapEntries(scheme, t);
    constexpr uint32_t kFree = 0xFFFFFFFFu;
    constexpr uint32_t kPlacedBlock = 0xFFFFFFFEu;
    std::vector<uint32_t> owner(static_cast<size_t>(dev), kFree); // partition whose data hold the block
    const Placed* placed = t.placed[s];
    const uint32_t placed_count = placed ? t.placed_count : 0;
    for (uint32_t i = 0; i < placed_count; ++i)
        if (placed[i].physical < dev)
            owner[placed[i].physical] = kPlacedBlock;
    auto placed_logical = [&](uint64_t logical) {
        for (uint32_t i = 0; i < placed_count; ++i)
            if (placed[i].logical == logical)
                return true;
        return false;
    };
    for (uint32_t j = 0; j < t.count; ++j) {
        if (t.unused_marker && t.start[j] == kNoBlock)
            continue;
        const DataBlocks data = DataOf(t, j, entries);
        for (uint64_t logical = data.first; logical < data.end; ++logical) {
            const uint32_t b = map[logical];
            if (b == kNoBlock || b >= dev || placed_logical(logical))
                continue;
            if (owner[b] == kPlacedBlock)
                return reject(j);
            if (owner[b] != kFree) {
                // Bad blocks push data upwards: the partition that ran out
                // of blocks is the lower one.
                const uint32_t o = owner[b];
                return reject(t.start[o] <= t.start[j] ? o : j);
            }
            owner[b] = j;
        }
    }
    return false;
}

} // namespace

bool Build(BadBlockMgr& scheme, uint32_t* const (&maps)[4], uint32_t* const (&bad_counts)[4], const Table& t,
           const Report& report)
{
    const uint64_t dev = scheme.m_dev_blocks;
    const uint64_t entries = MapEntries(scheme, t);
    bool refused = false;
    for (int s = 0; s < BadBlockMgr::kMaxSockets; ++s) {
        uint32_t* map = maps[s];
        if (map == nullptr) {
            ExcErrorMsg(32, __LINE__, report.file, "assert failed: m_dwBlockMap[s]!=NULL");
            return refused;
        }
        for (uint64_t b = 0; b < entries; ++b)
            map[b] = t.identity_fill ? static_cast<uint32_t>(b) : kNoBlock;
        std::fill_n(bad_counts[s], t.count, 0u);
        const Unusable unusable(scheme, s, t);
        bool rejected = false;
        const int socket = static_cast<int>(BadBlockMgr::SocketNumChange(s + 1));
        auto short_of_blocks_reject = [&](uint32_t j) {
            return SocketChecks::Reject(scheme, s, "Not enough blocks in partition %d on %s%d \n", static_cast<int>(j),
                                        report.socket_label, socket);
        };
        // Two data blocks on one physical block: an Own partition reports
        // that through its hook.
        auto reject = [&](uint32_t j) {
            if (FillOf(t, j) == Fill::Own)
                return t.own->Reject(s, j, bad_counts[s][j]);
            return short_of_blocks_reject(j);
        };

        for (uint32_t j = 0; j < t.count; ++j) {
            const uint32_t start = t.start[j];
            const uint32_t end = t.end[j];
            if (t.unused_marker && start == kNoBlock)
                continue;
            uint32_t bad = 0;
            for (uint64_t b = start; b <= std::min<uint64_t>(end, dev - 1) && dev > 0; ++b)
                if (unusable(b))
                    ++bad;
            bad_counts[s][j] = bad;
            const Fill fill = FillOf(t, j);
            // The blocks of a LeftOut / PairsLeftOut partition that keep
            // their place; a pair with an unusable block is left out whole.
            const bool pairs = fill == Fill::PairsLeftOut;
            auto keeps_place = [&](uint64_t b) {
                if (unusable(b))
                    return false;
                if (!pairs)
                    return true;
                const uint64_t partner = (b - start) % 2 == 0 ? b + 1 : b - 1;
                return partner > end || !unusable(partner);
            };
            if (fill == Fill::LeftOut || pairs) {
                bool any = false;
                for (uint64_t b = start; b <= end && !any; ++b)
                    any = keeps_place(b);
                if (!any) {
                    rejected = true;
                    refused |= short_of_blocks_reject(j);
                }
            } else if (fill == Fill::InPlace) {
                // Every block stays on itself: only a partition without a
                // usable block cannot hold its data.
                if (bad >= t.size[j]) {
                    rejected = true;
                    refused |= SocketChecks::Reject(scheme, s, "Not enough good blocks in partition %d on %s%d \n",
                                                    static_cast<int>(j), report.socket_label, socket);
                }
            } else {
                const uint32_t reserve = t.size[j] - t.length[j];
                bool short_of_blocks =
                    t.signed_reserve ? static_cast<int32_t>(bad - reserve) > 0 : bad > reserve;
                if (t.max_bad && bad > t.max_bad[j])
                    short_of_blocks = true;
                // A refusal must stop the job: the partition's data would
                // otherwise run into the blocks after it on this socket. An
                // Own partition is short of its reserve as any other.
                if (short_of_blocks) {
                    rejected = true;
                    refused |= short_of_blocks_reject(j);
                }
            }
            if (fill == Fill::Own) {
                if (!t.own->Map(s, j, bad, map, refused))
                    rejected = true;
                continue;
            }
            if (fill == Fill::Down) {
                if (static_cast<int32_t>(start) < 0) {
                    ExcErrorMsg(32, __LINE__, report.file, report.down_start);
                    return refused;
                }
                if (end >= dev) {
                    ExcErrorMsg(32, __LINE__, report.file, report.down_end);
                    return refused;
                }
                // From End down; a block pushed below 0 has none.
                int64_t b = end;
                for (int64_t logical = end; logical >= int64_t{start}; --logical) {
                    while (b >= 0 && unusable(static_cast<uint64_t>(b)))
                        --b;
                    map[logical] = b >= 0 ? static_cast<uint32_t>(b) : kNoBlock;
                    --b;
                }
                continue;
            }
            if (end >= dev) {
                ExcErrorMsg(32, __LINE__, report.file, report.up_end);
                return refused;
            }
            if (static_cast<int32_t>(start) < 0) {
                ExcErrorMsg(32, __LINE__, report.file, report.up_start);
                return refused;
            }
            if (fill == Fill::InPlace) {
                for (uint64_t b = start; b <= end; ++b)
                    map[b] = static_cast<uint32_t>(b);
                continue;
            }
            if (fill == Fill::LeftOut || pairs) {
                for (uint64_t b = start; b <= end; ++b)
                    map[b] = keeps_place(b) ? static_cast<uint32_t>(b) : kNoBlock;
                continue;
            }
            if (t.data_logical) {
                // The data blocks from their own logical block, then the
                // spill blocks: each the partition's next usable block.
                uint64_t b = start;
                auto next = [&](uint64_t logical) {
                    while (b < dev && unusable(b))
                        ++b;
                    const bool none = b >= dev || (t.bounded && b > end);
                    if (logical < entries)
                        map[logical] = none ? kNoBlock : static_cast<uint32_t>(b);
                    ++b;
                };
                for (uint64_t k = 0; k < t.length[j]; ++k)
                    next(uint64_t{t.data_logical[j]} + k);
                if (t.spill_logical && t.spill_count)
                    for (uint64_t k = 0; k < t.spill_count[j]; ++k)
                        next(uint64_t{t.spill_logical[j]} + k);
                continue;
            }
            // The window follows the data: logical Start + D on, one entry
            // per block of the partition, so that every data block has an
            // entry of its own whatever the offset. A physical block pushed
            // past the device is none, so that a read, which walks every
            // logical block, leaves it out.
            uint64_t b = start;
            const uint64_t first = uint64_t{start} + t.data_offset;
            const uint64_t last = std::min<uint64_t>(uint64_t{end} + t.data_offset, dev - 1);
            for (uint64_t logical = first; logical <= last && logical < entries; ++logical) {
                while (b < dev && unusable(b))
                    ++b;
                if (b >= dev || (t.bounded && b > end))
                    map[logical] = kNoBlock;
                else
                    map[logical] = t.space ? t.space->Physical(static_cast<uint32_t>(b)) : static_cast<uint32_t>(b);
                ++b;
            }
        }
        if (!rejected)
            refused |= RejectSharedDataBlocks(scheme, s, map, t, reject);
    }
    return refused;
}

} // namespace PartitionMap
