// "ST Skip Bad Blocks" (unique ID 285): "Skip Bad Blocks" with a main and a
// mirror bad-block table block on each socket's highest good block and the
// next good block below it. The image reaches them through logical blocks
// m_dev_blocks - m_blk_bad_max (mirror) and the one after it (main), at the
// end of the programming range; the main block is programmed before the
// image.
//
// Each table block: page 0 the socket's two-bit table (TwoBitTable.h, 11
// good, 00 bad) put into the sector form (S = main-area words / 1,024
// sectors, sector s at byte 1,056 s followed by its 32 BCH parity bytes,
// 0xFF behind the last); the last page the signature page, the same on
// every socket ("Bbt0" or "1tbB", version 1, FF FF FF, eight 0x10, four
// 0x20, the maker text, its stored parities); the pages between are not
// written. On a 16-bit bus the pages go out with their byte pairs exchanged.
//
// At power-up the scheme asks for the table scan: page 0 and the last page
// of each of the last four blocks, from the top. A socket whose main
// signature is found takes its bad blocks from the table before it; when
// some sockets are new and others re-programmed, the re-programmed ones are
// reported (operation 3) and the engine goes on as "bad block detection"
// says.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "bbm/schemes/partition/TwoBitTable.h"
#include "bbm/schemes/skip_bbt/SkipBbtCodes.h"
#include "include/Kernel.h"

class BBMgr_ST_SKIP_BBT : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_ST_SKIP_BBT() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;
    uint32_t GetNumBlocksPreProg() override;
    int GetPreProgBlock(unsigned long i, unsigned long* blk) override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int i, int& page, int& blk) override;
    int BB_TableAnalyzeResult(int i, unsigned short** data) override;
    int BB_TableGetNumPages() override;
    int BB_GetBadBlockInfo(unsigned char* info) override;
    using BBMgr_Skip::BlockNumTranslate;
    // Slot 45: the two table blocks to their places, every other block the
    // skip of its socket (no range check: the engine checks its sockets).
    void BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long start) override;

    // The table pages and table places of every socket.
    void MapBlocks();
    // The sector form of a table page, in place.
    void MakeSpare(unsigned char* page);

    // ---- Members after the BadBlockMgr block ----
    unsigned char* m_bReadPage_p[4] = {}; // host memory, a page read back
    unsigned char* m_bBB_info_p = nullptr; // host memory, m_dev_blocks bytes, a bit per socket index
    uint8_t m_FoundTableInDevice[4] = {};
    unsigned char* m_bBBT_mirror_sig = nullptr; // module heap, a page
    unsigned char* m_bBBT_main_sig = nullptr;
    unsigned char* m_bBBT_table_p[4] = {}; // module heap, a page per socket index
    uint32_t m_location_mirror[4] = {};
    uint32_t m_location_main[4] = {};
    uint32_t m_logical_mirror = 0; // m_dev_blocks - m_blk_bad_max
    uint32_t m_logical_main = 0;   // m_logical_mirror + 1

private:
    static constexpr uint32_t kSector = 1024;
    static constexpr uint32_t kCodedSector = 1056;
    static constexpr uint32_t kSignatureBytes = 2112;

    uint32_t Sectors() const { return m_mainarea_sz_words / kSector; }
    void SignaturePageBuild(unsigned char* page, bool mirror);
    // Rejects each socket not in `rejected` (a mask) on which a block of the
    // image's skip range lands on one of its table blocks; true when the
    // host refused.
    bool TableBlocksCheck(unsigned rejected);
};

BB_SCHEME_REGISTER("ST Skip Bad Blocks", 285, "..\\BBMgr_ST_SKIP_BBT", BBMgr_ST_SKIP_BBT::Construct);

namespace {

// The signature page's bytes 8 to 58 and its two sector parities, as stored.
constexpr char kMakerText[] = "STMicroelectronics U-Boot (stm24_0120)";
constexpr uint8_t kMainParity0[32] = {0x00, 0x72, 0xdb, 0x19, 0x57, 0xc4, 0x5a, 0xea, 0x2c, 0x4a, 0x2d,
                                      0x64, 0xf0, 0x28, 0xfa, 0xb5, 0x1e, 0x24, 0x90, 0xb6, 0x57, 0x51,
                                      0xf8, 0xdf, 0x42, 0x90, 0x1a, 0xbb, 0x5d, 0x55, 0xab, 0x59};
constexpr uint8_t kMirrorParity0[32] = {0x71, 0xdf, 0x01, 0x22, 0xb0, 0xe5, 0x80, 0x95, 0x65, 0x7b, 0x4a,
                                        0x5a, 0xa8, 0x9d, 0x02, 0x53, 0xdd, 0x5a, 0xaf, 0x70, 0xc3, 0xa5,
                                        0x35, 0x3d, 0x76, 0x12, 0x17, 0x07, 0x28, 0x04, 0xcd, 0x05};
constexpr uint8_t kParity1[32] = {0x4e, 0x58, 0x0c, 0x7d, 0x69, 0x8f, 0x04, 0x46, 0x3c, 0x7c, 0xc2,
                                  0x8e, 0x2a, 0x3e, 0xe1, 0xba, 0xef, 0x92, 0xdd, 0xec, 0xe5, 0x65,
                                  0x8c, 0xc8, 0x8e, 0xf1, 0x65, 0xc0, 0x03, 0x33, 0xd9, 0x30};
constexpr uint8_t kMainSignature[6] = {'B', 'b', 't', '0', 0x01, 0xFF};

} // namespace

BBMgr_ST_SKIP_BBT::~BBMgr_ST_SKIP_BBT()
{
    kern::dbg_printf("BBMgr_ST_SKIP_BBT: dtor\n");
    for (int s = 0; s < kMaxSockets; ++s) {
        delete[] m_bBBT_table_p[s];
        m_bBBT_table_p[s] = nullptr;
        if (m_bReadPage_p[s])
            m_flash_prog_api_p->MemFree(m_bReadPage_p[s]);
        m_bReadPage_p[s] = nullptr;
    }
    delete[] m_bBBT_mirror_sig;
    delete[] m_bBBT_main_sig;
    m_bBBT_mirror_sig = m_bBBT_main_sig = nullptr;
    if (m_bBB_info_p)
        m_flash_prog_api_p->MemFree(m_bBB_info_p);
    m_bBB_info_p = nullptr;
}

BadBlockMgr* BBMgr_ST_SKIP_BBT::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_ST_SKIP_BBT>(params);
}

// ---------------------------------------------------------------------------
// Initialize
// ---------------------------------------------------------------------------

void BBMgr_ST_SKIP_BBT::Initialize()
{
    BadBlockMgr::Initialize();
    const uint32_t n = m_page_sz_bytes;
    // The signature page fills bytes 0 to 2,111, and the table must lie in
    // the coded sectors.
    if (n < kSignatureBytes || Sectors() == 0 || uint64_t{kCodedSector} * Sectors() > n ||
        TwoBitTable::Bytes(m_dev_blocks) > uint64_t{kSector} * Sectors()) {
        RaiseF(553, __LINE__, _BBFileName,
               "A page of %u bytes (%u main-area words) cannot hold the bad block tables of %u blocks", n,
               m_mainarea_sz_words, m_dev_blocks);
        return;
    }
    // Two table blocks at the end of the range, inside the device.
    if (m_blk_bad_max < 2 || m_blk_bad_max > m_dev_blocks) {
        RaiseF(553, __LINE__, _BBFileName, "%u bad blocks allowed leave no place for the bad block tables of %u blocks",
               m_blk_bad_max, m_dev_blocks);
        return;
    }
    for (const bool mirror : {false, true}) {
        unsigned char*& page = mirror ? m_bBBT_mirror_sig : m_bBBT_main_sig;
        if (page)
            continue;
        page = new (std::nothrow) unsigned char[n];
        if (page == nullptr) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "Malloc is not successful.");
            return;
        }
        SignaturePageBuild(page, mirror);
    }
    if (m_bBB_info_p == nullptr) {
        m_bBB_info_p = static_cast<unsigned char*>(m_flash_prog_api_p->MemAlloc(m_dev_blocks));
        if (m_bBB_info_p == nullptr) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "Malloc is not successful.");
            return;
        }
        std::fill_n(m_bBB_info_p, m_dev_blocks, 0);
    }
    for (int s = 0; s < kMaxSockets; ++s) {
        if (m_bBBT_table_p[s] == nullptr) {
            m_bBBT_table_p[s] = new (std::nothrow) unsigned char[n];
            if (m_bBBT_table_p[s])
                std::fill_n(m_bBBT_table_p[s], n, 0xFF);
        }
        if (m_bReadPage_p[s] == nullptr)
            m_bReadPage_p[s] = static_cast<unsigned char*>(m_flash_prog_api_p->MemAlloc(n));
        if (m_bBBT_table_p[s] == nullptr || m_bReadPage_p[s] == nullptr) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "Malloc is not successful.");
            return;
        }
        m_FoundTableInDevice[s] = 0;
    }
    m_logical_mirror = m_dev_blocks - m_blk_bad_max;
    m_logical_main = m_logical_mirror + 1;
    m_flash_prog_api_p->SectorSelSet(1, m_logical_mirror, 1);
    m_flash_prog_api_p->SectorSelSet(1, m_logical_main, 1);
    m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
}

void BBMgr_ST_SKIP_BBT::SignaturePageBuild(unsigned char* page, bool mirror)
{
    std::fill_n(page, m_page_sz_bytes, 0xFF);
    std::memcpy(page, TwoBitTable::Signature(mirror), 4);
    page[4] = 0x01;
    std::fill_n(page + 8, 8, 0x10);
    std::fill_n(page + 16, 4, 0x20);
    std::memcpy(page + 20, kMakerText, sizeof kMakerText); // its terminating 0x00 at byte 58
    std::memcpy(page + kSector, mirror ? kMirrorParity0 : kMainParity0, 32);
    std::memcpy(page + kCodedSector + kSector, kParity1, 32);
    if (m_dev_word_size == 2)
        BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 16);
}

// ---------------------------------------------------------------------------
// The range and the translation
// ---------------------------------------------------------------------------

uint32_t BBMgr_ST_SKIP_BBT::NumBlocksProgGet()
{
    const uint64_t range = uint64_t{m_dev_blocks} - m_blk_bad_max + 2;
    return static_cast<uint32_t>(std::min<uint64_t>(m_img_blocks, range));
}

uint32_t BBMgr_ST_SKIP_BBT::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_ST_SKIP_BBT::BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long)
{
    if (m_logical_main != 0 && (blk == m_logical_main || blk == m_logical_mirror)) {
        for (int s = 0; s < kMaxSockets; ++s)
            phys[s] = blk == m_logical_main ? m_location_main[s] : m_location_mirror[s];
        return;
    }
    SkipWalk(blk, phys, 0, 0);
}

void BBMgr_ST_SKIP_BBT::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                    ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    if (m_logical_main == 0 || (blk != m_logical_main && blk != m_logical_mirror))
        return;
    if (page == 0) {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = m_bBBT_table_p[s];
    } else if (page == m_pages_per_blk - 1) {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = blk == m_logical_main ? m_bBBT_main_sig : m_bBBT_mirror_sig;
    } else {
        // The pages between stay erased.
        mode = DATA_MODE_COMMON;
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = nullptr;
    }
}

uint32_t BBMgr_ST_SKIP_BBT::GetNumBlocksPreProg() { return 1; }

int BBMgr_ST_SKIP_BBT::GetPreProgBlock(unsigned long, unsigned long* blk)
{
    BlockNumTranslate(m_logical_main, blk, 0);
    PostF("PreProgram (BB-table) Block # %d ", static_cast<int>(m_dev_blocks - 1));
    return static_cast<int>(m_logical_main);
}

// ---------------------------------------------------------------------------
// The tables and their places
// ---------------------------------------------------------------------------

bool BBMgr_ST_SKIP_BBT::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool refused = false;
    unsigned rejected = 0;
    for (int s = 0; s < kMaxSockets; ++s) {
        const BadBlkTable* list = m_bad_blk_list_p[s];
        const uint32_t listed = list ? m_bad_blk_listed[s] : 0;
        uint32_t run = 0;
        for (uint32_t k = 0; k < listed; ++k) {
            run = uint64_t{list[k].dwBlkNum} + 4 >= m_dev_blocks ? run + 1 : 0;
            if (run > 2) {
                rejected |= 1u << s;
                refused |= SocketChecks::Reject(*this, s,
                                                "Can't find the block for bad block table in the last 4 blocks on "
                                                "SKT %d. \n",
                                                static_cast<int>(SocketNumChange(s + 1)));
                break;
            }
        }
    }
    if (refused)
        return true;
    MapBlocks();
    return TableBlocksCheck(rejected);
}

void BBMgr_ST_SKIP_BBT::MapBlocks()
{
    for (int s = 0; s < kMaxSockets; ++s) {
        unsigned char* page = m_bBBT_table_p[s];
        if (page == nullptr)
            continue;
        std::fill_n(page, m_page_sz_bytes, 0xFF);
        const BadBlkTable* list = m_bad_blk_list_p[s];
        TwoBitTable::MarkList(page, TwoBitTable::Bytes(m_dev_blocks), list, list ? m_bad_blk_listed[s] : 0);
        MakeSpare(page);
        if (m_dev_word_size == 2)
            BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 16);
        uint32_t places[2];
        SocketChecks::HighestGood(*this, s, places, 2);
        m_location_main[s] = places[0];
        m_location_mirror[s] = places[1];
        kern::dbg_printf("Find mainBBT == true,m_location_main:%d\n", static_cast<int>(places[0]));
    }
}

void BBMgr_ST_SKIP_BBT::MakeSpare(unsigned char* page)
{
    const uint32_t sectors = Sectors();
    const std::vector<unsigned char> input(page, page + uint64_t{kSector} * sectors);
    std::fill_n(page, m_page_sz_bytes, 0xFF);
    for (uint32_t s = 0; s < sectors; ++s) {
        unsigned char* out = page + uint64_t{kCodedSector} * s;
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(kSector * s), kSector, out);
        Ecc_bch_1kIn_Out32Byte(input.data() + kSector * s, out + kSector);
    }
}

bool BBMgr_ST_SKIP_BBT::TableBlocksCheck(unsigned rejected)
{
    bool refused = false;
    const uint32_t skip_end = std::min(NumBlocksProgGet(), m_logical_mirror);
    for (int s = 0; s < kMaxSockets; ++s) {
        if ((rejected & (1u << s)) || SocketChecks::FailedByDefaults(*this, s))
            continue;
        bool shared = m_location_main[s] == 0xFFFFFFFFu || m_location_mirror[s] == 0xFFFFFFFFu;
        for (uint32_t l = 0; l < skip_end && !shared; ++l) {
            unsigned long phys[kMaxSockets] = {};
            SkipWalk(l, phys, 0, 0);
            shared = phys[s] == m_location_main[s] || phys[s] == m_location_mirror[s];
        }
        // The table and that block's image data would be programmed into
        // one block.
        if (shared)
            refused |= SocketChecks::Reject(*this, s, "Not enough good blocks for the bad block tables on SKT %d \n",
                                            static_cast<int>(SocketNumChange(s + 1)));
    }
    return refused;
}

// ---------------------------------------------------------------------------
// The table scan
// ---------------------------------------------------------------------------

int BBMgr_ST_SKIP_BBT::BB_QueryStyle() { return 2; }

int BBMgr_ST_SKIP_BBT::BB_TableGetNumPages() { return 8; }

int BBMgr_ST_SKIP_BBT::BB_TableQueryPage(int i, int& page, int& blk)
{
    blk = static_cast<int>(m_dev_blocks) - 1 - i / 2;
    page = i % 2 == 0 ? 0 : static_cast<int>(m_pages_per_blk) - 1;
    return 1;
}

int BBMgr_ST_SKIP_BBT::BB_InitialHandleBBMark()
{
    std::fill_n(m_FoundTableInDevice, kMaxSockets, uint8_t{0});
    if (m_bBB_info_p)
        std::fill_n(m_bBB_info_p, m_dev_blocks, 0);
    return 1;
}

int BBMgr_ST_SKIP_BBT::BB_TableAnalyzeResult(int i, unsigned short** data)
{
    if (i == 0)
        BB_InitialHandleBBMark();
    if (data == nullptr || m_bBB_info_p == nullptr)
        return 1;
    const unsigned active = ActiveSocketMask();
    const uint32_t words = m_mainarea_sz_words + m_spare_sz_words;
    std::vector<unsigned char> cells(2 * size_t{words});
    for (int s = 0; s < kMaxSockets; ++s) {
        unsigned char* page = m_bReadPage_p[s];
        if (!(active & (1u << s)) || m_FoundTableInDevice[s] || data[s] == nullptr || page == nullptr)
            continue;
        // The bus words as the programmer's memory holds them, high byte
        // first, then the device's bytes of them.
        for (uint32_t w = 0; w < words; ++w) {
            cells[2 * size_t{w}] = static_cast<unsigned char>(data[s][w] >> 8);
            cells[2 * size_t{w} + 1] = static_cast<unsigned char>(data[s][w]);
        }
        std::fill_n(page, m_page_sz_bytes, 0xFF);
        BBTable_Flexmemcpy(page, cells.data(), words, 0);
        // On a 16-bit bus the pages went out with their byte pairs
        // exchanged: exchanged back, the page reads as it was built.
        if (m_dev_word_size == 2)
            BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 16);
        const unsigned char bit = static_cast<unsigned char>(1u << s);
        if (i % 2 == 0) {
            // The table's kilobytes each before their parity; entries 01
            // and 10 count as good.
            TwoBitTable::ForEachIn(
                [&](uint64_t j) { return page[j + (j / kSector) * (kCodedSector - kSector)]; }, m_dev_blocks / 4,
                m_dev_blocks, TwoBitTable::kBad, [&](uint32_t b) { m_bBB_info_p[b] |= bit; });
        } else if (std::equal(kMainSignature, kMainSignature + 6, page)) {
            m_FoundTableInDevice[s] = 1;
        } else {
            // The table bits just gathered are not a table's.
            for (uint32_t b = 0; b < m_dev_blocks; ++b)
                m_bBB_info_p[b] &= static_cast<unsigned char>(~bit);
        }
    }
    return 1;
}

int BBMgr_ST_SKIP_BBT::BB_GetBadBlockInfo(unsigned char* info)
{
    const unsigned active = ActiveSocketMask();
    unsigned reprogrammed = 0, fresh = 0;
    for (int s = 0; s < kMaxSockets; ++s) {
        if (!(active & (1u << s)))
            continue;
        (m_FoundTableInDevice[s] ? reprogrammed : fresh) |= 1u << s;
    }
    if (fresh == 0) {
        if (info && m_bBB_info_p)
            std::copy_n(m_bBB_info_p, m_dev_blocks, info);
        return 1;
    }
    if (reprogrammed) {
        PostF("BYTE %d will to disable re-program ones\n", static_cast<int>(reprogrammed));
        m_flash_prog_api_p->MisCompareReport(AlgorithmTypes::PROGRAM, static_cast<uint8_t>(reprogrammed), 0, 1);
    }
    return 0;
}
