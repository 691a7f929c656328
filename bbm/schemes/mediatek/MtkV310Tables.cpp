// The V310 scheme's per-socket remap tables, its generated pages, the sector
// conversion and the spare code (BBMgr_MTK_WCT_V310.h).
//
// Every socket is placed afresh at each bad-block notification. The
// taken-block table marks the socket's bad blocks and its re-mark block
// (kTaken) and each block a logical block was placed on (kPlaced): a block
// is never given twice. Values of the remap records are in page units.
//
// Boot images (code-image table): record 0 on the physical blocks from 0
// up, the later records on the control information's blocks from where the
// previous one ended. Code images (image table): from index K of the
// control information on, K being the second value of the last boot record
// in blocks; a taken block of record 0 (the CBR) is replaced by the next free
// entry from index K + 2 × (code records) on, in the same slot. FS regions:
// each data block on its table entry, a taken one on the next free entry of
// its own group from the group's reserve (the position written into the
// region's mapping table), the mapping-table blocks on the topmost free
// entries of group 0.
#include <algorithm>
#include <cstring>

#include "bbm/codes/Gf13Bch.h"
#include "bbm/schemes/mediatek/BBMgr_MTK_WCT_V310.h"
#include "bbm/schemes/skip/ByteFields.h"

// ---------------------------------------------------------------------------
// Blocks

bool BBMgr_MTK_WCT_V310::Unavailable(int s, uint64_t block) const
{
    return block >= m_dev_blocks || m_taken[s][block] != 0;
}

void BBMgr_MTK_WCT_V310::Place(int s, uint32_t logical, uint32_t phys, uint32_t index)
{
    m_dwBlockMap[s][logical] = phys;
    m_dwRemapIdx[s][logical] = index;
    m_taken[s][phys] |= kPlaced;
}

bool BBMgr_MTK_WCT_V310::NextFreeListed(int s, uint64_t& index) const
{
    while (index < m_ctrlInfo.size && Unavailable(s, m_ctrlInfo.phyBlkIdx[index]))
        ++index;
    return index < m_ctrlInfo.size;
}

uint32_t BBMgr_MTK_WCT_V310::BadBlockOverNum(int s, uint32_t start, uint32_t count) const
{
    uint32_t n = 0;
    for (uint64_t b = start; b < uint64_t{start} + count && b < m_dev_blocks; ++b)
        n += (m_taken[s][b] & kTaken) != 0;
    return n;
}

bool BBMgr_MTK_WCT_V310::MakeLastGoodBlockTable(int s)
{
    for (uint32_t b = m_dev_blocks; b-- > 0;) {
        if (m_taken[s][b] == 0) {
            m_taken[s][b] |= kTaken;
            m_remarkBlock[s] = b;
            Place(s, 0, b, kNoBlock);
            return true;
        }
    }
    return NotEnoughBlocks(s);
}

bool BBMgr_MTK_WCT_V310::MakeBootRemapTable(int s)
{
    const uint32_t ppb = m_pages_per_blk;
    const uint32_t size = m_ctrlInfo.size;
    const uint32_t* ctrl = m_ctrlInfo.phyBlkIdx;
    uint64_t running = 0;
    for (uint32_t j = 0; j < m_codeImageCnt; ++j) {
        const ImageRecord& r = m_codeImage[j];
        if (r.fourth && BadBlockOverNum(s, r.start, r.count) > r.fourth)
            return NotEnoughBlocks(s);
        if (j == 0) {
            // From physical block 0 up; the running index goes on after the
            // last block's place in the control information.
            uint64_t p = 0;
            uint32_t last = kNoBlock;
            for (uint32_t t = 0; t < r.count; ++t) {
                while (Unavailable(s, p) && p < m_dev_blocks)
                    ++p;
                if (p >= m_dev_blocks)
                    return NotEnoughBlocks(s);
                last = static_cast<uint32_t>(p);
                Place(s, r.start + t, last, last);
                ++p;
            }
            if (r.count) {
                const uint32_t* at = std::find(ctrl, ctrl + size, last);
                if (at == ctrl + size)
                    return NotEnoughBlocks(s);
                running = uint64_t(at - ctrl) + 1;
            }
        } else {
            for (uint32_t t = 0; t < r.count; ++t) {
                if (!NextFreeListed(s, running))
                    return NotEnoughBlocks(s);
                Place(s, r.start + t, ctrl[running], static_cast<uint32_t>(running));
                ++running;
            }
        }
        RemapRecord& rec = m_bootRemap[s][j];
        rec.first = r.start * ppb;
        rec.third = static_cast<uint32_t>(running * ppb - 1);
        rec.second = m_keptCBRBlockCount ? rec.first + m_keptCBRBlockCount * ppb : static_cast<uint32_t>(running * ppb);
        running = rec.second / ppb;
    }
    return true;
}

bool BBMgr_MTK_WCT_V310::MakeCodeRemapTable(int s)
{
    if (m_codeImageCnt == 0 || m_image[0].count == 0 || m_keptCBRBlockCount == 0) {
        m_flash_prog_api_p->ExceptionThrow(553, 1764, kFile, "Invalid mImage[0] blocks");
        return false;
    }
    const uint32_t ppb = m_pages_per_blk;
    const uint32_t size = m_ctrlInfo.size;
    const uint32_t* ctrl = m_ctrlInfo.phyBlkIdx;
    const uint64_t K = m_bootRemap[s][m_codeImageCnt - 1].second / ppb;
    uint64_t running = K;
    uint64_t spare = K + 2ull * m_codeImageCnt; // the CBR's replacements
    for (uint32_t j = 0; j < m_codeImageCnt; ++j) {
        const ImageRecord& r = m_image[j];
        if (r.fourth && BadBlockOverNum(s, r.start, r.count) > r.fourth)
            return NotEnoughBlocks(s);
        for (uint32_t t = 0; t < r.count; ++t) {
            if (j == 0) {
                if (running >= size)
                    return NotEnoughBlocks(s);
                uint32_t b = ctrl[running];
                if (Unavailable(s, b)) {
                    if (!NextFreeListed(s, spare))
                        return NotEnoughBlocks(s);
                    b = ctrl[spare++];
                }
                Place(s, r.start + t, b, static_cast<uint32_t>(running));
            } else {
                if (!NextFreeListed(s, running))
                    return NotEnoughBlocks(s);
                Place(s, r.start + t, ctrl[running], static_cast<uint32_t>(running));
            }
            ++running;
        }
        // Rotated by one: the first logical block takes the last block.
        if (r.flags & kFlagRotate) {
            for (uint32_t t = 1; t < r.count; ++t) {
                std::swap(m_dwBlockMap[s][r.start], m_dwBlockMap[s][r.start + t]);
                std::swap(m_dwRemapIdx[s][r.start], m_dwRemapIdx[s][r.start + t]);
            }
        }
        RemapRecord& rec = m_codeRemap[s][j];
        rec.first = j == 0 ? static_cast<uint32_t>(K * ppb) : m_codeRemap[s][j - 1].second + 1;
        rec.third = static_cast<uint32_t>(running * ppb - 1);
        rec.second = (j == 0 ? rec.first + m_keptCBRBlockCount * ppb : static_cast<uint32_t>(running * ppb)) - 1;
    }
    return true;
}

uint32_t BBMgr_MTK_WCT_V310::FsTableOffset(uint32_t region) const
{
    uint32_t pages = 0;
    for (uint32_t r = 0; r < region; ++r)
        pages += m_fsRegion[r].table_pages;
    return pages;
}

uint8_t* BBMgr_MTK_WCT_V310::FsTablePage(int s, uint32_t region, uint32_t page) const
{
    if (m_fsTablePages[s] == nullptr || region >= m_fsRegionCnt || page >= m_fsRegion[region].table_pages)
        return nullptr;
    return m_fsTablePages[s] + uint64_t{FsTableOffset(region) + page} * m_page_sz_bytes;
}

uint32_t BBMgr_MTK_WCT_V310::TableBlockBytes(const FsRegion& r, uint32_t l) const
{
    const uint64_t block_main = uint64_t{m_pages_per_blk} * m_mainarea_sz_bytes;
    const uint64_t before = block_main * l;
    if (before >= r.header.mapping_table_size)
        return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(block_main, r.header.mapping_table_size - before));
}

int BBMgr_MTK_WCT_V310::RegionOfTableBlock(uint32_t blk, uint32_t& l) const
{
    for (uint32_t r = 0; r < m_fsRegionCnt; ++r) {
        const FsRegion& region = m_fsRegion[r];
        if (blk >= region.TableBlock() && blk < region.TableBlock() + region.table_blocks) {
            l = blk - region.TableBlock();
            return static_cast<int>(r);
        }
    }
    return -1;
}

bool BBMgr_MTK_WCT_V310::MakeFSRemapTable(int s)
{
    const uint32_t main = m_mainarea_sz_bytes;
    const uint64_t block_bytes = uint64_t{m_pages_per_blk} * m_page_sz_bytes;
    for (uint32_t ri = 0; ri < m_fsRegionCnt; ++ri) {
        const FsRegion& r = m_fsRegion[ri];
        const MtkFsRegionHeader& h = r.header;
        const uint32_t* table = r.table;
        // The region's table pages, as the image holds them, in byte order.
        for (uint32_t p = 0; p < r.table_pages; ++p)
            GetImageData(r.TableBlock() * block_bytes + uint64_t{p} * m_page_sz_bytes, FsTablePage(s, ri, p),
                         m_page_sz_bytes, false, true);
        // Table byte t lies in page t / main at t % main.
        auto put16 = [&](uint32_t t, uint32_t v) {
            PutLe16(FsTablePage(s, ri, t / main) + t % main, v);
        };
        uint32_t cnt[MtkFsRegionHeader::kMaxGroups];
        std::fill_n(cnt, h.group_num, h.rvd_start);
        bool replaced = false;
        for (uint32_t k = 0; k < h.data_blocks; ++k) {
            const uint32_t block = MtkFsRegionHeader::EntryBlock(table[k]);
            if (!Unavailable(s, block)) {
                Place(s, r.DataBlock(k), block, kNoBlock);
                continue;
            }
            const uint32_t g = MtkFsRegionHeader::EntryGroup(table[k]);
            uint32_t& c = cnt[g];
            while (c < h.phys_blocks && (MtkFsRegionHeader::EntryGroup(table[c]) != g ||
                                         Unavailable(s, MtkFsRegionHeader::EntryBlock(table[c]))))
                ++c;
            if (c >= h.phys_blocks)
                return NotEnoughBlocks(s);
            Place(s, r.DataBlock(k), MtkFsRegionHeader::EntryBlock(table[c]), kNoBlock);
            put16(2 * k, c / h.group_num);
            put16(h.mapping_table_size - MtkFsRegionHeader::kGroupSlotBytes + 2 * g, c / h.group_num + 1);
            ++c;
            replaced = true;
        }
        m_fsGenerated[s][ri] = replaced ? 1 : 0;
        // The mapping-table blocks from the top of the table down, above
        // group 0's reserve counter.
        int64_t e = int64_t{h.phys_blocks} - 1;
        for (uint32_t l = 0; l < r.table_blocks; ++l) {
            while (e >= int64_t{cnt[0]} && (MtkFsRegionHeader::EntryGroup(table[e]) != 0 ||
                                            Unavailable(s, MtkFsRegionHeader::EntryBlock(table[e]))))
                --e;
            if (e < int64_t{cnt[0]})
                return NotEnoughBlocks(s);
            Place(s, r.TableBlock() + l, MtkFsRegionHeader::EntryBlock(table[e]), kNoBlock);
            --e;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Pages

namespace {

void PutWord(uint8_t* page, uint32_t word, uint32_t v) { PutLe32(page + 4 * word, v); }

} // namespace

void BBMgr_MTK_WCT_V310::MakeBRLYTPage(uint8_t* page, int s) const
{
    const RemapRecord* boot = m_bootRemap[s];
    const uint32_t n = m_codeImageCnt;
    if (n > 1)
        PutWord(page, 3, boot[1].first);
    if (n > 0)
        PutWord(page, 4, boot[n - 1].second);
    for (uint32_t k = 1; k < n; ++k) {
        PutWord(page, 4 * k + 2, boot[k].first);
        PutWord(page, 4 * k + 3, boot[k].second);
    }
}

void BBMgr_MTK_WCT_V310::MakeCBRPage(uint8_t* page, int s) const
{
    PutWord(page, 16, m_bootRemap[s][m_codeImageCnt ? m_codeImageCnt - 1 : 0].second / m_pages_per_blk);
}

void BBMgr_MTK_WCT_V310::MakeListPage(uint8_t* page, int s) const
{
    const uint32_t K = m_bootRemap[s][m_codeImageCnt ? m_codeImageCnt - 1 : 0].second / m_pages_per_blk;
    PutWord(page, 5, K - 1);
    PutWord(page, 6, K);
    PutWord(page, 7, K + m_keptCBRBlockCount - 1);
    uint32_t end = m_codeImageCnt;
    if (end > 1 && (m_image[end - 1].flags & kFlagBImage))
        --end;
    for (uint32_t i = 1; i < end; ++i) {
        if (m_image[i].flags & kFlagUImage)
            continue;
        PutWord(page, 4 * i + 9, m_codeRemap[s][i].first);
        PutWord(page, 4 * i + 10, m_codeRemap[s][i].second);
    }
}

void BBMgr_MTK_WCT_V310::MakeSpacePage(uint8_t* page, int s) const
{
    const uint32_t ppb = m_pages_per_blk;
    const RemapRecord* code = m_codeRemap[s];
    for (uint32_t r = 1; r <= 20 && r < m_codeImageCnt; ++r) {
        if (m_image[r].flags & (kFlagBImage | kFlagUImage))
            continue;
        const uint32_t j = r - 1;
        const uint32_t w = j < 10 ? 2 + 3 * j : 6 + 3 * j;
        const uint32_t first = code[r].first / ppb, last = code[r].second / ppb;
        PutWord(page, w, first);
        PutWord(page, w + 1, last);
        PutWord(page, w + 2, m_image[r].fourth ? first + m_image[r].fourth - 1 : last);
    }
    const bool u = m_uImage > 0 && static_cast<uint32_t>(m_uImage) < m_codeImageCnt;
    PutWord(page, 32, u ? code[m_uImage].first / ppb : kNoBlock);
    PutWord(page, 33, u ? code[m_uImage].second / ppb : kNoBlock);
    const uint32_t last = m_codeImageCnt ? m_codeImageCnt - 1 : 0;
    const bool b = m_codeImageCnt > 0 && (m_image[last].flags & kFlagBImage);
    PutWord(page, 34, b ? code[last].first / ppb : kNoBlock);
    PutWord(page, 35, b ? code[last].second / ppb : kNoBlock);
    uint32_t sum = 0;
    for (uint32_t w = 0; w < 67; ++w)
        sum += GetLe32(page + 4 * w);
    PutWord(page, 67, sum);
}

bool BBMgr_MTK_WCT_V310::MakeMappingTablePage(uint8_t* page, int s, uint32_t j, uint32_t pageNo) const
{
    const ImageRecord& r = m_image[j];
    const uint32_t per_page = m_mainarea_sz_bytes / 4;
    if ((r.flags & kFlagFromPage1) && pageNo == 0)
        return false;
    const uint32_t p = (r.flags & kFlagFromPage1) ? pageNo - 1 : pageNo;
    // The record's blocks after its first one.
    const uint64_t first = uint64_t{p} * per_page;
    if (r.count == 0 || first >= r.count - 1)
        return false;
    const uint64_t n = std::min<uint64_t>(per_page, r.count - 1 - first);
    for (uint64_t k = 0; k < n; ++k)
        PutWord(page, static_cast<uint32_t>(k), m_dwRemapIdx[s][r.start + 1 + first + k]);
    return true;
}

void BBMgr_MTK_WCT_V310::ConvertFormat(uint8_t* dst, const uint8_t* src) const
{
    const uint32_t main = m_mainarea_sz_bytes;
    const uint32_t sectors = main / kSectorData;
    for (uint32_t i = 0; i < sectors; ++i) {
        std::memcpy(dst + kSectorBytes * i, src + kSectorData * i, kSectorData);
        std::memcpy(dst + kSectorBytes * i + kSectorData, src + main + kSectorSpare * i, kSectorSpare);
    }
    // Spare bytes the sectors do not take keep their place at the page's end.
    const uint32_t used = kSectorBytes * sectors;
    if (m_page_sz_bytes > used)
        std::memcpy(dst + used, src + main + kSectorSpare * sectors, m_page_sz_bytes - used);
}

void BBMgr_MTK_WCT_V310::make_ecc_512_4bit_v31(uint8_t* sector)
{
    Gf13BchLsbFirst(4, sector, 520, sector + 520);
}
