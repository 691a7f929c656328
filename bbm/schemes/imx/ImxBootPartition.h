// The i.MX28 / i.MX6 boot partition schemes ("Generic MPF NFC IMX28 BBT"
// 281, "Skip DBBT MPF BCH8 iMX6" 325, "Generic MPF NFC IMX6 BBT" 326): one
// class on the controller-ECC partition template; each scheme's file gives
// its names and its few settings of its own.
//
// Partitions and their checks, the job selection, the maps, the 552 of a
// block past the device and the special-mark list are the template's; no
// table is generated. Partition 1 keeps its blocks in place, and so does
// partition 2 while "iMX DBBT Create?" is set: a block bad on a socket keeps
// its place and gets no data there, and such a partition is short only when
// none of its blocks is good ("Not enough good blocks in partition %d on
// DUT%d \n"). The other partitions (partition 2 too with creation off) skip
// bad blocks, with the template's checks.
//
// The boot area (ImxBootBlocks.h): blocks 0 .. "iMX FCB Copies" - 1 (4) hold
// the FCB copies, whose first page (block 0, page 0) is checked; blocks from
// there to "iMX FW Starting Block #" - 1 (8) the DBBT copies. With "iMX DBBT
// Create?" set, page 0 of each DBBT block gets the socket's own header page
// and page 4 its list page: the socket's listed bad blocks up to the end of
// partition "iMX DBBT last partition included in DBBT" (all of them with 0).
// With "ChipID-Programming" set, page 0 of block "ChipID-Sector" (selected
// for the job) gets the chip-ID page with the "SIGNATURE" once an FCB was
// found valid. Every block whose physical block is bad on a socket gets no
// data on that socket.
//
// Scan (with "bad block detection"): the table style reads pages 0 and 4 of
// each DBBT block and takes each socket's bad blocks from its DBBT; when any
// socket has one, an active socket without one is rejected ("Fresh and
// Reprogram devices are mixed  skt:%x badDUT:%x %x"). A DBBT that lists only
// the bad blocks up to a limit partition's end, short of the device's last
// block, gives no information: the engine reads the marks itself.
#pragma once

#include <cstdint>

#include "bbm/schemes/controller_ecc/ControllerEccPartition.h"
#include "bbm/schemes/imx/ImxBootBlocks.h"

class ImxBootPartition : public ControllerEccPartition {
public:
    struct Variant {
        EccStyle ecc;           // ecc.name: the class name of the debug lines
        const char* build_name; // the build line's first word
        const char* build_date; // its date
        bool attributes;        // reads "QMP Partition n Attribute" (required, kept unused)
        bool starting_page;     // reads and prints "iMX DBBT Starting Page #"
    };
    // The template's settings of the family: no table, "--> Not used" lines
    // from debug level 2 on.
    static constexpr EccStyle FamilyEcc(const char* class_name)
    {
        EccStyle e{class_name, nullptr};
        e.not_used_level = 2;
        return e;
    }

    ImxBootPartition(BB_SCHEME_CTOR_PARAMS, const Style& qmp, const Variant& variant);
    ~ImxBootPartition() override;

    void Initialize() override;
    uint32_t NumBlocksProgGet() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int i, int& page, int& blk) override;
    int BB_TableAnalyzeResult(int i, unsigned short** data) override;
    int BB_TableGetNumPages() override;
    int BB_GetBadBlockInfo(unsigned char* info) override;

    bool ChipIdOn() const { return m_dwChipIdProg != 0; }

    // ---- Settings ----
    uint32_t m_dwFwStart = 8;         // "iMX FW Starting Block #"
    uint32_t m_dwDbbtCreate = 0;      // "iMX DBBT Create?"
    uint32_t m_dwFcbCopies = 4;       // "iMX FCB Copies"
    uint32_t m_dwDbbtCopies = 4;      // "iMX DBBT Copies (if enabled)": printed only
    uint32_t m_dwDbbtLastPart = 0;    // "iMX DBBT last partition included in DBBT"
    uint32_t m_dwChipIdProg = 0;      // "ChipID-Programming" (2 once a signature is given)
    uint32_t m_dwChipIdSector = 4096; // "ChipID-Sector"
    uint32_t m_dwDbbtStartPage = 0;   // "iMX DBBT Starting Page #" (326)
    uint8_t m_Signature[ImxBootBlocks::kSignatureBytes] = {};
    uint32_t m_dwPartAttr[16] = {};   // "QMP Partition n Attribute" (325)
    // The last block whose bad blocks a DBBT lists.
    uint32_t m_dwDbbtLimit = 0xFFFFFFFFu;

    ImxBootBlocks m_boot;

protected:
    PartitionMap::Table MapTable() override;
    bool MapPartitions() override;

private:
    void BootSettingsRead();
    void BootSettingsCheck();
    void SelectBootData();
    // Each socket's DBBT pages; true when the host refused a rejection.
    bool DbbtPagesBuild();
    // The chip-ID pages of the sockets in `sockets`; the others keep the
    // image page.
    void ChipIdPages(unsigned long blk, unsigned long page, unsigned sockets, DATA_MODE_E& mode,
                     unsigned char** data_p);
    bool InDbbtArea(unsigned long blk) const { return blk >= m_dwFcbCopies && blk < m_dwFwStart; }
    // The DBBT page the scan reads at index i.
    void TablePage(int i, uint32_t& blk, uint32_t& page) const;

    const Variant* m_variant_p;
    bool m_bMixedRefused = false; // the host refused a "Fresh and Reprogram" rejection
};
