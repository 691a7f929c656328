// "MTK WCT/SE2/CS5 Style" (unique ID 178): a MediaTek image of code
// partitions and a file-system (FS) area, given by special features. Per
// socket the scheme maps every logical block after the bad blocks are known
// and generates the pages the device's boot code and flash driver look for:
// a block-map information page in the first block of partition 0, a list
// header, space and list page (or, with feature set 3, a list page alone),
// block-list pages in the first block of some partitions, an extended
// header (feature set 1), and in the FS area one pattern block per region
// of 256 blocks (FMD 4) or one patched mapping table per region (FMD 5).
//
// The scheme's code lies in three files: BBMgr_MTK_WCT.cpp (features, set-up,
// translation, the bad-block check and the page dispatch), MtkWctPages.cpp
// (the generated pages) and MtkWctMapping.cpp (the FMD 4 and FMD 5 builders
// and the readers of the image's tables). A variant derives from the class
// and changes what differs through the hooks below.
//
// Feature set F = bits 0-1 of "Feature set": 3 and 2 place the FS after the
// code partitions at "FielSystem Start Block"; 1 makes the first partition
// with attribute bit 2 and all after it FS partitions. FMD version 0x500
// selects FMD 5 (block lists carry indexes into the image's block list);
// any other selects FMD 4 (block lists carry physical blocks).
#pragma once

#include <cstdint>
#include <vector>

#include "bbm/schemes/mediatek/MediaTekCodes.h"
#include "bbm/schemes/mediatek/MtkListPages.h"
#include "bbm/schemes/partition/BBMgr_Qualcomm.h"

class BBMgr_MTK_WCT : public BBMgr_Qualcomm, public MtkPartitionList {
public:
    static constexpr uint32_t kPartitions = 16;
    static constexpr uint32_t kExHeaderBytes = 128;
    static constexpr uint32_t kNoBlock = MtkPartitionList::kNone;
    static constexpr uint32_t kRemapRecordBytes = 10;

    // Partition attribute bits.
    static constexpr uint32_t kAttrBlockList = 1u << 0;   // block-list pages, list tag "ENFB"
    static constexpr uint32_t kAttrReserved = 1u << 1;    // list tag "RESB"
    static constexpr uint32_t kAttrFirstFs = 1u << 2;     // feature set 1: the first FS partition
    static constexpr uint32_t kAttrFirstRecord = 1u << 3; // list page: also in record 0
    static constexpr uint32_t kAttrUImage = 1u << 4;      // only the last code partition
    static constexpr uint32_t kAttrListFromPage1 = 1u << 5;

    BBMgr_MTK_WCT(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_MTK_WCT() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;

    // The partitions as the generated pages see them.
    uint32_t PartStart(uint32_t i) const override { return Start(i); }
    uint32_t PartSize(uint32_t i) const override { return Size(i); }
    uint32_t PartReserve(uint32_t i) const override { return MaxBlks(i); }
    const char* PartTag(uint32_t i) const override;
    bool PartInFirstRecord(uint32_t i) const override { return Attr(i, kAttrFirstRecord); }
    uint32_t PartListValue(int s, uint64_t logical) const override { return ListValue(s, logical); }

    // The spare codes, form B, with this scheme's FMD version.
    void SetSpareAreaValues(const uint8_t* data, uint8_t* spare, bool with_value, int value);
    void SetSpareAreaValues_Ver2(const uint8_t* data, uint8_t* spare, bool with_fdm_ecc, int = 0);

    // An FS region of FMD 5, as its header in the image gives it.
    struct FsRegion {
        uint32_t start;        // logical block of the region's first header block
        uint32_t h0;           // header blocks before the mapping-table block
        uint32_t group_num;    // GroupNum
        uint32_t phys_blocks;  // PhysicalBlkNum: entries of the region table
        uint32_t data_blocks;  // DataBlknum
        uint32_t rvd_start;    // RvdBlkStartAddr: first table index of each group's reserve
        uint32_t log_blk_num;  // start + h0: the mapping-table block
        uint32_t mapping_table_size;
        uint32_t disk;
    };

    // ---- Members added (the per-socket arrays are indexed by socket index) ----
    uint32_t m_dwPartitionStartBlock[kPartitions];
    uint32_t m_dwPartitionSize[kPartitions];
    uint32_t m_dwPartitionAttribute[kPartitions];
    uint32_t m_dwPartitionMaxblocks[kPartitions];
    uint32_t m_ECCVersion = 0;
    uint32_t m_FMDVersion = 0;
    uint32_t m_Feature = 0;
    uint32_t m_max_partitions = 0;
    uint32_t m_num_code_partitions = 0;
    uint32_t m_num_fs_partitions = 0;
    uint32_t m_MapTableOffset = 0;
    uint32_t* m_dwBlockMap[kMaxSockets] = {};
    uint32_t* m_dwRemapIdx[kMaxSockets] = {};
    uint8_t* m_PageBuf[kMaxSockets] = {};
    uint8_t* m_pattern_data = nullptr;
    uint8_t m_ExHeaderData[kMaxSockets][kExHeaderBytes];
    uint32_t m_FS_Start_L = 0;
    uint32_t m_FS_Start_P = 0;
    uint32_t m_FS_Phy_Blocks = 0;
    uint16_t m_region_num = 0;
    uint32_t m_logical_blk_num = 0;
    bool m_bHasFS = false;
    uint16_t m_ex_header0 = 0;
    uint16_t m_ex_header1 = 0;
    uint32_t m_ex_addr = 0;
    uint32_t* m_BadBlksInRegion[kMaxSockets] = {};
    uint8_t* m_FsRemapRecords[kMaxSockets] = {};
    uint32_t m_FsRemapCount[kMaxSockets] = {};
    FsRegion* m_logical_remap_blk = nullptr;

protected:
    // The source name and the lines of the scheme's configuration errors.
    struct ErrorLines {
        unsigned short no_partitions;
        unsigned short address;
        unsigned short u_image;
        unsigned short b_image = 0;
    };
    BBMgr_MTK_WCT(BB_SCHEME_CTOR_PARAMS, const char* file, ErrorLines lines);

    uint32_t F() const { return m_Feature & 3u; }
    bool Fmd5() const { return m_FMDVersion == MediaTekCodes::kFmd5; }
    bool Used(uint32_t n) const { return n < kPartitions && m_dwPartitionStartBlock[n] != kNoBlock; }
    bool Attr(uint32_t n, uint32_t bits) const { return n < kPartitions && (m_dwPartitionAttribute[n] & bits); }
    uint32_t Start(uint32_t n) const { return n < kPartitions ? m_dwPartitionStartBlock[n] : kNoBlock; }
    uint32_t Size(uint32_t n) const { return n < kPartitions ? m_dwPartitionSize[n] : 0; }
    uint32_t MaxBlks(uint32_t n) const { return n < kPartitions ? m_dwPartitionMaxblocks[n] : 0; }
    MediaTekCodes::SparePage Spare() const;

    // ---- Hooks of the variants ----
    // Whether the first block of code partition n carries block-list pages.
    virtual bool HasBlockListPages(uint32_t n) const;
    // Space page: the partitions below the bound get records; the count at
    // bytes 4-7 (0 where it would be negative); the 16 bytes of the slot
    // before the record of partition e + 10; whether partition i's record
    // is kept zero though it is below the bound.
    virtual uint32_t SpacePageBound() const;
    virtual int64_t SpacePageCount() const;
    virtual void SpacePageSlot(int s, uint8_t* slot) const;
    virtual bool SpacePageRecordZero(uint32_t) const { return false; }
    // List page: the bound below which partitions get their start, the count
    // at byte 160, and whether partition i's record keeps the image's bytes.
    virtual uint32_t ListPageBound() const;
    virtual int64_t ListPageCount() const;
    virtual bool ListPageRecordKept(uint32_t) const { return false; }
    // After FMD 5 mapped code partition b on socket s.
    virtual void Fmd5PartitionMapped(int, uint32_t) {}
    // The extended header of socket s for the block-map information page
    // and the extended header pages.
    virtual const uint8_t* ExHeaderFor(int s) { return m_ExHeaderData[s]; }
    // Fills socket s's extended header (after a successful mapping).
    virtual void MakeExHeaderPage(int s);
    // An extended header page: the `bytes` header bytes from header byte
    // `from` on, which lie at `share` in socket s's page copy, become the
    // socket's header.
    virtual void ExHeaderShare(int s, uint8_t* share, uint32_t from, uint32_t bytes);
    // Feature set 1: the attribute rules of the code partitions (553 when
    // broken), at the end of the selection.
    virtual void CodePartitionsCheck();
    // The selection commits after the header blocks and the FMD 4 pattern
    // blocks, besides after each code partition; without, once more at the
    // end.
    virtual bool CommitsEachSelection() const { return true; }

    // ---- Generated pages (MtkWctPages.cpp), built in the socket's m_PageBuf ----
    // The list value of logical block L: its remap index (FMD 5) or its
    // physical block; all ones for a block past the device.
    uint32_t ListValue(int s, uint64_t logical) const;
    // Copies the image page into the socket's buffer, in byte order.
    uint8_t* PageStart(int s, const uint8_t* image);
    // The default spare code, then back to the bus order.
    void PageFinish(int s, bool ecc = true);
    void MakeBlockMapInfoPage(int s);
    void MakeListHeaderPage(int s);
    void MakeSpacePage(int s);
    void MakeListPage(int s);
    // False when page p of partition n's first block keeps the image's page.
    bool MakeBlockListPage(int s, uint32_t n, uint32_t p);
    void MakeExHeaderPart(int s, uint32_t page);
    // The list values of partition 1 into a 128-byte extended header.
    void FillExHeader(uint8_t* header, int s) const;
    void MakePatternPage(int s, uint32_t region);
    void MakeMappingTablePage(int s, uint32_t region, uint32_t page);

    // ---- Mapping (MtkWctMapping.cpp) ----
    // Both answer true when the host refused a socket's failure.
    bool FMD4MapBlocks();
    bool FMD5MapBlocks();
    void MakeFSData();
    // A 32-bit little-endian value of the image (16-bit words exchanged on a
    // 16-bit bus); 553 when the host delivers less.
    uint32_t ImageWord(uint64_t offset);
    uint32_t GetBlkDataInFile(uint32_t i);
    uint32_t GetPhyBlkForFS(uint64_t base, uint32_t i);
    void GetExtBlkData(uint8_t* buffer);
    // Reads count bytes at `offset` into out; 553 on a short delivery.
    void ImageRead(uint64_t offset, uint8_t* out, uint32_t count, const char* what);

    // Fails socket s with the line (unless it failed already in this
    // notification); answers whether the host refused.
    bool FailSocket(int s, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool Failed(int s) const { return m_failed & (1u << s); }
    // The socket's bad blocks as a table of m_dev_blocks flags.
    std::vector<uint8_t> BadTable(int s) const;
    // Fails every socket on which two logical blocks share a physical block.
    bool CollisionCheck();

    // The steps of Initialize after the base's.
    void FeaturesRead();
    void PartitionsRead();
    void BuffersAllocate();
    void ImageDataRead();
    void SelectionSet();
    // Bad blocks of socket s in the FS area, and the area's allowance.
    uint32_t FsAreaBad(int s) const;
    int64_t FsAreaAllowed() const;
    bool FsAreaFail(int s);

    const char* m_file;
    ErrorLines m_lines;
    uint32_t m_failed = 0; // sockets failed during the current notification
    // FMD 5: every region's table (PhysicalBlkNum entries each), in region order.
    std::vector<uint32_t> m_fs_tables;
    std::vector<uint32_t> m_fs_table_at;

private:
    void FreeBuffers();
};
