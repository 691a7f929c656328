// "MPF DavinCi with Bbt" (unique ID 318): the controller-ECC partition
// template with the DaVinci table page: the image's page with the two-bit
// table entered from byte 0 (no signature, no version), and the ten parity
// bytes of Compute512_ReedSolomon of each 512-byte sector k of the page at
// 2054 + 16k (bytes 6 to 15 of the sector's 16-byte spare slice; bytes 0
// to 5 keep the image's values). On a 16-bit bus the page's byte pairs are
// always exchanged (before the codes are taken). The partition tables and
// maps are printed only with debug messages on, and each bad block entered
// into a table is logged whenever they are.
#pragma once

#include "bbm/schemes/controller_ecc/ControllerEccPartition.h"

class BBMgr_MPF_DaVinci_BBT : public ControllerEccPartition {
public:
    BBMgr_MPF_DaVinci_BBT(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_MPF_DaVinci_BBT() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The spare code of the table page's sectors.
    static void Compute512_ReedSolomon(const unsigned char* sector, unsigned char* parity);
};
