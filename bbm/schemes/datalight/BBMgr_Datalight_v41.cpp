// "Datalight FlashFX Pro 4.1" (210): the FlashFX Pro 3.0 block map of 76
// (BBMgr_Datalight_v3.h), with page 0 of each map block finished as it is
// handed out: the block-status byte 0x0F at spare byte "Block Status
// Position" (default "ECC2 store from" - 1, or 3 with "Hardware ECC" 1), and
// two copies of the 3-byte header record of each 512-byte piece
// (DclEccGenerate) from spare bytes "ECC1 store from" (12) and "ECC2 store
// from" (8), as many as fit between the two. "FlashFX: Header ECC" 0 leaves
// the page as 76 has it. The status byte counts buffer bytes; the records
// count spare bytes of the 8-bit order (on a 16-bit bus the page's pairs are
// exchanged around them). It is the inner scheme of the composites 236 and
// 279.
#include <algorithm>
#include <cstdlib>

#include "bbm/schemes/datalight/BBMgr_Datalight_v3.h"
#include "bbm/schemes/datalight/DatalightCodes.h"
#include "frame/LM_Phapi.h"
#include "include/Kernel.h"

class BBMgrDatalight_v41 : public BBMgrDatalight_v3 {
public:
    BBMgrDatalight_v41(BB_SCHEME_CTOR_PARAMS) : BBMgrDatalight_v3(BB_SCHEME_CTOR_ARGS)
    {
        kern::dbg_printf("BBMgrDatalight_v41 construct\n");
    }
    ~BBMgrDatalight_v41() override { kern::dbg_printf("BBMgrDatalight_v41 Destruct()\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgrDatalight_v41>(params); }

    void Initialize() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override { return BBMgrDatalight_v3::BadBlocksReadNotify(); }

    // ---- Members added, in this order ----
    uint16_t m_wEcc1Pos = 12;
    uint16_t m_wEcc2Pos = 8;
    uint16_t m_wBlockStatusPos = 7;
    uint8_t m_bHwEcc = 0;
    uint8_t m_bHeaderEcc = 1;

private:
    void PageFinish(uint8_t* page);
};

BB_SCHEME_REGISTER("Datalight FlashFX Pro 4.1", 210, "..\\BBMgr_Datalight_v41", BBMgrDatalight_v41::Construct);

namespace {

constexpr unsigned short kLineBmpCopy = 355;

} // namespace

void BBMgrDatalight_v41::Initialize()
{
    kern::dbg_printf("BBMgrDatalight_v41 Initialize()\n");
    BBMgrDatalight_v3::Initialize();
    FlashProgAPI* api = m_flash_prog_api_p;
    const uint32_t spare = m_spare_sz_bytes;
    uint32_t value = 0;
    m_wEcc1Pos = 12;
    m_wEcc2Pos = 8;
    if (api->SFValueGet("ECC1 store from", &value) && uint64_t{value} + 3 <= spare)
        m_wEcc1Pos = static_cast<uint16_t>(value);
    if (api->SFValueGet("ECC2 store from", &value) && uint64_t{value} + 3 <= spare)
        m_wEcc2Pos = static_cast<uint16_t>(value);
    m_wBlockStatusPos = static_cast<uint16_t>(m_wEcc2Pos - 1);
    if (api->SFValueGet("Hardware ECC", &value) && value == 1) {
        m_bHwEcc = 1;
        m_wBlockStatusPos = 3;
    }
    if (api->SFValueGet("Block Status Position", &value))
        m_wBlockStatusPos = static_cast<uint16_t>(value);
    if (m_bHwEcc)
        api->EvtLogPost("HW ECC will be used for the header.");
    else
        PostF("Two copies of ECC result stored from #%d and #%d of spare area, 0 based.", m_wEcc1Pos, m_wEcc2Pos);
    if (m_wBlockStatusPos < spare)
        PostF("Block Status is stored at #%dth byte of spare area, 0 based. will be updated", m_wBlockStatusPos);
    if (api->SFValueGet("FlashFX: Header ECC", &value) && value == 0)
        m_bHeaderEcc = 0;
}

void BBMgrDatalight_v41::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                     unsigned char** data_p, ImagePageInfo& ipi)
{
    BBMgrDatalight_v3::PageDataGet(blk, page, mode, data_p, ipi);
    if (blk < m_dwBMPBlock || page != 0)
        return;
    const unsigned long copy = blk - m_dwBMPBlock;
    if (copy >= 2) {
        ExcErrorMsg(32, kLineBmpCopy, _BBFileName, "assert failed: bmp_copy<2 && bmp_copy>=0");
        return;
    }
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s) {
        data_p[s] = m_BMPPage_p[s][copy];
        if (m_bHeaderEcc)
            PageFinish(data_p[s]);
    }
}

void BBMgrDatalight_v41::PageFinish(uint8_t* page)
{
    const uint32_t spare = m_spare_sz_bytes;
    if (m_wBlockStatusPos < spare)
        page[m_mainarea_sz_bytes + m_wBlockStatusPos] = 0x0F;
    if (m_bHwEcc)
        return;
    BBMgr_SwapEndian(page, 0, nullptr, 0);
    const uint32_t apart = static_cast<uint32_t>(std::abs(int{m_wEcc1Pos} - int{m_wEcc2Pos}));
    for (uint32_t k = 0; k * 512 < m_mainarea_sz_bytes; ++k) {
        if (3 * (k + 1) > apart)
            break;
        uint8_t record[3];
        DclEccRecord(DclEccGenerate(page + 512 * k, 512), record);
        for (uint32_t at : {m_wEcc1Pos + 3 * k, m_wEcc2Pos + 3 * k})
            if (at + 3 <= spare)
                std::copy_n(record, 3, page + m_mainarea_sz_bytes + at);
    }
    BBMgr_SwapEndian(page, 0, nullptr, 0);
}
