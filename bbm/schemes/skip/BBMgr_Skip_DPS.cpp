#include "bbm/schemes/skip/BBMgr_Skip_DPS.h"

#include <algorithm>
#include <cstring>

#include "bbm/codes/BBMgr_ECC.h"
#include "include/Kernel.h"

BB_SCHEME_REGISTER("Skip with DPS", 84, "..\\BBMgr_Skip_DPS", BBMgr_Skip_DPS::Construct);

namespace {

constexpr uint32_t kSectorBytes = 528;
constexpr uint32_t kSectorDataBytes = 512;
constexpr uint32_t kSectors = 4;
constexpr uint32_t kStartField = 52;
constexpr uint32_t kCountField = 68;
constexpr uint32_t kSectorEcc = 518;
constexpr int kRecords = 16;
constexpr int kLastRecord = kRecords - 1;
// The ascending run is looked for among records 0 to 14 and ends at 14 at
// the latest: record 14 is never raised as part of it.
constexpr int kRunEnd = 14;

// The engine judges spare bytes 0 and 53 (code 3: under 0xFF00, AND of the
// sockets); 15 ends the list.
constexpr uint32_t kMarkEntries = 56;
constexpr uint32_t kMarkFirst = 0;
constexpr uint32_t kMarkSecond = 53;
constexpr uint32_t kMarkEnd = 54;

// Records 9 on step over the 16 spare bytes of sector 0.
constexpr uint32_t RecordOffset(int k)
{
    return k < 9 ? 104 + 48 * uint32_t(k) : 120 + 48 * uint32_t(k);
}
static_assert(RecordOffset(kLastRecord) == 840);
static_assert(kSectorBytes * (kSectors - 1) + kSectorEcc + 3 <= BBMgr_Skip_DPS::kDpsPageBytes);

uint32_t GetLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The code of 512 bytes seen as 256 words, byte 2j the low byte of word j.
// Bit b of word j is bit b % 8 of byte 2j + b / 8, so word-index bit k is
// byte-address bit k + 1 and bit-position bit 3 is byte-address bit 0: the
// code is the complemented 512-byte Hamming code with its pairs reordered.
uint32_t SectorEcc(const uint8_t* sector)
{
    EccGen3(sector, true);
    // Line pairs of byte-address bits 0 to 8 in bits 0 to 17; the column
    // parities in bits 0 to 5.
    const uint32_t lines = uint32_t(ecc_gen[0]) | uint32_t(ecc_gen[1]) << 8 | uint32_t(ecc_gen[2] & 3u) << 16;
    const uint32_t columns = uint32_t(ecc_gen[2]) >> 2;
    return (lines >> 2) | columns << 16 | (lines & 3u) << 22;
}

} // namespace

BBMgr_Skip_DPS::BBMgr_Skip_DPS(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Skip_DPS::~BBMgr_Skip_DPS()
{
    kern::dbg_printf("BBMgr_Skip_DPS: dtor\n");
    for (uint8_t*& page : m_DpsPage_p) {
        if (page != nullptr) {
            m_flash_prog_api_p->MemFree(page);
            page = nullptr;
        }
    }
    if (m_SpecialBBmark_p != nullptr) {
        m_flash_prog_api_p->MemFree(m_SpecialBBmark_p);
        m_SpecialBBmark_p = nullptr;
    }
}

BadBlockMgr* BBMgr_Skip_DPS::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_DPS>(params); }

void BBMgr_Skip_DPS::Initialize()
{
    BadBlockMgr::Initialize();
    FlashProgAPI* api = m_flash_prog_api_p;
    // The mark list judges spare bytes of an 8-bit bus; checked on every
    // Initialize, not only when the list is first made.
    if (m_dev_word_size != 1) {
        api->ExceptionThrow(553, __LINE__, _BBFileName, "device data width specified niether 16 nor 8!?");
        return;
    }
    // The DPS fields lie at fixed offsets up to the last sector's code.
    if (m_page_sz_bytes < kDpsPageBytes) {
        RaiseF(553, __LINE__, _BBFileName, "DPS page needs %u bytes, the device page has %u.", kDpsPageBytes,
               m_page_sz_bytes);
        return;
    }
    if (m_SpecialBBmark_p == nullptr) {
        m_SpecialBBmark_p = static_cast<uint16_t*>(api->MemAlloc(kMarkEntries * sizeof(uint16_t)));
        // Without the list the engine would read marks through a null
        // pointer: refused like a page buffer.
        if (m_SpecialBBmark_p == nullptr) {
            api->ExceptionThrow(553, __LINE__, _BBFileName, "Allocation of DPS Failed.");
            return;
        }
        std::fill_n(m_SpecialBBmark_p, kMarkEntries, uint16_t{0});
        m_SpecialBBmark_p[kMarkFirst] = 3;
        m_SpecialBBmark_p[kMarkSecond] = 3;
        m_SpecialBBmark_p[kMarkEnd] = 15;
    }
    for (uint8_t*& page : m_DpsPage_p) {
        if (page != nullptr)
            continue;
        page = static_cast<uint8_t*>(api->MemAlloc(m_page_sz_bytes));
        if (page == nullptr) {
            api->ExceptionThrow(553, __LINE__, _BBFileName, "Allocation of DPS Failed.");
            return;
        }
    }
}

uint32_t BBMgr_Skip_DPS::NumBlocksProgGet()
{
    // Unsigned: a maximum above the device wraps, leaving the image's count.
    const uint32_t usable = m_dev_blocks - m_blk_bad_max;
    return std::min(m_img_blocks, usable);
}

uint32_t BBMgr_Skip_DPS::NumBlocksReadGet() { return BodyBlocks(); }

uint32_t BBMgr_Skip_DPS::BodyBlocks()
{
    const uint32_t programmed = NumBlocksProgGet();
    return programmed < kTopBlocks ? 0 : programmed - kTopBlocks;
}

void BBMgr_Skip_DPS::BlockNumTranslate(unsigned long blk, unsigned long* phys) { BlockNumTranslate(blk, phys, 0); }

void BBMgr_Skip_DPS::BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long start)
{
    const uint32_t programmed = NumBlocksProgGet();
    if (blk < BodyBlocks()) {
        SkipWalk(blk, phys, start, (1u << kMaxSockets) - 1);
        return;
    }
    // No logical block lies beyond the programmed ones.
    if (blk >= programmed) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, _BBFileName, nullptr);
        return;
    }
    // Logical block programmed - d goes to the d-th good block counted down
    // from the device's last block (the lists are ascending, as the scan
    // reports them).
    const uint64_t d = programmed - blk;
    for (int s = 0; s < kMaxSockets; ++s) {
        int64_t c = int64_t{m_dev_blocks} - int64_t(d);
        for (uint32_t k = m_bad_blk_listed[s]; k > 0 && int64_t{m_bad_blk_list_p[s][k - 1].dwBlkNum} >= c; --k)
            --c;
        // Only a device with fewer blocks than the top needs runs out.
        if (c < 0) {
            m_flash_prog_api_p->ExceptionThrow(40, __LINE__, _BBFileName, nullptr);
            return;
        }
        phys[s] = static_cast<unsigned long>(c);
    }
}

void BBMgr_Skip_DPS::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                 ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    if (blk < BodyBlocks() || page != 0) {
        mode = DATA_MODE_COMMON;
        return;
    }
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s)
        std::memcpy(m_DpsPage_p[s], data_p[s], m_page_sz_bytes);
    for (int s = 0; s < kMaxSockets; ++s) {
        DpsPageRebuild(m_DpsPage_p[s], s);
        data_p[s] = m_DpsPage_p[s];
    }
}

void BBMgr_Skip_DPS::DpsPageRebuild(uint8_t* page, int socket) const
{
    const BadBlkTable* list = m_bad_blk_list_p[socket];
    const uint32_t count = m_bad_blk_listed[socket];

    // Start field: moved on past each bad block at or below it.
    uint32_t v = GetLe32(page + kStartField);
    for (uint32_t k = 0; k < count && list[k].dwBlkNum <= v; ++k)
        ++v;
    PutLe32(page + kStartField, v);

    PutLe32(page + kCountField, count);

    uint32_t r[kRecords];
    for (int k = 0; k < kRecords; ++k)
        r[k] = GetLe32(page + RecordOffset(k));

    // The leading ascending run of records: each is raised once for every
    // bad block at or below its current value.
    int run = 1;
    while (run < kRunEnd && r[run] > r[run - 1])
        ++run;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t e = list[k].dwBlkNum;
        for (int m = 0; m < run; ++m) {
            if (e <= r[m])
                ++r[m];
        }
    }
    // Record 15 lies at the top of the device: moved down past the bad
    // blocks at or above it.
    for (uint32_t k = count; k > 0; --k) {
        if (list[k - 1].dwBlkNum >= r[kLastRecord])
            --r[kLastRecord];
    }
    for (int m = 0; m < run; ++m)
        PutLe32(page + RecordOffset(m), r[m]);
    PutLe32(page + RecordOffset(kLastRecord), r[kLastRecord]);

    for (uint32_t s = 0; s < kSectors; ++s) {
        uint8_t* sector = page + kSectorBytes * s;
        const uint32_t ecc = SectorEcc(sector);
        sector[kSectorEcc] = uint8_t(ecc);
        sector[kSectorEcc + 1] = uint8_t(ecc >> 8);
        sector[kSectorEcc + 2] = uint8_t(ecc >> 16);
    }
}

int BBMgr_Skip_DPS::HasSpecialBBmark() { return 1; }

uint16_t* BBMgr_Skip_DPS::GetSpecialBBmark() { return m_SpecialBBmark_p; }

uint32_t BBMgr_Skip_DPS::make_ecc_256word(const unsigned short* words)
{
    uint8_t sector[kSectorDataBytes];
    for (uint32_t j = 0; j < kSectorDataBytes / 2; ++j) {
        sector[2 * j] = uint8_t(words[j]);
        sector[2 * j + 1] = uint8_t(words[j] >> 8);
    }
    return SectorEcc(sector);
}
