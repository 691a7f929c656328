// "Skip Bad Blocks within PrivateArea": "Skip Bad Blocks" for large-page
// devices, with the image limited to a private area of the host's number of
// logical blocks.
#include <algorithm>

#include "bbm/schemes/skip/SkipStyleScheme.h"
#include "include/Kernel.h"

class BBMgr_Skip_PRA : public SkipStyleScheme {
public:
    using SkipStyleScheme::SkipStyleScheme;
    ~BBMgr_Skip_PRA() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    uint32_t NumBlocksProgGet() override;

    uint32_t m_dwPrivateAreaBlocks = 33; // logical blocks of the private area
};

BB_SCHEME_REGISTER("Skip Bad Blocks within PrivateArea", 107, "..\\BBMgr_Skip_PrivateArea", BBMgr_Skip_PRA::Construct);

BBMgr_Skip_PRA::~BBMgr_Skip_PRA() { kern::dbg_printf("BBMgr_Skip_PRA: dtor\n"); }

BadBlockMgr* BBMgr_Skip_PRA::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_PRA>(params); }

void BBMgr_Skip_PRA::Initialize()
{
    kern::dbg_printf("BBMgr_Skip_PRA::Initialize ()\n");
    BadBlockMgr::Initialize();
    LargePageRequire(_BBFileName);

    m_dwPrivateAreaBlocks = 33;
    if (!m_flash_prog_api_p->SFValueGet("Blocks of Private Area", &m_dwPrivateAreaBlocks)) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName,
                                           "Missed Special Feature 'Blocks of Private Area'");
        return;
    }
    // Unsigned: a maximum above the device wraps and lets any area pass.
    if (m_dwPrivateAreaBlocks > m_dev_blocks - m_blk_bad_max) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName,
                                           "the value of 'Blocks of Private Area' is over range!");
        return;
    }
    kern::dbg_printf("Blocks of Private Area=#%u\n", m_dwPrivateAreaBlocks);
}

uint32_t BBMgr_Skip_PRA::NumBlocksProgGet() { return std::min(m_img_blocks, m_dwPrivateAreaBlocks); }
