// Base of the MLC schemes that leave fixed pages of logical block 0
// unwritten: a page handed out with null data pointers (data mode 0) is
// neither programmed nor compared on any socket, which MLC parts need for
// pages that must stay erased. Blocks are placed as "Skip Bad Blocks" places
// them; reading is not affected.
#pragma once

#include <cstdint>
#include <span>

#include "bbm/schemes/skip/SkipStyleScheme.h"

class MLCBlock0PagesSkip : public SkipStyleScheme {
public:
    MLCBlock0PagesSkip(std::span<const uint8_t> left_out, BB_SCHEME_CTOR_PARAMS)
        : SkipStyleScheme(BB_SCHEME_CTOR_ARGS), m_left_out(left_out)
    {
    }

    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;

    // Pages 126 and 127 exist only on parts with 128 pages per block.
    static constexpr uint8_t kMLCPages[] = {2, 3, 4, 5, 126, 127};
    static constexpr uint8_t kMLC2Pages[] = {4, 5, 6, 7, 8, 9, 126, 127};

private:
    std::span<const uint8_t> m_left_out;
};
