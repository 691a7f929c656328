// "BBM_ReadBack": for jobs that read devices into an image (reading a master
// device, read jobs). Nothing is skipped: a chip block is read into the image
// at its own block number, or a chosen range of chip blocks is moved to the
// start of the image. Blocks outside the range, and bad blocks unless asked
// for, are left out of the image (null page pointers). No socket is ever
// rejected for its bad blocks; the scheme can describe a bad-block mark of
// its own for the scan.
#include <algorithm>
#include <string_view>

#include "bbm/BadBlockMgr.h"
#include "include/Kernel.h"

class BBMgr_ReadBack : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_ReadBack() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_ReadBack>(params); }

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    void PageDataGetRead(unsigned long blk, unsigned long page, unsigned char*& data_p,
                         ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;

private:
    // The chip block that logical (image) block blk is read from.
    uint64_t ChipBlock(unsigned long blk) const { return blk + (m_bMoveReadBlocks ? m_dwReadStartBlock : 0); }
    void ReadRangeSettingsGet();
    void MarkSettingsGet();
    void SummaryPost();

    bool m_bReadBadBlocks = false;
    bool m_bMoveReadBlocks = false;
    uint32_t m_dwReadStartBlock = 0;
    uint32_t m_dwTotalReadBlocks = 0;
    bool m_bDefaultBBMark = true;
    uint16_t* m_SpecialBBmark_p = nullptr;
};

BB_SCHEME_REGISTER("BBM_ReadBack", 140, "..\\BBMgr_ReadBack", BBMgr_ReadBack::Construct);

namespace {

constexpr std::string_view kBanner = "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";
static_assert(kBanner.size() == 58);

// Codes of the engine's special-mark comparison.
constexpr uint16_t kMarkCodeSkip = 0;
constexpr uint16_t kMarkCodeEnd = 15;

} // namespace

BBMgr_ReadBack::~BBMgr_ReadBack()
{
    kern::dbg_printf("BBMgr_ReadBack: dtor\n");
    if (m_SpecialBBmark_p) {
        m_flash_prog_api_p->MemFree(m_SpecialBBmark_p);
        m_SpecialBBmark_p = nullptr;
    }
}

void BBMgr_ReadBack::Initialize()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    api->EvtLogPost("BBMgr_ReadBack::Initialize()\n");
    PostF("\n%s\n", kBanner.data());
    api->EvtLogPost("This BBM can only be used for 'Load Master' or 'Read Job'\n");
    api->EvtLogPost("If you machine get dead while read or verify, Please ask Korvane Algo Engineer\n");
    api->EvtLogPost(
        "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n");
    api->EvtLogPost("\nAnd, it's prefered to close the 'partial download' feature\n");
    PostF("%s\n\n", kBanner.data());

    BadBlockMgr::Initialize();
    m_bReadBadBlocks = false;
    m_bMoveReadBlocks = false;
    m_dwReadStartBlock = 0;
    m_dwTotalReadBlocks = std::min(m_dev_blocks, m_img_blocks);
    m_bDefaultBBMark = true;

    uint32_t value = 0;
    if (api->SFValueGet("BBM RB: Read Bad Blocks", &value))
        m_bReadBadBlocks = value != 0;
    if (api->SFValueGet("BBM RB: Move Read Blocks", &value))
        m_bMoveReadBlocks = value != 0;
    ReadRangeSettingsGet();
    MarkSettingsGet();
    SummaryPost();
}

void BBMgr_ReadBack::ReadRangeSettingsGet()
{
    // Settings out of range are adjusted, not refused (the summary warns of
    // it). Sums are taken in 64 bits so that no setting wraps into range.
    FlashProgAPI* api = m_flash_prog_api_p;
    uint32_t v = 0;
    if (api->SFValueGet("BBM RB: Read Chip Blocks From", &v)) {
        const uint32_t bound = m_bMoveReadBlocks ? m_dev_blocks : m_dwTotalReadBlocks;
        m_dwReadStartBlock = v < bound ? v : 0;
    }
    if (api->SFValueGet("BBM RB: Total Read Blocks", &v)) {
        const uint64_t end = uint64_t{v} + m_dwReadStartBlock;
        if (m_bMoveReadBlocks) {
            const bool fits = v != 0 && v <= m_img_blocks && end <= m_dev_blocks;
            m_dwTotalReadBlocks = std::min(fits ? v : m_dev_blocks - m_dwReadStartBlock, m_img_blocks);
        } else {
            const bool fits = v != 0 && end <= m_dwTotalReadBlocks;
            m_dwTotalReadBlocks = fits ? v : m_dwTotalReadBlocks - m_dwReadStartBlock;
        }
    } else if (m_bMoveReadBlocks && uint64_t{m_dwReadStartBlock} + m_dwTotalReadBlocks > m_dev_blocks) {
        // Without the feature the moved range still ends with the device:
        // its last image blocks would stand for chip blocks that do not exist.
        m_dwTotalReadBlocks = m_dev_blocks - m_dwReadStartBlock;
    }
}

void BBMgr_ReadBack::MarkSettingsGet()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    uint32_t style = 0;
    if (!api->SFValueGet("BBM RB: BB Mark Style", &style))
        return;
    m_bDefaultBBMark = style == 0;
    if (m_bDefaultBBMark)
        return;
    uint32_t location = 0;
    if (!api->SFValueGet("BBM RB: BB Mark Location", &location)) {
        api->ExceptionThrow(553, __LINE__, _BBFileName, "'BBM RB: BB Mark Location' missed");
        return;
    }
    if (location >= m_spare_sz_words) {
        api->ExceptionThrow(553, __LINE__, _BBFileName, "'BBM RB: BB Mark Location' has bad value");
        return;
    }
    // One code per spare word, ended by 15, with room to spare.
    const uint32_t entries = m_spare_sz_words + 10;
    if (m_SpecialBBmark_p == nullptr) {
        m_SpecialBBmark_p = static_cast<uint16_t*>(api->MemAlloc(2 * entries));
        if (m_SpecialBBmark_p == nullptr) {
            api->ExceptionThrow(553, __LINE__, _BBFileName, "No enough memory m_SpecialBBmark_p");
            return;
        }
    }
    std::fill_n(m_SpecialBBmark_p, entries, kMarkCodeEnd);
    std::fill_n(m_SpecialBBmark_p, location, kMarkCodeSkip);
    m_SpecialBBmark_p[location] = static_cast<uint16_t>(style);
    PostF("BB mark located at #%uth of spare area, style is 0x%X\n", location, style);
}

void BBMgr_ReadBack::SummaryPost()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    const unsigned start = m_dwReadStartBlock;
    const unsigned last = m_dwReadStartBlock + m_dwTotalReadBlocks - 1;
    api->EvtLogPost("\nAccording the default settings and/or the special feature settings, \n");
    api->EvtLogPost("This BBM will work as below information: \n");
    if (m_bReadBadBlocks) {
        api->EvtLogPost("As enabled to read the bad block, Please pay attention to the below settings:\n");
        api->EvtLogPost("___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
        api->EvtLogPost("___2nd, Verify may have errors because of the error-bits;\n\n");
    }
    PostF("Only blocks #%dth ~ #%dth of the chip will be read and other location of the image file is "
          "meaningless\n",
          static_cast<int>(start), static_cast<int>(last));
    if (m_bMoveReadBlocks)
        PostF("#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the image file.\n",
              static_cast<int>(start), static_cast<int>(last), static_cast<int>(m_dwTotalReadBlocks - 1));
    else
        PostF("#%dth ~ #%dth blocks of the chip will located at the same location of the image file.\n",
              static_cast<int>(start), static_cast<int>(last));
    api->EvtLogPost(
        "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over range!\n");
}

void BBMgr_ReadBack::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    // A bad block is looked up by the chip block it stands for: with moving,
    // image block b is chip block b + start.
    const uint64_t chip = ChipBlock(blk);
    for (int s = 0; s < kMaxSockets; ++s) {
        phys[s] = static_cast<unsigned long>(chip);
        if (!m_bReadBadBlocks && Listed(s, chip)) {
            phys[s] = 0;
            kern::dbg_printf("BlockNumTranslate Bad block at dut #%d, block #%d\n", s, static_cast<int>(chip));
        }
    }
}

uint32_t BBMgr_ReadBack::NumBlocksProgGet()
{
    return m_bMoveReadBlocks ? m_dwTotalReadBlocks : std::min(m_dev_blocks, m_img_blocks);
}

uint32_t BBMgr_ReadBack::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_ReadBack::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                 ImagePageInfo& ipi)
{
    mode = DATA_MODE_COMMON;
    unsigned char* p = nullptr;
    PageDataGetRead(blk, page, p, ipi);
    std::fill_n(data_p, kMaxSockets, p);
}

void BBMgr_ReadBack::PageDataGetRead(unsigned long blk, unsigned long page, unsigned char*& data_p,
                                     ImagePageInfo& ipi)
{
    // The page's place in the window, checked against both of its ends.
    unsigned char* p = nullptr;
    BadBlockMgr::PageDataGetRead(blk, page, p, ipi);

    const uint64_t start = m_dwReadStartBlock;
    const uint64_t total = m_dwTotalReadBlocks;
    if (!m_bMoveReadBlocks) {
        if (blk < start || blk >= start + total) {
            p = nullptr;
            if (page == 0)
                kern::dbg_printf("PageDataGetRead Block #%d over range A\n", static_cast<int>(blk));
        }
    } else if (blk >= total) {
        p = nullptr;
        if (page == 0)
            kern::dbg_printf("PageDataGetRead Block #%d over range B\n", static_cast<int>(blk));
    }
    for (int s = 0; s < kMaxSockets && !m_bReadBadBlocks && p != nullptr; ++s) {
        if (Listed(s, ChipBlock(blk))) {
            p = nullptr;
            if (page == 0)
                kern::dbg_printf("PageDataGetRead Bad block at dut #%d, block #%d\n", s, static_cast<int>(blk));
        }
    }
    data_p = p;
}

bool BBMgr_ReadBack::BadBlocksReadNotify() { return false; }

int BBMgr_ReadBack::HasSpecialBBmark() { return m_bDefaultBBMark ? 0 : 1; }

uint16_t* BBMgr_ReadBack::GetSpecialBBmark() { return m_SpecialBBmark_p; }
