// "None": bad blocks are ignored; logical block n is physical block n on
// every socket and no socket is rejected for its bad blocks.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_None : public BadBlockMgr {
public:
    BBMgr_None(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_None() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    bool BadBlocksReadNotify() override;

    // "Bad Block Marker Offset" 1 moves the mark to word 48 of a 2048-word
    // main area; on any other page size it raises 553 with `file` as the
    // source. Shared with the schemes that read the same setting.
    static void MarkerOffsetFeatureApply(BadBlockMgr& scheme, const char* file);
};
