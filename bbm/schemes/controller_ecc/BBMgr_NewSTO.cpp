// "NewSTO MP With BBT" (unique ID 313): up to 16 partitions of the QMP
// table with a fourth feature, "QMP Partition n Attribute": 0xFFFFFFFF fills
// the partition from its start upward, any other value from its end
// downward, each socket's bad blocks skipped; the blocks outside the
// partitions' data leave the job. Blocks outside every partition have no
// physical block.
//
// Tables: page 0 of logical blocks m_dev_blocks - 1 (main, "Bbt0") and
// m_dev_blocks - 2 (mirror, "1tbB"), programmed before the other blocks,
// carry the socket's two-bit table (a bad block's pair 10), the signature at
// main + 8, the version ("Version Number", low byte) at main + 12, and per
// 512-byte main sector k the code ECC_Schneider_3BYTE of the sector with the
// bytes of each 32-bit group reversed, its bytes 1, 0, 2 at main + 16k + 2.
// Their other pages are left unwritten. The two blocks go through the
// partition maps like any block, so they must lie inside a partition.
//
// In table style the scan reads page 0 of the top m_blk_bad_max blocks; a
// page with either signature at main + 8 marks the blocks whose pairs are
// 10 bad on that socket.
//
// 8-bit buses only: a table on a 16-bit bus is refused.
#include <algorithm>
#include <cstring>

#include "bbm/codes/HammingLayouts.h"
#include "bbm/schemes/partition/MtdBbtPattern.h"
#include "bbm/schemes/partition/QmpPartitionEngine.h"
#include "frame/LM_Phapi.h"
#include "include/Kernel.h"

class BBMgr_NewSTO : public QmpPartitionEngine<16> {
public:
    BBMgr_NewSTO(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_NewSTO() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    void PageDataGetRead(unsigned long blk, unsigned long page, unsigned char*& data_p, ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;
    uint32_t GetNumBlocksPreProg() override;
    int GetPreProgBlock(unsigned long i, unsigned long* blk) override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int i, int& page, int& blk) override;
    int BB_TableAnalyzeResult(int i, unsigned short** data) override;
    int BB_TableGetNumPages() override;
    int BB_GetBadBlockInfo(unsigned char* info) override;

    bool MapBlocks();
    // Each socket's table page from its bad-block list.
    void CreateBBT();

    // ---- Members after the QMP block ----
    uint32_t m_dwPartAttr[16] = {}; // 0xFFFFFFFF: filled from the start, else from the end
    uint32_t m_dwVersion = 1;
    unsigned char* m_TableBuf_p[4] = {}; // per socket index, one page of host memory
    bool m_bTableFound = false;
    unsigned char* m_BadBlockInfo_p = nullptr; // m_dev_blocks bytes of host memory
    unsigned char* m_ReadBuf_p[4] = {};        // per socket index, one page of host memory
    unsigned char* m_Scratch_p[4] = {};        // per socket index, a main area of host memory

protected:
    uint64_t DataStart(uint32_t k) const override;
    uint64_t DataEnd(uint32_t k) const override;
    PartitionMap::Table MapTable() override;

private:
    bool TopFilled(uint32_t k) const { return m_dwPartAttr[k] != 0xFFFFFFFFu; }
    bool WidthSupported();
    unsigned char* HostPage(unsigned char*& buffer, uint32_t bytes);
    void Release(unsigned char*& buffer);
    void TableBlocksCheck();

    PartitionMap::Fill m_fill[16] = {};
};

BB_SCHEME_REGISTER("NewSTO MP With BBT", 313, "..\\BBMgr_NewSTO", BBMgr_NewSTO::Construct);

namespace {
const uint32_t kPageSizes[] = {512, 2048, 4096, 8192, 0};
const BBMgr_NewSTO::Style kStyle{
    _BBFileName, "QMP", &PartitionTable::kQmpNames, "SKT ", kPageSizes, true, true,
};
constexpr const char* kNoMemory = "No Enough memory allocated\n";
const MtdBbtPattern& kLayout = MtdBbtPattern::kN;
} // namespace

BBMgr_NewSTO::BBMgr_NewSTO(BB_SCHEME_CTOR_PARAMS) : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle) {}

BBMgr_NewSTO::~BBMgr_NewSTO()
{
    kern::dbg_printf("BBMgr_NewSTO: dtor\n");
    for (int s = 0; s < kMaxSockets; ++s) {
        Release(m_TableBuf_p[s]);
        Release(m_ReadBuf_p[s]);
        Release(m_Scratch_p[s]);
    }
    Release(m_BadBlockInfo_p);
}

BadBlockMgr* BBMgr_NewSTO::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_NewSTO>(params); }

void BBMgr_NewSTO::Release(unsigned char*& buffer)
{
    if (buffer)
        m_flash_prog_api_p->MemFree(buffer);
    buffer = nullptr;
}

unsigned char* BBMgr_NewSTO::HostPage(unsigned char*& buffer, uint32_t bytes)
{
    if (buffer == nullptr)
        buffer = static_cast<unsigned char*>(m_flash_prog_api_p->MemAlloc(bytes));
    if (buffer == nullptr)
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, kNoMemory);
    return buffer;
}

// ---------------------------------------------------------------------------
// Initialize
// ---------------------------------------------------------------------------

void BBMgr_NewSTO::Initialize()
{
    BadBlockMgr::Initialize();
    const PartitionTable::Field attribute{"Attribute", m_dwPartAttr};
    PartitionTableRead(&attribute);
    SFValueGetPrivate("Version Number", &m_dwVersion, __LINE__, _BBFileName);
    DeselectOutsideData();
    TableBlocksCheck();

    if (m_BadBlockInfo_p == nullptr)
        m_BadBlockInfo_p = static_cast<unsigned char*>(m_flash_prog_api_p->MemAlloc(m_dev_blocks));
    if (m_BadBlockInfo_p == nullptr) {
        ExcErrorMsg(32, __LINE__, _BBFileName, "assert failed: m_BadBlockInfo_p");
        return;
    }
    std::fill_n(m_BadBlockInfo_p, m_dev_blocks, 0);
    BlockMapsAllocate();
    for (int s = 0; s < kMaxSockets; ++s) {
        if (!HostPage(m_TableBuf_p[s], m_page_sz_bytes) || !HostPage(m_ReadBuf_p[s], m_page_sz_bytes) ||
            !HostPage(m_Scratch_p[s], m_mainarea_sz_bytes))
            return;
    }
    PageSizeCheck();
    // The table's bytes lie at fixed offsets from the main area's end.
    const uint64_t needed = kLayout.Needed(m_page_sz_bytes, m_mainarea_sz_bytes, m_dev_blocks);
    if (needed > m_page_sz_bytes) {
        RaiseF(553, __LINE__, _BBFileName,
               "Page size of %u bytes is too small for the bad block table of %u blocks (%llu bytes needed)",
               m_page_sz_bytes, m_dev_blocks, static_cast<unsigned long long>(needed));
        return;
    }
    if (m_SpecialBBmark_p == nullptr)
        SpecialBBmarkBuild();
}

// The two table blocks are pre-programmed through the maps: outside every
// partition they would have no physical block.
void BBMgr_NewSTO::TableBlocksCheck()
{
    for (uint32_t logical : {m_dev_blocks - 1, m_dev_blocks - 2}) {
        bool inside = false;
        for (uint32_t k = 0; k < kPartitions && !inside; ++k)
            inside = IsPartitionUsed(k) && m_dwPartStart[k] <= logical && logical <= m_dwPartEnd[k];
        if (!inside) {
            RaiseF(553, __LINE__, _BBFileName,
                   "Bad block table blocks %u and %u must lie inside a partition; block %u lies outside every "
                   "partition",
                   m_dev_blocks - 1, m_dev_blocks - 2, logical);
            return;
        }
    }
}

uint64_t BBMgr_NewSTO::DataStart(uint32_t k) const
{
    if (!TopFilled(k))
        return m_dwPartStart[k];
    const uint64_t end = uint64_t{m_dwPartEnd[k]} + 1;
    // A Length above End + 1 has no start: taken as beyond the device.
    return end >= m_dwPartLength[k] ? end - m_dwPartLength[k] : ~uint64_t{0};
}

uint64_t BBMgr_NewSTO::DataEnd(uint32_t k) const
{
    return TopFilled(k) ? uint64_t{m_dwPartEnd[k]} + 1 : uint64_t{m_dwPartStart[k]} + m_dwPartLength[k];
}

// ---------------------------------------------------------------------------
// The maps and the tables
// ---------------------------------------------------------------------------

PartitionMap::Table BBMgr_NewSTO::MapTable()
{
    PartitionMap::Table t = QmpPartitionEngine::MapTable();
    for (uint32_t k = 0; k < kPartitions; ++k)
        m_fill[k] = TopFilled(k) ? PartitionMap::Fill::Down : PartitionMap::Fill::Up;
    t.fill = m_fill;
    return t;
}

bool BBMgr_NewSTO::MapBlocks()
{
    uint32_t* const counts[4] = {m_dwPartBadBlks[0], m_dwPartBadBlks[1], m_dwPartBadBlks[2], m_dwPartBadBlks[3]};
    PartitionMap::Report report{_BBFileName, "SKT "};
    report.up_end = "assert failed: endBlock < m_dev_blocks";
    report.up_start = "assert failed: logBlock >= 0";
    return PartitionMap::Build(*this, m_dwBlockMap, counts, MapTable(), report);
}

bool BBMgr_NewSTO::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    const bool refused = MapBlocks();
    CreateBBT();
    return refused;
}

bool BBMgr_NewSTO::WidthSupported()
{
    if (m_dev_word_size == 1)
        return true;
    kern::dbg_printf("16 bit width is not supported in BBMgr_NewSTO at this version!!!\n");
    m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "16 bit width is not supported!");
    return false;
}

void BBMgr_NewSTO::CreateBBT()
{
    if (!WidthSupported())
        return;
    for (int s = 0; s < kMaxSockets; ++s) {
        unsigned char* table = m_TableBuf_p[s];
        if (table == nullptr)
            return;
        kLayout.Fill(table, m_page_sz_bytes, nullptr);
        kLayout.MarkList(table, m_dev_blocks, m_bad_blk_list_p[s], m_bad_blk_listed[s], [](uint32_t, uint32_t) {});
    }
}

void BBMgr_NewSTO::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                               ImagePageInfo& ipi)
{
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, _BBFileName, nullptr);
        return;
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    mode = DATA_MODE_COMMON;
    if (blk + 2 < m_dev_blocks)
        return;
    if (page != 0) {
        // The tables' blocks hold nothing but their first page.
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = nullptr;
        return;
    }
    if (!WidthSupported())
        return;
    mode = DATA_MODE_PER_SOCKET;
    const unsigned active = ActiveSocketMask();
    const uint32_t main = m_mainarea_sz_bytes;
    for (int s = 0; s < kMaxSockets; ++s) {
        unsigned char* table = m_TableBuf_p[s];
        if (!(active & (1u << s)) || table == nullptr)
            continue;
        kLayout.Stamp(table, main, blk == m_dev_blocks - 2, static_cast<uint8_t>(m_dwVersion & 0xFF));
        kLayout.Codes(table, m_page_sz_bytes, main, [&](uint32_t, const uint8_t* sector, uint8_t* code) {
            unsigned char* reversed = m_Scratch_p[s];
            BBMgr_SwapEndian(const_cast<unsigned char*>(sector), MtdBbtPattern::kSector, reversed, 32);
            unsigned char ecc[3];
            ECC_Schneider_3BYTE(reversed, static_cast<int>(MtdBbtPattern::kSector), ecc);
            code[0] = ecc[1];
            code[1] = ecc[0];
            code[2] = ecc[2];
        });
        data_p[s] = table;
    }
}

void BBMgr_NewSTO::PageDataGetRead(unsigned long blk, unsigned long page, unsigned char*& data_p, ImagePageInfo& ipi)
{
    DATA_MODE_E mode;
    unsigned char* pointers[kMaxSockets] = {};
    BadBlockMgr::PageDataGet(blk, page, mode, pointers, ipi);
    data_p = pointers[0];
}

// ---------------------------------------------------------------------------
// Pre-programmed blocks and the table-style scan
// ---------------------------------------------------------------------------

uint32_t BBMgr_NewSTO::GetNumBlocksPreProg() { return 2; }

int BBMgr_NewSTO::GetPreProgBlock(unsigned long i, unsigned long* blk)
{
    const unsigned long table_block = m_dev_blocks - 1 - i;
    BlockNumTranslate(table_block, blk);
    PostF("PreProgram (BB-table) Block # %d ", static_cast<int>(table_block));
    return static_cast<int>(table_block);
}

int BBMgr_NewSTO::BB_QueryStyle() { return 2; }

int BBMgr_NewSTO::BB_InitialHandleBBMark()
{
    m_bTableFound = false;
    if (m_BadBlockInfo_p)
        std::fill_n(m_BadBlockInfo_p, m_dev_blocks, 0);
    return 1;
}

int BBMgr_NewSTO::BB_TableGetNumPages() { return static_cast<int>(m_blk_bad_max); }

// From the top block down, never below block 0.
int BBMgr_NewSTO::BB_TableQueryPage(int i, int& page, int& blk)
{
    if (i < 0 || static_cast<uint32_t>(i) >= std::min(m_blk_bad_max, m_dev_blocks))
        return 0;
    blk = static_cast<int>(m_dev_blocks - 1 - static_cast<uint32_t>(i));
    page = 0;
    return 1;
}

int BBMgr_NewSTO::BB_TableAnalyzeResult(int i, unsigned short** data)
{
    if (i < 0 || static_cast<uint32_t>(i) >= m_blk_bad_max || data == nullptr || m_BadBlockInfo_p == nullptr)
        return 0;
    const unsigned active = ActiveSocketMask();
    const uint32_t main = m_mainarea_sz_bytes;
    for (int s = 0; s < kMaxSockets; ++s) {
        unsigned char* page = m_ReadBuf_p[s];
        if (!(active & (1u << s)) || page == nullptr || data[s] == nullptr)
            continue;
        // The data byte of each bus cell the engine read: on this 8-bit bus
        // the low-order byte of the 16-bit word.
        std::fill_n(page, m_page_sz_bytes, 0xFF);
        for (uint32_t k = 0; k < m_page_sz_words && k < m_page_sz_bytes; ++k)
            page[k] = static_cast<unsigned char>(data[s][k] & 0xFF);
        if (uint64_t{main} + 12 > m_page_sz_bytes || !TwoBitTable::HasSignature(page + main + 8))
            continue;
        TwoBitTable::ForEach(page, main, m_dev_blocks, TwoBitTable::kLowCleared,
                             [&](uint32_t b) { m_BadBlockInfo_p[b] |= static_cast<unsigned char>(1u << s); });
        m_bTableFound = true;
    }
    return 1;
}

int BBMgr_NewSTO::BB_GetBadBlockInfo(unsigned char* info)
{
    if (info == nullptr || !m_bTableFound || m_BadBlockInfo_p == nullptr)
        return 0;
    std::copy_n(m_BadBlockInfo_p, m_dev_blocks, info);
    return 1;
}
