// "QMP with Partial OOB Region" (unique ID 293): the QMP v2.1 partition
// scheme under a further ID and name; the object built is a
// BBMgr_QualcommMPF_21.
#include "bbm/schemes/partition/BBMgr_QualcommMPF_21.h"

BB_SCHEME_REGISTER("QMP with Partial OOB Region", 293, "..\\BBMgr_QMP_with_Partial_OOB_Region",
                   BBMgr_QualcommMPF_21::Construct);
