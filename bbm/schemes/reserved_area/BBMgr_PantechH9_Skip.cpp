// "Pantech Bad Block Management" (unique ID 118): three fixed areas, boot
// and DMSS code (blocks 0 to 383), data 1 (384 to 1023) and data 2 (1024 to
// 2046), each skipping its bad blocks; the tails of the first two areas past
// their used sizes are padding, never programmed. Pages 0 to 7 of logical
// block 0 are replaced by the socket's 16 KB OKNFS system block:
//   0x0000  "OKNFS_SYS_FAT_100S"      0x0200  3, 13, 11
//   0x0210, 0x02B4, 0x0358   each area's record (0x10001, start, size)
//   0x0A00 + 0x800 d         "OKNFS1S0", the count of area d's bad blocks,
//                            each bad block x 16; "OKNFS1S0" at 0x11F8 + 0x800 d
//   0x3E00  "OKNFS_SYS_FAT_100S"
// (32-bit values little-endian, the rest 0xFF), cut into eight 2,048-byte
// pages of four 528-byte sectors (512 bytes and 8 spare bytes 0xFF; in pages
// 0 and 1 sector 0's spare bytes 0-3 take the page's bytes 2000-2003, which
// are 0xFF in sector 3), each through the sector code shm_gen_ecc520; the
// page's further spare bytes 0xFF.
#include <algorithm>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "bbm/schemes/reserved_area/ReservedAreaCodes.h"
#include "bbm/schemes/skip/ByteFields.h"
#include "include/Kernel.h"

class BBMgr_PantechH9_Skip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_PantechH9_Skip() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_PantechH9_Skip>(params); }

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override { return SkipBlockCount(); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;

    // True when the host declined a socket's failure.
    bool BMPBufferGenerate();
    // Socket s's map and its areas' lists; true when the socket was failed.
    bool MapBlocks(int s);
    static uint32_t getLogicalPartion(uint32_t block);

    uint32_t m_dwBootSize = 0, m_dwData1Size = 0, m_dwData2Size = 0;
    uint32_t m_dwData1Start = 384, m_dwData2Start = 1024, m_dwAreaEnd = 2047;
    int32_t* m_pBlockMap[kMaxSockets] = {};
    uint8_t* m_pSysBlock[kMaxSockets] = {};
    uint8_t* m_pSysImage[kMaxSockets] = {};

private:
    static constexpr uint32_t kSysBytes = 0x4000;
    static constexpr uint32_t kSysPages = 8;
    static constexpr uint32_t kChunk = 2048;
    static constexpr uint32_t kListCapacity = (0x11F8 - 0x0A0C) / 4;
    uint32_t PageBytes() const { return m_page_sz_words * m_dev_word_size; }
    // Appends block x 16 to area d's list; false when the list is full.
    bool add_bad_block(int s, uint32_t area, uint32_t block);
    void init_system_block(int s);
    void fill_h9_system_parameters(int s);
    void gen_nand_system_block_image(int s);
    uint32_t m_count[kMaxSockets][3] = {};
};

BB_SCHEME_REGISTER("Pantech Bad Block Management", 118, "..\\BBMgr_PantechH9_Skip.cpp",
                   BBMgr_PantechH9_Skip::Construct);

namespace {

constexpr char kSysName[] = "OKNFS_SYS_FAT_100S";
constexpr char kListName[] = "OKNFS1S0";

} // namespace

BBMgr_PantechH9_Skip::~BBMgr_PantechH9_Skip()
{
    kern::dbg_printf("BBMgr_PantechH9_Skip: dtor\n");
    for (int s = 0; s < kMaxSockets; ++s) {
        for (void* p : {static_cast<void*>(m_pBlockMap[s]), static_cast<void*>(m_pSysBlock[s]),
                        static_cast<void*>(m_pSysImage[s])})
            if (p)
                m_flash_prog_api_p->MemFree(p);
        m_pBlockMap[s] = nullptr;
        m_pSysBlock[s] = nullptr;
        m_pSysImage[s] = nullptr;
    }
}

uint32_t BBMgr_PantechH9_Skip::getLogicalPartion(uint32_t block) { return block > 1024 ? 2 : block > 384 ? 1 : 0; }

void BBMgr_PantechH9_Skip::Initialize()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    api->SFValueGet("Pantech_Skip: Boot and DMSS Size (in blocks)", &m_dwBootSize);
    api->SFValueGet("Pantech_Skip: Data 1 Size (in blocks)", &m_dwData1Size);
    api->SFValueGet("Pantech_Skip: Data 2 Size (in blocks)", &m_dwData2Size);
    if (m_dwBootSize > 384) {
        api->ExceptionThrow(553, 353, _BBFileName, "Too many bytes in Boot and DMSS Code");
        return;
    }
    if (m_dwData1Size > 640) {
        api->ExceptionThrow(553, 358, _BBFileName, "Data 1 Size too large");
        return;
    }
    if (m_dwData2Size > 1023) {
        api->ExceptionThrow(553, 363, _BBFileName, "Data 2 Size too large");
        return;
    }
    // The system block's pages are 2,048 main bytes and at least the eight
    // spare bytes of each of its four sectors; the areas need the device's
    // 2,047 blocks.
    if (m_mainarea_sz_bytes != kChunk || m_spare_sz_bytes < 64 || m_dev_blocks < m_dwAreaEnd) {
        RaiseF(553, __LINE__, _BBFileName,
               "Device of %u blocks of %u + %u byte pages holds no Pantech areas (2047 blocks of 2048 + 64 bytes)",
               m_dev_blocks, m_mainarea_sz_bytes, m_spare_sz_bytes);
        return;
    }
    for (int32_t*& map : m_pBlockMap) {
        if (map)
            continue;
        map = static_cast<int32_t*>(api->MemAlloc(m_dev_blocks * 4));
        if (map == nullptr) {
            api->ExceptionThrow(553, __LINE__, _BBFileName, "No enough memory m_pBlockMap");
            return;
        }
        std::fill_n(map, m_dev_blocks, -1);
    }
    for (uint32_t b = m_dwBootSize; b < m_dwData1Start; ++b)
        api->SectorSelSet(1, b, 0);
    for (uint32_t b = m_dwData1Start + m_dwData1Size; b < m_dwData2Start; ++b)
        api->SectorSelSet(1, b, 0);
    for (uint32_t b = m_dwData2Start + m_dwData2Size; b < m_dwAreaEnd; ++b)
        api->SectorSelSet(1, b, 0);
    api->SectorSelSet(1, 0, 1);
    api->SectorSelCommit(0, 0, 0);
    BadBlockMgr::Initialize();
}

void BBMgr_PantechH9_Skip::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    for (int s = 0; s < kMaxSockets; ++s) {
        const int32_t p = blk < m_dev_blocks && m_pBlockMap[s] ? m_pBlockMap[s][blk] : -1;
        if (p < 0) {
            m_flash_prog_api_p->ExceptionThrow(553, 439, _BBFileName,
                                               "A bad block (unused) padding sector is being translated.");
            return;
        }
        phys[s] = static_cast<unsigned long>(p);
    }
}

void BBMgr_PantechH9_Skip::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                       unsigned char** data_p, ImagePageInfo& ipi)
{
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        m_flash_prog_api_p->ExceptionThrow(40, 481, _BBFileName, nullptr);
        return;
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    if (blk != 0 || page >= kSysPages)
        return;
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s)
        data_p[s] = m_pSysImage[s] ? m_pSysImage[s] + size_t{PageBytes()} * page : nullptr;
}

bool BBMgr_PantechH9_Skip::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return BMPBufferGenerate();
}

bool BBMgr_PantechH9_Skip::BMPBufferGenerate()
{
    bool refused = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        init_system_block(s);
        fill_h9_system_parameters(s);
        if (MapBlocks(s))
            refused |= SocketChecks::Reject(*this, s, "Too many bad blocks in one area for its list on DUT%d \n",
                                            static_cast<int>(SocketNumChange(s + 1)));
        gen_nand_system_block_image(s);
    }
    return refused;
}

void BBMgr_PantechH9_Skip::init_system_block(int s)
{
    FlashProgAPI* api = m_flash_prog_api_p;
    if (m_pSysBlock[s] == nullptr)
        m_pSysBlock[s] = static_cast<uint8_t*>(api->MemAlloc(kSysBytes));
    if (m_pSysImage[s] == nullptr)
        m_pSysImage[s] = static_cast<uint8_t*>(api->MemAlloc(PageBytes() * kSysPages));
    if (m_pSysBlock[s] == nullptr || m_pSysImage[s] == nullptr) {
        api->ExceptionThrow(553, __LINE__, _BBFileName, "No enough memory for the system block");
        return;
    }
    std::memset(m_pSysBlock[s], 0xFF, kSysBytes);
    std::fill_n(m_count[s], 3, 0u);
}

void BBMgr_PantechH9_Skip::fill_h9_system_parameters(int s)
{
    uint8_t* b = m_pSysBlock[s];
    std::memcpy(b, kSysName, sizeof kSysName);
    std::memcpy(b + 0x3E00, kSysName, sizeof kSysName);
    PutLe32(b + 0x200, 3);
    PutLe32(b + 0x204, 13);
    PutLe32(b + 0x208, 11);
    const uint32_t records[3][4] = {
        {0x210, 0x10001, 16, 0x17F0}, {0x2B4, 0x10001, 0x1800, 0x2800}, {0x358, 0x10001, 0x4000, 0x4000}};
    for (const auto& r : records)
        for (int k = 0; k < 3; ++k)
            PutLe32(b + r[0] + 4 * k, r[1 + k]);
    for (uint32_t d = 0; d < 3; ++d) {
        std::memcpy(b + 0x0A00 + 0x800 * d, kListName, 8);
        std::memcpy(b + 0x11F8 + 0x800 * d, kListName, 8);
    }
}

bool BBMgr_PantechH9_Skip::add_bad_block(int s, uint32_t area, uint32_t block)
{
    if (m_count[s][area] >= kListCapacity)
        return false;
    PutLe32(m_pSysBlock[s] + 0x0A0C + 0x800 * area + 4 * m_count[s][area], block * 16);
    ++m_count[s][area];
    return true;
}

bool BBMgr_PantechH9_Skip::MapBlocks(int s)
{
    const BadBlkTable* list = m_bad_blk_list_p[s];
    const uint32_t listed = m_bad_blk_listed[s];
    int32_t* map = m_pBlockMap[s];
    std::fill_n(map, m_dev_blocks, -1);
    bool full = false;
    uint32_t a = 0;
    // Logical [first, end) on the good blocks from `from`; the blocks met
    // bad are recorded.
    auto area = [&](uint32_t first, uint64_t end, uint32_t from) {
        // Entries below the area (in an earlier area's padding) are passed.
        while (a < listed && list[a].dwBlkNum < from)
            ++a;
        uint64_t j = from;
        for (uint64_t i = first; i < end; ++i) {
            while (a < listed && list[a].dwBlkNum == j) {
                full |= !add_bad_block(s, getLogicalPartion(static_cast<uint32_t>(j)), static_cast<uint32_t>(j));
                ++a;
                ++j;
            }
            map[i] = j < m_dev_blocks ? static_cast<int32_t>(j) : -1;
            ++j;
        }
        return j;
    };
    if (area(0, m_dwBootSize, 0) > m_dwData1Start) {
        m_flash_prog_api_p->ExceptionThrow(553, 667, _BBFileName, "Device Block in block map exceeds device FS start.");
        return full;
    }
    if (area(m_dwData1Start, uint64_t{m_dwData1Start} + m_dwData1Size, m_dwData1Start) > m_dwData2Start) {
        m_flash_prog_api_p->ExceptionThrow(553, 706, _BBFileName, "Device Block in block map exceeds device FS start.");
        return full;
    }
    area(m_dwData2Start, NumBlocksProgGet(), m_dwData2Start);
    for (uint32_t d = 0; d < 3; ++d)
        PutLe32(m_pSysBlock[s] + 0x0A08 + 0x800 * d, m_count[s][d]);
    return full;
}

void BBMgr_PantechH9_Skip::gen_nand_system_block_image(int s)
{
    const uint32_t page_bytes = PageBytes();
    for (uint32_t p = 0; p < kSysPages; ++p) {
        const uint8_t* chunk = m_pSysBlock[s] + kChunk * p;
        uint8_t* out = m_pSysImage[s] + size_t{page_bytes} * p;
        std::memset(out, 0xFF, page_bytes);
        for (uint32_t q = 0; q < 4; ++q) {
            uint8_t sector[528];
            std::memcpy(sector, chunk + 512 * q, 512);
            std::memset(sector + 512, 0xFF, 16);
            if (p < 2 && q == 0)
                std::memcpy(sector + 512, chunk + 2000, 4);
            if (p < 2 && q == 3)
                std::memset(sector + (2000 - 1536), 0xFF, 4);
            shm_gen_ecc520(sector, out + 528 * q);
        }
    }
}
