// "Skip With 3 ByteECC": "Skip Bad Blocks" under a further ID and name; no code is generated or checked.
#include "bbm/BBMgr_Skip.h"

BB_SCHEME_REGISTER("Skip With 3 ByteECC", 278, "..\\BBMgr_Skip_With_3ByteECC", BBMgr_Skip::Construct);
