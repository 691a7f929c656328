// "Monahans with AtmelECC" (201): the Monahans relocation table
// (MonahansReservedArea.h) with, per 512-byte sector k, two 3-byte Hamming
// codes (ECC_Monahans_2_3BByte) at spare 40 + 6k. On a 16-bit bus they are
// stored by exchanged pairs (e1 e0 e3 e2 e5 e4) unless "ECC Byte Swap
// Enable" is set.
#include "bbm/schemes/monahans/MonahansCodes.h"
#include "bbm/schemes/monahans/MonahansReservedArea.h"
#include "include/Kernel.h"

namespace {

extern const MonahansStyle kStyle;

} // namespace

class BBMgr_Monahans_AtmelECC : public MonahansReservedArea {
public:
    BBMgr_Monahans_AtmelECC(BB_SCHEME_CTOR_PARAMS) : MonahansReservedArea(BB_SCHEME_CTOR_ARGS, kStyle, 16) {}
    ~BBMgr_Monahans_AtmelECC() override { kern::dbg_printf("BBMgr_Monahans_AtmelECC: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Monahans_AtmelECC>(params); }

    void Initialize() override
    {
        MonahansReservedArea::Initialize();
        uint32_t value = 0;
        m_ecc_byte_swap = m_flash_prog_api_p->SFValueGet("ECC Byte Swap Enable", &value) && value != 0;
    }

    static void SpareCode(MonahansReservedArea& scheme, int, uint8_t* page)
    {
        const bool exchange =
            scheme.m_dev_word_size == 2 && !static_cast<BBMgr_Monahans_AtmelECC&>(scheme).m_ecc_byte_swap;
        for (uint32_t k = 0; k < scheme.m_mainarea_sz_bytes / 512; ++k) {
            uint8_t e[6];
            ECC_Monahans_2_3BByte(page + 512 * k, e);
            MonahansSpare::PutSix(scheme, page, k, e, exchange);
        }
    }

    bool m_ecc_byte_swap = false;
};

BB_SCHEME_REGISTER("Monahans with AtmelECC", 201, "..\\BBMgr_Monahans_AtmelECC", BBMgr_Monahans_AtmelECC::Construct);

namespace {

const MonahansStyle kStyle = {
    _BBFileName,
    {.large_page = 170, .feature_missing = 173, .over_range = 175, .table_space = 177, .next_over_range = 180,
     .device_too_large = 171, .memory_list = 219, .memory_page = 224, .memory_scratch = 0, .bus_word = 0,
     .page_range = 430, .translate_range = 566},
    BBMgr_Monahans_AtmelECC::SpareCode,
    false,
    false,
};

} // namespace
