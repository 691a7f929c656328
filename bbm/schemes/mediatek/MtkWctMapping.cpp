// How the WCT scheme (BBMgr_MTK_WCT.h) places every logical block on each
// socket once its bad blocks are known, and the readers of the image's
// tables.
//
// FMD 4: the code area by skip mapping (feature set 3: from partition 0's
// start to the FS; 2 and 1: up to the first partition with a reservation,
// "Max Blks", and feature set 1 splits the area at partition 3, which starts
// five blocks further on), each partition from the first reserved one on in
// a run of its own; the FS in regions of 256 blocks from "FielSystem Start
// Physical Block", each offering 244 data blocks less its bad blocks, with a
// pattern block on each region's first good block, the image's map table
// naming the region of each FS block.
//
// FMD 5: partition 0 by skip mapping, the other code partitions on the
// blocks of the image's block list (bad ones passed over), the FS in the
// regions the image's region headers describe, each data block on its own
// table entry, a bad one replaced from its group's reserve (a remap record
// patched into the region's mapping table), the mapping-table block on the
// topmost good entry of group 0.
#include <algorithm>
#include <cstring>

#include "bbm/schemes/mediatek/BBMgr_MTK_WCT.h"
#include "bbm/schemes/mediatek/MtkFsRegion.h"
#include "bbm/schemes/mediatek/MtkPatternRegions.h"
#include "bbm/schemes/skip/ByteFields.h"

namespace {

constexpr uint32_t kMaxGroups = MtkFsRegionHeader::kMaxGroups;
constexpr uint32_t kMaxRegions = 256; // a remap record names its region in 8 bits
constexpr uint32_t kPartition3Skip = 5;

using MtkPatternRegions::Skipper;

// Entry i of the image's block list, false past the image's end.
bool ImageListEntry(const BBMgr_MTK_WCT& scheme, uint64_t i, uint32_t& value)
{
    const uint64_t q = uint64_t{scheme.m_MapTableOffset} + 4 + 4 * i;
    const uint64_t at = q + (q / scheme.m_mainarea_sz_bytes) * scheme.m_spare_sz_bytes;
    uint8_t b[4];
    if (scheme.m_flash_prog_api_p->ImageBufGet(at, b, 4) != 4)
        return false;
    if (scheme.m_dev_word_size == 2) {
        std::swap(b[0], b[1]);
        std::swap(b[2], b[3]);
    }
    value = GetLe32(b);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Image readers

void BBMgr_MTK_WCT::ImageRead(uint64_t offset, uint8_t* out, uint32_t count, const char* what)
{
    if (m_flash_prog_api_p->ImageBufGet(offset, out, count) != count)
        RaiseF(553, __LINE__, m_file, "Image Error: %s: %u bytes at image offset %llu not delivered", what, count,
               static_cast<unsigned long long>(offset));
}

uint32_t BBMgr_MTK_WCT::ImageWord(uint64_t offset)
{
    uint8_t b[4] = {};
    ImageRead(offset, b, 4, "table word");
    if (m_dev_word_size == 2) {
        std::swap(b[0], b[1]);
        std::swap(b[2], b[3]);
    }
    return GetLe32(b);
}

uint32_t BBMgr_MTK_WCT::GetBlkDataInFile(uint32_t i)
{
    // Counted in main-area bytes: one spare area more for each whole page.
    uint32_t value = 0;
    if (!ImageListEntry(*this, i, value))
        RaiseF(553, __LINE__, m_file, "Image Error: entry %u of the block list lies past the image", i);
    return value;
}

uint32_t BBMgr_MTK_WCT::GetPhyBlkForFS(uint64_t base, uint32_t i) { return ImageWord(base + 4ull * i); }

void BBMgr_MTK_WCT::GetExtBlkData(uint8_t* buffer)
{
    const uint64_t main = m_mainarea_sz_bytes;
    const uint64_t block_bytes = uint64_t{m_pages_per_blk} * m_page_sz_bytes;
    const uint64_t in_page = m_ex_addr % main;
    const uint64_t at = m_ex_header0 * block_bytes + (m_ex_addr / main) * m_page_sz_bytes + in_page;
    const uint32_t first = static_cast<uint32_t>(std::min<uint64_t>(kExHeaderBytes, main - in_page));
    ImageRead(at, buffer, first, "extended header");
    if (first < kExHeaderBytes)
        ImageRead(at + first + m_spare_sz_bytes, buffer + first, kExHeaderBytes - first, "extended header");
    if (m_dev_word_size == 2)
        for (uint32_t k = 0; k + 1 < kExHeaderBytes; k += 2)
            std::swap(buffer[k], buffer[k + 1]);
}

// ---------------------------------------------------------------------------
// FMD 4

bool BBMgr_MTK_WCT::FMD4MapBlocks()
{
    bool declined = false;
    const uint32_t dev = m_dev_blocks;
    const uint32_t code = m_num_code_partitions;
    const uint32_t f = F();
    for (int s = 0; s < kMaxSockets; ++s) {
        uint32_t* map = m_dwBlockMap[s];
        std::fill_n(map, dev, kNoBlock);
        if (Failed(s))
            continue;
        const int skt = static_cast<int>(SocketNumChange(s + 1));
        const std::vector<uint8_t> bad = BadTable(s);
        const Skipper skip(bad);
        auto place = [&](uint64_t logical, uint64_t phys) {
            if (logical < dev)
                map[logical] = phys < dev ? static_cast<uint32_t>(phys) : kNoBlock;
        };
        auto at = [&](uint64_t logical) { return logical < dev ? map[logical] : kNoBlock; };

        // The code area.
        const uint64_t start0 = Start(0);
        uint32_t runs = code;
        uint64_t area_end = m_FS_Start_L;
        if (f != 3) {
            for (uint32_t i = f == 2 ? 2 : 4; i < code; ++i) {
                if (MaxBlks(i)) {
                    runs = i;
                    area_end = Start(i);
                    break;
                }
            }
        }
        const uint64_t split = f == 1 && Start(3) >= start0 && Start(3) < area_end ? Start(3) : area_end;
        for (uint64_t l = start0; l < split && l < dev; ++l)
            place(l, skip.Skip(l - start0));
        for (uint64_t l = split; l < area_end && l < dev; ++l)
            place(l, skip.Skip((split - start0) + kPartition3Skip + (l - split)));
        bool short_of_blocks = false;
        for (uint32_t j = runs; j < code && !short_of_blocks; ++j) {
            const uint32_t before = MaxBlks(j - 1) ? at(Start(j - 1)) : at(uint64_t{Start(j - 1)} + Size(j - 1) - 1);
            if (before == kNoBlock) {
                declined |= FailSocket(s, "Not enough blocks in partition %d on DUT%d \n", static_cast<int>(j - 1), skt);
                short_of_blocks = true;
                break;
            }
            uint64_t p = uint64_t{before} + (MaxBlks(j - 1) ? MaxBlks(j - 1) : 1);
            for (uint64_t t = 0; t < Size(j); ++t) {
                p = skip.NextGood(p);
                place(uint64_t{Start(j)} + t, p++);
            }
            // A reserved partition whose blocks and bad blocks pass its
            // reservation runs onto the next partition's blocks.
            if (MaxBlks(j) && Size(j) && p > uint64_t{at(Start(j))} + MaxBlks(j)) {
                declined |= FailSocket(s, "Not enough blocks in partition %d on DUT%d \n", static_cast<int>(j), skt);
                short_of_blocks = true;
            }
        }
        if (short_of_blocks || !m_bHasFS)
            continue;
        if (f == 1) {
            declined |= FailSocket(s, "Format 3 does not use FMD4x \n");
            continue;
        }
        // The FS starts behind every code block.
        uint64_t code_end = 0;
        bool any = false;
        for (uint64_t l = std::min<uint64_t>(start0, dev); l < std::min<uint64_t>(m_FS_Start_L, dev); ++l) {
            if (map[l] != kNoBlock) {
                code_end = std::max<uint64_t>(code_end, map[l]);
                any = true;
            }
        }
        if (any && m_FS_Start_P <= code_end) {
            declined |= FailSocket(s, "FS Image start after %d, on DUT%d, currently %d \n",
                                   static_cast<int>(m_FS_Start_P), skt, static_cast<int>(code_end));
            continue;
        }

        // The regions and the FS blocks.
        MtkPatternRegions::FsArea area;
        area.region_start = m_FS_Start_P;
        area.regions = m_region_num;
        area.logical_start = m_FS_Start_L;
        area.data_blocks = m_logical_blk_num;
        area.pattern_start = uint64_t{m_FS_Start_L} + m_logical_blk_num;
        const bool fs_short = !MtkPatternRegions::Walk(
            skip, area, [&](uint32_t j) { return GetPhyBlkForFS(uint64_t{m_MapTableOffset} + 4, j); }, place,
            m_BadBlksInRegion[s]);
        if (fs_short)
            declined |= FsAreaFail(s);
    }
    return declined;
}

// ---------------------------------------------------------------------------
// FMD 5

void BBMgr_MTK_WCT::MakeFSData()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    const uint32_t dev = m_dev_blocks;
    const uint64_t main = m_mainarea_sz_bytes;
    const uint64_t block_bytes = uint64_t{m_pages_per_blk} * m_page_sz_bytes;
    struct Disk {
        uint64_t start, end;
    };
    std::vector<Disk> disks;
    if (F() == 1) {
        for (uint32_t d = m_num_code_partitions; d < m_max_partitions; ++d)
            if (Used(d))
                disks.push_back({Start(d), uint64_t{Start(d)} + Size(d)});
    } else {
        disks.push_back({m_FS_Start_L, uint64_t{m_FS_Start_L} + m_logical_blk_num});
    }
    std::vector<FsRegion> regions;
    m_fs_tables.clear();
    m_fs_table_at.clear();
    for (uint32_t d = 0; d < disks.size(); ++d) {
        uint64_t pos = disks[d].start;
        while (pos < disks[d].end) {
            uint8_t h[MtkFsRegionHeader::kBytes];
            ImageRead(pos * block_bytes, h, MtkFsRegionHeader::kBytes, "FS region header");
            if (m_dev_word_size == 2)
                for (uint32_t k = 0; k + 1 < MtkFsRegionHeader::kBytes; k += 2)
                    std::swap(h[k], h[k + 1]);
            const MtkFsRegionHeader header = MtkFsRegionHeader::Parse(h);
            FsRegion r{};
            r.start = static_cast<uint32_t>(pos);
            r.h0 = header.h0;
            r.group_num = header.group_num;
            r.phys_blocks = header.phys_blocks;
            r.data_blocks = header.data_blocks;
            r.rvd_start = header.rvd_start;
            r.mapping_table_size = header.mapping_table_size;
            r.disk = d;
            const uint64_t length = uint64_t{r.h0} + 1 + r.data_blocks;
            // Region data that would send the mapping past its disk, the
            // device, the region table, the group counters or the table.
            const char* wrong = nullptr;
            if (pos + length > disks[d].end || pos + length > dev)
                wrong = "it passes its disk";
            else if (r.group_num == 0 || r.group_num > kMaxGroups)
                wrong = "its group count is not 1 to 8";
            else if (r.mapping_table_size < 16 || r.mapping_table_size > main * m_pages_per_blk ||
                     (r.mapping_table_size - 16) % main + 16 > main)
                wrong = "its mapping table does not fit its block";
            else if (2ull * r.data_blocks > r.mapping_table_size || r.data_blocks > r.phys_blocks ||
                     r.rvd_start > r.phys_blocks)
                wrong = "its data blocks or reserve lie outside its tables";
            else if (regions.size() >= kMaxRegions)
                wrong = "more than 256 regions";
            if (wrong) {
                RaiseF(553, __LINE__, m_file, "Image Error: FS region %u at block %llu: %s",
                       static_cast<unsigned>(regions.size()), static_cast<unsigned long long>(pos), wrong);
                return;
            }
            m_fs_table_at.push_back(static_cast<uint32_t>(m_fs_tables.size()));
            for (uint32_t e = 0; e < r.phys_blocks; ++e) {
                const uint32_t entry = ImageWord(pos * block_bytes + MtkFsRegionHeader::kBytes + 4ull * e);
                if ((entry & 0xFF) >= r.group_num || (entry >> 8) >= dev) {
                    RaiseF(553, __LINE__, m_file, "Image Error: FS region %u at block %llu: table entry %u is 0x%X",
                           static_cast<unsigned>(regions.size()), static_cast<unsigned long long>(pos), e, entry);
                    return;
                }
                m_fs_tables.push_back(entry);
            }
            r.log_blk_num = static_cast<uint32_t>(pos + r.h0);
            for (uint64_t b = pos; b < pos + r.h0; ++b)
                api->SectorSelSet(1, static_cast<uint32_t>(b), 0);
            api->SectorSelSet(1, r.log_blk_num, 1);
            regions.push_back(r);
            pos += length;
        }
        // Blocks after the disk's last region up to the next disk (or the
        // device's end) hold no FS data.
        const uint64_t next = d + 1 < disks.size() ? disks[d + 1].start : dev;
        for (uint64_t b = pos; b < next && b < dev; ++b)
            api->SectorSelSet(1, static_cast<uint32_t>(b), 0);
    }
    api->SectorSelCommit(0, 0, 0);

    m_region_num = static_cast<uint16_t>(regions.size());
    if (m_logical_remap_blk)
        api->MemFree(m_logical_remap_blk);
    m_logical_remap_blk = nullptr;
    const uint32_t bytes = static_cast<uint32_t>(sizeof(FsRegion) * std::max<size_t>(regions.size(), 1));
    m_logical_remap_blk = static_cast<FsRegion*>(api->MemAlloc(bytes));
    if (m_logical_remap_blk == nullptr) {
        api->ExceptionThrow(553, __LINE__, m_file, "No enough memory for the FS regions");
        return;
    }
    std::memset(m_logical_remap_blk, 0xFF, bytes);
    std::copy(regions.begin(), regions.end(), m_logical_remap_blk);
}

bool BBMgr_MTK_WCT::FMD5MapBlocks()
{
    bool declined = false;
    const uint32_t dev = m_dev_blocks;
    const uint32_t code = m_num_code_partitions;
    for (int s = 0; s < kMaxSockets; ++s) {
        uint32_t* map = m_dwBlockMap[s];
        uint32_t* remap = m_dwRemapIdx[s];
        std::fill_n(map, dev, kNoBlock);
        std::fill_n(remap, dev, kNoBlock);
        m_FsRemapCount[s] = 0;
        if (m_FsRemapRecords[s])
            std::memset(m_FsRemapRecords[s], 0xFF, std::max<uint32_t>(m_blk_bad_max, 1) * kRemapRecordBytes);
        if (Failed(s))
            continue;
        const int skt = static_cast<int>(SocketNumChange(s + 1));
        const std::vector<uint8_t> bad = BadTable(s);
        const Skipper skip(bad);

        // Partition 0 by skip mapping from block 0.
        const uint64_t start0 = Start(0);
        for (uint64_t t = 0; t < Size(0) && start0 + t < dev; ++t) {
            const uint64_t p = skip.Skip(t);
            map[start0 + t] = p < dev ? static_cast<uint32_t>(p) : kNoBlock;
        }
        // The image's block list goes on after partition 0's last block.
        const uint64_t last0 = start0 + Size(0) - 1;
        const uint32_t last_block = last0 < dev ? map[last0] : kNoBlock;
        // The list names each block once: the search ends after the
        // device's blocks, or with the image.
        uint64_t idx = 0;
        for (;; ++idx) {
            uint32_t v = 0;
            if (idx >= dev || !ImageListEntry(*this, idx, v)) {
                RaiseF(553, __LINE__, m_file, "Image Error: block %u of partition 0 is not in the image's block list",
                       last_block);
                return true;
            }
            if (v == last_block)
                break;
        }
        ++idx;
        uint64_t stands = start0 + Size(0);
        for (uint32_t b = 1; b < code; ++b) {
            if (b >= 2 && MaxBlks(b - 1) && Start(b - 1) < dev)
                idx = uint64_t{MaxBlks(b - 1)} + remap[Start(b - 1)];
            if (b == 3 && Start(3) == stands)
                idx += kPartition3Skip;
            for (uint64_t t = 0; t < Size(b); ++t) {
                uint32_t v = GetBlkDataInFile(static_cast<uint32_t>(idx));
                while (v < dev && bad[v])
                    v = GetBlkDataInFile(static_cast<uint32_t>(++idx));
                if (v >= dev) {
                    RaiseF(553, __LINE__, m_file, "Image Error: block list entry %llu is block %u, past the device",
                           static_cast<unsigned long long>(idx), v);
                    return true;
                }
                const uint64_t l = uint64_t{Start(b)} + t;
                if (l < dev) {
                    map[l] = v;
                    remap[l] = static_cast<uint32_t>(idx);
                }
                ++idx;
            }
            stands = uint64_t{Start(b)} + Size(b);
            Fmd5PartitionMapped(s, b);
        }
        if (!m_bHasFS)
            continue;

        // The FS regions.
        bool stop = false;
        for (uint32_t ri = 0; ri < m_region_num && !stop; ++ri) {
            const FsRegion& r = m_logical_remap_blk[ri];
            const uint32_t* table = m_fs_tables.data() + m_fs_table_at[ri];
            uint32_t cnt[kMaxGroups];
            for (uint32_t g = 0; g < r.group_num; ++g)
                cnt[g] = r.rvd_start;
            for (uint32_t j = 0; j < r.data_blocks && !stop; ++j) {
                const uint32_t g = table[j] & 0xFF;
                uint32_t blk = table[j] >> 8;
                while (bad[blk]) {
                    // The next entry of the block's own group in its reserve.
                    while (cnt[g] < r.phys_blocks && (table[cnt[g]] & 0xFF) != g)
                        ++cnt[g];
                    if (cnt[g] >= r.phys_blocks || m_FsRemapCount[s] >= m_blk_bad_max) {
                        declined |= FailSocket(s, "Found too many bad blocks on DUT%d, Can not allocate FS remap block \n",
                                               skt);
                        stop = true;
                        break;
                    }
                    blk = table[cnt[g]] >> 8;
                    uint8_t* rec = m_FsRemapRecords[s] + kRemapRecordBytes * m_FsRemapCount[s]++;
                    const uint32_t position = cnt[g] / r.group_num;
                    rec[0] = static_cast<uint8_t>(ri);
                    PutLe16(rec + 1, j);
                    rec[3] = static_cast<uint8_t>(g);
                    PutLe16(rec + 4, position + 1);
                    PutLe16(rec + 6, position);
                    ++cnt[g];
                }
                if (stop)
                    break;
                map[uint64_t{r.start} + r.h0 + 1 + j] = blk;
                if (r.disk == 0 && ri == 0 && j == 0 && blk < m_FS_Start_P) {
                    declined |= FailSocket(s, "FS Image start after %d, on DUT%d, currently %d \n",
                                           static_cast<int>(m_FS_Start_P), skt, static_cast<int>(blk));
                    stop = true;
                }
            }
            if (stop)
                break;
            // The mapping-table block on the topmost good entry of group 0
            // above that group's reserve counter.
            bool found = false;
            for (int64_t e = int64_t{r.phys_blocks} - 1; e > int64_t{cnt[0]}; --e) {
                if ((table[e] & 0xFF) == 0 && !bad[table[e] >> 8]) {
                    map[r.log_blk_num] = table[e] >> 8;
                    found = true;
                    break;
                }
            }
            if (!found) {
                declined |= FailSocket(s, "Found too many bad blocks on DUT%d, Can not allocate FS remap block \n", skt);
                stop = true;
            }
        }
    }
    return declined;
}
