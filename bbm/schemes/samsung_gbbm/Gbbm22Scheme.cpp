#include "bbm/schemes/samsung_gbbm/Gbbm22Scheme.h"

#include <cstring>

#include "bbm/schemes/partition/PartitionTable.h"

namespace {

// Both GBBM 2.2 schemes raise at the same lines.
constexpr GbbmScheme::Lines kLines = {
    .unlocked_start = 358,
    .rba_size_first = 361,
    .rba_start = 431,
    .rba_size = 434,
    .uba_start = 439,
    .image_exceeds = 481,
    .uba_exceeds = 484,
    .rba_exceeds = 487,
    .rba_not_at_end = 500,
    .uba_in_rba = 504,
    .second_below = 507,
    .second_overlaps = 510,
    .rba_overflow = 1610,
    .translate_block = 2724,
    .translate_control = 2734,
    .translate_effective = 2774,
    .page_range = 1933,
    .page_control = 1952,
    .page_under_development = 2690,
    .page_not_defined = 2694,
    .build_under_development = 1474,
    .build_not_defined = 1478,
    .not_special_block = 1777,
};

constexpr GbbmScheme::ControlPageForm kForm = {
    .pages = GbbmScheme::kControlPages,
    .ulockpch_partner = 3,
    .lockpchd_partner = 5,
    .ulockpch2_partner = 2,
    .partition_page = GbbmScheme::PartitionPageStyle::XsrParti,
    .map_sectors = 4,
    .map_limit = 254,
    .locked_map_from = 0,
};

constexpr unsigned short kNumOfPartEntryLine = 689;
constexpr unsigned short kPartitionLines[4] = {695, 696, 697, 698};
constexpr unsigned short kEpiaIdLine = 453;
constexpr unsigned short kEpiaSizeLine = 454;

const char* const kNumOfPartEntryName = "NumOfPartEntry";
const char* const kEpiaIdName = "EPIAID";
const char* const kEpiaSizeName = "EPIASize";
const char* const kEpiaText1Name = "EPIAInf1";
const char* const kEpiaText2Name = "EPIAInf2";

} // namespace

Gbbm22Scheme::Gbbm22Scheme(BB_SCHEME_CTOR_PARAMS, const char* file)
    : GbbmScheme(BB_SCHEME_CTOR_ARGS, file, kLines, kMaxControlBlocks, kForm)
{
}

void Gbbm22Scheme::Initialize()
{
    InitializePartInfo();
    ReadUnlockedStartAndCapacity();
    PageBuffersAllocate(true);
    ReadRbaArea();
    ReadUbaStart();
    PostUnlockedStart();
    ReadEpia();
    LayoutCheck();
    SelectBlocks(m_usRBAStartNo, kMaxControlBlocks);
}

void Gbbm22Scheme::InitializePartInfo()
{
    SFValueGetPrivate(kNumOfPartEntryName, &m_NumOfPartEntry, kNumOfPartEntryLine, m_file);
    if (m_NumOfPartEntry > kMaxPartitions) {
        RaiseF(553, kNumOfPartEntryLine, m_file, "Too many partitions: %s = %u, at most %u", kNumOfPartEntryName,
               m_NumOfPartEntry, kMaxPartitions);
        return;
    }
    PartitionTable::Read(*this, nullptr, 1, m_NumOfPartEntry,
                         {{"ID", m_dwDevicePartitionID, kPartitionLines[0]},
                          {"Attribute", m_dwDevicePartitionAttribute, kPartitionLines[1]},
                          {"Start", m_dwDevicePartitionStart, kPartitionLines[2]},
                          {"Length", m_dwDevicePartitionLength, kPartitionLines[3]}},
                         kPartitionLines[0], m_file);
}

void Gbbm22Scheme::ReadEpia()
{
    SFValueGetPrivate(kEpiaIdName, &m_dwEPIAID, kEpiaIdLine, m_file);
    SFValueGetPrivate(kEpiaSizeName, &m_dwEPIASize, kEpiaSizeLine, m_file);
    std::memset(m_EPIAInf, 0xFF, sizeof m_EPIAInf);
    CopyEpiaText(kEpiaText1Name, m_EPIAInf);
    CopyEpiaText(kEpiaText2Name, m_EPIAInf + kEpiaTextBytes);
}

// The host's text ends at its terminator: the text and the terminator are
// copied, at most 252 bytes; a missing text leaves 0xFF.
void Gbbm22Scheme::CopyEpiaText(const char* name, unsigned char* out)
{
    const char* text = nullptr;
    if (!m_flash_prog_api_p->SFTextGet(name, &text) || text == nullptr)
        return;
    const size_t length = strnlen(text, kEpiaTextBytes);
    std::memcpy(out, text, length < kEpiaTextBytes ? length + 1 : kEpiaTextBytes);
}

void Gbbm22Scheme::PartitionTableBuild()
{
    for (uint32_t k = 0; k < m_NumOfPartEntry; ++k) {
        m_PartTable[k][0] = m_dwDevicePartitionID[k];
        m_PartTable[k][1] = m_dwDevicePartitionAttribute[k];
        m_PartTable[k][2] = m_dwDevicePartitionStart[k];
        m_PartTable[k][3] = m_dwDevicePartitionLength[k];
    }
    m_PartTableEntries = m_NumOfPartEntry;
}

void Gbbm22Scheme::WriteEpia(unsigned char* page) const
{
    for (int i = 0; i < 4; ++i) {
        page[i] = static_cast<unsigned char>(m_dwEPIAID >> (8 * i));
        page[4 + i] = static_cast<unsigned char>(m_dwEPIASize >> (8 * i));
    }
    std::memcpy(page + 8, m_EPIAInf, sizeof m_EPIAInf);
}

void Gbbm22Scheme::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                               ImagePageInfo& ipi)
{
    uint32_t c = 0;
    PageGeometry g = PageGeometry::Small8;
    if (!ControlBlockRequested(blk, page, mode, data_p, ipi, c, g))
        return;
    if (g != PageGeometry::Large)
        SmallControlPage(c, page, g, 2, 4, 0b11, mode, data_p);
    else if (c == 0 || c == 1)
        GiveFF(DATA_MODE_COMMON, mode, data_p);
    else
        LargeControlPage(c, page, mode, data_p);
}

void Gbbm22Scheme::LargeControlPage(uint32_t c, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p)
{
    // Page 2 of blocks 2 to 4 would carry map sectors 2 and 3, which only a
    // list of more than 254 bad blocks fills; such a socket has no pages.
    const bool two_sectors = m_mainarea_sz_words == 1024;
    if (page >= 2 || c == 5 || (c == 3 && two_sectors)) {
        GiveFF(DATA_MODE_PER_SOCKET, mode, data_p);
        return;
    }
    for (int s = 0; s < kMaxSockets; ++s) {
        auto sectors = [&](uint32_t first, uint32_t second, uint32_t first_record, uint32_t second_record) {
            const unsigned char* a = m_pControlPage[first][s];
            const unsigned char* b = m_pControlPage[second][s];
            const unsigned char* ra = m_pControlPage[first_record][s];
            const unsigned char* rb = m_pControlPage[second_record][s];
            AssemblePage(s, {{a, 0, ra, true}, {a, 0, ra, true}, {b, 0, rb, true}, {b, 0, rb, true}});
        };
        if (page == 1) {
            const unsigned char* map = m_pControlPage[c == 4 ? kLockedMap : kUnlockedMap][s];
            AssemblePage(s, {{map, 0, map, true},
                             {map, 0, map, true},
                             {map, kSectorBytes, map, true},
                             {map, kSectorBytes, map, true}});
        } else if (c == 4) {
            sectors(kLOCKPCHD, kPartitionPage, kLOCKPCHD, kPartitionPage);
        } else if (two_sectors) {
            const unsigned char* u = m_pControlPage[kULOCKPCH][s];
            AssemblePage(s, {{u, 0, u, true}, {u, 0, u, true}, {m_pFFPage, 0, m_pFFPage, false},
                             {m_pFFPage, 0, m_pFFPage, false}});
        } else {
            sectors(c == 2 ? kULOCKPCH : kULOCKPCH2, kEPIA, kULOCKPCH, kULOCKPCH);
        }
    }
    GiveBuffers(mode, data_p);
}
