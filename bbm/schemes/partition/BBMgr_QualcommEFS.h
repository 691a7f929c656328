// "Qualcomm MSM6100 EFS style" (unique ID 9): the EFS layout
// (EfsPartitionEngine.h) with the padding unmapped, and a socket rejected
// when it lists more bad blocks than allowed, when its FS start block is bad,
// or when the bad blocks up to the FS start outnumber the padding.
// "Qualcomm MSM6280 EFS style" (56) derives from it and changes the checks.
#pragma once

#include "bbm/schemes/partition/EfsPartitionEngine.h"

class BBMgr_QualcommEFS : public EfsPartitionEngine {
public:
    BBMgr_QualcommEFS(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_QualcommEFS() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    bool BadBlocksReadNotify() override;
};
