// "TI X-Loader and FFX3.0" (141): leading blocks, two boot images each
// followed by padding blocks, and a FlashFX Pro 3.0 file-system partition
// from the FS start to the device's end, all placed by special features:
//
//   0 .. image-1 start - 1           leading blocks, bad ones skipped from 0 up
//   image-1 start .. image-2 start - 1   image 1, then padding that absorbs its
//                                    bad blocks (left out of the job)
//   image-2 start .. FS start - 1    image 2, then padding, likewise
//   FS start ..                      the FlashFX partition: the block map of
//                                    DatalightV3Scheme.h, R the job's maximum
//                                    of bad blocks, built by the earlier map
//                                    algorithm; its header fields and
//                                    replacement entries count blocks of the
//                                    partition
//
// A socket whose bad blocks do not fit a padding, or that push a range into
// the next one, is rejected.
#include <algorithm>
#include <cstring>
#include <new>

#include "bbm/schemes/datalight/DatalightV3Scheme.h"
#include "include/Kernel.h"

namespace {

extern const DatalightV3Style kStyle;

constexpr unsigned short kLineOrder = 277;
constexpr unsigned short kLineSizes = 280;
constexpr unsigned short kLineMaps = 292;
constexpr unsigned short kLineFsStart = 355;
constexpr uint32_t kUnmapped = 0xFFFFFFFFu;

} // namespace

class BBMgr_TI_XL_FFX3 : public DatalightV3Scheme {
public:
    BBMgr_TI_XL_FFX3(BB_SCHEME_CTOR_PARAMS) : DatalightV3Scheme(BB_SCHEME_CTOR_ARGS, kStyle) {}
    ~BBMgr_TI_XL_FFX3() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_TI_XL_FFX3>(params); }

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    bool BadBlocksReadNotify() override;
    bool BMPBufferGenerate() override;
    // The per-socket maps below the FS start; true when the host refused
    // the rejection of a socket whose ranges run into each other.
    bool MapBlocks();

    // ---- Members added, in this order ----
    uint32_t* m_dwBlockMap[kMaxSockets] = {};
    uint32_t m_dwImg1PadBlks = 0;
    uint32_t m_dwImg2PadBlks = 0;
    uint32_t m_dwImg1Start = 0;
    uint32_t m_dwImg2Start = 53;
    uint32_t m_dwFsStart = 165;
    uint32_t m_dwImg1Size = 52;
    uint32_t m_dwImg2Size = 56;
    const char* m_pFeatName[5] = {
        "TI Parition: 1st Image Start Block",        "TI Partition: 2nd Image Start Block",
        "TI Partition: FS Image Start Block",        "TI Partition: 1st Image Code Size (blocks)",
        "TI Partition: 2nd Image Code Size (blocks)",
    };

private:
    static uint32_t PartitionEntry(DatalightV3Scheme& scheme, uint32_t bad_block);
};

BB_SCHEME_REGISTER("TI X-Loader and FFX3.0", 141, "..\\BBMgr_TI_XL_FFX3", BBMgr_TI_XL_FFX3::Construct);

namespace {

const DatalightV3Style kStyle = {
    _BBFileName,
    {.image_exceed = 343, .uba_start = 346, .rba_exceed = 349, .uba_in_rba = 352, .mark_8bit = 0, .mark_width = 0,
     .bmp_assert = 1113, .parity32 = 1250, .parity16 = 1293, .scratch = 760, .too_many = 0, .buffers = 335,
     .reserved = 338, .short_image = 353},
    false,
    false,
};

} // namespace

BBMgr_TI_XL_FFX3::~BBMgr_TI_XL_FFX3()
{
    kern::dbg_printf("BBMgr_TI_XL_FFX3: dtor\n");
    for (uint32_t*& map : m_dwBlockMap) {
        if (map)
            m_flash_prog_api_p->MemFree(map);
        map = nullptr;
    }
}

void BBMgr_TI_XL_FFX3::Initialize()
{
    BadBlockMgr::Initialize();
    FlashProgAPI* api = m_flash_prog_api_p;
    uint32_t* settings[5] = {&m_dwImg1Start, &m_dwImg2Start, &m_dwFsStart, &m_dwImg1Size, &m_dwImg2Size};
    const uint32_t defaults[5] = {0, 53, 165, 52, 56};
    for (int i = 0; i < 5; ++i) {
        *settings[i] = defaults[i];
        api->SFValueGet(m_pFeatName[i], settings[i]);
    }
    PostF("1st ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_dwImg1Start), static_cast<int>(m_dwImg1Size));
    PostF("2nd ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_dwImg2Start), static_cast<int>(m_dwImg2Size));
    PostF("FFX ptn, start at blk #%d\n", static_cast<int>(m_dwFsStart));
    if (!(m_dwImg1Start < m_dwImg2Start && m_dwImg2Start < m_dwFsStart)) {
        api->ExceptionThrow(553, kLineOrder, _BBFileName, "Image 1 followed by 2 then File System");
        return;
    }
    // Each image must fit the room up to the next start, and the file
    // system must lie on the device.
    if (uint64_t{m_dwImg1Start} + m_dwImg1Size > m_dwImg2Start) {
        RaiseF(553, kLineSizes, _BBFileName, "the value of '%s' is over range!", m_pFeatName[3]);
        return;
    }
    if (uint64_t{m_dwImg2Start} + m_dwImg2Size > m_dwFsStart) {
        RaiseF(553, kLineSizes, _BBFileName, "the value of '%s' is over range!", m_pFeatName[4]);
        return;
    }
    if (m_dwFsStart >= m_dev_blocks) {
        RaiseF(553, kLineSizes, _BBFileName, "the value of '%s' is over range!", m_pFeatName[2]);
        return;
    }
    m_dwImg1PadBlks = m_dwImg2Start - m_dwImg1Start - m_dwImg1Size;
    m_dwImg2PadBlks = m_dwFsStart - m_dwImg2Start - m_dwImg2Size;

    for (uint32_t*& map : m_dwBlockMap) {
        if (map)
            continue;
        map = static_cast<uint32_t*>(api->MemAlloc(m_dev_blocks * 4));
        if (!map) {
            api->ExceptionThrow(553, kLineMaps, _BBFileName, "No Enough memory allocated\n");
            return;
        }
        std::fill_n(map, m_dev_blocks, kUnmapped);
    }
    for (uint32_t b = m_dwImg1Start + m_dwImg1Size; b < m_dwImg2Start; ++b)
        api->SectorSelSet(1, b, 0);
    for (uint32_t b = m_dwImg2Start + m_dwImg2Size; b < m_dwFsStart; ++b)
        api->SectorSelSet(1, b, 0);

    std::fill_n(m_bad_blk_listed, kMaxSockets, 0u);
    ReservedSizeCheck();
    PageBuffersAllocate();
    AreaSplit();
    // The map blocks belong to the file system: below its start the block
    // map, not the FlashFX translation, would answer for them.
    if (m_dwFsStart > m_dwBMPBlock) {
        RaiseF(553, kLineFsStart, _BBFileName, "the value of '%s' is over range!", m_pFeatName[2]);
        return;
    }
}

void BBMgr_TI_XL_FFX3::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    if (blk >= m_dwFsStart) {
        DatalightV3Scheme::BlockNumTranslate(blk, phys);
        return;
    }
    for (int s = 0; s < kMaxSockets; ++s) {
        const uint32_t* map = m_dwBlockMap[s];
        phys[s] = map[blk] != kUnmapped ? map[blk] : map[m_dwFsStart - 1];
    }
}

bool BBMgr_TI_XL_FFX3::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool refused = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        const uint32_t n = m_bad_blk_listed[s];
        const int socket = static_cast<int>(SocketNumChange(static_cast<unsigned long>(s) + 1));
        m_bSocketReported[s] = false;
        uint32_t c1 = 0, c2 = 0;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t b = m_bad_blk_list_p[s][k].dwBlkNum;
            c1 += b <= m_dwImg2Start;
            c2 += b > m_dwImg2Start && b <= m_dwFsStart;
        }
        if (n > m_blk_bad_max)
            PostF("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", static_cast<int>(n), socket,
                  static_cast<int>(m_blk_bad_max));
        else if (c1 > m_dwImg1PadBlks)
            PostF("There are too many bad blocks in Image 1 on the device need:%d blocks of padding on DUT%d \n",
                  static_cast<int>(c1), socket);
        else if (c2 > m_dwImg2PadBlks)
            PostF("There are too many bad blocks in Image 2 on the device need:%d blocks of padding on DUT%d \n",
                  static_cast<int>(c2), socket);
        else
            continue;
        m_bSocketReported[s] = true;
        refused |= Report(s);
    }
    if (refused)
        return true;
    if (MapBlocks())
        return true;
    return BMPBufferGenerate();
}

bool BBMgr_TI_XL_FFX3::MapBlocks()
{
    struct Range {
        const char* name;
        uint32_t first, blocks, end; // logical first..first + blocks - 1 inside [first, end)
    };
    const Range ranges[3] = {
        {"the leading blocks", 0, m_dwImg1Start, m_dwImg1Start},
        {"Image 1", m_dwImg1Start, m_dwImg1Size, m_dwImg2Start},
        {"Image 2", m_dwImg2Start, m_dwImg2Size, m_dwFsStart},
    };
    bool refused = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        uint32_t* map = m_dwBlockMap[s];
        const Range* overrun = nullptr;
        uint32_t passed = 0;
        for (const Range& r : ranges) {
            uint32_t cursor = r.first, skipped = 0;
            for (uint32_t l = r.first; l < r.first + r.blocks; ++l, ++cursor) {
                while (Listed(s, cursor)) {
                    ++cursor;
                    ++skipped;
                }
                map[l] = cursor;
                if (cursor >= r.end && !overrun) {
                    overrun = &r;
                    passed = skipped;
                }
            }
            for (uint32_t l = r.first + r.blocks; l < r.end; ++l)
                map[l] = 0;
        }
        // Two logical blocks never share one physical block (a socket
        // reported for its padding is out already).
        if (overrun && !m_bSocketReported[s]) {
            PostF("There are too many bad blocks in %s on the device need:%d blocks of padding on DUT%d \n",
                  overrun->name, static_cast<int>(passed),
                  static_cast<int>(SocketNumChange(static_cast<unsigned long>(s) + 1)));
            refused |= Report(s);
        }
    }
    return refused;
}

uint32_t BBMgr_TI_XL_FFX3::PartitionEntry(DatalightV3Scheme& scheme, uint32_t bad_block)
{
    unsigned long entry = bad_block - static_cast<BBMgr_TI_XL_FFX3&>(scheme).m_dwFsStart;
    scheme.InsertParityBit(entry, 1, 31);
    return static_cast<uint32_t>(entry);
}

bool BBMgr_TI_XL_FFX3::BMPBufferGenerate()
{
    uint32_t* map = new (std::nothrow) uint32_t[MapEntries()];
    if (!map) {
        m_flash_prog_api_p->ExceptionThrow(553, kStyle.lines.scratch, _BBFileName, "Malloc is not successful.");
        return true;
    }
    const uint32_t blocks = m_dev_blocks - m_dwFsStart;
    const uint32_t reserved = blocks * 3 / 128;
    const PageFields fields = {blocks - reserved,
                               static_cast<uint16_t>(uint64_t{m_mainarea_sz_words} * m_pages_per_blk % 65536),
                               static_cast<uint16_t>(reserved)};
    bool refused = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        m_bSocketReported[s] = false;
        refused |= EarlierMapWalk(s, map, m_dwFsStart, PartitionEntry, s + 1);
        if (!m_bSocketReported[s])
            SocketChecks(s, s + 1, refused);
        BmpPagesBuild(s, map, fields);
    }
    delete[] map;
    return refused;
}
