// The PAN boot-area schemes: only a boot area at the device's start is
// programmed; its size and its reserve (the boot area's top blocks) follow
// from the page geometry (findNumBootBlocks). A bad block below the reserve
// is replaced by a good block counted down from the boot area's top; nothing
// on the device records the replacement. The blocks from the reserve on are
// left out of the job. A scheme of the line states its limit of bad blocks.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class PanNoMapScheme : public BadBlockMgr {
public:
    // {page data words, pages per block, boot-area blocks, reserve blocks}
    static const uint32_t findNumBootBlocks[3][4];

    struct Lines {
        unsigned short not_in_table; // code 40 at construction
        unsigned short too_many;     // code 40 from the map
    };
    PanNoMapScheme(BB_SCHEME_CTOR_PARAMS, const char* file, const Lines& lines);
    ~PanNoMapScheme() override;

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;

    uint32_t m_dwBootAreaBlocks = 0;
    uint32_t m_dwReservedBlocks = 0;
    uint32_t* m_pBlockMap[kMaxSockets] = {};

protected:
    // The scheme's own features, after the base Initialize.
    virtual void LimitRead() {}
    // Whether socket s has more bad blocks than the scheme allows (its line
    // posted).
    virtual bool OverLimit(int s) = 0;

    const char* m_file;
    Lines m_lines;

private:
    // Socket s's map; code 40 when a replacement would fall below the
    // reserve.
    void MapBuild(int s);
    void MapsRelease();
};
