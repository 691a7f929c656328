#include "bbm/schemes/skip/BBMgr_Skip_Partition_Table.h"

#include <algorithm>
#include <cstring>

#include "bbm/codes/Gf13Bch.h"
#include "include/Kernel.h"

BB_SCHEME_REGISTER("Skip in Partitions with Table", 183, "..\\BBMgr_Skip_Partition_Table",
                   BBMgr_Skip_Partition_Table::Construct);

namespace {

const char* const kTableStartName = "SPWT:Table Partition Start Block";
const char* const kTableLengthName = "SPWT:Table Partition Block Number";
const char* const kDataStartName = "SPWT:Data Partition Start Block";
const char* const kFreeBlocksName = "SPWT:Free Block Numer";

constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kSpareBytesPerSector = 16;
constexpr uint32_t kCodeSpareOffset = 3; // spare bytes 0 to 2 belong to the code's input

// Field offsets of the table page.
constexpr uint32_t kLowPairsField = 12;   // logical 64 + 2i, i < 24
constexpr uint32_t kLowPairsFirst = 64;
constexpr uint32_t kLowPairs = 24;
constexpr uint32_t kDataPairsEven = 1208; // logical D + 16m + 2i, i < 8
constexpr uint32_t kDataPairsOdd = 16;
constexpr uint32_t kDataPairs = 8;
constexpr uint32_t kOwnPairField = 1804;
constexpr uint32_t kExtraCountField = 2256;
constexpr uint32_t kExtraListField = 2260;
constexpr uint32_t kAvailField = 3284;
constexpr uint32_t kBadPairField = 3288;
constexpr uint32_t kFieldsEnd = kBadPairField + 4;
// Blocks of data pairs one page pair describes.
constexpr uint32_t kBlocksPerPagePair = 16;
// The page pairs of the eight table blocks: 236 with 128 pages per block.
constexpr long kPagePairs = 236;

// Sectors carrying a code on an even page that is not the extension page.
constexpr uint32_t kEvenCodeSectors[] = {0, 2, 3, 6};

} // namespace

BBMgr_Skip_Partition_Table::BBMgr_Skip_Partition_Table(BB_SCHEME_CTOR_PARAMS)
    : BlockMapScheme(BB_SCHEME_CTOR_ARGS, _BBFileName)
{
}

BBMgr_Skip_Partition_Table::~BBMgr_Skip_Partition_Table()
{
    kern::dbg_printf("BBMgr_Skip_Partition_Table: dtor\n");
    for (unsigned char*& page : m_TablePage_p) {
        if (page != nullptr) {
            m_flash_prog_api_p->MemFree(page);
            page = nullptr;
        }
    }
}

BadBlockMgr* BBMgr_Skip_Partition_Table::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_Skip_Partition_Table>(params);
}

void BBMgr_Skip_Partition_Table::Initialize()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    for (unsigned char*& page : m_TablePage_p) {
        if (page == nullptr) {
            page = static_cast<unsigned char*>(api->MemAlloc(m_page_total_bytes));
            if (page == nullptr) {
                api->ExceptionThrow(553, __LINE__, _BBFileName, "No Enough memory allocated\n");
                return;
            }
        }
    }
    if (!BlockMapsAllocate())
        return;

    m_dwDevPartitionSt[0] = 0;
    m_dwDevPartitionLen[0] = 0;
    m_dwDevPartitionSt[1] = 64;
    m_dwDevPartitionLen[1] = 3776;
    m_dwDataPartStart = 112;
    m_dwFreeBlocks = 208;
    api->SFValueGet(kTableStartName, &m_dwDevPartitionSt[1]);
    api->SFValueGet(kTableLengthName, &m_dwDevPartitionLen[1]);
    api->SFValueGet(kDataStartName, &m_dwDataPartStart);
    api->SFValueGet(kFreeBlocksName, &m_dwFreeBlocks);
    for (int i = 0; i < 2; ++i)
        PostF("Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start block = 0x%X\n", i,
              m_dwDevPartitionSt[i], m_dwDevPartitionLen[i], m_dwFreeBlocks, m_dwDataPartStart);

    if (!LayoutCheck())
        return;

    // Partition 0 holds no image data: its blocks are left out of the job.
    for (uint32_t b = m_dwDevPartitionSt[0] + m_dwDevPartitionLen[0]; b < m_dwDevPartitionSt[1]; ++b)
        api->SectorSelSet(1, b, 0);
    api->SectorSelCommit(0, 0, 0);

    BadBlockMgr::Initialize();
}

long BBMgr_Skip_Partition_Table::TableHalfPagesInLastPairs() const
{
    return kPagePairs - 3 * long(m_pages_per_blk / 2);
}

bool BBMgr_Skip_Partition_Table::LayoutCheck()
{
    const uint64_t blocks = m_dev_blocks;
    const uint64_t start = m_dwDevPartitionSt[1];
    const uint64_t length = m_dwDevPartitionLen[1];
    const uint64_t data = m_dwDataPartStart;
    const uint64_t free_blocks = m_dwFreeBlocks;
    const uint64_t sectors = m_mainarea_sz_bytes / kSectorBytes;

    if (m_mainarea_sz_bytes < kFieldsEnd) {
        RaiseF(553, __LINE__, _BBFileName,
               "Skip in Partitions with Table needs a main area of at least %u bytes for its table page, the "
               "device has %u",
               kFieldsEnd, m_mainarea_sz_bytes);
        return false;
    }
    if (uint64_t{m_mainarea_sz_bytes} + sectors * kSpareBytesPerSector > m_page_total_bytes) {
        RaiseF(553, __LINE__, _BBFileName,
               "Skip in Partitions with Table needs %u spare bytes per %u-byte sector for its codes, the device "
               "has %u spare bytes",
               kSpareBytesPerSector, kSectorBytes, m_spare_sz_bytes);
        return false;
    }
    // The table partition, with its eight table blocks, and the free area
    // lie on the device in this order.
    if (start + kTableBlocks > blocks || start + length > blocks || free_blocks > blocks - start) {
        RaiseF(553, __LINE__, _BBFileName,
               "Skip in Partitions with Table: table partition %u + %u blocks and %u free blocks do not fit the "
               "device's %u blocks",
               m_dwDevPartitionSt[1], m_dwDevPartitionLen[1], m_dwFreeBlocks, m_dev_blocks);
        return false;
    }
    // The last page pair of the table describes data blocks up to
    // D + 16 m + 14.
    const long half_pages = (long(m_pages_per_blk) - 1) / 2 + 1;
    const long last_pairs = std::min(half_pages, TableHalfPagesInLastPairs());
    long m_last = half_pages - 1 + long(m_pages_per_blk);
    if (last_pairs > 0)
        m_last = std::max(m_last, last_pairs - 1 + 3 * long(m_pages_per_blk) / 2);
    const uint64_t last_described = data + kBlocksPerPagePair * uint64_t(m_last) + 2 * (kDataPairs - 1);
    if (last_described >= blocks || kLowPairsFirst + 2 * (kLowPairs - 1) >= blocks) {
        RaiseF(553, __LINE__, _BBFileName,
               "Skip in Partitions with Table: the table describes blocks up to %llu, the device has %u blocks",
               static_cast<unsigned long long>(std::max<uint64_t>(last_described, kLowPairsFirst + 2 * (kLowPairs - 1))),
               m_dev_blocks);
        return false;
    }
    // The list of free-area pairs ends before the counters.
    const long extension = 2 * (TableHalfPagesInLastPairs() - 1);
    if (extension >= 0 && extension < long(m_pages_per_blk) &&
        kExtraListField + 4 * ((free_blocks + 1) / 2) > kAvailField) {
        RaiseF(553, __LINE__, _BBFileName,
               "Skip in Partitions with Table: %u free blocks do not fit the table's list of free pairs",
               m_dwFreeBlocks);
        return false;
    }
    return true;
}

uint32_t BBMgr_Skip_Partition_Table::NumBlocksProgGet()
{
    return std::min(m_img_blocks, m_dev_blocks - m_dwFreeBlocks);
}

uint32_t BBMgr_Skip_Partition_Table::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Skip_Partition_Table::PassBadPairs(int s, uint64_t& j, uint32_t& l) const
{
    const uint32_t n = m_bad_blk_listed[s];
    const BadBlkTable* b = m_bad_blk_list_p[s];
    while (l < n && b[l].dwBlkNum <= j + 1) {
        if (b[l].dwBlkNum == j || b[l].dwBlkNum == j + 1)
            j += 2;
        ++l;
    }
}

void BBMgr_Skip_Partition_Table::MapPair(int s, uint64_t k, uint64_t j)
{
    // A pair pushed past the device is no block of this socket.
    for (uint64_t d = 0; d < 2; ++d) {
        if (k + d < m_dev_blocks)
            m_dwBlockMap[s][k + d] = j + d < m_dev_blocks ? static_cast<uint32_t>(j + d) : kNoBlock;
    }
}

void BBMgr_Skip_Partition_Table::MapBlocks()
{
    const uint64_t blocks = m_dev_blocks;
    const uint64_t table_start = m_dwDevPartitionSt[1];
    const uint64_t table_end = table_start + m_dwDevPartitionLen[1];
    for (int s = 0; s < kMaxSockets; ++s) {
        std::fill_n(m_dwBlockMap[s], m_dev_blocks, kNoBlock);
        m_dwExtraPairs[s] = 0;
        uint64_t k = 0;
        uint64_t j = 0;
        for (int i = 0; i < 2; ++i) {
            k = j = m_dwDevPartitionSt[i];
            uint32_t l = 0;
            const uint64_t end = i == 0 ? table_start : blocks - m_dwFreeBlocks;
            while (k < end) {
                PassBadPairs(s, j, l);
                MapPair(s, k, j);
                k += 2;
                j += 2;
            }
            if (m_dwDevPartitionLen[i] == 0)
                continue;
            // The table partition, and every programmed block of the walk,
            // must end on the device.
            const uint64_t last = m_dwDevPartitionSt[i] + uint64_t{m_dwDevPartitionLen[i]} - 1;
            const uint64_t programmed = std::min<uint64_t>(end, NumBlocksProgGet());
            const uint32_t mapped = MapAt(s, last);
            const bool short_of_blocks =
                mapped >= blocks || (programmed > m_dwDevPartitionSt[i] && MapAt(s, programmed - 1) >= blocks);
            if (short_of_blocks) {
                kern::dbg_printf("endBlock = %d, m_dev_blocks = %d, map = %d\n", int(last), int(m_dev_blocks),
                                 int(mapped));
                kern::dbg_printf("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = %d\n", int(last + 1));
                PostF("Not enough blocks in partition %d on DUT%d \n", i, int(SocketNumChange(s + 1)));
                m_flash_prog_api_p->MisCompareReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1);
            }
        }
        // Pairs beyond the partition's end, into the free area.
        uint32_t l = 0;
        while (k < blocks && MapAt(s, table_end - 1) < blocks) {
            PassBadPairs(s, j, l);
            MapPair(s, k, j);
            if (j >= blocks)
                break;
            ++m_dwExtraPairs[s];
            k += 2;
            j += 2;
        }
    }
}

bool BBMgr_Skip_Partition_Table::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    MapBlocks();
    const uint32_t table_start = m_dwDevPartitionSt[1];
    for (int s = 0; s < kMaxSockets; ++s) {
        const uint32_t n = m_bad_blk_listed[s];
        const BadBlkTable* b = m_bad_blk_list_p[s];
        uint32_t blocks_of_bad_pairs = 0;
        for (uint32_t k = 0; k < n; ++k) {
            if (b[k].dwBlkNum >= table_start)
                blocks_of_bad_pairs += 2;
            // Both blocks of one pair bad: one bad pair.
            if (b[k].dwBlkNum % 2 == 0 && k + 1 < n && b[k + 1].dwBlkNum / 2 == b[k].dwBlkNum / 2)
                ++k;
        }
        m_dwBadPairBlocks[s] = blocks_of_bad_pairs;
        m_dwAvailBlocks[s] = m_dev_blocks - table_start - blocks_of_bad_pairs;
    }
    return false;
}

void BBMgr_Skip_Partition_Table::UpdateInfo(unsigned char* p, unsigned long v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = 0;
    p[3] = 0;
}

void BBMgr_Skip_Partition_Table::Ecc_13B_BCH(const unsigned char* in, unsigned char* out, int len)
{
    if (len < int(kSectorBytes) || len > kCodeInputBytes)
        return;
    unsigned char message[kCodeInputBytes];
    for (uint32_t i = 0; i < kSectorBytes; i += 2) {
        message[i] = in[i + 1];
        message[i + 1] = in[i];
    }
    for (int i = int(kSectorBytes); i < len; ++i)
        message[i] = in[len - 1 - (i - int(kSectorBytes))];
    BchParityLfsr& lfsr = Gf13BchEncoder(8);
    lfsr.FeedLsbFirst(message, size_t(len));
    for (int i = 0; i < kCodeBytes; ++i)
        out[i] = lfsr.RemainderByte(8 * i);
}

void BBMgr_Skip_Partition_Table::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                             unsigned char** data_p, ImagePageInfo& ipi)
{
    // The image's own page, inside the window: the table page starts as a
    // copy of it.
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    const uint64_t start = m_dwDevPartitionSt[1];
    if (blk < start || blk >= start + kTableBlocks)
        return;
    if (blk >= start + 6 && long(page / 2) >= TableHalfPagesInLastPairs())
        return;
    unsigned char* image = data_p[0];
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s) {
        std::memcpy(m_TablePage_p[s], image, m_page_total_bytes);
        TablePageBuild(s, blk, page, m_TablePage_p[s]);
        data_p[s] = m_TablePage_p[s];
    }
}

void BBMgr_Skip_Partition_Table::TablePageBuild(int s, unsigned long blk, unsigned long page,
                                                unsigned char* buf) const
{
    const uint64_t start = m_dwDevPartitionSt[1];
    const uint64_t m = page / 2 + (((blk - start) / 2) * uint64_t{m_pages_per_blk}) / 2;
    const uint64_t first_data = m_dwDataPartStart + kBlocksPerPagePair * m;
    const bool even = page % 2 == 0;
    const bool extension = blk >= start + 6 && long(page) == 2 * (TableHalfPagesInLastPairs() - 1);
    if (even) {
        for (uint32_t i = 0; i < kLowPairs; ++i)
            UpdateInfo(buf + kLowPairsField + 4 * i, MapAt(s, kLowPairsFirst + 2 * i));
        for (uint32_t i = 0; i < kDataPairs; ++i)
            UpdateInfo(buf + kDataPairsEven + 4 * i, MapAt(s, first_data + 2 * i));
        UpdateInfo(buf + kOwnPairField, MapAt(s, 2 * (blk / 2)));
        UpdateInfo(buf + kAvailField, m_dwAvailBlocks[s]);
        UpdateInfo(buf + kBadPairField, m_dwBadPairBlocks[s]);
        if (extension) {
            UpdateInfo(buf + kExtraCountField, m_dwExtraPairs[s]);
            const uint64_t free_start = uint64_t{m_dev_blocks} - m_dwFreeBlocks;
            const uint32_t listed = std::min<uint32_t>(m_dwExtraPairs[s], (kAvailField - kExtraListField) / 4);
            for (uint32_t j = 0; j < listed; ++j)
                UpdateInfo(buf + kExtraListField + 4 * j, MapAt(s, free_start + 2 * j));
        }
    } else {
        for (uint32_t i = 0; i < kDataPairs; ++i)
            UpdateInfo(buf + kDataPairsOdd + 4 * i, MapAt(s, first_data + 2 * i));
    }

    const uint32_t sectors = m_mainarea_sz_bytes / kSectorBytes;
    unsigned char input[kCodeInputBytes];
    auto code = [&](uint32_t j) {
        unsigned char* spare = buf + m_mainarea_sz_bytes + kSpareBytesPerSector * j;
        std::memcpy(input, buf + kSectorBytes * j, kSectorBytes);
        std::memcpy(input + kSectorBytes, spare, kCodeSpareOffset);
        Ecc_13B_BCH(input, spare + kCodeSpareOffset, kCodeInputBytes);
    };
    if (!even) {
        code(0);
    } else if (extension) {
        for (uint32_t j = 0; j < sectors; ++j)
            code(j);
    } else {
        for (uint32_t j : kEvenCodeSectors)
            if (j < sectors)
                code(j);
    }
}
