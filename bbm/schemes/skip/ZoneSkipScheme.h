// Zone skip layout: the device is cut into zones of 1024 physical blocks,
// each holding 1000 logical blocks (the first zone one more when the scheme
// asks for it), and a logical block skips only the bad blocks from its own
// zone's first block on. A bad block therefore never shifts a later zone;
// each zone keeps its remaining blocks in reserve for its own bad blocks.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class ZoneSkipScheme : public BadBlockMgr {
public:
    static constexpr uint32_t kZoneBlocks = 1024;
    static constexpr uint32_t kZoneLogicalBlocks = 1000;

    // Logical block blk: the candidate 1024·z + (blk − first logical block of
    // zone z), pushed past the socket's bad blocks from block 1024·z on.
    // Code 40 when any socket, active or not, runs past the device.
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    // The device less the blocks kept in reserve by the whole zones.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;

    uint16_t m_wZoneCount = 0; // whole zones of the device

protected:
    // zone0_extra: logical blocks the first zone holds beyond 1000 (0 or 1).
    ZoneSkipScheme(uint32_t zone0_extra, const char* file, BB_SCHEME_CTOR_PARAMS);

    void ZoneCountSet();
    // Code 553 on a device without a whole zone.
    void ZoneCountRequire();

    // Zone of a logical block, and the first logical block of a zone.
    uint64_t ZoneOf(uint64_t blk) const;
    uint64_t ZoneFirstLogical(uint64_t zone) const;

    // When a zone's bad blocks leave fewer good blocks than it holds logical
    // blocks, its last ones run into the next zone, onto the good blocks
    // that zone's first logical blocks use. Every socket for which that
    // happens within the blocks programmed is rejected: an event-log line and
    // a report, once per socket. True when the host declined a report.
    bool ZoneOverrunCheck();

    const char* const m_file;

private:
    // The zone translation of blk; code 40 for a socket of raise_mask whose
    // block lies past the device.
    void ZoneWalk(uint64_t blk, unsigned long* phys, unsigned raise_mask);

    const uint32_t m_zone0_extra;
};
