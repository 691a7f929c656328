// The pages the WCT scheme (BBMgr_MTK_WCT.h) generates, per socket, in
// place of image pages. Each starts as the socket's copy of the image page,
// in byte order (the two bytes of every 16-bit word exchanged on a 16-bit
// bus, and back when it is finished); every byte not named keeps the
// image's value; all numbers are little-endian. "List value" of a logical
// block: its index in the image's block list with FMD 5, else its physical
// block.
#include <algorithm>
#include <cstring>

#include "bbm/schemes/mediatek/BBMgr_MTK_WCT.h"
#include "bbm/schemes/skip/ByteFields.h"

namespace {

constexpr char kListHeader[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
constexpr uint32_t kListHeaderBytes = sizeof kListHeader - 1;
static_assert(kListHeaderBytes == 31);

// Block-map information page: eight records of 64 bytes.
constexpr uint32_t kInfoRecords = 8, kInfoRecordBytes = 64, kInfoXorAt = 24, kInfoEntriesAt = 50, kInfoEntries = 6;
// Space page: the count, the records from byte 8, 76 zero bytes after them,
// the sum of the 67 words before it at byte 268.
constexpr uint32_t kSpaceCountAt = 4, kSpaceRecordsAt = 8, kSpaceRecordBytes = 12, kSpaceSlotBytes = 16;
constexpr uint32_t kSpaceZeros = 76, kSpaceSumAt = 268;
// List page: ten records of 16 bytes, the count at byte 160.
constexpr uint32_t kListRecords = 10, kListRecordBytes = 16, kListCountAt = 160;
// Pattern page: the region's value at two places.
constexpr uint32_t kPatternValueAt[2] = {64, 320};
constexpr uint32_t kPatternBase = 12;

void Swap16(uint8_t* p, uint32_t bytes)
{
    for (uint32_t k = 0; k + 1 < bytes; k += 2)
        std::swap(p[k], p[k + 1]);
}

} // namespace

uint32_t BBMgr_MTK_WCT::ListValue(int s, uint64_t logical) const
{
    if (logical >= m_dev_blocks)
        return kNoBlock;
    const uint32_t* const* maps = Fmd5() ? m_dwRemapIdx : m_dwBlockMap;
    return maps[s] ? maps[s][logical] : kNoBlock;
}

uint8_t* BBMgr_MTK_WCT::PageStart(int s, const uint8_t* image)
{
    uint8_t* page = m_PageBuf[s];
    std::memcpy(page, image, m_page_sz_bytes);
    if (m_dev_word_size == 2)
        Swap16(page, m_page_sz_bytes);
    return page;
}

void BBMgr_MTK_WCT::PageFinish(int s, bool ecc)
{
    uint8_t* page = m_PageBuf[s];
    uint8_t* spare = page + m_mainarea_sz_bytes;
    if (ecc) {
        if (m_ECCVersion == 2)
            SetSpareAreaValues_Ver2(page, spare, false);
        else
            SetSpareAreaValues(page, spare, false, 0);
    }
    if (m_dev_word_size == 2)
        Swap16(page, m_page_sz_bytes);
}

void BBMgr_MTK_WCT::MakeBlockMapInfoPage(int s)
{
    uint8_t* page = m_PageBuf[s];
    uint32_t header_xor = 0;
    if (F() == 1) {
        const uint8_t* header = ExHeaderFor(s);
        for (uint32_t w = 0; w < kExHeaderBytes / 4; ++w)
            header_xor ^= GetLe32(header + 4 * w);
    }
    for (uint32_t r = 0; r < kInfoRecords; ++r) {
        uint8_t* record = page + kInfoRecordBytes * r;
        if (F() == 1)
            PutLe32(record + kInfoXorAt, GetLe32(record + kInfoXorAt) ^ header_xor);
        for (uint32_t j = 1; j <= kInfoEntries; ++j) {
            const uint64_t logical = uint64_t{Start(0)} + j;
            uint32_t entry = 0;
            if (logical < Start(1))
                entry = logical < m_dev_blocks ? m_dwBlockMap[s][logical] : kNoBlock;
            PutLe16(record + kInfoEntriesAt + 2 * (j - 1), entry & 0xFFFF);
        }
    }
    PageFinish(s);
}

void BBMgr_MTK_WCT::MakeListHeaderPage(int s)
{
    std::memcpy(m_PageBuf[s], kListHeader, kListHeaderBytes);
    // The spare keeps the image's bytes: no code.
    PageFinish(s, false);
}

// ---- Space page ----

uint32_t BBMgr_MTK_WCT::SpacePageBound() const
{
    const uint32_t code = m_num_code_partitions;
    return F() == 1 && code > 0 && Attr(code - 1, kAttrUImage) ? code - 1 : code;
}

int64_t BBMgr_MTK_WCT::SpacePageCount() const
{
    const int64_t code = m_num_code_partitions;
    if (F() != 1)
        return code - 2;
    return code - 3 - (code > 0 && Attr(static_cast<uint32_t>(code - 1), kAttrUImage) ? 1 : 0);
}

void BBMgr_MTK_WCT::SpacePageSlot(int s, uint8_t* slot) const
{
    std::memset(slot, 0xFF, kSpaceSlotBytes);
    const uint32_t code = m_num_code_partitions;
    if (code == 0 || !Attr(code - 1, kAttrUImage))
        return;
    const uint32_t u = code - 1;
    PutLe32(slot, ListValue(s, Start(u)));
    PutLe32(slot + 4, ListValue(s, uint64_t{Start(u)} + Size(u) - 1));
}

void BBMgr_MTK_WCT::MakeSpacePage(int s)
{
    uint8_t* page = m_PageBuf[s];
    const uint32_t first = F() == 1 ? 3 : 2, end = first + 14;
    const uint32_t bound = SpacePageBound();
    PutLe32(page + kSpaceCountAt, static_cast<uint32_t>(std::max<int64_t>(SpacePageCount(), 0)));
    uint32_t at = kSpaceRecordsAt;
    for (uint32_t i = first; i < end; ++i) {
        if (i == first + 10) {
            SpacePageSlot(s, page + at);
            at += kSpaceSlotBytes;
        }
        uint8_t* record = page + at;
        std::memset(record, 0, kSpaceRecordBytes);
        if (i < bound && !SpacePageRecordZero(i)) {
            const uint64_t start = Start(i);
            const uint32_t last = ListValue(s, start + Size(i) - 1);
            PutLe32(record, ListValue(s, start));
            PutLe32(record + 4, last);
            PutLe32(record + 8, MaxBlks(i) ? ListValue(s, start + MaxBlks(i) - 1) : last);
        }
        at += kSpaceRecordBytes;
    }
    std::memset(page + at, 0, kSpaceZeros);
    uint32_t sum = 0;
    for (uint32_t w = 0; w < kSpaceSumAt / 4; ++w)
        sum += GetLe32(page + 4 * w);
    PutLe32(page + kSpaceSumAt, sum);
    PageFinish(s);
}

// ---- List page ----

uint32_t BBMgr_MTK_WCT::ListPageBound() const
{
    const uint32_t code = m_num_code_partitions;
    return F() == 1 && code > 0 && Attr(code - 1, kAttrUImage) ? code - 1 : code;
}

int64_t BBMgr_MTK_WCT::ListPageCount() const
{
    const int64_t code = m_num_code_partitions;
    if (F() == 3)
        return code - 1;
    return code - 2 - (F() == 1 && code > 0 && Attr(static_cast<uint32_t>(code - 1), kAttrUImage) ? 1 : 0);
}

void BBMgr_MTK_WCT::MakeListPage(int s)
{
    uint8_t* page = m_PageBuf[s];
    const uint32_t first = F() == 3 ? 1 : 2;
    const uint32_t bound = ListPageBound();
    for (uint32_t k = 0; k < kListRecords; ++k) {
        const uint32_t i = first + k;
        if (ListPageRecordKept(i))
            continue;
        uint8_t* record = page + kListRecordBytes * k;
        const bool listed = i < bound;
        PutLe32(record + 8, listed && !(F() == 1 && i == first) ? ListValue(s, Start(i)) : 0);
        if (Attr(i, kAttrBlockList))
            std::memcpy(record + 12, "ENFB", 4);
        else if (Attr(i, kAttrReserved))
            std::memcpy(record + 12, "RESB", 4);
        if (listed && Attr(i, kAttrFirstRecord))
            PutLe32(page + 8, ListValue(s, Start(i)));
    }
    PutLe32(page + kListCountAt, static_cast<uint32_t>(std::max<int64_t>(ListPageCount(), 0)));
    PageFinish(s);
}

// ---- Block-list pages ----

bool BBMgr_MTK_WCT::MakeBlockListPage(int s, uint32_t n, uint32_t p)
{
    if (Attr(n, kAttrListFromPage1)) {
        if (p == 0)
            return false;
        --p;
    }
    const uint64_t per_page = m_mainarea_sz_bytes / 4;
    const uint64_t first = uint64_t{p} * per_page;
    if (first > Size(n))
        return false;
    const uint64_t entries = std::min<uint64_t>(per_page, Size(n) - first);
    uint8_t* page = m_PageBuf[s];
    for (uint64_t k = 0; k < entries; ++k)
        PutLe32(page + 4 * k, ListValue(s, uint64_t{Start(n)} + first + 1 + k));
    PageFinish(s);
    return true;
}

// ---- Extended header ----

void BBMgr_MTK_WCT::MakeExHeaderPage(int s)
{
    uint8_t* header = m_ExHeaderData[s];
    GetExtBlkData(header);
    const uint64_t base = m_ex_header0 == 0 ? 0 : Start(1);
    const uint64_t last = uint64_t{Start(1)} + Size(1) - 1;
    for (uint32_t t = 0; t < 10; ++t)
        if (base + t <= last)
            PutLe32(header + 32 + 4 * t, ListValue(s, base + t));
    PutLe32(header + 72, ListValue(s, last));
}

void BBMgr_MTK_WCT::MakeExHeaderPart(int s, uint32_t page_no)
{
    uint8_t* page = m_PageBuf[s];
    const uint64_t main = m_mainarea_sz_bytes;
    const uint64_t lo = std::max<uint64_t>(m_ex_addr, page_no * main);
    const uint64_t hi = std::min<uint64_t>(uint64_t{m_ex_addr} + kExHeaderBytes, (page_no + 1) * main);
    if (lo < hi)
        std::memcpy(page + (lo - page_no * main), m_ExHeaderData[s] + (lo - m_ex_addr), hi - lo);
    PageFinish(s);
}

// ---- FS pages ----

void BBMgr_MTK_WCT::MakePatternPage(int s, uint32_t region)
{
    uint8_t* page = m_PageBuf[s];
    std::memcpy(page, m_pattern_data, m_page_sz_bytes);
    if (m_dev_word_size == 2)
        Swap16(page, m_page_sz_bytes);
    const uint32_t value = m_BadBlksInRegion[s][region] + kPatternBase;
    for (uint32_t at : kPatternValueAt)
        PutLe32(page + at, value);
    uint8_t* spare = page + m_mainarea_sz_bytes;
    if (m_ECCVersion == 2)
        SetSpareAreaValues_Ver2(page, spare, true);
    else
        SetSpareAreaValues(page, spare, true, static_cast<int>(value));
    if (m_dev_word_size == 2)
        Swap16(page, m_page_sz_bytes);
}

void BBMgr_MTK_WCT::MakeMappingTablePage(int s, uint32_t region, uint32_t page_no)
{
    uint8_t* page = m_PageBuf[s];
    const FsRegion& r = m_logical_remap_blk[region];
    const uint64_t lo = uint64_t{page_no} * m_mainarea_sz_bytes, hi = lo + m_mainarea_sz_bytes;
    const uint64_t slots = uint64_t{r.mapping_table_size} - 16;
    const uint8_t* records = m_FsRemapRecords[s];
    for (uint32_t k = 0; k < m_FsRemapCount[s]; ++k) {
        const uint8_t* rec = records + kRemapRecordBytes * k;
        if (rec[0] != (region & 0xFF))
            continue;
        const uint32_t j = uint32_t{rec[1]} | uint32_t{rec[2]} << 8;
        const uint32_t g = rec[3];
        const uint32_t next = uint32_t{rec[4]} | uint32_t{rec[5]} << 8;
        const uint32_t position = uint32_t{rec[6]} | uint32_t{rec[7]} << 8;
        if (2ull * j >= lo && 2ull * j < hi)
            PutLe16(page + (2ull * j - lo), position);
        if (slots >= lo && slots < hi)
            PutLe16(page + (slots - lo) + 2 * g, next);
    }
    uint8_t* spare = page + m_mainarea_sz_bytes;
    if (m_ECCVersion == 2)
        SetSpareAreaValues_Ver2(page, spare, true);
    else
        SetSpareAreaValues(page, spare, true, 0);
    if (m_dev_word_size == 2)
        Swap16(page, m_page_sz_bytes);
}
