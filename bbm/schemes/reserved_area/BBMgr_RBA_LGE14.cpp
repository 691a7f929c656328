// "RBALGE14" (unique ID 277): a user area of physical blocks 1 to 959 and a
// reserved area from block 960 to the device's end. Logical block v (1 to
// 959) lies on physical v + 1, or, when that block is bad, on its
// replacement, handed out from the device's last block downward. Block 0
// carries the map: page 0 the socket's RbaLgeBmpPage (little-endian) in
// 528-byte sectors, every other page the same sectors over zero data.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bbm/schemes/partition/SocketChecks.h"
#include "bbm/schemes/reserved_area/RbaLgeScheme.h"
#include "include/Kernel.h"

class BBMgrRBALGE14 : public RbaLgeScheme {
public:
    BBMgrRBALGE14(BB_SCHEME_CTOR_PARAMS);
    ~BBMgrRBALGE14() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgrRBALGE14>(params); }

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override { return m_dwNumBlocksProg + 1; }
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;

    // True when the host declined a socket's failure.
    bool MapBlocks();
    void BMPBufferGenerate();

    // One page for every socket: the sectors over zero data.
    uint8_t* m_PBankpage = nullptr;

private:
    // The 528-byte sectors a page carries.
    uint32_t Sectors() const { return (m_mainarea_sz_bytes + RbaLgeBmpPage::kSectorData - 1) / RbaLgeBmpPage::kSectorData; }
};

BB_SCHEME_REGISTER("RBALGE14", 277, "..\\BBMgr_RBA_LGE14.cpp", BBMgrRBALGE14::Construct);

namespace {

constexpr uint32_t kSignature = 0x8192A5A6;
constexpr uint32_t kRbaStart = 960;
constexpr uint32_t kUserBlocks = 959;

} // namespace

BBMgrRBALGE14::BBMgrRBALGE14(BB_SCHEME_CTOR_PARAMS) : RbaLgeScheme(BB_SCHEME_CTOR_ARGS, _BBFileName) {}

BBMgrRBALGE14::~BBMgrRBALGE14()
{
    kern::dbg_printf("BBMgrRBALGE14: dtor\n");
    if (m_PBankpage)
        m_flash_prog_api_p->MemFree(m_PBankpage);
    m_PBankpage = nullptr;
}

void BBMgrRBALGE14::Initialize()
{
    m_usRBAStart = kRbaStart;
    m_dwUBAStartNo = 1;
    m_dwNumBlocksProg = kUserBlocks;
    m_dwBBTBlock = 0;
    if (!LayoutCheck({343, 346, 349, 352}))
        return;
    PostLayout();
    // The sectors must fit the page, and the map's data parts must hold a
    // slot for every entry a socket's list may hold (m_blk_bad_max + 1).
    const uint64_t page_bytes = uint64_t{m_page_sz_words} * m_dev_word_size;
    if (uint64_t{Sectors()} * RbaLgeBmpPage::kSectorBytes > page_bytes || Sectors() == 0) {
        RaiseF(553, __LINE__, _BBFileName, "Page of %u + %u bytes holds no %u sectors of 528 bytes",
               m_mainarea_sz_bytes, m_spare_sz_bytes, Sectors());
        return;
    }
    const uint64_t slots = (uint64_t{Sectors()} * RbaLgeBmpPage::kSectorData - RbaLgeBmpPage::kHeaderBytes) /
                           RbaLgeBmpPage::kSlotBytes;
    BaseInitialize(std::min<uint64_t>(m_dwRBABlkAmount, slots - 1));
    if (!BuffersAllocate(0x00))
        return;

    if (m_PBankpage == nullptr) {
        m_PBankpage = static_cast<uint8_t*>(m_flash_prog_api_p->MemAlloc(m_dwPageBytes));
        if (m_PBankpage == nullptr) {
            m_flash_prog_api_p->ExceptionThrow(553, 372, _BBFileName, "No enough space for malloc m_PBankpage.");
            return;
        }
        std::memset(m_PBankpage, 0, m_dwPageBytes);
        RbaLgeBmpPage::LayOutSectors528(m_PBankpage, nullptr, 0, Sectors());
    }

    FlashProgAPI* api = m_flash_prog_api_p;
    api->SectorSelSet(1, m_dwBBTBlock, 1);
    api->SectorSelCommit(0, 0, 0);
    ProgramSelect(m_usRBAStart, m_dev_blocks, false);
    api->SectorSelCommit(0, 0, 0);
}

void BBMgrRBALGE14::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    if (blk == 0) {
        for (int s = 0; s < kMaxSockets; ++s)
            phys[s] = 0;
        return;
    }
    BlockMapScheme::BlockNumTranslate(blk, phys);
}

void BBMgrRBALGE14::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    if (blk != m_dwBBTBlock)
        return;
    if (page == 0) {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = m_PageBuf_p[s];
        return;
    }
    mode = DATA_MODE_COMMON;
    for (int s = 0; s < kMaxSockets; ++s)
        data_p[s] = m_PBankpage;
}

bool BBMgrRBALGE14::BadBlocksReadNotify()
{
    // Block 0 is the map's block: MapBlocks rejects it with a line of its own.
    if (BadBlockListsCheck(true))
        return true;
    const bool declined = MapBlocks();
    BMPBufferGenerate();
    return declined;
}

bool BBMgrRBALGE14::MapBlocks()
{
    bool declined = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        const int skt = static_cast<int>(SocketNumChange(s + 1));
        if (Listed(s, 0))
            declined |= SocketChecks::Reject(*this, s, "0 block is bad block on DUT%d \n", skt);
        // The last user block lies on the reserved area's first block, which
        // is never handed out: a socket on which it is bad has no place for
        // that block's data.
        if (Listed(s, m_usRBAStart))
            declined |= SocketChecks::Reject(*this, s, "Block %d for the last user block is bad on DUT%d \n",
                                             static_cast<int>(m_usRBAStart), skt);
        declined |= ReplaceAndHead(s, kSignature,
                                   {.top = m_dev_blocks - 1u,
                                    .lowest = uint64_t{m_usRBAStart} + 1,
                                    .replace_below = m_usRBAStart,
                                    .count_below = m_usRBAStart,
                                    .count_replacements = false});
        MapUserBlocks(s, m_dwUBAStartNo, m_usRBAStart);
        m_dwBlockMap[s][m_dwBBTBlock] = 0;
    }
    return declined;
}

void BBMgrRBALGE14::BMPBufferGenerate()
{
    for (int s = 0; s < kMaxSockets; ++s) {
        // Initialize keeps m_blk_bad_max, and so every list, within the
        // sectors' data parts.
        std::vector<uint8_t> map(RbaLgeBmpPage::Bytes(m_bad_blk_listed[s]));
        RbaLgeBmpPage::Write(map.data(), m_stBadBlkInfo[s], m_bad_blk_list_p[s], m_bad_blk_listed[s], m_usRBAStart,
                             false);
        RbaLgeBmpPage::LayOutSectors528(m_PageBuf_p[s], map.data(), map.size(), Sectors());
    }
}
