#include "bbm/schemes/skip/MLCBlock0PagesSkip.h"

#include <algorithm>

void MLCBlock0PagesSkip::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                     unsigned char** data_p, ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    mode = DATA_MODE_COMMON;
    if (blk == 0 && std::find(m_left_out.begin(), m_left_out.end(), page) != m_left_out.end())
        std::fill_n(data_p, kMaxSockets, nullptr);
}
