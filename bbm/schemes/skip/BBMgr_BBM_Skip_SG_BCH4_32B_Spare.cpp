// "Skip SG BCH4 32B Spare": "Skip Bad Blocks" under a further ID and name; no code is generated or checked.
#include "bbm/BBMgr_Skip.h"

BB_SCHEME_REGISTER("Skip SG BCH4 32B Spare", 329, "..\\BBMgr_BBM_Skip_SG_BCH4_32B_Spare", BBMgr_Skip::Construct);
