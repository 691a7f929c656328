// The ICERA header-copy layout, shared by "BBM ICERA" (152) and "BBM ICERA
// 4bit ECC" (240); the two differ in three points only, given by their
// Variant: header bytes 56-59, the spare code, and the table check.
//
// Device layout (H = "ICERA: Header Copies", B = "ICERA: Boot Code Blocks",
// K = "ICERA: Boot Code Copies", F = "ICERA: Filesystem Start Block"):
//   0 .. H - 1        header copies, one a block, never moved
//   H .. H + BK - 1   boot code copies on the good blocks from H on
//   H + BK .. F - 1   spare blocks of the boot area, out of the job
//   F ..              up to five file-system partitions, each on the good
//                     blocks from its own start on; the blocks outside every
//                     partition's data out of the job
//
// Page 0 of each header copy is the image page patched per socket (device
// size, copy number, where the four boot code copies start on this device,
// 240: where the fourth one ends, a checksum over bytes 4-59); page 1 is the
// socket's bad-block bitmap (bit b mod 8 of byte b / 8). Both are laid out
// in device byte order (on a 16-bit bus each word's bytes exchanged, so that
// the device reads little-endian values) and carry a spare code per 528-byte
// fragment of the page: 152 two bytes, 240 eight.
//
// At power-up the bitmaps are read back (table style) from page 1 of every
// header copy; the table is taken only when every copy's codes check on
// every active socket.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class IceraHeaderScheme : public BadBlockMgr {
public:
    struct Variant {
        const char* name; // class name, in the traces
        const char* file; // source name of every raise
        bool bch4;        // the 4-bit code and the header's end-of-boot field
    };

    IceraHeaderScheme(BB_SCHEME_CTOR_PARAMS, const Variant& variant);
    ~IceraHeaderScheme() override;

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int i, int& page, int& blk) override;
    int BB_TableAnalyzeResult(int i, unsigned short** data) override;
    int BB_TableGetNumPages() override;
    int BB_GetBadBlockInfo(unsigned char* info) override;

    // The lowest file-system partition in use whose data hold the block, or
    // -1.
    int FindFSPartition(uint32_t block) const;
    bool FSPartitionUsed(uint32_t k) const;

    static constexpr uint32_t kFSPartitions = 5;

    uint32_t m_dwRBAStartBlock = 0;
    uint32_t m_dwRBABlocks = 0;
    uint32_t m_dwUBAStartBlock = 0;
    uint32_t m_dwUBABlocks = 0;
    uint32_t m_dwLastTablePage = 0xFFFFFFFFu;
    unsigned char* m_BadBlockInfo_p = nullptr; // m_dev_blocks bytes of host memory
    uint32_t m_dwNumHeaderCpy = 4;
    uint32_t m_dwMaxBBallowedWithinHeaderArea = 0;
    uint32_t m_dwBootCodeBlocks = 1;
    uint32_t m_dwBootCodeCopies = 4;
    uint32_t m_dwImageFSStartBlock = 16;
    uint32_t m_dwFSPartStart[kFSPartitions] = {};
    uint32_t m_dwFSPartDataBlocks[kFSPartitions] = {};
    int32_t m_dwFSPartBBMax[kFSPartitions] = {};
    uint32_t m_dwMaxBBallowedWithinBootArea = 0;
    // Per socket index, pages of host memory: the header page, the bitmap
    // page, the page with its spare code.
    unsigned char* m_HeaderPage_p[kMaxSockets] = {};
    unsigned char* m_BBTablePage_p[kMaxSockets] = {};
    unsigned char* m_EccPage_p[kMaxSockets] = {};
    // 240: the spare area of a page under check.
    unsigned char* m_SpareScratch_p = nullptr;

private:
    bool SettingsCheck();
    void FSPartitionsRead();
    bool PageGeometryCheck();
    bool BuffersAllocate();
    void PrintSettings();
    // On a 16-bit bus the two bytes of every word exchanged: bus order to
    // device order and back.
    void ExchangeBytes(unsigned char* page);
    void HeaderPagesBuild(unsigned long blk, const unsigned char* image);
    void BitmapPagesBuild();
    // Socket s's page with its spare code, in m_EccPage_p[s].
    void CodedPageBuild(int s, const unsigned char* page);
    void SpareCode(unsigned char* page);
    // The codes of a read page (device byte order) check.
    bool SpareCodeChecks(unsigned char* page, int s, int i);

    const Variant* m_variant_p;
};
