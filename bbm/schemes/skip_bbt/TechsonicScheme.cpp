#include "bbm/schemes/skip_bbt/TechsonicScheme.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bbm/schemes/partition/SocketChecks.h"
#include "bbm/schemes/skip/ByteFields.h"

namespace {
constexpr uint32_t kNameBytes = 13;
} // namespace

TechsonicScheme::TechsonicScheme(BB_SCHEME_CTOR_PARAMS, const Style& style)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_style_p(&style)
{
}

TechsonicScheme::~TechsonicScheme()
{
    for (unsigned char*& page : m_BBTablePage_p) {
        delete[] page;
        page = nullptr;
    }
}

uint32_t TechsonicScheme::RangeBlocks() const
{
    const uint64_t reserved = uint64_t{m_dwDevBlocksOffset} + m_blk_bad_max;
    return reserved <= m_dev_blocks ? static_cast<uint32_t>(m_dev_blocks - reserved) : 0;
}

void TechsonicScheme::Initialize()
{
    BadBlockMgr::Initialize();
    for (unsigned char*& page : m_BBTablePage_p) {
        if (page == nullptr)
            page = new (std::nothrow) unsigned char[m_page_sz_bytes];
        if (page == nullptr) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_style_p->file, "Malloc is not successful.");
            return;
        }
        std::fill_n(page, m_page_sz_bytes, 0xFF);
    }
    m_dwDevBlocksOffset = 0;
    m_flash_prog_api_p->SFValueGet(kOffsetFeature, &m_dwDevBlocksOffset);
    // The offset and the bad-block reserve must leave the device's blocks
    // a range of their own, or N would wrap to the image's size.
    if (uint64_t{m_dwDevBlocksOffset} + m_blk_bad_max > m_dev_blocks) {
        RaiseF(553, __LINE__, m_style_p->file,
               "\"%s\" of %u leaves no blocks of the %u to program with %u bad blocks allowed", kOffsetFeature,
               m_dwDevBlocksOffset, m_dev_blocks, m_blk_bad_max);
        return;
    }
    // The list of every bad block a socket may have must fit the page.
    const uint64_t list_end = 20 + 2 * uint64_t{m_blk_bad_max};
    if (list_end > m_page_sz_bytes) {
        RaiseF(553, __LINE__, m_style_p->file, "A table of %u bad blocks does not fit a page of %u bytes",
               m_blk_bad_max, m_page_sz_bytes);
        return;
    }
    if (m_style_p->mode5) {
        const uint32_t n = NumBlocksProgGet();
        if (n > 0) {
            m_flash_prog_api_p->SectorSelSet(1, n - 1, 1);
            m_flash_prog_api_p->SectorSelSet(0, n - 1, 1);
            m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
        }
    }
}

uint32_t TechsonicScheme::NumBlocksProgGet()
{
    const uint32_t r = RangeBlocks();
    const uint32_t table = m_dwDevBlocksOffset == 0 ? 1 : 0;
    if (m_style_p->mode5)
        return m_img_blocks < r ? m_img_blocks : r + table;
    return std::min(m_img_blocks, r) + table;
}

uint32_t TechsonicScheme::NumBlocksReadGet() { return std::min(m_img_blocks, RangeBlocks()); }

void TechsonicScheme::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    // The skip translation's, and its 40 as that translation reports it; a
    // socket rejected for want of good blocks runs past the device, is out
    // of the job and raises nothing.
    static constexpr const char* kSkipFile = "..\\BBMgr_Skip";
    const unsigned raise_mask = ((1u << kMaxSockets) - 1) & ~m_dwShortMask;
    if (m_dwDevBlocksOffset == 0 && uint64_t{blk} + 1 == NumBlocksProgGet()) {
        SkipWalk(0, phys, 0, raise_mask, __LINE__, kSkipFile);
        return;
    }
    SkipWalk(blk + m_dwDevBlocksOffset + 1, phys, 0, raise_mask, __LINE__, kSkipFile);
}

void TechsonicScheme::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                  ImagePageInfo& ipi)
{
    const uint32_t n = NumBlocksProgGet();
    if (blk > n || page > m_pages_per_blk) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, m_style_p->file, nullptr);
        return;
    }
    if (m_dwDevBlocksOffset == 0 && uint64_t{blk} + 1 == n) {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = m_BBTablePage_p[s];
        return;
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
}

bool TechsonicScheme::BadBlocksReadNotify()
{
    m_dwShortMask = 0;
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    const bool refused = ShortSocketsReject();
    for (int s = 0; s < kMaxSockets; ++s)
        TablePageBuild(s);
    return refused;
}

bool TechsonicScheme::ShortSocketsReject()
{
    // The highest skip position the range takes: N - 1 with the table in
    // position 0, else that of logical block N - 1, N + k.
    const uint32_t n = NumBlocksProgGet();
    if (n == 0)
        return false;
    const uint64_t last = m_dwDevBlocksOffset == 0 ? uint64_t{n} - 1 : uint64_t{n} + m_dwDevBlocksOffset;
    unsigned long phys[kMaxSockets] = {};
    SkipWalk(static_cast<unsigned long>(std::min<uint64_t>(last, 0xFFFFFFFFu)), phys, 0, 0);
    bool refused = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        if (phys[s] < m_dev_blocks)
            continue;
        // The table takes one good block beside the range: a socket with the
        // bad blocks allowed has one too few. One the bad-block check failed
        // is already out.
        m_dwShortMask |= 1u << s;
        if (!SocketChecks::FailedByDefaults(*this, s))
            refused |= SocketChecks::Reject(*this, s, "Not enough good blocks for the image on Skt%d",
                                            static_cast<int>(SocketNumChange(s + 1)));
    }
    return refused;
}

void TechsonicScheme::TablePageBuild(int s)
{
    unsigned char* page = m_BBTablePage_p[s];
    if (page == nullptr)
        return;
    // The whole page, on a 16-bit bus too, before the fields.
    std::fill_n(page, m_page_sz_bytes, 0xFF);
    std::memcpy(page, m_style_p->name, kNameBytes);
    page[13] = 0x00;
    const BadBlkTable* list = m_bad_blk_list_p[s];
    const uint32_t listed = list ? m_bad_blk_listed[s] : 0;
    uint32_t at;
    if (m_style_p->wide_count) {
        PutLe16(page + 16, listed + 1);
        page[18] = page[19] = 0x00;
        at = 20;
    } else {
        page[16] = static_cast<unsigned char>(listed + 1);
        page[17] = page[18] = 0x00;
        at = 19;
    }
    for (uint32_t k = 0; k < listed && at + 2 <= m_page_sz_bytes; ++k, at += 2)
        PutLe16(page + at, list[k].dwBlkNum & 0xFFFFu);
}
