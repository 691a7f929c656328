#include "support/PlacementCheck.h"

#include "frame/LM_Phapi.h"

std::vector<std::string> PlacementProblems(BadBlockMgr& scheme, sim::SimHost& host, const SocketDevices& devices)
{
    std::vector<std::string> problems;
    if (!LM_Phapi::m_initialized)
        LM_Phapi::Initialize();
    const unsigned active = LM_Phapi::ActiveDUTMaskGet();
    const uint32_t count = scheme.NumBlocksProgGet();
    for (int s = 0; s < 4; ++s) {
        if (!(active & (1u << s)))
            continue;
        std::vector<bool> written(devices.blocks, false);
        for (uint32_t logical = 0; logical < count; ++logical) {
            if (!host.Selected(1, logical))
                continue;
            unsigned long phys[4] = {};
            scheme.BlockNumTranslate(logical, phys);
            const std::string where = "socket index " + std::to_string(s) + " logical " + std::to_string(logical) +
                                      " physical " + std::to_string(phys[s]);
            if (phys[s] >= devices.blocks) {
                problems.push_back("no physical block: " + where);
                continue;
            }
            if (!devices.BlockEquals(s, static_cast<uint32_t>(phys[s]), host.Image(), logical))
                problems.push_back("image block not on its block: " + where);
            written[phys[s]] = true;
        }
        for (uint32_t b = 0; b < devices.blocks; ++b)
            if (!written[b] && !devices.BlockErased(s, b))
                problems.push_back("block written outside the map: socket index " + std::to_string(s) + " block " +
                                   std::to_string(b));
    }
    return problems;
}
