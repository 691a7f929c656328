// "Samsung PocketMory Filesystem" (111): a device (or each of up to four
// banks) divided into seven areas given by special features "PocketMory n
// Start", "... End" (inclusive), "... Length" (blocks of data) and "...
// Option", n = 1 to 7:
//   1 plain; its Option also gives the banks (bit groups 0x0F000000 and
//     0xF0000000 each double them) and the plane step (0x000F0000: 2)
//   2 TOC: its logical blocks on the area's good blocks in order
//   3 block pairs (bank 0): its logical blocks on pairs of good blocks
//   4 and 7: bad blocks replaced from area 6, as each bank's VFL context
//     lists them
//   5 VFL context block: one of its first four blocks
//   6 the reserve
// The image is programmed unchanged, but for pages that are all 0xFF (left
// out) and two generated pages per bank: the VFL context page (page 0 of the
// bank's logical block S5) and the marker page (page 126 of the bank's first
// logical block). Their spare areas carry a BCH code of the target's NAND
// controller (MakeSpareData).
//
// VFL context, 2,012 bytes, little-endian fields:
//   0 u32 bank; 4 u16 x 65: S7 / a + 0 .. 9, then 0xFFFF; 134 u16 0;
//   136 u32 0xFFFFFFFF; 140 u32 context block index ((k + 3) mod 4 for the
//   chosen block S5 + k; 3 before); 144 u16 bad blocks counted; 146, 148 u16
//   0; 150 u16 the count (plane step 1) or count - count / 2 (step 2);
//   152 u16 x 800 replacement list: entry l - S6 for reserve block l (0 good,
//   0xFFFF bad), then overwritten from entry 0 on by the bad blocks of
//   [S4, S5) and [S7, device end) (entry x is replaced by block S6 + x);
//   1752 byte x 256 bad-block bitmap (a cleared bit per 8 blocks);
//   2008 byte x 4 area-5 flags (1 = bad).
#pragma once

#include <bitset>
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/schemes/skip/SocketBlockMaps.h"

class BBMgr_SAMSUNG_Pocketmory : public BadBlockMgr {
public:
    static constexpr int kAreas = 7;
    static constexpr int kMaxBanks = 4;
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
    static constexpr uint32_t kMarkerPage = 126;

    // The VFL context's layout.
    static constexpr uint32_t kCxtBytes = 2012;
    static constexpr uint32_t kCxtBank = 0;
    static constexpr uint32_t kCxtBlocks = 4;        // 65 u16
    static constexpr uint32_t kCxtBlockIndex = 140;  // u32
    static constexpr uint32_t kCxtBadCount = 144;    // u16
    static constexpr uint32_t kCxtPlaneCount = 150;  // u16
    static constexpr uint32_t kCxtList = 152;        // u16 x kListEntries
    static constexpr uint32_t kListEntries = 800;
    static constexpr uint32_t kCxtBitmap = 1752;     // kBitmapBytes
    static constexpr uint32_t kBitmapBytes = 256;
    static constexpr uint32_t kCxtFlags = 2008;      // kFlagBytes
    static constexpr uint32_t kFlagBytes = 4;

    // The code: parity bytes of one codeword.
    static constexpr uint32_t kEccBytes = 7;

    static constexpr const char* m_pStartName[kAreas] = {
        "PocketMory 1 Start", "PocketMory 2 Start", "PocketMory 3 Start", "PocketMory 4 Start",
        "PocketMory 5 Start", "PocketMory 6 Start", "PocketMory 7 Start",
    };
    static constexpr const char* m_pEndName[kAreas] = {
        "PocketMory 1 End", "PocketMory 2 End", "PocketMory 3 End", "PocketMory 4 End",
        "PocketMory 5 End", "PocketMory 6 End", "PocketMory 7 End",
    };
    static constexpr const char* m_pLengthName[kAreas] = {
        "PocketMory 1 Length", "PocketMory 2 Length", "PocketMory 3 Length", "PocketMory 4 Length",
        "PocketMory 5 Length", "PocketMory 6 Length", "PocketMory 7 Length",
    };
    static constexpr const char* m_pOptionName[kAreas] = {
        "PocketMory 1 Option", "PocketMory 2 Option", "PocketMory 3 Option", "PocketMory 4 Option",
        "PocketMory 5 Option", "PocketMory 6 Option", "PocketMory 7 Option",
    };

    BBMgr_SAMSUNG_Pocketmory(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_SAMSUNG_Pocketmory() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;

    // 1 when `block` is not in the socket's bad-block list, 0 when it is.
    int CheckInitialBad(unsigned long block, int socket) const;
    void MakeVFLCxtLs();
    void MapBlocks();

    // The code: a binary BCH code of 53 parity bits, generator
    // 0x3CF650C4FC8BFD ((x + 1) times the minimal polynomials of alpha,
    // alpha^3, alpha^5, alpha^7 over GF(2^13), x^13 + x^4 + x^3 + x + 1),
    // message bytes most significant bit first, parity most significant
    // coefficient first in 7 bytes (the low three bits of byte 6 are 0).
    // The parity of `len` bytes into out[0..6].
    static void enc_reg(int len, unsigned char* data, unsigned char* out);
    // The 7 bytes one encoder step XORs into the register for the feedback
    // byte `in`: the parity of that byte alone.
    static void enc_mult(unsigned char in, unsigned char* p0, unsigned char* p1, unsigned char* p2,
                         unsigned char* p3, unsigned char* p4, unsigned char* p5, unsigned char* p6);
    // The target's spare layout for the main area at `page` (M main bytes):
    //   0-3 FF 00 FF FF; 4-7 FF; 8 00 when flag is 1, else FF; FF up to the
    //   records; then per 512-byte sector k its 7 parity bytes and 00 (from
    //   16 when M is 2,048, from 24 when M is 4,096); then the parity of
    //   spare bytes 4 up to there padded with FF to 512 bytes, 00, and these
    //   eight bytes again. Any other M: bytes 0-3 only.
    void MakeSpareData(unsigned char* page, unsigned char* spare, unsigned char flag) const;
    // Spare bytes MakeSpareData writes for this main area.
    uint32_t SpareBytesWritten() const;

    uint32_t m_dwPad[kAreas] = {};
    SocketBlockMaps::Maps m_pBlkMap = {};              // host memory, m_dev_blocks entries
    uint8_t* m_pPageBuf[kMaxSockets] = {};             // module heap
    uint8_t* m_pBlankPage = nullptr;                   // module heap, all 0xFF
    uint32_t m_dwStart[kAreas] = {};
    uint32_t m_dwEnd[kAreas] = {};
    uint32_t m_dwLength[kAreas] = {};
    uint32_t m_dwOption[kAreas] = {};
    uint8_t* m_pVFLCxt[kMaxSockets][kMaxBanks] = {};   // host memory, kCxtBytes each
    uint32_t m_dwBankPhyStart[kMaxBanks] = {};
    uint32_t m_dwBankStart[kMaxBanks] = {};
    uint32_t m_dwTotBankNum = 0;

    // 2 when O1 asks for two planes, else 1.
    uint32_t PlaneStep() const { return (m_dwOption[0] & 0x000F0000u) ? 2 : 1; }
    // The bank modulus the replacement list's block numbers are taken by.
    uint32_t BankModulus() const { return (m_dev_blocks / ((m_dwOption[0] & 0xF0000000u) ? 2 : 1)) / 2; }

private:
    uint32_t S(int n) const { return m_dwStart[n - 1]; }
    uint32_t E(int n) const { return m_dwEnd[n - 1]; }
    uint32_t L(int n) const { return m_dwLength[n - 1]; }
    uint32_t MainBytes() const { return m_mainarea_sz_words * m_dev_word_size; }
    // False after a raise.
    bool CheckLayout();
    void Deselect();
    void Allocate();
    void BuildContext(int s, uint32_t b);
    // The map entry, when the logical block is one of the device's.
    void SetMap(int s, uint64_t logical, uint64_t physical);
    // Socket s's first reason for a rejection in MapBlocks, if any.
    const char* MapSocket(int s);
    const char* MapReplaced(int s, uint32_t b, int area, std::bitset<kListEntries>& given);
    void BuildMarkerPage(int s, uint32_t b);
    void BuildContextPage(int s, uint32_t b);

    uint32_t m_rejected = 0;  // sockets rejected in this scan, one bit each
    uint32_t m_declined = 0;  // the host declined a rejection
};
