// "MTK_MTD_MP" (unique ID 214; the name 213 registers too): bad user blocks
// are replaced one for one from a reserved area of M + 2 blocks at the top
// of the device (M the maximum of bad blocks), handed out from the device's
// last block downwards; good blocks keep their own number. The two lowest
// good reserved blocks each carry a copy of the HiFFS map sector in page 0:
// copy 2 (sequence 1) in the first, copy 1 (sequence 0) in the second. The
// image's logical blocks P - M - 2 and P - M - 1 (P the programmed blocks)
// stand for the two copies.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "bbm/BadBlockMgr.h"
#include "bbm/schemes/mediatek/HiffsMapSector.h"
#include "include/Kernel.h"

class BBMgr_TD_HIFFS : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_TD_HIFFS() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_TD_HIFFS>(params); }

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;

    // ---- Members added, in this order ----
    uint32_t m_Map_LogBlk_1 = 0; // logical block of map copy 1
    uint32_t m_Map_LogBlk_2 = 0; // logical block of map copy 2
    uint32_t m_dwRBAStart = 0;   // first block of the reserved area
    unsigned long m_Map_PhyBlk_1[kMaxSockets] = {};
    unsigned long m_Map_PhyBlk_2[kMaxSockets] = {};
    uint8_t* m_MapSector_1_p[kMaxSockets] = {};
    uint8_t* m_MapSector_2_p[kMaxSockets] = {};

private:
    // The reserved area's entries of socket s, and the replacement of each
    // of its listed bad blocks (in the list's dwAux).
    void MapEntriesBuild(int s, std::array<uint32_t, HiffsMapSector::kEntries>& entries);
    void FreeBuffers();
};

BB_SCHEME_REGISTER("MTK_MTD_MP", 214, "..\\BBMgr_TD_HIFFS", BBMgr_TD_HIFFS::Construct);

namespace {

// The sector holds 120 entries: the reserved area of M + 2 blocks fits it
// for M up to 118.
constexpr uint32_t kMaxBadBlocks = HiffsMapSector::kEntries - 2;
constexpr unsigned short kLineTooManyAllowed = 187;

} // namespace

BBMgr_TD_HIFFS::~BBMgr_TD_HIFFS()
{
    kern::dbg_printf("BBMgr_TD_HIFFS: dtor\n");
    FreeBuffers();
}

void BBMgr_TD_HIFFS::FreeBuffers()
{
    for (int s = 0; s < kMaxSockets; ++s) {
        delete[] m_MapSector_1_p[s];
        delete[] m_MapSector_2_p[s];
        m_MapSector_1_p[s] = nullptr;
        m_MapSector_2_p[s] = nullptr;
    }
}

uint32_t BBMgr_TD_HIFFS::NumBlocksProgGet() { return std::min(m_dev_blocks, m_img_blocks); }

uint32_t BBMgr_TD_HIFFS::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_TD_HIFFS::Initialize()
{
    BadBlockMgr::Initialize();
    FlashProgAPI* api = m_flash_prog_api_p;
    const uint32_t max_bad = m_blk_bad_max;
    if (max_bad > kMaxBadBlocks) {
        PostF("ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #%d\n",
              static_cast<int>(max_bad));
        api->ExceptionThrow(553, kLineTooManyAllowed, _BBFileName, "Too many bad block allowed");
        return;
    }
    if (m_page_total_bytes < HiffsMapSector::kBytes) {
        RaiseF(553, __LINE__, _BBFileName, "Page of %u bytes too small for the 512-byte map sector",
               m_page_total_bytes);
        return;
    }
    // The map blocks lie M + 1 and M + 2 blocks below the range's end.
    const uint32_t programmed = NumBlocksProgGet();
    if (programmed < max_bad + 2) {
        RaiseF(553, __LINE__, _BBFileName,
               "Programming range of %u blocks too small for the 'BBM map blocks' (at least %u blocks)", programmed,
               max_bad + 2);
        return;
    }

    for (int s = 0; s < kMaxSockets; ++s) {
        for (uint8_t** buffer : {&m_MapSector_1_p[s], &m_MapSector_2_p[s]}) {
            if (*buffer == nullptr)
                *buffer = new (std::nothrow) uint8_t[m_page_total_bytes];
            if (*buffer == nullptr) {
                FreeBuffers();
                api->ExceptionThrow(553, __LINE__, _BBFileName, "Not Enough Available Memory.");
                return;
            }
            std::memset(*buffer, 0xFF, m_page_total_bytes);
        }
    }

    m_Map_LogBlk_1 = programmed - max_bad - 1;
    m_Map_LogBlk_2 = programmed - max_bad - 2;
    PostF("The two sectors(#%d, #%d) of sector table are reserved as 'BBM map blocks' and there should be empty in "
          "your data file\n",
          static_cast<int>(m_Map_LogBlk_1), static_cast<int>(m_Map_LogBlk_2));
    m_dwRBAStart = m_dev_blocks - max_bad - 2;

    api->SectorSelSet(1, m_Map_LogBlk_1, 1);
    api->SectorSelSet(1, m_Map_LogBlk_2, 1);
    // Logical blocks of the range inside the reserved area keep their own
    // number there, where the replacements and map copies lie: they are
    // left out, the two map blocks apart.
    for (uint32_t b = m_dwRBAStart; b < programmed; ++b)
        if (b != m_Map_LogBlk_1 && b != m_Map_LogBlk_2)
            api->SectorSelSet(1, b, 0);
    api->SectorSelCommit(0, 0, 0);
}

void BBMgr_TD_HIFFS::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    for (int s = 0; s < kMaxSockets; ++s) {
        phys[s] = blk;
        for (uint32_t k = m_bad_blk_listed[s]; k-- > 0;)
            if (m_bad_blk_list_p[s][k].dwBlkNum == blk)
                phys[s] = m_bad_blk_list_p[s][k].dwAux;
    }
    if (blk == m_Map_LogBlk_1)
        std::copy(std::begin(m_Map_PhyBlk_1), std::end(m_Map_PhyBlk_1), phys);
    else if (blk == m_Map_LogBlk_2)
        std::copy(std::begin(m_Map_PhyBlk_2), std::end(m_Map_PhyBlk_2), phys);
}

void BBMgr_TD_HIFFS::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                 ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    if (page != 0 || (blk != m_Map_LogBlk_1 && blk != m_Map_LogBlk_2))
        return;
    uint8_t* const* sectors = blk == m_Map_LogBlk_1 ? m_MapSector_1_p : m_MapSector_2_p;
    for (int s = 0; s < kMaxSockets; ++s)
        data_p[s] = sectors[s];
    mode = DATA_MODE_PER_SOCKET;
}

void BBMgr_TD_HIFFS::MapEntriesBuild(int s, std::array<uint32_t, HiffsMapSector::kEntries>& entries)
{
    const uint32_t start = m_dwRBAStart;
    const uint32_t reserved = m_blk_bad_max + 2;
    auto set = [&](uint64_t blk, uint32_t value) {
        if (blk >= start && blk - start < reserved)
            entries[blk - start] = value;
    };
    entries.fill(HiffsMapSector::kNone);
    std::fill_n(entries.begin(), reserved, HiffsMapSector::kFree);
    set(m_Map_PhyBlk_1[s], HiffsMapSector::kMapCopy);
    set(m_Map_PhyBlk_2[s], HiffsMapSector::kMapCopy);

    BadBlkTable* list = m_bad_blk_list_p[s];
    const uint32_t listed = m_bad_blk_listed[s];
    for (uint32_t j = 0; j < listed; ++j) {
        const uint32_t bad = list[j].dwBlkNum;
        if (bad >= start) {
            list[j].dwAux = bad;
            set(bad, HiffsMapSector::kBad);
            continue;
        }
        // From the top down, below the previous replacement, past the bad
        // blocks in the way (the list ascends, so it is walked downwards).
        uint32_t c = j == 0 ? m_dev_blocks - 1 : list[j - 1].dwAux - 1;
        for (uint32_t k = listed; k-- > 0;)
            if (list[k].dwBlkNum == c)
                --c;
        list[j].dwAux = c;
        set(c, HiffsMapSector::Replaces(bad));
    }
}

bool BBMgr_TD_HIFFS::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    const uint32_t start = m_dwRBAStart;
    BlockNumTranslate_Skip(start + 1, m_Map_PhyBlk_1, start);
    BlockNumTranslate_Skip(start, m_Map_PhyBlk_2, start);
    for (int s = 0; s < kMaxSockets; ++s)
        kern::dbg_printf("DUT%d: map copy 1 in block %lu, map copy 2 in block %lu\n", s + 1, m_Map_PhyBlk_1[s],
                         m_Map_PhyBlk_2[s]);

    std::array<uint32_t, HiffsMapSector::kEntries> entries;
    for (int s = 0; s < kMaxSockets; ++s) {
        MapEntriesBuild(s, entries);
        HiffsMapSector::Write(m_MapSector_2_p[s], 1, 0, entries);
        HiffsMapSector::Write(m_MapSector_1_p[s], 0, 0, entries);
    }
    return false;
}
