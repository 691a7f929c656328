// "L5000 Multiple Partition style" (unique ID 117): the QMP partition engine
// over the "SMP Partition n Start/End/Length" features, and two generated
// pages in the device's last good block (the table block, one of the last
// four): page 0 a fixed signature page, page 1 the socket's bad-block
// table. Logical block m_dev_blocks - 1 goes to the table block; its other
// pages carry the image's.
//
// Both pages over their first 2,112 bytes (the rest 0xFF):
//   519k .. 519k + 511        sector k = 0 .. 3
//   519k + 512 .. 519k + 518  its 7-byte BCH code (t = 4 over GF(2^13))
//   2076 .. 2104              29 free bytes
//   2105 .. 2111              their code
// Signature page: 0xFF but byte 3 = 0x00 and bytes 28-31 = BB BB AC AC.
// Table page: 0xFF but free bytes 8-11 (2084-2087) = BB BB AC AC and, for
// each bad block b below 1024, 0x3F at 519 (b div 256) + 2 (b mod 256) + 1.
// On a 16-bit bus each finished page has its byte pairs exchanged.
//
// A socket with four bad blocks in a row, or with none of the last four
// blocks good, is rejected.
#include <algorithm>
#include <cstring>
#include <new>

#include "bbm/codes/Gf13Bch.h"
#include "bbm/schemes/partition/QmpPartitionEngine.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "include/Kernel.h"

class BBMgr_L5000_MPF_BBT : public QmpPartitionEngine<16> {
public:
    BBMgr_L5000_MPF_BBT(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_L5000_MPF_BBT() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_L5000_MPF_BBT>(params); }

    void Initialize() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;

    // The partitions and the table block of every socket; each socket's
    // table page. True when the host refused a rejection.
    bool MapBlocks();
    static void CalculateECC(unsigned char* ecc, const unsigned char* data, int len);
    static void MakeSpare(unsigned char* page);

    unsigned char* m_SignaturePage_p = nullptr;            // module heap, one for all sockets
    unsigned char* m_BbtPage_p[kMaxSockets] = {};          // module heap, per socket index
    uint32_t m_dwTableBlock[kMaxSockets] = {};             // per socket index, after MapBlocks

private:
    bool PageCheck();
    unsigned char* PageAlloc(unsigned char*& page);
    void TablePageBuild(int s);
    // The highest block of socket index s that is not listed bad, and how
    // many times the search went below the last four blocks.
    uint32_t TableBlockFind(int s, uint32_t& below) const;
    void ExchangeBytes(unsigned char* page);
};

BB_SCHEME_REGISTER("L5000 Multiple Partition style", 117, "..\\BBMgr_L5000_MPF_BBT", BBMgr_L5000_MPF_BBT::Construct);

namespace {

constexpr PartitionTable::NameTable<16> kSmpNames{"SMP"};
const uint32_t kPageSizes[] = {512, 2048, 4096, 0};
const BBMgr_L5000_MPF_BBT::Style kStyle{_BBFileName, "SMP", &kSmpNames, "SKT ", kPageSizes, true, true};

constexpr uint32_t kTableLayoutBytes = 2112;
constexpr uint32_t kSectorStride = 519;
constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kSectors = 4;
constexpr uint32_t kFreeAt = 2076;
constexpr uint32_t kFreeBytes = 29;
constexpr uint32_t kFreeCodeAt = 2105;
constexpr uint32_t kTableSignatureAt = 2084;
constexpr uint32_t kSignatureAt = 28;
constexpr unsigned char kSignature[4] = {0xBB, 0xBB, 0xAC, 0xAC};
constexpr uint32_t kTableBlocks = 1024; // blocks the table page has entries for
constexpr uint32_t kLastBlocks = 4;     // where the table block must lie

} // namespace

BBMgr_L5000_MPF_BBT::BBMgr_L5000_MPF_BBT(BB_SCHEME_CTOR_PARAMS) : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle)
{
    kern::dbg_printf("BBMgr_L5000_MPF_BBT: ctor\n");
}

BBMgr_L5000_MPF_BBT::~BBMgr_L5000_MPF_BBT()
{
    kern::dbg_printf("BBMgr_L5000_MPF_BBT: dtor\n");
    for (unsigned char*& page : m_BbtPage_p) {
        delete[] page;
        page = nullptr;
    }
    delete[] m_SignaturePage_p;
    m_SignaturePage_p = nullptr;
}

void BBMgr_L5000_MPF_BBT::CalculateECC(unsigned char* ecc, const unsigned char* data, int len)
{
    Gf13BchMsbFirst(4, data, static_cast<size_t>(len), ecc);
}

void BBMgr_L5000_MPF_BBT::MakeSpare(unsigned char* page)
{
    kern::dbg_printf("BBMgr_L5000_MPF_BBT: PageDataGet : MakeSpare\n");
    for (uint32_t k = 0; k < kSectors; ++k)
        CalculateECC(page + kSectorStride * k + kSectorBytes, page + kSectorStride * k, kSectorBytes);
    CalculateECC(page + kFreeCodeAt, page + kFreeAt, kFreeBytes);
}

void BBMgr_L5000_MPF_BBT::ExchangeBytes(unsigned char* page)
{
    if (m_dev_word_size == 2)
        BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 16);
}

// ---------------------------------------------------------------------------
// Initialize
// ---------------------------------------------------------------------------

// The pages hold the 2,112 bytes of the layout; the special-mark list has
// its length only for these main areas.
bool BBMgr_L5000_MPF_BBT::PageCheck()
{
    if (m_page_sz_bytes < kTableLayoutBytes) {
        RaiseF(553, __LINE__, _BBFileName, "Pages of %u bytes are too small for the bad block table pages (%u bytes)",
               m_page_sz_bytes, kTableLayoutBytes);
        return false;
    }
    PageSizeCheck();
    return true;
}

unsigned char* BBMgr_L5000_MPF_BBT::PageAlloc(unsigned char*& page)
{
    if (page == nullptr)
        page = new (std::nothrow) unsigned char[m_page_sz_bytes];
    if (page == nullptr)
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "Not enough memory for the bad block table pages");
    return page;
}

void BBMgr_L5000_MPF_BBT::Initialize()
{
    BadBlockMgr::Initialize();
    kern::dbg_printf("BBMgr_L5000_MPF_BBT: Initialize\n");
    if (!PageCheck())
        return;
    if (m_SignaturePage_p == nullptr) {
        kern::dbg_printf("Write the signature in the 1st page of the last block.\n");
        unsigned char* page = nullptr;
        if (!PageAlloc(page))
            return;
        std::memset(page, 0xFF, m_page_sz_bytes);
        page[3] = 0x00;
        std::memcpy(page + kSignatureAt, kSignature, sizeof kSignature);
        MakeSpare(page);
        // Exchanged once, when built: the page is kept from one
        // initialisation to the next.
        ExchangeBytes(page);
        m_SignaturePage_p = page;
    }
    for (int s = 0; s < kMaxSockets; ++s) {
        if (m_BbtPage_p[s] != nullptr)
            continue;
        if (!PageAlloc(m_BbtPage_p[s]))
            return;
        TablePageBuild(s); // a socket without bad blocks until the first scan
        kern::dbg_printf("Write the signature in the 2nd page of the last block.\n");
    }
    PartitionTableRead();
    DeselectOutsideData();
    m_flash_prog_api_p->SectorSelSet(1, m_dev_blocks - 1, 1);
    m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
    BlockMapsAllocate();
    if (m_SpecialBBmark_p == nullptr)
        SpecialBBmarkBuild();
}

// ---------------------------------------------------------------------------
// The scan's outcome
// ---------------------------------------------------------------------------

void BBMgr_L5000_MPF_BBT::TablePageBuild(int s)
{
    unsigned char* page = m_BbtPage_p[s];
    std::memset(page, 0xFF, m_page_sz_bytes);
    std::memcpy(page + kTableSignatureAt, kSignature, sizeof kSignature);
    const BadBlkTable* list = m_bad_blk_list_p[s];
    for (uint32_t k = 0; list && k < m_bad_blk_listed[s]; ++k) {
        const uint32_t b = list[k].dwBlkNum;
        // The page has entries for the first 1,024 blocks only.
        if (b < kTableBlocks)
            page[kSectorStride * (b / 256) + 2 * (b % 256) + 1] = 0x3F;
    }
    MakeSpare(page);
    ExchangeBytes(page);
}

uint32_t BBMgr_L5000_MPF_BBT::TableBlockFind(int s, uint32_t& below) const
{
    below = 0;
    uint32_t candidate = m_dev_blocks - 1;
    const BadBlkTable* list = m_bad_blk_list_p[s];
    for (uint32_t k = list ? m_bad_blk_listed[s] : 0; k-- > 0 && candidate != kNoBlock;) {
        if (list[k].dwBlkNum != candidate)
            break;
        candidate = candidate > 0 ? candidate - 1 : kNoBlock;
        if (uint64_t{candidate} + kLastBlocks < m_dev_blocks || candidate == kNoBlock)
            ++below;
    }
    return candidate;
}

bool BBMgr_L5000_MPF_BBT::BadBlocksReadNotify()
{
    kern::dbg_printf("BBMgr_L5000_MPF_BBT: BadBlocksReadNotify\n");
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool refused = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        const BadBlkTable* list = m_bad_blk_list_p[s];
        // The defaults have told the host of this socket already.
        if (list == nullptr || m_bad_blk_listed[s] <= 1 || SocketChecks::FailedByDefaults(*this, s))
            continue;
        uint32_t steps = 0;
        for (uint32_t k = 1; k < m_bad_blk_listed[s]; ++k) {
            steps = list[k].dwBlkNum == uint64_t{list[k - 1].dwBlkNum} + 1 ? steps + 1 : 0;
            if (steps == 3) {
                refused |= SocketChecks::Reject(*this, s, "There are 4 bad blocks straight on SKT %d \n",
                                                static_cast<int>(SocketNumChange(s + 1)));
                break;
            }
        }
    }
    if (!refused)
        refused = MapBlocks();
    return refused;
}

bool BBMgr_L5000_MPF_BBT::MapBlocks()
{
    kern::dbg_printf("BBMgr_L5000_MPF_BBT: MapBlocks\n");
    uint32_t below[kMaxSockets] = {};
    for (int s = 0; s < kMaxSockets; ++s) {
        if (m_BbtPage_p[s])
            TablePageBuild(s);
        m_dwTableBlock[s] = TableBlockFind(s, below[s]);
    }
    // The last logical block goes to the table block, whatever a partition
    // had put there; a data block pushed onto it rejects its socket.
    PartitionMap::Table table = MapTable();
    PartitionMap::Placed placed[kMaxSockets];
    for (int s = 0; s < kMaxSockets; ++s) {
        placed[s] = {m_dev_blocks - 1, m_dwTableBlock[s]};
        table.placed[s] = &placed[s];
    }
    table.placed_count = 1;
    uint32_t* const counts[4] = {m_dwPartBadBlks[0], m_dwPartBadBlks[1], m_dwPartBadBlks[2], m_dwPartBadBlks[3]};
    bool refused = PartitionMap::Build(*this, m_dwBlockMap, counts, table, {_BBFileName, "SKT "});
    for (int s = 0; s < kMaxSockets; ++s) {
        if (m_dwBlockMap[s])
            m_dwBlockMap[s][m_dev_blocks - 1] = m_dwTableBlock[s];
        for (uint32_t k = 0; k < below[s]; ++k)
            refused |= SocketChecks::Reject(*this, s, "There is no block for the bad block table on SKT %d. \n",
                                            static_cast<int>(SocketNumChange(s + 1)));
    }
    return refused;
}

// ---------------------------------------------------------------------------
// Page data
// ---------------------------------------------------------------------------

void BBMgr_L5000_MPF_BBT::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                      unsigned char** data_p, ImagePageInfo& ipi)
{
    mode = DATA_MODE_COMMON;
    if (blk + 1 == m_dev_blocks && page < 2) {
        if (page == 0) {
            kern::dbg_printf("BBMgr_L5000_MPF_BBT: PageDataGet : 1st page\n");
            for (int s = 0; s < kMaxSockets; ++s)
                data_p[s] = m_SignaturePage_p;
        } else {
            kern::dbg_printf("BBMgr_L5000_MPF_BBT: PageDataGet : 2nd page\n");
            mode = DATA_MODE_PER_SOCKET;
            for (int s = 0; s < kMaxSockets; ++s)
                data_p[s] = m_BbtPage_p[s];
        }
        return;
    }
    // An image that ends before the last block has nothing for the table
    // block's other pages: they stay unwritten.
    if (blk + 1 == m_dev_blocks && m_img_blocks < m_dev_blocks && page < m_pages_per_blk) {
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = nullptr;
        return;
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
}
