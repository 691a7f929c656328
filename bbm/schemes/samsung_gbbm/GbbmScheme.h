// GbbmScheme: the machinery of the GBBM and XSR layouts, which replace bad
// blocks from a reserved block area instead of skipping them.
//
// Device layout (block numbers, the same on every socket):
//   0 .. UBA start - 1          not programmed by the scheme
//   UBA start .. unlocked - 1   locked area (the first partition): its bad
//                               blocks take replacements from the top of the
//                               RBA downward
//   unlocked .. RBA start - 1   unlocked area: its bad blocks take
//                               replacements from the bottom of the RBA upward
//   RBA start .. device end     the reserved block area (RBA): the control
//                               blocks and the replacement blocks
// Logical blocks 0 .. m_UBABlkNum - 1 carry the image's blocks one for one
// from the UBA start on (past the RBA when the UBA starts below it); the
// logical blocks after them are the control blocks, per socket:
//   3 control blocks: 0, 1 the lowest good RBA blocks, 2 the highest good
//                     block of the device
//   6 control blocks: 0 to 3 the lowest good RBA blocks (2 and 3 carry the
//                     unlocked page control blocks), 4 the highest good block
//                     (the locked page control block), 5 the next below it
// A bad block's replacement is kept in the dwAux word of its list entry.
//
// Control pages, one set per socket, each a whole page (main and spare) that
// starts as 0xFF; multi-byte fields little-endian, numbered as the page
// numbers the spare routines are given:
//   0 ULOCKPCH   "ULOCKPCH", 1 (16 bits), the partner control block (low 16
//                bits), 0 (32 bits), 0 (32 bits)
//   1 partition  "XSRPARTI" (or "PARTI\0\0\0"), 0x00011000, entries N, then N
//                entries of ID, Attribute, Start, Length (32 bits each); or,
//                in the layouts without one, an empty page
//   2 LOCKPCHD   as ULOCKPCH, signed "LOCKPCHD"
//   3, 4         the unlocked and the locked bad-block map: 512-byte sectors,
//                each FE FC 01 00 and up to 127 entries of the bad block and
//                its replacement less the RBA start (16 bits each)
//   5 ULOCKPCH   the second unlocked page control block
//   6 EPIA       "EPIAID", "EPIASize" (32 bits each), then the two EPIA texts
//                of 252 bytes each
// On a 16-bit device whose job parameter 8 is 0 every control page is
// byte-swapped word by word once its spare area is written.
//
// A scheme class states its control-block count, its source file and lines
// (Lines), the pages it builds (ControlPageForm) and its spare layout of
// large pages; its own file then holds the order of its set-up and which page
// goes to which control block and page.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class GbbmScheme : public BadBlockMgr {
public:
    static constexpr uint32_t kMaxControlBlocks = 6;
    static constexpr uint32_t kMaxPartitions = 31;
    static constexpr uint32_t kSectorBytes = 512;
    static constexpr uint32_t kRecordBytes = 16;
    static constexpr uint32_t kMapEntriesPerSector = 127;
    static constexpr uint32_t kEpiaTextBytes = 252;
    static constexpr uint32_t kNoPartner = 0xFF;

    // Control pages by page number.
    enum ControlPage : uint32_t {
        kULOCKPCH = 0,
        kPartitionPage = 1,
        kLOCKPCHD = 2,
        kUnlockedMap = 3,
        kLockedMap = 4,
        kULOCKPCH2 = 5,
        kEPIA = 6,
        kControlPages = 7,
    };

    // Source lines of the errors the machinery raises for one scheme.
    struct Lines {
        unsigned short unlocked_start; // "Unlocked area: Start block"
        unsigned short rba_size_first; // "RBA area: Number of blocks", before the lists
        unsigned short rba_start;      // "RBA area: Start block"
        unsigned short rba_size;       // "RBA area: Number of blocks" again
        unsigned short uba_start;      // "UBA area: Start block"
        // The layout checks, in their order.
        unsigned short image_exceeds, uba_exceeds, rba_exceeds, rba_not_at_end, uba_in_rba, second_below,
            second_overlaps;
        unsigned short rba_overflow;                                    // "RBA table overflow"
        unsigned short translate_block, translate_control, translate_effective;
        unsigned short page_range, page_control, page_under_development, page_not_defined;
        unsigned short build_under_development, build_not_defined, not_special_block;
    };

    // What the scheme's control pages hold.
    enum class PartitionPageStyle : uint8_t { Empty, XsrParti, Parti };
    struct ControlPageForm {
        uint32_t pages;               // pages 0 .. pages - 1 are built (5 or 7)
        uint32_t ulockpch_partner;    // control block written into ULOCKPCH
        uint32_t lockpchd_partner;    // ... into LOCKPCHD
        uint32_t ulockpch2_partner;   // ... into the second ULOCKPCH (kNoPartner: none)
        PartitionPageStyle partition_page;
        uint32_t map_sectors;         // sectors a map may take on a large page (1 or 4)
        uint32_t map_limit;           // listed bad blocks a socket's maps take at most
        uint32_t locked_map_from;     // first block of the locked map
    };

    // The page geometry of the control pages.
    enum class PageGeometry : uint8_t {
        Small8,  // 512 main words on an 8-bit bus
        Small16, // 512 main words on a 16-bit bus
        Large,   // 1,024 main words on a 16-bit bus, or 2,048 words
    };

    GbbmScheme(BB_SCHEME_CTOR_PARAMS, const char* file, const Lines& lines, uint32_t control_blocks,
               const ControlPageForm& form);
    ~GbbmScheme() override;

    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    uint32_t NumWordsProgPerPageGet(unsigned long blk, unsigned long page) override;
    uint32_t NumWordsReadPerPageGet(unsigned long blk, unsigned long page) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override;

    // Slot 45: builds every socket's control pages from its bad-block list.
    // 0 on success; 1 when a socket was refused and the host did not accept
    // it; else the nonzero result of CalculateReplacementBlks.
    virtual uint32_t PCBBufferGenerate();
    // Slot 46: assigns each socket's control blocks and the replacement of
    // each listed bad block. 0, or 1 when a refusal was not accepted.
    virtual uint32_t CalculateReplacementBlks();

    // The small-page spare: page address, marker and the page's code.
    void SetSpareAreaValues(unsigned char* page, unsigned char* spare, unsigned char page_number);
    // The large-page spare marker (bytes 0-7), for the form's page numbers.
    virtual void SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, unsigned char page_number);
    // Exchanges the two bytes of every 16-bit word of `len` bytes.
    static void SwapEndianBuff(unsigned char* buf, unsigned long len);
    // The four bytes of v reversed.
    static unsigned long SwapEndian(unsigned long v);

    uint8_t m_ucBusWidth;
    uint32_t m_usRBAStartNo = 0;
    uint32_t m_usRBABlkAmount = 0;
    uint32_t m_usUBAStartNo = 0;
    uint32_t m_UBABlkNum = 0;
    uint32_t m_UnlockedAreaStartBlk = 13;
    // [index][socket]: the physical control blocks.
    uint32_t m_ControlBlk[kMaxControlBlocks][kMaxSockets] = {};
    uint32_t m_PageBytes = 0;
    // [page number][socket]: the generated control pages.
    unsigned char* m_pControlPage[kControlPages][kMaxSockets] = {};
    unsigned char* m_pFFPage = nullptr;
    unsigned char* m_pPageBuf[kMaxSockets] = {};

    // The partition entries written into the partition page, and how many.
    uint32_t m_dwDevicePartitionID[kMaxPartitions] = {};
    uint32_t m_dwDevicePartitionAttribute[kMaxPartitions] = {};
    uint32_t m_dwDevicePartitionStart[kMaxPartitions] = {};
    uint32_t m_dwDevicePartitionLength[kMaxPartitions] = {};
    uint32_t m_PartTable[kMaxPartitions][4] = {};
    uint32_t m_PartTableEntries = 0;

protected:
    static const char* const kUnlockedStartName; // "Unlocked area: Start block"

    // ---- Set-up ----
    // "Unlocked area: Start block" and "RBA area: Number of blocks"; the
    // bad-block capacity is the RBA less the control blocks (an RBA smaller
    // than them is refused); then the base Initialize. The RBA size read.
    uint32_t ReadUnlockedStartAndCapacity();
    // "RBA area: Start block" and "RBA area: Number of blocks", posted.
    void ReadRbaArea();
    // "UBA area: Start block", posted.
    void ReadUbaStart();
    void PostUnlockedStart() const;
    // The layout checks, each raising 553; then m_UBABlkNum.
    void LayoutCheck();
    // Blocks first .. first + count - 1 selected in job lists 1 and 0.
    void SelectBlocks(uint64_t first, uint64_t count);
    // The control pages, the 0xFF page and the assembly buffers, all 0xFF:
    // the control pages in the host's work space (page k of it for page
    // ControlPageSlot(n) * 4 + s) or in host memory.
    void PageBuffersAllocate(bool in_work_space);

    // ---- Replacement ----
    // Bad blocks below this block get no replacement (0: every one does).
    uint32_t m_ReplaceFrom = 0;
    // The replacement of physical block p on socket s, or p itself.
    uint32_t ReplacementOf(int s, uint64_t p) const;

    // ---- Control pages ----
    // Fills the partition entries (m_PartTable, m_PartTableEntries) before
    // the pages are built; nothing by default.
    virtual void PartitionTableBuild();
    // The spare of a small page on a 16-bit bus: bytes 5 and 21 FE.
    virtual void SmallPage16Spare(unsigned char* page, unsigned char* spare, unsigned char page_number);
    // The page geometry, raising 552 for 256 main words and for sizes
    // without a layout (1,024 words on an 8-bit bus among them).
    bool ControlPageGeometry(PageGeometry& g, unsigned short under_development_line,
                             unsigned short not_defined_line) const;
    // Builds page n of socket s into `page`, its spare and byte order.
    void ControlPageBuild(int s, uint32_t n, PageGeometry g, unsigned char* page);
    void ControlPageSpare(uint32_t n, PageGeometry g, unsigned char* page);
    // Byte order of a generated page on a 16-bit device.
    void ControlPageByteOrder(unsigned char* page) const;
    // A socket whose list the maps cannot take is refused; false then.
    bool MapsFit(int s, PageGeometry g, uint32_t& result);
    void WritePcb(unsigned char* page, const char* signature, uint32_t partner) const;
    void WritePartitionPage(unsigned char* page, PartitionPageStyle style) const;
    // Entries of socket s's listed bad blocks in [lo, hi), in list order.
    void WriteMap(unsigned char* page, int s, uint64_t lo, uint64_t hi, uint32_t sectors) const;
    uint32_t MapEntries(int s, uint64_t lo, uint64_t hi) const;
    uint32_t MapSectors(PageGeometry g) const;
    // The EPIA page; nothing unless the scheme reads EPIA features.
    virtual void WriteEpia(unsigned char* page) const;
    unsigned char* SpareOf(unsigned char* page) const { return page + m_mainarea_sz_bytes; }
    const unsigned char* SpareOf(const unsigned char* page) const { return page + m_mainarea_sz_bytes; }

    // ---- Page delivery ----
    // A block above the count, or a page at or past the block's pages:
    // 40 at the given line; false then.
    bool PageRangeCheck(unsigned long blk, unsigned long page, unsigned short line);
    // The control index of logical block blk (at least m_UBABlkNum): 40 at
    // the given line when it is none; false then.
    bool ControlIndex(unsigned long blk, uint32_t& c, unsigned short line);
    // The start of every PageDataGet: the range checks, the image's own page
    // for an image block (false), or the control index of a control block
    // and the page geometry (true; a geometry without a layout raises).
    bool ControlBlockRequested(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                               ImagePageInfo& ipi, uint32_t& c, PageGeometry& g);
    // Page n of every socket, per socket.
    void GiveControlPage(uint32_t n, DATA_MODE_E& mode, unsigned char** data_p);
    // The 0xFF page for every socket, in the given mode.
    void GiveFF(DATA_MODE_E m, DATA_MODE_E& mode, unsigned char** data_p);
    // Each socket's assembly buffer, per socket.
    void GiveBuffers(DATA_MODE_E& mode, unsigned char** data_p);
    // Each socket's buffer holds its page n whole, then its bytes 0-511
    // again at 512-1,023 (a small page on a 16-bit bus).
    void GiveDuplicated(uint32_t n, DATA_MODE_E& mode, unsigned char** data_p);

    // One sector of an assembled large page: 512 bytes of `page` from
    // `offset`, the record copying the first 16 spare bytes of `record_of`,
    // and the sector's code in record bytes 8-10 when `code`.
    struct SectorSource {
        const unsigned char* page;
        uint32_t offset;
        const unsigned char* record_of;
        bool code;
    };
    // Socket s's assembly buffer: 0xFF, then sectors at 0, 512, 1,024,
    // 1,536 and their records at 2,048 + 16k.
    unsigned char* AssemblePage(int s, const SectorSource (&sectors)[4]);
    // The map page of socket s assembled: sectors 0 and 1 the map's first
    // sector, sectors 2 and 3 0xFF but for the map's first four bytes, every
    // record the map's; no codes.
    unsigned char* AssembleMapPage(int s, uint32_t map);
    // Sectors 0 and 1 and their records from socket s's page `first`,
    // sectors 2 and 3 and theirs from page `second` (null: the 0xFF page);
    // no codes.
    unsigned char* AssembleTwoPages(int s, uint32_t first, const unsigned char* second);
    // A control page of 512 main words in the layouts with a partition page:
    //   the unlocked block `unlocked_c`: pages 0-1 ULOCKPCH, 2-3 0xFF, 4- the
    //     unlocked map; on a 16-bit bus, each page duplicated: 0 ULOCKPCH,
    //     1 0xFF, 2-3 the unlocked map, later pages 0xFF in mode 0
    //   the locked block `locked_c`: the same with LOCKPCHD, the partition
    //     page in place of the 0xFF pages and the locked map
    //   any other: 0xFF, in mode 0 for the blocks of `erased_mask` (bit c).
    void SmallControlPage(uint32_t c, unsigned long page, PageGeometry g, uint32_t unlocked_c, uint32_t locked_c,
                          uint32_t erased_mask, DATA_MODE_E& mode, unsigned char** data_p);

    const char* m_file;
    const Lines& m_lines;
    const ControlPageForm& m_form;
    uint32_t m_ControlBlocks;

private:
    bool m_work_space_pages = false;
    void PageBuffersFree();
};
