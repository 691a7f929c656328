// "Skip MTK8636" (unique ID 290): the plain skip of bad blocks, with a
// bad-block scan of its own for 8-bit devices of 2048 + 64-byte pages. With
// the engine's "bad block detection" the scheme reads pages 0 and 1 of every
// block and takes the block as bad on each socket where main-area byte 1024
// or 1025 of either page is 0x00.
#include <algorithm>
#include <cstring>
#include <new>

#include "bbm/BBMgr_Skip.h"
#include "frame/LM_Phapi.h"
#include "include/Kernel.h"

class BBMgr_Skip_MTK8636 : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Skip_MTK8636() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_MTK8636>(params); }

    void Initialize() override;
    int BB_QueryStyle() override { return 1; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int j, int blk, int& page, unsigned short* expected, unsigned short* masks) override;
    int BB_MarkAnalyzePageResult(int j, int blk, unsigned short* results) override;
    int BB_MarkGetNumPages(int) override { return 2; }
    int BB_GetBadBlockInfo(unsigned char* info) override;

    // Per device block, bit s: bad on socket index s.
    unsigned char* m_BadBlockInfo_p = nullptr;

private:
    // The first of the two tested page words: the middle of the main area.
    uint32_t TestedWord() const { return m_mainarea_sz_bytes / 2; }
};

BB_SCHEME_REGISTER("Skip MTK8636", 290, "..\\BBMgr_Skip_MTK8636", BBMgr_Skip_MTK8636::Construct);

namespace {
constexpr unsigned short kLineNoMemory = 176;
constexpr unsigned short kLineBusWidth = 191;
constexpr unsigned short kLinePageSize = 195;
} // namespace

BBMgr_Skip_MTK8636::~BBMgr_Skip_MTK8636()
{
    kern::dbg_printf("BBMgr_Skip_MTK8636: dtor\n");
    delete[] m_BadBlockInfo_p;
    m_BadBlockInfo_p = nullptr;
}

void BBMgr_Skip_MTK8636::Initialize()
{
    BBMgr_Skip::Initialize();
    FlashProgAPI* api = m_flash_prog_api_p;
    if (m_BadBlockInfo_p == nullptr) {
        m_BadBlockInfo_p = new (std::nothrow) unsigned char[m_dev_blocks];
        if (m_BadBlockInfo_p == nullptr) {
            api->ExceptionThrow(553, kLineNoMemory, _BBFileName, "Not Enough Available Memory.");
            return;
        }
        std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    }
    if (m_dev_word_size != 1) {
        api->ExceptionThrow(553, kLineBusWidth, _BBFileName, "Current only support 8 bit device.");
        return;
    }
    if (m_mainarea_sz_words != 2048 || m_spare_sz_words != 64) {
        api->ExceptionThrow(553, kLinePageSize, _BBFileName, "Current only support 2048+64 8bit.");
        return;
    }
}

int BBMgr_Skip_MTK8636::BB_InitialHandleBBMark()
{
    if (m_BadBlockInfo_p)
        std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    return 1;
}

int BBMgr_Skip_MTK8636::BB_MarkQueryPage(int j, int, int& page, unsigned short* expected, unsigned short* masks)
{
    page = j;
    const uint32_t w = TestedWord();
    // Only the low byte of the two tested words is compared, with 0x00.
    std::fill_n(expected, m_page_sz_words, static_cast<unsigned short>(0));
    std::fill_n(masks, m_page_sz_words, static_cast<unsigned short>(0xFFFF));
    masks[w] = masks[w + 1] = 0xFF00;
    return 1;
}

int BBMgr_Skip_MTK8636::BB_MarkAnalyzePageResult(int, int blk, unsigned short* results)
{
    // A socket's bit is set where its byte differs from 0x00: a clear bit of
    // an active socket in either word marks the block bad there.
    const unsigned active = ActiveSocketMask() & 0xFF;
    const uint32_t w = TestedWord();
    const unsigned bad = (active & ~unsigned{results[w]}) | (active & ~unsigned{results[w + 1]});
    if (bad && m_BadBlockInfo_p && blk >= 0 && static_cast<uint32_t>(blk) < m_dev_blocks)
        m_BadBlockInfo_p[blk] |= static_cast<unsigned char>(bad & 0xFF);
    return 0;
}

int BBMgr_Skip_MTK8636::BB_GetBadBlockInfo(unsigned char* info)
{
    if (m_BadBlockInfo_p == nullptr)
        return 0;
    std::memcpy(info, m_BadBlockInfo_p, m_dev_blocks);
    return 1;
}
