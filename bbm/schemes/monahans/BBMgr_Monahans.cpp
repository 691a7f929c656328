// "Monahans BBM" (108): the Monahans relocation table in block 0's last page
// (MonahansReservedArea.h), with the 6-byte code of each 512-byte sector at
// spare 40 + 6k when "Spare area" is on. It is also the inner scheme of the
// Monahans and FlashFX 4.1 composite (236).
#include "bbm/schemes/monahans/MonahansReservedArea.h"
#include "include/Kernel.h"

namespace {

extern const MonahansStyle kStyle;

} // namespace

class BBMgr_Monahans : public MonahansReservedArea {
public:
    BBMgr_Monahans(BB_SCHEME_CTOR_PARAMS) : MonahansReservedArea(BB_SCHEME_CTOR_ARGS, kStyle, 16) {}
    ~BBMgr_Monahans() override { kern::dbg_printf("BBMgr_Monahans: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Monahans>(params); }
};

BB_SCHEME_REGISTER("Monahans BBM", 108, "..\\BBMgr_Monahans", BBMgr_Monahans::Construct);

namespace {

const MonahansStyle kStyle = {
    _BBFileName,
    {.large_page = 168, .feature_missing = 171, .over_range = 173, .table_space = 175, .next_over_range = 178,
     .device_too_large = 169, .memory_list = 210, .memory_page = 215, .memory_scratch = 0, .bus_word = 0,
     .page_range = 421, .translate_range = 548},
    MonahansSpare::Ecc6Byte,
    false,
    false,
};

} // namespace
