// "Datalight FlashFX Tera" (263): the FlashFX Pro 3.3 reserved area and
// header (DatalightV33Scheme.h) with R = 1.95 % of the device, the header
// programmed to the highest good block as the image's last logical block,
// the next good block below it recorded in the header. Its header pages get
// fixed bytes and the software Hamming code of each 512-byte piece from
// spare byte "ECC store from" (required), in the 8-bit order of the spare:
//   512-byte main area    0 to 5   42 64 D9 12 0F FF    11, 12   C2 C2
//   2048-byte main area   0 to 5   FF 0F 42 64 D9 12    44, 45   C2 C2
// the codes written after them.
#include "bbm/schemes/datalight/DatalightCodes.h"
#include "bbm/schemes/datalight/DatalightV33Scheme.h"
#include "include/Kernel.h"

namespace {

extern const DatalightV33Style kStyle;

constexpr unsigned short kLineEccStoreMissing = 428;
constexpr unsigned short kLineEccStoreRange = 430;
constexpr unsigned short kLinePageSize = 1047;

} // namespace

class BBMgr_Datalight_FlashFX_Tera : public DatalightV33Scheme {
public:
    BBMgr_Datalight_FlashFX_Tera(BB_SCHEME_CTOR_PARAMS) : DatalightV33Scheme(BB_SCHEME_CTOR_ARGS, kStyle) {}
    ~BBMgr_Datalight_FlashFX_Tera() override { kern::dbg_printf("BBMgr_Datalight_FlashFX_Tera: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_Datalight_FlashFX_Tera>(params);
    }

    void Initialize() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;

    uint32_t m_ECCStoreFrom_Byte = 0;
};

BB_SCHEME_REGISTER("Datalight FlashFX Tera", 263, "..\\BBMgr_Datalight_FlashFX_Tera",
                   BBMgr_Datalight_FlashFX_Tera::Construct);

namespace {

const DatalightV33Style kStyle = {_BBFileName, 20, 1, true, 451, 848};

} // namespace

void BBMgr_Datalight_FlashFX_Tera::Initialize()
{
    ReserveRead();
    if (!m_flash_prog_api_p->SFValueGet("ECC store from", &m_ECCStoreFrom_Byte)) {
        m_flash_prog_api_p->ExceptionThrow(545, kLineEccStoreMissing, _BBFileName,
                                           "<<ECC store from>> missed, check Database !!!");
        return;
    }
    // The codes must lie inside the spare area.
    if (uint64_t{m_ECCStoreFrom_Byte} + 3 * uint64_t{m_mainarea_sz_bytes / 512} > m_spare_sz_bytes) {
        m_flash_prog_api_p->ExceptionThrow(553, kLineEccStoreRange, _BBFileName,
                                           "the value of 'ECC store from' is over range!");
        return;
    }
    kern::dbg_printf("m_ECCStoreFrom_Byte = %x\n", m_ECCStoreFrom_Byte);
    SetUp();
}

void BBMgr_Datalight_FlashFX_Tera::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                               unsigned char** data_p, ImagePageInfo& ipi)
{
    DatalightV33Scheme::PageDataGet(blk, page, mode, data_p, ipi);
    if (!HeaderPage(blk, page))
        return;
    static const uint8_t kSmall[6] = {0x42, 0x64, 0xD9, 0x12, 0x0F, 0xFF};
    static const uint8_t kLarge[6] = {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12};
    static const uint8_t kMark[2] = {0xC2, 0xC2};
    for (int s = 0; s < kMaxSockets; ++s) {
        uint8_t* buffer = data_p[s];
        BBMgr_SwapEndian(buffer, 0, nullptr, 0);
        if (m_mainarea_sz_bytes == 512) {
            SparePut(buffer, 0, kSmall, 6);
            SparePut(buffer, 11, kMark, 2);
        } else if (m_mainarea_sz_bytes == 2048) {
            SparePut(buffer, 0, kLarge, 6);
            SparePut(buffer, 44, kMark, 2);
        } else {
            m_flash_prog_api_p->ExceptionThrow(545, kLinePageSize, _BBFileName, nullptr);
            return;
        }
        SwEccWrite(buffer, m_ECCStoreFrom_Byte, false, 0);
        BBMgr_SwapEndian(buffer, 0, nullptr, 0);
    }
}
