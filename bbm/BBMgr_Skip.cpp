#include "bbm/BBMgr_Skip.h"

#include "include/Kernel.h"

BB_SCHEME_REGISTER("Skip Bad Blocks", 1, "..\\BBMgr_Skip", BBMgr_Skip::Construct);

BBMgr_Skip::BBMgr_Skip(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Skip::~BBMgr_Skip() { kern::dbg_printf("BBMgr_Skip: dtor\n"); }

BadBlockMgr* BBMgr_Skip::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip>(params); }

void BBMgr_Skip::BlockNumTranslate(unsigned long blk, unsigned long* phys) { BlockNumTranslate(blk, phys, 0); }

void BBMgr_Skip::BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long start)
{
    SkipWalk(blk, phys, start, (1u << kMaxSockets) - 1, __LINE__, _BBFileName);
}

uint32_t BBMgr_Skip::NumBlocksProgGet() { return SkipBlockCount(); }

uint32_t BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }
