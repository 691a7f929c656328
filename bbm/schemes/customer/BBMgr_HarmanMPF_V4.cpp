// "Harman Multiple Partition v4" (unique ID 292): the QMP partition scheme under a
// further ID and name; the object built is a BBMgr_QualcommMPF.
#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER("Harman Multiple Partition v4", 292, "..\\BBMgr_HarmanMPF_V4", BBMgr_QualcommMPF::Construct);
