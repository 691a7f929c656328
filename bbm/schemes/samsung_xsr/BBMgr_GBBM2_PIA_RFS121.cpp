// "Samsung GBBM2.2 For PIA File" (77): the GBBM 2.2 layout for a target
// running the XSR flash driver (XsrScheme.h): the user blocks from "UBA
// area: Start block" with bad blocks replaced from the RBA, then six control
// blocks. Five control pages per socket (ULOCKPCH naming control block 3,
// XSRPARTI, LOCKPCHD naming control block 4, the two maps of one sector
// each); verify and read include the control blocks. A large page's spare
// carries the page's four-byte XSR code in bytes 8-11.
#include <cstring>

#include "bbm/codes/XsrHammingLayouts.h"
#include "bbm/schemes/samsung_xsr/XsrScheme.h"
#include "include/Kernel.h"

class BBMgr_GBBM2_PIA_RFS121 : public XsrScheme {
public:
    BBMgr_GBBM2_PIA_RFS121(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_GBBM2_PIA_RFS121() override { kern::dbg_printf("BBMgr_GBBM2_PIA_RFS121: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_GBBM2_PIA_RFS121>(params);
    }

    void Initialize() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, unsigned char page_number) override;
    // The four-byte code of data[0..511].
    static void GetECC(const unsigned char* data, unsigned char* ecc) { XsrEcc4(data, ecc); }
};

BB_SCHEME_REGISTER("Samsung GBBM2.2 For PIA File", 77, "..\\BBMgr_GBBM2_PIA_RFS121",
                   BBMgr_GBBM2_PIA_RFS121::Construct);

namespace {

constexpr GbbmScheme::Lines kLines = {
    .unlocked_start = 328,
    .rba_size_first = 331,
    .rba_start = 380,
    .rba_size = 383,
    .uba_start = 388,
    .image_exceeds = 408,
    .uba_exceeds = 411,
    .rba_exceeds = 414,
    .rba_not_at_end = 425,
    .uba_in_rba = 429,
    .second_below = 432,
    .second_overlaps = 435,
    .rba_overflow = 1268,
    .translate_block = 2346,
    .translate_control = 2356,
    .translate_effective = 2395,
    .page_range = 1819,
    .page_control = 1835,
    .page_under_development = 2312,
    .page_not_defined = 2316,
    .build_under_development = 1132,
    .build_not_defined = 1136,
    .not_special_block = 1428,
};

constexpr GbbmScheme::ControlPageForm kForm = {
    .pages = 5,
    .ulockpch_partner = 3,
    .lockpchd_partner = 4,
    .ulockpch2_partner = GbbmScheme::kNoPartner,
    .partition_page = GbbmScheme::PartitionPageStyle::XsrParti,
    .map_sectors = 1,
    .map_limit = GbbmScheme::kMapEntriesPerSector,
    .locked_map_from = 0,
};

constexpr XsrScheme::PartitionLines kPartitionLines = {.first_feature = 617, .table_format = 828};

} // namespace

BBMgr_GBBM2_PIA_RFS121::BBMgr_GBBM2_PIA_RFS121(BB_SCHEME_CTOR_PARAMS)
    : XsrScheme(BB_SCHEME_CTOR_ARGS, _BBFileName, kLines, kMaxControlBlocks, kForm, kPartitionLines)
{
    kern::dbg_printf("BBMgr_GBBM2_PIA_RFS121::ctor\n");
}

void BBMgr_GBBM2_PIA_RFS121::Initialize()
{
    InitializePartInfo();
    ReadUnlockedStartAndCapacity();
    PageBuffersAllocate(false);
    ReadRbaArea();
    ReadUbaStart();
    PostUnlockedStart();
    LayoutCheck();
    SelectBlocks(m_usRBAStartNo, kMaxControlBlocks);
}

void BBMgr_GBBM2_PIA_RFS121::SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare,
                                                       unsigned char page_number)
{
    GbbmScheme::SetSpareAreaValuesLargeDW(page, spare, page_number);
    GetECC(page, spare + 8);
    std::memset(spare + 12, 0xFF, 4);
}
