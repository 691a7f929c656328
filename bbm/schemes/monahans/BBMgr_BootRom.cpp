// "Boot Rom" (225): the Monahans relocation table (MonahansReservedArea.h)
// over a reserved area of "RBA area: Number of blocks" blocks from "RBA area:
// Start block" (2 % of the device at its end by default), used from its top
// down or, with "Reserved block direction" other than 1, from its first
// block up. The table page always carries the boot ROM's BCH parity over its
// first 2,080 bytes at spare 32 to 61, in reversed order (by pairs on a
// 16-bit bus).
#include "bbm/schemes/monahans/MonahansReservedArea.h"
#include "include/Kernel.h"

namespace {

extern const MonahansStyle kStyle;

void BootRomParity(MonahansReservedArea& scheme, int, uint8_t* page) { MonahansSpare::BootRomBch(scheme, page, false); }

} // namespace

class BBMgr_BootRom : public MonahansReservedArea {
public:
    BBMgr_BootRom(BB_SCHEME_CTOR_PARAMS)
        : MonahansReservedArea(BB_SCHEME_CTOR_ARGS, kStyle, static_cast<uint32_t>(uint64_t{dev_blocks} * 2 / 100))
    {
    }
    ~BBMgr_BootRom() override { kern::dbg_printf("BBMgr_BootRom: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_BootRom>(params); }
};

BB_SCHEME_REGISTER("Boot Rom", 225, "..\\BBMgr_BootRom", BBMgr_BootRom::Construct);

namespace {

const MonahansStyle kStyle = {
    _BBFileName,
    {.large_page = 168, .feature_missing = 170, .over_range = 172, .table_space = 174, .next_over_range = 176,
     .device_too_large = 169, .memory_list = 209, .memory_page = 214, .memory_scratch = 0, .bus_word = 382,
     .page_range = 433, .translate_range = 554},
    BootRomParity,
    true,
    false,
};

} // namespace
