#include "bbm/schemes/skip/Block0SkipScheme.h"

Block0SkipScheme::Block0SkipScheme(bool block0_bad_ok, BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_block0_bad_ok(block0_bad_ok)
{
}

void Block0SkipScheme::BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long start)
{
    if (blk == 0) {
        for (int i = 0; i < kMaxSockets; ++i)
            phys[i] = 0;
        return;
    }
    BBMgr_Skip::BlockNumTranslate(blk, phys, start);
}

bool Block0SkipScheme::BadBlocksReadNotify() { return BadBlockListsCheck(m_block0_bad_ok); }
