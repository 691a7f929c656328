// "BBM ICERA 4bit ECC" (unique ID 240): the header-copy layout of
// IceraHeaderScheme with the 8-byte BCH code per fragment (the last
// fragment 520 bytes), and header bytes 56-59 holding where the fourth boot
// code copy ends on the socket's device; the table check recomputes the
// whole spare area.
#include "bbm/schemes/partition_bbt/IceraHeaderScheme.h"

class BBMgr_ICERA_4bitECC : public IceraHeaderScheme {
public:
    BBMgr_ICERA_4bitECC(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_ICERA_4bitECC>(params); }
};

BB_SCHEME_REGISTER("BBM ICERA 4bit ECC", 240, "..\\BBMgr_ICERA_4bitECC", BBMgr_ICERA_4bitECC::Construct);

namespace {
const IceraHeaderScheme::Variant kVariant{"BBMgr_ICERA_4bitECC", _BBFileName, true};
} // namespace

BBMgr_ICERA_4bitECC::BBMgr_ICERA_4bitECC(BB_SCHEME_CTOR_PARAMS) : IceraHeaderScheme(BB_SCHEME_CTOR_ARGS, kVariant) {}
