// "MTK File Trans format" (unique ID 99): a MediaTek image of up to 16
// partitions from special features ("MTK Partition 1 Start" to "MTK Partition
// 16 MFlag"): code partitions first, then one file-system (FS) partition, the
// first whose CodeFlag is 0, whose blocks form regions of 256 physical blocks
// (MtkPatternRegions.h), each offering 244 data blocks less its bad blocks,
// with one pattern block per region. The code area (every block before the
// FS) is skip-mapped from physical block 0; the FS keeps its logical start as
// its physical one, its blocks placed by the table that follows the pattern
// blocks in the image. Per socket the scheme writes a block-map information
// page (block 0), a list page (last page of partition 2's first block),
// block-list pages in the first block of each code partition whose MFlag is
// 1, and the pattern pages, each with the 4-byte ECC and checksum of the
// MediaTek spare code, form A.
//
// Partitions are numbered 1 to 16 in the features and in the scheme's lines;
// the arrays hold partition n at index n - 1. Without an FS partition every
// partition whose start is given is a code partition and the whole device
// is the code area.
//
// "MTK NAND FDM 4.5" (157, BBMgr_MTK_FDM45.cpp) derives from this class and
// changes what differs through the hooks below.
#pragma once

#include <cstdint>
#include <vector>

#include "bbm/schemes/mediatek/MediaTekCodes.h"
#include "bbm/schemes/mediatek/MtkListPages.h"
#include "bbm/schemes/mediatek/MtkPatternRegions.h"
#include "bbm/schemes/partition/BBMgr_Qualcomm.h"

class BBMgr_MTK : public BBMgr_Qualcomm, public MtkPartitionList {
public:
    static constexpr uint32_t kPartitions = 16;
    static constexpr uint32_t kNoBlock = MtkPartitionList::kNone;

    BBMgr_MTK(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_MTK() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;

    // Array index n: whether the partition's start is given.
    bool IsPartitionUsed(unsigned long n) const { return n < kPartitions && m_dwPartitionStartBlock[n] != kNoBlock; }
    // The four bytes of v reversed (image words are little-endian).
    static uint32_t SwapEndian(uint32_t v);
    void SetSpareAreaValues(const uint8_t* data, uint8_t* spare, bool with_value, int value);

    // The partitions as the generated pages see them: list values are
    // physical blocks.
    uint32_t PartStart(uint32_t i) const override { return i < kPartitions ? m_dwPartitionStartBlock[i] : kNoBlock; }
    uint32_t PartSize(uint32_t i) const override { return i < kPartitions ? m_dwPartitionSize[i] : 0; }
    uint32_t PartReserve(uint32_t) const override { return 0; }
    const char* PartTag(uint32_t i) const override;
    uint32_t PartListValue(int s, uint64_t logical) const override;

    // ---- Members (per-socket arrays indexed by socket index) ----
    uint32_t m_dwPartitionStartBlock[kPartitions];
    uint32_t m_dwPartitionSize[kPartitions];
    uint32_t m_dwPartitionCodeFlag[kPartitions];
    uint32_t m_dwPartitionMFlag[kPartitions];
    uint32_t m_Codepart_num = 0;
    uint32_t m_FS_Start = 0;
    uint32_t m_region_num = 0;
    uint32_t m_logical_blk_num = 0;
    bool m_bHasFS = false;
    uint32_t* m_dwBlockMap[kMaxSockets] = {};
    uint8_t* m_PageBuf[kMaxSockets] = {};
    uint32_t* m_BadBlksInRegion[kMaxSockets] = {};

protected:
    BBMgr_MTK(BB_SCHEME_CTOR_PARAMS, const char* file);

    // ---- Hooks of the NAND FDM 4.5 scheme ----
    // Reads the partition features (and the scheme's others) into the arrays.
    virtual void ReadFeatures();
    // The block-list flag of partition i (1: block-list pages).
    virtual uint32_t ListFlag(uint32_t i) const { return m_dwPartitionMFlag[i]; }
    // The FS partition's data blocks.
    virtual uint32_t FsDataBlocks(uint32_t fs) const { return m_dwPartitionMFlag[fs]; }
    // Maps the code area of socket s (skip mapping from 0 up to the FS);
    // false when it failed the socket (the refusal noted in m_declined).
    virtual bool MapCode(int s, const MtkPatternRegions::Skipper& skip);
    // Further selection of Initialize, before the commit.
    virtual void SelectMore() {}
    // The list-header set at the first block of partition 2 (array index 1).
    enum class ListSet { None, Header, Space, List };
    virtual ListSet ListSetPage(uint32_t page) const
    {
        return page + 1 == m_pages_per_blk ? ListSet::List : ListSet::None;
    }
    virtual void MakeListPage(int s);
    virtual void MakeSpacePage(int) {}
    // The spare code of a generated page without a value, and of a pattern
    // page with its value.
    virtual void Ecc(int s);
    virtual void PatternEcc(int s, uint32_t v);

    MediaTekCodes::SparePage Spare() const;
    uint32_t Start(uint32_t i) const { return PartStart(i); }
    uint32_t Size(uint32_t i) const { return PartSize(i); }
    bool IsCode(uint32_t i) const { return i < m_Codepart_num && IsPartitionUsed(i); }
    // The start check after each partition's features: a start on or past the
    // device end, or a partition running past it.
    void StartCheck(uint32_t i, unsigned short line);
    // Fails socket s with the line (once per notification); true when the
    // host refused.
    bool FailSocket(int s, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Places logical on physical for socket s (kNoBlock past the device).
    void Place(int s, uint64_t logical, uint64_t phys);

    const char* m_file;
    uint32_t m_failed = 0;
    bool m_declined = false;

private:
    void FreeBuffers();
    void FsCheck();
    void SelectionSet();
    bool MapBlocks();
    bool MapFs(int s, const MtkPatternRegions::Skipper& skip);
    bool CollisionCheck();
    // The logical block after the last code partition's data.
    uint64_t CodeEnd() const;
    uint32_t FsTableWord(uint32_t k);
    // Copies the image page into the socket's buffer, in byte order; the
    // spare code and the bus order afterwards.
    uint8_t* PageStart(int s, const uint8_t* image);
    void PageFinish(int s);
    void MakeInfoPage(int s);
    void MakePatternPage(int s, uint32_t region);
};
