// What a program walk (SchemeDeviceWalk.h) must have left on the devices:
//
//   auto problems = PlacementProblems(*scheme, host(), dev);
//   EXPECT_EQ(problems, std::vector<std::string>{});
//
// On every active socket each logical block below NumBlocksProgGet that job
// list 1 selects holds its image block on the physical block its translation
// names, and every other block is still erased.
#pragma once

#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "platform/host/SimHost.h"
#include "support/SchemeDeviceWalk.h"

std::vector<std::string> PlacementProblems(BadBlockMgr& scheme, sim::SimHost& host, const SocketDevices& devices);
