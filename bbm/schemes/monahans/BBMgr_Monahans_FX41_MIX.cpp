// "Monahans_FX41_MIX" (236): the device's first M blocks ("MONFX41_MIX:
// Monahans blocks", 6) under an inner "Monahans BBM" (108), whose reserved
// area is the device's last R blocks ("MON: Number of Reserved blocks", M - 1
// when missing; inner 108 requires it too); the blocks between them a
// FlashFX Pro 4.1 volume under an inner 210 (FlashFx41Composite.h). Inner
// 108 learns of every bad block of the device and counts them all against
// R. The Monahans blocks are programmed with the device's on-chip ECC off,
// the volume with it on.
#include "bbm/schemes/datalight/FlashFx41Composite.h"
#include "include/Kernel.h"

namespace {

extern const FlashFx41Split kSplit;

constexpr unsigned short kLineNoMonahansBlocks = 188;

} // namespace

class BBMgr_Monahans_FX41_MIX : public FlashFx41Composite {
public:
    BBMgr_Monahans_FX41_MIX(BB_SCHEME_CTOR_PARAMS) : FlashFx41Composite(BB_SCHEME_CTOR_ARGS, kSplit) {}
    ~BBMgr_Monahans_FX41_MIX() override { kern::dbg_printf("BBMgr_Monahans_FX41_MIX: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Monahans_FX41_MIX>(params); }
    using FlashFx41Composite::Construct;

    void Initialize() override;

    uint32_t m_monahans_blocks = 6; // M
    uint32_t m_reserved_blocks = 5; // R
};

BB_SCHEME_REGISTER("Monahans_FX41_MIX", 236, "..\\BBMgr_Monahans_FX41_MIX", BBMgr_Monahans_FX41_MIX::Construct);

namespace {

const FlashFx41Split kSplit = {
    _BBFileName,
    {.unsupported = 148, .no_name = 153, .not_constructed = 161, .page_size = 185, .front_missing = 246,
     .fx41_missing = 256, .page_range = 398, .page_over = 423, .translate = 486},
    108,
    "Monahans not contructed",
    true,
    true,
};

} // namespace

void BBMgr_Monahans_FX41_MIX::Initialize()
{
    BadBlockMgr::Initialize();
    FlashProgAPI* api = m_flash_prog_api_p;
    if (m_mainarea_sz_bytes != 2048) {
        api->ExceptionThrow(553, kSplit.lines.page_size, _BBFileName, "Only 2048 page devices supportted by this BBM now");
        return;
    }
    m_monahans_blocks = 6;
    api->SFValueGet("MONFX41_MIX: Monahans blocks", &m_monahans_blocks);
    m_reserved_blocks = m_monahans_blocks - 1;
    api->SFValueGet("MON: Number of Reserved blocks", &m_reserved_blocks);
    PostF("Monahans Managed Area takes #%d blocks(in the front of the chip) and reserved #%d blocks for BB(at the end "
          "of the chip)\n",
          static_cast<int>(m_monahans_blocks), static_cast<int>(m_reserved_blocks));
    // Block 0 carries inner 108's table: it must be a Monahans block.
    if (m_monahans_blocks == 0) {
        api->ExceptionThrow(553, kLineNoMonahansBlocks, _BBFileName,
                            "the value of 'MONFX41_MIX: Monahans blocks' is over range!");
        return;
    }
    m_first = m_monahans_blocks;
    m_volume_end = m_reserved_blocks < m_dev_blocks ? m_dev_blocks - m_reserved_blocks : 0;
    m_data_offset_blks = 0;
    InnerSchemesSetUp("MONFX41_MIX: Monahans blocks");
}
