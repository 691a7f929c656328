// "HYUNDAI" (unique ID 218): the device's last two blocks are table blocks, a
// reserved area of 20 blocks per 1,024 lies below them, the user area from
// block 0. A bad block up to the reserved area's first block is replaced
// from the block below the table blocks downward (never by the reserved
// area's first block). Page 0 of both table blocks carries the socket's
// table:
//   0       81 7E
//   2       the count (candidates passed and replacements), little-endian
//   4 + 4k  the k-th listed block below the table blocks and its
//           replacement, 16 bits each, little-endian; the rest 0xFF
//   spare   0xFF but for bytes 6-8, the complemented three-byte Hamming
//           code of the main area's first 512 bytes
// A table block that is bad on a socket is left out of the job (for every
// socket), unless that socket is rejected.
#include <algorithm>
#include <cstring>

#include "bbm/codes/BBMgr_ECC.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "bbm/schemes/reserved_area/ReservedAreaScheme.h"
#include "bbm/schemes/skip/ByteFields.h"
#include "include/Kernel.h"

class BBMgrHYUNDAI : public ReservedAreaScheme {
public:
    BBMgrHYUNDAI(BB_SCHEME_CTOR_PARAMS);
    ~BBMgrHYUNDAI() override { kern::dbg_printf("BBMgrHYUNDAI: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgrHYUNDAI>(params); }

    void Initialize() override;
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;

    // True when the host declined a socket's failure.
    bool MapBlocks();
    void BMPBufferGenerate();
    // The table page's code: the 512 bytes' Hamming code into spare[6..8].
    void SetSpareAreaValues(const uint8_t* main, uint8_t* spare) { EccGen_S(main, spare + 6); }

    // Per socket the table's count.
    uint32_t m_dwBadBlkCnt[kMaxSockets] = {};

private:
    void TableBlocksSelect();
};

BB_SCHEME_REGISTER("HYUNDAI", 218, "..\\BBMgr_HyundaiTelecom.cpp", BBMgrHYUNDAI::Construct);

namespace {

constexpr uint32_t kSignature = 0x817E;
constexpr uint32_t kRbaBlocksPer1024 = 20;
constexpr uint32_t kTableBlocks = 2;
constexpr uint32_t kHeaderBytes = 4;
constexpr uint32_t kSlotBytes = 4;
constexpr uint32_t kCodedBytes = 512;
constexpr uint32_t kSpareImageBytes = 64;

} // namespace

BBMgrHYUNDAI::BBMgrHYUNDAI(BB_SCHEME_CTOR_PARAMS) : ReservedAreaScheme(BB_SCHEME_CTOR_ARGS, _BBFileName) {}

void BBMgrHYUNDAI::Initialize()
{
    m_usRBAStart = m_dev_blocks - kRbaBlocksPer1024 * (m_dev_blocks / 1024) - kTableBlocks;
    m_dwUBAStartNo = 0;
    m_dwNumBlocksProg = m_usRBAStart - 1;
    m_dwBBTBlock = m_dev_blocks - 2;
    m_dwBBTDupBlock = m_dev_blocks - 1;
    if (!LayoutCheck({256, 259, 262, 266}, kTableBlocks))
        return;
    PostLayout();
    if (m_mainarea_sz_bytes < kCodedBytes) {
        RaiseF(553, __LINE__, _BBFileName, "Main area of %u bytes holds no table page of 512 bytes",
               m_mainarea_sz_bytes);
        return;
    }
    BaseInitialize(std::min<uint64_t>(m_dwRBABlkAmount, (m_mainarea_sz_bytes - kHeaderBytes) / kSlotBytes));
    if (!BuffersAllocate(0xFF))
        return;

    FlashProgAPI* api = m_flash_prog_api_p;
    TableBlocksSelect();
    ProgramSelect(m_usRBAStart, m_dev_blocks - kTableBlocks, false);
    api->SectorSelCommit(0, 0, 0);
}

void BBMgrHYUNDAI::TableBlocksSelect()
{
    m_flash_prog_api_p->SectorSelSet(1, m_dwBBTBlock, 1);
    m_flash_prog_api_p->SectorSelSet(1, m_dwBBTDupBlock, 1);
    m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
}

void BBMgrHYUNDAI::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                               ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    if ((blk != m_dwBBTBlock && blk != m_dwBBTDupBlock) || page != 0)
        return;
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s)
        data_p[s] = m_PageBuf_p[s];
}

bool BBMgrHYUNDAI::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    const bool declined = MapBlocks();
    BMPBufferGenerate();
    return declined;
}

bool BBMgrHYUNDAI::MapBlocks()
{
    // A table block left out at an earlier scan is back for these devices.
    TableBlocksSelect();
    bool declined = false;
    FlashProgAPI* api = m_flash_prog_api_p;
    for (int s = 0; s < kMaxSockets; ++s) {
        const Replacement r = ReplaceTopDown(s, {.top = m_dev_blocks - 3u,
                                                 .lowest = uint64_t{m_usRBAStart} + 1,
                                                 .replace_below = uint64_t{m_usRBAStart} + 1,
                                                 .count_below = 0,
                                                 .count_replacements = true});
        m_dwBadBlkCnt[s] = r.count;
        declined |= RejectExhausted(s, r);
        MapUserBlocks(s, 0, uint64_t{m_usRBAStart} + 1);

        const bool first_bad = Listed(s, m_dwBBTBlock), second_bad = Listed(s, m_dwBBTDupBlock);
        if (first_bad && second_bad) {
            declined |= SocketChecks::Reject(*this, s, "Not enough blocks for bad block table area %d on DUT%d \n",
                                             static_cast<int>(m_dwBBTBlock),
                                             static_cast<int>(SocketNumChange(s + 1)));
            continue;
        }
        // A socket that is rejected anyway leaves the others their tables.
        if (r.missing != 0 || SocketChecks::FailedByDefaults(*this, s))
            continue;
        if (first_bad)
            api->SectorSelSet(1, m_dwBBTBlock, 0);
        if (second_bad)
            api->SectorSelSet(1, m_dwBBTDupBlock, 0);
        if (first_bad || second_bad)
            api->SectorSelCommit(0, 0, 0);
    }
    return declined;
}

void BBMgrHYUNDAI::BMPBufferGenerate()
{
    const uint32_t spare_bytes = m_dwPageBytes - m_mainarea_sz_bytes;
    for (int s = 0; s < kMaxSockets; ++s) {
        uint8_t* page = m_PageBuf_p[s];
        std::memset(page, 0xFF, m_mainarea_sz_bytes);
        PutBe16(page, kSignature);
        PutLe16(page + 2, m_dwBadBlkCnt[s]);
        uint8_t* slot = page + kHeaderBytes;
        const BadBlkTable* list = m_bad_blk_list_p[s];
        for (uint32_t k = 0; k < m_bad_blk_listed[s]; ++k) {
            if (list[k].dwBlkNum >= m_dwBBTBlock)
                continue;
            PutLe16(slot, list[k].dwBlkNum);
            PutLe16(slot + 2, list[k].dwAux);
            slot += kSlotBytes;
        }
        uint8_t spare[kSpareImageBytes];
        std::memset(spare, 0xFF, sizeof spare);
        SetSpareAreaValues(page, spare);
        std::memcpy(page + m_mainarea_sz_bytes, spare, std::min<uint32_t>(sizeof spare, spare_bytes));
    }
}
