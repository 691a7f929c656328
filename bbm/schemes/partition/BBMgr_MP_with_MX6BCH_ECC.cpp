// "MP with MX6 BCH ECC" (unique ID 296): the QMP partition scheme under a
// further ID and name; the object built is a BBMgr_QualcommMPF.
#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER("MP with MX6 BCH ECC", 296, "..\\BBMgr_MP_with_MX6BCH_ECC", BBMgr_QualcommMPF::Construct);
