// "MTK Android Nand Writer 6516" (unique ID 238): the image placed by the
// plain skip of bad blocks, and one more logical block behind it, the mark
// block, on the device's last block. It tells the target's software that
// bad blocks may be marked again: pages 0, 1, P - 4 and P - 2 carry the text
// "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!" and a zero mark byte in the
// spare area ("BB: mark position"), page P - 1 each socket's bad blocks as
// 32-bit numbers, most significant byte first; the other pages are erased.
// The mark block's pages are built here, never taken from the image. A
// socket whose last block is bad gets no mark block: that block keeps its
// factory mark. Erasing goes block by block through the translation.
#include <algorithm>
#include <cstring>

#include "bbm/BBMgr_Skip.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "include/Kernel.h"

class BBMgr_MTK6516 : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_MTK6516() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MTK6516>(params); }

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long start) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;
    int NeedBBMStyleErase() override { return 1; }
    // Slot 46: exchanges the two bytes of every 16-bit unit of the first
    // `bytes` bytes.
    virtual void SwapBuff(unsigned char* buffer, unsigned long bytes);

    static const char MARK[41];

    // ---- Members added, in this order ----
    uint32_t m_MarkBlock = 0;    // the logical mark block
    uint8_t m_bSetBBTable = 0;   // the current devices' bad blocks are known
    uint32_t m_BBMarkPos = 24;   // the mark byte: main-area bytes + 2 x this
    uint8_t* m_ListPage_p[kMaxSockets] = {};
    uint8_t* m_MarkPage_p = nullptr;  // a text page, as the device gets it
    uint8_t* m_BlankPage_p = nullptr; // all 0xFF

private:
    // Whether socket index s lists its last block bad.
    bool LastBlockBad(int s) const;
    void ListPagesBuild();
    void FreeBuffers();
};

BB_SCHEME_REGISTER("MTK Android Nand Writer 6516", 238, "..\\BBMgr_MTK_Android_NAND_6516", BBMgr_MTK6516::Construct);

const char BBMgr_MTK6516::MARK[41] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

namespace {

constexpr unsigned short kLineBeyondDevice = 365;
// "BB: mark position" stands for 24 with this value, and without the feature.
constexpr uint32_t kMarkPosDefaultCode = 0x0FFFFFFF;
constexpr uint32_t kMarkPosDefault = 24;
// The text pages exchange this many bytes on a 16-bit bus.
constexpr unsigned long kSwappedTextBytes = 42;

} // namespace

BBMgr_MTK6516::~BBMgr_MTK6516()
{
    kern::dbg_printf("BBMgr_MTK6516: dtor\n");
    FreeBuffers();
}

void BBMgr_MTK6516::FreeBuffers()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    for (uint8_t*& page : m_ListPage_p) {
        if (page)
            api->MemFree(page);
        page = nullptr;
    }
    for (uint8_t** page : {&m_MarkPage_p, &m_BlankPage_p}) {
        if (*page)
            api->MemFree(*page);
        *page = nullptr;
    }
}

uint32_t BBMgr_MTK6516::NumBlocksProgGet() { return m_MarkBlock + 1; }

uint32_t BBMgr_MTK6516::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_MTK6516::Initialize()
{
    BBMgr_Skip::Initialize();
    FlashProgAPI* api = m_flash_prog_api_p;

    uint32_t pos = kMarkPosDefault;
    if (api->SFValueGet("BB: mark position", &pos) && pos == kMarkPosDefaultCode)
        pos = kMarkPosDefault;
    if (uint64_t{m_mainarea_sz_bytes} + 2 * uint64_t{pos} >= m_page_sz_bytes) {
        RaiseF(553, __LINE__, _BBFileName, "BB: mark position %u puts the mark byte past the page", pos);
        return;
    }
    m_BBMarkPos = pos;
    if (4 * uint64_t{m_blk_bad_max} > m_page_sz_bytes) {
        RaiseF(553, __LINE__, _BBFileName, "Bad block list of %u blocks does not fit in one page", m_blk_bad_max);
        return;
    }

    for (uint8_t** page : {&m_ListPage_p[0], &m_ListPage_p[1], &m_ListPage_p[2], &m_ListPage_p[3], &m_MarkPage_p,
                           &m_BlankPage_p}) {
        if (*page)
            continue;
        *page = static_cast<uint8_t*>(api->MemAlloc(m_page_sz_bytes));
        if (*page == nullptr) {
            FreeBuffers();
            api->ExceptionThrow(553, __LINE__, _BBFileName, "No enough memory for the mark block's pages");
            return;
        }
        std::memset(*page, 0, m_page_sz_bytes);
    }
    std::memset(m_BlankPage_p, 0xFF, m_page_sz_bytes);
    std::memset(m_MarkPage_p, 0xFF, m_page_sz_bytes);
    std::memcpy(m_MarkPage_p, MARK, sizeof MARK);
    m_MarkPage_p[m_mainarea_sz_bytes + 2 * m_BBMarkPos] = 0x00;
    if (m_dev_word_size == 2)
        SwapBuff(m_MarkPage_p, kSwappedTextBytes);

    // The mark block follows the skip layout's blocks.
    m_MarkBlock = SkipBlockCount();
    m_bSetBBTable = 0;
    api->SectorSelSet(1, m_MarkBlock, 1);
    api->SectorSelCommit(0, 0, 0);
}

void BBMgr_MTK6516::SwapBuff(unsigned char* buffer, unsigned long bytes)
{
    for (unsigned long k = 0; k < bytes; k += 2)
        std::swap(buffer[k], buffer[k + 1]);
}

bool BBMgr_MTK6516::LastBlockBad(int s) const
{
    for (uint32_t k = 0; k < m_bad_blk_listed[s]; ++k)
        if (m_bad_blk_list_p[s][k].dwBlkNum == m_dev_blocks - 1)
            return true;
    return false;
}

void BBMgr_MTK6516::BlockNumTranslate(unsigned long blk, unsigned long* phys) { BlockNumTranslate(blk, phys, 0); }

void BBMgr_MTK6516::BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long start)
{
    if (blk == m_MarkBlock) {
        for (int s = 0; s < kMaxSockets; ++s)
            phys[s] = LastBlockBad(s) ? 0xFFFFFFFFul : m_dev_blocks - 1;
        return;
    }
    SkipWalk(blk, phys, start, (1u << kMaxSockets) - 1, kLineBeyondDevice, _BBFileName);
}

void BBMgr_MTK6516::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                ImagePageInfo& ipi)
{
    if (blk != m_MarkBlock) {
        BBMgr_Skip::PageDataGet(blk, page, mode, data_p, ipi);
        return;
    }
    const uint32_t pages = m_pages_per_blk;
    if (page >= pages) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, _BBFileName, nullptr);
        return;
    }
    mode = DATA_MODE_COMMON;
    uint8_t* common = m_BlankPage_p;
    if (page == 0 || page == 1 || page + 4 == pages || page + 2 == pages)
        common = m_MarkPage_p;
    for (int s = 0; s < kMaxSockets; ++s)
        data_p[s] = common;
    if (page + 1 == pages && m_bSetBBTable) {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = m_ListPage_p[s];
    }
    // A socket whose last block is bad has no mark block.
    for (int s = 0; s < kMaxSockets; ++s) {
        if (m_bSetBBTable && LastBlockBad(s)) {
            mode = DATA_MODE_PER_SOCKET;
            data_p[s] = nullptr;
        }
    }
}

void BBMgr_MTK6516::ListPagesBuild()
{
    for (int s = 0; s < kMaxSockets; ++s) {
        uint8_t* page = m_ListPage_p[s];
        std::memset(page, 0, m_page_sz_bytes);
        for (uint32_t k = 0; k < m_bad_blk_listed[s]; ++k) {
            const uint32_t b = m_bad_blk_list_p[s][k].dwBlkNum;
            page[4 * k] = static_cast<uint8_t>(b >> 24);
            page[4 * k + 1] = static_cast<uint8_t>(b >> 16);
            page[4 * k + 2] = static_cast<uint8_t>(b >> 8);
            page[4 * k + 3] = static_cast<uint8_t>(b);
        }
    }
}

bool BBMgr_MTK6516::BadBlocksReadNotify()
{
    m_bSetBBTable = 0;
    uint32_t fill = 0;
    m_flash_prog_api_p->SFValueGet("Fill00 to Initial BB", &fill);
    bool declined = BBMgr_Skip::BadBlocksReadNotify();
    // The last data block must stay below the mark block's place: with the
    // maximum of bad blocks below the device's end it would land on it.
    if (!declined && m_MarkBlock > 0) {
        unsigned long phys[kMaxSockets];
        SkipWalk(m_MarkBlock - 1, phys, 0, 0);
        for (int s = 0; s < kMaxSockets; ++s) {
            if (phys[s] < m_dev_blocks - 1 || SocketChecks::FailedByDefaults(*this, s))
                continue;
            declined |= SocketChecks::Reject(
                *this, s, "Too many bad blocks on DUT%d: logical block %d lands on block %d, the re-mark block\n",
                static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(m_MarkBlock - 1), static_cast<int>(phys[s]));
        }
    }
    ListPagesBuild();
    m_bSetBBTable = 1;
    return declined;
}
