/*
 * Splits the device into a user area and a reserved area, swaps bad user blocks for good reserved
 * ones and builds the map pages that record this. Initialize fixes the split and allocates the
 * buffers. After the bad-block scan BadBlocksReadNotify calls the derived BMPBufferGenerate, for
 * which the checks, the map walk and the page builder here are the tools. The walk leaves its
 * result in two places, dwAux of each listed bad block and m_dwBMPState of the socket.
 * BlockNumTranslate reads both, so its answers hold only once the map of the current devices has
 * been built.
 */
#include "bbm/schemes/datalight/DatalightV3Scheme.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "bbm/codes/BBMgr_ECC.h"
#include "bbm/schemes/datalight/DatalightCodes.h"
#include "frame/LM_Phapi.h"

namespace {

constexpr uint8_t kSignature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
constexpr uint32_t kFree = 0xFFFFFFFFu;
constexpr uint32_t kBadReserved = 0x7FFFFFFEu;
constexpr uint32_t kMapCopy = 0x7FFFFFFFu;

// Stores byte by byte, so the page comes out low byte first whatever the host's byte order. Bits
// above 15 are dropped, which Put32 relies on: 0x12345678 is stored as 78 56 34 12.
void Put16(uint8_t* at, uint32_t v)
{
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* at, uint32_t v)
{
    Put16(at, v);
    Put16(at + 2, v >> 16);
}

} // namespace

// The style is kept by reference and must outlive the scheme.
DatalightV3Scheme::DatalightV3Scheme(BB_SCHEME_CTOR_PARAMS, const DatalightV3Style& style)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_dwLastBlock(m_dev_blocks - 1), m_style(style)
{
}

DatalightV3Scheme::~DatalightV3Scheme() { FreeBuffers(); }

// Each pointer is cleared after its release, so a second call does nothing. The code list came
// from the programmer's MemAlloc and must go back through MemFree, not delete[]; the programmer
// interface therefore has to be alive still when the scheme is destroyed.
void DatalightV3Scheme::FreeBuffers()
{
    for (auto& copies : m_BMPPage_p)
        for (uint8_t*& page : copies) {
            delete[] page;
            page = nullptr;
        }
    delete[] m_BlankPage_p;
    m_BlankPage_p = nullptr;
    if (m_SpecialBBmark_p)
        m_flash_prog_api_p->MemFree(m_SpecialBBmark_p);
    m_SpecialBBmark_p = nullptr;
}

void DatalightV3Scheme::Initialize()
{
    // R must be settled first, since every later step takes it from m_blk_bad_max. A device of
    // 4096 blocks gives 4096 * 24 / 1024 = 96; the product is formed in 64 bits so that it cannot
    // wrap.
    if (m_style.device_reserve)
        m_blk_bad_max = static_cast<uint32_t>(uint64_t{m_dev_blocks} * 24 / 1024);
    BadBlockMgr::Initialize();
    std::fill_n(m_bad_blk_listed, kMaxSockets, 0u);
    ReservedSizeCheck();
    PageBuffersAllocate();
    AreaSplit();
    MarkListSetUp();
    const uint64_t words = m_mainarea_sz_words + (m_spare_enabled == 1 ? m_spare_sz_words : 0);
    PostF("Max user data size = %d bytes",
          static_cast<int>(words * m_dev_word_size * m_dwBMPBlock * m_pages_per_blk));
}

void DatalightV3Scheme::ReservedSizeCheck()
{
    // The pair search looks at entries 0 to R - 3, and the walks index the
    // map up to R - 1.
    const uint32_t reserved = m_blk_bad_max;
    // Two entries go to the map copies, so 3 is the least that leaves one block for a replacement.
    if (reserved < 3) {
        RaiseF(553, m_style.lines.reserved, m_style.file,
               "Reserved block array of %u blocks has no room for the two block map copies and a replacement",
               reserved);
        return;
    }
    // The map has one entry per reserved block and must fit behind the 32 header bytes of a single
    // page: 512 main bytes hold 120 entries, 2048 hold 504.
    if (reserved > MapEntries()) {
        RaiseF(553, m_style.lines.reserved, m_style.file,
               "Block map of %u entries cannot describe the %u reserved blocks", MapEntries(), reserved);
        return;
    }
}

void DatalightV3Scheme::PageBuffersAllocate()
{
    // The spare area is counted even when the job leaves it off, because the map blocks are
    // programmed with it regardless. Buffers left from an earlier Initialize are kept and only
    // missing ones allocated.
    m_dwBMPPageBytes = (m_mainarea_sz_words + m_spare_sz_words) * m_dev_word_size;
    for (auto& copies : m_BMPPage_p)
        for (uint8_t*& page : copies)
            if (!page && !(page = new (std::nothrow) uint8_t[m_dwBMPPageBytes])) {
                m_flash_prog_api_p->ExceptionThrow(553, m_style.lines.buffers, m_style.file,
                                                   "Malloc is not successful.");
                return;
            }
    if (!m_BlankPage_p && !(m_BlankPage_p = new (std::nothrow) uint8_t[m_dwBMPPageBytes])) {
        m_flash_prog_api_p->ExceptionThrow(553, m_style.lines.buffers, m_style.file, "Malloc is not successful.");
        return;
    }
    std::memset(m_BlankPage_p, 0xFF, m_dwBMPPageBytes);
}

// With 4096 device blocks and R = 96 the user area is blocks 0 to 3999. A full image of 4096
// blocks puts the map copies at logical blocks 4000 and 4001; an image of 1096 blocks puts them at
// 1000 and 1001.
void DatalightV3Scheme::AreaSplit()
{
    const DatalightV3Style::Lines& lines = m_style.lines;
    FlashProgAPI* api = m_flash_prog_api_p;
    m_dwUBABlkAmount = m_dev_blocks - m_blk_bad_max;
    m_dwRBABlkAmount = m_blk_bad_max;
    m_dwUBAStartNo = 0;
    // The sum is taken in 64 bits to expose an R larger than the device: the subtraction above has
    // then wrapped, and the sum lies 2^32 above m_dev_blocks, which the RBA check catches.
    const uint64_t split_end = uint64_t{m_dwUBABlkAmount} + m_dwRBABlkAmount;
    if (m_img_blocks > m_dev_blocks) {
        api->ExceptionThrow(553, lines.image_exceed, m_style.file, "Image blks exceed device blks");
        return;
    }
    if (m_dwUBAStartNo >= m_dev_blocks) {
        api->ExceptionThrow(553, lines.uba_start, m_style.file, "UBA area exceeds device size.");
        return;
    }
    if (split_end > m_dev_blocks) {
        api->ExceptionThrow(553, lines.rba_exceed, m_style.file, "RBA area exceeds device size.");
        return;
    }
    // With the user area starting at block 0 this is met only when the reserved area takes up the
    // whole device.
    if (m_dwUBABlkAmount <= m_dwUBAStartNo && m_dwUBAStartNo <= split_end) {
        api->ExceptionThrow(553, lines.uba_in_rba, m_style.file, "UBA start block is in RBA area.");
        return;
    }
    // The map blocks follow the image less the reserved area: a shorter
    // image leaves no room for them.
    if (uint64_t{m_img_blocks} < uint64_t{m_dwRBABlkAmount} + m_dwUBAStartNo) {
        RaiseF(553, lines.short_image, m_style.file,
               "Image of %u blocks is shorter than the reserved block array of %u blocks", m_img_blocks,
               m_dwRBABlkAmount);
        return;
    }
    m_dwBMPBlock = m_dwUBABlkAmount > m_dwUBAStartNo ? m_img_blocks - m_dwRBABlkAmount - m_dwUBAStartNo
                                                     : m_img_blocks - m_dwUBAStartNo;
    // Both map blocks are selected before the one commit.
    api->SectorSelSet(1, m_dwBMPBlock, 1);
    api->SectorSelSet(1, m_dwBMPBlock + 1, 1);
    api->SectorSelCommit(0, 0, 0);
}

void DatalightV3Scheme::MarkListSetUp()
{
    // The list is built once and kept over later calls. The word-size checks further down matter
    // only to a class that overrides HasSpecialBBmark, since the version here already demands
    // 16-bit words.
    if (m_SpecialBBmark_p || !HasSpecialBBmark())
        return;
    constexpr uint32_t kEntries = 9;
    m_SpecialBBmark_p = static_cast<uint16_t*>(m_flash_prog_api_p->MemAlloc(kEntries * 2));
    if (!m_SpecialBBmark_p)
        return;
    if (m_dev_word_size == 1) {
        m_flash_prog_api_p->ExceptionThrow(553, m_style.lines.mark_8bit, m_style.file,
                                           "should not be calculating special BBMark if device has 8 bit words!?");
        return;
    }
    if (m_dev_word_size != 2) {
        m_flash_prog_api_p->ExceptionThrow(553, m_style.lines.mark_width, m_style.file,
                                           "device data width specified niether 16 nor 8!?");
        return;
    }
    // The mark's high byte in words 0 and 2; words 1 and 3 to 5 skipped.
    std::fill_n(m_SpecialBBmark_p, kEntries, uint16_t{0});
    m_SpecialBBmark_p[0] = 3;
    m_SpecialBBmark_p[2] = 3;
    m_SpecialBBmark_p[6] = 15;
}

int DatalightV3Scheme::HasSpecialBBmark() { return m_style.special_mark && m_dev_word_size == 2; }

void DatalightV3Scheme::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    // Must give the same block as AreaSplit put into m_dwBMPBlock; a change to one formula has to
    // be made in the other.
    const uint32_t first_map = m_dwUBABlkAmount > m_dwUBAStartNo ? m_img_blocks - m_dwRBABlkAmount - m_dwUBAStartNo
                                                                 : m_img_blocks - m_dwUBAStartNo;
    if (blk == first_map || blk == uint64_t{first_map} + 1) {
        // The copies lie in ascending order: with m_dwBMPState 4094, copy 0 goes to physical block
        // 4094 and copy 1 to 4095.
        for (int s = 0; s < kMaxSockets; ++s)
            phys[s] = m_dwBMPState[s] + (blk - first_map);
        return;
    }
    unsigned long p = blk + m_dwUBAStartNo;
    // Steps over the reserved area. Image data never gets here, since it ends at m_img_blocks - R
    // and the image is no longer than the device.
    if (m_dwUBAStartNo <= m_dwUBABlkAmount && p >= m_dwUBABlkAmount)
        p += m_dwRBABlkAmount;
    for (int s = 0; s < kMaxSockets; ++s) {
        // A listed block is looked up by its physical number. The map walk sets dwAux to the
        // block's own number where there is no replacement, so such a block translates to itself.
        const BadBlkTable* e = ListEntry(s, p);
        phys[s] = e != nullptr ? e->dwAux : p;
    }
}

// Map blocks get their spare area programmed even when the job has it disabled. The read
// counterpart needs no such case, as the read range ends before the map.
uint32_t DatalightV3Scheme::NumWordsProgPerPageGet(unsigned long blk, unsigned long)
{
    return m_mainarea_sz_words + (m_spare_enabled || blk >= m_dwBMPBlock ? m_spare_sz_words : 0);
}

uint32_t DatalightV3Scheme::NumWordsReadPerPageGet(unsigned long, unsigned long)
{
    return m_mainarea_sz_words + (m_spare_enabled ? m_spare_sz_words : 0);
}

void DatalightV3Scheme::ExcAssertCopy(unsigned long blk)
{
    // One comparison covers both bounds: the subtraction is unsigned, so a block below
    // m_dwBMPBlock wraps to a huge number and fails too.
    if (blk - m_dwBMPBlock >= 2)
        ExcErrorMsg(32, m_style.lines.bmp_assert, m_style.file, "assert failed: bmp_copy<2 && bmp_copy>=0");
}

void DatalightV3Scheme::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                    ImagePageInfo& ipi)
{
    mode = DATA_MODE_COMMON;
    if (blk < m_dwBMPBlock) {
        ImagePageGet(blk, page, data_p, ipi, m_style.file);
        return;
    }
    ExcAssertCopy(blk);
    const unsigned long copy = blk - m_dwBMPBlock;
    // Only page 0 differs between sockets, each having its own bad blocks. The other pages of a
    // map block share the one blank page, so their mode stays common.
    if (page == 0) {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = m_BMPPage_p[s][copy];
    } else {
        std::fill_n(data_p, kMaxSockets, m_BlankPage_p);
    }
}

bool DatalightV3Scheme::BadBlocksReadNotify()
{
    // The base class comes first, and its true ends the step before any map is built.
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return BMPBufferGenerate();
}

void DatalightV3Scheme::InsertParityBit(unsigned long& value, int odd, int bit)
{
    if (bit < 0 || bit > 31) {
        m_flash_prog_api_p->ExceptionThrow(553, m_style.lines.parity32, m_style.file, "parity bit location invalid");
        return;
    }
    const uint32_t mask = 1u << bit;
    // The parity bit is cleared before counting, so its old value has no influence. 4000 (0xFA0)
    // has six ones; odd parity in bit 31 makes it 0x80000FA0.
    const uint32_t field = static_cast<uint32_t>(value) & ~mask;
    const bool even = std::popcount(field) % 2 == 0;
    value = field | ((odd == 1) == even ? mask : 0u);
}

void DatalightV3Scheme::InsertParityBit(unsigned short& value, int odd, int bit)
{
    if (bit < 0 || bit > 15) {
        m_flash_prog_api_p->ExceptionThrow(553, m_style.lines.parity16, m_style.file, "parity bit location invalid");
        return;
    }
    const unsigned mask = 1u << bit;
    const unsigned field = value & ~mask & 0xFFFFu;
    const bool even = std::popcount(field) % 2 == 0;
    value = static_cast<unsigned short>(field | ((odd == 1) == even ? mask : 0u));
}

uint32_t DatalightV3Scheme::DclEccGenerate(const unsigned char* data, unsigned int count)
{
    // The leading :: picks the free function; without it the method would call itself.
    return ::DclEccGenerate(data, count);
}

void DatalightV3Scheme::SetSpareAreaValues(unsigned char* data, unsigned char* spare)
{
    std::memset(spare, 0xFF, 13);
    EccGen3(data, true);
    std::memcpy(spare + 13, ecc_gen, 3);
}

// Names the socket by a one-bit mask. A zero from the host means that it refused, which is turned
// into true here.
bool DatalightV3Scheme::Report(int s)
{
    return m_flash_prog_api_p->MisCompareReport(AlgorithmTypes::DEV_OP_E(6), static_cast<uint8_t>(1u << s), 0, 1) == 0;
}

// Each listed bad block and the two copies need an entry: with R = 96, 94 bad blocks pass and 95
// are reported. `refused` is only ever set, never cleared, so a refusal for an earlier socket
// survives. Both checks may report the same socket.
bool DatalightV3Scheme::SocketChecks(int s, int socket, bool& refused)
{
    const uint32_t n = m_bad_blk_listed[s];
    bool reported = false;
    if (n > m_blk_bad_max || uint64_t{n} + 2 > m_dwRBABlkAmount) {
        PostF("Reserved block array too small, need:%d blocks on DUT%d \n", static_cast<int>(n), socket);
        refused |= Report(s);
        reported = true;
    }
    if (uint64_t{n} + 2 > MapEntries()) {
        PostF("Map table is too small for %d blocks on DUT%d \n", static_cast<int>(n), socket);
        refused |= Report(s);
        reported = true;
    }
    return reported;
}

// The block size counts main bytes only. Powers of two from 32 KiB to 2 MiB are coded by their
// exponent, so 2048 bytes x 64 pages = 131072 gives 17; other sizes keep their low 16 bits, so 16
// KiB gives 16384.
DatalightV3Scheme::PageFields DatalightV3Scheme::DefaultFields() const
{
    const uint64_t block_bytes = uint64_t{m_mainarea_sz_words} * m_pages_per_blk * m_dev_word_size;
    uint16_t code = static_cast<uint16_t>(block_bytes);
    if (std::has_single_bit(block_bytes) && block_bytes >= (1u << 15) && block_bytes <= (1u << 21))
        code = static_cast<uint16_t>(std::countr_zero(block_bytes));
    return {m_dwUBABlkAmount, code, static_cast<uint16_t>(m_dwRBABlkAmount)};
}

void DatalightV3Scheme::BmpPagesBuild(int s, const uint32_t* map, const PageFields& fields)
{
    // Parity goes into local copies, leaving the caller's fields as they were.
    unsigned long users = fields.user_blocks;
    unsigned short code = fields.block_code, reserved = fields.reserved;
    InsertParityBit(users, 1, 31);
    InsertParityBit(code, 1, 15);
    InsertParityBit(reserved, 1, 15);
    const uint32_t entries = MapEntries();
    for (int copy = 0; copy < 2; ++copy) {
        uint8_t* page = m_BMPPage_p[s][copy];
        // The fill supplies the bytes that no field below writes, among them 24, 25, 30, 31 and
        // the spare area.
        std::memset(page, 0xFF, m_dwBMPPageBytes);
        std::memcpy(page, kSignature, 8);
        Put32(page + 8, static_cast<uint32_t>(users));
        Put16(page + 12, code);
        Put16(page + 14, copy ? 0xFFFF : 0x0000);
        Put32(page + 16, static_cast<uint32_t>(users));
        Put16(page + 20, code);
        Put16(page + 22, m_mainarea_sz_bytes <= 512 ? 512 : 2048);
        Put16(page + 26, reserved);
        Put16(page + 28, reserved);
        for (uint32_t k = 0; k < entries; ++k)
            Put32(page + 32 + 4 * k, map[k]);
        // The exchange must come last, because the fields above are placed at their 8-bit offsets.
        // The length is rounded down to whole pairs.
        if (m_dev_word_size == 2)
            BBMgr_SwapEndian(page, m_dwBMPPageBytes & ~1u, nullptr, 16);
    }
}

// Relies on the bad-block list being in ascending order. Entry k always stands for physical block
// m_dev_blocks - 1 - k, so k and the physical block must move together. With 4096 blocks and 10
// and 4095 bad, entry 0 is bad reserved, the pair takes 4094 and 4093 (entries 1 and 2), and block
// 10 goes to 4092 (entry 3).
bool DatalightV3Scheme::EarlierMapWalk(int s, uint32_t* map, uint32_t first_replaced, ReplacementEntry entry,
                                       int socket)
{
    const uint32_t entries = MapEntries();
    std::fill_n(map, entries, kFree);
    // An index beyond the map is dropped, while k itself still counts on.
    const auto put = [&](int64_t k, uint32_t v) {
        if (k >= 0 && k < entries)
            map[k] = v;
    };
    BadBlkTable* list = m_bad_blk_list_p[s];
    const uint32_t n = m_bad_blk_listed[s];
    int64_t top = int64_t{m_dev_blocks} - 1, used = 2, k = 0;
    if (n == 0) {
        put(0, kMapCopy);
        put(1, kMapCopy);
        k = 2;
    }
    for (uint32_t j = n; j-- > 0;) {
        const int64_t b = list[j].dwBlkNum;
        if (b == top) {
            put(k++, kBadReserved);
            top -= 1;
            used += 1;
        } else if (b == top - 1) {
            // The upper block of this pair is good but has no good neighbour below it, so both are
            // given up and marked as bad reserved.
            put(k++, kBadReserved);
            put(k++, kBadReserved);
            top -= 2;
            used += 2;
        } else {
            put(k, kMapCopy);
            put(k + 1, kMapCopy);
            k += 2;
            break;
        }
        // A pair that stands when the list runs out; k stays at its first entry.
        put(k, kMapCopy);
        put(k + 1, kMapCopy);
    }
    // Copy 0 sits in the lower block of the pair; the clamp keeps a walk that ran past block 0
    // from storing a wrapped number.
    m_dwBMPState[s] = static_cast<uint32_t>(std::max<int64_t>(top - 1, 0));
    const int64_t lowest = int64_t{m_dev_blocks} - m_dwRBABlkAmount;
    const auto too_small = [&] {
        PostF("Reserved block array too small, need:%d blocks on DUT%d \n", static_cast<int>(n), socket);
        return Report(s);
    };
    // The copies themselves never leave the reserved area.
    if (top - 1 < lowest) {
        m_bSocketReported[s] = true;
        return too_small();
    }
    // The default for blocks that get no replacement, such as those in the reserved area or below
    // first_replaced.
    for (uint32_t j = 0; j < n; ++j)
        list[j].dwAux = list[j].dwBlkNum;
    uint16_t skipped = 0;
    uint32_t passed = 0;
    for (uint32_t j = 0; j < n && list[j].dwBlkNum <= uint64_t{m_dev_blocks} - m_blk_bad_max; ++j) {
        const uint32_t blk = list[j].dwBlkNum;
        if (blk < first_replaced) {
            ++passed;
            continue;
        }
        // Evaluated anew at each use, so raising `skipped` moves it down at once and a single
        // downward pass of the list steps over a run of bad reserved blocks. With 10, 20 and 4092
        // bad on 4096 blocks, 10 goes to 4093; for 20 the candidate 4092 is marked bad and 4091
        // taken.
        const auto candidate = [&] { return int64_t{m_dwLastBlock} - used - (j - passed) - skipped; };
        for (uint32_t i = n; i-- > 0;)
            if (list[i].dwBlkNum == candidate()) {
                put(k++, kBadReserved);
                ++skipped;
            }
        if (candidate() < lowest) {
            m_bSocketReported[s] = true;
            return too_small();
        }
        list[j].dwAux = static_cast<uint32_t>(candidate());
        if (blk < uint64_t{m_dev_blocks} - m_blk_bad_max)
            put(k++, entry(*this, blk));
    }
    return false;
}
