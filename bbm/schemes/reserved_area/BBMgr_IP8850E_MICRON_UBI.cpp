// "HUMAX IP8855E Ubi Style" (unique ID 253): the UBI image-header layout
// with the blank-block check, erase-counter pages in the header's own byte
// order with a 13-byte code per sector in the spare area, and a boot record
// in page 0 of device block 0:
//   0   53 34 35 33 1F 0B 0E 0E 0F 0E 00 00 33 00 00 00 05 03 03 01 40 40 01 01
//   24  64 x (the second record's PStart + the socket's bad blocks below
//       it), little-endian; 28 the same for the third record
//   32  16 bytes 0xFF
//   48  the device size: 0x00040000 for 1,024 blocks ... 0x00200000 for
//       8,192, most significant byte first
//   52  8 bytes 0xFF
// Logical blocks 0 and 1 are left out of the image's data (block 0 carries
// the boot record); the blocks past the partitions stay in the job, with no
// block and no data.
#include <cstring>

#include "bbm/schemes/reserved_area/ReservedAreaCodes.h"
#include "bbm/schemes/reserved_area/UbiScheme.h"
#include "bbm/schemes/skip/ByteFields.h"
#include "include/Kernel.h"

class BBMgr_IP8855E_MICRON_UBI : public UbiScheme {
public:
    BBMgr_IP8855E_MICRON_UBI(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_IP8855E_MICRON_UBI() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_IP8855E_MICRON_UBI>(params);
    }

    void Initialize() override;
    // Each 512-byte sector's 13-byte code at spare bytes 12 + 13i.
    void CalculateSpareData(uint8_t* page, uint8_t* spare);

    static constexpr uint32_t kRecordBytes = 60;
    uint8_t* m_ZeroPage_p[kMaxSockets] = {};
    uint8_t m_ZeroRecord[kMaxSockets][kRecordBytes] = {};
    uint32_t m_ZeroBlock = 0;

protected:
    bool EcPageBuild(uint32_t k) override;
    void BeforeMap(int s) override;
    void AfterMap(int s) override { m_dwBlockMap[s][m_ZeroBlock] = 0; }
    bool OwnPage(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p) override;
};

BB_SCHEME_REGISTER("HUMAX IP8855E Ubi Style", 253, "..\\BBMgr_IP8850E_MICRON_UBI", BBMgr_IP8855E_MICRON_UBI::Construct);

BBMgr_IP8855E_MICRON_UBI::BBMgr_IP8855E_MICRON_UBI(BB_SCHEME_CTOR_PARAMS)
    : UbiScheme(BB_SCHEME_CTOR_ARGS, {.file = _BBFileName,
                                      .count_zero_line = 359,
                                      .blank_start_line = 389,
                                      .blank_end_line = 390,
                                      .end_part_line = 775,
                                      .clamp = false,
                                      .blank_check = true,
                                      .deselect = 2,
                                      .tail_left = true})
{
}

BBMgr_IP8855E_MICRON_UBI::~BBMgr_IP8855E_MICRON_UBI()
{
    kern::dbg_printf("BBMgr_IP8855E_MICRON_UBI: dtor\n");
    for (uint8_t*& page : m_ZeroPage_p) {
        if (page)
            m_flash_prog_api_p->MemFree(page);
        page = nullptr;
    }
}

void BBMgr_IP8855E_MICRON_UBI::Initialize()
{
    UbiScheme::Initialize();
    m_flash_prog_api_p->SectorSelSet(1, m_ZeroBlock, 1);
    m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
    for (uint8_t*& page : m_ZeroPage_p)
        if (page == nullptr && (page = PageAlloc(PageBytes())) == nullptr)
            return;
}

void BBMgr_IP8855E_MICRON_UBI::CalculateSpareData(uint8_t* page, uint8_t* spare)
{
    const uint32_t spare_bytes = PageBytes() - m_mainarea_sz_bytes;
    for (uint32_t i = 0; 512 * (i + 1) <= m_mainarea_sz_bytes && 12 + 13 * (i + 1) <= spare_bytes; ++i) {
        uint8_t sector[512];
        std::memcpy(sector, page + 512 * i, sizeof sector);
        reverse_bytes(sector);
        ReversedSectorBch8(sector, spare + 12 + 13 * i);
    }
}

bool BBMgr_IP8855E_MICRON_UBI::EcPageBuild(uint32_t k)
{
    uint8_t seq[4];
    uint8_t* page;
    if (!EcPageStart(k, seq, page))
        return false;
    if (page == nullptr)
        return true;
    EcHeaderTableOrder(page, seq);
    CalculateSpareData(page, page + m_mainarea_sz_bytes);
    if (m_dev_word_size == 2)
        SwapEndianBuff(page, PageBytes());
    return true;
}

void BBMgr_IP8855E_MICRON_UBI::BeforeMap(int s)
{
    uint32_t size_field = 0;
    switch (m_dev_blocks) {
    case 1024: size_field = 0x00040000; break;
    case 2048: size_field = 0x00080000; break;
    case 4096: size_field = 0x00100000; break;
    case 8192: size_field = 0x00200000; break;
    default:
        m_flash_prog_api_p->ExceptionThrow(553, 705, _BBFileName,
                                           "Number of Block Error: Number of block exceeded the range.");
        return;
    }
    static const uint8_t kFixed[24] = {0x53, 0x34, 0x35, 0x33, 0x1F, 0x0B, 0x0E, 0x0E, 0x0F, 0x0E, 0x00, 0x00,
                                       0x33, 0x00, 0x00, 0x00, 0x05, 0x03, 0x03, 0x01, 0x40, 0x40, 0x01, 0x01};
    uint8_t* r = m_ZeroRecord[s];
    std::memset(r, 0xFF, kRecordBytes);
    std::memcpy(r, kFixed, sizeof kFixed);
    for (uint32_t k = 1; k <= 2; ++k) {
        const uint32_t start = m_ubi_part[k].PStart;
        uint32_t below = 0;
        for (uint32_t e = 0; e < m_bad_blk_listed[s]; ++e)
            if (m_bad_blk_list_p[s][e].dwBlkNum < start)
                ++below;
        PutLe32(r + 24 + 4 * (k - 1), 64 * (start + below));
    }
    PutBe32(r + 48, size_field);
    uint8_t* page = m_ZeroPage_p[s];
    std::memset(page, 0xFF, PageBytes());
    std::memcpy(page, r, kRecordBytes);
    CalculateSpareData(page, page + m_mainarea_sz_bytes);
}

bool BBMgr_IP8855E_MICRON_UBI::OwnPage(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                       unsigned char** data_p)
{
    if (blk != m_ZeroBlock)
        return false;
    if (page == 0) {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = m_ZeroPage_p[s];
    } else {
        mode = DATA_MODE_COMMON;
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = nullptr;
    }
    return true;
}
