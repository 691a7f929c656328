// "Harman Multiple Partition V3 Qoros" (unique ID 256): the QMP partition scheme under a
// further ID and name; the object built is a BBMgr_QualcommMPF.
#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER("Harman Multiple Partition V3 Qoros", 256, "..\\BBMgr_HarmanMPF_V3", BBMgr_QualcommMPF::Construct);
