// "Qualcomm MSM6100 style" (unique ID 6): the "Skip Bad Blocks" translation
// under a class of its own. It is the base of the partition schemes of this
// family and of most customer partition families.
//
// A class derived from BBMgr_Qualcomm inherits, unless it overrides them:
//   - BBMgr_Skip's skip translation (both BlockNumTranslate forms; add
//     `using BBMgr_Skip::BlockNumTranslate;` when overriding one of them),
//     NumBlocksProgGet and NumBlocksReadGet (which asks NumBlocksProgGet);
//   - NewImageDataNotify, which does nothing;
//   - every other default of BadBlockMgr.
// Its constructor takes the fourteen BadBlockMgr arguments unchanged
// (BB_SCHEME_CTOR_PARAMS / BB_SCHEME_CTOR_ARGS). The destructor prints
// "BBMgr_Qualcomm: dtor\n" after the derived class's own trace.
//
// Partition tables read from special features: PartitionTable.h.
#pragma once

#include "bbm/BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
public:
    BBMgr_Qualcomm(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Qualcomm() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void NewImageDataNotify() override;
};
