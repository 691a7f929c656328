// Per-socket logical-to-physical block maps of one 32-bit entry per device
// block, held in host memory, as the skip schemes with maps of their own
// keep them.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace SocketBlockMaps {

using Maps = uint32_t* [BadBlockMgr::kMaxSockets];

// Gives every map still empty its m_dev_blocks entries from the host (the
// contents are left to the caller); `code` (553) with `file` as the source
// and `message` when the host has no memory for one.
void Allocate(BadBlockMgr& scheme, Maps& maps, const char* file, unsigned code = 553,
              const char* message = "No enough memory m_dwBlockMap");
// Returns every map to the host and empties it.
void Release(BadBlockMgr& scheme, Maps& maps);

} // namespace SocketBlockMaps
