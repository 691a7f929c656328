#include "bbm/schemes/controller_ecc/ControllerEccPartition.h"

#include <algorithm>
#include <cstring>

#include "bbm/schemes/partition/SocketChecks.h"
#include "frame/LM_Phapi.h"

namespace {
constexpr const char* kMallocFailed = "Malloc is not successful.";
constexpr uint32_t kMarkEntries = 64;
} // namespace

ControllerEccPartition::ControllerEccPartition(BB_SCHEME_CTOR_PARAMS, const Style& qmp, const EccStyle& ecc)
    : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, qmp),
      m_TablePage_p{},
      m_TableFoundMask(0xFFFFFFFFu),
      m_BadBlkInfo_p(nullptr),
      m_dwNumParts(0),
      m_dwBbtEnabled(ecc.setting_default),
      m_dwDebugMsg(1),
      m_ecc_p(&ecc),
      m_fill{}
{
}

ControllerEccPartition::~ControllerEccPartition()
{
    for (unsigned char*& page : m_TablePage_p) {
        if (page)
            m_flash_prog_api_p->MemFree(page);
        page = nullptr;
    }
    if (m_BadBlkInfo_p)
        m_flash_prog_api_p->MemFree(m_BadBlkInfo_p);
    m_BadBlkInfo_p = nullptr;
}

// ---------------------------------------------------------------------------
// Initialize and its steps
// ---------------------------------------------------------------------------

void ControllerEccPartition::Initialize()
{
    SettingsRead();
    Banner();
    BadBlockMgr::Initialize();
    TableGeometryCheck();
    BuffersAllocate();
    PartitionsRead();
    SelectPartitionData();
    MapsAllocate();
    if (m_SpecialBBmark_p == nullptr)
        SpecialBBmarkBuild();
}

void ControllerEccPartition::SettingsRead()
{
    m_dwBbtEnabled = m_ecc_p->setting_default;
    m_flash_prog_api_p->SFValueGet(m_ecc_p->setting, &m_dwBbtEnabled);
    m_dwDebugMsg = 1;
    m_flash_prog_api_p->SFValueGet("Debug Messages in Eventlog", &m_dwDebugMsg);
}

void ControllerEccPartition::Banner()
{
    PostF("%s was built on %s %s    Bbt-P?:%d dbg:%d", m_ecc_p->name, __DATE__, __TIME__,
          static_cast<int>(m_dwBbtEnabled), static_cast<int>(m_dwDebugMsg));
    // The value is added to the partition count where the partitions are
    // selected and mapped: only its two meanings can be taken.
    if (m_ecc_p->table && m_dwBbtEnabled > 1)
        RaiseF(553, __LINE__, m_style_p->file, "%s %u is neither 0 (table on) nor 1 (table off)", m_ecc_p->setting,
               m_dwBbtEnabled);
}

// The table's bytes lie at fixed page offsets: a page too short for them, or
// a device whose table does not fit the page, would be written past the page
// buffer.
void ControllerEccPartition::TableGeometryCheck()
{
    if (!TableOn())
        return;
    const uint64_t needed = m_ecc_p->table->Needed(m_page_sz_bytes, m_mainarea_sz_bytes, m_dev_blocks);
    if (needed > m_page_sz_bytes || m_dev_blocks < 2)
        RaiseF(553, __LINE__, m_style_p->file,
               "Page size of %u bytes is too small for the bad block table of %u blocks (%llu bytes needed)",
               m_page_sz_bytes, m_dev_blocks, static_cast<unsigned long long>(needed));
}

void ControllerEccPartition::BuffersAllocate()
{
    for (unsigned char*& page : m_TablePage_p) {
        if (page == nullptr)
            page = static_cast<unsigned char*>(m_flash_prog_api_p->MemAlloc(m_page_sz_bytes));
        if (page == nullptr) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_style_p->file, kMallocFailed);
            return;
        }
    }
    if (m_BadBlkInfo_p == nullptr)
        m_BadBlkInfo_p = static_cast<unsigned char*>(m_flash_prog_api_p->MemAlloc(m_dev_blocks));
    if (m_BadBlkInfo_p == nullptr) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_style_p->file, kMallocFailed);
        return;
    }
    std::fill_n(m_BadBlkInfo_p, m_dev_blocks, 0);
}

void ControllerEccPartition::PartitionsRead()
{
    PartitionTableRead();
    m_dwNumParts = 0;
    for (uint32_t k = 0; k < kPartitions; ++k)
        if (IsPartitionUsed(k))
            m_dwNumParts = k + 1;
    if (TableOn() && m_dwNumParts == 0)
        RaiseF(553, __LINE__, m_style_p->file, "%s is 0, but no partition is configured to hold the bad block table",
               m_ecc_p->setting);
}

void ControllerEccPartition::PartitionCheck(uint32_t k)
{
    if (m_dwPartEnd[k] == PartitionTable::kUnused)
        return;
    const char* fault = nullptr;
    if (m_dwPartEnd[k] < m_dwPartStart[k])
        fault = "Partition Start address exceeds end address.";
    else if (m_dwPartSize[k] < m_dwPartLength[k])
        fault = "Partition length exceeds partition size.";
    else if (k > 0 && m_dwPartStart[k] <= m_dwPartEnd[k - 1])
        fault = "Partition overlap.";
    if (fault)
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_style_p->file, fault);
}

void ControllerEccPartition::SelectPartitionData()
{
    DeselectAll();
    const uint32_t ordinary = TableOn() ? m_dwNumParts - 1 : m_dwNumParts;
    for (uint32_t p = 0; p < ordinary; ++p)
        if (IsPartitionUsed(p))
            SelectRun(m_dwPartStart[p], m_dwPartLength[p]);
    if (TableOn())
        SelectRun(m_dwPartEnd[TablePartition()], m_dwPartLength[TablePartition()], true);
    m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
}

void ControllerEccPartition::MapsAllocate()
{
    PartitionMap::Allocate(*this, m_dwBlockMap, m_style_p->file, true, kMallocFailed);
}

void ControllerEccPartition::SpecialBBmarkBuild()
{
    SpecialMarkList::QmpRule rule;
    rule.small_page_mark_only = true;
    rule.width_message = "device data width specified nither 16 nor 8!?";
    QmpSpecialBBmarkBuild(kMarkEntries, rule);
}

// ---------------------------------------------------------------------------
// Translation and the maps
// ---------------------------------------------------------------------------

void ControllerEccPartition::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    if (blk > m_dev_blocks - 1 || m_dev_blocks == 0 || m_dwBlockMap[0] == nullptr) {
        m_flash_prog_api_p->ExceptionThrow(552, __LINE__, m_style_p->file, "Wrong Block # Passed In");
        return;
    }
    for (int s = 0; s < kMaxSockets; ++s)
        phys[s] = m_dwBlockMap[s][blk];
}

uint32_t ControllerEccPartition::NumBlocksReadGet() { return NumBlocksProgGet(); }

PartitionMap::Table ControllerEccPartition::MapTable()
{
    PartitionMap::Table t = QmpPartitionEngine::MapTable();
    t.count = m_dwNumParts;
    for (uint32_t p = 0; p < kPartitions; ++p)
        m_fill[p] = PartitionMap::Fill::Up;
    if (TableOn())
        m_fill[TablePartition()] = PartitionMap::Fill::Own;
    t.fill = m_fill;
    t.own = this;
    t.identity_fill = true;
    return t;
}

bool ControllerEccPartition::ListedBad(int s, uint32_t b) const { return SocketChecks::ListedIn(*this, s, b, b) > 0; }

// The table partition: the two highest good blocks take the two copies.
bool ControllerEccPartition::Map(int s, uint32_t j, uint32_t bad, uint32_t* map, bool& refused)
{
    const uint32_t start = m_dwPartStart[j];
    const uint32_t end = m_dwPartEnd[j];
    const uint64_t top = std::min<uint64_t>(end, m_dev_blocks - 1);
    uint32_t copies[2] = {};
    int found = 0;
    if (end > start)
        for (uint64_t b = top + 1; b-- > start && found < 2;)
            if (!ListedBad(s, static_cast<uint32_t>(b)))
                copies[found++] = static_cast<uint32_t>(b);
    if (found < 2) {
        refused |= Reject(s, j, bad);
        return false;
    }
    map[m_dev_blocks - 1] = copies[0];
    map[m_dev_blocks - 2] = copies[1];
    if (copies[0] != m_dev_blocks - 1)
        PostF("Mapped socket: %d  BB/PP-table blocks to: %d ", static_cast<int>(SocketNumChange(s + 1)),
              static_cast<int>(copies[0]));
    // The partition's data stay on their blocks: none of them may be bad.
    const uint64_t data_end = std::min<uint64_t>(uint64_t{end} + 1, m_dev_blocks);
    const uint64_t length = m_dwPartLength[j];
    for (uint64_t logical = data_end > length ? data_end - length : 0; logical < data_end; ++logical) {
        if (ListedBad(s, map[logical])) {
            refused |= Reject(s, j, bad);
            return false;
        }
    }
    return true;
}

bool ControllerEccPartition::Reject(int s, uint32_t j, uint32_t bad)
{
    return SocketChecks::RejectReporting(*this, s, bad, 0x4444, "Too many bad (%d) blocks in partition %d on DUT%d",
                                         static_cast<int>(bad), static_cast<int>(j),
                                         static_cast<int>(SocketNumChange(s + 1)));
}

bool ControllerEccPartition::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    const bool refused = MapPartitions();
    if (!m_ecc_p->print_only_with_debug || m_dwDebugMsg != 0) {
        const unsigned active = ActiveSocketMask();
        for (int s = kMaxSockets; s-- > 0;)
            if (active & (1u << s))
                for (uint32_t p = 0; p < m_dwNumParts; ++p)
                    PrintPartitionTable(s, p);
        for (int s = kMaxSockets; s-- > 0;)
            PrintMappedBlocks(s);
    }
    return refused;
}

bool ControllerEccPartition::MapPartitions() { return MapBlocks(); }

void ControllerEccPartition::PrintPartitionTable(int s, uint32_t p)
{
    if (p == 0)
        PostF("Skt P StartB EndB Size BB");
    if (!IsPartitionUsed(p))
        return;
    PostF("%3X %1X %4d %4d %4d %4d", static_cast<unsigned>(SocketNumChange(s + 1)), p,
          static_cast<int>(m_dwPartStart[p]), static_cast<int>(m_dwPartEnd[p]), static_cast<int>(m_dwPartLength[p]),
          static_cast<int>(m_dwPartBadBlks[s][p]));
}

void ControllerEccPartition::PrintMappedBlocks(int s)
{
    const BadBlkTable* list = m_bad_blk_list_p[s];
    const uint32_t* map = m_dwBlockMap[s];
    if (list == nullptr || map == nullptr)
        return;
    const int socket = static_cast<int>(SocketNumChange(s + 1));
    for (uint32_t k = 0; k < m_bad_blk_listed[s]; ++k) {
        const uint32_t b = list[k].dwBlkNum;
        if (b >= m_dev_blocks)
            continue;
        if (map[b] != b)
            PostF("SKT:%d, Blocks mapped %d --> %d", socket, static_cast<int>(b), static_cast<int>(map[b]));
        else if (m_dwDebugMsg >= m_ecc_p->not_used_level)
            PostF("SKT:%d, Blocks mapped %d --> Not used", socket, static_cast<int>(b));
    }
}

void ControllerEccPartition::SwapEndianBuff(unsigned char* buffer, uint32_t bytes)
{
    for (uint32_t i = 0; i + 1 < bytes; i += 2)
        std::swap(buffer[i], buffer[i + 1]);
}

// ---------------------------------------------------------------------------
// The table pages
// ---------------------------------------------------------------------------

void ControllerEccPartition::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                         unsigned char** data_p, ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    mode = DATA_MODE_COMMON;
    if (blk < static_cast<uint32_t>(m_dev_blocks - 2) || page != 0)
        return;
    PostF("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", static_cast<int>(blk), static_cast<int>(page),
          static_cast<int>(m_page_sz_bytes), m_dwBbtEnabled);
    if (!TableOn())
        return;
    mode = DATA_MODE_PER_SOCKET;
    const MtdBbtPattern& layout = *m_ecc_p->table;
    for (unsigned char* buffer : m_TablePage_p)
        layout.Fill(buffer, m_page_sz_bytes, data_p[0]);
    const unsigned active = ActiveSocketMask();
    for (int s = 0; s < kMaxSockets; ++s) {
        if (!(active & (1u << s)))
            continue;
        TablePageBuild(s, blk);
        data_p[s] = m_TablePage_p[s];
    }
    if (m_dwDebugMsg != 0)
        PostF("Added BB-TABLE in image.bin %d %d %x %x", static_cast<int>(blk), static_cast<int>(page), data_p[0][512],
              data_p[0][513]);
}

void ControllerEccPartition::TablePageBuild(int s, unsigned long blk)
{
    const MtdBbtPattern& layout = *m_ecc_p->table;
    unsigned char* page = m_TablePage_p[s];
    const int socket = static_cast<int>(SocketNumChange(s + 1));
    layout.Stamp(page, m_mainarea_sz_bytes, blk == m_dev_blocks - 2, 1);
    layout.MarkList(page, m_dev_blocks, m_bad_blk_list_p[s], m_bad_blk_listed[s], [&](uint32_t b, uint32_t byte) {
        if (m_dwDebugMsg >= m_ecc_p->adding_level)
            PostF("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", static_cast<unsigned>(socket),
                  static_cast<unsigned>(m_dev_blocks - blk), static_cast<int>(b), byte, page[byte], b % 4);
    });
    if (m_dev_word_size == 2) {
        const bool swap = layout.swap == MtdBbtPattern::Swap16::Always ||
                          (layout.swap == MtdBbtPattern::Swap16::UnlessByteOrder &&
                           m_flash_prog_api_p->JobParamGet(8) == 0);
        if (swap)
            SwapEndianBuff(page, m_page_sz_bytes);
    }
    if (m_ecc_p->code == nullptr)
        return;
    layout.Codes(page, m_page_sz_bytes, m_mainarea_sz_bytes, [&](uint32_t k, const uint8_t* sector, uint8_t* code) {
        m_ecc_p->code(sector, code);
        if (m_dwDebugMsg == 0)
            return;
        if (layout.code_bytes == 3)
            PostF("ecc-tbl0Check %X %X %X %X   %X %X %X", page[0], page[1], page[2], page[3], code[0], code[1],
                  code[2]);
        else
            PostF("ecc-tbl0 Check Dut: %x Row: %x  %X %X %X %X %X %X %X %X %X %X", static_cast<unsigned>(s), k,
                  code[0], code[1], code[2], code[3], code[4], code[5], code[6], code[7], code[8], code[9]);
    });
}

// ---------------------------------------------------------------------------
// Pre-program block and the table-style scan
// ---------------------------------------------------------------------------

uint32_t ControllerEccPartition::GetNumBlocksPreProg() { return 0; }

int ControllerEccPartition::GetPreProgBlock(unsigned long, unsigned long* blk)
{
    const unsigned long table_block = m_dev_blocks - 1;
    BlockNumTranslate(table_block, blk);
    PostF("PreProgram (BB-table) Block # %d ", static_cast<int>(table_block));
    return static_cast<int>(table_block);
}

int ControllerEccPartition::BB_QueryStyle() { return 2; }

int ControllerEccPartition::BB_InitialHandleBBMark()
{
    m_TableFoundMask = 0xFFFFFFFFu;
    if (m_BadBlkInfo_p)
        std::fill_n(m_BadBlkInfo_p, m_dev_blocks, 0);
    return 1;
}

int ControllerEccPartition::BB_TableGetNumPages() { return 4; }

int ControllerEccPartition::BB_TableQueryPage(int i, int& page, int& blk)
{
    if (i < 0 || i >= 4)
        return 0;
    blk = static_cast<int>(m_dev_blocks - 4 + static_cast<uint32_t>(i));
    page = 0;
    return 1;
}

int ControllerEccPartition::BB_TableAnalyzeResult(int, unsigned short**) { return 0; }

int ControllerEccPartition::BB_GetBadBlockInfo(unsigned char*) { return 0; }
