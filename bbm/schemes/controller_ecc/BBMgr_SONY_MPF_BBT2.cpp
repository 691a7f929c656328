// "SONY Multiple Partition style" (unique ID 308): up to 16 bottom-filled
// partitions of the QMP table ("QMP Partition n Start/End/Length", bad
// blocks skipped per socket, the blocks outside the partitions' data out of
// the job), and a main and a mirror bad-block table per socket on the two
// highest good blocks of the device (logical blocks m_dev_blocks - 1 and
// m_dev_blocks - 2, always in the job).
//
// Table page: sectors of 540 bytes, sector k at page byte 540k for blocks
// 2048k .. 2048k + 2047 (two bits a block from the sector's byte 0, 11 good,
// 00 bad; blocks from 6144 up have no place), bytes 512 to 521 of a sector
// the parity of its bytes 0 to 511; sector 0 also holds version 1 at 522,
// the copy's signature at 523, 0xFF at 527 to 529 and the parity of bytes
// 522 to 529 at 530. Every other byte is 0xFF. The parity is the DaVinci
// Reed-Solomon code taken over the inverted bytes, its coefficients packed
// R7 first and the ten bytes inverted (an erased input gives ten 0xFF).
// Pages 1 and up of the table blocks are the image's.
//
// A socket whose table blocks would be a block a partition's data are mapped
// to, or which has no two good blocks left for them, is rejected.
#include <algorithm>
#include <new>

#include "bbm/codes/ReedSolomon.h"
#include "bbm/schemes/partition/QmpPartitionEngine.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "bbm/schemes/partition/TwoBitTable.h"
#include "include/Kernel.h"

class BBMgr_SONY_MPF_BBT2 : public QmpPartitionEngine<16> {
public:
    BBMgr_SONY_MPF_BBT2(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_SONY_MPF_BBT2() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;

    // The tables, the partitions' maps and the table blocks of every socket.
    bool MapBlocks();
    // The parity of both kinds of sector of a table page.
    void MakeSpare(unsigned char* page);
    // The ten parity bytes of data[0 .. length - 1].
    void CalculateECC(unsigned char* parity, const unsigned char* data, uint32_t length);

    static constexpr uint32_t kSector = 540;
    static constexpr uint32_t kBlocksPerSector = 2048;
    static constexpr uint32_t kSectors = 3;

    // ---- Members after the QMP block ----
    unsigned char* m_MirrorTable_p[4] = {}; // per socket index, m_page_sz_bytes from the module's heap
    unsigned char* m_MainTable_p[4] = {};
    uint32_t m_MirrorBlock[4] = {}; // per socket index, the physical table blocks
    uint32_t m_MainBlock[4] = {};
    uint32_t m_LogMirrorBlock = 0; // m_dev_blocks - 2
    uint32_t m_LogMainBlock = 0;   // m_dev_blocks - 1

private:
    void TablePagesReset(int s);
    void TableBlocksPlace(int s, bool& refused);
    uint32_t SectorsNeeded() const;
};

BB_SCHEME_REGISTER("SONY Multiple Partition style", 308, "..\\BBMgr_SONY_MPF_BBT2", BBMgr_SONY_MPF_BBT2::Construct);

namespace {
const BBMgr_SONY_MPF_BBT2::Style kStyle{
    _BBFileName, "QMP", &PartitionTable::kQmpNames, "SKT ", nullptr, true, true,
};
// Main areas the special-mark list is built for.
constexpr uint32_t kMarkedMainAreas[] = {512, 2048, 4096};
} // namespace

BBMgr_SONY_MPF_BBT2::BBMgr_SONY_MPF_BBT2(BB_SCHEME_CTOR_PARAMS) : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle)
{
    m_LogMirrorBlock = m_dev_blocks - 2;
    m_LogMainBlock = m_dev_blocks - 1;
    for (int s = 0; s < kMaxSockets; ++s) {
        m_MainBlock[s] = m_LogMainBlock;
        m_MirrorBlock[s] = m_LogMirrorBlock;
    }
}

BBMgr_SONY_MPF_BBT2::~BBMgr_SONY_MPF_BBT2()
{
    kern::dbg_printf("BBMgr_SONY_MPF_BBT2: dtor\n");
    for (int s = 0; s < kMaxSockets; ++s) {
        delete[] m_MirrorTable_p[s];
        delete[] m_MainTable_p[s];
        m_MirrorTable_p[s] = m_MainTable_p[s] = nullptr;
    }
}

BadBlockMgr* BBMgr_SONY_MPF_BBT2::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_SONY_MPF_BBT2>(params);
}

// ---------------------------------------------------------------------------
// Initialize
// ---------------------------------------------------------------------------

// The sectors the device's blocks fill; blocks past the third have no place.
uint32_t BBMgr_SONY_MPF_BBT2::SectorsNeeded() const
{
    const uint32_t sectors = (m_dev_blocks + kBlocksPerSector - 1) / kBlocksPerSector;
    return std::clamp<uint32_t>(sectors, 1, kSectors);
}

void BBMgr_SONY_MPF_BBT2::Initialize()
{
    BadBlockMgr::Initialize();
    // The table's sectors are written from the page's start: a shorter page
    // cannot hold them.
    const uint32_t needed = kSector * SectorsNeeded();
    if (m_page_sz_bytes < needed || m_dev_blocks < 2) {
        RaiseF(553, __LINE__, _BBFileName,
               "Page size of %u bytes is too small for the bad block table sectors of %u blocks (%u bytes needed)",
               m_page_sz_bytes, m_dev_blocks, needed);
        return;
    }
    for (int s = 0; s < kMaxSockets; ++s) {
        if (!m_MirrorTable_p[s])
            m_MirrorTable_p[s] = new (std::nothrow) unsigned char[m_page_sz_bytes];
        if (!m_MainTable_p[s])
            m_MainTable_p[s] = new (std::nothrow) unsigned char[m_page_sz_bytes];
        if (!m_MirrorTable_p[s] || !m_MainTable_p[s]) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName,
                                               "Not enough memory for the bad block table pages");
            return;
        }
        TablePagesReset(s);
    }
    PartitionTableRead();
    DeselectOutsideData();
    m_flash_prog_api_p->SectorSelSet(1, m_LogMirrorBlock, 1);
    m_flash_prog_api_p->SectorSelSet(1, m_LogMainBlock, 1);
    m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
    BlockMapsAllocate();
    const uint32_t main_bytes = m_mainarea_sz_bytes;
    if (m_SpecialBBmark_p == nullptr &&
        std::find(std::begin(kMarkedMainAreas), std::end(kMarkedMainAreas), main_bytes) != std::end(kMarkedMainAreas))
        SpecialBBmarkBuild();
}

// Other main areas have no list: the engine then checks the usual mark.
int BBMgr_SONY_MPF_BBT2::HasSpecialBBmark() { return m_SpecialBBmark_p ? 1 : 0; }

// ---------------------------------------------------------------------------
// The table pages and their code
// ---------------------------------------------------------------------------

void BBMgr_SONY_MPF_BBT2::TablePagesReset(int s)
{
    for (int copy = 0; copy < 2; ++copy) {
        unsigned char* page = copy ? m_MirrorTable_p[s] : m_MainTable_p[s];
        std::fill_n(page, m_page_sz_bytes, 0xFF);
        page[522] = 0x01;
        std::copy_n(TwoBitTable::Signature(copy == 1), 4, page + 523);
        CalculateECC(page + 530, page + 522, 8);
    }
}

void BBMgr_SONY_MPF_BBT2::CalculateECC(unsigned char* parity, const unsigned char* data, uint32_t length)
{
    static const ReedSolomonCode code(10, 0x409, 1, 8);
    ReedSolomonEncoder rs(code);
    for (uint32_t i = 0; i < length; ++i)
        rs.Feed(static_cast<unsigned char>(data[i] ^ 0xFF));
    rs.Pack(parity, 10, {.highest_first = true, .symbol_lsb_first = true, .byte_lsb_first = true});
    for (int i = 0; i < 10; ++i)
        parity[i] = static_cast<unsigned char>(parity[i] ^ 0xFF);
}

void BBMgr_SONY_MPF_BBT2::MakeSpare(unsigned char* page)
{
    if (m_dev_blocks > kBlocksPerSector) {
        const uint32_t sectors = std::min(m_dev_blocks / kBlocksPerSector, kSectors);
        for (uint32_t k = 0; k < sectors; ++k)
            CalculateECC(page + kSector * k + 512, page + kSector * k, 512);
        return;
    }
    // An erased sector's parity is already erased.
    if (std::any_of(page, page + 512, [](unsigned char b) { return b != 0xFF; }))
        CalculateECC(page + 512, page, 512);
}

// ---------------------------------------------------------------------------
// The maps and the table blocks
// ---------------------------------------------------------------------------

bool BBMgr_SONY_MPF_BBT2::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return MapBlocks();
}

bool BBMgr_SONY_MPF_BBT2::MapBlocks()
{
    for (int s = 0; s < kMaxSockets; ++s) {
        if (!m_MainTable_p[s] || !m_MirrorTable_p[s])
            return false;
        TablePagesReset(s);
        const BadBlkTable* list = m_bad_blk_list_p[s];
        for (uint32_t k = 0; list && k < m_bad_blk_listed[s]; ++k) {
            const uint32_t b = list[k].dwBlkNum;
            if (b >= kSectors * kBlocksPerSector) {
                m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName,
                                                   "Can't find the location of Bad Block Marking in Bad Block "
                                                   "Table. It would be exceeded the range.");
                return false;
            }
            const uint32_t sector = kSector * (b / kBlocksPerSector);
            for (unsigned char* page : {m_MainTable_p[s], m_MirrorTable_p[s]})
                TwoBitTable::MarkBad(page + sector, 512, b % kBlocksPerSector);
        }
        for (unsigned char* page : {m_MainTable_p[s], m_MirrorTable_p[s]}) {
            MakeSpare(page);
            if (m_dev_word_size == 2)
                BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 16);
        }
    }
    bool refused = QmpPartitionEngine::MapBlocks();
    for (int s = 0; s < kMaxSockets; ++s)
        TableBlocksPlace(s, refused);
    return refused;
}

// The main copy on the highest good block, the mirror on the next good one
// below it; neither may be a block that holds a partition's data.
void BBMgr_SONY_MPF_BBT2::TableBlocksPlace(int s, bool& refused)
{
    const int socket = static_cast<int>(SocketNumChange(s + 1));
    auto bad = [&](uint32_t b) { return SocketChecks::ListedIn(*this, s, b, b) > 0; };
    uint32_t copies[2] = {};
    int found = 0;
    for (uint32_t b = m_dev_blocks; b-- > 0 && found < 2;)
        if (!bad(b))
            copies[found++] = b;
    m_MainBlock[s] = copies[0];
    m_MirrorBlock[s] = copies[1];
    if (found < 2) {
        refused |= SocketChecks::Reject(*this, s, "No good blocks left for the bad block tables on SKT %d \n", socket);
        return;
    }
    const uint32_t* map = m_dwBlockMap[s];
    for (uint32_t j = 0; j < kPartitions && map; ++j) {
        if (!IsPartitionUsed(j))
            continue;
        const uint64_t end = std::min<uint64_t>(uint64_t{m_dwPartStart[j]} + m_dwPartLength[j], m_dev_blocks);
        for (uint64_t logical = m_dwPartStart[j]; logical < end; ++logical) {
            if (logical == m_LogMainBlock || logical == m_LogMirrorBlock)
                continue;
            if (map[logical] == copies[0] || map[logical] == copies[1]) {
                refused |= SocketChecks::Reject(*this, s,
                                                "Bad block table block %d holds data of partition %d on SKT %d \n",
                                                static_cast<int>(map[logical]), static_cast<int>(j), socket);
                return;
            }
        }
    }
}

void BBMgr_SONY_MPF_BBT2::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    if (blk >= m_dev_blocks) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, _BBFileName, nullptr);
        return;
    }
    if (blk == m_LogMainBlock || blk == m_LogMirrorBlock) {
        for (int s = 0; s < kMaxSockets; ++s)
            phys[s] = blk == m_LogMainBlock ? m_MainBlock[s] : m_MirrorBlock[s];
        return;
    }
    QmpPartitionEngine::BlockNumTranslate(blk, phys);
}

void BBMgr_SONY_MPF_BBT2::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                      unsigned char** data_p, ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    mode = DATA_MODE_COMMON;
    if (page != 0 || (blk != m_LogMainBlock && blk != m_LogMirrorBlock))
        return;
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s)
        data_p[s] = blk == m_LogMainBlock ? m_MainTable_p[s] : m_MirrorTable_p[s];
}
