// Skip schemes that keep logical block 0 on physical block 0 of every socket
// and place the other logical blocks as "Skip Bad Blocks" does. They judge
// the lists as the default does, except that a scheme may let a bad block 0
// pass.
#pragma once

#include "bbm/BBMgr_Skip.h"

class Block0SkipScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BlockNumTranslate;
    // Logical block 0 is physical block 0; any other block is the skip
    // translation from `start`, code 40 for any socket past the device.
    void BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long start) override;
    bool BadBlocksReadNotify() override;

protected:
    Block0SkipScheme(bool block0_bad_ok, BB_SCHEME_CTOR_PARAMS);

private:
    const bool m_block0_bad_ok;
};
