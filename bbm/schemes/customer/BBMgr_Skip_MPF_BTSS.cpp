// "Skip MPF BTSS" (unique ID 237): up to 16 partitions of the QMP table
// ("QMP Partition n Start/End/Length/Attribute", all 64 required, Attribute
// read and not used), bad blocks skipped inside each partition ("Not enough
// blocks in partition %d on DUT%d \n"), only block 0 and each partition's
// data in the job, and each socket's bad-block table written into the first
// four pages of logical block 0: the table page to pages 0-2, the status
// page to page 3. No special mark.
//
// Pages (the work space holds both of every socket: socket index s's table
// page at 2 s pages, its status page behind it; every byte not listed 0xFF;
// N = the socket's listed bad blocks):
//   table page   BA DD B1 0C, N (16 bits, big-endian), the low 16 bits of
//                each bad block big-endian, Crc16Btts of all that (low byte
//                first);
//   status page  "STAT", N, 00 01, 00 01, six zero bytes, four zero bytes
//                at 1,266, Crc16Btts of bytes 0 to 2,019 at 2,020 (low byte
//                first);
//   both         the 13 check bytes of main bytes 512k to 512k + 511 at
//                main + 4 + 14k, k = 0 to 3 (spare bytes 0-3, the 14th byte
//                of each group and spare bytes 60 on 0xFF).
// When logical block 0 lies in no partition it stays on physical block 0.
#include <algorithm>

#include "bbm/schemes/customer/CustomerCodes.h"
#include "bbm/schemes/partition/QmpDeselection.h"
#include "bbm/schemes/partition/QmpPartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_MPF_BTTS : public QmpPartitionEngine<16> {
public:
    BBMgr_MPF_BTTS(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_MPF_BTTS() override { kern::dbg_printf("BBMgr_MPF_BTTS: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MPF_BTTS>(params); }

    void Initialize() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override { return BadBlockMgr::HasSpecialBBmark(); }
    uint16_t* GetSpecialBBmark() override { return BadBlockMgr::GetSpecialBBmark(); }

    // ---- Members after the QMP block ----
    uint32_t m_dwMainBytes;
    uint32_t m_dwSpareBytes;
    uint32_t m_dwPageBytes;
    uint32_t m_dwBlockBytes;
    uint32_t m_dwPartAttribute[16] = {};
    uint32_t m_dwWorkSpaceSize = 0;
    unsigned char* m_pWorkSpace = nullptr;

private:
    static constexpr uint32_t kSectors = 4;
    static constexpr uint32_t kSector = 512;
    static constexpr uint32_t kGroup = 14;
    static constexpr uint32_t kStatusCrcAt = 2020;
    static constexpr uint32_t kSpareUsed = 60;

    unsigned char* TablePage(int s) const { return m_pWorkSpace + uint64_t{2} * static_cast<uint32_t>(s) * m_dwPageBytes; }
    unsigned char* StatusPage(int s) const { return TablePage(s) + m_dwPageBytes; }
    void PagesBuild(int s);
    void CheckGroups(unsigned char* page) const;
};

BB_SCHEME_REGISTER("Skip MPF BTSS", 237, "..\\BBMgr_Skip_MPF_BTSS", BBMgr_MPF_BTTS::Construct);

namespace {
const BBMgr_MPF_BTTS::Style kStyle{
    _BBFileName, "QMP", &PartitionTable::kQmpNames, "DUT", nullptr, true, true,
};
} // namespace

BBMgr_MPF_BTTS::BBMgr_MPF_BTTS(BB_SCHEME_CTOR_PARAMS)
    : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle),
      m_dwMainBytes(m_dev_word_size * m_mainarea_sz_words),
      m_dwSpareBytes(m_dev_word_size * m_spare_sz_words),
      m_dwPageBytes(m_dwMainBytes + m_dwSpareBytes),
      m_dwBlockBytes(m_pages_per_blk * m_dwPageBytes)
{
}

// ---------------------------------------------------------------------------
// Initialize
// ---------------------------------------------------------------------------

void BBMgr_MPF_BTTS::Initialize()
{
    BadBlockMgr::Initialize();
    const PartitionTable::Field attribute{"Attribute", m_dwPartAttribute};
    PartitionTableRead(&attribute);
    // The status page's fields reach main byte 2,021 and the check groups
    // spare byte 59; the table page holds the longest list a socket can have.
    if (m_dwMainBytes < kSectors * kSector || m_dwSpareBytes < kSpareUsed) {
        RaiseF(553, __LINE__, _BBFileName, "Pages of %u main and %u spare bytes cannot hold the table pages",
               m_dwMainBytes, m_dwSpareBytes);
        return;
    }
    if (8 + 2 * uint64_t{m_blk_bad_max} > m_dwMainBytes) {
        RaiseF(553, __LINE__, _BBFileName, "A table of %u bad blocks does not fit a main area of %u bytes",
               m_blk_bad_max, m_dwMainBytes);
        return;
    }
    // Job list 1: block 0 and the partitions' data.
    QmpDeselection::DeselectAll(*this);
    m_flash_prog_api_p->SectorSelSet(1, 0, 1);
    QmpDeselection::SelectData(*this, kPartitions, m_dwPartStart, m_dwPartLength, _BBFileName);
    m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
    void* address = nullptr;
    m_dwWorkSpaceSize = m_flash_prog_api_p->WorkSpaceGet(&address);
    // Eight whole pages of this device.
    if (address == nullptr || m_dwWorkSpaceSize < uint64_t{8} * m_dwPageBytes) {
        m_flash_prog_api_p->ExceptionThrow(545, __LINE__, _BBFileName, "Work Space not large enough, check Database !!!");
        return;
    }
    m_pWorkSpace = static_cast<unsigned char*>(address);
    BlockMapsAllocate();
}

// ---------------------------------------------------------------------------
// The maps and the pages
// ---------------------------------------------------------------------------

bool BBMgr_MPF_BTTS::BadBlocksReadNotify()
{
    bool refused = BadBlockMgr::BadBlocksReadNotify();
    if (!refused)
        refused = MapBlocks();
    // Block 0 is always in the job: outside every partition it stays on
    // itself (a socket whose block 0 is bad was failed already).
    for (uint32_t* map : m_dwBlockMap)
        if (map && m_dev_blocks > 0 && map[0] == kNoBlock)
            map[0] = 0;
    if (m_pWorkSpace) {
        std::fill_n(m_pWorkSpace, uint64_t{8} * m_dwPageBytes, 0xFF);
        for (int s = 0; s < kMaxSockets; ++s)
            PagesBuild(s);
    }
    return refused;
}

void BBMgr_MPF_BTTS::PagesBuild(int s)
{
    const BadBlkTable* list = m_bad_blk_list_p[s];
    const uint32_t n = list ? m_bad_blk_listed[s] : 0;
    auto put_be16 = [](unsigned char* p, uint32_t v) {
        p[0] = static_cast<unsigned char>(v >> 8);
        p[1] = static_cast<unsigned char>(v);
    };
    auto put_crc = [](unsigned char* p, uint16_t crc) {
        p[0] = static_cast<unsigned char>(crc);
        p[1] = static_cast<unsigned char>(crc >> 8);
    };

    unsigned char* table = TablePage(s);
    static const unsigned char kTableHead[4] = {0xBA, 0xDD, 0xB1, 0x0C};
    std::copy_n(kTableHead, 4, table);
    put_be16(table + 4, n);
    for (uint32_t k = 0; k < n; ++k)
        put_be16(table + 6 + 2 * k, list[k].dwBlkNum & 0xFFFFu);
    put_crc(table + 6 + 2 * n, Crc16Btts(table, 6 + 2 * n));
    CheckGroups(table);

    unsigned char* status = StatusPage(s);
    static const unsigned char kStatusHead[4] = {'S', 'T', 'A', 'T'};
    std::copy_n(kStatusHead, 4, status);
    put_be16(status + 4, n);
    put_be16(status + 6, 1);
    put_be16(status + 8, 1);
    std::fill_n(status + 10, 6, 0x00);
    std::fill_n(status + 1266, 4, 0x00);
    put_crc(status + kStatusCrcAt, Crc16Btts(status, kStatusCrcAt));
    CheckGroups(status);
}

// The check bytes of the four sectors of the first 2,048 main bytes.
void BBMgr_MPF_BTTS::CheckGroups(unsigned char* page) const
{
    for (uint32_t k = 0; k < kSectors; ++k)
        BttsSectorBch(page + kSector * k, page + m_dwMainBytes + 4 + kGroup * k);
}

void BBMgr_MPF_BTTS::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                 ImagePageInfo& ipi)
{
    if (blk != 0 || page > 3 || m_pWorkSpace == nullptr) {
        BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
        return;
    }
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s)
        data_p[s] = page < 3 ? TablePage(s) : StatusPage(s);
}
