// "XSR with ADI solution" (172): a boot-loader area in blocks 0 to 7 in front
// of the XSR layout of XsrScheme.h. The boot loader ("BootCode SizeBlock"
// blocks, at most 7) is programmed with bad blocks skipped inside the eight
// blocks; the XSR area starts at block 8 (no UBA offset), its bad blocks are
// replaced from the RBA at the device's end, and the six control blocks are
// the logical blocks from the RBA start on (the image range less the RBA:
// the two must agree). Bad blocks of the boot area get no replacement and
// stand in neither map; LOCKPCHD names control block 5. A large page's spare
// carries the ADI code of its first 512 bytes in bytes 8-10, and the map
// pages' sectors 2 and 3 are a header page shared by all sockets.
#include <cstring>

#include "bbm/codes/XsrHammingLayouts.h"
#include "bbm/schemes/samsung_xsr/XsrScheme.h"
#include "include/Kernel.h"

class BBMgr_ADI_XSR : public XsrScheme {
public:
    static constexpr uint32_t kBootAreaBlocks = 8;

    BBMgr_ADI_XSR(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_ADI_XSR() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_ADI_XSR>(params); }

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;
    uint32_t PCBBufferGenerate() override;
    void SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, unsigned char page_number) override;

    // The ADI code of data[0..511] in the layout of the bus.
    void GetECC(const unsigned char* data, unsigned char* ecc) const { AdiEcc(data, ecc, m_dev_word_size); }
    // In place: unit 2 swaps the bytes of each pair, unit 4 reverses each
    // group of four; any other unit leaves the buffer as it is.
    static void SwapEndianBuff(unsigned char* buf, unsigned long len, unsigned long unit)
    {
        SwapEndianUnits(buf, len, unit);
    }
    using GbbmScheme::SwapEndianBuff;

    uint32_t m_dwBootLoaderBlks = 0;

protected:
    uint32_t PartitionCount(uint32_t read) const override { return read; }
    unsigned char* MapSectorPage(int s, uint32_t map) override;

private:
    // The map header (FE FC 01 00) and its spare, shared by all sockets.
    unsigned char* m_pHeaderPage = nullptr;
};

BB_SCHEME_REGISTER("XSR with ADI solution", 172, "..\\BBMgr_ADI_XSR", BBMgr_ADI_XSR::Construct);

namespace {

// The checks of this scheme that the table names stand at these lines; the
// checks of the GBBM layout it has not are never reached.
constexpr GbbmScheme::Lines kLines = {
    .unlocked_start = 277,
    .rba_size_first = 280,
    .rba_start = 324,
    .rba_size = 327,
    .uba_start = 0,
    .image_exceeds = 348,
    .uba_exceeds = 0,
    .rba_exceeds = 351,
    .rba_not_at_end = 0,
    .uba_in_rba = 0,
    .second_below = 354,
    .second_overlaps = 357,
    .rba_overflow = 1147,
    .translate_block = 2159,
    .translate_control = 2201,
    .translate_effective = 2239,
    .page_range = 1641,
    .page_control = 1657,
    .page_under_development = 2126,
    .page_not_defined = 2130,
    .build_under_development = 1016,
    .build_not_defined = 1020,
    .not_special_block = 0,
};

constexpr GbbmScheme::ControlPageForm kForm = {
    .pages = 5,
    .ulockpch_partner = 3,
    .lockpchd_partner = 5,
    .ulockpch2_partner = GbbmScheme::kNoPartner,
    .partition_page = GbbmScheme::PartitionPageStyle::XsrParti,
    .map_sectors = 1,
    .map_limit = GbbmScheme::kMapEntriesPerSector,
    .locked_map_from = BBMgr_ADI_XSR::kBootAreaBlocks,
};

constexpr XsrScheme::PartitionLines kPartitionLines = {.first_feature = 399, .table_format = 698};
constexpr unsigned short kRbaMismatchLine = 344;
constexpr unsigned short kBootCodeLine = 330;
constexpr unsigned short kBootOverlapLine = 360;
constexpr unsigned short kImageAgainLine = 375;
constexpr unsigned char kHeaderPageNumber = 5;

const char* const kBootCodeName = "BootCode SizeBlock";

} // namespace

BBMgr_ADI_XSR::BBMgr_ADI_XSR(BB_SCHEME_CTOR_PARAMS)
    : XsrScheme(BB_SCHEME_CTOR_ARGS, _BBFileName, kLines, kMaxControlBlocks, kForm, kPartitionLines)
{
    m_ReplaceFrom = kBootAreaBlocks;
}

BBMgr_ADI_XSR::~BBMgr_ADI_XSR()
{
    kern::dbg_printf("BBMgr_ADI_XSR: dtor\n");
    if (m_pHeaderPage != nullptr)
        m_flash_prog_api_p->MemFree(m_pHeaderPage);
    m_pHeaderPage = nullptr;
}

void BBMgr_ADI_XSR::Initialize()
{
    kern::dbg_printf("BBMgr_ADI_XSR::Initialize\n");
    FlashProgAPI* api = m_flash_prog_api_p;
    InitializePartInfo();
    const uint32_t rba_blocks = ReadUnlockedStartAndCapacity();
    PageBuffersAllocate(false);
    if (m_pHeaderPage == nullptr) {
        m_pHeaderPage = static_cast<unsigned char*>(api->MemAlloc(m_PageBytes));
        if (m_pHeaderPage == nullptr) {
            api->ExceptionThrow(553, __LINE__, m_file, "No Enough memory allocated\n");
            return;
        }
    }
    std::memset(m_pHeaderPage, 0xFF, m_PageBytes);
    SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, m_lines.rba_start, m_file);
    SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, m_lines.rba_size, m_file);
    SFValueGetPrivate(kBootCodeName, &m_dwBootLoaderBlks, kBootCodeLine, m_file);
    PostF("m_usRBAStartNo=%d, m_usRBABlkAmount=%d m_dwBootLoaderBlks = %d", int(m_usRBAStartNo),
          int(m_usRBABlkAmount), int(m_dwBootLoaderBlks));
    PostUnlockedStart();

    const uint64_t rba_end = uint64_t{m_usRBAStartNo} + m_usRBABlkAmount;
    if (m_usRBABlkAmount != rba_blocks) {
        api->ExceptionThrow(553, kRbaMismatchLine, m_file, "RBA block number does not match");
        return;
    }
    if (m_img_blocks > m_dev_blocks) {
        api->ExceptionThrow(553, m_lines.image_exceeds, m_file, "Image blks exceed device blks");
        return;
    }
    if (rba_end > m_dev_blocks) {
        api->ExceptionThrow(553, m_lines.rba_exceeds, m_file, "RBA area exceeds device size.");
        return;
    }
    if (m_UnlockedAreaStartBlk < kBootAreaBlocks) {
        api->ExceptionThrow(553, m_lines.second_below, m_file, "Start of second partition is below UBA start");
        return;
    }
    if (m_UnlockedAreaStartBlk >= m_usRBAStartNo) {
        api->ExceptionThrow(553, m_lines.second_overlaps, m_file, "Start of second partition overlaps with RBA area");
        return;
    }
    if (m_dwBootLoaderBlks > kBootAreaBlocks - 1) {
        api->ExceptionThrow(553, kBootOverlapLine, m_file, "bootloader block size overlaps with XSR area");
        return;
    }
    // The control blocks are the logical blocks after the image range less
    // the RBA, and they translate from the RBA start: the two must be one.
    m_UBABlkNum = m_img_blocks - m_usRBABlkAmount;
    if (m_usRBAStartNo != m_UBABlkNum) {
        RaiseF(553, __LINE__, m_file,
               "%s = %u differs from the %u image blocks before the control blocks (%u image blocks less %s = %u)",
               m_spec_func_RBA_start, m_usRBAStartNo, m_UBABlkNum, m_img_blocks, m_spec_func_RBA_size,
               m_usRBABlkAmount);
        return;
    }

    for (uint32_t b = m_dwBootLoaderBlks; b < kBootAreaBlocks; ++b)
        api->SectorSelSet(1, b, 0);
    if (m_usRBAStartNo < 0xFFFFFFFAu)
        for (uint32_t n = m_usRBAStartNo; n < m_usRBAStartNo + kMaxControlBlocks; ++n)
            api->SectorSelSet(1, n, 1);
    for (uint64_t b = uint64_t{m_usRBAStartNo} + kMaxControlBlocks; b < m_dev_blocks; ++b)
        api->SectorSelSet(1, static_cast<uint32_t>(b), 0);
    api->SectorSelCommit(0, 0, 0);
    if (m_img_blocks > m_dev_blocks)
        api->ExceptionThrow(553, kImageAgainLine, m_file, "Image blks exceed device blks");
}

void BBMgr_ADI_XSR::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    FlashProgAPI* api = m_flash_prog_api_p;
    if (blk > NumBlocksProgGet()) {
        api->ExceptionThrow(40, m_lines.translate_block, m_file, nullptr);
        return;
    }
    if (blk < kBootAreaBlocks) {
        // Past the socket's bad blocks of the boot area (block 0 is never
        // passed over).
        for (int s = 0; s < kMaxSockets; ++s) {
            const BadBlkTable* list = m_bad_blk_list_p[s];
            uint64_t p = blk, low = 0;
            for (;;) {
                uint32_t count = 0;
                for (uint32_t k = 0; k < m_bad_blk_listed[s]; ++k) {
                    const uint32_t b = list[k].dwBlkNum;
                    if (low <= b && b <= p && b != 0)
                        ++count;
                }
                if (count == 0)
                    break;
                low = p + 1;
                p += count;
            }
            phys[s] = static_cast<unsigned long>(p);
        }
        return;
    }
    if (blk < m_usRBAStartNo) {
        for (int s = 0; s < kMaxSockets; ++s) {
            if (blk >= m_dev_blocks) {
                api->ExceptionThrow(553, m_lines.translate_effective, m_file,
                                    "effective block number exceeds device size");
                return;
            }
            phys[s] = ReplacementOf(s, blk);
        }
        return;
    }
    const uint64_t c = blk - m_usRBAStartNo;
    if (c >= kMaxControlBlocks) {
        api->ExceptionThrow(40, m_lines.translate_control, m_file, nullptr);
        return;
    }
    for (int s = 0; s < kMaxSockets; ++s)
        phys[s] = m_ControlBlk[c][s];
}

bool BBMgr_ADI_XSR::BadBlocksReadNotify()
{
    kern::dbg_printf("BBMgr_ADI_XSR::Initialize\n");
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    FlashProgAPI* api = m_flash_prog_api_p;
    const uint32_t spare_boot_blocks = kBootAreaBlocks - m_dwBootLoaderBlks;
    bool refused = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        const int socket = int(SocketNumChange(s + 1));
        const uint32_t listed = m_bad_blk_listed[s];
        uint32_t boot_bad = 0;
        for (uint32_t k = 0; k < listed; ++k)
            if (m_bad_blk_list_p[s][k].dwBlkNum < kBootAreaBlocks)
                ++boot_bad;
        if (listed > m_blk_bad_max)
            PostF("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", int(listed), socket,
                  int(m_blk_bad_max));
        else if (boot_bad > spare_boot_blocks)
            PostF("There are too many bad blocks in BootLoader Area on the device need:%d blocks of padding on "
                  "DUT%d \n",
                  int(boot_bad - spare_boot_blocks), socket);
        else
            continue;
        if (api->MisCompareReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
            refused = true;
    }
    if (refused)
        return true;
    return PCBBufferGenerate() != 0;
}

uint32_t BBMgr_ADI_XSR::PCBBufferGenerate()
{
    const uint32_t result = XsrScheme::PCBBufferGenerate();
    PageGeometry g = PageGeometry::Small8;
    if (!ControlPageGeometry(g, m_lines.build_under_development, m_lines.build_not_defined))
        return 1;
    std::memset(m_pHeaderPage, 0xFF, m_PageBytes);
    WriteMap(m_pHeaderPage, 0, 0, 0, 1); // a map of no blocks: the header alone
    ControlPageSpare(kHeaderPageNumber, g, m_pHeaderPage);
    ControlPageByteOrder(m_pHeaderPage);
    return result;
}

// Byte 15 is left as it is; every page number is taken.
void BBMgr_ADI_XSR::SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, unsigned char)
{
    std::memset(spare, 0xFF, 8);
    spare[5] = 0xFE;
    GetECC(page, spare + 8);
    std::memset(spare + 11, 0xFF, 4);
}

unsigned char* BBMgr_ADI_XSR::MapSectorPage(int s, uint32_t map)
{
    const unsigned char* page = m_pControlPage[map][s];
    return AssemblePage(s, {{page, 0, page, false},
                            {page, 0, page, false},
                            {m_pHeaderPage, 0, m_pHeaderPage, false},
                            {m_pHeaderPage, 0, m_pHeaderPage, false}});
}
