// "File System style" (unique ID 11): the last m_blk_bad_max blocks of the
// device are a reserved area; every listed bad block is replaced by a good
// reserved block taken from the bottom upward (a run of listed reserved
// blocks passed over). Page 0 of block 0 carries the map behind the image's
// own first eight bytes:
//   0       bytes 0-7 of the image's page
//   8 + 4k  the k-th listed block, 16 bits
//   10 + 4k its replacement, 16 bits
//   rest    0xFF, the spare area included
// The 16-bit numbers are high byte first on a 16-bit device whose job
// parameter 8 is 0, low byte first otherwise. Block 0 must be good.
#include <algorithm>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "bbm/schemes/skip/ByteFields.h"
#include "include/Kernel.h"

class BBMgrFS : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgrFS() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgrFS>(params); }

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override { return std::min<uint32_t>(m_img_blocks, m_dev_blocks - m_usRBABlkAmount); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;

    // Each socket's replacements and map; true when the host declined a
    // socket's failure.
    bool BMPBufferGenerate();

    uint32_t m_usRBAStartNo = 0;
    uint32_t m_usRBABlkAmount = 0;
    uint32_t m_dwPageBytes = 0;
    uint8_t* m_pMapPage[kMaxSockets] = {};  // the map from byte 8 on
    uint8_t* m_pMapPage0[kMaxSockets] = {}; // the page programmed into block 0, page 0

private:
    // The entries the map page holds behind its eight image bytes.
    uint32_t MapCapacity() const { return m_dwPageBytes > kMapStart ? (m_dwPageBytes - kMapStart) / 4 : 0; }
    static constexpr uint32_t kMapStart = 8;
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
};

BB_SCHEME_REGISTER("File System style", 11, "..\\BBMgr_FS.cpp", BBMgrFS::Construct);

BBMgrFS::~BBMgrFS()
{
    kern::dbg_printf("BBMgrFS: dtor\n");
    for (int s = 0; s < kMaxSockets; ++s)
        for (uint8_t** p : {&m_pMapPage[s], &m_pMapPage0[s]}) {
            if (*p)
                m_flash_prog_api_p->MemFree(*p);
            *p = nullptr;
        }
}

void BBMgrFS::Initialize()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    api->EvtLogPost("No image page get.\n");
    m_usRBABlkAmount = m_blk_bad_max;
    BadBlockMgr::Initialize();
    m_dwPageBytes = m_page_sz_words * m_dev_word_size;
    for (int s = 0; s < kMaxSockets; ++s) {
        if (m_pMapPage[s] == nullptr) {
            m_pMapPage[s] = static_cast<uint8_t*>(api->MemAlloc(m_dwPageBytes));
            if (m_pMapPage[s] == nullptr) {
                api->ExceptionThrow(553, 150, _BBFileName, "Allocation of FS map Failed.");
                return;
            }
            std::memset(m_pMapPage[s], 0xFF, m_dwPageBytes);
        }
        if (m_pMapPage0[s] == nullptr) {
            m_pMapPage0[s] = static_cast<uint8_t*>(api->MemAlloc(m_dwPageBytes));
            if (m_pMapPage0[s] == nullptr) {
                api->ExceptionThrow(553, 164, _BBFileName, "Allocation of FS map page 0 Failed.");
                return;
            }
        }
    }
    m_needed_good_blk_start = 0;
    m_needed_good_blk_size = 1;
    for (uint32_t& listed : m_bad_blk_listed)
        listed = 0;

    // The start is taken once the RBA is known to fit the device.
    m_usRBAStartNo = m_usRBABlkAmount <= m_dev_blocks ? m_dev_blocks - m_usRBABlkAmount : 0;
    PostF("m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(m_usRBAStartNo),
          static_cast<int>(m_usRBABlkAmount));
    PostF("m_usUBAStartNo=%d", 0);
    if (m_dev_blocks < m_img_blocks) {
        api->ExceptionThrow(553, 192, _BBFileName, "Image blks exceed device blks");
        return;
    }
    if (m_dev_blocks == 0) {
        api->ExceptionThrow(553, 195, _BBFileName, "UBA area exceeds device size.");
        return;
    }
    if (m_usRBABlkAmount > m_dev_blocks) {
        api->ExceptionThrow(553, 198, _BBFileName, "RBA area exceeds device size.");
        return;
    }
    if (m_usRBAStartNo == 0) {
        api->ExceptionThrow(553, 202, _BBFileName, "UBA start block is in RBA area.");
        return;
    }
    const uint64_t max = uint64_t{m_dwPageBytes} * (m_dev_blocks - m_usRBABlkAmount) * m_pages_per_blk;
    PostF("Max user data size = %llu bytes", static_cast<unsigned long long>(max));
    UserDataSizeCheck(static_cast<unsigned long>(max));
}

void BBMgrFS::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    for (int s = 0; s < kMaxSockets; ++s) {
        phys[s] = blk < m_usRBAStartNo ? blk : blk + m_usRBABlkAmount;
        for (uint32_t k = 0; k < m_bad_blk_listed[s]; ++k)
            if (m_bad_blk_list_p[s][k].dwBlkNum == blk)
                phys[s] = m_bad_blk_list_p[s][k].dwAux;
    }
}

void BBMgrFS::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                          ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    if (blk == 0 && page == 0 && data_p[0] != nullptr) {
        const uint8_t* image = data_p[0];
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < kMaxSockets; ++s) {
            std::memcpy(m_pMapPage0[s], image, kMapStart);
            std::memcpy(m_pMapPage0[s] + kMapStart, m_pMapPage[s] + kMapStart, m_dwPageBytes - kMapStart);
            data_p[s] = m_pMapPage0[s];
        }
    }
}

bool BBMgrFS::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return BMPBufferGenerate();
}

bool BBMgrFS::BMPBufferGenerate()
{
    bool declined = false;
    const bool high_first = m_dev_word_size == 2 && m_flash_prog_api_p->JobParamGet(8) == 0;
    for (int s = 0; s < kMaxSockets; ++s) {
        BadBlkTable* list = m_bad_blk_list_p[s];
        const uint32_t listed = m_bad_blk_listed[s];
        const int skt = static_cast<int>(SocketNumChange(s + 1));
        for (uint32_t k = 0; k < listed; ++k)
            if (list[k].dwBlkNum == 0) {
                PostF("Block 0 for map table is bad on DUT%d.", s + 1);
                declined |= m_flash_prog_api_p->MisCompareReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s),
                                                                 0, 0) == 0;
                break;
            }

        // Bottom-up: a listed candidate is passed over.
        uint64_t skip = 0;
        uint32_t past_end = listed;
        for (uint32_t k = 0; k < listed; ++k) {
            for (uint32_t j = 0; j < listed; ++j)
                if (list[j].dwBlkNum == m_usRBAStartNo + k + skip)
                    ++skip;
            const uint64_t rep = m_usRBAStartNo + k + skip;
            if (rep >= m_dev_blocks) {
                list[k].dwAux = kNoBlock;
                if (past_end == listed)
                    past_end = k;
            } else {
                list[k].dwAux = static_cast<uint32_t>(rep);
            }
        }
        if (past_end < listed)
            declined |= SocketChecks::Reject(*this, s,
                                             "No replacement block left in the reserved area for block %d on DUT%d \n",
                                             static_cast<int>(list[past_end].dwBlkNum), skt);
        const uint32_t fits = std::min(past_end, MapCapacity());
        if (past_end > MapCapacity())
            declined |= SocketChecks::Reject(
                *this, s, "The map page holds %d of the %d bad blocks on DUT%d \n", static_cast<int>(MapCapacity()),
                static_cast<int>(listed), skt);

        uint8_t* map = m_pMapPage[s];
        std::memset(map + kMapStart, 0xFF, m_dwPageBytes - kMapStart);
        for (uint32_t k = 0; k < fits; ++k) {
            PutU16(map + kMapStart + 4 * k, list[k].dwBlkNum, high_first);
            PutU16(map + kMapStart + 4 * k + 2, list[k].dwAux, high_first);
        }
    }
    return declined;
}
