// "QMP with Special BB Mark" (unique ID 219): the QMP partition scheme for
// devices whose factory bad-block mark lies in the main area of one or more
// pages of each block. With the engine's "bad block detection" the scheme
// names the pages to read ("BBM location Page within Block", "BBM location
// Pages") and the main-area bytes to compare with all ones ("BBM location in
// Main Area", "BBM bytes in Main Area"), and gathers the blocks that fail on
// any of those pages, per socket, into the table it hands back.
#include <algorithm>
#include <cstring>
#include <new>

#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"
#include "include/Kernel.h"

class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
public:
    BBMgr_QMP_spBBM(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_QMP_spBBM() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_QMP_spBBM>(params); }

    void Initialize() override;
    int BB_QueryStyle() override { return 1; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int j, int blk, int& page, unsigned short* expected, unsigned short* masks) override;
    int BB_MarkAnalyzePageResult(int j, int blk, unsigned short* results) override;
    int BB_MarkGetNumPages(int) override { return m_wBbmPages; }
    int BB_GetBadBlockInfo(unsigned char* info) override;

    // ---- Members added, in this order ----
    unsigned char* m_BBTable = nullptr; // per block, bit s: bad on socket index s
    uint16_t m_wBbmPage = 0;            // first page of the block holding the mark
    uint16_t m_wBbmPages = 2;           // pages holding the mark
    uint16_t m_wBbmMainLoc = 0;         // first main-area bus word of the mark
    uint16_t m_wBbmMainBytes;           // bytes of the mark

private:
    // Calls f(word, mask) for each main-area word of the mark with the mask
    // that compares it: on an 8-bit bus every byte of the mark under 0xFF00;
    // on a 16-bit bus whole words, and an odd last byte under 0xFF00. False
    // (after raising) for another bus width.
    template <class F>
    bool ForEachMarkWord(F&& f);
};

BB_SCHEME_REGISTER("QMP with Special BB Mark", 219, "..\\BBMgr_QMPwithSpecialBBM", BBMgr_QMP_spBBM::Construct);

BBMgr_QMP_spBBM::BBMgr_QMP_spBBM(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_QualcommMPF(BB_SCHEME_CTOR_ARGS), m_wBbmMainBytes(static_cast<uint16_t>(m_dev_word_size))
{
    kern::dbg_printf("BBMgr_QMP_spBBM construct\n");
}

BBMgr_QMP_spBBM::~BBMgr_QMP_spBBM()
{
    kern::dbg_printf("BBMgr_QMP_spBBM Destruct()\n");
    delete[] m_BBTable;
    m_BBTable = nullptr;
}

void BBMgr_QMP_spBBM::Initialize()
{
    kern::dbg_printf("BBMgr_QMP_spBBM Initialize()\n");
    BBMgr_QualcommMPF::Initialize();

    if (m_BBTable == nullptr) {
        m_BBTable = new (std::nothrow) unsigned char[m_dev_blocks]();
        if (m_BBTable == nullptr) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, "Not Enough Available Memory., NULL == m_BBTable\n",
                                               nullptr);
            return;
        }
    }

    // Each value is taken only when it lies inside the block or the main
    // area; otherwise the default stays.
    FlashProgAPI* api = m_flash_prog_api_p;
    uint32_t value = 0;
    m_wBbmPage = 0;
    if (api->SFValueGet("BBM location Page within Block", &value) && value < m_pages_per_blk)
        m_wBbmPage = static_cast<uint16_t>(value);
    m_wBbmPages = 2;
    if (api->SFValueGet("BBM location Pages", &value) && value <= m_pages_per_blk - m_wBbmPage)
        m_wBbmPages = static_cast<uint16_t>(value);
    // The default two pages must not run into the next block either.
    if (m_wBbmPages > m_pages_per_blk - m_wBbmPage)
        m_wBbmPages = static_cast<uint16_t>(m_pages_per_blk - m_wBbmPage);
    m_wBbmMainLoc = 0;
    if (api->SFValueGet("BBM location in Main Area", &value) && value < m_mainarea_sz_words)
        m_wBbmMainLoc = static_cast<uint16_t>(value);
    m_wBbmMainBytes = static_cast<uint16_t>(m_dev_word_size);
    if (api->SFValueGet("BBM bytes in Main Area", &value) &&
        value <= uint64_t{m_mainarea_sz_words - m_wBbmMainLoc} * m_dev_word_size)
        m_wBbmMainBytes = static_cast<uint16_t>(value);

    PostF("If use the BBM specified BBM detection, then:\n");
    PostF("BB location in Main Area: #%d(byte or word, depends on device, 0 based), takes #%d bytes\n",
          static_cast<int>(m_wBbmMainLoc), static_cast<int>(m_wBbmMainBytes));
    PostF("In page #%d to #%d, (0 based) of each block\n", static_cast<int>(m_wBbmPage),
          static_cast<int>(m_wBbmPage) + static_cast<int>(m_wBbmPages) - 1);
    PostF("----------------------------------------------\n");
}

int BBMgr_QMP_spBBM::BB_InitialHandleBBMark()
{
    if (m_BBTable)
        std::memset(m_BBTable, 0, m_dev_blocks);
    return 1;
}

template <class F>
bool BBMgr_QMP_spBBM::ForEachMarkWord(F&& f)
{
    if (m_dev_word_size == 1) {
        for (uint32_t k = 0; k < m_wBbmMainBytes; ++k)
            f(uint32_t{m_wBbmMainLoc} + k, uint16_t{0xFF00});
        return true;
    }
    if (m_dev_word_size == 2) {
        for (uint32_t k = 0; k < m_wBbmMainBytes; k += 2)
            f(uint32_t{m_wBbmMainLoc} + k / 2, k + 1 < m_wBbmMainBytes ? uint16_t{0} : uint16_t{0xFF00});
        return true;
    }
    m_flash_prog_api_p->ExceptionThrow(553, __LINE__, "DEVICE WIDTH not supported!\n", nullptr);
    return false;
}

int BBMgr_QMP_spBBM::BB_MarkQueryPage(int j, int, int& page, unsigned short* expected, unsigned short* masks)
{
    page = m_wBbmPage + j;
    std::fill_n(expected, m_mainarea_sz_words, static_cast<unsigned short>(0xFFFF));
    std::fill_n(masks, m_mainarea_sz_words, static_cast<unsigned short>(0xFFFF));
    ForEachMarkWord([&](uint32_t word, uint16_t mask) { masks[word] = mask; });
    return 1;
}

int BBMgr_QMP_spBBM::BB_MarkAnalyzePageResult(int, int blk, unsigned short* results)
{
    unsigned r = 0;
    if (!ForEachMarkWord([&](uint32_t word, uint16_t) { r |= results[word]; }))
        return 0;
    r &= 0xF;
    if (m_BBTable && blk >= 0 && static_cast<uint32_t>(blk) < m_dev_blocks)
        m_BBTable[blk] |= static_cast<unsigned char>(r);
    return static_cast<int>(r);
}

int BBMgr_QMP_spBBM::BB_GetBadBlockInfo(unsigned char* info)
{
    if (m_BBTable == nullptr)
        return 0; // no scan prepared: no information
    std::memcpy(info, m_BBTable, m_dev_blocks);
    return 1;
}
