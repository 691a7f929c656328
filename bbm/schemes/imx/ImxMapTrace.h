// The map line the i.MX partition schemes post for a partition whose bad
// blocks are skipped: "Relocating whole Partition Skt: %d P: %d StartP:%5d
// Map2:%5d EndP:%5d" (socket number, partition from 0, its Start, the
// physical block of its Start on that socket, its End).
#pragma once

#include <cstdint>

#include "bbm/schemes/controller_ecc/ControllerEccPartition.h"

inline void PostRelocation(const ControllerEccPartition& scheme, int s, uint32_t p)
{
    const uint32_t start = scheme.m_dwPartStart[p];
    const uint32_t* map = scheme.m_dwBlockMap[s];
    if (map == nullptr || start >= scheme.m_dev_blocks)
        return;
    scheme.PostF("Relocating whole Partition Skt: %d P: %d StartP:%5d Map2:%5d EndP:%5d",
                 static_cast<int>(BadBlockMgr::SocketNumChange(s + 1)), static_cast<int>(p), static_cast<int>(start),
                 static_cast<int>(map[start]), static_cast<int>(scheme.m_dwPartEnd[p]));
}
