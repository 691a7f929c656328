#include "bbm/schemes/skip/ZoneSkipScheme.h"

#include <algorithm>

ZoneSkipScheme::ZoneSkipScheme(uint32_t zone0_extra, const char* file, BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_file(file), m_zone0_extra(zone0_extra)
{
}

void ZoneSkipScheme::ZoneCountSet() { m_wZoneCount = static_cast<uint16_t>(m_dev_blocks / kZoneBlocks); }

void ZoneSkipScheme::ZoneCountRequire()
{
    if (m_wZoneCount == 0)
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_file,
                                           "Device does not contain the correct number of blocks for this method");
}

uint64_t ZoneSkipScheme::ZoneOf(uint64_t blk) const
{
    return blk < m_zone0_extra ? 0 : (blk - m_zone0_extra) / kZoneLogicalBlocks;
}

uint64_t ZoneSkipScheme::ZoneFirstLogical(uint64_t zone) const
{
    return zone == 0 ? 0 : zone * kZoneLogicalBlocks + m_zone0_extra;
}

void ZoneSkipScheme::ZoneWalk(uint64_t blk, unsigned long* phys, unsigned raise_mask)
{
    const uint64_t zone = ZoneOf(blk);
    const uint64_t first = zone * kZoneBlocks;
    SkipWalk(static_cast<unsigned long>(first + (blk - ZoneFirstLogical(zone))), phys,
             static_cast<unsigned long>(first), raise_mask);
}

void ZoneSkipScheme::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    ZoneWalk(blk, phys, (1u << kMaxSockets) - 1);
}

uint32_t ZoneSkipScheme::NumBlocksProgGet()
{
    // Unsigned 32-bit, as the counts are kept: without a whole zone the
    // reserve wraps.
    const uint32_t reserve = (kZoneBlocks - kZoneLogicalBlocks) * m_wZoneCount - m_zone0_extra;
    return std::min(m_img_blocks, m_dev_blocks - reserve);
}

uint32_t ZoneSkipScheme::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool ZoneSkipScheme::ZoneOverrunCheck()
{
    const uint64_t count = NumBlocksProgGet();
    bool declined = false;
    unsigned rejected = 0;
    // Zone z's last logical block against the first block of zone z + 1, for
    // every zone whose successor holds a block that is programmed.
    for (uint64_t zone = 0; ZoneFirstLogical(zone + 1) < count; ++zone) {
        const uint64_t last = ZoneFirstLogical(zone + 1) - 1;
        const uint64_t next_zone_start = (zone + 1) * kZoneBlocks;
        unsigned long phys[kMaxSockets];
        // A walk that raises for no socket: the result may lie past the device.
        ZoneWalk(last, phys, 0);
        for (int i = 0; i < kMaxSockets; ++i) {
            if ((rejected & (1u << i)) || phys[i] < next_zone_start)
                continue;
            rejected |= 1u << i;
            PostF("Not enough good blocks in Zone %llu on Skt%lu: logical block %llu falls on block %lu of the next "
                  "zone",
                  static_cast<unsigned long long>(zone), SocketNumChange(i + 1),
                  static_cast<unsigned long long>(last), phys[i]);
            if (m_flash_prog_api_p->MisCompareReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << i), 0, 1) == 0)
                declined = true;
        }
    }
    return declined;
}
