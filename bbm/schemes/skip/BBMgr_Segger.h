// What the two Segger schemes ("Skip with Segger StorageLayer" and "Skip with
// Segger Emfile") share: the image lies as with "Skip Bad Blocks" (walked for
// the active sockets), four page buffers from the host, and the device's
// on-chip ECC switched on (state 15) for every block but block 0.
#pragma once

#include <cstdint>

#include "bbm/BBMgr_Skip.h"

class BBMgr_Segger : public BBMgr_Skip {
public:
    BBMgr_Segger(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    ~BBMgr_Segger() override;

    using BBMgr_Skip::BlockNumTranslate;
    // The skip walk from block 0; a walk past the device raises 40 for an
    // active socket only.
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    // 15 for every block but block 0, which carries the file system's own
    // codes.
    int QueryExpOnChipECCState(int blk) override;

protected:
    // Allocates the buffers still missing (553 "Malloc is not successful.\n"
    // when the host has none) and fills every one with 0xFF.
    void PageBuffersPrepare(const char* file);

    // One page (main and spare bytes) each.
    uint8_t* m_PageBuf_p[kMaxSockets] = {};
};
