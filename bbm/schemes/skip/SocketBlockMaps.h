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

// The page data of logical block `blk` for PageDataGet when some socket's
// map has no physical block for it (0xFFFFFFFF, or no map or entry): those
// sockets get none (the data become one pointer per socket, null there), so
// that the engine leaves the block out on them. `entries` is the maps'
// length.
void LeaveOutUnmapped(const Maps& maps, uint64_t entries, unsigned long blk, BadBlockMgr::DATA_MODE_E& mode,
                      unsigned char** data);
// The same for the sockets of `mask` (bit s for socket index s).
void LeaveOutSockets(unsigned mask, BadBlockMgr::DATA_MODE_E& mode, unsigned char** data);

} // namespace SocketBlockMaps
