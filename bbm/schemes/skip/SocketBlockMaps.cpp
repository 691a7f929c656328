#include "bbm/schemes/skip/SocketBlockMaps.h"

namespace SocketBlockMaps {

void Allocate(BadBlockMgr& scheme, Maps& maps, const char* file, unsigned code, const char* message)
{
    FlashProgAPI* api = scheme.m_flash_prog_api_p;
    for (uint32_t*& map : maps) {
        if (map)
            continue;
        const uint64_t bytes = uint64_t{scheme.m_dev_blocks} * 4;
        map = bytes <= 0xFFFFFFFFu ? static_cast<uint32_t*>(api->MemAlloc(static_cast<uint32_t>(bytes))) : nullptr;
        if (map == nullptr) {
            api->ExceptionThrow(code, __LINE__, file, message);
            return;
        }
    }
}

void Release(BadBlockMgr& scheme, Maps& maps)
{
    for (uint32_t*& map : maps) {
        if (map)
            scheme.m_flash_prog_api_p->MemFree(map);
        map = nullptr;
    }
}

void LeaveOutUnmapped(const Maps& maps, uint64_t entries, unsigned long blk, BadBlockMgr::DATA_MODE_E& mode,
                      unsigned char** data)
{
    unsigned mask = 0;
    for (int s = 0; s < BadBlockMgr::kMaxSockets; ++s)
        if (maps[s] == nullptr || blk >= entries || maps[s][blk] == 0xFFFFFFFFu)
            mask |= 1u << s;
    LeaveOutSockets(mask, mode, data);
}

void LeaveOutSockets(unsigned mask, BadBlockMgr::DATA_MODE_E& mode, unsigned char** data)
{
    if ((mask & 0xFu) == 0)
        return;
    if (mode == BadBlockMgr::DATA_MODE_COMMON)
        for (int s = 1; s < BadBlockMgr::kMaxSockets; ++s)
            data[s] = data[0];
    mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
    for (int s = 0; s < BadBlockMgr::kMaxSockets; ++s)
        if (mask & (1u << s))
            data[s] = nullptr;
}

} // namespace SocketBlockMaps
