// "Skip PalmOne" (unique ID 39): bad blocks skipped per socket over the whole
// device (a skip translation of its own, code 40 from this file for a socket
// pushed past the device), and page 15 of logical block 0 replaced on each
// socket by its bad-block table page; a socket with three or more bad blocks
// among blocks 0 to 3 is rejected.
//
// Table page (M = main-area words, 2,048 here; the whole page, 0xFF where
// nothing is written), little-endian numbers:
//   0-3       CE FA AD BA
//   4-7       n, the socket's listed bad blocks
//   8 ..      n entries of 32 bits, the low 16 bits of each block number
//   then      AF DE FE CA
// and the CRC (calc_crc over bytes 0 to M - 1, least significant byte
// first) at bytes M + 1 to M + 4 when M is 2,048 (spare byte 0, the mark,
// stays 0xFF), else at M to M + 3 (M rounded down to a multiple of 4). The
// mark offset the engine is told, set at Initialize, is 0 with M = 2,048 and
// 5 otherwise.
#include <algorithm>
#include <type_traits>

#include "bbm/schemes/partition/SocketChecks.h"
#include "bbm/schemes/skip/ByteFields.h"
#include "bbm/schemes/skip/SkipStyleScheme.h"
#include "bbm/schemes/skip_bbt/SkipBbtCodes.h"
#include "include/Kernel.h"

class BBMgr_Skip_PalmOne : public SkipStyleScheme {
public:
    using SkipStyleScheme::SkipStyleScheme;
    ~BBMgr_Skip_PalmOne() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    using SkipStyleScheme::BlockNumTranslate;
    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;

    // The lists of every socket from its bad-block list; true when the host
    // refused the rejection of a socket with too many early bad blocks.
    bool MapBlocks();

    // ---- Members after the BadBlockMgr block; host memory ----
    unsigned char* m_BBListHigh_p[4] = {}; // high bytes of the socket's bad block numbers
    unsigned char* m_BBListLow_p[4] = {};  // their low bytes
    uint32_t* m_BBList_p[4] = {};          // the table list, one entry a bad block
    uint32_t m_dwHeadMagic = 0;
    uint32_t m_dwTailMagic = 0;
    unsigned char* m_BBTablePage_p[4] = {}; // the socket's table page, a whole page
    uint32_t m_dwBBCount[4] = {};

private:
    static constexpr uint32_t kTablePage = 15;
    static constexpr uint32_t kEarlyBlocks = 4;

    void TablePageBuild(int s);
    // Entries of m_BBList_p: its 2 * m_dev_blocks bytes as u32.
    uint32_t ListEntries() const { return m_dev_blocks / 2; }
};

BB_SCHEME_REGISTER("Skip PalmOne", 39, "..\\BBMgr_Skip_PalmOne", BBMgr_Skip_PalmOne::Construct);

BBMgr_Skip_PalmOne::~BBMgr_Skip_PalmOne()
{
    kern::dbg_printf("BBMgr_Skip_PalmOne: dtor\n");
    auto release = [this](auto*& p) {
        if (p)
            m_flash_prog_api_p->MemFree(p);
        p = nullptr;
    };
    for (int s = 0; s < kMaxSockets; ++s) {
        release(m_BBListHigh_p[s]);
        release(m_BBListLow_p[s]);
        release(m_BBList_p[s]);
        release(m_BBTablePage_p[s]);
        m_dwBBCount[s] = 0;
    }
}

BadBlockMgr* BBMgr_Skip_PalmOne::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_Skip_PalmOne>(params);
}

void BBMgr_Skip_PalmOne::Initialize()
{
    m_dwHeadMagic = 0xCEFAADBAu;
    m_dwTailMagic = 0xAFDEFECAu;
    // The table page is page 15 of its block.
    if (m_pages_per_blk <= kTablePage) {
        RaiseF(553, __LINE__, _BBFileName, "Blocks of %u pages have no page %u for the bad block table",
               m_pages_per_blk, kTablePage);
        return;
    }
    // The head, count, list and tail stay below the last four main bytes,
    // which the CRC takes as 0xFF.
    const uint64_t list_end = 12 + 4 * uint64_t{m_blk_bad_max};
    if (list_end + 4 > m_mainarea_sz_words) {
        RaiseF(553, __LINE__, _BBFileName, "A table of %u bad blocks does not fit a main area of %u", m_blk_bad_max,
               m_mainarea_sz_words);
        return;
    }
    for (int s = 0; s < kMaxSockets; ++s) {
        m_dwBBCount[s] = 0;
        auto take = [this](auto*& p, uint64_t bytes) {
            using T = std::remove_reference_t<decltype(*p)>;
            if (p == nullptr && bytes <= 0xFFFFFFFFu)
                p = static_cast<T*>(m_flash_prog_api_p->MemAlloc(static_cast<uint32_t>(bytes)));
            return p != nullptr;
        };
        if (!take(m_BBListHigh_p[s], m_dev_blocks) || !take(m_BBListLow_p[s], m_dev_blocks) ||
            !take(m_BBList_p[s], 2 * uint64_t{m_dev_blocks}) || !take(m_BBTablePage_p[s], m_page_sz_bytes)) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "Malloc is not successful.");
            return;
        }
        std::fill_n(m_BBTablePage_p[s], m_page_sz_bytes, 0xFF);
        std::fill_n(m_BBList_p[s], ListEntries(), 0xFFFFFFFFu);
    }
    m_bb_mark_offset = m_mainarea_sz_words == 2048 ? 0 : 5;
    BadBlockMgr::Initialize();
}

void BBMgr_Skip_PalmOne::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    SkipWalk(blk, phys, 0, (1u << kMaxSockets) - 1, __LINE__, _BBFileName);
}

bool BBMgr_Skip_PalmOne::BadBlocksReadNotify()
{
    const bool refused = BadBlockMgr::BadBlocksReadNotify();
    return MapBlocks() || refused;
}

bool BBMgr_Skip_PalmOne::MapBlocks()
{
    bool refused = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        const BadBlkTable* list = m_bad_blk_list_p[s];
        const uint32_t listed = list ? m_bad_blk_listed[s] : 0;
        if (!m_BBListLow_p[s] || !m_BBListHigh_p[s] || !m_BBList_p[s])
            continue;
        uint32_t early = 0;
        const uint32_t entries = std::min(listed, ListEntries());
        for (uint32_t j = 0; j < entries; ++j) {
            const uint32_t b = list[j].dwBlkNum;
            if (b < kEarlyBlocks) {
                ++early;
                if (early == 3 || early == 4)
                    refused |= SocketChecks::Reject(*this, s, "Too many early bad blocks on Skt%d",
                                                    static_cast<int>(SocketNumChange(s + 1)));
            }
            m_BBListLow_p[s][j] = static_cast<unsigned char>(b);
            m_BBListHigh_p[s][j] = static_cast<unsigned char>(b >> 8);
        }
        for (uint32_t j = 0; j < entries; ++j)
            m_BBList_p[s][j] = uint32_t{m_BBListLow_p[s][j]} | uint32_t{m_BBListHigh_p[s][j]} << 8;
        m_dwBBCount[s] = entries;
    }
    return refused;
}

void BBMgr_Skip_PalmOne::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                     unsigned char** data_p, ImagePageInfo& ipi)
{
    if (blk != 0 || page != kTablePage) {
        BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
        return;
    }
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s) {
        TablePageBuild(s);
        data_p[s] = m_BBTablePage_p[s];
    }
}

void BBMgr_Skip_PalmOne::TablePageBuild(int s)
{
    unsigned char* page = m_BBTablePage_p[s];
    if (page == nullptr || m_BBList_p[s] == nullptr)
        return;
    auto put_be32 = [](unsigned char* p, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            p[k] = static_cast<unsigned char>(v >> (24 - 8 * k));
    };
    std::fill_n(page, m_page_sz_bytes, 0xFF);
    const uint32_t n = m_dwBBCount[s];
    put_be32(page, m_dwHeadMagic);
    PutLe32(page + 4, n);
    for (uint32_t j = 0; j < n; ++j)
        PutLe32(page + 8 + 4 * j, m_BBList_p[s][j]);
    put_be32(page + 8 + 4 * n, m_dwTailMagic);
    const uint32_t main = m_mainarea_sz_words;
    const uint32_t crc = calc_crc(page, main);
    const uint32_t at = m_bb_mark_offset == 0 ? main + 1 : main & ~3u;
    if (uint64_t{at} + 4 <= m_page_sz_bytes)
        PutLe32(page + at, crc);
}
