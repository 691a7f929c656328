// "Lexmark RBA style" (unique ID 222): the last "Lex: Number of Reserved
// blocks" blocks of the device are a reserved area from which bad blocks are
// replaced top-down, from the block below "Lex: Next Block of Reserved
// Area". Block 0 carries a device description in page 0 and the replacement
// list in its list page (30 on 512-byte pages, 63 on 2,048-byte pages, at
// main offset 0 or 0x400), each a copy of the image's page with those bytes
// changed and 16 spare bytes protecting 512 of them (ProtectedSectorSpare).
// The bad-block scan can read the list a device already holds (the table
// style), so that earlier replacements survive reprogramming.
//
// 32-bit values in "Lex: Data Swap Mode": 2 little-endian; 1 the two 16-bit
// halves most significant half first, each little-endian; otherwise
// big-endian. A list entry is bad block << 16 | replacement.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "bbm/schemes/reserved_area/ReservedAreaCodes.h"
#include "bbm/schemes/skip/ByteFields.h"
#include "frame/LM_Phapi.h"
#include "include/Kernel.h"

class BBMgrLexmarkRBA : public BadBlockMgr {
public:
    BBMgrLexmarkRBA(BB_SCHEME_CTOR_PARAMS);
    ~BBMgrLexmarkRBA() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgrLexmarkRBA>(params); }

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override { BlockNumTranslate(blk, phys, 0); }
    // Slot 45: each socket's replacement chain from `blk`.
    virtual void BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long start);
    uint32_t NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_dwReservedBlocks); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return 2; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int i, int& page, int& blk) override;
    int BB_TableAnalyzeResult(int i, unsigned short** data) override;
    int BB_TableGetNumPages() override { return 1; }
    int BB_GetBadBlockInfo(unsigned char* info) override;
    int ErrorBitsAllowedPerSector(int blk) override;
    int TotallyErrorBitsAllowedInBlock(int) override { return static_cast<int>(m_dwMaxErrBitsPerBlock); }

    uint32_t m_dwManufacturerId = 0xFF;
    uint32_t m_dwDeviceId = 0xFF;
    uint32_t m_dwReservedBlocks;
    uint32_t m_dwNextReservedBlock;
    uint32_t m_dwDataSwapMode = 2;
    uint32_t m_dwMaxErrBitsPerBlock = 0xFFFFFFFFu;
    uint32_t m_dwNoErrBitsStart = 0;
    uint32_t m_dwNoErrBitsNum = 0;
    uint32_t m_dwTableOffset = 0;
    uint8_t* m_pInfoPage[kMaxSockets] = {};
    uint32_t* m_pReplaceBlock[kMaxSockets] = {};
    uint8_t* m_pOutPage[kMaxSockets] = {};
    int32_t m_TableRead[kMaxSockets] = {-1, -1, -1, -1};
    uint8_t* m_BadBlockInfo_p = nullptr;

private:
    static constexpr uint32_t kListStart = 0xB0;
    static constexpr uint32_t kListEntries = 64; // the list page and its read-back
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

    // The page geometry's list page and where the list and its code lie;
    // false for a geometry without generated pages.
    bool ListPage(uint32_t& page, uint32_t& offset, uint32_t& spare) const;
    uint32_t PageBytes() const { return m_page_sz_words * m_dev_word_size; }
    void Put(uint8_t* p, uint32_t v) const;
    uint32_t Get(const uint8_t* p) const;
    // The entries a socket's list may hold: the list page's, and the
    // replacements below the next reserved block.
    uint32_t EntryLimit() const;
    void Release();
};

BB_SCHEME_REGISTER("Lexmark RBA style", 222, "..\\BBMgr_Lexmark_RBA.cpp", BBMgrLexmarkRBA::Construct);

namespace {

constexpr uint32_t kFieldMakerDevice = 0x44, kFieldPageWords = 0x48, kFieldDeviceWords = 0x4C, kFieldBadMax = 0x68,
                   kFieldTableOffset = 0x6C, kFieldPageBytes = 0x84;
constexpr uint32_t kProtectedBytes = 512;
constexpr uint32_t kSpareBytes = 16;

} // namespace

BBMgrLexmarkRBA::BBMgrLexmarkRBA(BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_dwReservedBlocks(m_blk_bad_max), m_dwNextReservedBlock(m_dev_blocks)
{
}

BBMgrLexmarkRBA::~BBMgrLexmarkRBA()
{
    kern::dbg_printf("BBMgrLexmarkRBA: dtor\n");
    Release();
}

void BBMgrLexmarkRBA::Release()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    for (int s = 0; s < kMaxSockets; ++s) {
        for (uint8_t** p : {&m_pInfoPage[s], &m_pOutPage[s]}) {
            if (*p)
                api->MemFree(*p);
            *p = nullptr;
        }
        if (m_pReplaceBlock[s])
            api->MemFree(m_pReplaceBlock[s]);
        m_pReplaceBlock[s] = nullptr;
    }
    if (m_BadBlockInfo_p)
        api->MemFree(m_BadBlockInfo_p);
    m_BadBlockInfo_p = nullptr;
}

void BBMgrLexmarkRBA::Initialize()
{
    BadBlockMgr::Initialize();
    FlashProgAPI* api = m_flash_prog_api_p;
    uint32_t value = 0;
    if (!api->SFValueGet("Lex: Manufactory ID", &value)) {
        api->ExceptionThrow(553, 253, _BBFileName, "Missed Special Feature 'Lex: Manufactory ID'");
        return;
    }
    m_dwManufacturerId = value;
    if (!api->SFValueGet("Lex: Device ID", &value)) {
        api->ExceptionThrow(553, 256, _BBFileName, "Missed Special Feature 'Lex: Device ID'");
        return;
    }
    m_dwDeviceId = value;
    if (!api->SFValueGet("Lex: Number of Reserved blocks", &value)) {
        api->ExceptionThrow(553, 261, _BBFileName, "Missed Special Feature 'Lex: Number of Reserved blocks'");
        return;
    }
    if (value > m_dev_blocks) {
        api->ExceptionThrow(553, 263, _BBFileName, "the value of 'Lex: Number of Reserved blocks' is over range!");
        return;
    }
    m_dwReservedBlocks = value;
    m_dwNextReservedBlock = m_dev_blocks;
    // The replacements count down from the block below it: it must lie
    // above the reserved area's first block and not past the device.
    if (api->SFValueGet("Lex: Next Block of Reserved Area", &m_dwNextReservedBlock) &&
        (m_dwNextReservedBlock <= m_dev_blocks - m_dwReservedBlocks || m_dwNextReservedBlock > m_dev_blocks)) {
        api->ExceptionThrow(553, __LINE__, _BBFileName,
                            "the value of 'Lex: Next Block of Reserved Area' is over range!");
        return;
    }
    api->SFValueGet("Lex: Data Swap Mode", &m_dwDataSwapMode);
    api->SFValueGet("Max Error Bits Per Block", &m_dwMaxErrBitsPerBlock);
    api->SFValueGet("No Error Bits Area: Start Block", &m_dwNoErrBitsStart);
    api->SFValueGet("No Error Bits Area: Num Blocks", &m_dwNoErrBitsNum);
    PostF("Only #%d error-bits allowed at maximum per block\n", static_cast<int>(m_dwMaxErrBitsPerBlock));
    PostF("#%d Block(s) from #%d DO NOT allow error-bits\n", static_cast<int>(m_dwNoErrBitsNum),
          static_cast<int>(m_dwNoErrBitsStart));

    uint32_t list_page = 0, list_offset = 0, spare = 0;
    m_dwTableOffset = ListPage(list_page, list_offset, spare) ? list_page * m_mainarea_sz_bytes + list_offset : 0;

    for (uint32_t b = m_dev_blocks - m_dwReservedBlocks; b < m_dev_blocks; ++b)
        api->SectorSelSet(1, b, 0);
    api->SectorSelCommit(0, 0, 0);

    for (int s = 0; s < kMaxSockets; ++s) {
        if (m_pReplaceBlock[s])
            api->MemFree(m_pReplaceBlock[s]);
        m_pReplaceBlock[s] = static_cast<uint32_t*>(api->MemAlloc(std::max<uint32_t>(m_dwReservedBlocks, 1) * 4));
        if (m_pReplaceBlock[s] == nullptr) {
            api->ExceptionThrow(553, 322, _BBFileName, "No Enough memory allocated\n");
            return;
        }
        if (m_pInfoPage[s] == nullptr)
            m_pInfoPage[s] = static_cast<uint8_t*>(api->MemAlloc(PageBytes()));
        if (m_pInfoPage[s] == nullptr) {
            api->ExceptionThrow(553, 327, _BBFileName, "No Enough memory allocated\n");
            return;
        }
        std::memset(m_pInfoPage[s], 0xFF, PageBytes());
        if (m_pOutPage[s] == nullptr)
            m_pOutPage[s] = static_cast<uint8_t*>(api->MemAlloc(PageBytes()));
        if (m_pOutPage[s] == nullptr) {
            api->ExceptionThrow(553, 327, _BBFileName, "No Enough memory allocated\n");
            return;
        }
    }
    if (m_BadBlockInfo_p == nullptr) {
        m_BadBlockInfo_p = static_cast<uint8_t*>(api->MemAlloc(m_dev_blocks));
        if (m_BadBlockInfo_p == nullptr) {
            ExcErrorMsg(32, 340, _BBFileName, "assert failed: m_BadBlockInfo_p");
            return;
        }
        std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    }
}

bool BBMgrLexmarkRBA::ListPage(uint32_t& page, uint32_t& offset, uint32_t& spare) const
{
    // The page sizes are told apart by their main areas.
    if (m_mainarea_sz_bytes == 512 && PageBytes() >= 528) {
        page = 30;
        offset = 0;
        spare = 512;
        return m_pages_per_blk > 30;
    }
    if (m_mainarea_sz_bytes == 2048 && PageBytes() >= 2096) {
        page = 63;
        offset = 0x400;
        spare = 2080;
        return m_pages_per_blk > 63;
    }
    return false;
}

void BBMgrLexmarkRBA::Put(uint8_t* p, uint32_t v) const
{
    if (m_dwDataSwapMode == 2) {
        PutLe32(p, v);
    } else if (m_dwDataSwapMode == 1) {
        PutLe16(p, v >> 16);
        PutLe16(p + 2, v);
    } else {
        PutBe32(p, v);
    }
}

uint32_t BBMgrLexmarkRBA::Get(const uint8_t* p) const
{
    if (m_dwDataSwapMode == 2)
        return GetLe32(p);
    if (m_dwDataSwapMode == 1)
        return GetLe16(p) << 16 | GetLe16(p + 2);
    return GetBe32(p);
}

uint32_t BBMgrLexmarkRBA::EntryLimit() const
{
    return std::min<uint32_t>({m_dwReservedBlocks, kListEntries,
                               m_dwNextReservedBlock - (m_dev_blocks - m_dwReservedBlocks)});
}

void BBMgrLexmarkRBA::BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long)
{
    for (int s = 0; s < kMaxSockets; ++s) {
        unsigned long p = blk;
        // A chain longer than the list would run in a circle.
        for (uint32_t steps = 0;; ++steps) {
            const BadBlkTable* e = ListEntry(s, p);
            if (e == nullptr)
                break;
            if (steps >= m_bad_blk_listed[s]) {
                m_flash_prog_api_p->ExceptionThrow(40, 895, _BBFileName, nullptr);
                return;
            }
            p = e->dwAux;
        }
        // A rejected socket's bad blocks have no place.
        if (p >= m_dev_blocks && p != kNoBlock) {
            m_flash_prog_api_p->ExceptionThrow(40, 895, _BBFileName, nullptr);
            return;
        }
        phys[s] = p;
    }
}

void BBMgrLexmarkRBA::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                  ImagePageInfo& ipi)
{
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        m_flash_prog_api_p->ExceptionThrow(40, 639, _BBFileName, nullptr);
        return;
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    uint32_t list_page = 0, list_offset = 0, spare = 0;
    if (blk != 0 || !ListPage(list_page, list_offset, spare) || (page != 0 && page != list_page) ||
        data_p[0] == nullptr)
        return;
    const uint8_t* image = data_p[0];
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s) {
        uint8_t* out = m_pOutPage[s];
        const uint8_t* info = m_pInfoPage[s];
        std::memcpy(out, image, PageBytes());
        uint32_t protect = 0, at_spare = m_mainarea_sz_bytes;
        if (page == 0) {
            for (uint32_t f : {kFieldMakerDevice, kFieldPageWords, kFieldDeviceWords, kFieldBadMax, kFieldTableOffset,
                               kFieldPageBytes})
                std::memcpy(out + f, info + f, 4);
        } else {
            std::memcpy(out + list_offset, info + kListStart, 4 * kListEntries);
            protect = list_offset;
            at_spare = spare;
        }
        ProtectedSectorSpare(out + protect, out + at_spare);
        data_p[s] = out;
    }
}

bool BBMgrLexmarkRBA::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool declined = false;
    const uint32_t limit = EntryLimit();
    for (int s = 0; s < kMaxSockets; ++s) {
        BadBlkTable* list = m_bad_blk_list_p[s];
        const uint32_t listed = m_bad_blk_listed[s];
        if (listed > limit) {
            for (uint32_t k = 0; k < listed; ++k)
                list[k].dwAux = kNoBlock;
            declined |= SocketChecks::Reject(*this, s, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                                             static_cast<int>(listed), static_cast<int>(SocketNumChange(s + 1)),
                                             static_cast<int>(limit));
            continue;
        }
        for (uint32_t k = 0; k < listed; ++k) {
            uint32_t at_or_below = 0;
            for (uint32_t j = 0; j < listed; ++j)
                if (list[j].dwBlkNum <= list[k].dwBlkNum)
                    ++at_or_below;
            list[k].dwAux = m_dwNextReservedBlock - at_or_below;
            m_pReplaceBlock[s][k] = list[k].dwAux;
        }
        uint8_t* info = m_pInfoPage[s];
        std::memset(info, 0xFF, PageBytes());
        Put(info + kFieldMakerDevice, m_dwManufacturerId | m_dwDeviceId << 8);
        Put(info + kFieldPageWords, m_mainarea_sz_words * m_pages_per_blk);
        Put(info + kFieldDeviceWords, m_dev_blocks * m_mainarea_sz_words * m_pages_per_blk);
        Put(info + kFieldBadMax, m_blk_bad_max);
        Put(info + kFieldTableOffset, m_dwTableOffset & 0x00FFFFFFu);
        Put(info + kFieldPageBytes, m_mainarea_sz_bytes);
        for (uint32_t k = 0; k < listed; ++k)
            Put(info + kListStart + 4 * k, list[k].dwBlkNum << 16 | (list[k].dwAux & 0xFFFFu));
    }
    return declined;
}

int BBMgrLexmarkRBA::BB_InitialHandleBBMark()
{
    for (int32_t& read : m_TableRead)
        read = -1;
    if (m_BadBlockInfo_p)
        std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    return 1;
}

int BBMgrLexmarkRBA::BB_TableQueryPage(int i, int& page, int& blk)
{
    uint32_t list_page = 0, list_offset = 0, spare = 0;
    if (i != 0 || !ListPage(list_page, list_offset, spare))
        return 0;
    blk = 0;
    page = static_cast<int>(list_page);
    return 1;
}

int BBMgrLexmarkRBA::BB_TableAnalyzeResult(int i, unsigned short** data)
{
    uint32_t list_page = 0, list_offset = 0, spare = 0;
    if (i != 0 || !ListPage(list_page, list_offset, spare))
        return 0;
    if (!LM_Phapi::m_initialized)
        LM_Phapi::Initialize();
    const uint32_t active = LM_Phapi::ActiveDUTMaskGet() & 0xFFu;
    for (int s = 0; s < kMaxSockets; ++s) {
        if (!(active & (1u << s)))
            continue;
        // The engine's cells are 16-bit values: laid out high byte first, as
        // the bus delivered them, for the copy onto the bus width.
        std::vector<unsigned char> cells(size_t{2} * m_page_sz_words);
        for (uint32_t w = 0; w < m_page_sz_words; ++w) {
            cells[2 * w] = static_cast<unsigned char>(data[s][w] >> 8);
            cells[2 * w + 1] = static_cast<unsigned char>(data[s][w]);
        }
        uint8_t* work = m_pInfoPage[s];
        std::memset(work, 0xFF, PageBytes());
        BBTable_Flexmemcpy(work, cells.data(), m_page_sz_words, 0);
        BBMgr_SwapEndian(work, PageBytes(), nullptr, 0);
        for (uint32_t k = 0; k < kListEntries; ++k) {
            const uint8_t* entry = work + list_offset + 4 * k;
            const uint32_t block = Get(entry) >> 16;
            if (block == 0xFFFF)
                continue;
            std::memcpy(work + kListStart + 4 * k, entry, 4);
            if (block >= m_dev_blocks) {
                PostF("Stored bad block %d on DUT%d lies past the device: ignored\n", static_cast<int>(block),
                      static_cast<int>(SocketNumChange(s + 1)));
                continue;
            }
            m_BadBlockInfo_p[block] = static_cast<uint8_t>(m_BadBlockInfo_p[block] | (1u << s));
        }
        m_TableRead[s] = 0;
    }
    return 1;
}

int BBMgrLexmarkRBA::BB_GetBadBlockInfo(unsigned char* info)
{
    if (info == nullptr || m_BadBlockInfo_p == nullptr)
        return 0;
    if (!LM_Phapi::m_initialized)
        LM_Phapi::Initialize();
    const uint32_t active = LM_Phapi::ActiveDUTMaskGet() & 0xFFu;
    for (int s = 0; s < kMaxSockets; ++s)
        if ((active & (1u << s)) && m_TableRead[s] != 0)
            return 0;
    std::memcpy(info, m_BadBlockInfo_p, m_dev_blocks);
    return 1;
}

int BBMgrLexmarkRBA::ErrorBitsAllowedPerSector(int blk)
{
    const uint64_t b = static_cast<uint32_t>(blk);
    if (b >= m_dwNoErrBitsStart && b < uint64_t{m_dwNoErrBitsStart} + m_dwNoErrBitsNum)
        return 0;
    return ErrorBitsAllowedPerPage(blk);
}
