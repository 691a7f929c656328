// "Monahans with InternalECC V2" (233): the Monahans relocation table
// (MonahansReservedArea.h); the device's on-chip ECC is off for the blocks
// below "OMAP ECC Block Cnt" (default 1) and on from there. The table page
// carries the 6-byte code of 108 when that count is above 0, else the 0xFF
// bytes of 230. The count compares as a signed number.
#include "bbm/codes/HammingLayouts.h"
#include "bbm/schemes/monahans/MonahansReservedArea.h"
#include "include/Kernel.h"

namespace {

extern const MonahansStyle kStyle;

} // namespace

class BBMgr_Monahans_InternalECC_V2 : public MonahansReservedArea {
public:
    BBMgr_Monahans_InternalECC_V2(BB_SCHEME_CTOR_PARAMS) : MonahansReservedArea(BB_SCHEME_CTOR_ARGS, kStyle, 16) {}
    ~BBMgr_Monahans_InternalECC_V2() override { kern::dbg_printf("BBMgr_Monahans_InternalECC_V2: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_Monahans_InternalECC_V2>(params);
    }

    void Initialize() override
    {
        MonahansReservedArea::Initialize();
        m_omap_ecc_blocks = 1;
        m_flash_prog_api_p->SFValueGet("OMAP ECC Block Cnt", &m_omap_ecc_blocks);
    }
    int QueryExpOnChipECCState(int blk) override
    {
        return blk < static_cast<int32_t>(m_omap_ecc_blocks) ? 0 : 15;
    }

    void ECC_Monahans_6BYTE(const unsigned char* data, unsigned char* ecc, uint32_t width)
    {
        ::ECC_Monahans_6BYTE(data, ecc, width);
    }

    static void SpareCode(MonahansReservedArea& scheme, int s, uint8_t* page)
    {
        if (static_cast<int32_t>(static_cast<BBMgr_Monahans_InternalECC_V2&>(scheme).m_omap_ecc_blocks) > 0)
            MonahansSpare::Ecc6Byte(scheme, s, page);
        else
            MonahansSpare::InternalEcc(scheme, s, page);
    }

    uint32_t m_omap_ecc_blocks = 1;
};

BB_SCHEME_REGISTER("Monahans with InternalECC V2", 233, "..\\BBMgr_Monahans_InternalECC_V2",
                   BBMgr_Monahans_InternalECC_V2::Construct);

namespace {

const MonahansStyle kStyle = {
    _BBFileName,
    {.large_page = 179, .feature_missing = 182, .over_range = 184, .table_space = 186, .next_over_range = 189,
     .device_too_large = 180, .memory_list = 221, .memory_page = 226, .memory_scratch = 0, .bus_word = 0,
     .page_range = 432, .translate_range = 579},
    BBMgr_Monahans_InternalECC_V2::SpareCode,
    false,
    false,
};

} // namespace
