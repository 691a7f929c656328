#include "bbm/schemes/reserved_area/BBMgr_RBA_LGE25.h"

#include <algorithm>
#include <cstring>

#include "bbm/codes/SectorSpareBch.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "include/Kernel.h"

BB_SCHEME_REGISTER("RBALGE25", 275, "..\\BBMgr_RBA_LGE25.cpp", BBMgrRBALGE25::Construct);

namespace {

constexpr uint32_t kSignature = 0x8192A5A7;
// The map-area error is raised from this file by every scheme of the line.
constexpr unsigned short kLineMapArea = 615;

} // namespace

BBMgrRBALGE25::BBMgrRBALGE25(BB_SCHEME_CTOR_PARAMS, const char* file) : RbaLgeScheme(BB_SCHEME_CTOR_ARGS, file) {}

BBMgrRBALGE25::BBMgrRBALGE25(BB_SCHEME_CTOR_PARAMS) : RbaLgeScheme(BB_SCHEME_CTOR_ARGS, _BBFileName) {}

BBMgrRBALGE25::~BBMgrRBALGE25()
{
    kern::dbg_printf("BBMgrRBALGE25: dtor\n");
    if (m_SpareTemplate_p)
        m_flash_prog_api_p->MemFree(m_SpareTemplate_p);
    m_SpareTemplate_p = nullptr;
}

BadBlockMgr* BBMgrRBALGE25::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgrRBALGE25>(params); }

void BBMgrRBALGE25::Initialize() { LayoutInitialize({1984, 1976, 1977, 1976, {306, 309, 312, 315}}); }

void BBMgrRBALGE25::LayoutInitialize(const Constants& c)
{
    m_usRBAStart = c.rba_start;
    m_dwUBAStartNo = 0;
    m_dwNumBlocksProg = c.num_blocks_prog;
    m_dwBBTBlock = c.bbt_block;
    m_dwBBTDupBlock = c.bbt_dup_block;
    if (!LayoutCheck(c.lines))
        return;
    PostLayout();
    // The map lies in the main area: a slot for every entry a list may hold.
    const uint32_t slots = m_mainarea_sz_bytes > RbaLgeBmpPage::kHeaderBytes
                               ? (m_mainarea_sz_bytes - RbaLgeBmpPage::kHeaderBytes) / RbaLgeBmpPage::kSlotBytes
                               : 0;
    if (slots == 0) {
        RaiseF(553, __LINE__, m_map_file, "Main area of %u bytes holds no bad block map", m_mainarea_sz_bytes);
        return;
    }
    BaseInitialize(std::min<uint64_t>(m_dwRBABlkAmount, slots - 1));
    if (!BuffersAllocate(0x00))
        return;
    if (m_SpareTemplate_p == nullptr) {
        m_SpareTemplate_p = static_cast<uint8_t*>(m_flash_prog_api_p->MemAlloc(m_dwPageBytes));
        if (m_SpareTemplate_p == nullptr) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_map_file, "No enough memory m_SpareTemplate_p");
            return;
        }
        std::memset(m_SpareTemplate_p, 0, m_mainarea_sz_bytes);
        std::memset(m_SpareTemplate_p + m_mainarea_sz_bytes, 0xFF, m_dwPageBytes - m_mainarea_sz_bytes);
        SetSpareAreaValues(m_SpareTemplate_p, m_mainarea_sz_bytes, m_SpareTemplate_p + m_mainarea_sz_bytes,
                           m_dwPageBytes - m_mainarea_sz_bytes, SectorBchGf14T4);
    }

    FlashProgAPI* api = m_flash_prog_api_p;
    ProgramSelect(m_dwBBTBlock, m_dev_blocks, false);
    api->SectorSelCommit(0, 0, 0);
    api->SectorSelSet(1, m_dwBBTBlock, 1);
    api->SectorSelSet(1, m_dwBBTDupBlock, 1);
    api->SectorSelCommit(0, 0, 0);
}

void BBMgrRBALGE25::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    if (blk != m_dwBBTBlock && blk != m_dwBBTDupBlock)
        return;
    if (page == 0) {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = m_PageBuf_p[s];
        return;
    }
    mode = DATA_MODE_COMMON;
    for (int s = 0; s < kMaxSockets; ++s)
        data_p[s] = m_SpareTemplate_p;
}

bool BBMgrRBALGE25::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    const bool declined = MapBlocks();
    BMPBufferGenerate();
    return declined;
}

bool BBMgrRBALGE25::MapBlocks()
{
    bool declined = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        const int skt = static_cast<int>(SocketNumChange(s + 1));
        if (Listed(s, 0))
            declined |= SocketChecks::Reject(*this, s, "0 block is bad block on DUT%d \n", skt);
        declined |= ReplaceAndHead(s, kSignature,
                                   {.top = m_dev_blocks - 1u,
                                    .lowest = m_usRBAStart,
                                    .replace_below = m_usRBAStart,
                                    .count_below = m_dwBBTBlock,
                                    .count_replacements = false});
        MapUserBlocks(s, 0, m_usRBAStart);

        // The map blocks: the lowest good block of the map area, and the
        // highest good one above it.
        uint64_t first = m_dwBBTBlock;
        while (first < m_usRBAStart && Listed(s, first))
            ++first;
        uint64_t second = m_usRBAStart;
        while (second > first + 1 && Listed(s, second - 1))
            --second;
        --second;
        if (first >= m_usRBAStart || second <= first) {
            PostF("Not enough good blocks for the bad block map in blocks %d to %d on DUT%d \n",
                  static_cast<int>(m_dwBBTBlock), static_cast<int>(m_usRBAStart) - 1, skt);
            m_flash_prog_api_p->ExceptionThrow(553, kLineMapArea, "..\\BBMgr_RBA_LGE25.cpp", ".");
            return declined;
        }
        m_dwBlockMap[s][m_dwBBTBlock] = static_cast<uint32_t>(first);
        m_dwBlockMap[s][m_dwBBTDupBlock] = static_cast<uint32_t>(second);
    }
    return declined;
}

void BBMgrRBALGE25::BMPBufferGenerate()
{
    for (int s = 0; s < kMaxSockets; ++s)
        MapPageMainSpare(s, m_usRBAStart, SectorBchGf14T4);
}
