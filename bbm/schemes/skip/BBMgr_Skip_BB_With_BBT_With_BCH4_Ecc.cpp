// "Skip BB With BBT With BCH4 Ecc": "Skip Bad Blocks" under a further ID and name; no table or code is generated.
#include "bbm/BBMgr_Skip.h"

BB_SCHEME_REGISTER("Skip BB With BBT With BCH4 Ecc", 322, "..\\BBMgr_Skip_BB_With_BBT_With_BCH4_Ecc",
                   BBMgr_Skip::Construct);
