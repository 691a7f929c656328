#include "bbm/schemes/samsung_gbbm/GbbmScheme.h"

#include <algorithm>
#include <cstring>

#include "bbm/codes/BBMgr_ECC.h"
#include "include/Kernel.h"

const char* const GbbmScheme::kUnlockedStartName = "Unlocked area: Start block";

namespace {

constexpr unsigned char kMapHeader[4] = {0xFE, 0xFC, 0x01, 0x00};
constexpr uint32_t kPartitionVersion = 0x00011000;

// Where page n of socket s lies in the host's work space: page
// ControlPageSlot(n) * 4 + s.
constexpr uint32_t kWorkSpaceSlot[GbbmScheme::kControlPages] = {0, 1, 4, 2, 3, 6, 5};

void PutLe16(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void PutLe32(unsigned char* p, uint32_t v)
{
    PutLe16(p, v);
    PutLe16(p + 2, v >> 16);
}

} // namespace

GbbmScheme::GbbmScheme(BB_SCHEME_CTOR_PARAMS, const char* file, const Lines& lines, uint32_t control_blocks,
                       const ControlPageForm& form)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
      m_ucBusWidth(bus_width),
      m_file(file),
      m_lines(lines),
      m_form(form),
      m_ControlBlocks(control_blocks)
{
}

GbbmScheme::~GbbmScheme() { PageBuffersFree(); }

void GbbmScheme::PageBuffersFree()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    auto release = [api](unsigned char*& p) {
        if (p != nullptr)
            api->MemFree(p);
        p = nullptr;
    };
    for (auto& pages : m_pControlPage) {
        for (unsigned char*& p : pages) {
            if (m_work_space_pages)
                p = nullptr;
            else
                release(p);
        }
    }
    m_work_space_pages = false;
    release(m_pFFPage);
    for (unsigned char*& p : m_pPageBuf)
        release(p);
}

// ---------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------

uint32_t GbbmScheme::ReadUnlockedStartAndCapacity()
{
    SFValueGetPrivate(kUnlockedStartName, &m_UnlockedAreaStartBlk, m_lines.unlocked_start, m_file);
    uint32_t rba_blocks = 0;
    SFValueGetPrivate(m_spec_func_RBA_size, &rba_blocks, m_lines.rba_size_first, m_file);
    // The control blocks lie in the RBA: a smaller one leaves no capacity
    // (the difference would wrap to a huge maximum of bad blocks).
    if (rba_blocks < m_ControlBlocks) {
        RaiseF(553, m_lines.rba_size_first, m_file, "%s = %u is less than the %u control blocks it holds",
               m_spec_func_RBA_size, rba_blocks, m_ControlBlocks);
        return rba_blocks;
    }
    m_blk_bad_max = rba_blocks - m_ControlBlocks;
    BadBlockMgr::Initialize();
    return rba_blocks;
}

void GbbmScheme::ReadRbaArea()
{
    SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, m_lines.rba_start, m_file);
    SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, m_lines.rba_size, m_file);
    PostF("m_usRBAStartNo=%d, m_usRBABlkAmount=%d", int(m_usRBAStartNo), int(m_usRBABlkAmount));
}

void GbbmScheme::ReadUbaStart()
{
    SFValueGetPrivate(m_spec_func_UBA_start, &m_usUBAStartNo, m_lines.uba_start, m_file);
    PostF("m_usUBAStartNo=%d", int(m_usUBAStartNo));
}

void GbbmScheme::PostUnlockedStart() const { PostF("m_UnlockedAreaStartBlk=%d", int(m_UnlockedAreaStartBlk)); }

void GbbmScheme::LayoutCheck()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    // The RBA's end in 64 bits: a start and size that wrap 32 bits do not
    // end at the device's end.
    const uint64_t rba_end = uint64_t{m_usRBAStartNo} + m_usRBABlkAmount;
    if (m_img_blocks > m_dev_blocks)
        api->ExceptionThrow(553, m_lines.image_exceeds, m_file, "Image blks exceed device blks");
    else if (m_usUBAStartNo >= m_dev_blocks)
        api->ExceptionThrow(553, m_lines.uba_exceeds, m_file, "UBA area exceeds device size.");
    else if (rba_end > m_dev_blocks)
        api->ExceptionThrow(553, m_lines.rba_exceeds, m_file, "RBA area exceeds device size.");
    else if (rba_end != m_dev_blocks)
        api->ExceptionThrow(553, m_lines.rba_not_at_end, m_file, "RBA area is not at the end of the device");
    else if (m_usRBAStartNo <= m_usUBAStartNo && m_usUBAStartNo <= rba_end)
        api->ExceptionThrow(553, m_lines.uba_in_rba, m_file, "UBA start block is in RBA area.");
    else if (m_UnlockedAreaStartBlk < m_usUBAStartNo)
        api->ExceptionThrow(553, m_lines.second_below, m_file, "Start of second partition is below UBA start");
    else if (m_UnlockedAreaStartBlk >= m_usRBAStartNo)
        api->ExceptionThrow(553, m_lines.second_overlaps, m_file, "Start of second partition overlaps with RBA area");
    else if (m_usUBAStartNo < m_usRBAStartNo)
        m_UBABlkNum = m_img_blocks - m_usUBAStartNo - m_usRBABlkAmount;
    else
        m_UBABlkNum = m_img_blocks - m_usUBAStartNo;
}

void GbbmScheme::SelectBlocks(uint64_t first, uint64_t count)
{
    FlashProgAPI* api = m_flash_prog_api_p;
    for (uint64_t n = first; n < first + count; ++n) {
        api->SectorSelSet(1, static_cast<uint32_t>(n), 1);
        api->SectorSelSet(0, static_cast<uint32_t>(n), 1);
    }
    api->SectorSelCommit(0, 0, 0);
}

void GbbmScheme::PageBuffersAllocate(bool in_work_space)
{
    FlashProgAPI* api = m_flash_prog_api_p;
    PageBuffersFree();
    m_PageBytes = m_dev_word_size * (m_mainarea_sz_words + m_spare_sz_words);
    if (in_work_space) {
        void* work_space = nullptr;
        const uint32_t size = api->WorkSpaceGet(&work_space);
        const uint64_t needed = uint64_t{kControlPages} * kMaxSockets * m_PageBytes;
        if (work_space == nullptr || size < needed) {
            RaiseF(553, __LINE__, m_file, "Work space of %u bytes cannot hold the %u control pages of %u bytes", size,
                   kControlPages * kMaxSockets, m_PageBytes);
            return;
        }
        m_work_space_pages = true;
        unsigned char* base = static_cast<unsigned char*>(work_space);
        for (uint32_t n = 0; n < kControlPages; ++n)
            for (int s = 0; s < kMaxSockets; ++s)
                m_pControlPage[n][s] = base + (uint64_t{kWorkSpaceSlot[n]} * kMaxSockets + s) * m_PageBytes;
    }
    auto allocate = [&](unsigned char*& p) {
        p = static_cast<unsigned char*>(api->MemAlloc(m_PageBytes));
        if (p == nullptr) {
            api->ExceptionThrow(553, __LINE__, m_file, "No Enough memory allocated\n");
            return false;
        }
        return true;
    };
    for (uint32_t n = 0; n < m_form.pages && !in_work_space; ++n)
        for (unsigned char*& p : m_pControlPage[n])
            if (!allocate(p))
                return;
    if (!allocate(m_pFFPage))
        return;
    for (unsigned char*& p : m_pPageBuf)
        if (!allocate(p))
            return;
    for (uint32_t n = 0; n < m_form.pages; ++n)
        for (unsigned char* p : m_pControlPage[n])
            std::memset(p, 0xFF, m_PageBytes);
    std::memset(m_pFFPage, 0xFF, m_PageBytes);
    for (unsigned char* p : m_pPageBuf)
        std::memset(p, 0xFF, m_PageBytes);
}

// ---------------------------------------------------------------------------
// Replacement and translation
// ---------------------------------------------------------------------------

uint32_t GbbmScheme::ReplacementOf(int s, uint64_t p) const
{
    const BadBlkTable* e = ListEntry(s, p);
    return e != nullptr ? e->dwAux : static_cast<uint32_t>(p);
}

uint32_t GbbmScheme::CalculateReplacementBlks()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    const uint32_t top = m_ControlBlocks / 3; // the highest good blocks: 1 or 2
    const uint32_t bottom = m_ControlBlocks - top;
    uint32_t result = 0;
    for (int s = 0; s < kMaxSockets; ++s) {
        const uint32_t listed = m_bad_blk_listed[s];
        if (listed > m_blk_bad_max) {
            PostF("Reserved block array too small, need:%d blocks on DUT%d \n", int(listed), s + 1);
            if (api->MisCompareReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                result = 1;
            continue;
        }
        // Signed cursors: one that runs past either end of the device shows
        // as crossed instead of wrapping.
        int64_t control[kMaxControlBlocks] = {};
        int64_t t = m_dev_blocks;
        for (uint32_t i = 0; i < top; ++i) {
            --t;
            while (Listed(s, t))
                --t;
            control[bottom + i] = t;
        }
        --t;
        int64_t u = int64_t{m_usRBAStartNo} - 1;
        for (uint32_t i = 0; i < bottom; ++i) {
            ++u;
            while (Listed(s, u))
                ++u;
            control[i] = u;
        }
        ++u;
        // The replacements go to the scratch array until they are known to
        // fit: a failed assignment records nothing.
        BadBlkTable* list = m_bad_blk_list_p[s];
        uint32_t* aux = m_bad_blk_array_p;
        for (uint32_t j = 0; j < listed; ++j) {
            const uint32_t b = list[j].dwBlkNum;
            aux[j] = list[j].dwAux;
            if (b < m_ReplaceFrom)
                continue;
            if (b < m_UnlockedAreaStartBlk) {
                while (Listed(s, t))
                    --t;
                aux[j] = static_cast<uint32_t>(t);
                --t;
            } else if (b < m_usRBAStartNo) {
                while (Listed(s, u))
                    ++u;
                aux[j] = static_cast<uint32_t>(u);
                ++u;
            } else {
                aux[j] = b;
            }
        }
        if (u - 1 >= t + 1) {
            api->ExceptionThrow(552, m_lines.rba_overflow, m_file, "RBA table overflow");
            return result;
        }
        for (uint32_t i = 0; i < m_ControlBlocks; ++i)
            m_ControlBlk[i][s] = static_cast<uint32_t>(control[i]);
        for (uint32_t j = 0; j < listed; ++j)
            list[j].dwAux = aux[j];
        if (m_ControlBlocks == kMaxControlBlocks)
            kern::dbg_printf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", s, int(m_ControlBlk[2][s]), s,
                             int(m_ControlBlk[4][s]));
    }
    return result;
}

void GbbmScheme::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    FlashProgAPI* api = m_flash_prog_api_p;
    if (blk > NumBlocksProgGet()) {
        api->ExceptionThrow(40, m_lines.translate_block, m_file, nullptr);
        return;
    }
    if (blk >= m_UBABlkNum) {
        const uint64_t c = blk - m_UBABlkNum;
        if (c >= m_ControlBlocks) {
            api->ExceptionThrow(40, m_lines.translate_control, m_file, nullptr);
            return;
        }
        for (int s = 0; s < kMaxSockets; ++s)
            phys[s] = m_ControlBlk[c][s];
        return;
    }
    uint64_t p = uint64_t{blk} + m_usUBAStartNo;
    // The data never enter the RBA.
    if (m_usUBAStartNo <= m_usRBAStartNo && m_usRBAStartNo <= p)
        p += m_usRBABlkAmount;
    for (int s = 0; s < kMaxSockets; ++s) {
        if (p >= m_dev_blocks) {
            api->ExceptionThrow(553, m_lines.translate_effective, m_file,
                                "effective block number exceeds device size");
            return;
        }
        phys[s] = ReplacementOf(s, p);
    }
}

uint32_t GbbmScheme::NumBlocksProgGet() { return m_UBABlkNum + m_ControlBlocks; }

uint32_t GbbmScheme::NumBlocksReadGet() { return m_UBABlkNum; }

uint32_t GbbmScheme::NumWordsProgPerPageGet(unsigned long blk, unsigned long)
{
    // Control pages carry their spare areas whatever the spare setting.
    return m_mainarea_sz_words + ((m_spare_enabled || blk >= m_UBABlkNum) ? m_spare_sz_words : 0);
}

uint32_t GbbmScheme::NumWordsReadPerPageGet(unsigned long, unsigned long)
{
    return m_mainarea_sz_words + (m_spare_enabled == 1 ? m_spare_sz_words : 0);
}

bool GbbmScheme::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return PCBBufferGenerate() != 0;
}

void GbbmScheme::NewImageDataNotify() {}

// ---------------------------------------------------------------------------
// Control pages
// ---------------------------------------------------------------------------

void GbbmScheme::PartitionTableBuild() {}

bool GbbmScheme::ControlPageGeometry(PageGeometry& g, unsigned short under_development_line,
                                     unsigned short not_defined_line) const
{
    // The spare bytes the layouts write: 16 of a small page (22 on a 16-bit
    // bus); 16 of a large page, whose four records lie at bytes 2,048 to
    // 2,111 of the page. A shorter spare area has no layout.
    const uint64_t spare = m_spare_sz_bytes, page = uint64_t{m_mainarea_sz_bytes} + spare;
    switch (m_mainarea_sz_words) {
    case 512:
        g = m_dev_word_size == 1 ? PageGeometry::Small8 : PageGeometry::Small16;
        if (spare < (m_dev_word_size == 1 ? 16u : 22u))
            break;
        return true;
    case 1024:
        // Large pages put their sectors and records at the offsets of a
        // 2,048-byte main area: 1,024 bytes of an 8-bit bus cannot hold them.
        if (m_dev_word_size == 1)
            break;
        [[fallthrough]];
    case 2048:
        g = PageGeometry::Large;
        if (spare < kRecordBytes || page < 4 * kSectorBytes + 4 * kRecordBytes)
            break;
        return true;
    case 256:
        m_flash_prog_api_p->ExceptionThrow(552, under_development_line, m_file, "Under development.");
        return false;
    default:
        break;
    }
    kern::dbg_printf("m_page_size = %d\n", int(m_mainarea_sz_words));
    m_flash_prog_api_p->ExceptionThrow(552, not_defined_line, m_file, "Not defined spare area.");
    return false;
}

uint32_t GbbmScheme::PCBBufferGenerate()
{
    PartitionTableBuild();
    const uint32_t replaced = CalculateReplacementBlks();
    if (replaced != 0)
        return replaced;
    PageGeometry g = PageGeometry::Small8;
    if (!ControlPageGeometry(g, m_lines.build_under_development, m_lines.build_not_defined))
        return 1;
    uint32_t result = 0;
    for (int s = 0; s < kMaxSockets; ++s) {
        for (uint32_t n = 0; n < m_form.pages; ++n)
            std::memset(m_pControlPage[n][s], 0xFF, m_PageBytes);
        if (!MapsFit(s, g, result))
            continue;
        for (uint32_t n = 0; n < m_form.pages; ++n)
            ControlPageBuild(s, n, g, m_pControlPage[n][s]);
    }
    return result;
}

bool GbbmScheme::MapsFit(int s, PageGeometry g, uint32_t& result)
{
    const uint32_t listed = m_bad_blk_listed[s];
    const uint32_t room = kMapEntriesPerSector * MapSectors(g);
    const bool fits = listed <= m_form.map_limit &&
                      MapEntries(s, m_UnlockedAreaStartBlk, m_usRBAStartNo) <= room &&
                      MapEntries(s, m_form.locked_map_from, m_UnlockedAreaStartBlk) <= room;
    if (fits)
        return true;
    PostF("Map table is too small for %d blocks on DUT%d \n", int(listed), s + 1);
    if (m_flash_prog_api_p->MisCompareReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
        result = 1;
    return false;
}

uint32_t GbbmScheme::MapSectors(PageGeometry g) const
{
    // A small page takes one sector of each map (on a 16-bit bus the second
    // half of its main area repeats the first).
    return g == PageGeometry::Large ? m_form.map_sectors : 1;
}

void GbbmScheme::ControlPageBuild(int s, uint32_t n, PageGeometry g, unsigned char* page)
{
    switch (n) {
    case kULOCKPCH:
        WritePcb(page, "ULOCKPCH", m_ControlBlk[m_form.ulockpch_partner][s]);
        break;
    case kPartitionPage:
        WritePartitionPage(page, m_form.partition_page);
        break;
    case kLOCKPCHD:
        WritePcb(page, "LOCKPCHD", m_ControlBlk[m_form.lockpchd_partner][s]);
        break;
    case kUnlockedMap:
        WriteMap(page, s, m_UnlockedAreaStartBlk, m_usRBAStartNo, MapSectors(g));
        break;
    case kLockedMap:
        WriteMap(page, s, m_form.locked_map_from, m_UnlockedAreaStartBlk, MapSectors(g));
        break;
    case kULOCKPCH2:
        WritePcb(page, "ULOCKPCH", m_ControlBlk[m_form.ulockpch2_partner][s]);
        break;
    case kEPIA:
        WriteEpia(page);
        break;
    default:
        break;
    }
    ControlPageSpare(n, g, page);
    ControlPageByteOrder(page);
}

void GbbmScheme::ControlPageSpare(uint32_t n, PageGeometry g, unsigned char* page)
{
    const unsigned char number = static_cast<unsigned char>(n);
    switch (g) {
    case PageGeometry::Small8:
        SetSpareAreaValues(page, SpareOf(page), number);
        break;
    case PageGeometry::Small16:
        SmallPage16Spare(page, SpareOf(page), number);
        break;
    case PageGeometry::Large:
        SetSpareAreaValuesLargeDW(page, SpareOf(page), number);
        break;
    }
}

void GbbmScheme::ControlPageByteOrder(unsigned char* page) const
{
    if (m_dev_word_size == 2 && m_flash_prog_api_p->JobParamGet(8) == 0)
        SwapEndianBuff(page, m_PageBytes);
}

void GbbmScheme::WritePcb(unsigned char* page, const char* signature, uint32_t partner) const
{
    std::memcpy(page, signature, 8);
    PutLe16(page + 8, 1);
    PutLe16(page + 10, partner);
    PutLe32(page + 12, 0);
    PutLe32(page + 16, 0);
}

void GbbmScheme::WritePartitionPage(unsigned char* page, PartitionPageStyle style) const
{
    if (style == PartitionPageStyle::Empty)
        return;
    if (style == PartitionPageStyle::Parti) {
        std::memset(page, 0x00, m_mainarea_sz_bytes);
        std::memcpy(page, "PARTI\0\0\0", 8);
    } else {
        std::memcpy(page, "XSRPARTI", 8);
    }
    PutLe32(page + 8, kPartitionVersion);
    PutLe32(page + 12, m_PartTableEntries);
    for (uint32_t k = 0; k < m_PartTableEntries && k < kMaxPartitions; ++k)
        for (uint32_t f = 0; f < 4; ++f)
            PutLe32(page + 16 + 16 * k + 4 * f, m_PartTable[k][f]);
}

uint32_t GbbmScheme::MapEntries(int s, uint64_t lo, uint64_t hi) const
{
    uint32_t entries = 0;
    for (uint32_t j = 0; j < m_bad_blk_listed[s]; ++j) {
        const uint32_t b = m_bad_blk_list_p[s][j].dwBlkNum;
        if (lo <= b && b < hi)
            ++entries;
    }
    return entries;
}

void GbbmScheme::WriteMap(unsigned char* page, int s, uint64_t lo, uint64_t hi, uint32_t sectors) const
{
    for (uint32_t k = 0; k < sectors; ++k)
        std::memcpy(page + kSectorBytes * k, kMapHeader, sizeof kMapHeader);
    uint32_t written = 0;
    const BadBlkTable* list = m_bad_blk_list_p[s];
    for (uint32_t j = 0; j < m_bad_blk_listed[s] && written < kMapEntriesPerSector * sectors; ++j) {
        const uint32_t b = list[j].dwBlkNum;
        if (b < lo || b >= hi)
            continue;
        unsigned char* entry =
            page + kSectorBytes * (written / kMapEntriesPerSector) + 4 + 4 * (written % kMapEntriesPerSector);
        PutLe16(entry, b);
        PutLe16(entry + 2, list[j].dwAux - m_usRBAStartNo);
        ++written;
    }
}

void GbbmScheme::WriteEpia(unsigned char*) const {}

// ---------------------------------------------------------------------------
// Spare areas
// ---------------------------------------------------------------------------

void GbbmScheme::SetSpareAreaValues(unsigned char* page, unsigned char* spare, unsigned char page_number)
{
    EccGen3(page, false);
    const unsigned char code[3] = {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
    auto address = [spare](uint32_t v) {
        spare[0] = static_cast<unsigned char>(v);
        spare[1] = static_cast<unsigned char>(v >> 8);
        spare[2] = static_cast<unsigned char>(v >> 16);
    };
    auto marker = [&code](unsigned char* p) {
        p[0] = 0xFE;
        p[1] = p[2] = 0xFF;
        std::memcpy(p + 3, code, 3);
        p[6] = p[7] = 0x00;
        std::memset(p + 8, 0xFF, 5);
    };
    switch (page_number) {
    case 0:
        address(m_usRBAStartNo * m_pages_per_blk);
        marker(spare + 3);
        break;
    case 1:
        break;
    case 2:
        address((m_dev_blocks - 1) * m_pages_per_blk);
        marker(spare + 3);
        break;
    case 3:
        address(m_usRBAStartNo * m_pages_per_blk + 2);
        marker(spare + 3);
        break;
    default:
        marker(spare);
        break;
    }
}

void GbbmScheme::SmallPage16Spare(unsigned char*, unsigned char* spare, unsigned char)
{
    std::memset(spare, 0xFF, 22);
    spare[5] = 0xFE;
    spare[21] = 0xFE;
}

void GbbmScheme::SetSpareAreaValuesLargeDW(unsigned char*, unsigned char* spare, unsigned char page_number)
{
    spare[0] = spare[1] = 0xFF;
    if (page_number >= m_form.pages) {
        kern::dbg_printf("special_block = %d\n", int(page_number));
        m_flash_prog_api_p->ExceptionThrow(552, m_lines.not_special_block, m_file, "Not a special block.");
        return;
    }
    std::memset(spare + 2, 0xFF, 3);
    spare[5] = 0xFE;
    spare[6] = spare[7] = 0xFF;
}

void GbbmScheme::SwapEndianBuff(unsigned char* buf, unsigned long len)
{
    for (unsigned long i = 0; i + 1 < len; i += 2)
        std::swap(buf[i], buf[i + 1]);
}

unsigned long GbbmScheme::SwapEndian(unsigned long v)
{
    const uint32_t w = static_cast<uint32_t>(v);
    return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
}

// ---------------------------------------------------------------------------
// Page delivery
// ---------------------------------------------------------------------------

bool GbbmScheme::PageRangeCheck(unsigned long blk, unsigned long page, unsigned short line)
{
    if (blk > NumBlocksProgGet() || page >= m_pages_per_blk) {
        m_flash_prog_api_p->ExceptionThrow(40, line, m_file, nullptr);
        return false;
    }
    return true;
}

bool GbbmScheme::ControlIndex(unsigned long blk, uint32_t& c, unsigned short line)
{
    const uint64_t index = blk - m_UBABlkNum;
    if (index >= m_ControlBlocks) {
        m_flash_prog_api_p->ExceptionThrow(40, line, m_file, nullptr);
        return false;
    }
    c = static_cast<uint32_t>(index);
    if (blk == 511)
        kern::dbg_printf("block_num = 511, blk_num = %d\n", int(c));
    return true;
}

bool GbbmScheme::ControlBlockRequested(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                       unsigned char** data_p, ImagePageInfo& ipi, uint32_t& c, PageGeometry& g)
{
    if (!PageRangeCheck(blk, page, m_lines.page_range))
        return false;
    if (blk < m_UBABlkNum) {
        BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
        return false;
    }
    return ControlIndex(blk, c, m_lines.page_control) &&
           ControlPageGeometry(g, m_lines.page_under_development, m_lines.page_not_defined);
}

void GbbmScheme::GiveControlPage(uint32_t n, DATA_MODE_E& mode, unsigned char** data_p)
{
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s)
        data_p[s] = m_pControlPage[n][s];
}

void GbbmScheme::GiveFF(DATA_MODE_E m, DATA_MODE_E& mode, unsigned char** data_p)
{
    mode = m;
    for (int s = 0; s < kMaxSockets; ++s)
        data_p[s] = m_pFFPage;
}

void GbbmScheme::GiveBuffers(DATA_MODE_E& mode, unsigned char** data_p)
{
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s)
        data_p[s] = m_pPageBuf[s];
}

void GbbmScheme::GiveDuplicated(uint32_t n, DATA_MODE_E& mode, unsigned char** data_p)
{
    for (int s = 0; s < kMaxSockets; ++s) {
        unsigned char* buf = m_pPageBuf[s];
        std::memcpy(buf, m_pControlPage[n][s], m_PageBytes);
        std::memcpy(buf + kSectorBytes, buf, kSectorBytes);
    }
    GiveBuffers(mode, data_p);
}

unsigned char* GbbmScheme::AssemblePage(int s, const SectorSource (&sectors)[4])
{
    unsigned char* buf = m_pPageBuf[s];
    std::memset(buf, 0xFF, m_PageBytes);
    for (uint32_t k = 0; k < 4; ++k) {
        unsigned char* sector = buf + kSectorBytes * k;
        unsigned char* record = buf + 4 * kSectorBytes + kRecordBytes * k;
        std::memcpy(sector, sectors[k].page + sectors[k].offset, kSectorBytes);
        std::memcpy(record, SpareOf(sectors[k].record_of), kRecordBytes);
        if (sectors[k].code) {
            EccGen3(sector, true);
            std::memcpy(record + 8, ecc_gen, 3);
        }
    }
    return buf;
}

unsigned char* GbbmScheme::AssembleMapPage(int s, uint32_t map)
{
    const unsigned char* page = m_pControlPage[map][s];
    unsigned char* buf = AssemblePage(s, {{page, 0, page, false},
                                          {page, 0, page, false},
                                          {m_pFFPage, 0, page, false},
                                          {m_pFFPage, 0, page, false}});
    std::memcpy(buf + 2 * kSectorBytes, page, sizeof kMapHeader);
    std::memcpy(buf + 3 * kSectorBytes, page, sizeof kMapHeader);
    return buf;
}

unsigned char* GbbmScheme::AssembleTwoPages(int s, uint32_t first, const unsigned char* second)
{
    const unsigned char* a = m_pControlPage[first][s];
    const unsigned char* b = second != nullptr ? second : m_pFFPage;
    return AssemblePage(s, {{a, 0, a, false}, {a, 0, a, false}, {b, 0, b, false}, {b, 0, b, false}});
}

void GbbmScheme::SmallControlPage(uint32_t c, unsigned long page, PageGeometry g, uint32_t unlocked_c,
                                  uint32_t locked_c, uint32_t erased_mask, DATA_MODE_E& mode,
                                  unsigned char** data_p)
{
    if (c != unlocked_c && c != locked_c) {
        GiveFF((erased_mask >> c) & 1 ? DATA_MODE_COMMON : DATA_MODE_PER_SOCKET, mode, data_p);
        return;
    }
    const bool unlocked = c == unlocked_c;
    if (g == PageGeometry::Small8) {
        if (page < 2)
            GiveControlPage(unlocked ? kULOCKPCH : kLOCKPCHD, mode, data_p);
        else if (page < 4 && unlocked)
            GiveFF(DATA_MODE_PER_SOCKET, mode, data_p);
        else if (page < 4)
            GiveControlPage(kPartitionPage, mode, data_p);
        else
            GiveControlPage(unlocked ? kUnlockedMap : kLockedMap, mode, data_p);
        return;
    }
    if (page == 0)
        GiveDuplicated(unlocked ? kULOCKPCH : kLOCKPCHD, mode, data_p);
    else if (page == 1 && unlocked)
        GiveFF(DATA_MODE_PER_SOCKET, mode, data_p);
    else if (page == 1)
        GiveDuplicated(kPartitionPage, mode, data_p);
    else if (page < 4)
        GiveDuplicated(unlocked ? kUnlockedMap : kLockedMap, mode, data_p);
    else
        GiveFF(DATA_MODE_COMMON, mode, data_p);
}
