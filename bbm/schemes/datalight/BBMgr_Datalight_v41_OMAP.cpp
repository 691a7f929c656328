// "FlashFX Pro 4.1 with OMAP" (212): the FlashFX Pro 3.0 block map of 76
// (BBMgr_Datalight_v3.h), with spare byte 3 of page 0 of each map block
// 0x00, and the device's on-chip ECC off for the blocks below "OMAP ECC
// Block Cnt" (default 4) and on from there. "ECC store from" (default 2) is
// the position reported for the target's ECC.
#include <algorithm>

#include "bbm/schemes/datalight/BBMgr_Datalight_v3.h"
#include "include/Kernel.h"

class BBMgrDatalight_v41_OMAP : public BBMgrDatalight_v3 {
public:
    BBMgrDatalight_v41_OMAP(BB_SCHEME_CTOR_PARAMS) : BBMgrDatalight_v3(BB_SCHEME_CTOR_ARGS)
    {
        kern::dbg_printf("BBMgrDatalight_v41_OMAP construct\n");
    }
    ~BBMgrDatalight_v41_OMAP() override { kern::dbg_printf("BBMgrDatalight_v41_OMAP Destruct()\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgrDatalight_v41_OMAP>(params);
    }

    void Initialize() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override { return BBMgrDatalight_v3::BadBlocksReadNotify(); }
    int QueryExpOnChipECCState(int blk) override
    {
        return static_cast<uint32_t>(blk) < m_dwOmapEccBlockCnt ? 0 : 15;
    }

    // ---- Members added, in this order ----
    uint16_t m_wEccPos = 2;
    uint32_t m_dwOmapEccBlockCnt = 4;
};

BB_SCHEME_REGISTER("FlashFX Pro 4.1 with OMAP", 212, "..\\BBMgr_Datalight_v41_OMAP",
                   BBMgrDatalight_v41_OMAP::Construct);

void BBMgrDatalight_v41_OMAP::Initialize()
{
    kern::dbg_printf("BBMgrDatalight_v41_OMAP Initialize()\n");
    BBMgrDatalight_v3::Initialize();
    FlashProgAPI* api = m_flash_prog_api_p;
    m_dwOmapEccBlockCnt = 4;
    api->SFValueGet("OMAP ECC Block Cnt", &m_dwOmapEccBlockCnt);
    m_wEccPos = 2;
    uint32_t value = 0;
    if (api->SFValueGet("ECC store from", &value)) {
        const int64_t limit = int64_t{m_spare_sz_bytes} - 3 * int64_t{m_mainarea_sz_bytes / 512};
        if (value < limit)
            m_wEccPos = static_cast<uint16_t>(value);
        else
            PostF("WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n", static_cast<int>(value),
                  static_cast<int>(limit - 1));
    }
    PostF("OMAP ECC result store from #%d byte of spare area, 0 based.\n", m_wEccPos);
}

void BBMgrDatalight_v41_OMAP::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                          unsigned char** data_p, ImagePageInfo& ipi)
{
    BBMgrDatalight_v3::PageDataGet(blk, page, mode, data_p, ipi);
    if (blk < m_dwBMPBlock || page != 0)
        return;
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s) {
        uint8_t* buffer = m_BMPPage_p[s][blk - m_dwBMPBlock];
        data_p[s] = buffer;
        BBMgr_SwapEndian(buffer, 0, nullptr, 0);
        buffer[m_mainarea_sz_bytes + 3] = 0x00;
        BBMgr_SwapEndian(buffer, 0, nullptr, 0);
    }
}
