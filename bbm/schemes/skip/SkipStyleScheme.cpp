#include "bbm/schemes/skip/SkipStyleScheme.h"

#include <algorithm>

void SkipStyleScheme::BlockNumTranslate(unsigned long blk, unsigned long* phys) { BlockNumTranslate(blk, phys, 0); }

void SkipStyleScheme::BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long start)
{
    SkipWalk(blk, phys, start, (1u << kMaxSockets) - 1);
}

uint32_t SkipStyleScheme::NumBlocksProgGet() { return SkipBlockCount(); }

uint32_t SkipStyleScheme::NumBlocksReadGet() { return NumBlocksProgGet(); }

void LargePageRequire(BadBlockMgr& scheme, SpareCount count, unsigned short line, const char* file)
{
    const uint64_t spare = count == SpareCount::Words ? scheme.m_spare_sz_words
                                                      : uint64_t{scheme.m_spare_sz_words} * scheme.m_dev_word_size;
    if (spare != 64)
        scheme.m_flash_prog_api_p->ExceptionThrow(553, line, file, "Only Large page devices supportted by this BBM now");
}

SkipMarkListScheme::~SkipMarkListScheme()
{
    if (m_SpecialBBmark_p) {
        m_flash_prog_api_p->MemFree(m_SpecialBBmark_p);
        m_SpecialBBmark_p = nullptr;
    }
}

uint16_t* SkipMarkListScheme::GetSpecialBBmark() { return m_SpecialBBmark_p; }

uint16_t* SkipMarkListScheme::MarkListAlloc(uint32_t entries)
{
    if (entries == 0 || entries > 0x7FFFFFFFu)
        return nullptr;
    auto* list = static_cast<uint16_t*>(m_flash_prog_api_p->MemAlloc(entries * 2u));
    if (list) {
        std::fill_n(list, entries - 1, kMarkSkip);
        list[entries - 1] = kMarkEnd;
    }
    return list;
}

uint16_t* SkipMarkListScheme::MarkListRequire(uint32_t entries, const char* file)
{
    uint16_t* list = MarkListAlloc(entries);
    if (!list)
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, file, "No enough memory for m_SpecialBBmark_p");
    return list;
}

void SkipMarkListScheme::WordSizeRequire(const char* file)
{
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, file, "device data width specified niether 16 nor 8!?");
}
