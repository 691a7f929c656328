// Shared bases of the MLC page-skipping schemes. Blocks are placed exactly as
// "Skip Bad Blocks" places them; a page these schemes hand out with null data
// pointers (data mode 0) is neither programmed nor compared on any socket,
// which MLC parts need for pages that must stay erased.
#pragma once

#include <cstdint>
#include <span>

#include "bbm/BadBlockMgr.h"

// The skip translation and block counts of "Skip Bad Blocks", without being
// that scheme: the MLC schemes derive from the scheme base directly, so their
// destructors chain straight to it.
class MLCSkipBase : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    // The three-argument form with start 0.
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    // At most the device's blocks less the maximum bad blocks.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;

    // Slot 45: logical blocks from `start` on go to the good blocks counted
    // from `start`; a result past the device raises 40 on any socket.
    virtual void BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long start);

protected:
    static void LeavePageOut(unsigned char** data_p);
};

// Leaves a fixed set of pages of logical block 0 unwritten; every other page
// is the plain image page. Reading is not affected.
class MLCBlock0PagesSkip : public MLCSkipBase {
public:
    MLCBlock0PagesSkip(std::span<const uint8_t> left_out, BB_SCHEME_CTOR_PARAMS)
        : MLCSkipBase(BB_SCHEME_CTOR_ARGS), m_left_out(left_out)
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
