// The FlashFX Pro 3.0 block map, shared by the schemes that write it (76
// and its 4.1 descendants 210 and 212, 142, and the file-system partition of
// 141): a user area at the device's start and a reserved area of R blocks at
// its end; every bad block of the user area is replaced by a good reserved
// block; two logical blocks just after the image (m_dwBMPBlock and the next)
// carry the block map in page 0, physically the first pair of adjacent good
// reserved blocks.
//
// The block map: 32-bit entries, entry k for physical block m_dev_blocks - 1
// - k: 0xFFFFFFFF free (and past the reserved area), 0x7FFFFFFE a bad
// reserved block, 0x7FFFFFFF a map copy, else the replaced bad block (76 and
// 142: 0x80000000 + b; 141: its own form).
//
// The map page (DatalightV3BmpPage), 8-bit order, fields low byte first:
//   0   DB C0 95 77 7A 5C F7 2C
//   8   user-area blocks, odd parity in bit 31     16  the same
//   12  block-size code, odd parity in bit 15      20  the same
//   14  copy marker: 0000 in copy 0, FFFF in copy 1
//   22  page size: 512 up to 512 main bytes, else 2048
//   24  FF FF    26 R, odd parity in bit 15    28 the same    30 FF FF
//   32  the map up to the main area's end; the spare area all 0xFF
// On a 16-bit bus every byte pair of the page is exchanged.
//
// This base adds exactly one virtual operation after those of BadBlockMgr,
// BMPBufferGenerate; 76 adds its BlockMapGenerate after it. The two map
// algorithms of the family are BBMgrDatalight_v3::BlockMapGenerate and
// EarlierMapWalk below (142, and with its own numbering 141).
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

struct DatalightV3Style {
    struct Lines {
        unsigned short image_exceed, uba_start, rba_exceed, uba_in_rba; // the split's checks
        unsigned short mark_8bit, mark_width;                           // the code list
        unsigned short bmp_assert;                                      // code 32
        unsigned short parity32, parity16;
        unsigned short scratch;      // the scratch map's memory
        unsigned short too_many;     // 76's replacement walk
        unsigned short buffers;      // the map buffers and the blank page
        unsigned short reserved;     // R that holds no map pair, or more than the map
        unsigned short short_image;  // an image shorter than the reserved area
    };
    const char* file;
    Lines lines;
    bool device_reserve; // R from the device (2.34 %), else the job's bad-block maximum
    bool special_mark;   // the 16-bit code list of the bad-block marks
};

class DatalightV3Scheme : public BadBlockMgr {
public:
    DatalightV3Scheme(BB_SCHEME_CTOR_PARAMS, const DatalightV3Style& style);
    ~DatalightV3Scheme() override;

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override { return m_dwBMPBlock + 2; }
    uint32_t NumBlocksReadGet() override { return m_dwBMPBlock; }
    uint32_t NumWordsProgPerPageGet(unsigned long blk, unsigned long page) override;
    uint32_t NumWordsReadPerPageGet(unsigned long blk, unsigned long page) override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    int HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override { return m_SpecialBBmark_p; }

    // Slot 45: both map pages of every socket; true when the host refused a
    // socket report.
    virtual bool BMPBufferGenerate() = 0;

    // Sets or clears bit `bit` so that the field holds an odd number of ones
    // (odd = 1; any other value: even); 553 "parity bit location invalid"
    // for a bit outside the field.
    void InsertParityBit(unsigned long& value, int odd, int bit);
    void InsertParityBit(unsigned short& value, int odd, int bit);
    // The FlashFX header code (DatalightCodes.h).
    uint32_t DclEccGenerate(const unsigned char* data, unsigned int count);
    // A 16-byte spare area: 0xFF, and the complemented EccGen3 code of the
    // 512 data bytes at 13 to 15. Nothing of the family calls it.
    void SetSpareAreaValues(unsigned char* data, unsigned char* spare);

    // Entries of the map a page holds: (main bytes - 32) / 4.
    uint32_t MapEntries() const { return m_mainarea_sz_bytes >= 32 ? (m_mainarea_sz_bytes - 32) / 4 : 0; }

    // ---- Members added, in this order ----
    uint32_t m_dwUBABlkAmount = 0;
    uint32_t m_dwRBABlkAmount = 0;
    uint32_t m_dwUBAStartNo = 0;
    uint32_t m_dwBMPBlock = 0;
    uint32_t m_dwBMPPageBytes = 0;
    uint8_t* m_BMPPage_p[kMaxSockets][2] = {};
    uint8_t* m_BlankPage_p = nullptr;
    uint16_t* m_SpecialBBmark_p = nullptr;
    uint32_t m_dwLastBlock;
    uint32_t m_dwBMPState[kMaxSockets] = {};
    // The sockets reported in this scan's map building, and those without
    // two adjacent good reserved blocks for the map.
    bool m_bSocketReported[kMaxSockets] = {};
    bool m_bNoMapPair[kMaxSockets] = {};

protected:
    // The header values of the map page.
    struct PageFields {
        uint32_t user_blocks;
        uint16_t block_code;
        uint16_t reserved;
    };
    // A map entry for a reserved block that replaces bad block b.
    using ReplacementEntry = uint32_t (*)(DatalightV3Scheme& scheme, uint32_t bad_block);
    static uint32_t DefaultEntry(DatalightV3Scheme&, uint32_t bad_block) { return 0x80000000u + bad_block; }

    // Steps of Initialize, for a scheme whose own Initialize differs: the
    // reserved area's size check, the page buffers, the user/reserved split
    // with its checks and the map blocks' selection, the code list.
    void ReservedSizeCheck();
    void PageBuffersAllocate();
    void AreaSplit();
    void MarkListSetUp();

    // The two socket checks of the map building (too many bad blocks for
    // the reserved area less the map pair, or for the map); `socket` is the
    // number the lines show. True when the socket was reported.
    bool SocketChecks(int s, int socket, bool& refused);
    // Rejects socket s; true when the host refused.
    bool Report(int s);
    // The page fields of 76 and 142: user-area blocks, the block-size code,
    // R.
    PageFields DefaultFields() const;
    // Copy 0 and copy 1 of socket s's map page from `map` (MapEntries()
    // entries), pairs exchanged on a 16-bit bus.
    void BmpPagesBuild(int s, const uint32_t* map, const PageFields& fields);
    // The earlier map algorithm (142; 141 with `first_replaced` its FS start
    // and its entry form): the map pair from the top downwards past bad
    // blocks, then the replacements just below it, never below the reserved
    // area (a socket that needs more is reported with the "Reserved block
    // array too small" line). Listed blocks below `first_replaced` get no
    // replacement. True when the host refused that report.
    bool EarlierMapWalk(int s, uint32_t* map, uint32_t first_replaced, ReplacementEntry entry, int socket);

    void ExcAssertCopy(unsigned long blk);
    const DatalightV3Style& m_style;

private:
    void FreeBuffers();
};
