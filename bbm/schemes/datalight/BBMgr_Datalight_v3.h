// "Datalight FlashFX Pro 3.0" (76): the FlashFX Pro 3.0 block map
// (DatalightV3Scheme.h) with R = 2.34 % of the device and the map built by
// BlockMapGenerate: reserved-area bad blocks marked, the map pair on the
// first two adjacent good reserved blocks from the top, and the
// replacements handed out from the device's last block down. It is the base
// of the FlashFX Pro 4.1 schemes (210, 212).
#pragma once

#include "bbm/schemes/datalight/DatalightV3Scheme.h"

class BBMgrDatalight_v3 : public DatalightV3Scheme {
public:
    BBMgrDatalight_v3(BB_SCHEME_CTOR_PARAMS);
    ~BBMgrDatalight_v3() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    bool BMPBufferGenerate() override;
    // Slot 46: fills `map` and socket s's replacements; the physical block
    // of map copy 1. A socket without two adjacent good reserved blocks
    // keeps the device's last block as the answer and is marked in
    // m_bNoMapPair; a reported one stops its replacements at the reserved
    // area's end.
    virtual unsigned long BlockMapGenerate(int socket, uint32_t* map, bool fromTop);
};
