// StdNand: what the data operations share: the data path, the per-page
// questions to the scheme and the socket mask of a page, the page read
// set-up, the status compare, the free-page rule and the sector records.
#include <algorithm>

#include "engine/stdnand.h"

StdNand::DataPath StdNand::ChooseDataPath(const ImagePageInfo* window)
{
    if ((Parms().reserved4 & 0x4) || !m_NandAPI_p->SpeedUpInstalled())
        return DataPath::Cpu;
    if (window && window->data_kind == IMG_KIND_VELOCAST && IsSupported(ALG_SUPPORT_VELOCAST, nullptr))
        return DataPath::Velocast;
    return DataPath::StateMachine;
}

uint32_t StdNand::RangeEnd(const ImagePageInfo& window, uint32_t bound)
{
    const uint64_t end = uint64_t{window.first_blk} + window.num_blks;
    return static_cast<uint32_t>(std::min<uint64_t>(end, bound));
}

bool StdNand::ReadBackOperation()
{
    const uint32_t* op = m_flashapi_p->CurrentOpGet();
    return op && op[0] == 13;
}

uint32_t StdNand::CheckDutlife(BadBlockMgr::DATA_MODE_E mode, uint8_t* const data[kSockets])
{
    if (mode == BadBlockMgr::DATA_MODE_COMMON)
        return data[0] ? 0xFF : 0;
    int present = 0;
    for (int s = 0; s < kSockets; ++s)
        present += data[s] ? 1 : 0;
    if (present == kSockets)
        return 0xFF;
    if (present == 0)
        return 0;
    uint32_t mask = ::ActiveDUTMaskGet();
    bool cleared = false;
    for (int s = 0; s < kSockets; ++s) {
        if (!data[s] && (mask & (1u << s))) {
            mask &= ~(1u << s);
            cleared = true;
        }
    }
    return cleared ? mask : 0xFF;
}

bool StdNand::PageDataFor(ImagePageInfo& window, uint32_t block, uint32_t page, PageData& pd)
{
    pd = PageData{};
    pd.words = m_bb_mgr_p->NumWordsProgPerPageGet(block, page);
    m_bb_mgr_p->PageDataGet(block, page, pd.mode, pd.data, window);
    const uint32_t mask = CheckDutlife(pd.mode, pd.data) & 0xF;
    if (mask == 0)
        return false;
    pd.narrowed = mask != 0xF;
    return true;
}

uint32_t StdNand::SocketsWithoutBlock(uint32_t block)
{
    if (block >= m_bb_mgr_p->NumBlocksProgGet() && block >= m_bb_mgr_p->NumBlocksReadGet())
        return 0;
    unsigned long translated[kSockets] = {block, block, block, block};
    m_bb_mgr_p->BlockNumTranslate(block, translated);
    uint32_t none = 0;
    for (int s = 0; s < kSockets; ++s)
        if (static_cast<uint32_t>(translated[s]) == kNoPhysicalBlock)
            none |= 1u << s;
    return none & ::ActiveDUTMaskGet();
}

int StdNand::SwitchOffForBlock(uint32_t none)
{
    if (!SetDutsState(~none & 0xFu)) {
        SetDutsState(0xFF);
        return kHintSkip;
    }
    return kHintRestore;
}

int StdNand::UnmappedSocketsHint(uint32_t block)
{
    const uint32_t none = SocketsWithoutBlock(block);
    return none ? SwitchOffForBlock(none) : kHintGoOn;
}

int StdNand::UnwrittenSocketsHint(ImagePageInfo& window, uint32_t block)
{
    const uint32_t none = SocketsWithoutBlock(block);
    if (!none)
        return kHintGoOn;
    for (uint32_t page = 0; page < m_PagesPerBlock; ++page) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[kSockets] = {};
        m_bb_mgr_p->PageDataGet(block, page, mode, data, window);
        for (int s = 0; s < kSockets; ++s)
            if ((none & (1u << s)) && data[mode == BadBlockMgr::DATA_MODE_COMMON ? 0 : s])
                return kHintGoOn;
    }
    return SwitchOffForBlock(none);
}

bool StdNand::NarrowSockets(PageData& pd)
{
    if (!pd.narrowed)
        return true;
    if (SetDutsState(CheckDutlife(pd.mode, pd.data) & 0xF))
        return true;
    SetDutsState(0xFF);
    pd.narrowed = false;
    return false;
}

void StdNand::RestoreSockets(PageData& pd)
{
    if (pd.narrowed)
        SetDutsState(0xFF);
    pd.narrowed = false;
}

void StdNand::GenerateDevAddr(const uint32_t blocks[kSockets], uint32_t page, uint32_t out[5])
{
    if (m_AleStyle > 7)
        return;
    const bool one_column = m_AleStyle <= 1;
    for (int k = 0; k < 5; ++k)
        out[k] = 0;
    for (int s = 0; s < kSockets; ++s) {
        const uint32_t row = page + blocks[s] * m_PagesPerBlock;
        const int first_row_word = one_column ? 1 : 2;
        for (int r = 0; r < 3; ++r)
            out[first_row_word + r] |= ((row >> (8 * r)) & 0xFF) << (8 * s);
    }
}

int StdNand::CheckBlockFreePages(ImagePageInfo& window, uint32_t block)
{
    if (block < g_LastFreeCheckBlock) {
        ++g_LastFreeCheckBlock;
        return 1;
    }
    g_LastFreeCheckBlock = block;
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace)
        return 1;
    for (uint32_t page = 0; page < m_PagesPerBlock; ++page) {
        const uint32_t words = m_bb_mgr_p->NumWordsProgPerPageGet(block, page);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[kSockets] = {};
        m_bb_mgr_p->PageDataGet(block, page, mode, data, window);
        if (mode == BadBlockMgr::DATA_MODE_COMMON)
            CheckPageFree(data[0], block, page, words);
    }
    if (m_bSkipLastFreeSpace && block < m_ImgBlocks) {
        for (uint32_t page = m_PagesPerBlock; page-- > 0;) {
            const uint32_t bit = block * m_PagesPerBlock + page;
            if (!((m_pPageFreeStatus[bit / 8] >> (bit % 8)) & 1))
                break;
            m_pBlockLastFreeSpaceBgnPage[block] = static_cast<uint16_t>(page);
        }
    }
    return 1;
}

void StdNand::GetDutsValue(uint16_t out[kSockets])
{
    for (int s = 0; s < kSockets; ++s)
        out[s] = m_FpgaRegs[s].read();
}

bool StdNand::LoadPageForRead(uint32_t block, const uint32_t blocks[kSockets], uint32_t page, bool second_confirm)
{
    const uint32_t reserved2 = Parms().reserved2;
    if (!(reserved2 & 0x11))
        return BlkAddSet(0x00, true, block, blocks, page, m_read_timeout, false) == 0;
    if (BlkAddSet(0x00, false, block, blocks, page, m_read_timeout, false))
        return false;
    Command(0x30);
    if (BusyWait(static_cast<int>(m_read_timeout), READ, DeviceAddrCompute(block, page), true))
        return false;
    Command(0x00);
    if (second_confirm && (reserved2 & 0x10))
        Command(0x30);
    Spin(10);
    return true;
}

void StdNand::LoadStatusCompare()
{
    CompareSet(static_cast<uint16_t>(m_ReadyBitMask | 0x80), static_cast<uint16_t>(~(m_ReadyBitMask | 0x81)));
}

uint16_t StdNand::PollStatus(uint32_t polls)
{
    const bool reissue = (Parms().reserved4 & 0x2) != 0;
    uint16_t failing = 0;
    for (uint32_t n = 0; n < polls; ++n) {
        failing = m_NandAPI_p->m_GangSktBase_p.read();
        if (failing == 0)
            return 0;
        if (reissue)
            Command(0x70);
        Spin(10);
    }
    return failing;
}

uint16_t StdNand::CompareWords(const uint8_t* data, uint32_t words)
{
    if (m_DataWidth == 8)
        return m_NandAPI_p->DataCompareBuff8(data, words);
    uint16_t result = 0;
    uint16_t chunk[64];
    for (uint32_t w = 0; w < words;) {
        const uint32_t n = std::min<uint32_t>(words - w, 64);
        for (uint32_t k = 0; k < n; ++k)
            chunk[k] = WordAt(data, w + k);
        result = static_cast<uint16_t>(result | m_NandAPI_p->DataCompareBuff16(chunk, n));
        w += n;
    }
    return result;
}

bool StdNand::SectorExtent(uint32_t sector, uint64_t* start, uint64_t* size)
{
    if (m_devsectors_p) {
        if (sector >= GetNumSectors())
            return false;
        *start = m_devsectors_p[sector].start_addr;
        *size = uint64_t{m_devsectors_p[sector].end_addr} - m_devsectors_p[sector].start_addr + 1;
        return true;
    }
    const DEVSECTORGROUPS* groups = GetDevSectorGroups();
    uint64_t before = 0;
    for (const DEVSECTORGROUPS* g = groups; g && (g->sector_size || g->sector_count); ++g) {
        if (sector < before + g->sector_count) {
            *start = g->start_addr + (sector - before) * uint64_t{g->sector_size};
            *size = g->sector_size;
            return true;
        }
        before += g->sector_count;
    }
    return false;
}

uint8_t* StdNand::OtpSectorData(ImagePageInfo& window, const NandOtpSector& otp, uint32_t* words)
{
    uint64_t start = 0, size = 0, first_start = 0, first_size = 0;
    if (!SectorExtent(otp.sector, &start, &size) || !SectorExtent(window.first_blk, &first_start, &first_size) ||
        start < first_start) {
        Raise(40, __LINE__, nullptr);
        return nullptr;
    }
    const uint64_t offset = (start - first_start) * BytesPerWord();
    const uint64_t bytes = size * BytesPerWord();
    // The sector must lie wholly inside the window, as every page does.
    const uint64_t window_bytes = static_cast<uint64_t>(window.end_data_p - window.beg_data_p) + 1;
    if (!window.beg_data_p || window.end_data_p < window.beg_data_p || offset + bytes > window_bytes) {
        Raise(40, __LINE__, nullptr);
        return nullptr;
    }
    *words = static_cast<uint32_t>(size);
    return window.beg_data_p + offset;
}
