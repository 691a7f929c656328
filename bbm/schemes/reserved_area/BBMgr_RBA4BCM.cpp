// "BCM Rererved Style" (unique ID 193): a reserved area of 32 blocks per
// 1,024 at the device's end, a map area of 32 blocks below it (16 above
// 2,048-byte pages), and the user area from block 0. A bad user block up to
// the map area's first block is replaced from the device's last block
// downward (never by the reserved area's first block); the socket's
// RbaLgeBmpPage (big-endian, main area then the spare area with the GF(2^13)
// t = 4 BCH parity of each sector) goes into page 0 of two map blocks: the
// lowest good block from the map area's start, and the highest good block
// from its end. The map blocks' other pages keep the image's data.
//
// The user blocks inside the map area have no replacement: on a socket where
// such a block is bad, or taken for a map, its data is not written there
// (nor blank-checked).
#include <algorithm>

#include "bbm/codes/SectorSpareBch.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "bbm/schemes/reserved_area/RbaLgeScheme.h"
#include "include/Kernel.h"

class BBMgrRBA4BCM : public RbaLgeScheme {
public:
    BBMgrRBA4BCM(BB_SCHEME_CTOR_PARAMS);
    ~BBMgrRBA4BCM() override { kern::dbg_printf("BBMgrRBA4BCM: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgrRBA4BCM>(params); }

    void Initialize() override;
    uint32_t NumBlocksProgGet() override { return m_dwNumBlocksProg + 2; }
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;
    // The blank check asks per block which sockets hold it (not those on
    // which a block of the map area has no physical block).
    int BBMDisturbBlankCheck() override { return 1; }

    // True when the host declined a socket's failure.
    bool MapBlocks();
    void BMPBufferGenerate();

private:
    // Places socket s's two map blocks; true when the host declined its
    // failure.
    bool MapBlocksPlace(int s);
};

BB_SCHEME_REGISTER("BCM Rererved Style", 193, "..\\BBMgr_RBA4BCM.cpp", BBMgrRBA4BCM::Construct);

namespace {

constexpr uint32_t kSignature = 0x8192A5A7;
constexpr uint32_t kRbaBlocksPer1024 = 32;
constexpr uint32_t kMapAreaBlocks = 32;
constexpr uint32_t kMapAreaBlocksLargePage = 16;
constexpr uint32_t kLargePageBytes = 2048;

} // namespace

BBMgrRBA4BCM::BBMgrRBA4BCM(BB_SCHEME_CTOR_PARAMS) : RbaLgeScheme(BB_SCHEME_CTOR_ARGS, _BBFileName) {}

void BBMgrRBA4BCM::Initialize()
{
    m_usRBAStart = m_dev_blocks - kRbaBlocksPer1024 * (m_dev_blocks / 1024);
    const uint32_t map_area = m_mainarea_sz_bytes <= kLargePageBytes ? kMapAreaBlocks : kMapAreaBlocksLargePage;
    m_dwUBAStartNo = 0;
    m_dwNumBlocksProg = m_usRBAStart;
    PostF("Device Total Blocks=%d, Reserved Area Blocks", static_cast<int>(m_dev_blocks));
    PostF("User Block Start=%d", 0);
    if (!LayoutCheck({283, 286, 289, 293}))
        return;
    // The map area lies below the reserved area, above block 0.
    if (m_usRBAStart <= map_area) {
        RaiseF(553, __LINE__, _BBFileName, "Bad block table area of %u blocks below block %u exceeds device size.",
               map_area, m_usRBAStart);
        return;
    }
    m_dwBBTBlock = m_usRBAStart - map_area;
    m_dwBBTDupBlock = m_usRBAStart - 1;
    const uint32_t slots = m_mainarea_sz_bytes > RbaLgeBmpPage::kHeaderBytes
                               ? (m_mainarea_sz_bytes - RbaLgeBmpPage::kHeaderBytes) / RbaLgeBmpPage::kSlotBytes
                               : 0;
    if (slots == 0) {
        RaiseF(553, __LINE__, _BBFileName, "Main area of %u bytes holds no bad block map", m_mainarea_sz_bytes);
        return;
    }
    BaseInitialize(std::min<uint64_t>(m_dwRBABlkAmount, slots - 1));
    if (!BuffersAllocate(0x00))
        return;

    FlashProgAPI* api = m_flash_prog_api_p;
    api->SectorSelSet(1, m_dwBBTBlock, 1);
    api->SectorSelSet(1, m_dwBBTDupBlock, 1);
    api->SectorSelCommit(0, 0, 0);
    ProgramSelect(m_usRBAStart, m_dev_blocks, false);
    api->SectorSelCommit(0, 0, 0);
}

void BBMgrRBA4BCM::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                               ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    if ((blk != m_dwBBTBlock && blk != m_dwBBTDupBlock) || page != 0) {
        SocketBlockMaps::LeaveOutUnmapped(m_dwBlockMap, m_dev_blocks, blk, mode, data_p);
        return;
    }
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s)
        data_p[s] = m_PageBuf_p[s];
}

bool BBMgrRBA4BCM::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    const bool declined = MapBlocks();
    BMPBufferGenerate();
    return declined;
}

bool BBMgrRBA4BCM::MapBlocks()
{
    bool declined = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        declined |= ReplaceAndHead(s, kSignature,
                                   {.top = m_dev_blocks - 1u,
                                    .lowest = uint64_t{m_usRBAStart} + 1,
                                    .replace_below = uint64_t{m_dwBBTBlock} + 1,
                                    .count_below = 0,
                                    .count_replacements = true});
        MapUserBlocks(s, 0, uint64_t{m_dwBBTBlock} + 1);
        const int skt = static_cast<int>(SocketNumChange(s + 1));
        for (uint32_t v = m_dwBBTBlock + 1; v < m_dwBBTDupBlock; ++v)
            if (Listed(s, v))
                PostF("Block %d in the bad block table area is bad on DUT%d: its data is not written there \n",
                      static_cast<int>(v), skt);
        declined |= MapBlocksPlace(s);
    }
    return declined;
}

bool BBMgrRBA4BCM::MapBlocksPlace(int s)
{
    const int skt = static_cast<int>(SocketNumChange(s + 1));
    uint32_t* map = m_dwBlockMap[s];
    auto crowded = [&] {
        return SocketChecks::Reject(*this, s, "Not enough blocks for bad block table area %d on DUT%d \n",
                                    static_cast<int>(m_dwBBTBlock), skt);
    };
    uint64_t first = m_dwBBTBlock;
    while (first <= m_dwBBTDupBlock && Listed(s, first))
        ++first;
    if (first > m_dwBBTDupBlock) {
        map[m_dwBBTBlock] = map[m_dwBBTDupBlock] = kNoBlock;
        return crowded();
    }
    // The second goes down from the area's last block while it is bad; it
    // stops at the first at the latest, which is good.
    uint64_t second = m_dwBBTDupBlock;
    while (Listed(s, second))
        --second;
    const bool declined = second <= first ? crowded() : false;
    // A user block of the map area taken for a map keeps no data there.
    for (const uint64_t b : {first, second}) {
        if (b != m_dwBBTBlock && b != m_dwBBTDupBlock && map[b] != kNoBlock) {
            map[b] = kNoBlock;
            PostF("Block %d holds the bad block table on DUT%d: the data of logical block %d is not written there \n",
                  static_cast<int>(b), skt, static_cast<int>(b));
        }
    }
    map[m_dwBBTBlock] = static_cast<uint32_t>(first);
    map[m_dwBBTDupBlock] = static_cast<uint32_t>(second);
    return declined;
}

void BBMgrRBA4BCM::BMPBufferGenerate()
{
    for (int s = 0; s < kMaxSockets; ++s)
        MapPageMainSpare(s, m_dwBBTBlock, SectorBchGf13T4);
}
