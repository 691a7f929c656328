// "Skip SG BBT MPF V2" (unique ID 272): the partitions of "Skip_SG_BBT_MPF"
// with the QMP engine's job list (every block outside the partitions' data
// out, the two table blocks in), SG tables whose header gives the device's
// table length (m_dev_blocks / 4), every table page in the two-sector BCH
// form, pages 0 to 3 of each table block from the work space (2 and 3
// repeating 0 and 1), and the table read back at power-up.
//
// Read-back (the table style of "bad block detection"): page 0 of block
// m_dev_blocks - 1 (BBT0 header), page 1 (its table), page 0 of block
// m_dev_blocks - 2 (BBT1 header), page 1 (its table). A table page counts
// only behind a header page of its own copy ("BBT" 00); a socket takes the
// first table it finds. A gang in which some sockets carry a table and
// others do not fails the fresh sockets; a gang with no table at all
// answers that it has none, and the engine goes on as "bad block detection"
// says.
#include <algorithm>
#include <cstdio>

#include "bbm/schemes/partition/QmpDeselection.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "bbm/schemes/partition/TwoBitTable.h"
#include "bbm/schemes/skip_bbt/SgBbtScheme.h"
#include "bbm/schemes/skip_bbt/SkipBbtCodes.h"
#include "include/Kernel.h"

class BBMgr_Skip_SG_BBT_MPF_V2 : public SgBbtPartitionScheme {
public:
    BBMgr_Skip_SG_BBT_MPF_V2(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_SG_BBT_MPF_V2() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int i, int& page, int& blk) override;
    int BB_TableAnalyzeResult(int i, unsigned short** data) override;
    int BB_TableGetNumPages() override;
    int BB_GetBadBlockInfo(unsigned char* info) override;

    // ---- Members after those of SgBbtPartitionScheme ----
    uint8_t m_bTableFound[2][4] = {};          // per copy and socket index: its header was found
    unsigned char* m_BadBlockInfo_p = nullptr; // m_dev_blocks bytes of host memory, a bit per socket index
    int m_iTableState = -1;                    // -1: no table analysed, else the last table page's index
    uint32_t m_dwTableBlock[4] = {};           // per socket index: 0, or the logical block its table came from
    uint32_t m_dwPartGapBlks[kPartitions] = {};

private:
    // The module has no debug level of its own: the table blocks' own
    // entries select or deselect them only at a level above 0.
    static constexpr uint32_t kDebugLevel = 0;
    // The host refused the rejection of a fresh socket in a gang with tables.
    bool m_bMixRefused = false;
};

BB_SCHEME_REGISTER("Skip SG BBT MPF V2", 272, "..\\BBMgr_Skip_SG_BBT_MPF_V2", BBMgr_Skip_SG_BBT_MPF_V2::Construct);

namespace {
const SgBbtScheme::Style kStyle{_BBFileName, 64, true, 4};
constexpr uint8_t kHeader[4] = {0x42, 0x42, 0x54, 0x00}; // "BBT" 00
} // namespace

BBMgr_Skip_SG_BBT_MPF_V2::BBMgr_Skip_SG_BBT_MPF_V2(BB_SCHEME_CTOR_PARAMS)
    : SgBbtPartitionScheme(BB_SCHEME_CTOR_ARGS, kStyle)
{
}

BBMgr_Skip_SG_BBT_MPF_V2::~BBMgr_Skip_SG_BBT_MPF_V2()
{
    kern::dbg_printf("BBMgr_Skip_SG_BBT_MPF_V2: dtor\n");
    if (m_BadBlockInfo_p)
        m_flash_prog_api_p->MemFree(m_BadBlockInfo_p);
    m_BadBlockInfo_p = nullptr;
}

BadBlockMgr* BBMgr_Skip_SG_BBT_MPF_V2::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_Skip_SG_BBT_MPF_V2>(params);
}

// ---------------------------------------------------------------------------
// Initialize
// ---------------------------------------------------------------------------

void BBMgr_Skip_SG_BBT_MPF_V2::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_BadBlockInfo_p == nullptr) {
        m_BadBlockInfo_p = static_cast<unsigned char*>(m_flash_prog_api_p->MemAlloc(m_dev_blocks));
        if (m_BadBlockInfo_p == nullptr) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "No enough memory for m_BadBlockInfo_p");
            return;
        }
    }
    // One page holds the table.
    if (m_dwMainBytes < uint64_t{m_dev_blocks} * 2 / 8) {
        std::snprintf(m_szMsg, sizeof m_szMsg,
                      "Current only support BBT 1 page,Device block is %d, page main area size is %d\n",
                      static_cast<int>(m_dev_blocks), static_cast<int>(m_dwMainBytes));
        m_flash_prog_api_p->EvtLogPost(m_szMsg);
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, m_szMsg);
        return;
    }
    // The two-sector form fills bytes 0 to 2,111 of a page.
    if (m_dwPageBytes < kGenEccPageBytes) {
        RaiseF(553, __LINE__, _BBFileName, "Page of %u bytes cannot hold the two-sector table form of %u bytes",
               m_dwPageBytes, static_cast<unsigned>(kGenEccPageBytes));
        return;
    }
    PartitionsRead();
    MapsAllocate(545, "No engoht memory for m_dwBlockMap\n");
    QmpDeselection::OutsideData(*this, kPartitions, m_dwPartStart, m_dwPartLength, m_dwPartGapBlks,
                                {_BBFileName, "QMP", true, true});
    TableBlocksSelect();
    m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
    if (!WorkSpaceTake()) {
        m_flash_prog_api_p->ExceptionThrow(545, __LINE__, _BBFileName,
                                           "Work Space not large enough, check Database !!!");
        return;
    }
    std::fill_n(&m_bTableFound[0][0], 8, uint8_t{0});
}

// ---------------------------------------------------------------------------
// The maps and the pages
// ---------------------------------------------------------------------------

void BBMgr_Skip_SG_BBT_MPF_V2::NewDevicesNotify()
{
    SgBbtPartitionScheme::NewDevicesNotify();
    std::fill_n(m_dwTableBlock, kMaxSockets, 0u);
}

bool BBMgr_Skip_SG_BBT_MPF_V2::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool refused = MapPartitions();
    TablePagesBuild(PageCode::Bch2Sector);
    refused |= m_bMixRefused;
    m_bMixRefused = false;
    return refused;
}

// ---------------------------------------------------------------------------
// Table read-back
// ---------------------------------------------------------------------------

int BBMgr_Skip_SG_BBT_MPF_V2::BB_QueryStyle() { return 2; }

int BBMgr_Skip_SG_BBT_MPF_V2::BB_TableGetNumPages() { return 4; }

int BBMgr_Skip_SG_BBT_MPF_V2::BB_TableQueryPage(int i, int& page, int& blk)
{
    if (i < 0 || i > 3 || m_dev_blocks < 2)
        return 0;
    blk = static_cast<int>(m_dev_blocks - 1 - static_cast<uint32_t>(i / 2));
    page = i % 2;
    return 1;
}

int BBMgr_Skip_SG_BBT_MPF_V2::BB_InitialHandleBBMark()
{
    // Every scan reads the tables anew, also a second power-up's after the
    // power-down scan of the first.
    m_iTableState = -1;
    std::fill_n(m_dwTableBlock, kMaxSockets, 0u);
    if (m_BadBlockInfo_p)
        std::fill_n(m_BadBlockInfo_p, m_dev_blocks, 0);
    std::fill_n(&m_bTableFound[0][0], 8, uint8_t{0});
    m_bMixRefused = false;
    return 1;
}

int BBMgr_Skip_SG_BBT_MPF_V2::BB_TableAnalyzeResult(int i, unsigned short** data)
{
    if (i < 0 || i > 3 || data == nullptr || m_BadBlockInfo_p == nullptr)
        return 0;
    const int copy = i / 2;
    const unsigned active = ActiveSocketMask();
    // One value a bus word: a page byte on an 8-bit bus; on a 16-bit bus
    // two, the first in the high half as the words went out.
    const uint64_t page_bytes = uint64_t{m_page_sz_words} * (m_dev_word_size == 2 ? 2 : 1);
    bool handled = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        if (!(active & (1u << s)) || m_dwTableBlock[s] != 0 || data[s] == nullptr)
            continue;
        handled = true;
        const unsigned short* v = data[s];
        auto byte_at = [&](uint64_t at) -> uint8_t {
            if (at >= page_bytes)
                return 0xFF;
            if (m_dev_word_size != 2)
                return static_cast<uint8_t>(v[at]);
            return static_cast<uint8_t>(at % 2 == 0 ? v[at / 2] >> 8 : v[at / 2]);
        };
        if (i % 2 == 0) {
            bool header = true;
            for (uint32_t k = 0; k < 4; ++k)
                header = header && byte_at(k) == kHeader[k];
            if (header)
                m_bTableFound[copy][s] = 1;
            continue;
        }
        if (!m_bTableFound[copy][s])
            continue;
        // The table's bytes from 0, its second kilobyte behind the first
        // one's parity.
        const uint64_t bytes = std::min<uint64_t>(TwoBitTable::Bytes(m_dev_blocks), m_dwMainBytes);
        TwoBitTable::ForEachIn(
            [&](uint64_t j) { return byte_at(TwoSectorByte(static_cast<uint32_t>(j))); }, bytes, m_dev_blocks,
            TwoBitTable::kBad, [&](uint32_t b) {
                m_BadBlockInfo_p[b] = static_cast<unsigned char>(m_BadBlockInfo_p[b] | (1u << s));
                if (uint64_t{b} + 2 < m_dev_blocks || kDebugLevel == 0)
                    return;
                const int socket = static_cast<int>(SocketNumChange(static_cast<unsigned long>(s) + 1));
                const bool enable = kDebugLevel > 1;
                PostF("BBmark found: s:%d b:%d i:%d, %s Erase & Program for BBTABLE block.", socket,
                      static_cast<int>(b), i, enable ? "Enabling" : "Disabling");
                m_flash_prog_api_p->SectorSelSet(1, b, enable ? 1 : 0);
            });
        m_dwTableBlock[s] = m_dev_blocks - static_cast<uint32_t>(copy) - 1;
        m_iTableState = i;
    }
    return handled ? 1 : 0;
}

int BBMgr_Skip_SG_BBT_MPF_V2::BB_GetBadBlockInfo(unsigned char* info)
{
    if (info == nullptr || m_iTableState == -1 || m_BadBlockInfo_p == nullptr)
        return 0;
    const unsigned active = ActiveSocketMask();
    for (int s = 0; s < kMaxSockets; ++s) {
        if (!(active & (1u << s)) || m_dwTableBlock[s] != 0)
            continue;
        // A fresh device beside programmed ones: its bad blocks are not
        // known from a table.
        m_bMixRefused |= SocketChecks::RejectReporting(*this, s, 0x4242, 1, "Fresh and Reprogram devices are mixed %x",
                                                       static_cast<unsigned>(m_iTableState));
    }
    std::copy_n(m_BadBlockInfo_p, m_dev_blocks, info);
    return 1;
}
