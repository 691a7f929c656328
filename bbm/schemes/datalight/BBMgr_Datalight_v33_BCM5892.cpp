// "FlashFX Pro 3.3 with BCM5892" (208): "Datalight FlashFX Pro 3.3"
// (BBMgr_Datalight_v33.h) with its header pages finished for a controller
// that checks a software Hamming code, in the 8-bit order of the spare area:
//   512-byte main area    0 to 4   42 64 D9 12 0F
//   2048-byte main area   1 to 5   0F 42 64 D9 12 (byte 0 the image's)
//   P + 3k                the code of main bytes 512k to 512k + 511
//   P + 3n, P + 3n + 1    the code of the first 8 (32) spare bytes
// with P "ECC store from" (8 on a 512-byte main area, else 32); the rows are
// chosen by the main area alone (this device's 2048 + 128 uses the 2048 row).
#include <cstring>

#include "bbm/schemes/datalight/BBMgr_Datalight_v33.h"
#include "include/Kernel.h"

class BBMgrDatalight_v33_BCM5892 : public BBMgrDatalight_v33 {
public:
    BBMgrDatalight_v33_BCM5892(BB_SCHEME_CTOR_PARAMS) : BBMgrDatalight_v33(BB_SCHEME_CTOR_ARGS)
    {
        kern::dbg_printf("BBMgrDatalight_v33_BCM5892 construct\n");
    }
    ~BBMgrDatalight_v33_BCM5892() override { kern::dbg_printf("BBMgrDatalight_v33_BCM5892 Destruct()\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgrDatalight_v33_BCM5892>(params);
    }

    void Initialize() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override { return BBMgrDatalight_v33::BadBlocksReadNotify(); }

    uint16_t m_ECCStoreFrom_Byte = 32;
};

BB_SCHEME_REGISTER("FlashFX Pro 3.3 with BCM5892", 208, "..\\BBMgr_Datalight_v33_BCM5892",
                   BBMgrDatalight_v33_BCM5892::Construct);

namespace {

constexpr unsigned short kLinePageSize = 553;

} // namespace

void BBMgrDatalight_v33_BCM5892::Initialize()
{
    kern::dbg_printf("BBMgrDatalight_v33_BCM5892 Initialize()\n");
    BBMgrDatalight_v33::Initialize();
    m_ECCStoreFrom_Byte = m_mainarea_sz_bytes == 512 ? 8 : 32;
    uint32_t value = 0;
    if (m_flash_prog_api_p->SFValueGet("ECC store from", &value)) {
        const int64_t limit = int64_t{m_spare_sz_bytes} - 3 * int64_t{m_mainarea_sz_bytes / 512};
        if (value < limit)
            m_ECCStoreFrom_Byte = static_cast<uint16_t>(value);
        else
            PostF("WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n", static_cast<int>(value),
                  static_cast<int>(limit - 1));
    }
    PostF("ECC result store from #%d byte of spare area, 0 based.\n", m_ECCStoreFrom_Byte);
}

void BBMgrDatalight_v33_BCM5892::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                             unsigned char** data_p, ImagePageInfo& ipi)
{
    BBMgrDatalight_v33::PageDataGet(blk, page, mode, data_p, ipi);
    if (!HeaderPage(blk, page))
        return;
    static const uint8_t kSmall[5] = {0x42, 0x64, 0xD9, 0x12, 0x0F};
    static const uint8_t kLarge[5] = {0x0F, 0x42, 0x64, 0xD9, 0x12};
    for (int s = 0; s < kMaxSockets; ++s) {
        uint8_t* buffer = data_p[s];
        BBMgr_SwapEndian(buffer, 0, nullptr, 0);
        if (m_mainarea_sz_bytes == 512) {
            SparePut(buffer, 0, kSmall, 5);
        } else if (m_mainarea_sz_bytes == 2048) {
            SparePut(buffer, 1, kLarge, 5);
        } else {
            m_flash_prog_api_p->ExceptionThrow(553, kLinePageSize, _BBFileName, "Page size note supported yet!\n");
            return;
        }
        SwEccWrite(buffer, m_ECCStoreFrom_Byte, true, m_mainarea_sz_bytes == 512 ? 8 : 32);
        BBMgr_SwapEndian(buffer, 0, nullptr, 0);
    }
}
