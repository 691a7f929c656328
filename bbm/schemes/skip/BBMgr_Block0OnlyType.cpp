// "Block 0 Only": only block 0 of the host's job takes part; every other
// block is deselected, the last one too: left selected, image block 2047
// would be placed as the skip places it, past the device on any socket with
// a bad block. Blocks are placed as "Skip Bad Blocks" places them; the read,
// which walks the whole device, finds no block for a logical block pushed
// past the device (0xFFFFFFFF) and leaves it out.
#include <algorithm>

#include "bbm/BBMgr_Skip.h"
#include "include/Kernel.h"

class BBMgr_Block0OnlyType : public BBMgr_Skip {
public:
    BBMgr_Block0OnlyType(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS)
    {
        kern::dbg_printf("BBMgr_Block0OnlyType: construct\n");
    }
    ~BBMgr_Block0OnlyType() override { kern::dbg_printf("BBMgr_Block0OnlyType: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Block0OnlyType>(params); }

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long start) override
    {
        SkipWalk(blk, phys, start, 0);
        for (int s = 0; s < kMaxSockets; ++s)
            if (phys[s] >= m_dev_blocks)
                phys[s] = 0xFFFFFFFFul;
    }
    uint32_t NumBlocksProgGet() override { return std::min(m_dev_blocks, m_img_blocks); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
};

BB_SCHEME_REGISTER("Block 0 Only", 209, "..\\BBMgr_Block0Only", BBMgr_Block0OnlyType::Construct);

void BBMgr_Block0OnlyType::Initialize()
{
    BadBlockMgr::Initialize();
    FlashProgAPI* api = m_flash_prog_api_p;
    api->SectorSelSet(1, 0, 1);
    for (uint32_t b = 1; b < m_dev_blocks; ++b)
        api->SectorSelSet(1, b, 0);
    api->SectorSelCommit(0, 0, 0);
}
