// The QMP partition engine: the machinery of "Qualcomm Multiple Partition
// style" (BBMgr_QualcommMPF), written once for every scheme that lays its
// image out in partitions read from special features and skips each
// socket's bad blocks inside each partition.
//
// What it does
//   Initialize           BadBlockMgr::Initialize, then the table (P
//                        partitions, Start/End/Length each, 553 for an End
//                        beyond the device), the deselection of every block
//                        that holds no image data (job list 1, partitions P
//                        down to 1, a commit after each), the per-socket maps
//                        (m_dev_blocks entries each, allocated once), the
//                        page-size check and, once, the special-mark list.
//   BadBlocksReadNotify  the BadBlockMgr checks; when they pass, MapBlocks.
//                        True (the engine then raises 553) when the host
//                        refused any rejection, the base's or MapBlocks'.
//   MapBlocks            per socket and used partition: count the listed bad
//                        blocks inside Start..End, reject the socket when they
//                        exceed End - Start + 1 - Length, map Start..End onto
//                        the partition's good blocks in order.
//   BlockNumTranslate    map lookup per socket; 0xFFFFFFFF = no partition.
//   NumBlocksProgGet     m_dev_blocks: every device block is a logical block
//                        and the selection decides which are worked on.
//
// Building a scheme on it
//   class BBMgr_Xxx : public QmpPartitionEngine<16> {
//   public:
//       BBMgr_Xxx(BB_SCHEME_CTOR_PARAMS) : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kXxxStyle) {}
//       ~BBMgr_Xxx() override { kern::dbg_printf("BBMgr_Xxx: dtor\n"); }
//       static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Xxx>(p); }
//   };
// The engine's own destructor prints nothing, so the trace is the class's
// own line followed by "BBMgr_Qualcomm: dtor\n" and the lines of its bases.
//
// The hooks
//   P (template)            partitions in the table and in every array (16;
//                           256 for the large customer tables).
//   kNameTables (template)  false leaves out the three name-pointer arrays
//                           (names are then built at run time only), which
//                           keeps a 256-partition object small in the pool.
//   Style (constructor)     fixed per class, static storage:
//     file          source name of every raise ("..\\BBMgr_QualcommMPF")
//     prefix        table prefix of the feature names ("QMP", "MMP", "IMP")
//     names         fixed texts for m_pPart*Name (PartitionTable::NameTable),
//                   or null
//     socket_label  what precedes the socket number in "Not enough blocks in
//                   partition %d on <label><n> \n": "SKT " or "DUT"
//     page_sizes    zero-ended main-area byte counts Initialize accepts
//                   (553 "Page Size is not supported" otherwise); null: all
//     tail_deselect deselect behind the data of partition P when it is used
//     commit        SectorSelCommit after each deselection pass
//   PartitionCheck (virtual)  a further check of each partition as it is
//                   read, right after the End check.
//   SpecialBBmarkBuild (virtual)  builds m_SpecialBBmark_p once, while it is
//                   null. The default is the QMP rule over one entry per
//                   spare-area byte; QmpSpecialBBmarkBuild(entries) is the
//                   same rule over another length, FixedSpecialBBmarkBuild
//                   a fixed list per bus width with no feature read.
//   The steps of Initialize are protected members (PartitionTableRead,
//   DeselectOutsideData, BlockMapsAllocate, PageSizeCheck), so that a scheme
//   with an Initialize of its own can reuse them; so are DeselectAll and
//   SelectRun, for a job list built the other way round (every block out,
//   then the data in).
//   MapTable (virtual)  the partitions as MapBlocks hands them to
//                   PartitionMap::Build: all of them, filled upward; a scheme
//                   may give partitions other fills.
//
// Special-mark code list: one u16 per spare-area bus word from the first,
// ended by 15; 0 = not part of the mark, 1/2 = whole word, 3/4 = under mask
// 0xFF00, 5/6 = under mask 0x00FF; odd codes AND the sockets' results, even
// codes OR them.
#pragma once

#include <cstdint>
#include <type_traits>

#include "bbm/schemes/partition/BBMgr_Qualcomm.h"
#include "bbm/schemes/partition/PartitionMap.h"
#include "bbm/schemes/partition/PartitionTable.h"
#include "bbm/schemes/partition/SpecialMarkList.h"

template <uint32_t P, bool kNameTables = true>
class QmpPartitionEngine : public BBMgr_Qualcomm {
public:
    static constexpr uint32_t kPartitions = P;
    // Map entry of a logical block outside every partition.
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

    struct Style {
        const char* file;
        const char* prefix;
        const PartitionTable::NameTable<P>* names;
        const char* socket_label;
        const uint32_t* page_sizes;
        bool tail_deselect;
        bool commit;
    };

    QmpPartitionEngine(BB_SCHEME_CTOR_PARAMS, const Style& style);
    ~QmpPartitionEngine() override;

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    // phys[s] = m_dwBlockMap[s][blk]; a block beyond the device raises 40.
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;

    // Rebuilds the four maps from the bad-block lists. True when the host
    // refused the rejection of a socket short of good blocks.
    bool MapBlocks();
    // n counted from 0.
    bool IsPartitionUsed(unsigned long n);

    // ---- The QMP member block, in this order; index 0 = partition 1 ----
    uint32_t m_dwPartStart[P];       // 0xFFFFFFFF = unused
    uint32_t m_dwPartEnd[P];         // last block, inclusive
    uint32_t m_dwPartLength[P];      // blocks of image data
    uint32_t m_dwPartSize[P];        // End - Start + 1
    uint32_t m_dwPartBadBlks[4][P];  // per socket index: listed bad blocks in Start..End
    uint16_t* m_SpecialBBmark_p;     // host memory; null until built
    uint32_t m_dwPartGapBlks[P];     // blocks deselected on behalf of the partition
    uint32_t* m_dwBlockMap[4];       // per socket: m_dev_blocks entries of host memory
    struct NoNames {};
    using NameArray = std::conditional_t<kNameTables, const char* [P], NoNames>;
    [[no_unique_address]] NameArray m_pPartLengthName;
    [[no_unique_address]] NameArray m_pPartStartName;
    [[no_unique_address]] NameArray m_pPartEndName;

protected:
    // Per-bus-width layout of a fixed special-mark list: `entries` u16
    // allocated, the mark code at each of `marks` (up to four; the code is 3
    // on an 8-bit bus, 1 on a 16-bit bus), 15 at `end`, 0 elsewhere.
    struct FixedMarkLayout {
        uint32_t entries;
        uint32_t end;
        uint32_t marks[4];
        uint32_t mark_count;
    };

    // Steps of Initialize, in its order. PartitionTableRead reads each
    // partition's Start, End and Length, and `extra` after them when given.
    void PartitionTableRead(const PartitionTable::Field* extra = nullptr);
    // A scheme's own check of partition k (index from 0), run by
    // PartitionTableRead right after the End check, before the next
    // partition is read; the default checks nothing more.
    virtual void PartitionCheck(uint32_t k);
    void DeselectOutsideData();
    // The blocks [DataStart(k), DataEnd(k)) of partition k (index from 0)
    // that hold its data, as DeselectOutsideData keeps them in the job:
    // by default the first Length blocks from Start.
    virtual uint64_t DataStart(uint32_t k) const;
    virtual uint64_t DataEnd(uint32_t k) const;
    void BlockMapsAllocate();
    void PageSizeCheck();
    virtual void SpecialBBmarkBuild();
    virtual PartitionMap::Table MapTable();

    // Job list 1: every device block out; the blocks first, first + 1, ...
    // (or first, first - 1, ... downward) of a run of `count` in, those of
    // them that the device has.
    void DeselectAll();
    void SelectRun(uint64_t first, uint64_t count, bool downward = false);

    void QmpSpecialBBmarkBuild(uint32_t entries, const SpecialMarkList::QmpRule& rule = {});
    // The default list only on main areas of 512, 2048 and 4096 bytes; none
    // (and no error) on another.
    void UsualPagesSpecialBBmarkBuild();
    // `optional`: a list the scheme can do without. When the host has no
    // memory for it, the set-up goes on without a list (the engine then
    // checks the device's usual mark) and a later Initialize tries again;
    // the bus width is checked only once the memory is had.
    void FixedSpecialBBmarkBuild(const FixedMarkLayout& x8, const FixedMarkLayout& x16, bool optional = false);

    const Style* m_style_p;

private:
    uint16_t* MarkListAlloc(uint32_t entries);
    void MarkListFree(uint16_t* list);
};

extern template class QmpPartitionEngine<16>;
extern template class QmpPartitionEngine<256, false>;
