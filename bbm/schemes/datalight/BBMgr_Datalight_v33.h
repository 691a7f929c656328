// "Datalight FlashFX Pro 3.3" (206): the FlashFX Pro 3.3 reserved area and
// header (DatalightV33Scheme.h) with R = 2.34 % of the device ("BB: max
// allowed" below the device replaces it), the header programmed to the
// second good block from the top as the image's last logical block but one.
// It is the base of 208.
#pragma once

#include "bbm/schemes/datalight/DatalightV33Scheme.h"

class BBMgrDatalight_v33 : public DatalightV33Scheme {
public:
    BBMgrDatalight_v33(BB_SCHEME_CTOR_PARAMS);
    ~BBMgrDatalight_v33() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};
