// "Qualcomm Multiple Partition v2.1" (unique ID 115; its constructor is also
// registered as "QMP v2.1 Enhance", 266, and "QMP with Partial OOB Region",
// 293): the QMP v2.1 partition engine (QmpV21PartitionEngine.h) with the
// source name "..\\BBMgr_QualcommMPF_21" and the socket label "DUT".
//
// Composite schemes build it through the registry (GetBBSchemeCallBack(115),
// BBSchemeGetName, BBSchemeContruct) from a record of their own and drive it
// through the scheme interface.
#pragma once

#include "bbm/schemes/partition/QmpV21PartitionEngine.h"

class BBMgr_QualcommMPF_21 : public QmpV21PartitionEngine {
public:
    BBMgr_QualcommMPF_21(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_QualcommMPF_21() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};
