#include "bbm/schemes/skip/SocketBlockMaps.h"

namespace SocketBlockMaps {

void Allocate(BadBlockMgr& scheme, Maps& maps, const char* file)
{
    FlashProgAPI* api = scheme.m_flash_prog_api_p;
    for (uint32_t*& map : maps) {
        if (map)
            continue;
        map = static_cast<uint32_t*>(api->MemAlloc(scheme.m_dev_blocks * 4));
        if (map == nullptr) {
            api->ExceptionThrow(553, __LINE__, file, "No enough memory m_dwBlockMap");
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

} // namespace SocketBlockMaps
