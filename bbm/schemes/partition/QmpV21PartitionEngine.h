// The QMP v2.1 partition engine: the machinery of "Qualcomm Multiple
// Partition v2.1" (BBMgr_QualcommMPF_21, 115, and its registrations 266 and
// 293), "Qualcomm Multi PartFormat 2.1" (306), "QMP v21 En with BB
// Limitation" (298) and "QMP v2.1 with Max Bad Blocks" (316), written once.
//
// The table: "QMP Max Partitions" partitions (at least 1), numbered from 0
// in the names built at run time ("QMP Partition 0 Start", ... End, ...
// Length), every one required; Start all ones marks a partition unused. The
// image may begin with D whole blocks that are no device data ("QMP Data
// Offset", in image words, each page counted with its spare area): the j-th
// data block of partition i is image (logical) block Start(i) + D + j and
// goes to the (j + 1)-th good block from Start(i) on each socket.
//
// What it does
//   Initialize           BadBlockMgr::Initialize; the counts (553 "Image
//                        Error: Number of Partitions set to 0." for none, a
//                        count above the device's blocks refused), the
//                        arrays, the offset (553 unless whole blocks; blocks
//                        below it leave the job), the table (553 for an End
//                        beyond the device, for data that run past the
//                        device end, or for two used partitions sharing a
//                        block), every block outside all data ranges
//                        out of the job in ascending order, one commit, the
//                        maps, and once the 64-entry special-mark list with
//                        "BB Mark position".
//   BadBlocksReadNotify  the BadBlockMgr checks; when they pass, MapBlocks.
//                        True when the host refused a rejection.
//   MapBlocks            per socket and used partition: a socket with more
//                        bad blocks in Start..End than the reserve (signed:
//                        a Length above the Size is short too) or than the
//                        partition's own limit (316) is rejected with "Not
//                        enough blocks in partition %d on <label>%d \n".
//   BlockNumTranslate    map lookup per socket; 0xFFFFFFFF = no block.
//   NumBlocksProgGet     m_dev_blocks.
//
// Building a scheme on it
//   class BBMgr_Xxx : public QmpV21PartitionEngine {
//   public:
//       BBMgr_Xxx(BB_SCHEME_CTOR_PARAMS) : QmpV21PartitionEngine(BB_SCHEME_CTOR_ARGS, kXxxStyle) {}
//       ~BBMgr_Xxx() override { kern::dbg_printf("BBMgr_Xxx: dtor\n"); }
//   };
// The engine prints nothing in its destructor: the trace is the class's own
// line followed by "BBMgr_Qualcomm: dtor\n" and the lines of its bases.
#pragma once

#include <cstdint>

#include "bbm/schemes/partition/BBMgr_Qualcomm.h"
#include "bbm/schemes/partition/PartitionMap.h"

class QmpV21PartitionEngine : public BBMgr_Qualcomm {
public:
    static constexpr uint32_t kNoBlock = PartitionMap::kNoBlock;

    struct Style {
        const char* file;         // source name of every raise
        const char* socket_label; // before the socket number: "DUT", "Skt"
        // Multi PartFormat 2.1: the offset in blocks is one less than the
        // quotient (so at least one block is needed), Length loses its top
        // bit, and the counts and lengths are posted to the event log.
        bool multi_format;
        // "QMP Partition %d Attribute" is read after Length as the
        // partition's bad-block maximum.
        bool attribute_limit;
    };

    QmpV21PartitionEngine(BB_SCHEME_CTOR_PARAMS, const Style& style);
    ~QmpV21PartitionEngine() override;

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;

    // Rebuilds the four maps. True when the host refused a rejection.
    bool MapBlocks();
    bool IsPartitionUsed(unsigned long i);

    // ---- Members, in this order; index i = partition i of the names ----
    uint32_t* m_dwPartStart_p = nullptr;     // m_num_partitions entries; all ones = unused
    uint32_t* m_dwPartEnd_p = nullptr;       // last block, inclusive
    uint32_t* m_dwPartLength_p = nullptr;    // data blocks
    uint32_t* m_dwPartSize_p = nullptr;      // End - Start + 1
    uint32_t* m_dwPartBadBlks_p[4] = {};     // per socket index: bad blocks in Start..End
    uint16_t* m_SpecialBBmark_p = nullptr;   // host memory, 64 entries; null until built
    uint32_t* m_dwBlockMap[4] = {};          // per socket: m_dev_blocks entries of host memory
    uint32_t m_num_partitions = 0;           // "QMP Max Partitions"
    uint32_t m_data_offset = 0;              // "QMP Data Offset", image words
    uint32_t m_data_offset_blks = 0;         // D
    uint32_t* m_dwPartAttribute_p = nullptr; // attribute_limit only: bad-block maximum per partition

protected:
    // Steps of Initialize, in its order.
    void CountsRead();
    void ArraysAllocate();
    void OffsetApply();
    void PartitionTableRead();
    void DeselectOutsideData();

    const Style* m_style_p;

private:
    void ArraysFree();
};
