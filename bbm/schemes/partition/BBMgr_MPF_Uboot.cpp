#include "bbm/schemes/partition/BBMgr_MPF_Uboot.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bbm/schemes/partition/TwoBitTable.h"
#include "include/Kernel.h"

BB_SCHEME_REGISTER("Multiple Partition Uboot", 184, "..\\BBMgr_MPF_Uboot", BBMgr_MPF_Uboot::Construct);

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

BBMgr_MPF_Uboot::BBMgr_MPF_Uboot(BB_SCHEME_CTOR_PARAMS) : BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS)
{
    const uint32_t bytes = PageBytes();
    m_pBlankPage = new (std::nothrow) unsigned char[bytes];
    m_pTablePage = new (std::nothrow) unsigned char*[kMaxSockets]();
    if (m_pTablePage)
        for (int s = 0; s < kMaxSockets; ++s)
            m_pTablePage[s] = new (std::nothrow) unsigned char[bytes];
    m_pMarkData = new (std::nothrow) uint16_t[bytes];
    m_pMarkMask = new (std::nothrow) uint16_t[bytes];
    m_pBadBlockInfo = new (std::nothrow) unsigned char[m_dev_blocks]();

    bool complete = m_pBlankPage && m_pTablePage && m_pMarkData && m_pMarkMask && m_pBadBlockInfo;
    for (int s = 0; complete && s < kMaxSockets; ++s)
        complete = m_pTablePage[s] != nullptr;
    if (!complete) {
        // Nothing is left behind: the host ends the operation here.
        ReleaseBuffers();
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, "Not Enough Available memory.", nullptr);
        return;
    }
    std::fill_n(m_pBlankPage, bytes, 0xFF);
    std::fill_n(m_pMarkData, bytes, uint16_t{0x00FF});
    std::fill_n(m_pMarkMask, bytes, uint16_t{0x00FF});
    for (uint32_t at : kMarkBytes)
        if (at < bytes)
            m_pMarkMask[at] = 0;
}

BBMgr_MPF_Uboot::~BBMgr_MPF_Uboot()
{
    kern::dbg_printf("BBMgr_MPF_Uboot: dtor\n");
    ReleaseBuffers();
}

void BBMgr_MPF_Uboot::ReleaseBuffers()
{
    delete[] m_pBlankPage;
    m_pBlankPage = nullptr;
    if (m_pTablePage) {
        for (int s = 0; s < kMaxSockets; ++s)
            delete[] m_pTablePage[s];
        delete[] m_pTablePage;
        m_pTablePage = nullptr;
    }
    delete[] m_pMarkData;
    m_pMarkData = nullptr;
    delete[] m_pMarkMask;
    m_pMarkMask = nullptr;
    delete[] m_pBadBlockInfo;
    m_pBadBlockInfo = nullptr;
}

BadBlockMgr* BBMgr_MPF_Uboot::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MPF_Uboot>(params); }

uint32_t BBMgr_MPF_Uboot::PageBytes() const { return (m_mainarea_sz_words + m_spare_sz_words) * m_dev_word_size; }

uint32_t BBMgr_MPF_Uboot::EccSectors() const
{
    return std::min(m_mainarea_sz_bytes / kUnitMain, m_spare_sz_bytes / kUnitSpare);
}

// Main and spare area hold the four interleaved units, the spare area holds
// the code of every sector, and the engine's page-check arrays (one entry per
// bus word) reach the last byte the check compares.
bool BBMgr_MPF_Uboot::LayoutFits() const
{
    return m_mainarea_sz_bytes >= kUnits * kUnitMain && m_spare_sz_bytes >= kUnits * kUnitSpare &&
           m_spare_sz_bytes / kUnitSpare >= m_mainarea_sz_bytes / kUnitMain &&
           m_page_sz_words > kMarkBytes[2];
}

// ---------------------------------------------------------------------------
// Initialize and translation
// ---------------------------------------------------------------------------

void BBMgr_MPF_Uboot::Initialize()
{
    BBMgr_GenericMPF::Initialize();
    // Two bits a block, rounded up: a last byte shared by fewer than four
    // blocks is still a byte of the table.
    const uint64_t table_bytes = (uint64_t{m_dev_blocks} + 3) / 4;
    if (table_bytes > m_mainarea_sz_bytes) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__,
                                           "Bad block manager does not support creating tables larger than 1 page.",
                                           nullptr);
        return;
    }
    LayoutCheck();
    for (uint32_t b = m_dev_blocks - 2; b < m_dev_blocks; ++b) {
        m_flash_prog_api_p->SectorSelSet(1, b, 1);
        m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
    }
}

void BBMgr_MPF_Uboot::LayoutCheck()
{
    // The interleave moves only the first 2048 main bytes: a table reaching
    // further would lose its bytes 2048 to 2111 to the last unit's spare.
    const uint64_t table_bytes = (uint64_t{m_dev_blocks} + 3) / 4;
    if (!LayoutFits() || table_bytes > kUnits * kUnitMain || m_dev_blocks < 4) {
        RaiseF(553, __LINE__, _BBFileName,
               "Bad block table layout does not fit a page of %u main and %u spare bytes for %u blocks",
               m_mainarea_sz_bytes, m_spare_sz_bytes, m_dev_blocks);
    }
}

void BBMgr_MPF_Uboot::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    if (blk + 2 >= m_dev_blocks && blk < m_dev_blocks) {
        for (int s = 0; s < kMaxSockets; ++s)
            phys[s] = blk;
        return;
    }
    BBMgr_GenericMPF::BlockNumTranslate(blk, phys);
}

// ---------------------------------------------------------------------------
// Page data: the two table blocks
// ---------------------------------------------------------------------------

void BBMgr_MPF_Uboot::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                  ImagePageInfo& ipi)
{
    if (blk + 2 < m_dev_blocks || blk >= m_dev_blocks) {
        BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
        return;
    }
    if (page != 0) {
        GetBlankPage(mode, data_p);
        return;
    }
    GetBBTable(static_cast<int>(m_dev_blocks - blk), mode, data_p);
    for (int s = 0; s < kMaxSockets; ++s)
        InsertECCInPage(m_pTablePage[s]);
}

void BBMgr_MPF_Uboot::GetBlankPage(DATA_MODE_E& mode, unsigned char** data)
{
    mode = DATA_MODE_COMMON;
    for (int s = 0; s < kMaxSockets; ++s)
        data[s] = m_pBlankPage;
}

void BBMgr_MPF_Uboot::GetBBTable(int type, DATA_MODE_E& mode, unsigned char** data)
{
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s) {
        GenerateBBTable(type, m_pTablePage[s], m_bad_blk_list_p[s], static_cast<int>(m_bad_blk_listed[s]));
        data[s] = m_pTablePage[s];
    }
}

void BBMgr_MPF_Uboot::GenerateBBTable(int type, unsigned char* page, BadBlockMgr::BadBlkTable* list, int count)
{
    const uint32_t bytes = PageBytes();
    std::fill_n(page, bytes, 0xFF);
    // Signature, version 1, FF FF 00.
    static const unsigned char kTail[4] = {0x01, 0xFF, 0xFF, 0x00};
    const bool known = type == kMainTable || type == kMirrorTable;
    if (known && m_spare_sz_bytes >= 8 && m_mainarea_sz_bytes + 8 <= bytes) {
        std::memcpy(page + m_mainarea_sz_bytes, TwoBitTable::Signature(type == kMirrorTable), 4);
        std::memcpy(page + m_mainarea_sz_bytes + 4, kTail, sizeof kTail);
    }
    if (count > 0)
        TwoBitTable::MarkList(page, m_mainarea_sz_bytes, list, static_cast<uint32_t>(count));
}

void BBMgr_MPF_Uboot::InsertECCInPage(unsigned char* page)
{
    unsigned char input[kSectorInput];
    unsigned char ecc[kEccBuffer];
    const uint32_t sectors = EccSectors();
    for (uint32_t i = 0; i < sectors; ++i) {
        PopulateSubPageBuffer(static_cast<int>(i), page, input);
        std::fill_n(ecc, kEccBuffer, 0xFF);
        calc_ecc(input, ecc);
        CopyECCToPageBuffer(static_cast<int>(i), page, ecc);
    }
    RearrangePageBuffer(page);
}

void BBMgr_MPF_Uboot::PopulateSubPageBuffer(int sector, unsigned char* page, unsigned char* input)
{
    const uint32_t i = static_cast<uint32_t>(sector);
    if (sector < 0 || i >= EccSectors())
        return;
    std::memcpy(input, page + kUnitMain * i, kUnitMain);
    std::memcpy(input + kUnitMain, page + m_mainarea_sz_bytes + kUnitSpare * i, kSectorInput - kUnitMain);
}

void BBMgr_MPF_Uboot::CopyECCToPageBuffer(int sector, unsigned char* page, unsigned char* ecc)
{
    const uint32_t i = static_cast<uint32_t>(sector);
    if (sector < 0 || i >= EccSectors())
        return;
    std::memcpy(page + m_mainarea_sz_bytes + kUnitSpare * i + kGf9ParityOffset, ecc + kGf9ParityOffset, kGf9ParityBytes);
}

void BBMgr_MPF_Uboot::RearrangePageBuffer(unsigned char* page)
{
    if (!LayoutFits())
        return;
    unsigned char spare[kUnits * kUnitSpare];
    std::memcpy(spare, page + m_mainarea_sz_bytes, sizeof spare);
    // From the last unit down, so that no main byte is overwritten before it
    // has moved.
    for (uint32_t u = kUnits; u-- > 1;)
        std::memmove(page + (kUnitMain + kUnitSpare) * u, page + kUnitMain * u, kUnitMain);
    for (uint32_t u = 0; u < kUnits; ++u)
        std::memcpy(page + (kUnitMain + kUnitSpare) * u + kUnitMain, spare + kUnitSpare * u, kUnitSpare);
}

// ---------------------------------------------------------------------------
// Bad-block scan (page-check style) and the checks after it
// ---------------------------------------------------------------------------

int BBMgr_MPF_Uboot::BB_QueryStyle() { return 1; }

int BBMgr_MPF_Uboot::BB_InitialHandleBBMark()
{
    std::fill_n(m_pBadBlockInfo, m_dev_blocks, 0);
    return 1;
}

int BBMgr_MPF_Uboot::BB_MarkGetNumPages(int) { return 1; }

int BBMgr_MPF_Uboot::BB_MarkQueryPage(int j, int, int& page, unsigned short* expected, unsigned short* masks)
{
    page = j;
    // The engine's arrays hold one entry per bus word of the page.
    const uint32_t entries = std::min(PageBytes(), m_page_sz_words);
    std::copy_n(m_pMarkData, entries, expected);
    std::copy_n(m_pMarkMask, entries, masks);
    return 1;
}

int BBMgr_MPF_Uboot::BB_MarkAnalyzePageResult(int, int blk, unsigned short* data)
{
    if (blk < 0 || static_cast<uint32_t>(blk) >= m_dev_blocks || m_page_sz_words <= kMarkBytes[2])
        return 0;
    const unsigned bad = data[kMarkBytes[0]] & data[kMarkBytes[1]] & data[kMarkBytes[2]];
    if (bad != 0)
        m_pBadBlockInfo[blk] = static_cast<unsigned char>(bad);
    return 0;
}

int BBMgr_MPF_Uboot::BB_GetBadBlockInfo(unsigned char* info)
{
    std::copy_n(m_pBadBlockInfo, m_dev_blocks, info);
    return 1;
}

bool BBMgr_MPF_Uboot::BadBlocksReadNotify()
{
    bool refused = BadBlockMgr::BadBlocksReadNotify();
    if (!refused) {
        refused = MapBlocks();
        refused = TableBlocksFreeCheck() || refused;
    }
    return TableAreaCheck() || refused;
}

bool BBMgr_MPF_Uboot::TableAreaCheck()
{
    bool refused = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        const BadBlkTable* list = m_bad_blk_list_p[s];
        const uint32_t listed = list ? m_bad_blk_listed[s] : 0;
        for (uint32_t k = 0; k < listed; ++k) {
            const uint32_t b = list[k].dwBlkNum;
            if (uint64_t{b} + 4 < m_dev_blocks)
                continue;
            PostF("Device failed due to bad block in table area: skt:%d blkNum:%d", s, static_cast<int>(b));
            // A refused report leaves the socket in the job with a table
            // block that cannot hold its table: the job must stop.
            if (m_flash_prog_api_p->MisCompareReport(AlgorithmTypes::BADBLOCKINFO, static_cast<uint8_t>(1u << s), 0, 0) ==
                0)
                refused = true;
            break;
        }
    }
    return refused;
}

bool BBMgr_MPF_Uboot::TableBlocksFreeCheck()
{
    bool refused = false;
    const uint64_t first_table_block = m_dev_blocks - 2;
    for (int s = 0; s < kMaxSockets; ++s) {
        const uint32_t* map = m_dwBlockMap[s];
        for (uint32_t j = 0; j < kPartitions && map; ++j) {
            if (!IsPartitionUsed(j))
                continue;
            const uint64_t data_end = std::min<uint64_t>(uint64_t{m_dwPartStart[j]} + m_dwPartLength[j],
                                                         first_table_block);
            bool hit = false;
            for (uint64_t logical = m_dwPartStart[j]; logical < data_end && !hit; ++logical)
                hit = map[logical] != kNoBlock && map[logical] >= first_table_block;
            if (!hit)
                continue;
            PostF("Partition %d data runs into the bad block table blocks on DUT%d \n", static_cast<int>(j),
                  static_cast<int>(SocketNumChange(s + 1)));
            if (m_flash_prog_api_p->MisCompareReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                refused = true;
            break;
        }
    }
    return refused;
}
