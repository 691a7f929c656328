// "Multiple Partition Uboot" (unique ID 184): the generic partition scheme
// plus two one-page bad-block tables it generates itself, per socket, into
// page 0 of the last two blocks of the device, and a bad-block scan of its
// own (page-check style: bytes 512, 517 and 2048 of page 0 of every block).
//
// Table page (P = page bytes, M = main-area bytes), built in this order:
//   1. all P bytes 0xFF;
//   2. spare bytes 0-7: 'B' 'b' 't' '0' 01 FF FF 00 in the last block, '1'
//      't' 'b' 'B' 01 FF FF 00 in the block before it;
//   3. two bits per block in the main area, least significant pair first in
//      each byte: block b is bits 2(b mod 4) and 2(b mod 4) + 1 of byte
//      b / 4, 11 = good, 00 = bad;
//   4. per 512-byte sector i, a Reed-Solomon code over GF(2^9) (calc_ecc)
//      of main bytes 512i .. 512i + 511 and spare bytes 16i .. 16i + 6 in
//      spare bytes 16i + 7 .. 16i + 15;
//   5. the first 2112 bytes interleaved as four units of 512 main bytes
//      followed by 16 spare bytes.
// Pages 1 and up of the two table blocks are blank (0xFF) on every socket.
// The two table blocks translate to themselves and their image data is never
// used; every other block goes through the generic partition map.
//
// The layout's steps are fixed at 2048 main and 64 spare bytes: pages with a
// smaller main or spare area, or too small a spare area for the codes of all
// sectors, are refused at Initialize (553).
#pragma once

#include <cstdint>

#include "bbm/codes/Gf9ReedSolomon.h"
#include "bbm/schemes/partition/BBMgr_GenericMPF.h"

class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
public:
    BBMgr_MPF_Uboot(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_MPF_Uboot() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // Table types of GetBBTable / GenerateBBTable.
    static constexpr int kMainTable = 1;   // "Bbt0", last block
    static constexpr int kMirrorTable = 2; // "1tbB", the block before it

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int j, int blk, int& page, unsigned short* expected, unsigned short* masks) override;
    int BB_MarkAnalyzePageResult(int j, int blk, unsigned short* data) override;
    int BB_MarkGetNumPages(int blk) override;
    int BB_GetBadBlockInfo(unsigned char* info) override;

    // ---- Slots of its own ----
    virtual void GetBlankPage(DATA_MODE_E& mode, unsigned char** data);
    virtual void GetBBTable(int type, DATA_MODE_E& mode, unsigned char** data);
    // Steps 1 to 3 of the table page; block numbers outside the main area
    // are not marked.
    virtual void GenerateBBTable(int type, unsigned char* page, BadBlockMgr::BadBlkTable* list, int count);
    // Step 4 for every sector, then step 5.
    virtual void InsertECCInPage(unsigned char* page);
    virtual void PopulateSubPageBuffer(int sector, unsigned char* page, unsigned char* input);
    virtual void CopyECCToPageBuffer(int sector, unsigned char* page, unsigned char* ecc);
    virtual void RearrangePageBuffer(unsigned char* page);

    // ---- Members, in this order; all from the module's heap ----
    unsigned char* m_pBlankPage = nullptr;  // P bytes of 0xFF
    unsigned char** m_pTablePage = nullptr; // four P-byte pages, one per socket index
    uint16_t* m_pMarkData = nullptr;        // P entries of 0x00FF
    uint16_t* m_pMarkMask = nullptr;        // P entries, 0 (compare) at 512, 517, 2048
    unsigned char* m_pBadBlockInfo = nullptr; // m_dev_blocks bytes, a bit per socket index

    // Bytes of one sector input and of the code buffer.
    static constexpr uint32_t kSectorInput = kGf9SectorInput;
    static constexpr uint32_t kEccBuffer = 16;

private:
    // The fixed steps of the interleaved layout.
    static constexpr uint32_t kUnitMain = 512;
    static constexpr uint32_t kUnitSpare = 16;
    static constexpr uint32_t kUnits = 4;
    // Page bytes the bad-block check compares.
    static constexpr uint32_t kMarkBytes[3] = {512, 517, 2048};

    uint32_t PageBytes() const;
    // Sectors whose codes fit both the main and the spare area.
    uint32_t EccSectors() const;
    bool LayoutFits() const;
    void LayoutCheck();
    // Posts and reports the first stored bad block of each socket among the
    // last four blocks; true when the host refused a report.
    bool TableAreaCheck();
    // Rejects each socket on which a selected data block of a partition is
    // mapped onto one of the two table blocks; true when the host refused.
    bool TableBlocksFreeCheck();
    void ReleaseBuffers();
};
