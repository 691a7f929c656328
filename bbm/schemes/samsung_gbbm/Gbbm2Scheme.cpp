#include "bbm/schemes/samsung_gbbm/Gbbm2Scheme.h"

#include <cstring>

const char* const Gbbm2Scheme::m_OS_startblk_str = "OS: Start block";
const char* const Gbbm2Scheme::m_OS_numblks_str = "OS: Number of blocks";

namespace {

constexpr GbbmScheme::ControlPageForm kForm = {
    .pages = 5,
    .ulockpch_partner = 1,
    .lockpchd_partner = 2,
    .ulockpch2_partner = GbbmScheme::kNoPartner,
    .partition_page = GbbmScheme::PartitionPageStyle::Empty,
    .map_sectors = 1,
    .map_limit = GbbmScheme::kMapEntriesPerSector,
    .locked_map_from = 0,
};

} // namespace

Gbbm2Scheme::Gbbm2Scheme(BB_SCHEME_CTOR_PARAMS, const char* file, const Lines& lines, const OsLines& os_lines)
    : GbbmScheme(BB_SCHEME_CTOR_ARGS, file, lines, 3, kForm), m_os_lines(os_lines)
{
}

void Gbbm2Scheme::Initialize()
{
    ReadUnlockedStartAndCapacity();
    PageBuffersAllocate(false);
    ReadRbaArea();
    ReadUbaStart();
    uint32_t ignored = 0;
    SFValueGetPrivate(m_OS_startblk_str, &ignored, m_os_lines.os_start, m_file);
    SFValueGetPrivate(m_OS_numblks_str, &ignored, m_os_lines.os_blocks, m_file);
    PostUnlockedStart();
    ReadLayoutFeatures();
    LayoutCheck();
    SelectBlocks(NumBlocksReadGet(), uint64_t{NumBlocksProgGet()} - NumBlocksReadGet());
}

void Gbbm2Scheme::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                              ImagePageInfo& ipi)
{
    uint32_t c = 0;
    PageGeometry g = PageGeometry::Small8;
    if (!ControlBlockRequested(blk, page, mode, data_p, ipi, c, g))
        return;
    if (g == PageGeometry::Large) {
        LargeControlPage(blk, c, page, mode, data_p, ipi);
        return;
    }
    if (c == 1)
        GiveFF(DATA_MODE_PER_SOCKET, mode, data_p);
    else if (page < 2)
        GiveControlPage(c == 0 ? kULOCKPCH : kLOCKPCHD, mode, data_p);
    else if (page < 4 && c == 0)
        GiveFF(DATA_MODE_PER_SOCKET, mode, data_p);
    else if (page < 4)
        BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    else
        GiveControlPage(c == 0 ? kUnlockedMap : kLockedMap, mode, data_p);
}

unsigned char* Gbbm2Scheme::ImagePageZero(unsigned long blk, ImagePageInfo& ipi)
{
    DATA_MODE_E mode = DATA_MODE_COMMON;
    unsigned char* pointers[kMaxSockets] = {};
    BadBlockMgr::PageDataGet(blk, 0, mode, pointers, ipi);
    return pointers[0];
}

void Gbbm2Scheme::Overlay(int s, const unsigned char* image, uint32_t n)
{
    unsigned char* buf = m_pPageBuf[s];
    const unsigned char* x = m_pControlPage[n][s];
    std::memcpy(buf, image, m_PageBytes);
    std::memcpy(buf, x, kSectorBytes);
    std::memcpy(buf + kSectorBytes, x, kSectorBytes);
    std::memcpy(buf + 4 * kSectorBytes, SpareOf(x), kRecordBytes);
    std::memcpy(buf + 4 * kSectorBytes + kRecordBytes, SpareOf(x), kRecordBytes);
}
