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

// Block-map information page: the six entries of each record.
constexpr uint32_t kInfoEntries = 6;
// Space page: the slot before the record of partition first + 10.
constexpr uint32_t kSpaceSlotBytes = 16;

void Swap16(uint8_t* p, uint32_t bytes)
{
    for (uint32_t k = 0; k + 1 < bytes; k += 2)
        std::swap(p[k], p[k + 1]);
}

} // namespace

const char* BBMgr_MTK_WCT::PartTag(uint32_t i) const
{
    if (Attr(i, kAttrBlockList))
        return "ENFB";
    if (Attr(i, kAttrReserved))
        return "RESB";
    return nullptr;
}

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
    uint32_t header_xor = 0;
    if (F() == 1) {
        const uint8_t* header = ExHeaderFor(s);
        for (uint32_t w = 0; w < kExHeaderBytes / 4; ++w)
            header_xor ^= GetLe32(header + 4 * w);
    }
    uint32_t entries[kInfoEntries];
    for (uint32_t j = 1; j <= kInfoEntries; ++j) {
        const uint64_t logical = uint64_t{Start(0)} + j;
        entries[j - 1] = logical < Start(1) ? (logical < m_dev_blocks ? m_dwBlockMap[s][logical] : kNoBlock) : 0;
    }
    MtkListPages::InfoRecords(m_PageBuf[s], entries, F() == 1, header_xor);
    PageFinish(s);
}

void BBMgr_MTK_WCT::MakeListHeaderPage(int s)
{
    MtkListPages::ListHeader(m_PageBuf[s]);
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
    uint8_t slot[kSpaceSlotBytes];
    SpacePageSlot(s, slot);
    MtkListPages::SpaceLayout layout;
    layout.first = F() == 1 ? 3 : 2;
    layout.bound = SpacePageBound();
    layout.count = SpacePageCount();
    layout.slot = slot;
    layout.zero_record = [this](uint32_t i) { return SpacePageRecordZero(i); };
    MtkListPages::Space(m_PageBuf[s], *this, s, layout);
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
    MtkListPages::ListLayout layout;
    layout.first = F() == 3 ? 1 : 2;
    layout.bound = ListPageBound();
    layout.count = ListPageCount();
    layout.first_zero = F() == 1;
    layout.kept_record = [this](uint32_t i) { return ListPageRecordKept(i); };
    MtkListPages::List(m_PageBuf[s], *this, s, layout);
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
    if (!MtkListPages::BlockList(m_PageBuf[s], *this, s, n, m_mainarea_sz_bytes / 4, p))
        return false;
    PageFinish(s);
    return true;
}

// ---- Extended header ----

void BBMgr_MTK_WCT::MakeExHeaderPage(int s)
{
    GetExtBlkData(m_ExHeaderData[s]);
    FillExHeader(m_ExHeaderData[s], s);
}

void BBMgr_MTK_WCT::FillExHeader(uint8_t* header, int s) const
{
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
        ExHeaderShare(s, page + (lo - page_no * main), static_cast<uint32_t>(lo - m_ex_addr),
                      static_cast<uint32_t>(hi - lo));
    PageFinish(s);
}

void BBMgr_MTK_WCT::ExHeaderShare(int s, uint8_t* share, uint32_t from, uint32_t bytes)
{
    std::memcpy(share, ExHeaderFor(s) + from, bytes);
}

// ---- FS pages ----

namespace {
constexpr uint32_t kPatternBase = 12; // the pattern page's value: the region's bad blocks + 12
} // namespace

void BBMgr_MTK_WCT::MakePatternPage(int s, uint32_t region)
{
    uint8_t* page = m_PageBuf[s];
    std::memcpy(page, m_pattern_data, m_page_sz_bytes);
    if (m_dev_word_size == 2)
        Swap16(page, m_page_sz_bytes);
    const uint32_t value = m_BadBlksInRegion[s][region] + kPatternBase;
    MtkListPages::PatternValue(page, value);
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
