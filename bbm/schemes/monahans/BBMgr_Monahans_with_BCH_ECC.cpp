// "Monahans with BCH ECC" (248): the Monahans relocation table
// (MonahansReservedArea.h) with the boot ROM's BCH parity over the table
// page's first 2,080 bytes at spare 32 to 61, in reversed order; on a 16-bit
// bus the parity is computed over a copy of the page with every byte pair
// exchanged and stored by pairs.
#include "bbm/schemes/monahans/MonahansReservedArea.h"
#include "include/Kernel.h"

namespace {

extern const MonahansStyle kStyle;

void BootRomParity(MonahansReservedArea& scheme, int, uint8_t* page) { MonahansSpare::BootRomBch(scheme, page, true); }

} // namespace

class BBMgr_Monahans_with_BCH_ECC : public MonahansReservedArea {
public:
    BBMgr_Monahans_with_BCH_ECC(BB_SCHEME_CTOR_PARAMS) : MonahansReservedArea(BB_SCHEME_CTOR_ARGS, kStyle, 16) {}
    ~BBMgr_Monahans_with_BCH_ECC() override { kern::dbg_printf("BBMgr_Monahans_with_BCH_ECC: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_Monahans_with_BCH_ECC>(params);
    }
};

BB_SCHEME_REGISTER("Monahans with BCH ECC", 248, "..\\BBMgr_Monahans_with_BCH_ECC",
                   BBMgr_Monahans_with_BCH_ECC::Construct);

namespace {

const MonahansStyle kStyle = {
    _BBFileName,
    {.large_page = 183, .feature_missing = 186, .over_range = 188, .table_space = 190, .next_over_range = 193,
     .device_too_large = 184, .memory_list = 225, .memory_page = 230, .memory_scratch = 235, .bus_word = 0,
     .page_range = 436, .translate_range = 568},
    BootRomParity,
    false,
    true,
};

} // namespace
