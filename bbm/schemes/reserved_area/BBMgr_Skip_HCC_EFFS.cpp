// "Skip HCC EFFS" (unique ID 166): "Skip Bad Blocks", and the last page of
// logical block 0 replaced by a page that lists the socket's bad blocks for
// the target's file system (2,048 main bytes):
//   0     42 23 1A BB
//   4     the CRC of bytes 8 to 2047 (BadBlockPageCrc), little-endian
//   8     the number of bad blocks, 16 bits, little-endian
//   10    the bad blocks, 16 bits each, little-endian; then 0xFF
//   2048  FF FF FF FF, the bit-position code of bytes 0 to 2047 (with the
//         CRC in place), little-endian, 53 74 98 78; the rest 0xFF
#include <cstring>

#include "bbm/BBMgr_Skip.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "bbm/schemes/reserved_area/ReservedAreaCodes.h"
#include "bbm/schemes/skip/ByteFields.h"
#include "include/Kernel.h"

class BBMgr_Skip_HCC_EFFS : public BBMgr_Skip {
public:
    BBMgr_Skip_HCC_EFFS(BB_SCHEME_CTOR_PARAMS)
        : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_dwPageBytes(m_page_sz_words * m_dev_word_size)
    {
    }
    ~BBMgr_Skip_HCC_EFFS() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_HCC_EFFS>(params); }

    void Initialize() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;

    uint32_t m_dwPageBytes;
    uint8_t* m_pBadBlockPage[kMaxSockets] = {};

private:
    static constexpr uint32_t kMain = 2048;
    static constexpr uint32_t kListed = (kMain - 10) / 2; // entries the main area holds
};

BB_SCHEME_REGISTER("Skip HCC EFFS", 166, "..\\BBMgr_Skip_HCC_EFFS.cpp", BBMgr_Skip_HCC_EFFS::Construct);

BBMgr_Skip_HCC_EFFS::~BBMgr_Skip_HCC_EFFS()
{
    kern::dbg_printf("BBMgr_Skip_HCC_EFFS: dtor\n");
    for (uint8_t*& page : m_pBadBlockPage) {
        if (page)
            m_flash_prog_api_p->MemFree(page);
        page = nullptr;
    }
}

void BBMgr_Skip_HCC_EFFS::Initialize()
{
    BadBlockMgr::Initialize();
    // The page's fields lie at fixed offsets of a 2,048-byte main area and
    // its first 12 spare bytes.
    if (m_mainarea_sz_bytes != kMain || m_dwPageBytes < kMain + 12) {
        RaiseF(553, __LINE__, _BBFileName, "Page of %u + %u bytes holds no bad block page of 2048 + 12 bytes",
               m_mainarea_sz_bytes, m_spare_sz_bytes);
        return;
    }
    for (uint8_t*& page : m_pBadBlockPage) {
        if (page)
            continue;
        page = static_cast<uint8_t*>(m_flash_prog_api_p->MemAlloc(m_dwPageBytes));
        if (page == nullptr) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "No enough memory m_pBadBlockPage");
            return;
        }
        std::memset(page, 0xFF, m_dwPageBytes);
    }
}

void BBMgr_Skip_HCC_EFFS::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                      unsigned char** data_p, ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    if (blk != 0 || page != m_pages_per_blk - 1)
        return;
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s)
        data_p[s] = m_pBadBlockPage[s];
}

bool BBMgr_Skip_HCC_EFFS::BadBlocksReadNotify()
{
    bool refused = BadBlockMgr::BadBlocksReadNotify();
    for (int s = 0; s < kMaxSockets; ++s) {
        uint8_t* page = m_pBadBlockPage[s];
        if (page == nullptr)
            continue;
        uint32_t n = m_bad_blk_listed[s];
        if (n > kListed) {
            refused |= SocketChecks::Reject(*this, s, "The bad block page holds %d of the %d bad blocks on DUT%d \n",
                                            static_cast<int>(kListed), static_cast<int>(n),
                                            static_cast<int>(SocketNumChange(s + 1)));
            n = kListed;
        }
        std::memset(page, 0xFF, m_dwPageBytes);
        PutBe32(page, 0x42231ABB);
        PutLe16(page + 8, m_bad_blk_listed[s]);
        for (uint32_t k = 0; k < n; ++k)
            PutLe16(page + 10 + 2 * k, m_bad_blk_list_p[s][k].dwBlkNum);
        PutLe32(page + 4, BadBlockPageCrc(page + 8, kMain - 8));
        PutLe32(page + kMain + 4, BitPositionCode(page, kMain));
        PutBe32(page + kMain + 8, 0x53749878);
    }
    return refused;
}
