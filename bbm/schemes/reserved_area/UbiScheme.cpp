#include "bbm/schemes/reserved_area/UbiScheme.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bbm/schemes/partition/PartitionMap.h"
#include "bbm/schemes/reserved_area/ReservedAreaCodes.h"
#include "bbm/schemes/skip/ByteFields.h"
#include "bbm/schemes/skip/SocketBlockMaps.h"
#include "frame/LM_Phapi.h"

namespace {

constexpr uint64_t kCountOffset = 4;
constexpr uint64_t kRecordsOffset = 512;
constexpr uint64_t kIsUbifsOffset = 752;
constexpr uint32_t kRecordBytes = 16;

} // namespace

UbiScheme::UbiScheme(BB_SCHEME_CTOR_PARAMS, const Style& style) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_style(style)
{
}

UbiScheme::~UbiScheme() { Release(); }

void UbiScheme::Release()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    for (uint32_t*& map : m_dwBlockMap) {
        if (map)
            api->MemFree(map);
        map = nullptr;
    }
    for (uint8_t*& page : m_EcPage_p) {
        if (page)
            api->MemFree(page);
        page = nullptr;
    }
    if (m_BlankPage_p)
        api->MemFree(m_BlankPage_p);
    m_BlankPage_p = nullptr;
}

uint32_t UbiScheme::SwapEndian(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void UbiScheme::SwapEndianBuff(uint8_t* buffer, uint32_t bytes)
{
    for (uint32_t k = 0; k + 1 < bytes; k += 2)
        std::swap(buffer[k], buffer[k + 1]);
}

uint8_t* UbiScheme::PageAlloc(uint32_t bytes)
{
    auto* page = static_cast<uint8_t*>(m_flash_prog_api_p->MemAlloc(bytes));
    if (page == nullptr)
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_style.file, "No enough memory for the UBI pages");
    return page;
}

bool UbiScheme::ImageRead(uint64_t offset, void* out, uint32_t count)
{
    if (m_flash_prog_api_p->ImageBufGet(offset, out, count) == 0) {
        RaiseF(553, __LINE__, m_style.file, "ImageBufGet of %u bytes at image offset %llu failed", count,
               static_cast<unsigned long long>(offset));
        return false;
    }
    return true;
}

uint32_t UbiScheme::Partitions() const
{
    uint32_t n = 0;
    while (n < m_num_partitions && n < kRecords && m_ubi_part[n].LSize != 0)
        ++n;
    return n;
}

bool UbiScheme::HeaderRead()
{
    uint8_t count[4];
    uint8_t records[kRecords * kRecordBytes];
    if (!ImageRead(kCountOffset, count, sizeof count) || !ImageRead(kRecordsOffset, records, sizeof records) ||
        !ImageRead(kIsUbifsOffset, IsUBIFS, kRecords))
        return false;
    m_num_partitions = GetLe32(count);
    if (m_dev_word_size == 2)
        SwapEndianBuff(records, sizeof records);
    for (uint32_t k = 0; k < kRecords; ++k) {
        const uint8_t* r = records + kRecordBytes * k;
        m_ubi_part[k] = {GetLe32(r), GetLe32(r + 4), GetLe32(r + 8), GetLe32(r + 12)};
    }
    return true;
}

void UbiScheme::Initialize()
{
    blankdatacheck = 0;
    currentblocknum = 0;
    BadBlockMgr::Initialize();
    std::memset(m_Blank_info, 0, sizeof m_Blank_info);
    m_img_clamped = 0;
    if (!HeaderRead())
        return;

    const uint32_t h = m_hdr_blocks;
    if (m_num_partitions == 0) {
        m_flash_prog_api_p->ExceptionThrow(553, m_style.count_zero_line, m_style.file,
                                           "Image Error: Number of Partitions set to 0.");
        return;
    }
    if (m_num_partitions > kRecords) {
        RaiseF(553, __LINE__, m_style.file, "Image Error: Number of Partitions %u exceeds the %u records.",
               m_num_partitions, kRecords);
        return;
    }
    // The records the count names: data partitions first, then only empty
    // ones; each inside the image and the device.
    m_tot_img_blks = h;
    const uint32_t n = Partitions();
    for (uint32_t k = n; k < m_num_partitions; ++k)
        if (m_ubi_part[k].LSize != 0) {
            RaiseF(553, __LINE__, m_style.file, "Image Error: Partition %u follows the empty partition %u.", k, n);
            return;
        }
    for (uint32_t k = 0; k < n; ++k) {
        const UbiPartitionRecord& p = m_ubi_part[k];
        if (p.LSize > p.PSize) {
            RaiseF(553, __LINE__, m_style.file, "Image Error: Partition %u holds %u data blocks in %u blocks.", k,
                   p.LSize, p.PSize);
            return;
        }
        if (uint64_t{p.LStart} + p.LSize + h > m_img_blocks) {
            RaiseF(553, __LINE__, m_style.file,
                   "Image Error: Partition %u data blocks %u to %llu lie past the image's %u blocks.", k, p.LStart + h,
                   static_cast<unsigned long long>(uint64_t{p.LStart} + p.LSize + h - 1), m_img_blocks);
            return;
        }
        if (uint64_t{p.PStart} + p.PSize > m_dev_blocks) {
            RaiseF(553, __LINE__, m_style.file,
                   "Image Error: Partition %u blocks %u to %llu lie past the device's %u blocks.", k, p.PStart,
                   static_cast<unsigned long long>(uint64_t{p.PStart} + p.PSize - 1), m_dev_blocks);
            return;
        }
        m_tot_img_blks += p.LSize;
    }
    m_tot_real_img_blks = m_tot_img_blks;
    // The blank blocks follow the count of data blocks: the partitions' data
    // must lie one after another below it, else a blank block or another
    // partition's data takes a data block's logical block.
    for (uint32_t k = 0; k < n; ++k) {
        const UbiPartitionRecord& p = m_ubi_part[k];
        const uint64_t first = uint64_t{p.LStart} + h, end = first + p.LSize;
        if (end > m_tot_real_img_blks) {
            RaiseF(553, __LINE__, m_style.file,
                   "Image Error: Partition %u data blocks %llu to %llu lie past the %u data blocks.", k,
                   static_cast<unsigned long long>(first), static_cast<unsigned long long>(end - 1),
                   m_tot_real_img_blks - h);
            return;
        }
        for (uint32_t j = 0; j < k; ++j) {
            const uint64_t other = uint64_t{m_ubi_part[j].LStart} + h;
            if (first < other + m_ubi_part[j].LSize && other < end) {
                RaiseF(553, __LINE__, m_style.file,
                       "Image Error: Partition %u data blocks %llu to %llu overlap those of partition %u.", k,
                       static_cast<unsigned long long>(first), static_cast<unsigned long long>(end - 1), j);
                return;
            }
        }
    }

    FlashProgAPI* api = m_flash_prog_api_p;
    for (uint32_t b = 0; b < m_style.deselect; ++b)
        api->SectorSelSet(1, b, 0);
    api->SectorSelCommit(0, 0, 0);
    for (uint32_t k = 0; k < n; ++k) {
        if (!Ubi(k))
            continue;
        const UbiPartitionRecord& p = m_ubi_part[k];
        for (uint32_t b = p.LStart + h; b < p.LStart + p.LSize + h; ++b)
            api->SectorSelSet(1, b, 1);
        api->SectorSelCommit(0, 0, 0);
        const uint32_t st = m_tot_img_blks;
        uint64_t end = uint64_t{st} + p.PSize - p.LSize;
        if (m_style.clamp && end > m_img_blocks) {
            m_img_clamped = 1;
            api->SectorSelSet(1, 0, 1);
            api->SectorSelCommit(0, 0, 0);
            end = m_img_blocks;
        }
        if (st >= m_img_blocks) {
            ExcErrorMsg(32, m_style.blank_start_line, m_style.file, "assert failed: dwSt < m_img_blocks");
            return;
        }
        if (m_style.clamp ? end > m_img_blocks : end >= m_img_blocks) {
            ExcErrorMsg(32, m_style.blank_end_line, m_style.file,
                        m_style.clamp ? "assert failed: dwEnd <= m_img_blocks" : "assert failed: dwEnd < m_img_blocks");
            return;
        }
        m_Blank_info[k][0] = st;
        m_Blank_info[k][1] = static_cast<uint32_t>(end);
        for (uint64_t b = st; b < end; ++b)
            api->SectorSelSet(1, static_cast<uint32_t>(b), 1);
        api->SectorSelCommit(0, 0, 0);
        m_tot_img_blks += p.PSize - p.LSize;
    }
    if (!m_style.tail_left) {
        for (uint64_t b = m_tot_img_blks; b < m_img_blocks; ++b)
            api->SectorSelSet(1, static_cast<uint32_t>(b), 0);
        api->SectorSelCommit(0, 0, 0);
    }

    for (uint32_t*& map : m_dwBlockMap) {
        if (map)
            continue;
        map = reinterpret_cast<uint32_t*>(PageAlloc(4 * std::max<uint32_t>(m_img_blocks, 1)));
        if (map == nullptr)
            return;
        std::fill_n(map, m_img_blocks, kNoBlock);
    }
    for (uint32_t k = 0; k < n; ++k)
        if (IsUBIFS[k] == 1 && !EcPageBuild(k))
            return;
    if (m_BlankPage_p == nullptr) {
        m_BlankPage_p = PageAlloc(PageBytes());
        if (m_BlankPage_p == nullptr)
            return;
        std::memset(m_BlankPage_p, 0xFF, PageBytes());
    }
}

bool UbiScheme::EcPageBuild(uint32_t k)
{
    if (m_EcPage_p[k])
        m_flash_prog_api_p->MemFree(m_EcPage_p[k]);
    m_EcPage_p[k] = PageAlloc(PageBytes());
    return m_EcPage_p[k] != nullptr && ImageRead(uint64_t{k + 1} * PageBytes(), m_EcPage_p[k], PageBytes());
}

bool UbiScheme::EcPageStart(uint32_t k, uint8_t* seq, uint8_t*& page)
{
    page = nullptr;
    if (!SequenceRead(k, seq))
        return false;
    if (m_EcPage_p[k])
        return true;
    page = PageAlloc(PageBytes());
    if (page == nullptr)
        return false;
    m_EcPage_p[k] = page;
    std::memset(page, 0xFF, PageBytes());
    return true;
}

bool UbiScheme::SequenceRead(uint32_t k, uint8_t* seq)
{
    const uint64_t offset = (uint64_t{m_ubi_part[k].LStart} + m_hdr_blocks) * BlockBytes() + 24;
    return ImageRead(offset, seq, 4);
}

void UbiScheme::EcHeaderTableOrder(uint8_t* out, const uint8_t* seq)
{
    std::memset(out, 0, kEcHeaderBytes);
    PutBe32(out, 0x55424923);
    out[4] = 1;
    PutBe32(out + 16, 2048);
    PutBe32(out + 20, 4096);
    std::memcpy(out + 24, seq, 4);
    PutBe32(out + 60, UbiCrc32(0xFFFFFFFFu, out, 60));
}

void UbiScheme::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    if (blk >= m_img_blocks || m_dwBlockMap[0] == nullptr) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, m_style.file, nullptr);
        return;
    }
    for (int s = 0; s < kMaxSockets; ++s)
        phys[s] = m_dwBlockMap[s][blk];
}

bool UbiScheme::BadBlocksReadNotify()
{
    bool refused = BadBlockMgr::BadBlocksReadNotify();
    if (!refused)
        refused = MapBlocks();
    blankdatacheck = 0;
    currentblocknum = 0;
    return refused;
}

bool UbiScheme::MapBlocks()
{
    const uint32_t n = Partitions();
    const uint32_t h = m_hdr_blocks;
    uint32_t start[kRecords], end[kRecords], length[kRecords], size[kRecords], logical[kRecords], spill[kRecords],
        spill_count[kRecords];
    for (uint32_t k = 0; k < n; ++k) {
        const UbiPartitionRecord& p = m_ubi_part[k];
        if (uint64_t{p.LStart} + h + p.LSize >= m_dev_blocks) {
            ExcErrorMsg(32, m_style.end_part_line, m_style.file, "assert failed: endPart<m_dev_blocks");
            return false;
        }
        start[k] = p.PStart;
        end[k] = p.PStart + p.PSize - 1;
        length[k] = p.LSize;
        size[k] = p.PSize;
        logical[k] = p.LStart + h;
        spill[k] = m_Blank_info[k][0];
        spill_count[k] = Ubi(k) ? m_Blank_info[k][1] - m_Blank_info[k][0] : 0;
    }
    PartitionMap::Table t;
    t.count = n;
    t.start = start;
    t.end = end;
    t.length = length;
    t.size = size;
    t.unused_marker = false;
    t.data_logical = logical;
    t.spill_logical = spill;
    t.spill_count = spill_count;
    t.bounded = true;
    t.map_entries = m_img_blocks;
    std::vector<uint32_t> counts[kMaxSockets];
    uint32_t* bad_counts[kMaxSockets];
    for (int s = 0; s < kMaxSockets; ++s) {
        counts[s].assign(std::max<uint32_t>(n, 1), 0);
        bad_counts[s] = counts[s].data();
        BeforeMap(s);
    }
    const bool refused = PartitionMap::Build(*this, m_dwBlockMap, bad_counts, t, {m_style.file, "SKT "});
    for (int s = 0; s < kMaxSockets; ++s) {
        if (m_img_clamped && m_img_blocks > 0)
            m_dwBlockMap[s][0] = m_bad_blk_listed[s] == 0 ? m_dev_blocks - 1 : kNoBlock;
        AfterMap(s);
    }
    return refused;
}

void UbiScheme::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                            ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    if (OwnPage(blk, page, mode, data_p))
        return;
    const uint8_t* image = data_p[0];
    if (blk == 0) {
        // A blank range cut at the image's end ends in block 0's place.
        BlankPages(blk, page, mode, data_p, nullptr);
    } else {
        if (m_style.blank_check && blk < m_tot_real_img_blks)
            BlankDataBlock(blk, page, data_p, image);
        if (blk >= m_tot_real_img_blks && blk <= m_tot_img_blks)
            BlankPages(blk, page, mode, data_p, image);
    }
    SocketBlockMaps::LeaveOutUnmapped(m_dwBlockMap, m_img_blocks, blk, mode, data_p);
}

void UbiScheme::BlankPages(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                           const uint8_t* image)
{
    for (uint32_t k = 0; k < kRecords; ++k) {
        const bool in_range = blk == 0 ? m_Blank_info[k][0] <= m_img_blocks - 1 && m_img_blocks - 1 < m_Blank_info[k][1]
                                       : m_Blank_info[k][0] <= blk && blk < m_Blank_info[k][1];
        if (!in_range || m_EcPage_p[k] == nullptr)
            continue;
        const bool blank = image == nullptr || !m_style.blank_check ||
                           std::memcmp(image, m_BlankPage_p, PageBytes()) == 0;
        if (page != 0 || !blank) {
            mode = DATA_MODE_COMMON;
            for (int s = 0; s < kMaxSockets; ++s)
                data_p[s] = nullptr;
            return;
        }
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = m_dwBlockMap[s][blk] == kNoBlock ? nullptr : m_EcPage_p[k];
        return;
    }
}

void UbiScheme::BlankDataBlock(unsigned long blk, unsigned long page, unsigned char** data_p, const uint8_t* image)
{
    for (uint32_t k = 0; k < Partitions(); ++k) {
        const UbiPartitionRecord& p = m_ubi_part[k];
        if (IsUBIFS[k] != 1 || blk < uint64_t{p.LStart} + m_hdr_blocks ||
            blk >= uint64_t{p.LStart} + m_hdr_blocks + p.LSize)
            continue;
        if (blk != currentblocknum) {
            blankdatacheck = 0;
            currentblocknum = 0;
        }
        if (page == 0 && std::memcmp(image, m_BlankPage_p, PageBytes()) == 0) {
            for (int s = 0; s < kMaxSockets; ++s)
                data_p[s] = m_EcPage_p[k];
            blankdatacheck = 1;
            currentblocknum = static_cast<uint32_t>(blk);
        }
        if (blankdatacheck == 1 && blk == currentblocknum && page != 0)
            for (int s = 0; s < kMaxSockets; ++s)
                data_p[s] = nullptr;
        return;
    }
}
