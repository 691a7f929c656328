// "Skip Bad Blocks": each logical block goes to the next good physical block
// of its socket, so the image lies contiguously around each socket's own bad
// blocks. The base of the skip-style and partition schemes.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_Skip : public BadBlockMgr {
public:
    BBMgr_Skip(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The three-argument form with start 0.
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    // At most the device's blocks less the maximum bad blocks.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;

    // Slot 45: logical blocks from `start` on are placed on the good blocks
    // counted from `start`; blocks below it stay. A result past the device
    // raises 40 on any socket, active or not.
    virtual void BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long start);
};
