// The partition schemes with the i.MX35 / i.MX25 NAND-controller table
// ("Generic MPF NFC BBT ECC" 220, "Generic MPF NFC IMX25 BBT" 252): one
// class on the controller-ECC partition template; each scheme's file gives
// its differences.
//
// Partitions, checks, selection and maps are the template's (with the table
// on, the last partition is the table area: the main copy on its highest
// good block, the mirror on the next one below). Page 0 of logical blocks
// m_dev_blocks - 1 (main, "Bbt0") and m_dev_blocks - 2 (mirror, "1tbB") is
// each active socket's table in the controller's page of four 528-byte
// sectors (MtdBbtPattern::kI35 / kI25): table byte k at page byte k + 16 (k
// / 512), the signature, version 1 and FF FF at 512 .. 518, the nine
// Reed-Solomon bytes of each coded sector s at 528 s + 519. Before a socket's
// table is built, the code is checked against the two known sector-0 results
// (552 "Bbt0 Signature has wrong ECC value."). The table pages need pages of
// 2,112 bytes; the i.MX35 form holds 8,192 blocks, the i.MX25 one 4,096.
//
// The table block is programmed before the image (pre-program block 1: the
// logical last block, translated through the map). A scan in the table style
// reads page 0 of the last four blocks and takes each socket's bad blocks
// from the first main copy it finds; when any socket has one, an active
// socket without one is rejected ("Fresh and Reprogram devices are mixed
// %x").
#pragma once

#include <cstdint>

#include "bbm/schemes/controller_ecc/ControllerEccPartition.h"

class ImxNfcTable : public ControllerEccPartition {
public:
    using NfcSectorCode = int (*)(const unsigned char* page, unsigned char* ecc, int offset);
    struct Variant {
        EccStyle ecc;              // name: the build line's first word; table: kI35 or kI25
        NfcSectorCode sector_code; // the Reed-Solomon code of a 528-byte sector
        bool bbt_setting;          // "BBT Enabled" nonzero turns the table off; else always on
        uint32_t max_blocks;       // blocks the table can hold
        bool erased_later_pages;   // the other pages of the table blocks go out erased
        bool sector1_past_2048;    // only sector 0 coded, and sector 1 on more than 2,048 blocks
        bool kernel_traces;        // the page lines go to the kernel's debug print
        bool pre_prog_line;        // the pre-program block is posted
    };

    ImxNfcTable(BB_SCHEME_CTOR_PARAMS, const Style& qmp, const Variant& variant);
    ~ImxNfcTable() override;

    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;
    uint32_t GetNumBlocksPreProg() override;
    int GetPreProgBlock(unsigned long i, unsigned long* blk) override;
    int BB_InitialHandleBBMark() override;
    int BB_TableAnalyzeResult(int i, unsigned short** data) override;
    int BB_GetBadBlockInfo(unsigned char* info) override;

    // The results of sector 0 of an empty main and mirror table.
    static const uint8_t kMainCheck[9];
    static const uint8_t kMirrorCheck[9];

    uint32_t m_dwBBInfoState = 0xFFFFFFFFu; // index of the last table page found; all ones: none
    uint32_t m_bTableFound[4] = {};         // per socket, the block of its table; 0: none

protected:
    // "BBT Enabled" (any value but 0 turns the table off; the i.MX25 form
    // has the table always) and the debug level, never below 1.
    void SettingsRead() override;
    // The page the table needs, and the blocks it holds.
    void TableGeometryCheck() override;
    // The template's maps; from debug level 2 on a line per skipped
    // partition below the table area.
    bool MapPartitions() override;

private:
    const MtdBbtPattern& Layout() const { return *m_ecc_p->table; }
    void NfcTablePage(int s, unsigned long blk);
    // The code against the known result of sector 0 of an empty table.
    void CodeCheck(unsigned char* page, unsigned long blk, bool mirror);
    bool SectorCoded(uint32_t k) const;
    bool SwapsAfterCodes() const;

    const Variant* m_variant_p;
    bool m_bMixedRefused = false; // the host refused a "Fresh and Reprogram" rejection
};
