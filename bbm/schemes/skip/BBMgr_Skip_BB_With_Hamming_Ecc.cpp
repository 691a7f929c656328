// "Skip BB With Hamming Ecc": "Skip Bad Blocks" under a further ID and name; no code is generated or checked.
#include "bbm/BBMgr_Skip.h"

BB_SCHEME_REGISTER("Skip BB With Hamming Ecc", 315, "..\\BBMgr_Skip_BB_With_Hamming_Ecc", BBMgr_Skip::Construct);
