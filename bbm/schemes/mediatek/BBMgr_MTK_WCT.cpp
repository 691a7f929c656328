// "MTK WCT/SE2/CS5 Style" (178): features, set-up, translation, the
// bad-block check and the page dispatch. See BBMgr_MTK_WCT.h.
#include "bbm/schemes/mediatek/BBMgr_MTK_WCT.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/schemes/mediatek/MtkPatternRegions.h"
#include "bbm/schemes/partition/PartitionMap.h"
#include "bbm/schemes/partition/PartitionTable.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "bbm/schemes/skip/SocketBlockMaps.h"
#include "include/Kernel.h"

BB_SCHEME_REGISTER("MTK WCT/SE2/CS5 Style", 178, "..\\BBMgr_MTK_WCT.cpp", BBMgr_MTK_WCT::Construct);

BBMgr_MTK_WCT::BBMgr_MTK_WCT(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_MTK_WCT(BB_SCHEME_CTOR_ARGS, _BBFileName, ErrorLines{457, 481, 650})
{
}

BBMgr_MTK_WCT::BBMgr_MTK_WCT(BB_SCHEME_CTOR_PARAMS, const char* file, ErrorLines lines)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_file(file), m_lines(lines)
{
    for (uint32_t n = 0; n < kPartitions; ++n) {
        m_dwPartitionStartBlock[n] = kNoBlock;
        m_dwPartitionSize[n] = m_dwPartitionAttribute[n] = m_dwPartitionMaxblocks[n] = 0;
    }
    std::memset(m_ExHeaderData, 0, sizeof m_ExHeaderData);
}

BBMgr_MTK_WCT::~BBMgr_MTK_WCT()
{
    kern::dbg_printf("BBMgr_MTK_WCT: dtor\n");
    FreeBuffers();
}

BadBlockMgr* BBMgr_MTK_WCT::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MTK_WCT>(params); }

void BBMgr_MTK_WCT::FreeBuffers()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    SocketBlockMaps::Release(*this, m_dwBlockMap);
    SocketBlockMaps::Release(*this, m_dwRemapIdx);
    for (int s = 0; s < kMaxSockets; ++s) {
        delete[] m_PageBuf[s];
        m_PageBuf[s] = nullptr;
        if (m_BadBlksInRegion[s])
            api->MemFree(m_BadBlksInRegion[s]);
        m_BadBlksInRegion[s] = nullptr;
        if (m_FsRemapRecords[s])
            api->MemFree(m_FsRemapRecords[s]);
        m_FsRemapRecords[s] = nullptr;
    }
    delete[] m_pattern_data;
    m_pattern_data = nullptr;
    if (m_logical_remap_blk)
        api->MemFree(m_logical_remap_blk);
    m_logical_remap_blk = nullptr;
}

MediaTekCodes::SparePage BBMgr_MTK_WCT::Spare() const
{
    return {m_mainarea_sz_words, m_spare_sz_words, m_dev_word_size, MediaTekCodes::Form::B, m_FMDVersion};
}

void BBMgr_MTK_WCT::SetSpareAreaValues(const uint8_t* data, uint8_t* spare, bool with_value, int value)
{
    MediaTekCodes::SetSpareAreaValues(Spare(), data, spare, with_value, value);
}

void BBMgr_MTK_WCT::SetSpareAreaValues_Ver2(const uint8_t* data, uint8_t* spare, bool with_fdm_ecc, int)
{
    MediaTekCodes::SetSpareAreaValues_Ver2(Spare(), data, spare, with_fdm_ecc);
}

// ---------------------------------------------------------------------------
// Initialize

void BBMgr_MTK_WCT::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    FeaturesRead();
    PartitionsRead();
    BuffersAllocate();
    ImageDataRead();
    SelectionSet();
}

void BBMgr_MTK_WCT::FeaturesRead()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    // Features the host does not have: FMD 4, ECC version 0, no FS, no
    // extended header, every partition unused.
    m_FMDVersion = m_ECCVersion = m_Feature = m_MapTableOffset = 0;
    m_ex_header0 = m_ex_header1 = 0;
    m_ex_addr = 0;
    m_FS_Start_L = m_dev_blocks;
    m_FS_Start_P = m_FS_Phy_Blocks = m_logical_blk_num = 0;
    m_region_num = 0;
    m_bHasFS = false;
    api->SFValueGet("FMD Version", &m_FMDVersion);
    api->SFValueGet("ECC Version", &m_ECCVersion);
    api->SFValueGet("Feature set", &m_Feature);
    // Without a format bit neither builder maps the code area: every block
    // would go to the device's last block.
    if (F() == 0) {
        RaiseF(553, __LINE__, m_file, "Feature set 0x%X selects no format (bits 0-1 must be 1, 2 or 3)", m_Feature);
        return;
    }
    api->SFValueGet("Map Table Offset", &m_MapTableOffset);
    if (F() == 1) {
        uint32_t blocks = 0;
        api->SFValueGet("Ex-Header Block", &blocks);
        m_ex_header0 = static_cast<uint16_t>(blocks);
        m_ex_header1 = static_cast<uint16_t>(blocks >> 16);
        api->SFValueGet("Ex-Header Addr", &m_ex_addr);
    } else {
        uint32_t start = kNoBlock;
        api->SFValueGet("FielSystem Start Block", &start);
        if (start != kNoBlock) {
            m_bHasFS = true;
            m_FS_Start_L = start;
            api->SFValueGet("FielSystem Start Physical Block", &m_FS_Start_P);
            api->SFValueGet("FileSystem Physical number of Blocks", &m_FS_Phy_Blocks);
        }
    }
    m_max_partitions = 0;
    if (!api->SFValueGet("Max Partitions", &m_max_partitions) || m_max_partitions == 0) {
        api->ExceptionThrow(553, m_lines.no_partitions, m_file, "Image Error: Number of Partitions set to 0.");
        return;
    }
}

void BBMgr_MTK_WCT::PartitionsRead()
{
    for (uint32_t n = 0; n < kPartitions; ++n) {
        m_dwPartitionStartBlock[n] = kNoBlock;
        m_dwPartitionSize[n] = m_dwPartitionAttribute[n] = m_dwPartitionMaxblocks[n] = 0;
    }
    // A start on the device's end, or a partition running past it, would
    // send the maps and the block lists past their m_dev_blocks entries.
    PartitionTable::ReadOptional(*this, "MTK", 0, m_max_partitions,
                                 {{"Start", m_dwPartitionStartBlock},
                                  {"Size", m_dwPartitionSize},
                                  {"Attribute", m_dwPartitionAttribute},
                                  {"Max Blks", m_dwPartitionMaxblocks}},
                                 __LINE__, m_file, [&](uint32_t n) {
                                     const bool outside = Start(n) >= m_dev_blocks ||
                                                          uint64_t{Start(n)} + Size(n) > m_dev_blocks;
                                     if (Used(n) && outside)
                                         m_flash_prog_api_p->ExceptionThrow(553, m_lines.address, m_file,
                                                                            "Partition Address exceeds device size.");
                                 });
    m_num_code_partitions = m_max_partitions;
    if (F() == 1) {
        for (uint32_t n = 0; n < m_max_partitions; ++n) {
            if (Attr(n, kAttrFirstFs)) {
                m_num_code_partitions = n;
                m_bHasFS = true;
                break;
            }
        }
    }
    m_num_fs_partitions = m_max_partitions - m_num_code_partitions;

    if (!MediaTekCodes::PlacingFits(Spare())) {
        RaiseF(553, __LINE__, m_file, "Page of %u + %u bytes too small for the spare codes", m_mainarea_sz_bytes,
               m_spare_sz_bytes);
        return;
    }
    if (F() != 1 && m_bHasFS) {
        if (m_FS_Start_L >= m_dev_blocks || uint64_t{m_FS_Start_P} + m_FS_Phy_Blocks > m_dev_blocks) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_file, "FileSystem area exceeds device size.");
            return;
        }
        m_region_num = static_cast<uint16_t>(m_FS_Phy_Blocks / 256);
    }
    if (F() == 1 && uint64_t{m_ex_addr} + kExHeaderBytes > uint64_t{m_mainarea_sz_bytes} * m_pages_per_blk) {
        RaiseF(553, __LINE__, m_file, "Ex-Header Addr %u: the 128-byte header does not fit in a block", m_ex_addr);
        return;
    }
}

void BBMgr_MTK_WCT::BuffersAllocate()
{
    PartitionMap::Allocate(*this, m_dwBlockMap, m_file);
    for (int s = 0; s < kMaxSockets; ++s) {
        std::fill_n(m_dwBlockMap[s], m_dev_blocks, kNoBlock);
        if (m_PageBuf[s] == nullptr)
            m_PageBuf[s] = new (std::nothrow) uint8_t[m_page_sz_bytes];
        if (m_PageBuf[s] == nullptr) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_file, "Not Enough Available Memory.");
            return;
        }
        std::memset(m_PageBuf[s], 0xFF, m_page_sz_bytes);
    }
    if (Fmd5()) {
        PartitionMap::Allocate(*this, m_dwRemapIdx, m_file);
        for (uint32_t* map : m_dwRemapIdx)
            std::fill_n(map, m_dev_blocks, kNoBlock);
    }
}

void BBMgr_MTK_WCT::ImageDataRead()
{
    if (F() != 1 && m_bHasFS)
        m_logical_blk_num = ImageWord(m_MapTableOffset);
    // The pattern page is the page of image bytes that ends at the map
    // table; only the FS of FMD 4 uses it.
    if (!Fmd5() && m_bHasFS && F() != 1) {
        if (m_MapTableOffset < m_page_sz_bytes) {
            RaiseF(553, __LINE__, m_file, "Map Table Offset %u is below one page: no pattern page before it",
                   m_MapTableOffset);
            return;
        }
        if (m_pattern_data == nullptr)
            m_pattern_data = new (std::nothrow) uint8_t[m_page_sz_bytes];
        if (m_pattern_data == nullptr) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_file, "Not Enough Available Memory.");
            return;
        }
        ImageRead(uint64_t{m_MapTableOffset} - m_page_sz_bytes, m_pattern_data, m_page_sz_bytes, "pattern page");
    }
}

void BBMgr_MTK_WCT::SelectionSet()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    const uint32_t dev = m_dev_blocks;
    auto set = [&](uint64_t from, uint64_t to, int value) {
        for (uint64_t b = from; b < to && b < dev; ++b)
            api->SectorSelSet(1, static_cast<uint32_t>(b), value);
    };
    const bool commit_each = CommitsEachSelection();
    set(0, Start(0), 0);
    if (commit_each)
        api->SectorSelCommit(0, 0, 0);

    if (m_bHasFS) {
        if (Fmd5()) {
            if (F() == 1)
                m_FS_Start_L = Start(m_num_code_partitions);
            MakeFSData();
        } else if (F() != 1) {
            const uint64_t first = uint64_t{m_FS_Start_L} + m_logical_blk_num;
            if (first + m_region_num > dev) {
                api->ExceptionThrow(553, __LINE__, m_file, "FS pattern blocks exceed device size.");
                return;
            }
            set(first, first + m_region_num, 1);
            if (commit_each)
                api->SectorSelCommit(0, 0, 0);
            set(first + m_region_num, dev, 0);
            if (commit_each)
                api->SectorSelCommit(0, 0, 0);
        }
        for (int s = 0; s < kMaxSockets; ++s) {
            if (Fmd5()) {
                const uint32_t bytes = std::max<uint32_t>(m_blk_bad_max, 1) * kRemapRecordBytes;
                if (m_FsRemapRecords[s] == nullptr)
                    m_FsRemapRecords[s] = static_cast<uint8_t*>(api->MemAlloc(bytes));
                if (m_FsRemapRecords[s] == nullptr) {
                    api->ExceptionThrow(553, __LINE__, m_file, "No enough memory for the FS remap records");
                    return;
                }
                std::memset(m_FsRemapRecords[s], 0xFF, bytes);
            } else {
                if (m_BadBlksInRegion[s])
                    api->MemFree(m_BadBlksInRegion[s]);
                m_BadBlksInRegion[s] =
                    static_cast<uint32_t*>(api->MemAlloc(4 * std::max<uint32_t>(m_region_num, 1)));
                if (m_BadBlksInRegion[s] == nullptr) {
                    api->ExceptionThrow(553, __LINE__, m_file, "No enough memory for the FS region counts");
                    return;
                }
                std::fill_n(m_BadBlksInRegion[s], std::max<uint32_t>(m_region_num, 1), 0u);
            }
        }
    }

    const uint32_t code = m_num_code_partitions;
    for (uint32_t k = 0; k < code; ++k) {
        if (!Used(k))
            continue;
        api->SectorSelSet(1, Start(k), 1);
        const uint64_t next = k + 1 < code ? Start(k + 1) : m_FS_Start_L;
        set(uint64_t{Start(k)} + Size(k), next, 0);
        api->SectorSelCommit(0, 0, 0);
    }
    if (!commit_each)
        api->SectorSelCommit(0, 0, 0);

    if (F() == 1) {
        std::memset(m_ExHeaderData, 0, sizeof m_ExHeaderData);
        CodePartitionsCheck();
    }
}

void BBMgr_MTK_WCT::CodePartitionsCheck()
{
    for (uint32_t k = 0; k + 1 < m_num_code_partitions; ++k) {
        if (Attr(k, kAttrUImage)) {
            m_flash_prog_api_p->ExceptionThrow(553, m_lines.u_image, m_file, "U-Image is not the last code image");
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Translation and the bad-block check

uint32_t BBMgr_MTK_WCT::NumBlocksProgGet() { return m_dev_blocks - m_blk_bad_max; }

void BBMgr_MTK_WCT::BlockNumTranslate(unsigned long blk, unsigned long* phys)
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

bool BBMgr_MTK_WCT::FailSocket(int s, const char* format, ...)
{
    if (Failed(s))
        return false;
    m_failed |= 1u << s;
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return SocketChecks::Reject(*this, s, "%s", line);
}

std::vector<uint8_t> BBMgr_MTK_WCT::BadTable(int s) const
{
    std::vector<uint8_t> bad(m_dev_blocks, 0);
    for (uint32_t k = 0; k < m_bad_blk_listed[s]; ++k)
        if (m_bad_blk_list_p[s][k].dwBlkNum < m_dev_blocks)
            bad[m_bad_blk_list_p[s][k].dwBlkNum] = 1;
    return bad;
}

uint32_t BBMgr_MTK_WCT::FsAreaBad(int s) const
{
    if (m_FS_Phy_Blocks == 0)
        return 0;
    return SocketChecks::ListedIn(*this, s, m_FS_Start_P, uint64_t{m_FS_Start_P} + m_FS_Phy_Blocks - 1);
}

int64_t BBMgr_MTK_WCT::FsAreaAllowed() const { return int64_t{m_region_num} * 244 - int64_t{m_logical_blk_num}; }

bool BBMgr_MTK_WCT::FsAreaFail(int s)
{
    return FailSocket(s, "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                      static_cast<int>(FsAreaBad(s)), static_cast<int>(SocketNumChange(s + 1)),
                      static_cast<int>(FsAreaAllowed()));
}

bool BBMgr_MTK_WCT::BadBlocksReadNotify()
{
    m_failed = 0;
    if (BBMgr_Qualcomm::BadBlocksReadNotify())
        return true;
    bool declined = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        if (SocketChecks::FailedByDefaults(*this, s))
            m_failed |= 1u << s;
        // The defaults have failed and cut the list of a socket with too
        // many bad blocks: the line only.
        if (m_bad_blk_found[s] > m_blk_bad_max) {
            PostF("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                  static_cast<int>(m_bad_blk_found[s]), static_cast<int>(SocketNumChange(s + 1)),
                  static_cast<int>(m_blk_bad_max));
            continue;
        }
        if (F() != 1 && m_bHasFS && !Failed(s) && int64_t{FsAreaBad(s)} > FsAreaAllowed())
            declined |= FsAreaFail(s);
    }
    if (declined)
        return true;
    bool result = Fmd5() ? FMD5MapBlocks() : FMD4MapBlocks();
    if (!result)
        result = CollisionCheck();
    if (!result && F() == 1)
        for (int s = 0; s < kMaxSockets; ++s)
            MakeExHeaderPage(s);
    return result;
}

bool BBMgr_MTK_WCT::CollisionCheck()
{
    // Every selected block needs a block of its own on each socket: an
    // unmapped one would go to the device's last block, with every other
    // one, and two on one block would overwrite each other.
    FlashProgAPI* api = m_flash_prog_api_p;
    const uint32_t blocks = std::min(NumBlocksProgGet(), m_dev_blocks);
    std::vector<uint32_t> selected;
    for (uint32_t l = 0; l < blocks; ++l)
        if (api->SectorSelGet(1, l))
            selected.push_back(l);
    bool declined = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        if (Failed(s))
            continue;
        const MtkPatternRegions::Clash c = MtkPatternRegions::FindClash(m_dwBlockMap[s], selected, m_dev_blocks);
        if (!c.found)
            continue;
        const int skt = static_cast<int>(SocketNumChange(s + 1));
        if (c.unmapped) {
            declined |= FailSocket(s, "Logical block %d has no physical block on DUT%d \n", static_cast<int>(c.logical),
                                   skt);
            continue;
        }
        // The lower block's partition ran onto the other's blocks.
        uint32_t part = 0;
        for (uint32_t n = 0; n < m_max_partitions; ++n)
            if (Used(n) && Start(n) <= c.owner)
                part = n;
        declined |= FailSocket(s, "Not enough blocks in partition %d on DUT%d \n", static_cast<int>(part), skt);
    }
    return declined;
}

// ---------------------------------------------------------------------------
// Page dispatch

bool BBMgr_MTK_WCT::HasBlockListPages(uint32_t n) const { return Attr(n, kAttrBlockList); }

void BBMgr_MTK_WCT::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                ImagePageInfo& ipi)
{
    BBMgr_Qualcomm::PageDataGet(blk, page, mode, data_p, ipi);
    mode = DATA_MODE_COMMON;
    const uint8_t* image = data_p[0];
    if (image == nullptr || m_PageBuf[0] == nullptr)
        return;
    const uint32_t f = F();
    const uint32_t code = m_num_code_partitions;
    const uint32_t main = m_mainarea_sz_bytes;
    // The code partition n >= from whose first block blk is.
    auto first_block_of = [&](uint32_t from) -> uint32_t {
        for (uint32_t n = from; n < code; ++n)
            if (Used(n) && Start(n) == blk)
                return n;
        return kPartitions;
    };
    // Each generator builds socket s's page; false: the image's page stays.
    auto generate = [&](auto&& make) {
        bool built = true;
        for (int s = 0; s < kMaxSockets && built; ++s) {
            PageStart(s, image);
            built = make(s);
        }
        if (!built)
            return;
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = m_PageBuf[s];
    };
    auto header_set = [&](uint32_t p) -> bool {
        switch (p) {
        case 0: generate([&](int s) { MakeListHeaderPage(s); return true; }); return true;
        case 1: generate([&](int s) { MakeSpacePage(s); return true; }); return true;
        case 2: generate([&](int s) { MakeListPage(s); return true; }); return true;
        default: return false;
        }
    };
    auto block_list = [&](uint32_t n) {
        generate([&](int s) { return MakeBlockListPage(s, n, page); });
    };

    if (blk == Start(0) && page == 0) {
        generate([&](int s) { MakeBlockMapInfoPage(s); return true; });
        return;
    }
    if (blk < m_FS_Start_L) {
        if (f == 3) {
            if (blk == Start(1) && page + 1 == m_pages_per_blk) {
                generate([&](int s) { MakeListPage(s); return true; });
                return;
            }
            const uint32_t n = first_block_of(2);
            if (n < kPartitions && HasBlockListPages(n))
                block_list(n);
            return;
        }
        if (f == 2) {
            if (blk == Start(1)) {
                header_set(static_cast<uint32_t>(page));
                return;
            }
            const uint32_t n = first_block_of(3);
            if (n < kPartitions && HasBlockListPages(n))
                block_list(n);
            return;
        }
        // Feature set 1.
        if (blk == m_ex_header0 || blk == m_ex_header1) {
            const uint64_t lo = uint64_t{page} * main, hi = lo + main;
            if (m_ex_addr < hi && uint64_t{m_ex_addr} + kExHeaderBytes > lo) {
                generate([&](int s) { MakeExHeaderPart(s, static_cast<uint32_t>(page)); return true; });
                return;
            }
        }
        if (blk == Start(2)) {
            header_set(static_cast<uint32_t>(page));
            return;
        }
        const uint32_t n = first_block_of(4);
        if (n < kPartitions && HasBlockListPages(n))
            block_list(n);
        return;
    }
    if (!m_bHasFS)
        return;
    if (Fmd5()) {
        for (uint32_t r = 0; r < m_region_num; ++r) {
            const FsRegion& region = m_logical_remap_blk[r];
            if (region.log_blk_num == blk && uint64_t{page} * main < region.mapping_table_size) {
                generate([&](int s) { MakeMappingTablePage(s, r, static_cast<uint32_t>(page)); return true; });
                return;
            }
        }
        return;
    }
    if (f != 1 && page == 0) {
        const uint64_t first = uint64_t{m_FS_Start_L} + m_logical_blk_num;
        if (blk >= first && blk < first + m_region_num)
            generate([&](int s) { MakePatternPage(s, static_cast<uint32_t>(blk - first)); return true; });
    }
}
