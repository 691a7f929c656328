// "Skip with Atmel BBM Largepage": "Skip Bad Blocks" under a further ID and name.
#include "bbm/BBMgr_Skip.h"

BB_SCHEME_REGISTER("Skip with Atmel BBM Largepage", 181, "..\\BBMgr_Skip_Atmel_Largepage", BBMgr_Skip::Construct);
