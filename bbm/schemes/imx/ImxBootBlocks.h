// The boot structures that the i.MX28 / i.MX6 boot ROM reads from the start
// of the device, as the i.MX boot schemes (281, 325, 326) handle them:
//
//   FCB      firmware configuration block, image block 0 page 0: only
//            checked. Bytes 12 .. 15 hold the checksum of bytes 16 .. 523,
//            bytes 12 .. 523 the FCB, byte 524 + i the parity byte of byte
//            12 + i. A page whose checksum matches sets the job-wide
//            FCB-valid flag (which lets the chip-ID page be programmed) and
//            must have every parity byte right (552 "FCB ECC error in
//            Image!"); a page whose checksum does not match is not checked
//            further.
//   DBBT     discovered-bad-block table, per socket: a header page (the
//            image's page 0 of the first DBBT block, "DBBT" at 14 .. 17,
//            rebuilt with the socket's count N at 22 .. 25, (4 N) / 2048 + 1
//            at 26 .. 29 and the checksum of 14 .. 521 at 10 .. 13) and a
//            list page built from scratch (0x00, nine 0xFF, four 0x00, N at
//            14 .. 17, bad block i at 18 + 4 i, 0xFF at the main-area size,
//            0 elsewhere). The list must end inside chunk 0's data: at most
//            126 entries.
//   chip ID  the image page of the chip-ID block with a 32-byte signature
//            from the host: a signature not beginning FF FF replaces bytes
//            0 .. 31; when any of them is then not 0xFF they move to 10 .. 41
//            behind ten 0xFF.
//
// Every page built gets the controller's BCH-8 chunk parity (ImxLayOutPage)
// and, on a 16-bit bus, the bytes of each 16-bit word exchanged. Multi-byte
// fields are 32-bit little-endian.
//
// The scheme decides where each page goes and reads a DBBT back from devices
// programmed before: ReadBackPage takes the pages of each DBBT block (header
// at page 0, list at page 4) and keeps a socket's list once a header with
// "DBBT" and a list page with the header's count have been read from one
// block, every entry inside the device.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class ImxBootBlocks {
public:
    static constexpr uint32_t kSignatureBytes = 32;
    static constexpr uint32_t kHeaderPage = 0; // pages of a DBBT block
    static constexpr uint32_t kListPage = 4;
    // List entries that end inside chunk 0's data (18 + 4 i + 3 <= 521).
    static constexpr uint32_t kListMax = 126;

    // Whether a page of `page_bytes` bytes (main + spare) holds the FCB with
    // its parity bytes and all page_bytes / 512 chunks of the controller's
    // layout with their parity.
    static bool PageFits(uint32_t page_bytes);

    // `file` names the source of every raise, `class_name` the debug lines.
    ImxBootBlocks(BadBlockMgr& scheme, const char* file, const char* class_name);
    ~ImxBootBlocks();
    ImxBootBlocks(const ImxBootBlocks&) = delete;
    ImxBootBlocks& operator=(const ImxBootBlocks&) = delete;

    // The per-socket header and list pages and the template page, each of
    // one page, where not yet allocated (553 "Malloc is not successful.").
    void Allocate();
    // Returns them; a bit per group freed (1 header pages, 2 list pages, 4
    // the template page).
    uint32_t Release();

    // ---- FCB ----
    void FcbCheck(const uint8_t* page, unsigned long blk, unsigned long page_no);
    bool FcbValid() const { return m_fcb_valid; }
    // The job-wide flags (FCB valid, the chip-ID and DBBT lines printed).
    void JobFlagsClear();

    // ---- DBBT ----
    // Loads the header template, page 0 of block `block` of the image (553
    // "ImageBufGet failed" when not delivered in full, "Image: DBBT
    // signature incorrect" without "DBBT" at 14 .. 17).
    void TemplateLoad(uint32_t block);
    // Socket s's pages for the `count` blocks listed: false, with nothing
    // built, when they do not fit the list page.
    bool DbbtBuild(int s, const uint32_t* blocks, uint32_t count);
    // Socket s's pages as last built; null when none.
    uint8_t* Header(int s) { return m_built[s] ? m_header_p[s] : nullptr; }
    uint8_t* List(int s) { return m_built[s] ? m_list_p[s] : nullptr; }
    void DbbtDrop() { m_built[0] = m_built[1] = m_built[2] = m_built[3] = false; }

    // The fields, checksum and parity of a header page for `count` blocks
    // (its "DBBT" already in place).
    static void HeaderFill(uint8_t* page, uint32_t page_bytes, uint32_t count);
    // A list page of `count` <= kListMax blocks.
    static void ListFill(uint8_t* page, uint32_t page_bytes, uint32_t main_bytes, const uint32_t* blocks,
                         uint32_t count);

    // ---- chip ID ----
    // `page` from the image page `image` and the signature; true when the
    // signature bytes were moved behind the metadata (and coded).
    static bool ChipIdFill(uint8_t* page, uint32_t page_bytes, const uint8_t* image, const uint8_t* signature);
    // True the first time in a job (the once-a-job chip-ID line).
    bool ChipIdLineDue();

    // ---- DBBT read-back ----
    void ReadBackStart();
    // One page of block `blk` read from socket s, in byte order; the bits
    // of the socket's listed blocks go into `info` (m_dev_blocks bytes).
    void ReadBackPage(int s, uint32_t blk, uint32_t page_no, const uint8_t* page, uint8_t* info);
    bool Found(int s) const { return m_found[s]; }
    int FoundCount() const;

    // The bytes of a page the engine read as bus cells (the low byte of each
    // cell on an 8-bit bus, the cell high byte first on a 16-bit bus).
    static void CellsToBytes(const uint16_t* cells, uint32_t count, uint32_t word_size, uint8_t* out);

private:
    uint8_t* PageAlloc(uint8_t*& page);
    void PageFree(uint8_t*& page, uint32_t bit, uint32_t& freed);

    BadBlockMgr& m_scheme;
    const char* m_file;
    const char* m_class;
    uint8_t* m_header_p[4] = {};
    uint8_t* m_list_p[4] = {};
    uint8_t* m_template_p = nullptr;
    bool m_built[4] = {};
    bool m_fcb_valid = false;
    bool m_dbbt_printed = false;
    bool m_chip_id_printed = false;
    // Read-back per socket: the block whose header was read last and its
    // count, and whether a list was taken.
    static constexpr uint32_t kNoHeader = 0xFFFFFFFFu;
    uint32_t m_header_block[4] = {kNoHeader, kNoHeader, kNoHeader, kNoHeader};
    uint32_t m_header_count[4] = {};
    bool m_found[4] = {};
};
