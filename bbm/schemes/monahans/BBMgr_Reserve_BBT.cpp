// "BBM_Reserve_BBT" (286): "Monahans BBM" (MonahansReservedArea.h) on
// devices whose block 4015 must be good: a socket with it bad is rejected.
#include "bbm/codes/HammingLayouts.h"
#include "bbm/schemes/monahans/MonahansReservedArea.h"
#include "include/Kernel.h"

namespace {

extern const MonahansStyle kStyle;

constexpr uint32_t kRequiredBlock = 4015;

} // namespace

class BBMgr_Reserve_BBT : public MonahansReservedArea {
public:
    BBMgr_Reserve_BBT(BB_SCHEME_CTOR_PARAMS) : MonahansReservedArea(BB_SCHEME_CTOR_ARGS, kStyle, 80) {}
    ~BBMgr_Reserve_BBT() override { kern::dbg_printf("BBMgr_Reserve_BBT: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Reserve_BBT>(params); }

    bool BadBlocksReadNotify() override;

    void ECC_Monahans_6BYTE_2(const unsigned char* data, unsigned char* ecc, uint32_t width)
    {
        ::ECC_Monahans_6BYTE(data, ecc, width);
    }
};

BB_SCHEME_REGISTER("BBM_Reserve_BBT", 286, "..\\BBMgr_Reserve_BBT", BBMgr_Reserve_BBT::Construct);

namespace {

const MonahansStyle kStyle = {
    _BBFileName,
    {.large_page = 169, .feature_missing = 172, .over_range = 174, .table_space = 176, .next_over_range = 179,
     .device_too_large = 170, .memory_list = 212, .memory_page = 217, .memory_scratch = 0, .bus_word = 0,
     .page_range = 456, .translate_range = 583},
    MonahansSpare::Ecc6Byte,
    false,
    false,
};

} // namespace

bool BBMgr_Reserve_BBT::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool refused = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        if (Listed(s, kRequiredBlock)) {
            PostF("Block 4015 is bad on Skt%d \n", static_cast<int>(SocketNumChange(static_cast<unsigned long>(s) + 1)));
            refused |= RejectSocket(s);
        }
    }
    // Every socket gets its table, a rejected one too.
    return TablesBuild() || refused;
}
