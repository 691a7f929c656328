// "Generic MPF NFC BBT ECC" (unique ID 291): the controller-ECC partition
// template with the MPC8313 table page, laid out for a 512-byte main area:
// signature "Bbt0" / "1tbB" at page byte 523 and version 1 at 527, the
// two-bit table from byte 0, and the three bytes of Compute512_MPC8313 of
// each 512-byte sector k of the page at 518 + 3k. Each sector's code is
// stored before the next sector is coded: on 2048-byte pages the codes of
// sectors 1 to 3 fall over the signature and version, and such a table
// carries none. On a 16-bit bus the page's byte pairs are always exchanged
// (before the codes are taken).
#pragma once

#include "bbm/schemes/controller_ecc/ControllerEccPartition.h"

class BBMgr_GMPF_MPC8313_ECC_BBT : public ControllerEccPartition {
public:
    BBMgr_GMPF_MPC8313_ECC_BBT(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_GMPF_MPC8313_ECC_BBT() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The spare code of the table page's sectors.
    static void Compute512_MPC8313(const unsigned char* buffer, unsigned char* code, uint32_t offset);
};
