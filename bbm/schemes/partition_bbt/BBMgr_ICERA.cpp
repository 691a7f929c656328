// "BBM ICERA" (unique ID 152): the header-copy layout of IceraHeaderScheme
// with the two-byte fragment code; header bytes 56-59 stay the image's.
#include "bbm/schemes/partition_bbt/IceraHeaderScheme.h"

class BBMgr_ICERA : public IceraHeaderScheme {
public:
    BBMgr_ICERA(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_ICERA>(params); }
};

BB_SCHEME_REGISTER("BBM ICERA", 152, "..\\BBMgr_ICERA", BBMgr_ICERA::Construct);

namespace {
const IceraHeaderScheme::Variant kVariant{"BBMgr_ICERA", _BBFileName, false};
} // namespace

BBMgr_ICERA::BBMgr_ICERA(BB_SCHEME_CTOR_PARAMS) : IceraHeaderScheme(BB_SCHEME_CTOR_ARGS, kVariant) {}
