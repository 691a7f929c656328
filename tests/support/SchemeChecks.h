// Small helpers for scheme tests beside SchemeFixture.h: runs of block
// numbers, event-log lines, the socket rejections the host was sent, a
// socket's listed bad blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "platform/host/SimHost.h"

// `count` block numbers from `first` on, `step` apart.
std::vector<uint32_t> BlockRun(uint32_t first, uint32_t count, uint32_t step = 1);

// The lines of `log` that contain `part`.
std::vector<std::string> LinesWith(const std::vector<std::string>& log, const std::string& part);

// The socket masks of the host's reports from report `first` on, each
// expected to be a socket rejection: operation 6, address 0, data 1.
std::vector<uint8_t> RejectionMasks(const sim::SimHost& host, size_t first = 0);

// The blocks stored in a socket's bad-block list, in list order.
std::vector<uint32_t> ListedBadBlocks(const BadBlockMgr& scheme, int socket);

// The file name the registry's entry for `id` answers ("" when none does).
std::string RegisteredFileName(uint32_t id);

// The two features of the required good block area.
void SetRequiredGoodArea(sim::SimHost& host, uint32_t start, uint32_t count);
