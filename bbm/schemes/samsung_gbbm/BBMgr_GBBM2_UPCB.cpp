// "Samsung GBBM2_UPCB" (28): the GBBM 2 layout (Gbbm2Scheme.h) with a
// ULOCKPCH page in both unlocked control blocks, pages of 2,048 main words,
// control blocks that are read back like the image's, and a choice of where
// the image carries the locked control block's data: "LPCB location in image
// file" 0 the image block of that logical block, 1 the image's last device
// block (2 and larger values act as 0). A small page's spare is the 8-bit
// layout whatever the bus. Large pages (1,024 words on a 16-bit bus, or
// 2,048 words), each over the image's page 0 of the block:
//   c 0: page 0 ULOCKPCH over sectors 0 and 1, page 1 the unlocked map
//   c 1: as c 0, the ULOCKPCH naming control block 0 as its partner
//   c 2: page 0 LOCKPCHD over sectors 0 and 1, page 1 the locked map
// later pages 0xFF.
#include <cstring>

#include "bbm/schemes/samsung_gbbm/Gbbm2Scheme.h"
#include "include/Kernel.h"

class BBMgr_GBBM2_UPCB : public Gbbm2Scheme {
public:
    BBMgr_GBBM2_UPCB(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_GBBM2_UPCB() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_GBBM2_UPCB>(params); }

    uint32_t NumBlocksReadGet() override { return m_UBABlkNum + m_ControlBlocks; }
    void PageDataGetRead(unsigned long blk, unsigned long page, unsigned char*& data_p, ImagePageInfo& ipi) override;
    // Slot 47: the image's page of any block, from the window or, when the
    // window does not hold it, fetched from the host.
    virtual void PageDataGetExtra(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                  ImagePageInfo& ipi);

    static const char* const m_LPCB_location_str;
    uint32_t m_LPCB_Location = 0;

protected:
    void ReadLayoutFeatures() override;
    void SmallPage16Spare(unsigned char* page, unsigned char* spare, unsigned char page_number) override
    {
        SetSpareAreaValues(page, spare, page_number);
    }
    void LargeControlPage(unsigned long blk, uint32_t c, unsigned long page, DATA_MODE_E& mode,
                          unsigned char** data_p, ImagePageInfo& ipi) override;

private:
    unsigned char* m_pExtraPage = nullptr;
};

BB_SCHEME_REGISTER("Samsung GBBM2_UPCB", 28, "..\\BBMgr_GBBM2_UPCB", BBMgr_GBBM2_UPCB::Construct);

const char* const BBMgr_GBBM2_UPCB::m_LPCB_location_str = "LPCB location in image file";

namespace {

constexpr GbbmScheme::Lines kLines = {
    .unlocked_start = 355,
    .rba_size_first = 358,
    .rba_start = 416,
    .rba_size = 419,
    .uba_start = 424,
    .image_exceeds = 463,
    .uba_exceeds = 466,
    .rba_exceeds = 469,
    .rba_not_at_end = 480,
    .uba_in_rba = 484,
    .second_below = 487,
    .second_overlaps = 490,
    .rba_overflow = 1192,
    .translate_block = 1835,
    .translate_control = 1845,
    .translate_effective = 1882,
    .page_range = 1502,
    .page_control = 1518,
    .page_under_development = 1738,
    .page_not_defined = 1742,
    .build_under_development = 1068,
    .build_not_defined = 1072,
    .not_special_block = 1344,
};
constexpr Gbbm2Scheme::OsLines kOsLines = {.os_start = 429, .os_blocks = 431};
constexpr unsigned short kLpcbLine = 440;
constexpr unsigned short kExtraRangeLine = 1759;
constexpr unsigned short kExtraFetchLine = 1773;

} // namespace

BBMgr_GBBM2_UPCB::BBMgr_GBBM2_UPCB(BB_SCHEME_CTOR_PARAMS)
    : Gbbm2Scheme(BB_SCHEME_CTOR_ARGS, _BBFileName, kLines, kOsLines)
{
}

BBMgr_GBBM2_UPCB::~BBMgr_GBBM2_UPCB()
{
    kern::dbg_printf("BBMgr_GBBM2_UPCB: dtor\n");
    if (m_pExtraPage != nullptr)
        m_flash_prog_api_p->MemFree(m_pExtraPage);
    m_pExtraPage = nullptr;
}

void BBMgr_GBBM2_UPCB::ReadLayoutFeatures()
{
    SFValueGetPrivate(m_LPCB_location_str, &m_LPCB_Location, kLpcbLine, m_file);
    switch (m_LPCB_Location) {
    case 0:
        PostF("m_LPCB_Location=0, Next block after UPCB#2");
        break;
    case 1:
        PostF("m_LPCB_Location=1, Last block of device image");
        break;
    case 2:
        PostF("m_LPCB_Location=2, Last block of device image (DLL handle)");
        m_LPCB_Location = 0;
        break;
    default:
        PostF("Error: m_LPCB_Location = %d is larger than 2", int(m_LPCB_Location));
        m_LPCB_Location = 0;
        break;
    }
    if (m_pExtraPage == nullptr) {
        m_pExtraPage = static_cast<unsigned char*>(m_flash_prog_api_p->MemAlloc(m_PageBytes));
        if (m_pExtraPage == nullptr)
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_file, "No Enough memory allocated\n");
    }
}

void BBMgr_GBBM2_UPCB::PageDataGetExtra(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                        unsigned char** data_p, ImagePageInfo& ipi)
{
    FlashProgAPI* api = m_flash_prog_api_p;
    mode = DATA_MODE_COMMON;
    const uint64_t page_bytes = m_page_sz_bytes;
    const uint64_t offset = (uint64_t{blk} * m_pages_per_blk + page) * page_bytes;
    if (offset >= uint64_t{m_img_blocks} * m_pages_per_blk * page_bytes || page >= m_pages_per_blk) {
        api->ExceptionThrow(40, kExtraRangeLine, m_file, nullptr);
        return;
    }
    const uint64_t window = (uint64_t{ipi.img_offset_hi} << 32) | ipi.img_offset_lo;
    const uintptr_t beg = reinterpret_cast<uintptr_t>(ipi.beg_data_p);
    const uintptr_t end = reinterpret_cast<uintptr_t>(ipi.end_data_p);
    unsigned char* p = nullptr;
    if (ipi.beg_data_p != nullptr && offset >= window && end >= beg && offset - window <= end - beg &&
        end - beg - (offset - window) >= page_bytes - 1) {
        p = ipi.beg_data_p + (offset - window);
    } else {
        // A page fetched short would carry stale bytes: only a whole one is taken.
        if (m_pExtraPage == nullptr || api->ImageBufGet(offset, m_pExtraPage, m_page_sz_bytes) < m_page_sz_bytes) {
            api->ExceptionThrow(40, kExtraFetchLine, m_file, nullptr);
            return;
        }
        p = m_pExtraPage;
    }
    for (int s = 0; s < kMaxSockets; ++s)
        data_p[s] = p;
}

void BBMgr_GBBM2_UPCB::PageDataGetRead(unsigned long blk, unsigned long page, unsigned char*& data_p,
                                       ImagePageInfo& ipi)
{
    DATA_MODE_E mode = DATA_MODE_COMMON;
    unsigned char* pointers[kMaxSockets] = {};
    if (m_LPCB_Location == 1 && blk == uint64_t{m_UBABlkNum} + 2)
        PageDataGetExtra(m_dev_blocks - 1, page, mode, pointers, ipi);
    else
        BadBlockMgr::PageDataGet(blk, page, mode, pointers, ipi);
    data_p = pointers[0];
}

void BBMgr_GBBM2_UPCB::LargeControlPage(unsigned long blk, uint32_t c, unsigned long page, DATA_MODE_E& mode,
                                        unsigned char** data_p, ImagePageInfo& ipi)
{
    if (page >= 2) {
        GiveFF(DATA_MODE_PER_SOCKET, mode, data_p);
        return;
    }
    const unsigned char* image = nullptr;
    if (page == 0 && c == 2 && m_LPCB_Location == 1) {
        DATA_MODE_E extra_mode = DATA_MODE_COMMON;
        unsigned char* pointers[kMaxSockets] = {};
        PageDataGetExtra(m_dev_blocks - 1, 0, extra_mode, pointers, ipi);
        image = pointers[0];
    } else if (page == 0) {
        image = ImagePageZero(blk, ipi);
    }
    const bool swap = m_flash_prog_api_p->JobParamGet(8) == 0;
    for (int s = 0; s < kMaxSockets; ++s) {
        if (page == 1) {
            AssembleMapPage(s, c == 2 ? kLockedMap : kUnlockedMap);
            continue;
        }
        Overlay(s, image, c == 2 ? kLOCKPCHD : kULOCKPCH);
        if (c != 1)
            continue;
        // The second unlocked block names the first as its partner, in the
        // byte order of job parameter 8 whatever the bus.
        const uint32_t partner = m_ControlBlk[0][s];
        for (uint32_t k = 0; k < 2; ++k) {
            unsigned char* field = m_pPageBuf[s] + kSectorBytes * k + 10;
            field[swap ? 1 : 0] = static_cast<unsigned char>(partner);
            field[swap ? 0 : 1] = static_cast<unsigned char>(partner >> 8);
        }
    }
    GiveBuffers(mode, data_p);
}
