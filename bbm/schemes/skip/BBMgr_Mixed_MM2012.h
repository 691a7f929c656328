// "BBM Mixed MM2012" (287): a device laid out, from the bottom up, as
//   block 0           its last page the boot information page (per socket)
//   blocks 1 to 3     up to three bootloader copies, page 0 of each a
//                     generated 512-byte header, the copy's image pages one
//                     page later; a bad one is left unwritten on its socket
//   RAW partition     three consecutive good blocks, sliding up past bad ones
//   RSC partitions    each inside a window of 25 blocks, skipping bad blocks
//   ARM DSP instances each inside a window of 80 blocks, with two images
//   reserved pool     the top blocks, left out of the job
// The partitions come from 256 numbered features "MM2012 Partition <n>
// Attribute" (top byte: the kind code; code minus the kind's base: the
// partition's index within its kind; 0xFFFFFFFF ends the table) with
// StartBlk, StartPage and SizeByte features of the same number.
//
// Only devices with a 2048-byte main area and a 64-byte spare area (large
// pages) are taken. The table must give indices 0, 1, ... of each kind once
// each, at most three bootloader copies, 48 RSC partitions and two ARM DSP
// instances (what the information page holds), a second image for every
// instance, and a RAW partition, an RSC partition and an instance; anything
// else is refused at Initialize.
#pragma once

#include <cstdint>

#include "bbm/schemes/skip/BlockMapScheme.h"

class BBMgr_Mixed_MM2012 : public BlockMapScheme {
public:
    static constexpr uint32_t kAttributes = 256;
    static constexpr uint32_t kEndOfTable = 0xFFFFFFFFu;
    static constexpr uint32_t kBootCopies = 3;
    static constexpr uint32_t kMaxRSC = 48;
    static constexpr uint32_t kRSCAuxRecords = 50;
    static constexpr uint32_t kMaxInstances = 2;
    static constexpr uint32_t kBootHeaderWords = 128;

    enum Kind { KIND_NONE, KIND_BOOT, KIND_RAW, KIND_RSC, KIND_RSC_AUX, KIND_INST, KIND_INST2 };
    struct Decoded {
        Kind kind;
        uint32_t index;
    };
    static Decoded DecodeAttribute(uint32_t attribute);

    struct RSCAux {
        uint32_t StartBlk;
        uint32_t StartPage;
        uint32_t SizeByte;
    };

    BBMgr_Mixed_MM2012(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Mixed_MM2012() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override;

    void MapBlocks();

    uint32_t m_dwReservedBlks;
    uint32_t m_dwNextReservedBlk;
    bool m_bUpdateEcc = false;
    bool m_bEccByteSwap = false;
    bool m_bForceFillFF = false;
    uint32_t* m_BootHdr_p[kBootCopies] = {};
    unsigned char* m_BootPage_p[kBootCopies] = {};
    uint32_t m_dwBootHeaderVersion = 0;
    uint32_t m_dwStartBootAddr = 0;
    uint32_t m_dwBootHdrWords = kBootHeaderWords;
    uint32_t m_startRaw[kMaxSockets] = {};
    uint32_t m_endRaw[kMaxSockets] = {};
    uint32_t m_dwInstAreaEnd[kMaxSockets] = {};
    uint32_t m_dwLastBlk[kMaxSockets] = {};
    uint32_t* m_dwAttr_p = nullptr; // module heap
    // Per kind, one entry per partition of the kind (host memory).
    uint32_t* m_dwBootStartBlk = nullptr;
    uint32_t* m_dwBootStartPage = nullptr;
    uint32_t* m_dwBootSizeByte = nullptr;
    uint32_t* m_dwBootPages = nullptr;
    uint32_t* m_dwRSCStartBlk = nullptr;
    uint32_t* m_dwRSCStartPage = nullptr;
    uint32_t* m_dwRSCSizeByte = nullptr;
    uint32_t* m_dwRSCPages = nullptr;
    uint32_t* m_dwRSCEndBlk = nullptr;
    uint32_t* m_dwInstStartBlk = nullptr;
    uint32_t* m_dwInstStartPage = nullptr;
    uint32_t* m_dwInstSizeByte = nullptr;
    uint32_t* m_dwInstPages = nullptr;
    uint32_t* m_dwInstEndBlk = nullptr;
    uint32_t* m_dwInst2StartBlk = nullptr;
    uint32_t* m_dwInst2StartPage = nullptr;
    uint32_t* m_dwInst2SizeByte = nullptr;
    uint32_t* m_dwInst2Pages = nullptr;
    uint32_t* m_dwInst2EndBlk = nullptr;
    uint32_t* m_dwRSCAttr = nullptr;
    unsigned char* m_BootInfoPage_p[kMaxSockets] = {};
    uint32_t* m_dwInstChecksum_p = nullptr;
    RSCAux* m_RSCAux_p = nullptr; // kRSCAuxRecords
    uint32_t m_dwNumBoot = 0;
    uint32_t m_dwNumRSC = 0;
    uint32_t m_dwNumRSCAux = 0;
    uint32_t m_dwNumInst = 0;
    uint32_t m_dwNumInst2 = 0;
    uint32_t m_dwRSCWindowBlks = 25;
    uint32_t m_dwInstWindowBlks = 80;
    uint32_t m_dwRawStartCfg = 0;

private:
    bool TableLimitsCheck(bool has_raw);
    bool TableAllocate();
    bool TableRead();
    void TableFree();
    // Reads StartBlk, StartPage and SizeByte of feature n; false after 553
    // when StartBlk lies beyond the device (`over` is the message).
    bool ValuesRead(uint32_t n, uint32_t& start_blk, uint32_t* start_page, uint32_t* size_byte, const char* over);
    // Maps the window of `blocks` from `start` (those on the device) with the
    // skip translation from `start`. True when `end`, the block after the
    // data, maps inside the window; *mapped receives where it maps.
    bool WindowMap(int s, uint32_t start, uint32_t blocks, uint32_t end, uint32_t* mapped);
    void BootPagesBuild();
    void BootInfoPageBuild(int s);
    uint32_t PagesOf(uint32_t size_byte) const;
};
