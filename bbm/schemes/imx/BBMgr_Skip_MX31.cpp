// "Skip_MX31" (unique ID 134): an image for an i.MX31 system. All but the
// top four blocks of the device are programmed with plain bad-block skipping;
// the top four logical blocks, counted down from the device end on each
// socket's good blocks, carry the boot information of the image (the first
// eight pages of image block m_dev_blocks - 4), patched per socket with the
// physical blocks that socket's bad blocks produce and protected with the
// i.MX controller's Hamming codes. The m_blk_bad_max blocks below the top
// four are their reserve and leave the job.
//
// Boot information, eight pages at the page pitch: the signature B1 B1 0D 40
// at byte 0; written per socket, little-endian: at 52 the physical block of
// logical block m_dev_blocks - m_blk_bad_max - 4, at 68 the socket's listed
// bad-block count, and in each of the 16 boot entries (at 96 + 48 i, past the
// 16 spare bytes of sector 0 from entry 9 on) whose key (entry + 4) is not
// 255 the physical block of its logical block (entry + 8). The page's four
// 528-byte sectors start at 528 k of each page; sectors 0 .. 11 get the
// 24-bit code of their 512 bytes at sector + 518 .. 520 and the 10-bit code
// of their bytes 512 .. 514 at sector + 521, 522. Page bytes from 2,112 on
// are the image's.
//
// "Bad Block Marker Offset" 1 moves the mark to spare byte 48 (2,048-word
// pages only, else 553 'Invalid setting for "BB Marker Offset"').
#include <algorithm>
#include <cstring>

#include "bbm/BBMgr_Skip.h"
#include "bbm/schemes/imx/ImxCodes.h"
#include "bbm/schemes/skip/SocketBlockMaps.h"
#include "include/Kernel.h"

class BBMgr_Skip_MX31 : public BBMgr_Skip {
public:
    BBMgr_Skip_MX31(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_MX31() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    void MapBlocks() {}

    static constexpr uint32_t kTopBlocks = 4;
    static constexpr uint32_t kBootPages = 8;
    static constexpr uint32_t kEntries = 16;
    static constexpr uint32_t kCodedSectors = 12;
    static constexpr uint32_t kAreas = 5;

    struct BootEntry {
        uint32_t dwKey;
        uint32_t dwBlock;
    };

    uint32_t m_main_bytes;
    uint32_t m_spare_bytes;
    uint32_t m_page_bytes;
    uint32_t m_block_bytes;
    SocketBlockMaps::Maps m_dwBlockMap;
    uint32_t m_dwPhys[4];
    BootEntry m_Entry[kEntries];
    unsigned char* m_WorkSpace_p = nullptr;

    // Area 0 the boot information as the image has it, area s + 1 socket
    // index s's copy: eight pages each.
    uint32_t AreaBytes() const { return kBootPages * m_page_bytes; }
    unsigned char* Area(uint32_t n) { return m_WorkSpace_p + uint64_t{n} * AreaBytes(); }
    static uint32_t EntryOffset(uint32_t i) { return 96 + 48 * i + (i >= 9 ? 16 : 0); }
    uint64_t SectorOffset(uint32_t k) const { return uint64_t{k / 4} * m_page_bytes + 528 * (k % 4); }
    // The reserve band: the logical blocks that leave the job.
    uint32_t BandStart() const { return m_dev_blocks - m_blk_bad_max - kTopBlocks; }
    uint32_t TopStart() const { return m_dev_blocks - kTopBlocks; }

private:
    void SocketPatch(int s);
};

BB_SCHEME_REGISTER("Skip_MX31", 134, "..\\BBMgr_Skip_MX31", BBMgr_Skip_MX31::Construct);

namespace {

constexpr uint8_t kSignature[4] = {0xB1, 0xB1, 0x0D, 0x40};
constexpr uint32_t kUnusedKey = 255;

uint32_t Le32(const unsigned char* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void PutLe32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

} // namespace

BBMgr_Skip_MX31::BBMgr_Skip_MX31(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS),
      m_main_bytes(m_dev_word_size * m_mainarea_sz_words),
      m_spare_bytes(m_dev_word_size * m_spare_sz_words),
      m_page_bytes(m_main_bytes + m_spare_bytes),
      m_block_bytes(m_pages_per_blk * m_page_bytes),
      m_dwBlockMap{},
      m_dwPhys{},
      m_Entry{}
{
    MarkOffsetFeatureApply(48, __LINE__, _BBFileName);
}

BBMgr_Skip_MX31::~BBMgr_Skip_MX31()
{
    kern::dbg_printf("BBMgr_Skip_MX31: dtor\n");
    SocketBlockMaps::Release(*this, m_dwBlockMap);
}

BadBlockMgr* BBMgr_Skip_MX31::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_Skip_MX31>(params);
}

void BBMgr_Skip_MX31::Initialize()
{
    BadBlockMgr::Initialize();
    // The top four blocks and the band below them must leave blocks to skip.
    if (uint64_t{m_dev_blocks} <= uint64_t{m_blk_bad_max} + kTopBlocks) {
        RaiseF(553, __LINE__, _BBFileName, "%u blocks leave no room below the top %u blocks and a reserve of %u",
               m_dev_blocks, kTopBlocks, m_blk_bad_max);
        return;
    }
    SocketBlockMaps::Allocate(*this, m_dwBlockMap, _BBFileName);
    for (uint32_t b = 0; b < m_dev_blocks; ++b)
        m_flash_prog_api_p->SectorSelSet(1, b, b < BandStart() || b >= TopStart() ? 1 : 0);
    m_flash_prog_api_p->SectorSelCommit(0, 0, 0);

    void* space = nullptr;
    const uint32_t size = m_flash_prog_api_p->WorkSpaceGet(&space);
    if (space == nullptr || uint64_t{size} < uint64_t{kAreas} * AreaBytes()) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "Work Space not large enough, check Database !!!");
        return;
    }
    m_WorkSpace_p = static_cast<unsigned char*>(space);
    const uint64_t offset = uint64_t{m_page_bytes} * m_pages_per_blk * TopStart();
    // Boot information the image does not hold in full is no boot
    // information.
    if (m_flash_prog_api_p->ImageBufGet(offset, Area(0), AreaBytes()) < AreaBytes()) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, _BBFileName, nullptr);
        return;
    }
    for (uint32_t i = 0; i < sizeof kSignature; ++i) {
        if (Area(0)[i] != kSignature[i]) {
            m_flash_prog_api_p->ExceptionThrow(40, __LINE__, _BBFileName, nullptr);
            return;
        }
    }
    for (uint32_t i = 0; i < kEntries; ++i) {
        const unsigned char* entry = Area(0) + EntryOffset(i);
        m_Entry[i] = {Le32(entry + 4), Le32(entry + 8)};
        // Only a block the scheme places can be named.
        const uint32_t b = m_Entry[i].dwBlock;
        if (m_Entry[i].dwKey != kUnusedKey && (b >= m_dev_blocks || (b >= BandStart() && b < TopStart()))) {
            RaiseF(553, __LINE__, _BBFileName,
                   "Boot entry %u names block %u, which the scheme does not place (blocks %u to %u are its reserve)", i,
                   b, BandStart(), TopStart() - 1);
            return;
        }
    }
}

void BBMgr_Skip_MX31::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    if (m_WorkSpace_p == nullptr)
        return;
    for (uint32_t n = 1; n < kAreas; ++n)
        std::memcpy(Area(n), Area(0), AreaBytes());
}

bool BBMgr_Skip_MX31::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    for (uint32_t* map : m_dwBlockMap)
        std::fill_n(map, m_dev_blocks, 0xFFFFFFFFu);
    unsigned long phys[kMaxSockets] = {};
    for (uint32_t l = 0; l < m_dev_blocks - m_blk_bad_max; ++l) {
        BBMgr_Skip::BlockNumTranslate(l, phys, 0);
        for (int s = 0; s < kMaxSockets; ++s)
            m_dwBlockMap[s][l] = static_cast<uint32_t>(phys[s]);
    }
    // The top four on the good blocks counted from the device end: logical
    // t on the good block P with m_dev_blocks - t good blocks in P ..
    // m_dev_blocks - 1.
    for (int s = 0; s < kMaxSockets; ++s) {
        const BadBlkTable* list = m_bad_blk_list_p[s];
        auto bad_in = [&](uint64_t lo, uint64_t hi) {
            uint32_t n = 0;
            for (uint32_t k = 0; list && k < m_bad_blk_listed[s]; ++k)
                if (list[k].dwBlkNum >= lo && list[k].dwBlkNum <= hi)
                    ++n;
            return n;
        };
        for (uint32_t t = m_dev_blocks; t-- > TopStart();) {
            uint64_t p = t;
            uint64_t covered = m_dev_blocks; // [p, covered) counted so far
            uint32_t pending = bad_in(p, m_dev_blocks - 1);
            while (pending > 0 && p >= pending) {
                covered = p;
                p -= pending;
                pending = bad_in(p, covered - 1);
            }
            m_dwBlockMap[s][t] = static_cast<uint32_t>(p);
        }
        SocketPatch(s);
    }
    return false;
}

void BBMgr_Skip_MX31::SocketPatch(int s)
{
    unsigned char* area = Area(static_cast<uint32_t>(s) + 1);
    const uint32_t* map = m_dwBlockMap[s];
    PutLe32(area + 52, map[BandStart()]);
    PutLe32(area + 68, m_bad_blk_listed[s]);
    for (uint32_t i = 0; i < kEntries; ++i)
        if (m_Entry[i].dwKey != kUnusedKey)
            PutLe32(area + EntryOffset(i) + 8, map[m_Entry[i].dwBlock]);
    for (uint32_t k = 0; k < kCodedSectors; ++k) {
        unsigned char* sector = area + SectorOffset(k);
        const uint32_t main = make_ecc_512byte(sector);
        const uint32_t spare = make_ecc_3byte(sector + 512);
        sector[518] = static_cast<unsigned char>(main);
        sector[519] = static_cast<unsigned char>(main >> 8);
        sector[520] = static_cast<unsigned char>(main >> 16);
        sector[521] = static_cast<unsigned char>(spare);
        sector[522] = static_cast<unsigned char>((spare >> 8) & 0x3);
    }
}

void BBMgr_Skip_MX31::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    if (blk >= m_dev_blocks || m_dwBlockMap[0] == nullptr) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, _BBFileName, nullptr);
        return;
    }
    for (int s = 0; s < kMaxSockets; ++s)
        phys[s] = m_dwBlockMap[s][blk];
}

uint32_t BBMgr_Skip_MX31::NumBlocksProgGet() { return m_dev_blocks; }
uint32_t BBMgr_Skip_MX31::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Skip_MX31::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                  ImagePageInfo& ipi)
{
    if (blk < TopStart() || page >= kBootPages || m_WorkSpace_p == nullptr) {
        BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
        return;
    }
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s)
        data_p[s] = Area(static_cast<uint32_t>(s) + 1) + uint64_t{page} * m_page_bytes;
}
