// "Generic MPF NFC BBT ECC" (unique ID 289): the controller-ECC partition
// template with the Xilinx table page: signature "Bbt0" / "1tbB" at page
// byte 2056 and version 1 at 2060, bytes 2061 and 2062 0xFF, the two-bit
// table from byte 0, and the three bytes of Compute512_Xil of each 512-byte
// sector k of the page at 2100 + 3k; on a 16-bit bus the page's byte pairs
// are always exchanged (before the codes are taken).
#pragma once

#include "bbm/schemes/controller_ecc/ControllerEccPartition.h"

class BBMgr_GMPF_Xilinx_ECC_BBT : public ControllerEccPartition {
public:
    BBMgr_GMPF_Xilinx_ECC_BBT(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_GMPF_Xilinx_ECC_BBT() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The spare code of the table page's sectors.
    static void Compute512_Xil(const unsigned char* buffer, unsigned char* code, uint32_t offset);
};
