#include "bbm/schemes/skip/BlockMapScheme.h"

#include <algorithm>

BlockMapScheme::BlockMapScheme(BB_SCHEME_CTOR_PARAMS, const char* file)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_map_file(file)
{
}

BlockMapScheme::~BlockMapScheme() { SocketBlockMaps::Release(*this, m_dwBlockMap); }

bool BlockMapScheme::BlockMapsAllocate()
{
    uint32_t* const before[kMaxSockets] = {m_dwBlockMap[0], m_dwBlockMap[1], m_dwBlockMap[2], m_dwBlockMap[3]};
    SocketBlockMaps::Allocate(*this, m_dwBlockMap, m_map_file);
    for (int s = 0; s < kMaxSockets; ++s) {
        if (m_dwBlockMap[s] == nullptr)
            return false;
        if (m_dwBlockMap[s] != before[s])
            std::fill_n(m_dwBlockMap[s], m_dev_blocks, kNoBlock);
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
