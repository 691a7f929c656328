// The SG bad-block tables: what "Skip_SG_BBT" (227), "Skip_SG_BBT_MPF" (244)
// and "Skip SG BBT MPF V2" (272) share. Each socket gets two copies of its
// table, BBT0 on its highest good block (logical block m_dev_blocks - 1) and
// BBT1 on the next good block below (logical m_dev_blocks - 2), each copy a
// header page and a table page.
//
// The pages are built in the host's work space: socket index s owns four
// pages of m_dwPageBytes from s * 4 * m_dwPageBytes, BBT0 header, BBT0 table,
// BBT1 header, BBT1 table; the work space must hold 16 pages.
//
// Header page (little-endian fields):
//   0   "BBT" 00          4   0                8   copy number (0 or 1)
//   12  table length in bytes (512, or the device's m_dev_blocks / 4 with
//       bits 29-31 cleared)
//   16  the socket's listed bad blocks
//   20  0x00 up to the style's header end (31 or 64), 0xFF after it.
// Table page: block b in bits 2 (b mod 4) and 2 (b mod 4) + 1 of byte b / 4
// (TwoBitTable.h), 11 good, 00 bad; 0xFF elsewhere.
// Codes, by style: the 16-bit code of eight 256-byte pieces (one at every
// eighth of the main area) in spare bytes 0-15, low byte first; or the page
// in the two-sector BCH form (data kilobyte, its 32 parity bytes, the second
// data kilobyte, its parity: bytes 0 to 2,111).
//
// Table blocks take pages 0 and 1 (or 0 to 3, 2 and 3 repeating 0 and 1)
// from the work space; their other pages are the image's. A socket on which
// a block the job writes would land on one of its table blocks is rejected.
#pragma once

#include <cstdint>

#include "bbm/BBMgr_Skip.h"
#include "bbm/schemes/partition/PartitionMap.h"

class SgBbtScheme : public BBMgr_Skip {
public:
    enum class PageCode : uint8_t {
        None,       // no code: the spare areas stay 0xFF
        Ecc16,      // the 16-bit code of each eighth of the main area
        Bch2Sector, // the two-sector BCH form of the page
    };
    struct Style {
        const char* file;        // source name of every raise
        uint32_t header_end;     // header bytes 0 .. header_end - 1 start as 0x00
        bool length_from_blocks; // the length field: m_dev_blocks / 4, else 512
        uint32_t copy_pages;     // pages of a table block taken from the work space: 2 or 4
    };

    static constexpr uint32_t kPagesPerSocket = 4;
    static constexpr uint32_t kWorkSpacePages = 4 * kPagesPerSocket;
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

    // 553 "Not supported NAND GEOMETRY " unless the main area has 2048
    // words; the mark offset then moves to 48.
    SgBbtScheme(BB_SCHEME_CTOR_PARAMS, const Style& style);
    // Returns the maps.
    ~SgBbtScheme() override;

    using BBMgr_Skip::BlockNumTranslate;
    // phys[s] = m_dwBlockMap[s][blk]; a block beyond the device, or no maps
    // yet, raises 40.
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    void NewDevicesNotify() override;

    // ---- Members after the BadBlockMgr block ----
    uint32_t m_dwMainBytes;
    uint32_t m_dwSpareBytes;
    uint32_t m_dwPageBytes;
    uint32_t m_dwBlockBytes;
    uint32_t* m_dwBlockMap[4] = {}; // per socket index, m_dev_blocks entries of host memory
    uint32_t m_dwPhyBlock[4] = {};  // one translation per socket (scratch)
    unsigned char* m_WorkSpace_p = nullptr;

protected:
    // Gives every map still null its entries from the host (`code` and
    // `message` when it has none), all kNoBlock.
    void MapsAllocate(unsigned code = 553, const char* message = "No enough memory m_dwBlockMap");
    // WorkSpaceGet into m_WorkSpace_p; false when it holds fewer than the 16
    // pages (the caller raises with its own message).
    bool WorkSpaceTake();
    // Job list 1: the two table blocks in (no commit).
    void TableBlocksSelect();

    // BBT0 and BBT1 of every socket from its bad-block list: the highest good
    // block and the next good one below it (kNoBlock when there is none).
    void TableBlocksFind();
    // Their map entries; first socket index s's physical table blocks.
    void TableBlocksMap();
    uint32_t TablePhysical(int s, int copy) const { return m_TablePlaced[s][copy].physical; }
    // The placed blocks of every socket, as PartitionMap::Table takes them.
    void TableBlocksHandOver(PartitionMap::Table& t) const;
    // Rejects every socket whose table copies have no block, or on which a
    // logical block of [first, end) is mapped onto a table block (a socket
    // the BadBlockMgr checks failed is passed over). True when the host
    // refused a rejection.
    bool TableBlocksCheck(uint64_t first, uint64_t end);

    // Every socket's four pages: reset, headers, table bits, then `code`.
    void TablePagesBuild(PageCode code);
    // Page q (0 to 3) of socket index s in the work space.
    unsigned char* WorkPage(int s, uint32_t q) const;
    // Page byte of table byte j in a page of the two-sector form: the second
    // kilobyte of the table lies behind the first one's parity.
    static uint32_t TwoSectorByte(uint32_t j);

    const Style* m_sg_p;

private:
    void PagesReset(int s);
    PartitionMap::Placed m_TablePlaced[4][2] = {}; // per socket: BBT0, BBT1
};

// The SG schemes with partitions: the 16 partitions of the QMP table with an
// Attribute each, bad blocks skipped inside each partition (PartitionMap,
// "DUT" in its messages), the two table blocks beside them.
class SgBbtPartitionScheme : public SgBbtScheme {
public:
    static constexpr uint32_t kPartitions = 16;

    using SgBbtScheme::SgBbtScheme;

    // n counted from 0.
    bool IsPartitionUsed(unsigned long p) const;

    // ---- Members after those of SgBbtScheme ----
    char m_szMsg[100] = {};
    uint32_t m_dwPartStart[kPartitions] = {}; // all ones = no partition
    uint32_t m_dwPartEnd[kPartitions] = {};
    uint32_t m_dwPartLength[kPartitions] = {};
    uint32_t m_dwPartSize[kPartitions] = {};
    uint32_t m_dwPartAttribute[kPartitions] = {}; // read, not used
    uint32_t m_dwPartBadCount[4][kPartitions] = {};

protected:
    // "QMP Partition n Start/End/Length/Attribute" for n = 1 to 16, all
    // required; Size = End - Start + 1; an End past the device raises 553.
    void PartitionsRead();
    // The table blocks, then the partitions' maps around them. True when the
    // host refused a rejection.
    bool MapPartitions();
};
