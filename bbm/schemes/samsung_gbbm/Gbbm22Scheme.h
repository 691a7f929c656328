// Gbbm22Scheme: the GBBM 2.2 layout of the SMD image format, for a target
// running the XSR flash driver. The image holds the user data only: its
// blocks go to the user block area with bad blocks replaced from the RBA,
// and six control blocks follow them in the logical order. The partition
// table (XSRPARTI) and the EPIA page come from special features:
//   "NumOfPartEntry" (at most 31), "Partition <n> ID", "Partition <n>
//   Attribute", "Partition <n> Start", "Partition <n> Length" for n = 1 to
//   that count, "EPIAID", "EPIASize", and the texts "EPIAInf1", "EPIAInf2".
// The 28 control pages lie in the host's work space.
//
// What the control blocks carry (c = control index; 0xFF the erased page,
// in mode 0 where the engine may skip it as free):
//   512 words, 8-bit   c 2: pages 0-1 ULOCKPCH, 2-3 0xFF, 4- unlocked map
//                      c 4: pages 0-1 LOCKPCHD, 2-3 XSRPARTI, 4- locked map
//   512 words, 16-bit  the same pages, each with its first 512 bytes
//                      repeated at 512: c 2: 0 ULOCKPCH, 1 0xFF, 2-3 the
//                      unlocked map; c 4: 0 LOCKPCHD, 1 XSRPARTI, 2-3 the
//                      locked map; later pages 0xFF (mode 0)
//   1,024 words        c 2: page 0 ULOCKPCH over two sectors, then 0xFF;
//   (16-bit)           page 1 the unlocked map; c 4: page 0 LOCKPCHD and
//                      XSRPARTI, page 1 the locked map
//   2,048 words        c 2: page 0 ULOCKPCH and EPIA, page 1 the unlocked
//                      map; c 3: page 0 the second ULOCKPCH and EPIA, page 1
//                      the unlocked map; c 4: as on 1,024 words
// Control blocks 0 and 1 are left erased (mode 0); 3 (but on 2,048 words)
// and 5 are programmed with 0xFF. Large pages are assembled from 512-byte
// sectors with 16-byte spare records at 2,048 + 16k, each record a copy of
// its page's spare with the sector's complemented Hamming code in bytes
// 8-10 (none for a sector of the erased page).
#pragma once

#include "bbm/schemes/samsung_gbbm/GbbmScheme.h"

class Gbbm22Scheme : public GbbmScheme {
public:
    Gbbm22Scheme(BB_SCHEME_CTOR_PARAMS, const char* file);

    void Initialize() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;

    // "NumOfPartEntry" and the partitions' four values each.
    void InitializePartInfo();
    // Nothing is done with these; they are kept for the layout's interface.
    void ECC_GenM(unsigned char*, unsigned long*) {}
    void TransferByteToDWord(unsigned char*, unsigned long*) {}

    uint32_t m_NumOfPartEntry = 0;
    uint32_t m_dwEPIAID = 0;
    uint32_t m_dwEPIASize = 0;
    unsigned char m_EPIAInf[2 * kEpiaTextBytes] = {};

protected:
    void PartitionTableBuild() override;
    void WriteEpia(unsigned char* page) const override;

private:
    void ReadEpia();
    void CopyEpiaText(const char* name, unsigned char* out);
    void LargeControlPage(uint32_t c, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p);
};
