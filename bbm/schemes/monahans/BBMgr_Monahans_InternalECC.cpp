// "Monahans with InternalECC" (230): the Monahans relocation table
// (MonahansReservedArea.h) programmed with the device's on-chip ECC on for
// every block; with "Spare area" on, the table page's spare bytes 16k + 8 to
// 16k + 15 are 0xFF, where the device keeps its own code.
#include "bbm/schemes/monahans/MonahansReservedArea.h"
#include "include/Kernel.h"

namespace {

extern const MonahansStyle kStyle;

} // namespace

class BBMgr_Monahans_InternalECC : public MonahansReservedArea {
public:
    BBMgr_Monahans_InternalECC(BB_SCHEME_CTOR_PARAMS) : MonahansReservedArea(BB_SCHEME_CTOR_ARGS, kStyle, 16) {}
    ~BBMgr_Monahans_InternalECC() override { kern::dbg_printf("BBMgr_Monahans_InternalECC: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_Monahans_InternalECC>(params);
    }

    int QueryExpOnChipECCState(int) override { return 15; }
};

BB_SCHEME_REGISTER("Monahans with InternalECC", 230, "..\\BBMgr_Monahans_InternalECC",
                   BBMgr_Monahans_InternalECC::Construct);

namespace {

const MonahansStyle kStyle = {
    _BBFileName,
    {.large_page = 169, .feature_missing = 172, .over_range = 174, .table_space = 176, .next_over_range = 179,
     .device_too_large = 170, .memory_list = 211, .memory_page = 216, .memory_scratch = 0, .bus_word = 0,
     .page_range = 422, .translate_range = 556},
    MonahansSpare::InternalEcc,
    false,
    false,
};

} // namespace
