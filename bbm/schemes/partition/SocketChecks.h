// Helpers of the partition schemes' own bad-block checks, run after the
// BadBlockMgr defaults have passed:
//
//   uint32_t n = SocketChecks::ListedIn(*this, s, 0, m_dwDeviceFsStart);
//   if (n > m_dwPadBlks)
//       declined |= SocketChecks::Reject(*this, s, "... on DUT%d \n", ...);
//
// Reject posts the bounded explanation to the event log and reports socket
// index s to the host as a failed read of its bad-block list
// (MisCompareReport(6, 1 << s, 0, 1)); it answers true when the host declined
// the report, on which the engine stops the job.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace SocketChecks {

bool Reject(const BadBlockMgr& scheme, int s, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The same with the report's address and data words of the scheme's own
// choosing: MisCompareReport(6, 1 << s, address, data).
bool RejectReporting(const BadBlockMgr& scheme, int s, uint32_t address, uint32_t data, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// The first check of the EFS and Palm schemes: more bad blocks listed on
// the socket than the maximum ("Found too many bad blocks: ..."). True when
// the socket failed it; a declined report sets `declined`.
bool TooManyListed(const BadBlockMgr& scheme, int s, bool& declined);

// Whether the BadBlockMgr defaults of BadBlocksReadNotify, run before,
// rejected socket index s (more bad blocks found than the maximum, block 0
// bad, a bad block in the required good block area), so that a scheme's own
// check reports that socket no second time.
bool FailedByDefaults(const BadBlockMgr& scheme, int s);

// The socket's listed bad blocks b with lo <= b <= hi.
uint32_t ListedIn(const BadBlockMgr& scheme, int s, uint64_t lo, uint64_t hi);

// The `count` highest blocks of the device that socket index s does not
// list as bad, from the top down, into out[0 .. count - 1]; the places the
// device has no more good blocks for get 0xFFFFFFFF. Answers how many were
// found. Table schemes put their copies there.
uint32_t HighestGood(const BadBlockMgr& scheme, int s, uint32_t* out, uint32_t count);

} // namespace SocketChecks
