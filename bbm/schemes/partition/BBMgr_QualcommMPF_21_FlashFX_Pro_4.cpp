// "Qualcomm V2.1 FlashFXPro 4" (279): the partitions of an inner "Qualcomm
// Multiple Partition v2.1" (115) up to the start F of its last partition,
// and from F to the device's end a FlashFX Pro 4.1 volume under an inner 210
// (bbm/schemes/datalight/FlashFx41Composite.h). With a "QMP Data Offset" of
// O blocks the volume's data blocks are addressed O blocks above its map
// blocks, so its last O data blocks are never addressed. The device's
// on-chip ECC stays off.
#include <cstdio>

#include "bbm/schemes/datalight/FlashFx41Composite.h"
#include "include/Kernel.h"

namespace {

extern const FlashFx41Split kSplit;

constexpr unsigned short kLinePartitions = 218;
constexpr unsigned short kLineLastStart = 220;
constexpr unsigned short kLineOffset = 222;

} // namespace

class BBMgr_QualcommMPF_21_FX4 : public FlashFx41Composite {
public:
    BBMgr_QualcommMPF_21_FX4(BB_SCHEME_CTOR_PARAMS) : FlashFx41Composite(BB_SCHEME_CTOR_ARGS, kSplit) {}
    ~BBMgr_QualcommMPF_21_FX4() override { kern::dbg_printf("BBMgr_QualcommMPF_21_FX4: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_QualcommMPF_21_FX4>(params);
    }
    using FlashFx41Composite::Construct;

    void Initialize() override;

    uint32_t m_FXstartBlock = 0; // F
    uint32_t m_data_offset = 0;  // "QMP Data Offset", image words
};

BB_SCHEME_REGISTER("Qualcomm V2.1 FlashFXPro 4", 279, "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4",
                   BBMgr_QualcommMPF_21_FX4::Construct);

namespace {

const FlashFx41Split kSplit = {
    _BBFileName,
    {.unsupported = 166, .no_name = 171, .not_constructed = 179, .page_size = 203, .front_missing = 277,
     .fx41_missing = 287, .page_range = 443, .page_over = 450, .translate = 540},
    115,
    "QualcommMPF V2.1 not contructed",
    false,
    false,
};

} // namespace

void BBMgr_QualcommMPF_21_FX4::Initialize()
{
    kern::dbg_printf("BBMgr_QualcommMPF_21_FX4::Initialize () m_dev_word_size = #%dByte\n",
                     static_cast<int>(m_dev_word_size));
    BadBlockMgr::Initialize();
    FlashProgAPI* api = m_flash_prog_api_p;
    if (m_mainarea_sz_bytes != 2048) {
        api->ExceptionThrow(553, kSplit.lines.page_size, _BBFileName, "Only 2048 page devices supportted by this BBM now");
        return;
    }
    uint32_t partitions = 0;
    if (!SFValueGetPrivate("QMP Max Partitions", &partitions, kLinePartitions, _BBFileName))
        return;
    // As inner 115 refuses it, before a partition -1 is looked up.
    if (partitions == 0) {
        api->ExceptionThrow(553, kLinePartitions, _BBFileName, "Image Error: Number of Partitions set to 0.");
        return;
    }
    char start_name[48];
    std::snprintf(start_name, sizeof start_name, "QMP Partition %u Start", partitions - 1);
    if (!SFValueGetPrivate(start_name, &m_FXstartBlock, kLineLastStart, _BBFileName))
        return;
    if (!SFValueGetPrivate("QMP Data Offset", &m_data_offset, kLineOffset, _BBFileName))
        return;
    const uint64_t block_words = uint64_t{m_pages_per_blk} * (uint64_t{m_mainarea_sz_words} + m_spare_sz_words);
    m_data_offset_blks = block_words ? static_cast<uint32_t>(m_data_offset / block_words) : 0;
    PostF("m_FXstartBlock= #%d \n", static_cast<int>(m_FXstartBlock));
    m_first = m_FXstartBlock;
    m_volume_end = m_dev_blocks;
    InnerSchemesSetUp(start_name);
}
