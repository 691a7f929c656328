/*
 * Keeps, for each socket, a table from logical to physical block that spans the boot area alone.
 * The constructor picks the sizes by page geometry and allocates the tables, and Initialize takes
 * the blocks above the usable part out of the host's selection. Each bad-block scan then refills
 * the tables through BadBlocksReadNotify and MapBuild. BlockNumTranslate only looks up, so its
 * answers are as current as the last scan that got past the base class's check.
 */
#include "bbm/schemes/reserved_area/PanNoMapScheme.h"

#include <algorithm>
#include <new>

#include "bbm/schemes/partition/SocketChecks.h"

const uint32_t PanNoMapScheme::findNumBootBlocks[3][4] = {
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
};

namespace {

constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

} // namespace

PanNoMapScheme::PanNoMapScheme(BB_SCHEME_CTOR_PARAMS, const char* file, const Lines& lines)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_file(file), m_lines(lines)
{
    bool found = false;
    for (const auto& row : findNumBootBlocks)
        if (row[0] == m_data_sz_words && row[1] == m_pages_per_blk) {
            m_dwBootAreaBlocks = row[2];
            m_dwReservedBlocks = row[3];
            found = true;
            break;
        }
    if (!found) {
        m_flash_prog_api_p->ExceptionThrow(40, m_lines.not_in_table, m_file,
                                           "Device with these parameters is not found in table");
        return;
    }
    for (uint32_t*& map : m_pBlockMap) {
        map = new (std::nothrow) uint32_t[m_dwBootAreaBlocks];
        if (map == nullptr) {
            MapsRelease();
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_file, "No enough memory for the block maps");
            return;
        }
        // A lookup before the first scan thus yields no block rather than an unset number.
        std::fill_n(map, m_dwBootAreaBlocks, kNoBlock);
    }
}

PanNoMapScheme::~PanNoMapScheme() { MapsRelease(); }

void PanNoMapScheme::MapsRelease()
{
    for (uint32_t*& map : m_pBlockMap) {
        delete[] map;
        map = nullptr;
    }
}

void PanNoMapScheme::Initialize()
{
    BadBlockMgr::Initialize();
    LimitRead();
    // Replacements are counted down from the boot area's top, which must lie
    // on the device.
    if (m_dev_blocks < m_dwBootAreaBlocks) {
        RaiseF(553, __LINE__, m_file, "Device of %u blocks holds no boot area of %u blocks (%u words, %u pages a block)",
               m_dev_blocks, m_dwBootAreaBlocks, m_data_sz_words, m_pages_per_blk);
        return;
    }
    // For the 1024-block boot area with 32 in reserve, blocks 992 and up are deselected here, and
    // one commit follows for them all.
    for (uint32_t b = m_dwBootAreaBlocks - m_dwReservedBlocks; b < m_dev_blocks; ++b)
        m_flash_prog_api_p->SectorSelSet(1, b, 0);
    m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
}

uint32_t PanNoMapScheme::NumBlocksProgGet()
{
    return std::min(m_img_blocks, m_dwBootAreaBlocks - m_dwReservedBlocks);
}

void PanNoMapScheme::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    for (int s = 0; s < kMaxSockets; ++s)
        phys[s] = blk < m_dwBootAreaBlocks && m_pBlockMap[s] ? m_pBlockMap[s][blk] : kNoBlock;
}

bool PanNoMapScheme::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool declined = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        bool failed = SocketChecks::FailedByDefaults(*this, s);
        if (OverLimit(s)) {
            declined |= m_flash_prog_api_p->MisCompareReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0,
                                                             1) == 0;
            failed = true;
        }
        // A failed socket is out of the job: it gets no map.
        if (failed)
            std::fill_n(m_pBlockMap[s], m_dwBootAreaBlocks, kNoBlock);
        else
            MapBuild(s);
    }
    return declined;
}

// The list has to ascend: u then numbers the blocks to be replaced, since those in the reserve
// come last. With r = 1024 and the list {5, 7, 1022}, block 5 starts at 1023 and stays there;
// block 7 starts at 1022, which is bad, and ends on 1021.
void PanNoMapScheme::MapBuild(int s)
{
    const int64_t r = m_dwBootAreaBlocks, u_end = r - m_dwReservedBlocks;
    const BadBlkTable* list = m_bad_blk_list_p[s];
    const uint32_t listed = m_bad_blk_listed[s];
    uint32_t* map = m_pBlockMap[s];
    for (int64_t b = 0; b < r; ++b)
        map[b] = static_cast<uint32_t>(b);
    for (uint32_t u = 0; u < listed; ++u) {
        const int64_t b = list[u].dwBlkNum;
        // A bad block in the reserve needs no replacement, as NumBlocksProgGet ends the job below
        // it.
        if (b >= u_end)
            continue;
        int64_t c = r - 1 - u;
        // Walking from the highest entry down, each bad block at or above c costs one more step,
        // and the next entry is compared with the lowered c, so neighbouring bad blocks are passed
        // over too.
        for (uint32_t j = listed; j-- > 0;)
            if (list[j].dwBlkNum < r && list[j].dwBlkNum >= c)
                --c;
        if (c < u_end) {
            m_flash_prog_api_p->ExceptionThrow(40, m_lines.too_many, m_file, "Too many bad blocks in Device");
            return;
        }
        map[b] = static_cast<uint32_t>(c);
    }
}
