// The UBI image-header schemes: the image's block 0 is a header block that
// carries the partition table (UbiImageHeader) and, for each UBI partition,
// the erase-counter page of its blank blocks; the partitions' data blocks
// follow it. Each partition's data take the partition's good blocks from
// PStart on; a UBI partition's blocks the data leave (its blank blocks) are
// extra logical blocks behind the data, each with the partition's
// erase-counter page in page 0.
//
// UbiImageHeader (image offsets; 32-bit values little-endian):
//   4     the partition count (at most 15)
//   512   15 records of LStart, LSize, PStart, PSize (on a 16-bit device
//         the two bytes of every 16-bit unit exchanged)
//   752   15 IsUBIFS bytes, 1 = a UBI partition
//   (k + 1) page bytes  partition k's erase-counter page
//
// The partition walk is PartitionMap's (data blocks, then the blank blocks,
// both bounded by PStart + PSize). A scheme states its source file and
// lines, whether a blank range is cut at the image's end (the plain UBIFS
// scheme) or must end before it, whether it decides blank data blocks, and
// builds its erase-counter pages (default: the header block's).
#pragma once

#include <cstdint>

#include "bbm/schemes/partition/BBMgr_Qualcomm.h"

struct UbiPartitionRecord {
    uint32_t LStart; // first data block, counted behind the header block
    uint32_t LSize;  // data blocks in the image
    uint32_t PStart; // first block on the device
    uint32_t PSize;  // blocks reserved for the partition
};

class UbiScheme : public BBMgr_Qualcomm {
public:
    static constexpr uint32_t kRecords = 15;
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

    struct Style {
        const char* file;
        unsigned short count_zero_line, blank_start_line, blank_end_line, end_part_line;
        bool clamp;        // cut a blank range at the image's end, else it must end before it
        bool blank_check;  // blank data blocks written as erased UBI blocks
        uint32_t deselect; // logical blocks deselected before the data (1, or 2 for the boot record)
        bool tail_left;    // the blocks past the partitions stay selected
    };
    UbiScheme(BB_SCHEME_CTOR_PARAMS, const Style& style);
    ~UbiScheme() override;

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override { return m_img_blocks; }
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;

    // True when the host declined a socket's failure.
    bool MapBlocks();
    static uint32_t SwapEndian(uint32_t v);
    static void SwapEndianBuff(uint8_t* buffer, uint32_t bytes);

    uint32_t* m_dwBlockMap[kMaxSockets] = {};
    uint8_t* m_EcPage_p[kRecords] = {};
    uint8_t* m_BlankPage_p = nullptr;
    UbiPartitionRecord m_ubi_part[kRecords] = {};
    uint32_t m_Blank_info[kRecords][2] = {};
    uint32_t m_num_partitions = 0;
    uint32_t m_tot_img_blks = 0;
    uint32_t m_tot_real_img_blks = 0;
    uint8_t IsUBIFS[kRecords] = {};
    uint32_t m_hdr_blocks = 1;
    uint8_t m_img_clamped = 0;
    uint32_t blankdatacheck = 0;
    uint32_t currentblocknum = 0;

protected:
    // Page bytes: main and spare.
    uint32_t PageBytes() const { return m_page_sz_words * m_dev_word_size; }
    uint64_t BlockBytes() const { return uint64_t{PageBytes()} * m_pages_per_blk; }
    bool Ubi(uint32_t k) const { return IsUBIFS[k] == 1 && m_ubi_part[k].LSize != 0; }
    // Partitions the count names whose data are not empty.
    uint32_t Partitions() const;
    // A page of host memory, or 553.
    uint8_t* PageAlloc(uint32_t bytes);
    // `count` image bytes at `offset` into `out`, or 553.
    bool ImageRead(uint64_t offset, void* out, uint32_t count);

    // Builds partition k's erase-counter page (the header block's by
    // default); false after a raise.
    virtual bool EcPageBuild(uint32_t k);
    // The image sequence number of partition k, as the image stores it at
    // offset 24 of page 0 of the partition's first data block.
    bool SequenceRead(uint32_t k, uint8_t* seq);
    // The 64-byte erase-counter header: magic "UBI#", version 1, erase
    // counter 0, VID header offset 2048, data offset 4096, `seq` as given,
    // each field most significant byte first, then the CRC of bytes 0-59
    // (UbiCrc32), most significant byte first.
    static constexpr uint32_t kEcHeaderBytes = 64;
    static void EcHeaderTableOrder(uint8_t* out, const uint8_t* seq);
    // The start of a built erase-counter page: reads partition k's sequence
    // number into `seq` and gives a new 0xFF page in `page`, or leaves `page`
    // null when the page is built already; false after a raise.
    bool EcPageStart(uint32_t k, uint8_t* seq, uint8_t*& page);
    // Before and after the partition walk of socket s.
    virtual void BeforeMap(int s) { (void)s; }
    virtual void AfterMap(int s) { (void)s; }
    // The scheme's own pages: true when it answered the page.
    virtual bool OwnPage(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p)
    {
        (void)blk, (void)page, (void)mode, (void)data_p;
        return false;
    }

    Style m_style;

private:
    bool HeaderRead();
    void BlankPages(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                    const uint8_t* image);
    void BlankDataBlock(unsigned long blk, unsigned long page, unsigned char** data_p, const uint8_t* image);
    void Release();
};
