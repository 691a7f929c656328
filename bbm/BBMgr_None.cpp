#include "bbm/BBMgr_None.h"

#include <algorithm>

#include "include/Kernel.h"

BB_SCHEME_REGISTER("None", 0, "..\\BBMgr_None", BBMgr_None::Construct);

BBMgr_None::BBMgr_None(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS)
{
    // Offset 1 selects the mark at word 48 of a 2048-word main area.
    MarkOffsetFeatureApply(48, __LINE__, _BBFileName);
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
