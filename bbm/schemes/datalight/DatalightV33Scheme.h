// The FlashFX Pro 3.3 reserved area and header, shared by 206 (and its
// descendant 208) and the FlashFX Tera scheme 263: a reserved area of R + 2
// blocks at the device's top; two good top blocks are the header blocks; each
// other bad block is replaced from the top downwards past them; the header
// (DatalightBbmHeader) goes into the first page or pages of the header
// block, in place of the image's own data of the header's logical block; the
// image's top R logical blocks (but the header's) are left out.
//
// DatalightBbmHeader, H = 4 (R + 2) + 48 bytes, fields low byte first:
//   0   "dBBM5.00"          8   serial number      12  12
//   16  pages per block (2) 18  log2 of the main bytes, rounded up (1)  19  0
//   20  R + 2 (2)           22  0 (2)          24  blocks below the area (4)
//   28  R + 2 (4)           32  1              36  the recorded header block (3)
//   39  0                   40  0              44  CRC-32 of the H bytes, this field 0
//   44 + 4i (i = 1 ..)      remap entry of physical block m_dev_blocks - i:
//       0xFFFFFFFF unused; kind (bits 28-31) 1 with the block's own number for
//       the header blocks, kind 0 with the bad block for its replacement and
//       with its own number for a bad reserved block
// On a 16-bit bus the H bytes are stored with every pair exchanged.
//
// The schemes differ by a style: the share of the device reserved, the
// header's logical block (the image's last but one or last), which of the
// two top good blocks holds the header, and their lines. This base adds
// exactly one virtual operation after those of BadBlockMgr,
// BMPBufferGenerate.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

struct DatalightV33Style {
    const char* file;
    uint32_t reserve_per_1024;  // R = m_dev_blocks x this / 1024
    uint32_t header_from_end;   // the header's logical block: m_img_blocks - this
    bool header_in_highest;     // the header in the highest good block (else the next)
    unsigned short memory_init, memory_build;
};

class DatalightV33Scheme : public BadBlockMgr {
public:
    DatalightV33Scheme(BB_SCHEME_CTOR_PARAMS, const DatalightV33Style& style);
    ~DatalightV33Scheme() override;

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override { return m_img_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}

    // Slot 45: every socket's header; 0, or 15 without a header buffer.
    virtual bool BMPBufferGenerate();

    // The header's logical block.
    uint32_t HeaderBlock() const { return m_img_blocks - m_style.header_from_end; }
    // A page of the header block that holds header bytes.
    bool HeaderPage(unsigned long blk, unsigned long page) const;

    // ---- Members added, in this order ----
    uint32_t m_dwHeaderExtraBytes = 0; // H
    uint8_t* m_HeaderPage_p[kMaxSockets] = {};
    uint8_t* m_PageBuf_p[kMaxSockets] = {};
    uint32_t m_ReservedAreaBlocks = 0; // R + 2
    uint32_t m_dwSerialNumber = 0;
    uint32_t m_HeaderPhyBlock[kMaxSockets];
    uint32_t m_HeaderPhyBlockNext[kMaxSockets];

protected:
    // Initialize in two steps, for a scheme that reads a feature between
    // them: R and the serial number, then the rest.
    void ReserveRead();
    void SetUp();
    bool Report(int s);
    // The software Hamming codes of a header page (8-bit order): the code of
    // each 512-byte piece of the main area from spare byte `from`, then,
    // with `spare_code`, the two-byte code of the first `lead` spare bytes
    // (padded with 0xFF to 512). Only bytes inside the spare area are
    // written.
    void SwEccWrite(uint8_t* page, uint32_t from, bool spare_code, uint32_t lead);
    // Writes `bytes` at spare byte `at`, as far as they lie inside it.
    void SparePut(uint8_t* page, uint32_t at, const uint8_t* bytes, uint32_t count);
    const DatalightV33Style& m_style;

private:
    // The header blocks of socket s; false when none lies in the area (the
    // socket is reported; *refused when the host refused).
    bool HeaderBlocksFind(int s, bool* refused);
    // The replacements of socket s; false when one is a block the job also
    // programs as its own (the socket is reported).
    bool ReplacementsFind(int s, bool* refused);
    void FreeBuffers();
    uint32_t m_buffer_bytes = 0; // of each header buffer
};
