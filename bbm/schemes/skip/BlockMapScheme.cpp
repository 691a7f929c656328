#include "bbm/schemes/skip/BlockMapScheme.h"

#include <algorithm>

BlockMapScheme::BlockMapScheme(BB_SCHEME_CTOR_PARAMS, const char* file)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_map_file(file)
{
}

BlockMapScheme::~BlockMapScheme()
{
    for (uint32_t*& map : m_dwBlockMap) {
        if (map != nullptr) {
            m_flash_prog_api_p->MemFree(map);
            map = nullptr;
        }
    }
}

bool BlockMapScheme::BlockMapsAllocate()
{
    for (uint32_t*& map : m_dwBlockMap) {
        if (map != nullptr)
            continue;
        map = static_cast<uint32_t*>(m_flash_prog_api_p->MemAlloc(m_dev_blocks * 4));
        if (map == nullptr) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_map_file, "No Enough memory allocated\n");
            return false;
        }
        std::fill_n(map, m_dev_blocks, kNoBlock);
    }
    return true;
}

void BlockMapScheme::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    if (blk >= m_dev_blocks || m_dwBlockMap[0] == nullptr) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, m_map_file, nullptr);
        return;
    }
    for (int s = 0; s < kMaxSockets; ++s)
        phys[s] = m_dwBlockMap[s][blk];
}

uint32_t BlockMapScheme::MapAt(int s, uint64_t logical) const
{
    return logical < m_dev_blocks && m_dwBlockMap[s] != nullptr ? m_dwBlockMap[s][logical] : kNoBlock;
}
