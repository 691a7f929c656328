#include "bbm/schemes/datalight/BBMgr_Datalight_v3.h"

#include <algorithm>
#include <cstring>

#include "include/Kernel.h"

namespace {

extern const DatalightV3Style kStyle;

constexpr uint32_t kFree = 0xFFFFFFFFu;

} // namespace

BB_SCHEME_REGISTER("Datalight FlashFX Pro 3.0", 76, "..\\BBMgr_Datalight_v3", BBMgrDatalight_v3::Construct);

namespace {

const DatalightV3Style kStyle = {
    _BBFileName,
    {.image_exceed = 452, .uba_start = 455, .rba_exceed = 458, .uba_in_rba = 461, .mark_8bit = 506,
     .mark_width = 517, .bmp_assert = 1199, .parity32 = 1317, .parity16 = 1360, .scratch = 712, .too_many = 669,
     .buffers = 440, .reserved = 446, .short_image = 464},
    true,
    true,
};

} // namespace

BBMgrDatalight_v3::BBMgrDatalight_v3(BB_SCHEME_CTOR_PARAMS) : DatalightV3Scheme(BB_SCHEME_CTOR_ARGS, kStyle) {}

BBMgrDatalight_v3::~BBMgrDatalight_v3() { kern::dbg_printf("BBMgrDatalight_v3: dtor\n"); }

BadBlockMgr* BBMgrDatalight_v3::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgrDatalight_v3>(params); }

bool BBMgrDatalight_v3::BMPBufferGenerate()
{
    const uint32_t entries = MapEntries();
    auto* map = static_cast<uint32_t*>(m_flash_prog_api_p->MemAlloc(entries * 4));
    if (!map) {
        m_flash_prog_api_p->ExceptionThrow(553, kStyle.lines.scratch, kStyle.file, "Malloc is not successful.");
        return true;
    }
    bool refused = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        m_bSocketReported[s] = SocketChecks(s, s + 1, refused);
        m_bNoMapPair[s] = false;
        m_dwBMPState[s] = static_cast<uint32_t>(BlockMapGenerate(s, map, true) - 1);
        if (m_bNoMapPair[s] && !m_bSocketReported[s]) {
            PostF("No two adjacent good blocks for the block map in the reserved block array on DUT%d \n", s + 1);
            refused |= Report(s);
        }
        BmpPagesBuild(s, map, DefaultFields());
    }
    m_flash_prog_api_p->MemFree(map);
    return refused;
}

unsigned long BBMgrDatalight_v3::BlockMapGenerate(int s, uint32_t* map, bool fromTop)
{
    const int64_t last = int64_t{m_dev_blocks} - 1;
    const int64_t reserved = m_blk_bad_max;
    const int64_t lowest = int64_t{m_dev_blocks} - reserved;
    std::fill_n(map, MapEntries(), kFree);
    BadBlkTable* list = m_bad_blk_list_p[s];
    const uint32_t n = m_bad_blk_listed[s];
    for (uint32_t j = n; j-- > 0 && list[j].dwBlkNum >= lowest;) {
        map[last - list[j].dwBlkNum] = 0x7FFFFFFEu;
        PostF("RBA area bad blocks - Skt:%X Index:%X", static_cast<unsigned>(s),
              static_cast<unsigned>(last - list[j].dwBlkNum));
    }
    int64_t result = last;
    m_bNoMapPair[s] = true;
    for (int64_t i = 0; i < reserved - 2; ++i) {
        if (map[i] == kFree && map[i + 1] == kFree) {
            map[i] = map[i + 1] = 0x7FFFFFFFu;
            result = last - i;
            m_bNoMapPair[s] = false;
            break;
        }
    }
    // Until it gets its replacement, a bad block stands for itself.
    for (uint32_t j = 0; j < n; ++j)
        list[j].dwAux = list[j].dwBlkNum;
    int64_t c = fromTop ? last : result - 2;
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t b = list[j].dwBlkNum;
        if (b >= lowest)
            continue;
        while (c >= lowest && map[last - c] != kFree)
            --c;
        if (c < lowest) {
            // A socket already reported, or without room for its map, is
            // left out of the job: it gets no replacements past the area.
            if (m_bSocketReported[s] || m_bNoMapPair[s])
                break;
            m_flash_prog_api_p->ExceptionThrow(553, kStyle.lines.too_many, kStyle.file,
                                               "BlockMapGenerate found too many blocks!\n");
            return static_cast<unsigned long>(result);
        }
        list[j].dwAux = static_cast<uint32_t>(c);
        map[last - c] = 0x80000000u + b;
        --c;
    }
    return static_cast<unsigned long>(result);
}
