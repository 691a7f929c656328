// "MTK File Trans format" (99): see BBMgr_MTK.h.
#include "bbm/schemes/mediatek/BBMgr_MTK.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/schemes/partition/PartitionMap.h"
#include "bbm/schemes/partition/PartitionTable.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "bbm/schemes/skip/ByteFields.h"
#include "bbm/schemes/skip/SocketBlockMaps.h"
#include "include/Kernel.h"

BB_SCHEME_REGISTER("MTK File Trans format", 99, "..\\BBMgr_MTK.cpp", BBMgr_MTK::Construct);

namespace {

constexpr uint32_t kPatternBase = 12; // the pattern page's value: the region's bad blocks + 12

void Swap16(uint8_t* p, uint32_t bytes)
{
    for (uint32_t k = 0; k + 1 < bytes; k += 2)
        std::swap(p[k], p[k + 1]);
}

} // namespace

BBMgr_MTK::BBMgr_MTK(BB_SCHEME_CTOR_PARAMS) : BBMgr_MTK(BB_SCHEME_CTOR_ARGS, _BBFileName) {}

BBMgr_MTK::BBMgr_MTK(BB_SCHEME_CTOR_PARAMS, const char* file) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_file(file)
{
    for (uint32_t n = 0; n < kPartitions; ++n) {
        m_dwPartitionStartBlock[n] = kNoBlock;
        m_dwPartitionSize[n] = m_dwPartitionCodeFlag[n] = m_dwPartitionMFlag[n] = 0;
    }
}

BBMgr_MTK::~BBMgr_MTK()
{
    kern::dbg_printf("BBMgr_MTK: dtor\n");
    FreeBuffers();
}

BadBlockMgr* BBMgr_MTK::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MTK>(params); }

void BBMgr_MTK::FreeBuffers()
{
    SocketBlockMaps::Release(*this, m_dwBlockMap);
    for (int s = 0; s < kMaxSockets; ++s) {
        delete[] m_PageBuf[s];
        m_PageBuf[s] = nullptr;
        delete[] m_BadBlksInRegion[s];
        m_BadBlksInRegion[s] = nullptr;
    }
}

uint32_t BBMgr_MTK::SwapEndian(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

MediaTekCodes::SparePage BBMgr_MTK::Spare() const
{
    return {m_mainarea_sz_words, m_spare_sz_words, m_dev_word_size, MediaTekCodes::Form::A, 0};
}

void BBMgr_MTK::SetSpareAreaValues(const uint8_t* data, uint8_t* spare, bool with_value, int value)
{
    MediaTekCodes::SetSpareAreaValues(Spare(), data, spare, with_value, value);
}

const char* BBMgr_MTK::PartTag(uint32_t i) const
{
    return i < kPartitions && m_dwPartitionMFlag[i] == 1 ? "ENFB" : nullptr;
}

uint32_t BBMgr_MTK::PartListValue(int s, uint64_t logical) const
{
    return logical < m_dev_blocks && m_dwBlockMap[s] ? m_dwBlockMap[s][logical] : kNoBlock;
}

// ---------------------------------------------------------------------------
// Initialize

void BBMgr_MTK::StartCheck(uint32_t i, unsigned short line)
{
    // A start on the device's end, or a partition running past it, would
    // run the maps past their m_dev_blocks entries.
    if (IsPartitionUsed(i) &&
        (Start(i) >= m_dev_blocks || uint64_t{Start(i)} + m_dwPartitionSize[i] > m_dev_blocks))
        m_flash_prog_api_p->ExceptionThrow(553, line, m_file, "Partition Address exceeds device size.");
}

void BBMgr_MTK::ReadFeatures()
{
    PartitionTable::Read(*this, "MTK", 1, kPartitions,
                         {{"Start", m_dwPartitionStartBlock, 284},
                          {"Size", m_dwPartitionSize, 285},
                          {"CodeFlag", m_dwPartitionCodeFlag, 286},
                          {"MFlag", m_dwPartitionMFlag, 287}},
                         284, m_file, [&](uint32_t k) { StartCheck(k, 290); });
}

void BBMgr_MTK::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    ReadFeatures();
    if (!MediaTekCodes::PlacingFits(Spare())) {
        RaiseF(553, __LINE__, m_file, "Page of %u + %u bytes too small for the spare codes", m_mainarea_sz_bytes,
               m_spare_sz_bytes);
        return;
    }

    // The FS partition: the first whose CodeFlag is 0.
    m_bHasFS = false;
    m_FS_Start = m_dev_blocks;
    m_region_num = m_logical_blk_num = 0;
    uint32_t fs = kPartitions;
    for (uint32_t n = 0; n < kPartitions && fs == kPartitions; ++n)
        if (m_dwPartitionCodeFlag[n] == 0)
            fs = n;
    if (fs < kPartitions) {
        m_Codepart_num = fs;
        if (IsPartitionUsed(fs)) {
            m_bHasFS = true;
            m_FS_Start = Start(fs);
            m_region_num = Size(fs) / MtkPatternRegions::kRegionBlocks;
            m_logical_blk_num = FsDataBlocks(fs);
            FsCheck();
        }
    } else {
        // Every partition whose start is given is a code partition.
        m_Codepart_num = 0;
        for (uint32_t n = 0; n < kPartitions; ++n)
            if (IsPartitionUsed(n))
                m_Codepart_num = n + 1;
    }

    PartitionMap::Allocate(*this, m_dwBlockMap, m_file);
    for (int s = 0; s < kMaxSockets; ++s) {
        std::fill_n(m_dwBlockMap[s], m_dev_blocks, kNoBlock);
        if (m_PageBuf[s] == nullptr)
            m_PageBuf[s] = new (std::nothrow) uint8_t[m_page_sz_bytes];
        delete[] m_BadBlksInRegion[s];
        m_BadBlksInRegion[s] = new (std::nothrow) uint32_t[std::max<uint32_t>(m_region_num, 1)]();
        if (m_PageBuf[s] == nullptr || m_BadBlksInRegion[s] == nullptr) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_file, "Not Enough Available Memory.");
            return;
        }
        std::memset(m_PageBuf[s], 0xFF, m_page_sz_bytes);
    }
    SelectionSet();
}

void BBMgr_MTK::FsCheck()
{
    const uint32_t fs = m_Codepart_num;
    // An FS partition without a region of 256 blocks, or with more data
    // blocks than its regions offer, would wrap the FS area's allowance; its
    // pattern blocks and table must lie among the blocks the scheme programs.
    if (m_region_num == 0) {
        RaiseF(553, __LINE__, m_file, "FS partition %u of %u blocks holds no region of 256 blocks", fs + 1, Size(fs));
        return;
    }
    if (uint64_t{m_logical_blk_num} > uint64_t{m_region_num} * MtkPatternRegions::kRegionDataBlocks) {
        RaiseF(553, __LINE__, m_file, "FS partition %u: %u data blocks, its %u regions hold at most %u", fs + 1,
               m_logical_blk_num, m_region_num, m_region_num * MtkPatternRegions::kRegionDataBlocks);
        return;
    }
    if (uint64_t{m_FS_Start} + m_logical_blk_num + m_region_num > NumBlocksProgGet()) {
        RaiseF(553, __LINE__, m_file, "FS partition %u: its pattern blocks pass the %u blocks programmed", fs + 1,
               NumBlocksProgGet());
        return;
    }
}

uint64_t BBMgr_MTK::CodeEnd() const
{
    uint64_t end = 0;
    for (uint32_t n = 0; n < m_Codepart_num; ++n)
        if (IsPartitionUsed(n))
            end = std::max<uint64_t>(end, uint64_t{Start(n)} + Size(n));
    return end;
}

void BBMgr_MTK::SelectionSet()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    const uint64_t dev = m_dev_blocks;
    for (uint32_t n = 0; n < m_Codepart_num; ++n)
        if (IsPartitionUsed(n))
            api->SectorSelSet(1, Start(n), 1);
    if (m_bHasFS) {
        const uint64_t pattern = uint64_t{m_FS_Start} + m_logical_blk_num;
        for (uint64_t b = pattern; b < pattern + m_region_num; ++b)
            api->SectorSelSet(1, static_cast<uint32_t>(b), 1);
        for (uint64_t b = CodeEnd(); b < m_FS_Start; ++b)
            api->SectorSelSet(1, static_cast<uint32_t>(b), 0);
        for (uint64_t b = pattern + m_region_num; b < dev; ++b)
            api->SectorSelSet(1, static_cast<uint32_t>(b), 0);
    }
    SelectMore();
    api->SectorSelCommit(0, 0, 0);
}

// ---------------------------------------------------------------------------
// Translation and the bad-block check

uint32_t BBMgr_MTK::NumBlocksProgGet() { return m_dev_blocks - m_blk_bad_max; }

void BBMgr_MTK::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    if (blk >= m_dev_blocks || m_dwBlockMap[0] == nullptr) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, m_file, nullptr);
        return;
    }
    for (int s = 0; s < kMaxSockets; ++s) {
        const uint32_t p = m_dwBlockMap[s][blk];
        phys[s] = p == kNoBlock ? m_dev_blocks - 1 : p;
    }
}

bool BBMgr_MTK::FailSocket(int s, const char* format, ...)
{
    if (m_failed & (1u << s))
        return false;
    m_failed |= 1u << s;
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    const bool refused = SocketChecks::Reject(*this, s, "%s", line);
    m_declined |= refused;
    return refused;
}

bool BBMgr_MTK::BadBlocksReadNotify()
{
    m_failed = 0;
    m_declined = false;
    if (BBMgr_Qualcomm::BadBlocksReadNotify())
        return true;
    const int64_t allowed = int64_t{m_region_num} * MtkPatternRegions::kRegionDataBlocks - m_logical_blk_num;
    for (int s = 0; s < kMaxSockets; ++s) {
        if (SocketChecks::FailedByDefaults(*this, s))
            m_failed |= 1u << s;
        const int skt = static_cast<int>(SocketNumChange(s + 1));
        // The defaults have reported a socket with too many bad blocks: the
        // line only.
        if (m_bad_blk_found[s] > m_blk_bad_max) {
            PostF("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                  static_cast<int>(m_bad_blk_found[s]), skt, static_cast<int>(m_blk_bad_max));
            continue;
        }
        if (!m_bHasFS || (m_failed & (1u << s)))
            continue;
        // Up to and including the block after the regions.
        const uint32_t in_fs = SocketChecks::ListedIn(
            *this, s, m_FS_Start, uint64_t{m_FS_Start} + uint64_t{MtkPatternRegions::kRegionBlocks} * m_region_num);
        if (int64_t{in_fs} > allowed)
            FailSocket(s, "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                       static_cast<int>(in_fs), skt, static_cast<int>(allowed));
    }
    if (m_declined)
        return true;
    return MapBlocks();
}

void BBMgr_MTK::Place(int s, uint64_t logical, uint64_t phys)
{
    if (logical < m_dev_blocks)
        m_dwBlockMap[s][logical] = phys < m_dev_blocks ? static_cast<uint32_t>(phys) : kNoBlock;
}

bool BBMgr_MTK::MapCode(int s, const MtkPatternRegions::Skipper& skip)
{
    for (uint64_t l = 0; l < m_FS_Start && l < m_dev_blocks; ++l)
        Place(s, l, skip.Skip(l));
    return true;
}

uint32_t BBMgr_MTK::FsTableWord(uint32_t k)
{
    // The table follows the pattern blocks; its words are little-endian.
    const uint64_t at = uint64_t{m_page_sz_bytes} * m_pages_per_blk *
                            (uint64_t{m_FS_Start} + m_logical_blk_num + m_region_num) +
                        4ull * k;
    uint8_t b[4];
    if (m_flash_prog_api_p->ImageBufGet(at, b, 4) != 4) {
        RaiseF(553, __LINE__, m_file, "Image Error: FS table entry %u at image offset %llu not delivered", k,
               static_cast<unsigned long long>(at));
        return 0;
    }
    if (m_dev_word_size == 2) {
        std::swap(b[0], b[1]);
        std::swap(b[2], b[3]);
    }
    return SwapEndian(GetBe32(b));
}

bool BBMgr_MTK::MapFs(int s, const MtkPatternRegions::Skipper& skip)
{
    const int skt = static_cast<int>(SocketNumChange(s + 1));
    // The code area's programmed blocks must lie below the FS.
    uint64_t code_top = 0;
    bool any = false;
    for (uint32_t l = 0; l < m_FS_Start && l < m_dev_blocks; ++l) {
        if (!m_flash_prog_api_p->SectorSelGet(1, l))
            continue;
        const uint32_t p = m_dwBlockMap[s][l];
        if (p != kNoBlock) {
            code_top = std::max<uint64_t>(code_top, p);
            any = true;
        }
    }
    if (any && code_top >= m_FS_Start) {
        FailSocket(s, "FS Image start after %d, on DUT%d, currently %d \n", static_cast<int>(m_FS_Start), skt,
                   static_cast<int>(code_top));
        return false;
    }
    MtkPatternRegions::FsArea area;
    area.region_start = m_FS_Start;
    area.regions = m_region_num;
    area.logical_start = m_FS_Start;
    area.data_blocks = m_logical_blk_num;
    area.pattern_start = uint64_t{m_FS_Start} + m_logical_blk_num;
    const bool fits = MtkPatternRegions::Walk(
        skip, area, [&](uint32_t k) { return FsTableWord(k); },
        [&](uint64_t logical, uint64_t phys) { Place(s, logical, phys); }, m_BadBlksInRegion[s]);
    if (!fits) {
        const int64_t allowed = int64_t{m_region_num} * MtkPatternRegions::kRegionDataBlocks - m_logical_blk_num;
        FailSocket(s, "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                   static_cast<int>(SocketChecks::ListedIn(*this, s, m_FS_Start,
                                                           uint64_t{m_FS_Start} +
                                                               uint64_t{MtkPatternRegions::kRegionBlocks} *
                                                                   m_region_num)),
                   skt, static_cast<int>(allowed));
        return false;
    }
    return true;
}

bool BBMgr_MTK::MapBlocks()
{
    for (int s = 0; s < kMaxSockets; ++s) {
        std::fill_n(m_dwBlockMap[s], m_dev_blocks, kNoBlock);
        if (m_failed & (1u << s))
            continue;
        std::vector<uint8_t> bad(m_dev_blocks, 0);
        for (uint32_t k = 0; k < m_bad_blk_listed[s]; ++k)
            if (m_bad_blk_list_p[s][k].dwBlkNum < m_dev_blocks)
                bad[m_bad_blk_list_p[s][k].dwBlkNum] = 1;
        const MtkPatternRegions::Skipper skip(bad);
        if (!MapCode(s, skip))
            continue;
        if (m_bHasFS)
            MapFs(s, skip);
    }
    if (m_declined)
        return true;
    return CollisionCheck();
}

bool BBMgr_MTK::CollisionCheck()
{
    // Every selected block needs a block of its own on each socket.
    FlashProgAPI* api = m_flash_prog_api_p;
    std::vector<uint32_t> selected;
    for (uint32_t l = 0; l < std::min(NumBlocksProgGet(), m_dev_blocks); ++l)
        if (api->SectorSelGet(1, l))
            selected.push_back(l);
    for (int s = 0; s < kMaxSockets; ++s) {
        if (m_failed & (1u << s))
            continue;
        const MtkPatternRegions::Clash c = MtkPatternRegions::FindClash(m_dwBlockMap[s], selected, m_dev_blocks);
        if (!c.found)
            continue;
        const int skt = static_cast<int>(SocketNumChange(s + 1));
        if (c.unmapped) {
            FailSocket(s, "Logical block %d has no physical block on DUT%d \n", static_cast<int>(c.logical), skt);
            continue;
        }
        uint32_t part = 0;
        for (uint32_t n = 0; n < kPartitions; ++n)
            if (IsPartitionUsed(n) && Start(n) <= c.owner)
                part = n;
        FailSocket(s, "Not enough blocks in partition %d on DUT%d \n", static_cast<int>(part + 1), skt);
    }
    return m_declined;
}

// ---------------------------------------------------------------------------
// Pages

uint8_t* BBMgr_MTK::PageStart(int s, const uint8_t* image)
{
    uint8_t* page = m_PageBuf[s];
    std::memcpy(page, image, m_page_sz_bytes);
    if (m_dev_word_size == 2)
        Swap16(page, m_page_sz_bytes);
    return page;
}

void BBMgr_MTK::PageFinish(int s)
{
    if (m_dev_word_size == 2)
        Swap16(m_PageBuf[s], m_page_sz_bytes);
}

void BBMgr_MTK::Ecc(int s)
{
    SetSpareAreaValues(m_PageBuf[s], m_PageBuf[s] + m_mainarea_sz_bytes, false, 0);
}

void BBMgr_MTK::PatternEcc(int s, uint32_t v)
{
    SetSpareAreaValues(m_PageBuf[s], m_PageBuf[s] + m_mainarea_sz_bytes, true, static_cast<int>(v));
}

void BBMgr_MTK::MakeInfoPage(int s)
{
    // Entry j: logical block j while it lies in partition 1.
    uint32_t entries[6];
    for (uint32_t j = 1; j <= 6; ++j)
        entries[j - 1] = j < Size(0) ? m_dwBlockMap[s][j] : 0;
    MtkListPages::InfoRecords(m_PageBuf[s], entries);
    Ecc(s);
}

void BBMgr_MTK::MakePatternPage(int s, uint32_t region)
{
    const uint32_t v = m_BadBlksInRegion[s][region] + kPatternBase;
    MtkListPages::PatternValue(m_PageBuf[s], v);
    PatternEcc(s, v);
}

void BBMgr_MTK::MakeListPage(int s)
{
    MtkListPages::ListLayout layout;
    layout.first = 1;
    layout.bound = m_Codepart_num;
    layout.count = int64_t{m_Codepart_num} - 1;
    layout.count_bytes = 2;
    MtkListPages::List(m_PageBuf[s], *this, s, layout);
    Ecc(s);
}

void BBMgr_MTK::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                            ImagePageInfo& ipi)
{
    BBMgr_Qualcomm::PageDataGet(blk, page, mode, data_p, ipi);
    mode = DATA_MODE_COMMON;
    const uint8_t* image = data_p[0];
    if (image == nullptr || m_PageBuf[0] == nullptr)
        return;
    // Each socket's page from a copy of the image page; false: the image's
    // page stays.
    auto generate = [&](auto&& make) {
        bool built = true;
        for (int s = 0; s < kMaxSockets && built; ++s) {
            PageStart(s, image);
            built = make(s);
            PageFinish(s);
        }
        if (!built)
            return false;
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = m_PageBuf[s];
        return true;
    };

    if (blk == 0 && page == 0) {
        generate([&](int s) { MakeInfoPage(s); return true; });
        return;
    }
    if (m_bHasFS && blk >= m_FS_Start) {
        const uint64_t pattern = uint64_t{m_FS_Start} + m_logical_blk_num;
        if (page == 0 && blk >= pattern && blk < pattern + m_region_num)
            generate([&](int s) { MakePatternPage(s, static_cast<uint32_t>(blk - pattern)); return true; });
        return;
    }
    if (IsPartitionUsed(1) && blk == Start(1)) {
        switch (ListSetPage(static_cast<uint32_t>(page))) {
        case ListSet::Header:
            generate([&](int s) { MtkListPages::ListHeader(m_PageBuf[s]); return true; });
            return;
        case ListSet::Space:
            generate([&](int s) { MakeSpacePage(s); return true; });
            return;
        case ListSet::List:
            generate([&](int s) { MakeListPage(s); return true; });
            return;
        case ListSet::None:
            break;
        }
    }
    for (uint32_t n = 0; n < m_Codepart_num; ++n) {
        if (!IsPartitionUsed(n) || Start(n) != blk || ListFlag(n) != 1 || m_dwPartitionCodeFlag[n] != 1)
            continue;
        generate([&](int s) {
            if (!MtkListPages::BlockList(m_PageBuf[s], *this, s, n, m_mainarea_sz_words / 4,
                                         static_cast<uint32_t>(page)))
                return false;
            Ecc(s);
            return true;
        });
        return;
    }
}
