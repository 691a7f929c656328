// "Generic MPF NFC BBT ECC" (unique ID 304): the controller-ECC partition
// template with the table page of the BCH24_45 layout: signature "Bbt0" /
// "1tbB" at page byte 2059 and version 1 at 2063 (spare bytes 11 to 15
// behind a 2048-byte main area), the two-bit table from byte 0, no spare
// code; on a 16-bit bus the page's bytes are exchanged in pairs when job
// parameter 8 is 0.
#pragma once

#include "bbm/schemes/controller_ecc/ControllerEccPartition.h"

class BBMgr_GMPF_BCH24_45_ECC_BBT : public ControllerEccPartition {
public:
    BBMgr_GMPF_BCH24_45_ECC_BBT(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_GMPF_BCH24_45_ECC_BBT() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};
