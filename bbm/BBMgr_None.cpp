#include "bbm/BBMgr_None.h"

#include <algorithm>

#include "include/Kernel.h"

BB_SCHEME_REGISTER("None", 0, "..\\BBMgr_None", BBMgr_None::Construct);

BBMgr_None::BBMgr_None(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS)
{
    MarkerOffsetFeatureApply(*this, _BBFileName);
}

void BBMgr_None::MarkerOffsetFeatureApply(BadBlockMgr& scheme, const char* file)
{
    // Offset 1 selects the mark at word 48 of a 2048-word main area.
    uint32_t marker = 0;
    FlashProgAPI* api = scheme.m_flash_prog_api_p;
    if (api->SFValueGet("Bad Block Marker Offset", &marker) && marker == 1) {
        if (scheme.m_mainarea_sz_words == 2048)
            scheme.m_bb_mark_offset = 48;
        else
            api->ExceptionThrow(553, __LINE__, file, "Invalid setting for \"BB Marker Offset\"");
    }
}

BBMgr_None::~BBMgr_None() { kern::dbg_printf("BBMgr_None: dtor\n"); }

BadBlockMgr* BBMgr_None::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_None>(params); }

void BBMgr_None::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    for (int i = 0; i < kMaxSockets; ++i)
        phys[i] = blk;
}

uint32_t BBMgr_None::NumBlocksProgGet() { return std::min(m_dev_blocks, m_img_blocks); }

uint32_t BBMgr_None::NumBlocksReadGet() { return m_img_blocks; }

bool BBMgr_None::BadBlocksReadNotify() { return false; }
