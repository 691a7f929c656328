/*
 * Gathers the logical blocks that job list 1 selects, then has each one compared with the image
 * block of the same number, over every block of the device.
 */
#include "support/PlacementCheck.h"

std::vector<std::string> PlacementProblems(BadBlockMgr& scheme, sim::SimHost& host, const SocketDevices& devices)
{
    std::vector<uint32_t> selected;
    const uint32_t count = scheme.NumBlocksProgGet();
    for (uint32_t logical = 0; logical < count; ++logical)
        if (host.Selected(1, logical))
            selected.push_back(logical);
    return PlacementProblems(scheme, devices, host.Image(), selected, devices.blocks);
}
