#include "bbm/schemes/skip_bbt/SgBbtScheme.h"

#include <algorithm>

#include "bbm/schemes/partition/PartitionTable.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "bbm/schemes/partition/TwoBitTable.h"
#include "bbm/schemes/skip/ByteFields.h"
#include "bbm/schemes/skip/SocketBlockMaps.h"
#include "bbm/schemes/skip_bbt/SkipBbtCodes.h"

namespace {

constexpr uint32_t kMainWords = 2048;
constexpr uint32_t kFixedTableLength = 512;
// Spare bytes of the eight 16-bit codes.
constexpr uint32_t kCodePieces = 8;
constexpr uint32_t kCodePiece = 256;

} // namespace

SgBbtScheme::SgBbtScheme(BB_SCHEME_CTOR_PARAMS, const Style& style)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS),
      m_dwMainBytes(m_dev_word_size * m_mainarea_sz_words),
      m_dwSpareBytes(m_dev_word_size * m_spare_sz_words),
      m_dwPageBytes(m_dwMainBytes + m_dwSpareBytes),
      m_dwBlockBytes(m_dwPageBytes * m_pages_per_blk),
      m_sg_p(&style)
{
    if (m_mainarea_sz_words != kMainWords) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, style.file, "Not supported NAND GEOMETRY ");
        return;
    }
    m_bb_mark_offset = 48;
}

SgBbtScheme::~SgBbtScheme() { SocketBlockMaps::Release(*this, m_dwBlockMap); }

// ---------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------

void SgBbtScheme::MapsAllocate(unsigned code, const char* message)
{
    SocketBlockMaps::Allocate(*this, m_dwBlockMap, m_sg_p->file, code, message);
    for (uint32_t* map : m_dwBlockMap)
        if (map)
            std::fill_n(map, m_dev_blocks, kNoBlock);
}

bool SgBbtScheme::WorkSpaceTake()
{
    void* address = nullptr;
    const uint32_t size = m_flash_prog_api_p->WorkSpaceGet(&address);
    // Sixteen whole pages of this device, main and spare area each.
    if (address == nullptr || size < uint64_t{kWorkSpacePages} * m_dwPageBytes)
        return false;
    m_WorkSpace_p = static_cast<unsigned char*>(address);
    return true;
}

void SgBbtScheme::TableBlocksSelect()
{
    if (m_dev_blocks < 2)
        return;
    m_flash_prog_api_p->SectorSelSet(1, m_dev_blocks - 1, 1);
    m_flash_prog_api_p->SectorSelSet(1, m_dev_blocks - 2, 1);
}

// ---------------------------------------------------------------------------
// Translation and page data
// ---------------------------------------------------------------------------

void SgBbtScheme::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    PartitionMap::Translate(*this, m_dwBlockMap, blk, phys, m_sg_p->file);
}

uint32_t SgBbtScheme::NumBlocksProgGet() { return m_dev_blocks; }

uint32_t SgBbtScheme::NumBlocksReadGet() { return NumBlocksProgGet(); }

void SgBbtScheme::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                              ImagePageInfo& ipi)
{
    if (uint64_t{blk} + 2 < m_dev_blocks || blk >= m_dev_blocks || page >= m_sg_p->copy_pages ||
        m_WorkSpace_p == nullptr) {
        BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
        return;
    }
    const uint32_t q = static_cast<uint32_t>(page % 2) + (blk == m_dev_blocks - 1 ? 0 : 2);
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s)
        data_p[s] = WorkPage(s, q);
}

void SgBbtScheme::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    for (int s = 0; s < kMaxSockets; ++s)
        PagesReset(s);
}

// ---------------------------------------------------------------------------
// The table blocks
// ---------------------------------------------------------------------------

void SgBbtScheme::TableBlocksFind()
{
    // Logical m_dev_blocks - 1 on the highest good block, m_dev_blocks - 2
    // on the next one below it.
    for (int s = 0; s < kMaxSockets; ++s) {
        uint32_t blocks[2];
        SocketChecks::HighestGood(*this, s, blocks, 2);
        for (uint32_t copy = 0; copy < 2; ++copy)
            m_TablePlaced[s][copy] = {m_dev_blocks - 1 - copy, blocks[copy]};
    }
}

void SgBbtScheme::TableBlocksMap()
{
    if (m_dev_blocks < 2)
        return;
    for (int s = 0; s < kMaxSockets; ++s) {
        if (m_dwBlockMap[s] == nullptr)
            continue;
        for (const PartitionMap::Placed& p : m_TablePlaced[s])
            m_dwBlockMap[s][p.logical] = p.physical;
    }
}

void SgBbtScheme::TableBlocksHandOver(PartitionMap::Table& t) const
{
    for (int s = 0; s < kMaxSockets; ++s)
        t.placed[s] = m_TablePlaced[s];
    t.placed_count = m_dev_blocks >= 2 ? 2 : 0;
}

bool SgBbtScheme::TableBlocksCheck(uint64_t first, uint64_t end)
{
    bool refused = false;
    end = std::min<uint64_t>(end, m_dev_blocks);
    for (int s = 0; s < kMaxSockets; ++s) {
        if (SocketChecks::FailedByDefaults(*this, s))
            continue;
        const uint32_t bbt0 = TablePhysical(s, 0), bbt1 = TablePhysical(s, 1);
        bool shared = bbt0 == kNoBlock || bbt1 == kNoBlock;
        const uint32_t* map = m_dwBlockMap[s];
        for (uint64_t l = first; l < end && map && !shared; ++l)
            shared = map[l] != kNoBlock && (map[l] == bbt0 || map[l] == bbt1);
        // The table and that block's image data would be programmed into
        // one block.
        if (shared)
            refused |= SocketChecks::Reject(*this, s, "Not enough good blocks for the bad block tables on DUT%d \n",
                                            static_cast<int>(SocketNumChange(s + 1)));
    }
    return refused;
}

// ---------------------------------------------------------------------------
// The table pages
// ---------------------------------------------------------------------------

unsigned char* SgBbtScheme::WorkPage(int s, uint32_t q) const
{
    return m_WorkSpace_p + (uint64_t{static_cast<uint32_t>(s)} * kPagesPerSocket + q) * m_dwPageBytes;
}

uint32_t SgBbtScheme::TwoSectorByte(uint32_t j)
{
    return j < kBchGf14SectorBytes ? j : j + static_cast<uint32_t>(kBchGf14ParityBytes);
}

void SgBbtScheme::PagesReset(int s)
{
    if (m_WorkSpace_p == nullptr)
        return;
    for (uint32_t q = 0; q < kPagesPerSocket; ++q) {
        unsigned char* page = WorkPage(s, q);
        std::fill_n(page, m_dwPageBytes, 0xFF);
        if (q % 2 == 0)
            std::fill_n(page, std::min(m_sg_p->header_end, m_dwMainBytes), 0x00);
    }
}

void SgBbtScheme::TablePagesBuild(PageCode code)
{
    if (m_WorkSpace_p == nullptr)
        return;
    const uint32_t length = m_sg_p->length_from_blocks ? (m_dev_blocks / 4) & 0x1FFFFFFFu : kFixedTableLength;
    const uint64_t table_bytes = std::min<uint64_t>(TwoBitTable::Bytes(m_dev_blocks), m_dwMainBytes);
    for (int s = 0; s < kMaxSockets; ++s) {
        PagesReset(s);
        const uint32_t listed = m_bad_blk_list_p[s] ? m_bad_blk_listed[s] : 0;
        for (uint32_t copy = 0; copy < 2; ++copy) {
            unsigned char* header = WorkPage(s, 2 * copy);
            header[0] = 'B';
            header[1] = 'B';
            header[2] = 'T';
            header[3] = 0x00;
            PutLe32(header + 4, 0);
            PutLe32(header + 8, copy);
            PutLe32(header + 12, length);
            PutLe32(header + 16, listed);
            TwoBitTable::MarkList(WorkPage(s, 2 * copy + 1), table_bytes, m_bad_blk_list_p[s], listed);
        }
        for (uint32_t q = 0; q < kPagesPerSocket; ++q) {
            unsigned char* page = WorkPage(s, q);
            if (code == PageCode::Ecc16) {
                for (uint32_t k = 0; k < kCodePieces && 2 * k + 1 < m_dwSpareBytes; ++k) {
                    uint32_t value = 0;
                    NAND_m_Ecc1Calculate(page + k * (m_dwMainBytes / kCodePieces), &value, kCodePiece);
                    PutLe16(page + m_dwMainBytes + 2 * k, value);
                }
            } else if (code == PageCode::Bch2Sector) {
                GenEccReConstruct(page, m_dwPageBytes);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Partitions
// ---------------------------------------------------------------------------

bool SgBbtPartitionScheme::IsPartitionUsed(unsigned long p) const
{
    return p < kPartitions && PartitionTable::IsUsed(m_dwPartStart[p]);
}

void SgBbtPartitionScheme::PartitionsRead()
{
    const char* file = m_sg_p->file;
    PartitionTable::Read(*this, "QMP", 1, kPartitions,
                         {{"Start", m_dwPartStart},
                          {"End", m_dwPartEnd},
                          {"Length", m_dwPartLength},
                          {"Attribute", m_dwPartAttribute}},
                         __LINE__, file, [&](uint32_t k) {
                             m_dwPartSize[k] = m_dwPartEnd[k] - m_dwPartStart[k] + 1;
                             PartitionTable::EndCheck(*this, m_dwPartEnd[k], __LINE__, file);
                         });
}

bool SgBbtPartitionScheme::MapPartitions()
{
    TableBlocksFind();
    PartitionMap::Table t;
    t.count = kPartitions;
    t.start = m_dwPartStart;
    t.end = m_dwPartEnd;
    t.length = m_dwPartLength;
    t.size = m_dwPartSize;
    TableBlocksHandOver(t);
    uint32_t* const counts[4] = {m_dwPartBadCount[0], m_dwPartBadCount[1], m_dwPartBadCount[2], m_dwPartBadCount[3]};
    bool refused = PartitionMap::Build(*this, m_dwBlockMap, counts, t, {m_sg_p->file, "DUT"});
    TableBlocksMap();
    // The data blocks were held against the table blocks by Build: only a
    // socket without two good blocks for its tables is left.
    return TableBlocksCheck(0, 0) || refused;
}
