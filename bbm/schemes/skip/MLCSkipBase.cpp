#include "bbm/schemes/skip/MLCSkipBase.h"

#include <algorithm>

void MLCSkipBase::BlockNumTranslate(unsigned long blk, unsigned long* phys) { BlockNumTranslate(blk, phys, 0); }

void MLCSkipBase::BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long start)
{
    SkipWalk(blk, phys, start, (1u << kMaxSockets) - 1);
}

uint32_t MLCSkipBase::NumBlocksProgGet()
{
    // Unsigned: a maximum above the device wraps, leaving the image's count.
    const uint32_t usable = m_dev_blocks - m_blk_bad_max;
    return std::min(m_img_blocks, usable);
}

uint32_t MLCSkipBase::NumBlocksReadGet() { return NumBlocksProgGet(); }

void MLCSkipBase::LeavePageOut(unsigned char** data_p) { std::fill_n(data_p, kMaxSockets, nullptr); }

void MLCBlock0PagesSkip::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                     unsigned char** data_p, ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    mode = DATA_MODE_COMMON;
    if (blk == 0 && std::find(m_left_out.begin(), m_left_out.end(), page) != m_left_out.end())
        LeavePageOut(data_p);
}
