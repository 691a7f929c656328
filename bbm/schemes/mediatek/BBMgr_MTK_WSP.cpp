// "WSP NAND Training" (unique ID 148): the device is a user block area from
// block 0 and a reserved block area (RBA) of "Bad Block Table Size" + 2
// blocks at its end. A bad user block is replaced by the next good block from
// the bottom of the RBA; the two topmost good RBA blocks are table blocks.
// Both get the image's pages of the last two logical blocks, with, in
// page 0, the next free replacement block (bytes 12-13), in page 3 the
// bit-mask table (a clear bit per bad user block) and from page 4 on the
// bad-block table (the bad user blocks, 16 bits each), every such page with
// the two 11-bit parities of each 256-byte piece in its spare area.
#include <algorithm>
#include <cstring>
#include <new>

#include "bbm/BadBlockMgr.h"
#include "bbm/schemes/mediatek/MediaTekCodes.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "bbm/schemes/skip/ByteFields.h"
#include "include/Kernel.h"

class BBMgr_MTK_WSP : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_MTK_WSP() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MTK_WSP>(params); }

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return m_dev_blocks; }
    uint32_t NumWordsProgPerPageGet(unsigned long blk, unsigned long page) override;
    uint32_t NumWordsReadPerPageGet(unsigned long blk, unsigned long page) override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    // Slot 45: each socket's replacements, table blocks and tables; true
    // when the host declined a socket's failure.
    virtual bool CalculateReplacementBlks();

    void UpdateECCLargeBlk(const uint8_t* page, uint8_t* spare) { MediaTekCodes::UpdateECCLargeBlk(page, spare); }

    // ---- Members added, in this order ----
    uint32_t m_usBBTSize = 0;     // "Bad Block Table Size": bytes, and replacement blocks
    uint32_t m_usBitMaskSize = 0; // "Bit Mask Table Size": bytes
    uint32_t m_dwRBABlkAmount = 0;
    uint32_t m_dwRBAStart = 0;
    uint32_t m_dwUBAStartNo = 0;
    uint32_t m_dwUserBlocks = 0;
    uint32_t m_dwPageBytes = 0;
    uint8_t* m_BBT_p[kMaxSockets] = {};
    uint8_t* m_BitMask_p[kMaxSockets] = {};
    uint8_t* m_PageBuf_p[kMaxSockets] = {};
    uint32_t m_dwNextRepBlk[kMaxSockets] = {};
    uint32_t m_dwTableBlk[kMaxSockets][2] = {};

private:
    // Pages from 4 on that carry the bad-block table.
    uint32_t TablePages() const;
    void ConfigurationCheck();
    void BuffersAllocate();
    void FreeBuffers();
    // Builds table page `page` of socket s in its page buffer from the image
    // page at `image`; false for a page that keeps the image's bytes.
    bool TablePageBuild(int s, unsigned long page, const uint8_t* image);
};

BB_SCHEME_REGISTER("WSP NAND Training", 148, "..\\BBMgr_MTK_WSP", BBMgr_MTK_WSP::Construct);

namespace {

constexpr unsigned short kLineTableSize = 203;
constexpr unsigned short kLineBitMaskSize = 204;
constexpr unsigned short kLineImageBlocks = 244;
constexpr unsigned short kLineUbaSize = 247;
constexpr unsigned short kLineRbaSize = 250;
constexpr unsigned short kLineRbaAtEnd = 258;
constexpr unsigned short kLineUbaInRba = 261;
constexpr unsigned short kLinePageOutOfRange = 758;
constexpr unsigned short kLineBlockOutOfRange = 920;
constexpr unsigned short kLineEffectiveBlock = 953;

constexpr uint32_t kNextRepOffset = 12;
constexpr uint32_t kBitMaskPage = 3;
constexpr uint32_t kFirstTablePage = 4;
// Pages with more main-area words than this carry the spare parities.
constexpr uint32_t kLargePageWords = 512;

} // namespace

BBMgr_MTK_WSP::~BBMgr_MTK_WSP()
{
    kern::dbg_printf("BBMgr_MTK_WSP: dtor\n");
    FreeBuffers();
}

void BBMgr_MTK_WSP::FreeBuffers()
{
    for (int s = 0; s < kMaxSockets; ++s) {
        for (uint8_t** p : {&m_BBT_p[s], &m_BitMask_p[s], &m_PageBuf_p[s]}) {
            delete[] *p;
            *p = nullptr;
        }
    }
}

uint32_t BBMgr_MTK_WSP::TablePages() const
{
    const uint32_t half = m_mainarea_sz_bytes / 2;
    return half ? (m_usBBTSize + half - 1) / half : 0;
}

void BBMgr_MTK_WSP::Initialize()
{
    SFValueGetPrivate("Bad Block Table Size", &m_usBBTSize, kLineTableSize, _BBFileName);
    SFValueGetPrivate("Bit Mask Table Size", &m_usBitMaskSize, kLineBitMaskSize, _BBFileName);
    m_dwRBABlkAmount = m_usBBTSize + 2;
    m_dwRBAStart = m_dev_blocks - m_usBBTSize - 2;
    m_dwUBAStartNo = 0;
    m_dwUserBlocks = m_img_blocks - m_dwUBAStartNo - m_dwRBABlkAmount;
    m_dwPageBytes = m_page_sz_words * m_dev_word_size;
    m_blk_bad_max = m_usBBTSize;
    BadBlockMgr::Initialize();
    ConfigurationCheck();
    BuffersAllocate();

    FlashProgAPI* api = m_flash_prog_api_p;
    for (uint32_t b = m_dwUserBlocks; b + 2 < m_dev_blocks; ++b)
        api->SectorSelSet(1, b, 0);
    api->SectorSelSet(1, m_dev_blocks - 2, 1);
    api->SectorSelSet(1, m_dev_blocks - 1, 1);
    api->SectorSelCommit(0, 0, 0);
}

void BBMgr_MTK_WSP::ConfigurationCheck()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    const uint64_t rba_blocks = uint64_t{m_usBBTSize} + 2;
    if (m_dev_blocks < m_img_blocks) {
        api->ExceptionThrow(553, kLineImageBlocks, _BBFileName, "Image blks exceed device blks");
        return;
    }
    if (m_dwUBAStartNo >= m_dev_blocks) {
        api->ExceptionThrow(553, kLineUbaSize, _BBFileName, "UBA area exceeds device size.");
        return;
    }
    // A table size of the device's blocks less one or more would wrap the
    // RBA's start.
    if (rba_blocks > m_dev_blocks || uint64_t{m_dwRBAStart} + m_dwRBABlkAmount > m_dev_blocks) {
        api->ExceptionThrow(553, kLineRbaSize, _BBFileName, "RBA area exceeds device size.");
        return;
    }
    if (m_dwRBAStart + m_dwRBABlkAmount != m_dev_blocks) {
        api->ExceptionThrow(553, kLineRbaAtEnd, _BBFileName, "RBA area is not at the end of the device");
        return;
    }
    if (m_dwUBAStartNo >= m_dwRBAStart) {
        api->ExceptionThrow(553, kLineUbaInRba, _BBFileName, "UBA start block is in RBA area.");
        return;
    }
    // The user area is the image less the RBA: at least one block.
    if (m_img_blocks < rba_blocks + 1) {
        RaiseF(553, __LINE__, _BBFileName, "Image of %u blocks is not larger than the RBA area of %u blocks",
               m_img_blocks, m_dwRBABlkAmount);
        return;
    }
    if (uint64_t{m_usBitMaskSize} * 8 < m_dwRBAStart) {
        RaiseF(553, __LINE__, _BBFileName, "Bit Mask Table Size of %u bytes holds no bit for each of the %u user blocks",
               m_usBitMaskSize, m_dwRBAStart);
        return;
    }
    if (m_usBitMaskSize > m_mainarea_sz_bytes) {
        RaiseF(553, __LINE__, _BBFileName, "Bit Mask Table Size of %u bytes exceeds the main area of %u bytes",
               m_usBitMaskSize, m_mainarea_sz_bytes);
        return;
    }
    if (m_pages_per_blk < kFirstTablePage || TablePages() > m_pages_per_blk - kFirstTablePage ||
        (m_usBBTSize > 0 && m_mainarea_sz_bytes < 2)) {
        RaiseF(553, __LINE__, _BBFileName, "Bad Block Table Size of %u bytes needs more pages than pages 4 to %u",
               m_usBBTSize, m_pages_per_blk - 1);
        return;
    }
    if (m_mainarea_sz_words > kLargePageWords && (m_mainarea_sz_bytes < MediaTekCodes::kLargePageMainBytes ||
                                                  m_spare_sz_bytes < MediaTekCodes::kLargePageSpareBytes)) {
        RaiseF(553, __LINE__, _BBFileName, "Page of %u + %u bytes too small for the spare parities (2048 + 64 bytes)",
               m_mainarea_sz_bytes, m_spare_sz_bytes);
        return;
    }
}

void BBMgr_MTK_WSP::BuffersAllocate()
{
    FreeBuffers();
    for (int s = 0; s < kMaxSockets; ++s) {
        m_BBT_p[s] = new (std::nothrow) uint8_t[m_usBBTSize + 1];
        m_BitMask_p[s] = new (std::nothrow) uint8_t[m_usBitMaskSize + 1];
        m_PageBuf_p[s] = new (std::nothrow) uint8_t[m_dwPageBytes];
        if (!m_BBT_p[s] || !m_BitMask_p[s] || !m_PageBuf_p[s]) {
            FreeBuffers();
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "Not Enough Available Memory.");
            return;
        }
        std::memset(m_BBT_p[s], 0xFF, m_usBBTSize);
        std::memset(m_BitMask_p[s], 0xFF, m_usBitMaskSize);
        std::memset(m_PageBuf_p[s], 0xFF, m_dwPageBytes);
    }
}

uint32_t BBMgr_MTK_WSP::NumWordsProgPerPageGet(unsigned long blk, unsigned long)
{
    const bool spare = m_spare_enabled || blk >= m_dwUserBlocks;
    return m_mainarea_sz_words + (spare ? m_spare_sz_words : 0);
}

uint32_t BBMgr_MTK_WSP::NumWordsReadPerPageGet(unsigned long, unsigned long)
{
    return m_mainarea_sz_words + (m_spare_enabled ? m_spare_sz_words : 0);
}

bool BBMgr_MTK_WSP::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return CalculateReplacementBlks();
}

bool BBMgr_MTK_WSP::CalculateReplacementBlks()
{
    bool declined = false;
    const uint32_t dev = m_dev_blocks;
    for (int s = 0; s < kMaxSockets; ++s) {
        const uint32_t listed = m_bad_blk_listed[s];
        m_dwTableBlk[s][0] = dev - 1;
        m_dwTableBlk[s][1] = dev - 2;
        m_dwNextRepBlk[s] = m_dwRBAStart;
        // The defaults have failed a socket with more bad blocks than
        // replacements already (and cut its list): only the line here.
        if (m_bad_blk_found[s] > m_blk_bad_max) {
            PostF("Reserved block array too small, need:%d blocks on DUT%d \n", static_cast<int>(m_bad_blk_found[s]),
                  s + 1);
            continue;
        }
        std::memset(m_BitMask_p[s], 0xFF, m_usBitMaskSize);

        uint64_t k = dev - 1;
        while (k > 0 && Listed(s, k))
            --k;
        m_dwTableBlk[s][0] = static_cast<uint32_t>(k);
        k = k > 0 ? k - 1 : 0;
        while (k > 0 && Listed(s, k))
            --k;
        m_dwTableBlk[s][1] = static_cast<uint32_t>(k);

        uint32_t next = m_dwRBAStart;
        uint32_t user_bad = 0;
        BadBlkTable* list = m_bad_blk_list_p[s];
        for (uint32_t j = 0; j < listed; ++j) {
            const uint32_t b = list[j].dwBlkNum;
            if (b >= m_dwRBAStart) {
                list[j].dwAux = b;
                continue;
            }
            while (Listed(s, next))
                ++next;
            m_BitMask_p[s][b / 8] &= static_cast<uint8_t>(~(1u << (b % 8)));
            list[j].dwAux = next++;
            ++user_bad;
        }
        m_dwNextRepBlk[s] = next;

        // The replacements must stay below the table blocks, and the table
        // holds two bytes per bad user block.
        if (next - 1 < m_dwTableBlk[s][1] && 2 * uint64_t{user_bad} <= m_usBBTSize) {
            std::memset(m_BBT_p[s], 0xFF, m_usBBTSize);
            uint32_t at = 0;
            for (uint32_t j = 0; j < listed; ++j) {
                if (list[j].dwBlkNum < m_dwRBAStart) {
                    PutLe16(m_BBT_p[s] + at, list[j].dwBlkNum);
                    at += 2;
                }
            }
        } else {
            declined |= SocketChecks::Reject(*this, s, "Bad block Table overflow : %d bad blocks on DUT%d \n",
                                             static_cast<int>(listed), s + 1);
        }
    }
    return declined;
}

void BBMgr_MTK_WSP::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    if (blk >= m_dev_blocks) {
        m_flash_prog_api_p->ExceptionThrow(40, kLineBlockOutOfRange, _BBFileName, nullptr);
        return;
    }
    if (blk < m_dwUserBlocks) {
        uint64_t n = uint64_t{blk} + m_dwUBAStartNo;
        if (n >= m_dwRBAStart)
            n += m_dwRBABlkAmount;
        if (n >= m_dev_blocks) {
            m_flash_prog_api_p->ExceptionThrow(553, kLineEffectiveBlock, _BBFileName,
                                               "effective block number exceeds device size");
            return;
        }
        for (int s = 0; s < kMaxSockets; ++s) {
            phys[s] = static_cast<unsigned long>(n);
            for (uint32_t k = 0; k < m_bad_blk_listed[s]; ++k)
                if (m_bad_blk_list_p[s][k].dwBlkNum == n)
                    phys[s] = m_bad_blk_list_p[s][k].dwAux;
        }
        return;
    }
    for (int s = 0; s < kMaxSockets; ++s) {
        if (blk == m_dev_blocks - 1)
            phys[s] = m_dwTableBlk[s][0];
        else if (blk == m_dev_blocks - 2)
            phys[s] = m_dwTableBlk[s][1];
        else
            phys[s] = blk; // left out of programming
    }
}

bool BBMgr_MTK_WSP::TablePageBuild(int s, unsigned long page, const uint8_t* image)
{
    const uint32_t half = m_mainarea_sz_bytes / 2;
    const bool table_page = page >= kFirstTablePage && page - kFirstTablePage < TablePages();
    if (page != 0 && page != kBitMaskPage && !table_page)
        return false;
    uint8_t* buf = m_PageBuf_p[s];
    std::memcpy(buf, image, m_dwPageBytes);
    const bool x16 = m_dev_word_size == 2;
    if (x16)
        BBMgr_SwapEndian(buf, m_dwPageBytes, nullptr, 16);
    if (page == 0) {
        PutLe16(buf + kNextRepOffset, m_dwNextRepBlk[s]);
    } else if (page == kBitMaskPage) {
        std::memcpy(buf, m_BitMask_p[s], m_usBitMaskSize);
    } else {
        const uint32_t from = (page - kFirstTablePage) * half;
        std::memcpy(buf, m_BBT_p[s] + from, std::min(half, m_usBBTSize - from));
    }
    if (m_mainarea_sz_words > kLargePageWords)
        UpdateECCLargeBlk(buf, buf + m_mainarea_sz_bytes);
    if (x16)
        BBMgr_SwapEndian(buf, m_dwPageBytes, nullptr, 16);
    return true;
}

void BBMgr_MTK_WSP::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                ImagePageInfo& ipi)
{
    if (blk >= m_dev_blocks || page >= m_pages_per_blk) {
        m_flash_prog_api_p->ExceptionThrow(40, kLinePageOutOfRange, _BBFileName, nullptr);
        return;
    }
    mode = DATA_MODE_COMMON;
    if (blk < m_dwUserBlocks) {
        BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
        return;
    }
    if (blk + 2 < m_dev_blocks) {
        // Left out of programming: nothing to write.
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = nullptr;
        return;
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    uint8_t* image = data_p[0];
    if (image == nullptr)
        return;
    bool built = false;
    for (int s = 0; s < kMaxSockets; ++s)
        built = TablePageBuild(s, page, image) || built;
    if (!built)
        return;
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s)
        data_p[s] = m_PageBuf_p[s];
}
