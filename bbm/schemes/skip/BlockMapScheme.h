// Base of the skip-variant schemes that derive from BadBlockMgr and place
// each logical block through a map per socket, rebuilt at every scan: the
// four maps (m_dev_blocks entries of host memory each, 0xFFFFFFFF for a
// block that is not written on that socket), their look-up and their return.
// The base prints no trace of its own: a scheme's destructor trace is its
// own line followed by "BadBlockMgr: dtor\n".
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/schemes/skip/SocketBlockMaps.h"

class BlockMapScheme : public BadBlockMgr {
public:
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

    // `file` is the source name of the scheme's errors.
    BlockMapScheme(BB_SCHEME_CTOR_PARAMS, const char* file);
    ~BlockMapScheme() override;

    // phys[s] = m_dwBlockMap[s][blk]; code 40 for a block beyond the maps
    // (or before they exist).
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;

    SocketBlockMaps::Maps m_dwBlockMap = {};

protected:
    // Allocates each map still missing, every entry kNoBlock until the first
    // scan maps the blocks. False after code 553 when the host has no memory.
    bool BlockMapsAllocate();
    // Socket s's entry for `logical`, kNoBlock beyond the map.
    uint32_t MapAt(int s, uint64_t logical) const;

    const char* m_map_file;
};
