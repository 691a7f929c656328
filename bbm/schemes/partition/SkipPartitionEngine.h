// The skip-partition ("SMP") engine: the machinery of "Skip with Partition
// style" (66) and of its OMAP variants (120, 149) and V21 style (215),
// written once.
//
// The image is cut into partitions given in pages by the special features
// "SMP Partition Number" and "SMP Partition <n> Start/End/Length" (n from
// 1, every one required). Pages become blocks: Start and End rounded down,
// Length rounded up. Inside each partition every socket's bad blocks are
// skipped; each partition keeps its reserve (Start + Length to End) at its
// end; a partition with more bad blocks than its reserve rejects the socket
// ("Not enough blocks in partition %d on DUT%d \n", index from 0).
//
// What it does
//   Initialize           BadBlockMgr::Initialize, PartitionTableRead, the
//                        scheme's own features, TableCheck, the reserve pass (partitions n down to
//                        the style's first, highest block first), for 66 the
//                        pass over every block outside the partitions, one
//                        SectorSelCommit, the maps, and once the 64-entry
//                        special-mark list when the style has one.
//   BadBlocksReadNotify  the BadBlockMgr checks; when they pass, MapBlocks.
//                        True when the host refused a rejection.
//   BlockNumTranslate    map lookup per socket; 0xFFFFFFFF = no partition.
//   NumBlocksProgGet     m_dev_blocks.
//
// Tables it refuses (553) before any block leaves the job: more partitions
// than P, an End beyond the device, a partition that ends before it starts
// or whose Length exceeds its size, and partitions that overlap (or, for a
// style that walks the blocks outside them, come out of ascending order).
//
// Building a scheme on it
//   class BBMgr_Xxx : public SkipPartitionEngine<16> {
//   public:
//       BBMgr_Xxx(BB_SCHEME_CTOR_PARAMS) : SkipPartitionEngine(BB_SCHEME_CTOR_ARGS, kXxxStyle) {}
//       ~BBMgr_Xxx() override { kern::dbg_printf("BBMgr_Xxx: dtor\n"); }
//   };
// The engine prints nothing in its destructor: the trace is the class's own
// line followed by "BBMgr_Skip: dtor\n" and "BadBlockMgr: dtor\n".
#pragma once

#include <cstdint>

#include "bbm/BBMgr_Skip.h"
#include "bbm/schemes/partition/PartitionMap.h"
#include "bbm/schemes/partition/PartitionTable.h"

template <uint32_t P>
class SkipPartitionEngine : public BBMgr_Skip {
public:
    static constexpr uint32_t kPartitions = P;
    static constexpr uint32_t kNoBlock = PartitionMap::kNoBlock;

    struct Style {
        const char* file;            // source name of every raise
        bool mark_list;              // the 64-entry list of the QMP rule
        uint32_t first_reserve;      // index of the first partition whose reserve leaves the job
        bool deselect_outside;       // every block outside the partitions leaves the job
    };

    SkipPartitionEngine(BB_SCHEME_CTOR_PARAMS, const Style& style);
    ~SkipPartitionEngine() override;

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;

    // Rebuilds the four maps. True when the host refused a rejection.
    bool MapBlocks();
    // n counted from 0.
    bool IsPartitionUsed(unsigned long n);

    // ---- The SMP member block, in this order; index 0 = partition 1 ----
    uint32_t m_dwPartStart[P];       // first block
    uint32_t m_dwPartEnd[P];         // last block, inclusive
    uint32_t m_dwPartLength[P];      // data blocks
    uint32_t m_dwPartSize[P];        // End - Start + 1
    uint32_t m_dwPartBadBlks[4][P];  // per socket index: unusable blocks in Start..End
    uint32_t m_dwPartNum;            // "SMP Partition Number"
    uint16_t* m_SpecialBBmark_p;     // host memory; null until built (and always without one)
    uint32_t m_dwPartGapBlks[P];     // reserve blocks that left the job
    uint32_t* m_dwBlockMap[4];       // per socket: m_dev_blocks entries of host memory
    const char* m_pPartNumName;
    const char* m_pPartLengthName[P];
    const char* m_pPartStartName[P];
    const char* m_pPartEndName[P];

protected:
    // Steps of Initialize, in its order.
    void PartitionTableRead();
    void TableCheck();
    void ReserveDeselect();
    void OutsideDeselect();
    void BlockMapsAllocate();
    // Features a scheme reads beside the table: after it, before it is
    // checked and before any block leaves the job.
    virtual void SchemeFeaturesRead() {}
    // The partitions as MapBlocks hands them to PartitionMap::Build; a
    // scheme adds to them here (pair ranges).
    virtual PartitionMap::Table MapTable();

    // Blocks [lo, hi) of the device leave job list 1, highest first.
    void DeselectDown(uint64_t lo, uint64_t hi);

    const Style* m_style_p;
};

extern template class SkipPartitionEngine<28>;
extern template class SkipPartitionEngine<16>;
