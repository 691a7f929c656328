// "ADI With HiFFS System" (unique ID 163): an 8-block boot area whose bad
// blocks are skipped ("BootCode SizeBlock" of them carry code), a user area
// whose bad blocks are replaced from the top of a reserved area of
// m_blk_bad_max + N blocks at the device's end (N = "HiFFS Version", 0 for
// 2), and at the reserved area's start N map blocks that carry the HiFFS map:
// one entry per reserved block (free, a map copy, a bad block, or the user
// block it replaces) in HiffsMapSector sectors, one a page, each page with
// the ADI code of its sector in the spare area. Logical blocks past the
// image's user blocks are the map blocks.
#include <algorithm>
#include <cstring>
#include <span>

#include "bbm/BadBlockMgr.h"
#include "bbm/codes/XsrHammingLayouts.h"
#include "bbm/schemes/mediatek/HiffsMapSector.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "frame/LM_Phapi.h"
#include "include/Kernel.h"

class BBMgr_ADI_HiFFS : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_ADI_HiFFS() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_ADI_HiFFS>(params); }

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override { return m_dwUserBlocks + m_dwMapBlocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    uint32_t NumWordsProgPerPageGet(unsigned long blk, unsigned long page) override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    // Slot 45: each socket's map entries and map blocks; true when the host
    // declined a socket's failure.
    virtual bool BMPBufferGenerate();

    void BootLoaderBlockMapGenerate();
    // Spare bytes 0-15 of a map page.
    void SetSpareAreaValues(const uint8_t* page, uint8_t* spare);
    void MakeECC(const uint8_t* data, uint8_t* ecc) const { AdiEcc(data, ecc, m_dev_word_size); }
    // The two-byte code of spare bytes 0 to 5 (FF FF for six 0xFF bytes).
    static void ECC_SpareGen(const uint8_t* spare, uint8_t* code);
    static void SwapEndianBuff(uint8_t* buf, unsigned long len, unsigned long unit)
    {
        SwapEndianUnits(buf, len, unit);
    }

    uint32_t m_dwMapBlocks = 0;
    uint32_t m_dwBootCodeBlocks = 0;
    uint32_t m_dwBootAreaBlocks = 8;
    uint32_t m_dwRBAEntries = 0;
    uint32_t m_usRBAStart = 0;
    uint32_t m_dwRBABlkAmount = 0;
    uint32_t m_dwUserBlocks = 0;
    uint32_t m_dwPageBytes = 0;
    uint32_t* m_pBootMap[kMaxSockets] = {};
    uint32_t* m_pMapEntries[kMaxSockets] = {};
    uint32_t* m_pMapBlocks[kMaxSockets] = {};
    uint8_t* m_pMapPage[kMaxSockets] = {};
    uint8_t* m_pBlankPage = nullptr;

private:
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
    void* Take(uint32_t bytes, uint8_t fill);
    void Release();
};

BB_SCHEME_REGISTER("ADI With HiFFS System", 163, "..\\BBMgr_HiFFS_ADI.cpp", BBMgr_ADI_HiFFS::Construct);

BBMgr_ADI_HiFFS::~BBMgr_ADI_HiFFS()
{
    kern::dbg_printf("BBMgr_ADI_HiFFS: dtor\n");
    Release();
}

void BBMgr_ADI_HiFFS::Release()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    for (int s = 0; s < kMaxSockets; ++s) {
        for (void** p : {reinterpret_cast<void**>(&m_pBootMap[s]), reinterpret_cast<void**>(&m_pMapEntries[s]),
                         reinterpret_cast<void**>(&m_pMapBlocks[s]), reinterpret_cast<void**>(&m_pMapPage[s])}) {
            if (*p)
                api->MemFree(*p);
            *p = nullptr;
        }
    }
    if (m_pBlankPage)
        api->MemFree(m_pBlankPage);
    m_pBlankPage = nullptr;
}

void* BBMgr_ADI_HiFFS::Take(uint32_t bytes, uint8_t fill)
{
    void* p = m_flash_prog_api_p->MemAlloc(std::max<uint32_t>(bytes, 1));
    if (p == nullptr)
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "No enough memory for the HiFFS map");
    else
        std::memset(p, fill, bytes);
    return p;
}

void BBMgr_ADI_HiFFS::Initialize()
{
    BadBlockMgr::Initialize();
    SFValueGetPrivate("HiFFS Version", &m_dwMapBlocks, __LINE__, _BBFileName);
    SFValueGetPrivate("BootCode SizeBlock", &m_dwBootCodeBlocks, __LINE__, _BBFileName);
    if (m_dwMapBlocks == 0)
        m_dwMapBlocks = 2;
    for (uint32_t& listed : m_bad_blk_listed)
        listed = 0;
    FlashProgAPI* api = m_flash_prog_api_p;
    if (m_dwBootCodeBlocks > m_dwBootAreaBlocks) {
        RaiseF(553, __LINE__, _BBFileName, "BootCode SizeBlock %u exceeds the boot area of %u blocks",
               m_dwBootCodeBlocks, m_dwBootAreaBlocks);
        return;
    }
    const uint64_t reserved = uint64_t{m_blk_bad_max} + m_dwMapBlocks;
    if (m_dev_blocks < m_img_blocks) {
        api->ExceptionThrow(553, 300, _BBFileName, "Image blks exceed device blks");
        return;
    }
    if (reserved > m_dev_blocks) {
        api->ExceptionThrow(553, 303, _BBFileName, "RBA area exceeds device size.");
        return;
    }
    if (m_img_blocks < reserved) {
        RaiseF(553, __LINE__, _BBFileName, "Image of %u blocks is smaller than the reserved area of %llu blocks",
               m_img_blocks, static_cast<unsigned long long>(reserved));
        return;
    }
    m_dwRBAEntries = m_dwRBABlkAmount = static_cast<uint32_t>(reserved);
    m_usRBAStart = m_dev_blocks - m_dwRBAEntries;
    m_dwUserBlocks = m_img_blocks - m_dwRBAEntries;
    m_dwPageBytes = m_page_sz_words * m_dev_word_size;
    for (int s = 0; s < kMaxSockets; ++s) {
        if (!m_pBootMap[s] && !(m_pBootMap[s] = static_cast<uint32_t*>(Take(4 * m_dwBootAreaBlocks, 0xFF))))
            return;
        if (!m_pMapEntries[s] && !(m_pMapEntries[s] = static_cast<uint32_t*>(Take(4 * m_dwRBAEntries, 0xFF))))
            return;
        if (!m_pMapBlocks[s] && !(m_pMapBlocks[s] = static_cast<uint32_t*>(Take(4 * m_dwMapBlocks, 0xFF))))
            return;
        if (!m_pMapPage[s] && !(m_pMapPage[s] = static_cast<uint8_t*>(Take(m_dwPageBytes, 0xFF))))
            return;
    }
    if (!m_pBlankPage && !(m_pBlankPage = static_cast<uint8_t*>(Take(m_dwPageBytes, 0xFF))))
        return;

    for (uint32_t b = m_dwBootCodeBlocks; b < m_dwBootAreaBlocks; ++b)
        api->SectorSelSet(1, b, 0);
    api->SectorSelCommit(0, 0, 0);
    for (uint32_t k = 0; k < m_dwMapBlocks; ++k) {
        api->SectorSelSet(1, m_dwUserBlocks + k, 1);
        api->SectorSelSet(0, m_dwUserBlocks + k, 1);
    }
    api->SectorSelCommit(0, 0, 0);
}

uint32_t BBMgr_ADI_HiFFS::NumWordsProgPerPageGet(unsigned long blk, unsigned long)
{
    const bool spare = m_spare_enabled || blk >= m_dwUserBlocks;
    return m_mainarea_sz_words + (spare ? m_spare_sz_words : 0);
}

void BBMgr_ADI_HiFFS::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    for (int s = 0; s < kMaxSockets; ++s) {
        if (blk < m_dwBootAreaBlocks) {
            phys[s] = m_pBootMap[s] ? m_pBootMap[s][blk] : kNoBlock;
        } else if (blk >= m_dwUserBlocks && blk < uint64_t{m_dwUserBlocks} + m_dwMapBlocks) {
            phys[s] = m_pMapBlocks[s] ? m_pMapBlocks[s][blk - m_dwUserBlocks] : kNoBlock;
        } else {
            phys[s] = blk;
            for (uint32_t k = 0; k < m_bad_blk_listed[s]; ++k)
                if (m_bad_blk_list_p[s][k].dwBlkNum == blk)
                    phys[s] = m_bad_blk_list_p[s][k].dwAux;
        }
    }
}

void BBMgr_ADI_HiFFS::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                  ImagePageInfo& ipi)
{
    if (blk < m_dwUserBlocks) {
        BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
        return;
    }
    const uint64_t k = blk - m_dwUserBlocks;
    if (k >= m_dwMapBlocks) {
        ExcErrorMsg(32, 781, _BBFileName, "assert failed: bmp_copy < MAP_TABLE_NUM_BLOCKS && bmp_copy >= 0");
        return;
    }
    const uint32_t sectors = (m_dwRBAEntries + HiffsMapSector::kEntries - 1) / HiffsMapSector::kEntries;
    const uint64_t first = uint64_t{page} * HiffsMapSector::kEntries;
    if (first >= m_dwRBAEntries) {
        mode = DATA_MODE_COMMON;
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = m_pBlankPage;
        return;
    }
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s) {
        uint8_t* out = m_pMapPage[s];
        std::memset(out, 0xFF, m_dwPageBytes);
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(HiffsMapSector::kEntries, m_dwRBAEntries - first));
        HiffsMapSector::Write(out, static_cast<uint32_t>(page + k * sectors), static_cast<uint32_t>(page),
                              std::span<const uint32_t>(m_pMapEntries[s] + first, n));
        SetSpareAreaValues(out, out + m_mainarea_sz_bytes);
        if (m_dev_word_size == 2 && m_flash_prog_api_p->JobParamGet(8) == 0)
            SwapEndianBuff(out, m_dwPageBytes, 2);
        data_p[s] = out;
    }
}

void BBMgr_ADI_HiFFS::ECC_SpareGen(const uint8_t* spare, uint8_t* code)
{
    // The code of six erased bytes is FF FF; their inverted line parities
    // otherwise.
    uint8_t x = 0;
    for (int i = 0; i < 6; ++i)
        x = static_cast<uint8_t>(x ^ static_cast<uint8_t>(~spare[i]));
    code[0] = static_cast<uint8_t>(~x);
    code[1] = static_cast<uint8_t>(~x);
}

void BBMgr_ADI_HiFFS::SetSpareAreaValues(const uint8_t* page, uint8_t* spare)
{
    std::memset(spare, 0xFF, 16);
    MakeECC(page, spare + 8);
    ECC_SpareGen(spare, spare + 11);
    int zeros = 0;
    for (int i = 0; i < 6; ++i)
        for (int b = 0; b < 8; ++b)
            zeros += (spare[i] >> b) & 1 ? 0 : 1;
    spare[14] = static_cast<uint8_t>(zeros);
}

bool BBMgr_ADI_HiFFS::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool refused = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        uint32_t in_boot = 0;
        for (uint32_t k = 0; k < m_bad_blk_listed[s]; ++k) {
            const uint32_t b = m_bad_blk_list_p[s][k].dwBlkNum;
            if (b != 0 && b < m_dwBootAreaBlocks)
                ++in_boot;
        }
        if (in_boot > m_dwBootAreaBlocks - m_dwBootCodeBlocks)
            refused |= SocketChecks::Reject(
                *this, s, "There are too many bad blocks in boot partition on the device need:%d blocks of padding on DUT%d \n",
                static_cast<int>(in_boot), static_cast<int>(SocketNumChange(s + 1)));
    }
    if (refused)
        return true;
    BootLoaderBlockMapGenerate();
    return BMPBufferGenerate();
}

void BBMgr_ADI_HiFFS::BootLoaderBlockMapGenerate()
{
    for (int s = 0; s < kMaxSockets; ++s) {
        uint64_t b = 0;
        for (uint32_t i = 0; i < m_dwBootAreaBlocks; ++i, ++b) {
            while (Listed(s, b))
                ++b;
            m_pBootMap[s][i] = static_cast<uint32_t>(b);
        }
    }
}

bool BBMgr_ADI_HiFFS::BMPBufferGenerate()
{
    bool refused = false;
    const uint64_t dev = m_dev_blocks, max = m_blk_bad_max;
    for (int s = 0; s < kMaxSockets; ++s) {
        uint32_t* entries = m_pMapEntries[s];
        std::fill_n(entries, m_dwRBAEntries, HiffsMapSector::kFree);
        // Map block k on the k-th good block from the reserved area's start;
        // each bad block passed marked at its own index.
        uint64_t b = m_usRBAStart;
        for (uint32_t k = 0; k < m_dwMapBlocks; ++k, ++b) {
            while (b < dev && Listed(s, b)) {
                entries[b - m_usRBAStart] = HiffsMapSector::kBad;
                ++b;
            }
            m_pMapBlocks[s][k] = b < dev ? static_cast<uint32_t>(b) : kNoBlock;
            if (b < dev)
                entries[b - m_usRBAStart] = HiffsMapSector::kMapCopy;
        }
        const uint64_t last_map = m_dwMapBlocks ? b - 1 : m_usRBAStart;

        // Top-down replacement; t follows the candidate.
        BadBlkTable* list = m_bad_blk_list_p[s];
        const uint32_t listed = m_bad_blk_listed[s];
        int64_t t = static_cast<int64_t>(m_dwRBAEntries) - 1;
        uint64_t skip = 0, boot = 0;
        bool reached = false;
        for (uint32_t u = 0; u < listed && list[u].dwBlkNum <= dev - max; ++u) {
            const uint32_t block = list[u].dwBlkNum;
            if (block < m_dwBootAreaBlocks) {
                ++boot;
                continue;
            }
            int64_t c = static_cast<int64_t>(dev - 1) - static_cast<int64_t>(u - boot) - static_cast<int64_t>(skip);
            for (uint32_t j = listed; j-- > 0;)
                if (list[j].dwBlkNum == static_cast<uint64_t>(c)) {
                    ++skip;
                    if (t >= 0)
                        entries[t--] = HiffsMapSector::kBad;
                    --c;
                }
            if (c <= static_cast<int64_t>(last_map)) {
                reached = true;
                list[u].dwAux = kNoBlock;
                continue;
            }
            list[u].dwAux = static_cast<uint32_t>(c);
            if (block < dev - max && t >= 0)
                entries[t--] = HiffsMapSector::Replaces(block);
        }
        // A bad reserved block no candidate reached is a bad block too.
        for (uint32_t k = 0; k < listed; ++k) {
            const uint64_t rb = list[k].dwBlkNum;
            if (rb >= m_usRBAStart && rb < dev && entries[rb - m_usRBAStart] == HiffsMapSector::kFree)
                entries[rb - m_usRBAStart] = HiffsMapSector::kBad;
        }
        if (reached)
            refused |= SocketChecks::Reject(*this, s,
                                            "The replacements reach the bad block map blocks on DUT%d \n",
                                            static_cast<int>(SocketNumChange(s + 1)));
    }
    return refused;
}
