// "MTK WCT/SE2/CS5 Style V310" (unique ID 232): a MediaTek image whose whole
// layout is described by an image-description file (the IM file) at the
// start of the image. Per socket the scheme places the boot images from
// physical block 0, the code images and the file-system (FS) regions on the
// blocks the IM file lists, writes the boot-layout (BRLYT), CBR, list, space
// and mapping-table pages, converts every page into the device's sector
// format (512 data bytes and 16 spare bytes a sector) with a 4-bit BCH code
// on each generated sector, and marks the last good block of each device as
// its re-mark block, so that a device programmed before is recognised at
// the next power-up (with "bad block detection").
//
// The code lies in two files: BBMgr_MTK_WCT_V310.cpp (the IM file, set-up,
// the block-indicator scan, the bad-block notification, the page dispatch)
// and MtkV310Tables.cpp (the remap tables, the page makers, the sector
// conversion and the spare code).
//
// The IM file
// -----------
// The IM file lies in the main areas of the image's first pages, read as one
// byte string with every page's spare area skipped; "IM offset" below counts
// the bytes of that string. Every word is a little-endian u32; a "high" or
// "low" half is bits 16-31 or 0-15 of such a word.
//
//   IM offset  field                                       required
//   0  high    block size in KB                            main bytes × pages ÷ 1024
//   0  low     page size in bytes                          main bytes
//   4          (not read)
//   8  bits 0-7   I/O width in bits                        the bus width
//   8  bits 8-31  feature set                              0
//   12 high    ECC version                                 3
//   12 low     FDM version                                 0x500
//   16 high    IM extension version                        1
//   16 low     (not read)
//   20         IM offset of the code-image table
//   24         IM offset of the image table
//   28         IM offset of the control information
//   32         records of the image table
//   36-47      (not read)
//
// Both tables hold 16-byte records {start block, block count, flags, fourth
// word}. The image table's records up to the first one with flag bit 2 are
// the code images, that record and those after it the FS images; the
// code-image table holds one record per code image (the boot images). The
// fourth word of a record is, when nonzero, the most blocks a code record
// may find taken in [start, start + count), and for the space page the
// blocks reserved for the image. Image flags: bit 0 or 6 the image's first
// block carries mapping-table pages (bit 5: from page 1 on), bit 6 its
// blocks are rotated by one, bit 4 U-Image, bit 7 B-Image (only the last
// code image; a U-Image only before a B-Image).
// The control information is a count, then that many physical block numbers:
// the blocks the code images are placed on, in order.
//
// Image record 0 (the CBR) keeps its block count aside and takes twice the
// count found at byte 20 of its first block. An FS image is a run of FMD 5
// regions (MtkFsRegion.h): h0 header blocks, T = ceil(mapping_table_size ÷
// block main bytes) mapping-table blocks, DataBlknum data blocks.
#pragma once

#include <cstdint>

#include "bbm/schemes/mediatek/MtkFsRegion.h"
#include "bbm/schemes/partition/BBMgr_Qualcomm.h"

class BBMgr_MTK_WCT_V310 : public BBMgr_Qualcomm {
public:
    static constexpr const char* kFile = "..\\BBMgr_MTK_WCT_V310"; // the source name of its errors
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
    static constexpr uint32_t kImHeaderBytes = 48;
    static constexpr uint32_t kRecordBytes = 16;
    static constexpr uint32_t kSectorData = 512;
    static constexpr uint32_t kSectorSpare = 16;
    static constexpr uint32_t kSectorBytes = kSectorData + kSectorSpare;
    static constexpr uint32_t kRemarkPatternBytes = 15; // "REMARKED BLOCK" and its zero
    static constexpr uint32_t kBiOffset = 512;          // the block indicator's byte in the page

    // Image flags.
    static constexpr uint32_t kFlagTablePages = 0x01;
    static constexpr uint32_t kFlagFs = 0x04;
    static constexpr uint32_t kFlagUImage = 0x10;
    static constexpr uint32_t kFlagFromPage1 = 0x20;
    static constexpr uint32_t kFlagRotate = 0x40;
    static constexpr uint32_t kFlagBImage = 0x80;

    struct ImageRecord {
        uint32_t start;  // first logical block
        uint32_t count;  // blocks
        uint32_t flags;
        uint32_t fourth;
    };
    // Three values in page units (first, second, third), per socket and code
    // record.
    struct RemapRecord {
        uint32_t first;
        uint32_t second;
        uint32_t third;
    };
    struct CtrlInfo {
        uint32_t size = 0;
        uint32_t* phyBlkIdx = nullptr;
    };
    struct FsRegion {
        MtkFsRegionHeader header;
        uint32_t start;        // logical block of its first header block
        uint32_t table_blocks; // T
        uint32_t table_pages;  // ceil(mapping_table_size ÷ main bytes)
        uint32_t* table;       // PhysicalBlkNum entries
        uint32_t TableBlock() const { return start + header.h0; }
        uint32_t DataBlock(uint32_t k) const { return TableBlock() + table_blocks + k; }
        uint32_t End() const { return DataBlock(header.data_blocks); }
    };

    BBMgr_MTK_WCT_V310(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_MTK_WCT_V310() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return 1; }
    int BB_MarkGetNumPages(int) override { return 2; }
    int BB_MarkQueryPage(int j, int blk, int& page, unsigned short* expected, unsigned short* masks) override;
    int BB_MarkAnalyzePageResult(int j, int blk, unsigned short* results) override;
    int BB_GetBadBlockInfo(unsigned char* info) override;

    // Reads `size` bytes at image offset `offset`: with `paged` from the main
    // areas only (each page's spare skipped); on a 16-bit bus with `swap16`
    // each 16-bit unit's bytes exchanged (bus order to byte order). 553 for
    // an offset past the image, no buffer or no size, and when the host
    // delivers less.
    void GetImageData(uint64_t offset, uint8_t* buffer, uint32_t size, bool paged, bool swap16);
    // The same at an IM offset (main-area bytes from the image's start).
    void GetImData(uint64_t im_offset, uint8_t* buffer, uint32_t size);

    void InitCodeData();
    void InitFSData(uint32_t count);
    void DisableBlocks(uint32_t first, uint32_t end);
    void EnableBlocks(uint32_t first, uint32_t end);

    // ---- Per socket, at each notification (MtkV310Tables.cpp) ----------------
    // Each answers false once the socket failed (`m_refused` set when the host
    // refused that).
    bool MakeLastGoodBlockTable(int s);
    bool MakeBootRemapTable(int s);
    bool MakeCodeRemapTable(int s);
    bool MakeFSRemapTable(int s);
    // Blocks of [start, start + count) that the socket's bad blocks or its
    // re-mark block take.
    uint32_t BadBlockOverNum(int s, uint32_t start, uint32_t count) const;

    // ---- Pages: built in byte order in the image's format (main, then spare) --
    void MakeBRLYTPage(uint8_t* page, int s) const;
    void MakeCBRPage(uint8_t* page, int s) const;
    void MakeListPage(uint8_t* page, int s) const;
    void MakeSpacePage(uint8_t* page, int s) const;
    // False when the page lies past image record j's blocks (not generated).
    bool MakeMappingTablePage(uint8_t* page, int s, uint32_t j, uint32_t pageNo) const;
    // The image's page format into the device's: per 528-byte sector i, main
    // bytes 512i to 512i + 511 then spare bytes 16i to 16i + 15; the spare
    // bytes after the sectors' follow unchanged.
    void ConvertFormat(uint8_t* dst, const uint8_t* src) const;
    // The BCH parity of bytes 0 to 519 of a 528-byte sector into bytes 520
    // to 526 (bits 4 to 7 of byte 526 and byte 527 kept).
    static void make_ecc_512_4bit_v31(uint8_t* sector);

    // ---- The IM file ---------------------------------------------------------
    uint32_t m_imageTableCnt = 0;
    ImageRecord* m_codeImage = nullptr; // m_codeImageCnt records
    ImageRecord* m_image = nullptr;     // m_imageTableCnt records
    uint32_t m_codeImageCnt = 0;
    uint32_t m_fsImageCnt = 0;
    CtrlInfo m_ctrlInfo;
    uint32_t m_normalCBRBlockCount = 0;
    uint32_t m_keptCBRBlockCount = 0; // image record 0's own count
    int32_t m_uImage = -1;            // the U-Image's record, or -1
    FsRegion* m_fsRegion = nullptr;
    uint32_t m_fsRegionCnt = 0;

    // ---- Per socket ------------------------------------------------------------
    uint32_t* m_dwBlockMap[kMaxSockets] = {};  // logical -> physical
    uint32_t* m_dwRemapIdx[kMaxSockets] = {};  // logical -> running index in the control information
    uint8_t* m_taken[kMaxSockets] = {};        // per block: kTaken, kPlaced
    uint8_t* m_PageBuf[kMaxSockets] = {};      // a page in the device's format
    RemapRecord* m_bootRemap[kMaxSockets] = {};
    RemapRecord* m_codeRemap[kMaxSockets] = {};
    uint8_t* m_fsTablePages[kMaxSockets] = {}; // every region's table pages, in region order
    uint8_t* m_fsGenerated[kMaxSockets] = {};  // per region: its patched pages are programmed
    uint32_t m_remarkBlock[kMaxSockets] = {};

    // The two block-indicator checks, one byte per block (bit s: socket index s
    // differs): 0 against GOOD_BI[0], 1 against GOOD_BI[1].
    uint8_t* m_biTable[2] = {};
    uint16_t m_goodBi[2] = {0xFFFF, 0x1234};
    char* m_remarkPattern = nullptr;
    uint32_t m_remarkPatternLen = 0; // without the terminating zero
    bool m_refused = false;          // the host refused a failure at the scan

    static constexpr uint8_t kTaken = 1;  // bad, or the re-mark block
    static constexpr uint8_t kPlaced = 2; // holds a block of the image

private:
    template <class T>
    T* HostAlloc(uint64_t count, unsigned short line);
    void HostFree(void* p);
    void FreeBuffers();
    void ReadImFile();
    void ReadRecords(uint64_t im_offset, uint32_t count, ImageRecord* out);
    void SelectCodeBlocks();
    void ReadRemarkFeatures();
    // Socket s has no block left: the line, the report; false.
    bool NotEnoughBlocks(int s);
    bool Unavailable(int s, uint64_t block) const;
    // Moves `index` to the next entry of the control information whose block
    // is free on socket s; false past the list's end.
    bool NextFreeListed(int s, uint64_t& index) const;
    void Place(int s, uint32_t logical, uint32_t phys, uint32_t index);
    // The first record with a nonzero count among the first `count`, or count.
    static uint32_t FirstWithBlocks(const ImageRecord* records, uint32_t count);
    uint32_t FsTableOffset(uint32_t region) const; // pages before the region's in m_fsTablePages
    uint32_t FsTablePagesTotal() const;
    int RegionOfTableBlock(uint32_t blk, uint32_t& l) const;
    uint8_t* FsTablePage(int s, uint32_t region, uint32_t page) const;
    // Page bytes of the region's table block l that carry table bytes.
    uint32_t TableBlockBytes(const FsRegion& r, uint32_t l) const;
    // A page from the image format (byte order) to the socket's buffer: converted,
    // the spare code on every sector, in bus order.
    void FinishPage(int s, const uint8_t* work);
    void Swap16(uint8_t* p, uint32_t bytes) const;

    uint8_t* m_workPage = nullptr;   // one page in the image's format
    uint8_t* m_sharedPage = nullptr; // the converted page every socket shares
};
