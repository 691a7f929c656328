// "Skip Bad Blocks with ECC": "Skip Bad Blocks" under a further ID and name; no code is generated or checked.
#include "bbm/BBMgr_Skip.h"

BB_SCHEME_REGISTER("Skip Bad Blocks with ECC", 299, "..\\BBMgr_SkipWithECC", BBMgr_Skip::Construct);
