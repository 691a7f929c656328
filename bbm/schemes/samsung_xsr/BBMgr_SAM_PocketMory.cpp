/*
 * Computes, per socket and bank, a VFL context and a logical-to-physical block map from the
 * bad-block list, and serves the pages that carry the context. Initialize reads seven areas and
 * the bank layout, checks that they fit, sets the block selection and allocates the buffers.
 * BadBlocksReadNotify then fills the contexts before the maps, because MapSocket reads the
 * replacement list and the flags out of them. BlockNumTranslate afterwards just looks up the maps,
 * and PageDataGet builds marker and context pages from the contexts with a parity-coded spare
 * area.
 */
#include "bbm/schemes/samsung_xsr/BBMgr_SAM_PocketMory.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <new>

#include "bbm/codes/BchParityLfsr.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "bbm/schemes/skip/ByteFields.h"
#include "include/Kernel.h"

BB_SCHEME_REGISTER("Samsung PocketMory Filesystem", 111, "..\\BBMgr_SAM_PocketMory",
                   BBMgr_SAMSUNG_Pocketmory::Construct);

namespace {

using Self = BBMgr_SAMSUNG_Pocketmory;

// A generator of degree 53 leaves 53 parity bits, which take 7 bytes. MakeSpareData places them in
// 8-byte records and sets the eighth byte to 0x00.
constexpr Gf2Polynomial kGenerator{{0x3CF650C4FC8BFDull}, 53};

// One divider for the encoder and one for the single-byte products, built at
// first use.
BchParityLfsr& Encoder()
{
    // The divider is shared by all instances of the class and keeps its register between calls, so
    // each user has to reset it before feeding data.
    static BchParityLfsr lfsr(kGenerator);
    return lfsr;
}

BchParityLfsr& ByteProduct()
{
    static BchParityLfsr lfsr(kGenerator);
    return lfsr;
}

constexpr uint32_t kSectorBytes = 512;

// Source lines of the area features' errors.
constexpr unsigned short kStartLine = 287, kEndLine = 288, kLengthLine = 289, kOptionLine = 290;
constexpr unsigned short kEndCheckLine = 293;

// MapSocket and MapReplaced return these pointers as their result, with nullptr for success.
// MapBlocks passes the socket number that belongs to %d.
const char* const kTocShort = "Not enough blocks in TOC on DUT%d \n";
const char* const kReserveShort = "Not enough blocks in VFS reserved area on DUT%d \n";
const char* const kPairsShort = "Not enough block pairs in area 3 on DUT%d \n";
const char* const kNoReplacement = "No good replacement block in VFS reserved area on DUT%d \n";
const char* const kContextBad = "VFL context block is bad on DUT%d \n";

} // namespace

// ---------------------------------------------------------------------------
// The spare-area code
// ---------------------------------------------------------------------------

void Self::enc_reg(int len, unsigned char* data, unsigned char* out)
{
    BchParityLfsr& lfsr = Encoder();
    lfsr.Reset();
    // A negative length counts as no data. Converted directly to size_t it would turn into a huge
    // count.
    lfsr.FeedMsbFirst(data, len > 0 ? size_t(len) : 0);
    lfsr.PackMsbFirstLeft(out, kEccBytes);
}

void Self::enc_mult(unsigned char in, unsigned char* p0, unsigned char* p1, unsigned char* p2, unsigned char* p3,
                    unsigned char* p4, unsigned char* p5, unsigned char* p6)
{
    // The remainder of a single byte, spread over seven separate outputs. It has its own divider,
    // so a call does not disturb the register that enc_reg works with.
    BchParityLfsr& lfsr = ByteProduct();
    lfsr.Reset();
    lfsr.FeedMsbFirst(&in, 1);
    unsigned char product[kEccBytes];
    lfsr.PackMsbFirstLeft(product, kEccBytes);
    unsigned char* const outs[kEccBytes] = {p0, p1, p2, p3, p4, p5, p6};
    for (uint32_t k = 0; k < kEccBytes; ++k)
        *outs[k] = product[k];
}

// Must agree with the offsets in MakeSpareData, since CheckLayout compares this figure with the
// device's spare size. For 2048 main bytes: 16 + 4 sectors * 8 = 48 bytes before the meta
// codeword, plus two copies of 8, gives 64. For 4096: 24 + 8 * 8 = 88, plus 16, gives 104.
uint32_t Self::SpareBytesWritten() const
{
    switch (MainBytes()) {
    case 2048:
        return 64;
    case 4096:
        return 104;
    default:
        return 4;
    }
}

// Expects the main data to be final, because the sector parity is computed from it. Sizes other
// than 2048 and 4096 get just the first four bytes. A flag of 1 puts 0x00 into byte 8, any other
// value leaves 0xFF there.
void Self::MakeSpareData(unsigned char* page, unsigned char* spare, unsigned char flag) const
{
    spare[0] = 0xFF;
    spare[1] = 0x00;
    spare[2] = 0xFF;
    spare[3] = 0xFF;
    const uint32_t main = MainBytes();
    if (main != 2048 && main != 4096)
        return;
    const uint32_t sectors = main / kSectorBytes;
    const uint32_t records = main == 2048 ? 16 : 24;
    const uint32_t meta = records + 8 * sectors;
    std::memset(spare + 4, 0xFF, records - 4);
    spare[8] = flag == 1 ? 0x00 : 0xFF;
    for (uint32_t k = 0; k < sectors; ++k) {
        // One 8-byte record per 512-byte sector, behind the header. With 2048 main bytes, sector 2
        // has its record at 16 + 8 * 2 = 32.
        unsigned char* record = spare + records + 8 * k;
        enc_reg(int(kSectorBytes), page + kSectorBytes * k, record);
        record[7] = 0x00;
    }
    // The spare bytes before the meta codeword, as one 512-byte block.
    unsigned char block[kSectorBytes];
    // The codeword covers spare bytes 4 to meta - 1, that is 44 bytes for a 2048-byte page and 84
    // for a 4096-byte page, padded with 0xFF to 512. It takes in the flag byte and the sector
    // records, so it has to be computed after both are written.
    std::memset(block, 0xFF, sizeof block);
    std::memcpy(block, spare + 4, meta - 4);
    enc_reg(int(kSectorBytes), block, spare + meta);
    spare[meta + 7] = 0x00;
    // The codeword and its closing 0x00 are stored twice, one copy right behind the other.
    std::memcpy(spare + meta + 8, spare + meta, 8);
}

// ---------------------------------------------------------------------------
// Life and set-up
// ---------------------------------------------------------------------------

Self::BBMgr_SAMSUNG_Pocketmory(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS)
{
    kern::dbg_printf("BBMgr_SAMSUNG_Pocketmory: ctor\n");
}

// The contexts come from the API's MemAlloc and go back through MemFree, while the pages come from
// new[] and need delete[]. The two must not be mixed.
Self::~BBMgr_SAMSUNG_Pocketmory()
{
    kern::dbg_printf("BBMgr_SAMSUNG_Pocketmory: dtor\n");
    SocketBlockMaps::Release(*this, m_pBlkMap);
    for (auto& socket : m_pVFLCxt)
        for (uint8_t*& context : socket) {
            if (context)
                m_flash_prog_api_p->MemFree(context);
            context = nullptr;
        }
    for (uint8_t*& page : m_pPageBuf) {
        delete[] page;
        page = nullptr;
    }
    delete[] m_pBlankPage;
    m_pBlankPage = nullptr;
}

BadBlockMgr* Self::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_SAMSUNG_Pocketmory>(params); }

uint32_t Self::NumBlocksProgGet() { return m_img_blocks; }

uint32_t Self::NumBlocksReadGet() { return m_img_blocks; }

// The order matters: the bank starts depend on the area values, CheckLayout depends on the bank
// starts, and selection and allocation run after a successful check. When a check fails, the maps
// are not allocated here, and BlockNumTranslate answers kNoBlock for a socket without a map.
void Self::Initialize()
{
    BadBlockMgr::Initialize();
    kern::dbg_printf("BBMgr_SAMSUNG_Pocketmory: Initialize\n");

    for (int i = 0; i < kAreas; ++i) {
        SFValueGetPrivate(m_pStartName[i], &m_dwStart[i], kStartLine, _BBFileName);
        SFValueGetPrivate(m_pEndName[i], &m_dwEnd[i], kEndLine, _BBFileName);
        SFValueGetPrivate(m_pLengthName[i], &m_dwLength[i], kLengthLine, _BBFileName);
        SFValueGetPrivate(m_pOptionName[i], &m_dwOption[i], kOptionLine, _BBFileName);
        // 0xFFFFFFFF is accepted as an open end. The users of such an end clip it themselves, for
        // instance Deselect at the device size and MapSocket at the start of the next area.
        if (m_dwEnd[i] > m_dev_blocks && m_dwEnd[i] != 0xFFFFFFFFu) {
            m_flash_prog_api_p->ExceptionThrow(553, kEndCheckLine, _BBFileName,
                                               "Partition End Address exceeds device size.");
            return;
        }
    }

    const uint32_t o1 = m_dwOption[0];
    // Each of the two top hex digits of the first option doubles the bank count when it is not
    // zero, so the result is 1, 2 or 4. 0x01000000 gives 2 and 0x11000000 gives 4.
    m_dwTotBankNum = ((o1 & 0x0F000000u) ? 2 : 1) * ((o1 & 0xF0000000u) ? 2 : 1);
    kern::dbg_printf("m_dwTotBankNum = %d\n", int(m_dwTotBankNum));
    for (uint32_t b = 0; b < kMaxBanks; ++b) {
        const bool used = b < m_dwTotBankNum;
        // Logical banks follow each other at the length of the seven areas, physical banks at an
        // equal share of the device. With 8192 blocks, two banks and E(7) = 3999, bank 1 starts at
        // logical block 4000 but at physical block 4096. Logical and physical numbers must
        // therefore not be swapped in the code below.
        m_dwBankStart[b] = used ? b * (E(7) + 1) : 0;
        m_dwBankPhyStart[b] = used ? b * (m_dev_blocks / m_dwTotBankNum) : 0;
    }

    if (CheckLayout()) {
        Deselect();
        Allocate();
    }
}

// The layouts the VFL context, the page and the maps can hold; 553 naming
// what does not fit.
bool Self::CheckLayout()
{
    for (int n = 1; n <= kAreas; ++n) {
        // The 64-bit signed form keeps an End below its Start from wrapping into a huge area. It
        // gives zero or a negative size, which any larger length exceeds.
        if (int64_t{L(n)} > int64_t{E(n)} - int64_t{S(n)} + 1) {
            RaiseF(553, __LINE__, _BBFileName, "%s exceeds its area.", m_pLengthName[n - 1]);
            return false;
        }
    }
    // Each area's data ends before the next area starts, so that no pad
    // below an area runs backwards.
    for (int n = 2; n <= kAreas; ++n) {
        if (uint64_t{S(n)} < uint64_t{S(n - 1)} + L(n - 1)) {
            RaiseF(553, __LINE__, _BBFileName, "%s lies inside area %d.", m_pStartName[n - 1], n - 1);
            return false;
        }
    }
    // The subtraction cannot wrap, because the loop above has established that the areas start in
    // ascending order. BuildContext stores a flag at half the block's offset in the area, so
    // kFlagBytes flags reach over twice as many blocks.
    if (S(6) - S(5) > 2 * kFlagBytes) {
        RaiseF(553, __LINE__, _BBFileName, "PocketMory 5 area is longer than %u blocks.", 2 * kFlagBytes);
        return false;
    }
    if (S(7) - S(6) > kListEntries) {
        RaiseF(553, __LINE__, _BBFileName, "PocketMory 6 area is longer than the %u entries of the replacement list.",
               kListEntries);
        return false;
    }
    // One bitmap bit stands for eight blocks, so one byte covers 64.
    if (m_dev_blocks > 8 * 8 * kBitmapBytes) {
        RaiseF(553, __LINE__, _BBFileName, "PocketMory 7 area runs past the %u blocks of the bad-block bitmap.",
               8 * 8 * kBitmapBytes);
        return false;
    }
    if (MainBytes() < kCxtBytes) {
        RaiseF(553, __LINE__, _BBFileName, "The VFL context page needs %u main bytes, the page has %u.", kCxtBytes,
               MainBytes());
        return false;
    }
    if (m_spare_sz_words * m_dev_word_size < SpareBytesWritten()) {
        RaiseF(553, __LINE__, _BBFileName, "The PocketMory spare layout needs %u spare bytes, the page has %u.",
               SpareBytesWritten(), m_spare_sz_words * m_dev_word_size);
        return false;
    }
    // Every bank's identity map lies inside the map.
    const uint64_t bank_blocks = m_dev_blocks / m_dwTotBankNum;
    for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
        // Example: 8192 blocks in two banks give 4096 blocks per bank. With E(7) = 4096, bank 1
        // starts at logical 4097 and would end at 8193, so the layout is refused.
        if (uint64_t{m_dwBankStart[b]} + bank_blocks > m_dev_blocks) {
            RaiseF(553, __LINE__, _BBFileName, "PocketMory bank %u, from logical block %u on, runs past the device.", b,
                   m_dwBankStart[b]);
            return false;
        }
    }
    return true;
}

// Takes the pads, the blocks between the end of one area's data and the start of the next, out of
// the selection. Each pad is cleared before the blocks that must stay selected are set again, and
// the commit follows once after all changes.
void Self::Deselect()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    const uint64_t dev = m_dev_blocks;
    auto deselect = [&](uint64_t first, uint64_t end) {
        // The 64-bit bounds and the cut at the device size keep the loop finite for an open End of
        // 0xFFFFFFFF.
        for (uint64_t blk = first; blk < end && blk < dev; ++blk)
            api->SectorSelSet(1, static_cast<uint32_t>(blk), 0);
    };
    for (int n = kAreas; n >= 1; --n) {
        for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
            const uint64_t bank = m_dwBankStart[b];
            uint32_t pad;
            // Example: S(2) = 10, L(2) = 6 and S(3) = 20 give area 3 a pad of 20 - 16 = 4, blocks
            // 16 to 19. Area 7 has no successor, so its pad runs from the end of its data through
            // E(7).
            if (n == 1)
                pad = S(1);
            else if (n < kAreas)
                pad = S(n) - (S(n - 1) + L(n - 1));
            else
                pad = E(7) - (S(7) + L(7)) + 1;
            m_dwPad[n - 1] = pad;
            kern::dbg_printf("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n", int(b), int(S(n)), n - 1, int(pad));
            if (n < kAreas)
                deselect(bank + S(n) - pad, bank + S(n));
            else
                deselect(bank + S(7) + L(7), bank + uint64_t{E(7)} + 1);
            // The first block of area 5 carries the context page. With L(5) = 0 it lies in the pad
            // of area 6 and was just deselected, so it is selected again.
            if (bank + S(5) < dev)
                api->SectorSelSet(1, static_cast<uint32_t>(bank + S(5)), 1);
        }
        // Block 0 lies in the pad of area 1 whenever S(1) is above 0, yet it carries the marker
        // page of bank 0.
        api->SectorSelSet(1, 0, 1);
    }
    api->SectorSelCommit(0, 0, 0);
}

void Self::Allocate()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    SocketBlockMaps::Allocate(*this, m_pBlkMap, _BBFileName);
    for (int s = 0; s < kMaxSockets; ++s) {
        if (m_pBlkMap[s] == nullptr)
            return;
        std::fill_n(m_pBlkMap[s], m_dev_blocks, kNoBlock);
        for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
            uint8_t*& context = m_pVFLCxt[s][b];
            // Buffers left from an earlier call are reused and refilled with 0xFF, so a repeated
            // Initialize does not leak them.
            if (context == nullptr)
                context = static_cast<uint8_t*>(api->MemAlloc(kCxtBytes));
            if (context == nullptr) {
                api->ExceptionThrow(553, __LINE__, _BBFileName, "No enough memory for the VFL contexts");
                return;
            }
            std::memset(context, 0xFF, kCxtBytes);
        }
    }
    // One page buffer per socket, because the contexts differ between sockets, and an all-0xFF
    // page that PageDataGet compares with. The size includes the spare area.
    for (uint8_t** page : {&m_pPageBuf[0], &m_pPageBuf[1], &m_pPageBuf[2], &m_pPageBuf[3], &m_pBlankPage}) {
        if (*page == nullptr)
            *page = new (std::nothrow) uint8_t[m_page_sz_bytes];
        if (*page == nullptr) {
            api->ExceptionThrow(553, __LINE__, _BBFileName, "No enough memory for the PocketMory pages");
            return;
        }
        std::memset(*page, 0xFF, m_page_sz_bytes);
    }
}

// ---------------------------------------------------------------------------
// After the scan: the contexts and the maps
// ---------------------------------------------------------------------------

int Self::CheckInitialBad(unsigned long block, int socket) const
{
    // Mind the sense: 0 means the block is on the socket's bad list, 1 means it is not. Callers
    // negate the result to ask for a bad block.
    return Listed(socket, block) ? 0 : 1;
}

// Returning true ends the run before any map is made. The first physical block of each bank has to
// be good. All sockets and banks are checked before the decision, so one declined report does not
// hide the others.
bool Self::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    m_rejected = 0;
    m_declined = 0;
    for (int s = 0; s < kMaxSockets; ++s) {
        for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
            if (CheckInitialBad(m_dwBankPhyStart[b], s))
                continue;
            PostF("System block is bad, %d bad block in socket %d \n", int(m_dwBankPhyStart[b]),
                  int(SocketNumChange(s + 1)));
            m_rejected |= 1u << s;
            if (m_flash_prog_api_p->MisCompareReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
                m_declined = 1;
        }
    }
    if (m_declined)
        return true;
    // The contexts have to come first, as the maps take replacement indexes and flags from them.
    MakeVFLCxtLs();
    MapBlocks();
    return m_declined != 0;
}

// Block numbers inside the context are relative to the bank's first physical block, and the helper
// below adds that base before it asks the bad-block list.
void Self::BuildContext(int s, uint32_t b)
{
    uint8_t* cxt = m_pVFLCxt[s][b];
    const uint32_t a = PlaneStep();
    const uint32_t phys = m_dwBankPhyStart[b];
    auto bad = [&](uint64_t blk) { return CheckInitialBad(static_cast<unsigned long>(blk + phys), s) == 0; };

    std::memset(cxt, 0xFF, kCxtBytes);
    PutLe32(cxt + kCxtBank, b);
    for (uint32_t k = 0; k < 10; ++k)
        PutLe16(cxt + kCxtBlocks + 2 * k, S(7) / a + k);
    PutLe16(cxt + 134, 0);
    PutLe32(cxt + 136, 0xFFFFFFFFu);
    // A starting value. MapSocket overwrites it as soon as it finds a block of area 5 with a clear
    // flag; for the first block it arrives at the same 3.
    PutLe32(cxt + kCxtBlockIndex, 3);
    PutLe16(cxt + 146, 0);
    PutLe16(cxt + 148, 0);

    uint32_t count = 0;
    uint8_t* list = cxt + kCxtList;
    // The reserve: 0 for a good block, 0xFFFF for a bad one.
    for (uint32_t l = S(6); l < S(7); ++l) {
        const bool is_bad = bad(l);
        count += is_bad ? 1 : 0;
        PutLe16(list + 2 * (l - S(6)), is_bad ? 0xFFFF : 0);
    }
    // The bad blocks to replace, from entry 0 on, each cleared in the
    // bitmap; past the list's end the socket is rejected in MapBlocks.
    uint32_t n = 0;
    // Entry n of the list stands for reserve block S(6) + n, so the order in which bad blocks are
    // entered decides their replacement. n continues from the first call to the second, which puts
    // the bad blocks of area 4 before those of area 7. It also counts on past the end of the list,
    // while nothing is written there.
    auto replace = [&](uint64_t lo, uint64_t end) {
        const BadBlkTable* listed = m_bad_blk_list_p[s];
        for (uint32_t k = 0; listed && k < m_bad_blk_listed[s]; ++k) {
            const uint64_t blk = listed[k].dwBlkNum;
            if (blk < phys || blk - phys < lo || blk - phys >= end)
                continue;
            const uint32_t m = static_cast<uint32_t>(blk - phys);
            ++count;
            if (n < kListEntries)
                PutLe16(list + 2 * n, m);
            ++n;
            // Example: block 100 lies in byte 100 >> 6 = 1. Its bit is 7 - ((100 >> 3) & 7) = 7 -
            // 4 = 3, so a byte of 0xFF becomes 0xF7. Another bad block among 96 to 103 clears the
            // same bit again without effect.
            if ((m >> 6) < kBitmapBytes)
                cxt[kCxtBitmap + (m >> 6)] &= static_cast<uint8_t>(~(1u << (7 - ((m >> 3) & 7))));
        }
    };
    replace(S(4), S(5));
    // The area-5 flags, one per plane step.
    for (uint32_t m = S(5); m < S(6); m += a) {
        const bool is_bad = bad(m);
        count += is_bad ? 1 : 0;
        cxt[kCxtFlags + ((m - S(5)) >> 1)] = is_bad ? 1 : 0;
    }
    replace(S(7), m_dev_blocks);
    PutLe16(cxt + kCxtBadCount, count);
    // With a plane step other than 1, half the count is stored, rounded up: 5 bad blocks give 5 -
    // 2 = 3.
    PutLe16(cxt + kCxtPlaneCount, a == 1 ? count : count - count / 2);
}

void Self::MakeVFLCxtLs()
{
    for (int s = 0; s < kMaxSockets; ++s)
        for (uint32_t b = 0; b < m_dwTotBankNum; ++b)
            BuildContext(s, b);
}

// Entries past the device are dropped silently, so callers may run a pair over the end. The
// physical number is stored unchecked.
void Self::SetMap(int s, uint64_t logical, uint64_t physical)
{
    if (logical < m_dev_blocks)
        m_pBlkMap[s][logical] = static_cast<uint32_t>(physical);
}

void Self::MapBlocks()
{
    for (int s = 0; s < kMaxSockets; ++s) {
        const char* failure = MapSocket(s);
        // The map is built even for a socket already rejected, but its failure is not reported a
        // second time.
        if (failure == nullptr || (m_rejected & (1u << s)))
            continue;
        m_rejected |= 1u << s;
        if (SocketChecks::Reject(*this, s, failure, int(SocketNumChange(s + 1))))
            m_declined = 1;
    }
}

// Areas 4 and 7 of bank b: each bad block onto the reserve block its index
// in the bank's replacement list names. The reserve block must be one of
// the reserve's, good, and no other block's (`given` holds the bank's
// entries taken so far). The pairs run up to two blocks past the area's
// data; they stop at the next bank's first logical block, which stays on
// that bank's own physical block.
const char* Self::MapReplaced(int s, uint32_t b, int area, std::bitset<kListEntries>& given)
{
    const uint64_t dev = m_dev_blocks, bank = m_dwBankStart[b], phys = m_dwBankPhyStart[b];
    const uint64_t bank_end = b + 1 < m_dwTotBankNum && m_dwBankStart[b + 1] > bank ? m_dwBankStart[b + 1] : dev;
    const uint32_t modulus = BankModulus();
    const uint8_t* list = m_pVFLCxt[s][b] + kCxtList;
    const char* failure = nullptr;
    // The end is inclusive and the step is two: with S = 100 and L = 10 the last pair is 110 and
    // 111.
    for (uint64_t m = S(area); m <= uint64_t{S(area)} + L(area) && bank + m < dev && phys + m < dev; m += 2) {
        for (uint64_t d = 0; d < 2; ++d) {
            const uint64_t logical = bank + m + d;
            uint64_t physical = phys + m + d;
            // Checked per block and not per pair, since the second block of a pair can cross the
            // limit when the first does not.
            if (logical >= dev || physical >= dev || logical >= bank_end)
                continue;
            if (!CheckInitialBad(static_cast<unsigned long>(physical), s)) {
                const uint32_t key = static_cast<uint32_t>(modulus ? physical % modulus : physical);
                for (uint32_t x = 0; x < kListEntries; ++x) {
                    if (GetLe16(list + 2 * x) != key)
                        continue;
                    // The position in the list gives the reserve block. With S(6) = 4000, phys =
                    // 4096 and a match at entry 3 the block moves to 4000 + 4096 + 3 = 8099. If no
                    // entry matches, the block stays on its own bad block and no failure is raised
                    // here.
                    physical = uint64_t{S(6)} + phys + x;
                    const bool usable = x < S(7) - S(6) && !given[x] && physical < dev &&
                                        CheckInitialBad(static_cast<unsigned long>(physical), s);
                    // Marked after the test above, so the first block to claim an entry gets it
                    // and a second claim fails. The bitset is kept from area 4 to area 7, which
                    // share one list per bank.
                    given[x] = true;
                    if (!usable && failure == nullptr)
                        failure = kNoReplacement;
                    break;
                }
            }
            SetMap(s, logical, physical);
        }
    }
    return failure;
}

// Starts from an identity map and then overrides it step by step, so a later step wins wherever
// two touch the same logical block. It reports the first failure but carries on with the rest,
// which leaves the map filled in either case.
const char* Self::MapSocket(int s)
{
    const uint64_t dev = m_dev_blocks;
    const uint64_t bank_blocks = m_dev_blocks / m_dwTotBankNum;
    const char* failure = nullptr;
    auto fail = [&](const char* why) {
        if (failure == nullptr)
            failure = why;
    };
    auto good = [&](uint64_t blk) { return blk < dev && CheckInitialBad(static_cast<unsigned long>(blk), s); };
    auto listed_in = [&](uint64_t lo, uint64_t hi) { return SocketChecks::ListedIn(*this, s, lo, hi); };
    // Turns an exclusive end into the inclusive one that ListedIn is given, and returns 0 for an
    // empty range instead of passing bounds in reverse order.
    auto listed_below = [&](uint64_t lo, uint64_t end) { return end > lo ? listed_in(lo, end - 1) : 0; };
    // The blocks the TOC and the pairs are searched in end at their area's
    // End or at the next area's Start, whichever comes first: an End past
    // that Start (0xFFFFFFFF among them) would give them the next area's
    // blocks, onto which that area's own logical blocks are mapped.
    const uint64_t toc_end = std::min<uint64_t>(uint64_t{E(2)} + 1, S(3));
    const uint64_t pairs_end = std::min<uint64_t>(uint64_t{E(3)} + 1, S(4));

    // Identity.
    for (uint32_t b = 0; b < m_dwTotBankNum; ++b)
        for (uint64_t k = 0; k < bank_blocks; ++k)
            SetMap(s, m_dwBankStart[b] + k, m_dwBankPhyStart[b] + k);

    for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
        const uint64_t bank = m_dwBankStart[b], phys = m_dwBankPhyStart[b];
        // The reserve must hold the bank's bad blocks of areas 4 and 7.
        const uint32_t replaced = listed_in(phys + S(4), phys + E(4)) + listed_in(phys + S(7), phys + E(7));
        // Counts the same blocks that BuildContext enters through its two replace calls, so more
        // than kListEntries means that some bad blocks got no entry.
        const uint32_t listed = listed_below(phys + S(4), phys + S(5)) + listed_below(phys + S(7), dev);
        // End is inclusive, so one block of the reserve stays unclaimed: for S(6) = 4000 and E(6)
        // = 4019 there are 20 blocks, 19 replacements pass and 20 fail.
        if (int64_t{E(6)} - int64_t{S(6)} < int64_t{replaced} || listed > kListEntries)
            fail(kReserveShort);

        // The TOC's logical blocks on the area's good blocks in order (up to
        // its End, but never on area 3's blocks).
        uint64_t next = S(2);
        for (uint64_t j = 0; j < L(2); ++j) {
            // Example: with S(2) = 10, L(2) = 3 and block 11 bad, logical 10, 11 and 12 go to
            // physical 10, 12 and 13. When the good blocks run out, the remaining logical blocks
            // keep their identity mapping and the socket fails.
            while (next < toc_end && phys + next < dev && !good(phys + next))
                ++next;
            if (next >= toc_end || phys + next >= dev) {
                fail(kTocShort);
                break;
            }
            SetMap(s, bank + S(2) + j, phys + next);
            ++next;
        }
    }

    // Block pairs, bank 0: the area's logical blocks, two by two, on pairs of
    // good blocks of the area.
    uint64_t l = S(3);
    for (uint64_t m = S(3); l < uint64_t{S(3)} + L(3) && m + 1 < pairs_end && m + 1 < dev; m += 2) {
        // One bad block costs its whole pair. With S(3) = 20 and block 23 bad, logical 20 and 21
        // stay in place, while 22 and 23 move to 24 and 25.
        if (good(m) && good(m + 1)) {
            SetMap(s, l, m);
            SetMap(s, l + 1, m + 1);
            l += 2;
        }
    }
    if (l < uint64_t{S(3)} + L(3))
        fail(kPairsShort);

    std::bitset<kListEntries> given[kMaxBanks];
    for (uint32_t b = 0; b < m_dwTotBankNum; ++b)
        if (const char* why = MapReplaced(s, b, 4, given[b]))
            fail(why);

    // The context block: the first of area 5's first four blocks whose flag
    // is clear (the last bank's choice stands).
    for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
        uint8_t* cxt = m_pVFLCxt[s][b];
        for (uint32_t k = 0; k < kFlagBytes; ++k) {
            if (cxt[kCxtFlags + k] != 0)
                continue;
            // The index is stored one behind the block chosen, modulo 4: block 0 gives 3, block 1
            // gives 0 and block 2 gives 1.
            PutLe32(cxt + kCxtBlockIndex, (k + 3) % 4);
            SetMap(s, S(5), uint64_t{S(5)} + k);
            break;
        }
    }

    for (uint32_t b = 0; b < m_dwTotBankNum; ++b)
        if (const char* why = MapReplaced(s, b, 7, given[b]))
            fail(why);

    // Each bank's context page goes to a good block.
    for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
        // Checked last, once no later step can change the mapping. In banks above 0 the block
        // still has its identity mapping unless a replacement changed it.
        const uint64_t logical = uint64_t{m_dwBankStart[b]} + S(5);
        if (logical < dev && !good(m_pBlkMap[s][logical]))
            fail(kContextBad);
    }
    return failure;
}

void Self::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    // An exception leaves the output array untouched, so the caller must not use it.
    if (blk >= m_dev_blocks) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, _BBFileName, nullptr);
        return;
    }
    // The blank check passes over a socket's block that the map leaves on
    // one of the socket's bad blocks (of areas 1, 5 and 6, or of areas 4 and
    // 7 with no replacement listed): it keeps the factory's marks, which
    // the erase leaves alone, so it is never blank.
    const uint32_t* op = m_flash_prog_api_p->CurrentOpGet();
    const bool blank_check = op != nullptr && op[0] == AlgorithmTypes::BLANKCHECK;
    for (int s = 0; s < kMaxSockets; ++s) {
        phys[s] = m_pBlkMap[s] ? m_pBlkMap[s][blk] : kNoBlock;
        if (blank_check && phys[s] != kNoBlock && !CheckInitialBad(phys[s], s))
            phys[s] = kNoBlock;
    }
}

// ---------------------------------------------------------------------------
// Pages
// ---------------------------------------------------------------------------

void Self::BuildContextPage(int s, uint32_t b)
{
    // The page buffer belongs to the socket and not to the bank, so each build overwrites what was
    // there before.
    uint8_t* page = m_pPageBuf[s];
    const uint32_t main = MainBytes();
    std::memcpy(page, m_pVFLCxt[s][b], kCxtBytes);
    // The rest of the main area is 0x00 and not 0xFF, and that filler enters the sector parity.
    // CheckLayout has made sure that the length cannot go below zero. The spare is computed last,
    // from the finished main area.
    std::memset(page + kCxtBytes, 0x00, main - kCxtBytes);
    std::memset(page + main, 0xFF, m_page_sz_bytes - main);
    MakeSpareData(page, page + main, 1);
}

// Carries the area-5 flags of the bank in its first bytes, with 0xFF behind them. Its flag
// argument of 0 leaves spare byte 8 at 0xFF, which tells it apart from a context page.
void Self::BuildMarkerPage(int s, uint32_t b)
{
    uint8_t* page = m_pPageBuf[s];
    const uint32_t main = MainBytes();
    std::memset(page, 0xFF, m_page_sz_bytes);
    std::memcpy(page, m_pVFLCxt[s][b] + kCxtFlags, kFlagBytes);
    MakeSpareData(page, page + main, 0);
}

void Self::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                       ImagePageInfo& ipi)
{
    // The base class supplies the image page first. For a marker or context page its pointers are
    // then replaced, whatever the image holds there.
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
        const bool marker = blk == m_dwBankStart[b] && page == kMarkerPage;
        const bool context = !marker && blk == uint64_t{m_dwBankStart[b]} + S(5) && page == 0;
        if (!marker && !context)
            continue;
        for (int s = 0; s < kMaxSockets; ++s) {
            if (marker)
                BuildMarkerPage(s, b);
            else
                BuildContextPage(s, b);
            // The pointer refers to a buffer that the next marker or context page overwrites, so
            // the data has to be used before then.
            data_p[s] = m_pPageBuf[s];
        }
        mode = DATA_MODE_PER_SOCKET;
    }
    // A blank image page is passed on as null pointers. The comparison includes the spare, so a
    // page with 0xFF main data but a written spare is kept, and per-socket pages are not tested.
    if (mode == DATA_MODE_COMMON && data_p[0] && std::memcmp(data_p[0], m_pBlankPage, m_page_sz_bytes) == 0)
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = nullptr;
}
