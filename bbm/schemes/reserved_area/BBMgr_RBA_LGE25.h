// "RBALGE25" (unique ID 275) and the schemes built on it: a user area from
// block 0, a map area below a reserved area at the device's end, and the
// socket's RbaLgeBmpPage (big-endian, main area then the spare area with the
// GF(2^14) t = 4 BCH parity of each sector) in page 0 of two map blocks, the
// lowest and the highest good block of the map area; the map blocks' other
// pages carry the spare template (zero main area, the same spare code).
#pragma once

#include <cstdint>

#include "bbm/schemes/reserved_area/RbaLgeScheme.h"

class BBMgrRBALGE25 : public RbaLgeScheme {
public:
    // `file` is the source name of the scheme's own errors.
    BBMgrRBALGE25(BB_SCHEME_CTOR_PARAMS, const char* file);
    BBMgrRBALGE25(BB_SCHEME_CTOR_PARAMS);
    ~BBMgrRBALGE25() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    uint32_t NumBlocksProgGet() override { return m_dwNumBlocksProg + 2; }
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;

    // True when the host declined a socket's failure.
    bool MapBlocks();
    void BMPBufferGenerate();

    // One page: zero main area, the spare area 0xFF with each sector's code.
    uint8_t* m_SpareTemplate_p = nullptr;

protected:
    struct Constants {
        uint32_t rba_start, bbt_block, bbt_dup_block, num_blocks_prog;
        LayoutLines lines;
    };
    // Initialize with the layout of `c`.
    void LayoutInitialize(const Constants& c);
};
