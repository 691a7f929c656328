// "Samsung Windows CE style" (16): the layout of a target whose flash driver
// finds a bad-block replacement map, the BBFI, in the last good block of the
// device.
//
// - The top m_blk_bad_max blocks are a reserve: the highest good one holds
//   the map, the good ones below it replace bad blocks anywhere on the
//   device, taken downward. The engine writes a logical block into its
//   replacement.
// - The map is logical block m_dev_blocks - m_blk_bad_max - 1, the last of
//   the programming range: its page 0 carries the image's first page, pages
//   1 and on the map.
// - Every other image page goes one page earlier on the device: physical
//   page b of a block holds image page b + 1, its last page the next block's
//   page 0.
//
// The map (one per socket, m_bbfi_sz bytes, 0xFF where nothing is written)
// is laid out in 2-byte units, M = main words, S = spare words a page:
//   bytes 0-1                          bad blocks counted, low byte first
//   2 * (1 + a + (a + 1) / M * S)      block a: 0xFFFF when good, else its
//                                      replacement, low byte first
//   2 * ((p + 1) * M + p * S)          map page p's spare area: the image's
//                                      first spare area, bytes 8-10 the
//                                      3-byte Hamming code of the 512 bytes
//                                      that begin M bus words before it
// Only map pages whose last entry is written get a spare area. On a 16-bit
// bus the units fall on the device's pages; on an 8-bit bus they do not (the
// target reads these byte offsets all the same).
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_SamMS : public BadBlockMgr {
public:
    BBMgr_SamMS(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_SamMS() override;

    // Mark offset 2.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;

    // Where block `block`'s entry lies in a map.
    unsigned short* GetPointerToBlockInBBFI(unsigned short* map, unsigned long block) const;
    // The logical block that carries the map.
    uint32_t MapLogicalBlock() const { return m_dev_blocks - m_blk_bad_max - 1; }

    uint32_t m_bbfi_blk[kMaxSockets] = {};       // the map block (physical)
    uint32_t m_bbfi_bad_cnt[kMaxSockets] = {};   // bad blocks counted for the map
    unsigned short* m_bbfi_p[kMaxSockets] = {};  // the map buffers (host memory)
    unsigned char* m_first_page_p = nullptr;     // the image's first page
    unsigned char* m_next_page_p = nullptr;      // page 0 of the block after a window
    unsigned char* m_spare_tmpl_p = nullptr;     // the image's first spare area
    uint32_t m_bbfi_sz = 0;                      // bytes of each map buffer
    uint32_t m_spare_bytes = 0;                  // spare bytes a page

private:
    // Bytes of the map buffer the layout writes or reads on this device.
    uint64_t MapBytesUsed() const;
    unsigned char* MapBytes(int s) const { return reinterpret_cast<unsigned char*>(m_bbfi_p[s]); }
    // Rejects socket index s; true when the host declined.
    bool Reject(int s);
};
