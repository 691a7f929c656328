// "Harman Multiple Partition v4.1" (unique ID 294): the QMP partition scheme under a
// further ID and name; the object built is a BBMgr_QualcommMPF.
#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER("Harman Multiple Partition v4.1", 294, "..\\BBMgr_HarmanMPF_V41", BBMgr_QualcommMPF::Construct);
