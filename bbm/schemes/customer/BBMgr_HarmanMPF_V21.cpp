// "Harman Multiple Partition V2.1" (unique ID 167): the QMP partition scheme under a
// further ID and name; the object built is a BBMgr_QualcommMPF.
#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER("Harman Multiple Partition V2.1", 167, "..\\BBMgr_HarmanMPF_V21", BBMgr_QualcommMPF::Construct);
