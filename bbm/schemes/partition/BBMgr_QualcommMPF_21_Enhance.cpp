// "QMP v2.1 Enhance" (unique ID 266): the QMP v2.1 partition scheme under a
// further ID and name; the object built is a BBMgr_QualcommMPF_21.
#include "bbm/schemes/partition/BBMgr_QualcommMPF_21.h"

BB_SCHEME_REGISTER("QMP v2.1 Enhance", 266, "..\\BBMgr_QualcommMPF_21_Enhance", BBMgr_QualcommMPF_21::Construct);
