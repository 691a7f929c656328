#include "bbm/schemes/partition_bbt/IceraHeaderScheme.h"

#include <algorithm>
#include <cstring>

#include "bbm/schemes/partition/SocketChecks.h"
#include "bbm/schemes/partition_bbt/PartitionBbtCodes.h"
#include "bbm/schemes/skip/ByteFields.h"
#include "frame/LM_Phapi.h"
#include "include/Kernel.h"

namespace {

const char* const kFSStartNames[IceraHeaderScheme::kFSPartitions] = {
    "ICERA: Filesystem Start Block",
    "ICERA: Filesystem 2nd Partition Start Block",
    "ICERA: Filesystem 3rd Partition Start Block",
    "ICERA: Filesystem 4th Partition Start Block",
    "ICERA: Filesystem 5th Partition Start Block",
};
const char* const kFSDataBlockNames[IceraHeaderScheme::kFSPartitions] = {
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
    "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
    "ICERA: Filesystem 5th Partition Blocks",
};

// Header page fields, device byte order.
constexpr uint32_t kChecksumAt = 0;
constexpr uint32_t kChecksummedFrom = 4;
constexpr uint32_t kChecksummedBytes = 56;
constexpr uint32_t kDeviceBlocksAt = 16;
constexpr uint32_t kCopyNumberAt = 20;
constexpr uint32_t kBootStartsAt = 24;
constexpr uint32_t kBootCopiesInHeader = 4;
constexpr uint32_t kBootEndAt = 56;

constexpr uint32_t kTablePage = 1;
constexpr uint32_t kNone = 0xFFFFFFFFu;

} // namespace

IceraHeaderScheme::IceraHeaderScheme(BB_SCHEME_CTOR_PARAMS, const Variant& variant)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_variant_p(&variant)
{
}

IceraHeaderScheme::~IceraHeaderScheme()
{
    kern::dbg_printf("%s: dtor\n", m_variant_p->name);
    auto release = [&](unsigned char*& p) {
        if (p)
            m_flash_prog_api_p->MemFree(p);
        p = nullptr;
    };
    for (int s = 0; s < kMaxSockets; ++s) {
        release(m_HeaderPage_p[s]);
        release(m_BBTablePage_p[s]);
        release(m_EccPage_p[s]);
    }
    release(m_SpareScratch_p);
    release(m_BadBlockInfo_p);
}

uint32_t IceraHeaderScheme::NumBlocksProgGet() { return SkipBlockCount(); }

uint32_t IceraHeaderScheme::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool IceraHeaderScheme::FSPartitionUsed(uint32_t k) const
{
    return k < kFSPartitions && m_dwFSPartStart[k] < SkipBlockCount() && m_dwFSPartDataBlocks[k] != 0;
}

int IceraHeaderScheme::FindFSPartition(uint32_t block) const
{
    for (uint32_t k = 0; k < kFSPartitions; ++k)
        if (FSPartitionUsed(k) && m_dwFSPartStart[k] <= block &&
            block < uint64_t{m_dwFSPartStart[k]} + m_dwFSPartDataBlocks[k])
            return static_cast<int>(k);
    return -1;
}

// ---------------------------------------------------------------------------
// Initialize
// ---------------------------------------------------------------------------

void IceraHeaderScheme::Initialize()
{
    const char* file = m_variant_p->file;
    kern::dbg_printf("%s::Initialize ()\n", m_variant_p->name);
    kern::dbg_printf("m_mainarea_sz_bytes = #%d, m_spare_sz_bytes = #%d, m_page_sz_bytes = #%d\n",
                     static_cast<int>(m_mainarea_sz_bytes), static_cast<int>(m_spare_sz_bytes),
                     static_cast<int>(m_page_sz_bytes));
    BadBlockMgr::Initialize();

    m_dwNumHeaderCpy = 4;
    m_dwBootCodeBlocks = 1;
    m_dwBootCodeCopies = 4;
    m_dwImageFSStartBlock = 16;
    m_dwMaxBBallowedWithinHeaderArea = 0;
    FlashProgAPI* host = m_flash_prog_api_p;
    host->SFValueGet("ICERA: Header Copies", &m_dwNumHeaderCpy);
    host->SFValueGet("ICERA: Boot Code Blocks", &m_dwBootCodeBlocks);
    host->SFValueGet("ICERA: Boot Code Copies", &m_dwBootCodeCopies);
    host->SFValueGet("ICERA: Filesystem Start Block", &m_dwImageFSStartBlock);
    host->SFValueGet("ICERA: Max BB in Header Area", &m_dwMaxBBallowedWithinHeaderArea);

    // Without a header copy H - 1 would wrap, and an empty read-back table
    // would pass for a complete one.
    if (m_dwNumHeaderCpy == 0) {
        host->ExceptionThrow(553, __LINE__, file, "ICERA: Header Copies must be at least 1");
        return;
    }
    if (m_dwMaxBBallowedWithinHeaderArea >= m_dwNumHeaderCpy - 1) {
        host->ExceptionThrow(553, __LINE__, file, "Too many BB allowed in header area!");
        return;
    }
    if (m_dwImageFSStartBlock > NumBlocksProgGet()) {
        RaiseF(553, __LINE__, file, "ICERA: Filesystem Start Block %u lies past the %u blocks of the programming range",
               m_dwImageFSStartBlock, NumBlocksProgGet());
        return;
    }

    FSPartitionsRead();

    const uint64_t boot_end = uint64_t{m_dwNumHeaderCpy} + uint64_t{m_dwBootCodeBlocks} * m_dwBootCodeCopies;
    if (m_dwImageFSStartBlock < boot_end) {
        host->ExceptionThrow(553, __LINE__, file, "Filesystem start block error");
        return;
    }
    m_dwMaxBBallowedWithinBootArea = static_cast<uint32_t>(m_dwImageFSStartBlock - boot_end);
    // The header names where all four boot code copies start (and 240 where
    // the fourth ends), whatever the copy count.
    const uint64_t four_copies_end =
        uint64_t{m_dwNumHeaderCpy} + uint64_t{kBootCopiesInHeader} * m_dwBootCodeBlocks;
    if (four_copies_end > m_dev_blocks) {
        RaiseF(553, __LINE__, file,
               "ICERA: Boot Code Blocks %u: four boot code copies after %u header copies run past the device's %u "
               "blocks",
               m_dwBootCodeBlocks, m_dwNumHeaderCpy, m_dev_blocks);
        return;
    }
    if (!PageGeometryCheck() || !BuffersAllocate())
        return;

    const uint32_t F = m_dwImageFSStartBlock;
    for (uint32_t b = F - m_dwMaxBBallowedWithinBootArea; b < F; ++b)
        host->SectorSelSet(1, b, 0);
    for (uint32_t b = F; b < NumBlocksProgGet(); ++b)
        if (FindFSPartition(b) < 0)
            host->SectorSelSet(1, b, 0);

    for (int s = 0; s < kMaxSockets; ++s)
        m_bad_blk_listed[s] = 0;

    m_dwRBAStartBlock = m_dev_blocks - m_blk_bad_max;
    m_dwRBABlocks = m_blk_bad_max;
    m_dwUBAStartBlock = 0;
    const uint64_t rba_end = uint64_t{m_dwRBAStartBlock} + m_dwRBABlocks;
    if (m_img_blocks > m_dev_blocks) {
        host->ExceptionThrow(553, __LINE__, file, "Image blks exceed device blks");
        return;
    }
    if (m_dwUBAStartBlock >= m_dev_blocks) {
        host->ExceptionThrow(553, __LINE__, file, "UBA area exceeds device size.");
        return;
    }
    if (rba_end > m_dev_blocks) {
        host->ExceptionThrow(553, __LINE__, file, "RBA area exceeds device size.");
        return;
    }
    if (m_dwRBAStartBlock <= m_dwUBAStartBlock && m_dwUBAStartBlock <= rba_end) {
        host->ExceptionThrow(553, __LINE__, file, "UBA start block is in RBA area.");
        return;
    }
    m_dwUBABlocks = m_dwRBAStartBlock > m_dwUBAStartBlock ? m_img_blocks - m_dwRBABlocks - m_dwUBAStartBlock
                                                          : m_img_blocks - m_dwUBAStartBlock;

    host->SectorSelCommit(0, 0, 0);

    if (m_BadBlockInfo_p == nullptr)
        m_BadBlockInfo_p = static_cast<unsigned char*>(host->MemAlloc(m_dev_blocks));
    if (m_BadBlockInfo_p == nullptr) {
        ExcErrorMsg(32, __LINE__, file, "assert failed: m_BadBlockInfo_p");
        return;
    }
    PrintSettings();
}

// Partition 1 starts at F; partition k + 1 only above partition k's start
// and below the end of the range, else it is not in use. Each partition's
// bad-block budget is the room up to the next partition that starts above
// it (the last one: the device's maximum).
void IceraHeaderScheme::FSPartitionsRead()
{
    FlashProgAPI* host = m_flash_prog_api_p;
    const uint32_t n = NumBlocksProgGet();
    for (uint32_t k = 0; k < kFSPartitions; ++k) {
        uint32_t start = k == 0 ? m_dwImageFSStartBlock : n;
        uint32_t value = 0;
        if (k > 0 && host->SFValueGet(kFSStartNames[k], &value) && m_dwFSPartStart[k - 1] < value && value < n)
            start = value;
        m_dwFSPartStart[k] = start;
        uint32_t blocks = n - start;
        if (host->SFValueGet(kFSDataBlockNames[k], &value) && value != 0 && value < blocks)
            blocks = value;
        m_dwFSPartDataBlocks[k] = blocks;
    }
    for (uint32_t k = 0; k < kFSPartitions; ++k) {
        m_dwFSPartBBMax[k] = static_cast<int32_t>(m_blk_bad_max);
        if (!FSPartitionUsed(k))
            continue;
        for (uint32_t j = 0; j < kFSPartitions; ++j) {
            if (!(m_dwFSPartStart[j] < n && m_dwFSPartStart[j] > m_dwFSPartStart[k]))
                continue;
            const int64_t room =
                int64_t{m_dwFSPartStart[j]} - (int64_t{m_dwFSPartStart[k]} + m_dwFSPartDataBlocks[k]);
            m_dwFSPartBBMax[k] = static_cast<int32_t>(room);
            if (room < 0) {
                kern::dbg_printf("ERROR, current FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = "
                                 "#%d\n",
                                 static_cast<int>(k), static_cast<int>(m_dwFSPartStart[k]),
                                 static_cast<int>(m_dwFSPartDataBlocks[k]), static_cast<int>(room));
                kern::dbg_printf("ERROR, next FS partition[#%d], start blok = #%d\n", static_cast<int>(j),
                                 static_cast<int>(m_dwFSPartStart[j]));
                m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_variant_p->file, "FS partition settings overlapped!");
                m_dwFSPartBBMax[k] = 0;
            }
            break;
        }
    }
}

// The pages must hold what is written into them: at least one fragment, the
// code field of every fragment, and a bit for every block in the main area.
bool IceraHeaderScheme::PageGeometryCheck()
{
    const char* file = m_variant_p->file;
    const uint32_t fragments = m_page_sz_bytes / kIceraFragmentBytes;
    if (fragments == 0) {
        RaiseF(553, __LINE__, file, "Pages of %u bytes are shorter than one %u-byte code fragment", m_page_sz_bytes,
               kIceraFragmentBytes);
        return false;
    }
    const uint64_t field_end = uint64_t{IceraCodeOffset(m_mainarea_sz_bytes, fragments - 1)} + (m_variant_p->bch4 ? 8 : 2);
    if (field_end > m_page_sz_bytes) {
        RaiseF(553, __LINE__, file, "The spare code of fragment %u ends at byte %llu, past the page of %u bytes",
               fragments - 1, static_cast<unsigned long long>(field_end), m_page_sz_bytes);
        return false;
    }
    if (uint64_t{m_dev_blocks} > uint64_t{m_mainarea_sz_bytes} * 8) {
        RaiseF(553, __LINE__, file, "The bad block bitmap of %u blocks does not fit a main area of %u bytes",
               m_dev_blocks, m_mainarea_sz_bytes);
        return false;
    }
    return true;
}

bool IceraHeaderScheme::BuffersAllocate()
{
    auto page = [&](unsigned char*& p, uint32_t bytes) {
        if (p == nullptr)
            p = static_cast<unsigned char*>(m_flash_prog_api_p->MemAlloc(bytes));
        return p != nullptr;
    };
    bool ok = true;
    for (int s = 0; s < kMaxSockets && ok; ++s)
        ok = page(m_HeaderPage_p[s], m_page_sz_bytes) && page(m_BBTablePage_p[s], m_page_sz_bytes) &&
             page(m_EccPage_p[s], m_page_sz_bytes);
    if (ok && m_variant_p->bch4)
        ok = page(m_SpareScratch_p, std::max<uint32_t>(m_spare_sz_bytes, 1));
    if (!ok)
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_variant_p->file,
                                           "Not enough host memory for the header copy pages");
    return ok;
}

void IceraHeaderScheme::PrintSettings()
{
    kern::dbg_printf("%s:\n", m_variant_p->name);
    kern::dbg_printf("m_dwNumHeaderCpy = #%d, m_dwMaxBBallowedWithinHeaderArea = #%d\n",
                     static_cast<int>(m_dwNumHeaderCpy), static_cast<int>(m_dwMaxBBallowedWithinHeaderArea));
    kern::dbg_printf("m_dwBootCodeBlocks = #%d, m_dwBootCodeCopies = #%d, m_dwImageFSStartBlock = #%d\n",
                     static_cast<int>(m_dwBootCodeBlocks), static_cast<int>(m_dwBootCodeCopies),
                     static_cast<int>(m_dwImageFSStartBlock));
    for (uint32_t k = 0; k < kFSPartitions; ++k)
        if (FSPartitionUsed(k))
            kern::dbg_printf("FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n",
                             static_cast<int>(k), static_cast<int>(m_dwFSPartStart[k]),
                             static_cast<int>(m_dwFSPartDataBlocks[k]), static_cast<int>(m_dwFSPartBBMax[k]));
}

// ---------------------------------------------------------------------------
// Translation
// ---------------------------------------------------------------------------

void IceraHeaderScheme::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    for (int s = 0; s < kMaxSockets; ++s)
        phys[s] = blk;
    if (blk < m_dwNumHeaderCpy)
        return;
    if (blk < m_dwImageFSStartBlock) {
        BadBlockMgr::BlockNumTranslate_Skip(blk, phys, m_dwNumHeaderCpy);
        return;
    }
    const int k = FindFSPartition(static_cast<uint32_t>(blk));
    BadBlockMgr::BlockNumTranslate_Skip(blk, phys, k < 0 ? m_dwImageFSStartBlock : m_dwFSPartStart[k]);
}

// ---------------------------------------------------------------------------
// The header copies' pages
// ---------------------------------------------------------------------------

void IceraHeaderScheme::ExchangeBytes(unsigned char* page)
{
    if (m_dev_word_size == 2)
        BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 16);
}

void IceraHeaderScheme::SpareCode(unsigned char* page)
{
    if (m_variant_p->bch4)
        Calculate4bitECC(page, m_page_sz_bytes, m_mainarea_sz_bytes);
    else
        IceraSpareCode(page, m_page_sz_bytes, m_mainarea_sz_bytes);
}

void IceraHeaderScheme::CodedPageBuild(int s, const unsigned char* page)
{
    unsigned char* coded = m_EccPage_p[s];
    std::memcpy(coded, page, m_page_sz_bytes);
    ExchangeBytes(coded);
    SpareCode(coded);
    ExchangeBytes(coded);
}

void IceraHeaderScheme::HeaderPagesBuild(unsigned long blk, const unsigned char* image)
{
    const uint32_t H = m_dwNumHeaderCpy;
    const uint32_t B = m_dwBootCodeBlocks;
    unsigned long starts[kBootCopiesInHeader][kMaxSockets] = {};
    for (uint32_t c = 0; c < kBootCopiesInHeader; ++c)
        BadBlockMgr::BlockNumTranslate_Skip(H + c * B, starts[c], H);
    unsigned long boot_end[kMaxSockets] = {};
    if (m_variant_p->bch4)
        BadBlockMgr::BlockNumTranslate_Skip(H + kBootCopiesInHeader * B - 1, boot_end, H);

    const bool fields = m_dev_word_size == 1 || m_dev_word_size == 2;
    for (int s = 0; s < kMaxSockets; ++s) {
        unsigned char* page = m_HeaderPage_p[s];
        std::memcpy(page, image, m_page_sz_bytes);
        if (!fields)
            continue;
        ExchangeBytes(page);
        PutLe32(page + kDeviceBlocksAt, m_dev_blocks);
        PutLe32(page + kCopyNumberAt, static_cast<uint32_t>(blk & 0xFF));
        for (uint32_t c = 0; c < kBootCopiesInHeader; ++c)
            PutLe32(page + kBootStartsAt + 4 * c, static_cast<uint32_t>(starts[c][s]));
        if (m_variant_p->bch4)
            PutLe32(page + kBootEndAt, static_cast<uint32_t>(boot_end[s]));
        PutLe32(page + kChecksumAt, CalculateChecksumI4(page + kChecksummedFrom, kChecksummedBytes));
        ExchangeBytes(page);
    }
}

void IceraHeaderScheme::BitmapPagesBuild()
{
    for (int s = 0; s < kMaxSockets; ++s) {
        unsigned char* page = m_BBTablePage_p[s];
        std::memset(page, 0x00, m_mainarea_sz_bytes);
        std::memset(page + m_mainarea_sz_bytes, 0xFF, m_page_sz_bytes - m_mainarea_sz_bytes);
        const BadBlkTable* list = m_bad_blk_list_p[s];
        for (uint32_t k = 0; list && k < m_bad_blk_listed[s]; ++k) {
            const uint32_t b = list[k].dwBlkNum;
            if (b / 8 < m_mainarea_sz_bytes)
                page[b / 8] |= static_cast<unsigned char>(1u << (b % 8));
        }
        ExchangeBytes(page);
    }
}

void IceraHeaderScheme::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                    ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    if (blk >= m_dwNumHeaderCpy)
        return;
    if (page <= kTablePage) {
        mode = DATA_MODE_PER_SOCKET;
        if (page == 0)
            HeaderPagesBuild(blk, data_p[0]);
        else
            BitmapPagesBuild();
        for (int s = 0; s < kMaxSockets; ++s) {
            CodedPageBuild(s, page == 0 ? m_HeaderPage_p[s] : m_BBTablePage_p[s]);
            data_p[s] = m_EccPage_p[s];
        }
    }
    // A bad header copy is left unwritten on its socket.
    if (m_dwMaxBBallowedWithinHeaderArea != 0) {
        for (int s = 0; s < kMaxSockets; ++s) {
            if (SocketChecks::ListedIn(*this, s, blk, blk) != 0) {
                mode = DATA_MODE_PER_SOCKET;
                data_p[s] = nullptr;
            }
        }
    }
}

int IceraHeaderScheme::BBMDisturbBlankCheck() { return m_dwMaxBBallowedWithinHeaderArea != 0; }

// ---------------------------------------------------------------------------
// The socket checks
// ---------------------------------------------------------------------------

bool IceraHeaderScheme::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool declined = false;
    for (int i = 0; i < kMaxSockets; ++i) {
        if (SocketChecks::TooManyListed(*this, i, declined))
            continue;
        // The defaults have told the host of this socket already.
        if (SocketChecks::FailedByDefaults(*this, i))
            continue;
        const int socket = static_cast<int>(SocketNumChange(i + 1));
        const uint64_t H = m_dwNumHeaderCpy;
        const uint64_t F = m_dwImageFSStartBlock;
        const uint32_t header = H > 0 ? SocketChecks::ListedIn(*this, i, 0, H - 1) : 0;
        const uint32_t boot = F > H ? SocketChecks::ListedIn(*this, i, H, F - 1) : 0;
        if (declined)
            continue;
        if (header > m_dwMaxBBallowedWithinHeaderArea) {
            declined |= SocketChecks::Reject(
                *this, i, "There are too many bad blocks(%d) within header copy area on DUT%d, only #%d BB allowed\n",
                static_cast<int>(header), socket, static_cast<int>(m_dwMaxBBallowedWithinHeaderArea));
            continue;
        }
        if (boot > m_dwMaxBBallowedWithinBootArea) {
            declined |= SocketChecks::Reject(
                *this, i,
                "There are too many bad blocks(%d) within boot code copy area on DUT%d, only #%d BB allowed\n",
                static_cast<int>(boot), socket, static_cast<int>(m_dwMaxBBallowedWithinBootArea));
            continue;
        }
        for (uint32_t k = 0; k < kFSPartitions && !declined; ++k) {
            if (!FSPartitionUsed(k))
                continue;
            const int64_t budget = m_dwFSPartBBMax[k];
            const uint64_t first = m_dwFSPartStart[k];
            const int64_t end = static_cast<int64_t>(first + m_dwFSPartDataBlocks[k]) + budget;
            const uint32_t count = end > static_cast<int64_t>(first)
                                       ? SocketChecks::ListedIn(*this, i, first, static_cast<uint64_t>(end) - 1)
                                       : 0;
            if (static_cast<int64_t>(count) > budget) {
                declined |= SocketChecks::Reject(*this, i,
                                                 "There are too many bad blocks(%d) within FS partition(%d) on DUT%d, "
                                                 "only #%d BB allowed\n",
                                                 static_cast<int>(count), static_cast<int>(k), socket,
                                                 static_cast<int>(budget));
                break;
            }
        }
    }
    return declined;
}

// ---------------------------------------------------------------------------
// The table-style scan
// ---------------------------------------------------------------------------

int IceraHeaderScheme::BB_QueryStyle() { return 2; }

int IceraHeaderScheme::BB_InitialHandleBBMark()
{
    m_dwLastTablePage = kNone;
    if (m_BadBlockInfo_p)
        std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    return 1;
}

int IceraHeaderScheme::BB_TableGetNumPages() { return static_cast<int>(m_dwNumHeaderCpy); }

int IceraHeaderScheme::BB_TableQueryPage(int i, int& page, int& blk)
{
    if (i < 0 || static_cast<uint32_t>(i) >= m_dwNumHeaderCpy)
        return 0;
    blk = i;
    page = static_cast<int>(kTablePage);
    return 1;
}

bool IceraHeaderScheme::SpareCodeChecks(unsigned char* page, int s, int i)
{
    const uint32_t main = m_mainarea_sz_bytes;
    bool ok = true;
    if (m_variant_p->bch4) {
        unsigned char* kept = m_SpareScratch_p;
        std::memcpy(kept, page + main, m_spare_sz_bytes);
        Calculate4bitECC(page, m_page_sz_bytes, main);
        ok = std::memcmp(kept, page + main, m_spare_sz_bytes) == 0;
        std::memcpy(page + main, kept, m_spare_sz_bytes);
    } else {
        const uint32_t fragments = m_page_sz_bytes / kIceraFragmentBytes;
        for (uint32_t f = 0; f < fragments && ok; ++f) {
            unsigned char* field = page + IceraCodeOffset(main, f);
            const uint32_t stored = GetLe16(field);
            field[0] = field[1] = 0;
            const uint32_t code = mphalnand_ECCCalculate(page + f * kIceraFragmentBytes, kIceraFragmentBytes);
            PutLe16(field, stored);
            if (code != stored) {
                kern::dbg_printf("%s::BB_TableAnalyzeResult pageindex = #%d\n", m_variant_p->name, i);
                kern::dbg_printf("dut#%d ecc mismatch while  fragment = 0x%X, ecclocation = #%d offset = #%d\n", s,
                                 f, static_cast<int>(IceraCodeOffset(main, f)),
                                 static_cast<int>(f * kIceraFragmentBytes));
                kern::dbg_printf("ecc = 0x%X, realecc = 0x%X\n", stored, code);
                ok = false;
            }
        }
    }
    if (!ok)
        m_flash_prog_api_p->EvtLogPost("BB_TableAnalyzeResult ECC mismatch!\n");
    return ok;
}

int IceraHeaderScheme::BB_TableAnalyzeResult(int i, unsigned short** data)
{
    if (i < 0 || static_cast<uint32_t>(i) >= m_dwNumHeaderCpy || data == nullptr || m_BadBlockInfo_p == nullptr)
        return 0;
    const unsigned active = ActiveSocketMask();
    const uint32_t words = m_mainarea_sz_words + m_spare_sz_words;
    for (int s = 0; s < kMaxSockets; ++s) {
        if (!(active & (1u << s)))
            continue;
        unsigned char* page = m_EccPage_p[s];
        if (data[s] == nullptr || page == nullptr)
            return 0;
        // Each bus word as the device delivered it: on a 16-bit bus bytes
        // 2w (bits 8-15) and 2w + 1, on an 8-bit bus the low byte.
        std::memset(page, 0xFF, m_page_sz_bytes);
        for (uint32_t w = 0; w < words; ++w) {
            const uint16_t cell = data[s][w];
            if (m_dev_word_size == 2) {
                if (2 * w + 1 >= m_page_sz_bytes)
                    break;
                page[2 * w] = static_cast<unsigned char>(cell >> 8);
                page[2 * w + 1] = static_cast<unsigned char>(cell);
            } else {
                if (w >= m_page_sz_bytes)
                    break;
                page[w] = static_cast<unsigned char>(cell);
            }
        }
        ExchangeBytes(page);
        if (!SpareCodeChecks(page, s, i))
            return 0;
        for (uint32_t j = 0; j < m_mainarea_sz_bytes && uint64_t{j} * 8 < m_dev_blocks; ++j)
            for (uint32_t k = 0; k < 8; ++k)
                if ((page[j] >> k) & 1u && 8 * j + k < m_dev_blocks)
                    m_BadBlockInfo_p[8 * j + k] |= static_cast<unsigned char>(1u << s);
    }
    m_dwLastTablePage = static_cast<uint32_t>(i);
    return 1;
}

int IceraHeaderScheme::BB_GetBadBlockInfo(unsigned char* info)
{
    if (info == nullptr || m_BadBlockInfo_p == nullptr || m_dwLastTablePage != m_dwNumHeaderCpy - 1)
        return 0;
    std::memcpy(info, m_BadBlockInfo_p, m_dev_blocks);
    return 1;
}
