// "Samsung GBBM2 XSR" (262): the XSR layout of XsrScheme.h with three control
// blocks (the GBBM 2 form: 0 and 1 the lowest good RBA blocks, 2 the highest
// good block), a partition page signed "PARTI" (its main area zero after the
// entries), and on 1,024 main words (16-bit bus) the XSR record code in every
// sector of every page a control block gets. What the control blocks carry:
//   512 words    c 0 the unlocked page control block, c 2 the locked one
//                (GbbmScheme::SmallControlPage); c 1 0xFF
//   1,024 words  c 0: page 0 ULOCKPCH in sectors 0-1, sectors 2-3 0xFF with
//                01 F8 00 00 at 4-7 and FE in byte 4 of their records; page
//                1 the unlocked map; c 2: page 0 LOCKPCHD and PARTI, page 1
//                the locked map; later pages and c 1 0xFF
// Control blocks of 2,048 main words are not supported. Verify and read stop
// before the control blocks.
#include <cstring>

#include "bbm/codes/XsrHammingLayouts.h"
#include "bbm/schemes/samsung_xsr/XsrScheme.h"
#include "include/Kernel.h"

class BBMgr_Samsung_GBBM2_XSR : public XsrScheme {
public:
    BBMgr_Samsung_GBBM2_XSR(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Samsung_GBBM2_XSR() override { kern::dbg_printf("BBMgr_Samsung_GBBM2_XSR: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_Samsung_GBBM2_XSR>(params);
    }

    void Initialize() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    // The record code of each of the page's four sectors into its record.
    void ECC_GenM(unsigned char* page) const;
    // Reverses the four bytes of every 32-bit word of len bytes.
    static void SwapEndianBuff_4BYTE(unsigned char* buf, unsigned long len) { SwapEndianUnits(buf, len, 4); }

protected:
    void PartitionRead(uint32_t k) override
    {
        kern::dbg_printf("m_Partition = %d, m_dwDevicePartitionID = %4X, m_dwDevicePartitionAttribute = %4X, "
                         "m_dwDevicePartitionStart = %4X, m_dwDevicePartitionLength = %4X, \n",
                         int(k), m_dwDevicePartitionID[k], m_dwDevicePartitionAttribute[k],
                         m_dwDevicePartitionStart[k], m_dwDevicePartitionLength[k]);
    }
};

BB_SCHEME_REGISTER("Samsung GBBM2 XSR", 262, "..\\BBMgr_Samsung_GBBM2_XSR", BBMgr_Samsung_GBBM2_XSR::Construct);

namespace {

constexpr GbbmScheme::Lines kLines = {
    .unlocked_start = 575,
    .rba_size_first = 578,
    .rba_start = 627,
    .rba_size = 630,
    .uba_start = 635,
    .image_exceeds = 655,
    .uba_exceeds = 658,
    .rba_exceeds = 661,
    .rba_not_at_end = 672,
    .uba_in_rba = 676,
    .second_below = 679,
    .second_overlaps = 682,
    .rba_overflow = 1523,
    .translate_block = 2230,
    .translate_control = 2240,
    .translate_effective = 2277,
    .page_range = 1834,
    .page_control = 1850,
    .page_under_development = 2194,
    .page_not_defined = 2198,
    .build_under_development = 1393,
    .build_not_defined = 1397,
    .not_special_block = 1677,
};

constexpr GbbmScheme::ControlPageForm kForm = {
    .pages = 5,
    .ulockpch_partner = 1,
    .lockpchd_partner = 2,
    .ulockpch2_partner = GbbmScheme::kNoPartner,
    .partition_page = GbbmScheme::PartitionPageStyle::Parti,
    .map_sectors = 1,
    .map_limit = GbbmScheme::kMapEntriesPerSector,
    .locked_map_from = 0,
};

constexpr XsrScheme::PartitionLines kPartitionLines = {.first_feature = 862, .table_format = 1089};
constexpr unsigned short kLargePageLine = 2190;
constexpr unsigned char kErasedSectorFill[4] = {0x01, 0xF8, 0x00, 0x00};

} // namespace

BBMgr_Samsung_GBBM2_XSR::BBMgr_Samsung_GBBM2_XSR(BB_SCHEME_CTOR_PARAMS)
    : XsrScheme(BB_SCHEME_CTOR_ARGS, _BBFileName, kLines, 3, kForm, kPartitionLines)
{
}

void BBMgr_Samsung_GBBM2_XSR::Initialize()
{
    kern::dbg_printf("OK1\n");
    InitializePartInfo();
    kern::dbg_printf("OK1\n");
    ReadUnlockedStartAndCapacity();
    PageBuffersAllocate(false);
    ReadRbaArea();
    ReadUbaStart();
    PostUnlockedStart();
    LayoutCheck();
    SelectBlocks(NumBlocksReadGet(), uint64_t{NumBlocksProgGet()} - NumBlocksReadGet());
}

void BBMgr_Samsung_GBBM2_XSR::ECC_GenM(unsigned char* page) const
{
    for (uint32_t k = 0; k < 4; ++k)
        XsrRecordCodeM(page + kSectorBytes * k, page + 4 * kSectorBytes + kRecordBytes * k);
}

void BBMgr_Samsung_GBBM2_XSR::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                          unsigned char** data_p, ImagePageInfo& ipi)
{
    uint32_t c = 0;
    PageGeometry g = PageGeometry::Small8;
    if (!ControlBlockRequested(blk, page, mode, data_p, ipi, c, g))
        return;
    if (m_mainarea_sz_words == 2048) {
        m_flash_prog_api_p->ExceptionThrow(552, kLargePageLine, m_file, "Under development.");
        return;
    }
    if (g != PageGeometry::Large) {
        SmallControlPage(c, page, g, 0, 2, 0, mode, data_p);
        return;
    }
    // Every page is coded in a copy of its own, so that each request of it
    // gives the same bytes and the shared 0xFF page stays as it is.
    for (int s = 0; s < kMaxSockets; ++s) {
        unsigned char* buf = m_pPageBuf[s];
        if (c == 1 || page >= 2) {
            std::memcpy(buf, m_pFFPage, m_PageBytes);
        } else if (page == 1) {
            AssembleMapPage(s, c == 0 ? kUnlockedMap : kLockedMap);
        } else if (c == 2) {
            AssembleTwoPages(s, kLOCKPCHD, m_pControlPage[kPartitionPage][s]);
        } else {
            AssembleTwoPages(s, kULOCKPCH, nullptr);
            for (uint32_t k = 2; k < 4; ++k) {
                std::memcpy(buf + kSectorBytes * k + 4, kErasedSectorFill, sizeof kErasedSectorFill);
                buf[4 * kSectorBytes + kRecordBytes * k + 4] = 0xFE;
            }
        }
        ECC_GenM(buf);
    }
    GiveBuffers(mode, data_p);
}
