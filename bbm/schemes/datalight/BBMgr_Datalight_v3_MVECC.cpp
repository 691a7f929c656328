// "FlashFX Pro 3.0 with MarvelECC" (142): the FlashFX Pro 3.0 block map
// (DatalightV3Scheme.h) built by the earlier map algorithm: a good top
// block just above a bad one is given up for the map pair, replacements
// start right below the pair. Each map page carries the 6-byte code of each
// 512-byte piece at spare 40 + 6p (16-bit bus: bytes 1, 0, 3, 2, 5, 4),
// computed over the page as it stands in its buffer.
#include <new>

#include "bbm/codes/HammingLayouts.h"
#include "bbm/schemes/datalight/DatalightV3Scheme.h"
#include "include/Kernel.h"

namespace {

extern const DatalightV3Style kStyle;

constexpr unsigned short kLineSpareRoom = 262;

} // namespace

class BBMgrDatalight_v3MVECC : public DatalightV3Scheme {
public:
    BBMgrDatalight_v3MVECC(BB_SCHEME_CTOR_PARAMS) : DatalightV3Scheme(BB_SCHEME_CTOR_ARGS, kStyle) {}
    ~BBMgrDatalight_v3MVECC() override { kern::dbg_printf("BBMgrDatalight_v3MVECC: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgrDatalight_v3MVECC>(params); }

    void Initialize() override;
    bool BMPBufferGenerate() override;

    void ECC_Monahans_6BYTE(const unsigned char* data, unsigned char* ecc, unsigned char width)
    {
        ::ECC_Monahans_6BYTE(data, ecc, width);
    }
};

BB_SCHEME_REGISTER("FlashFX Pro 3.0 with MarvelECC", 142, "..\\BBMgr_Datalight_v3_MVECC",
                   BBMgrDatalight_v3MVECC::Construct);

namespace {

const DatalightV3Style kStyle = {
    _BBFileName,
    {.image_exceed = 251, .uba_start = 254, .rba_exceed = 257, .uba_in_rba = 260, .mark_8bit = 305,
     .mark_width = 316, .bmp_assert = 1029, .parity32 = 1147, .parity16 = 1190, .scratch = 560, .too_many = 0,
     .buffers = 240, .reserved = 246, .short_image = 263},
    true,
    true,
};

} // namespace

void BBMgrDatalight_v3MVECC::Initialize()
{
    // The codes of every piece must fit the spare area.
    const uint64_t needed = 40 + 6 * uint64_t{m_mainarea_sz_bytes / 512};
    if (m_spare_sz_bytes < needed) {
        RaiseF(553, kLineSpareRoom, _BBFileName,
               "Spare area of %u bytes cannot hold the ECC of the block map page (%u bytes)", m_spare_sz_bytes,
               static_cast<unsigned>(needed));
        return;
    }
    DatalightV3Scheme::Initialize();
}

bool BBMgrDatalight_v3MVECC::BMPBufferGenerate()
{
    uint32_t* map = new (std::nothrow) uint32_t[MapEntries()];
    if (!map) {
        m_flash_prog_api_p->ExceptionThrow(553, kStyle.lines.scratch, _BBFileName, "Malloc is not successful.");
        return true;
    }
    bool refused = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        m_bSocketReported[s] = false;
        refused |= EarlierMapWalk(s, map, 0, DefaultEntry, s + 1);
        if (!m_bSocketReported[s])
            SocketChecks(s, s + 1, refused);
        BmpPagesBuild(s, map, DefaultFields());
        for (uint8_t* page : m_BMPPage_p[s]) {
            for (uint32_t p = 0; p < m_mainarea_sz_bytes / 512; ++p) {
                uint8_t e[6];
                ECC_Monahans_6BYTE(page + 512 * p, e, static_cast<unsigned char>(m_dev_word_size));
                uint8_t* at = page + m_mainarea_sz_bytes + 40 + 6 * p;
                for (int j = 0; j < 6; ++j)
                    at[j] = e[m_dev_word_size == 2 ? j ^ 1 : j];
            }
        }
    }
    delete[] map;
    return refused;
}
