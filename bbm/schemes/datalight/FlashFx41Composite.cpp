/*
 * Runs two inner schemes on one device: the front scheme, which works in device block numbers, and
 * scheme 210 for the volume from m_first to m_volume_end, which counts its blocks from 0.
 * InnerSchemesSetUp has to succeed before blocks are translated, pages fetched or notices passed
 * on, because those methods use both inner schemes without a null check. Page data comes from the
 * front scheme, except page 0 of the volume's map blocks, which 210 supplies. Bad blocks are
 * recorded here first and then handed to the inner schemes, with m_first subtracted for the
 * volume.
 */
#include "bbm/schemes/datalight/FlashFx41Composite.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint32_t kFx41Id = 210;
constexpr uint8_t kMarker[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};

} // namespace

FlashFx41Composite::FlashFx41Composite(BB_SCHEME_CTOR_PARAMS, const FlashFx41Split& split)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_split(split)
{
}

FlashFx41Composite::~FlashFx41Composite()
{
    // The reverse order of construction: each DeleteObj pops its own entry.
    if (m_fx41_bbm_p)
        m_fx41_bbm_p->DeleteObj();
    m_fx41_bbm_p = nullptr;
    if (m_front_bbm_p)
        m_front_bbm_p->DeleteObj();
    m_front_bbm_p = nullptr;
}

// The inner schemes differ only in their block counts; everything else, the bad-block maximum
// included, is passed on from this object.
BadBlockMgr::BB_SCHEME_PARAMS FlashFx41Composite::Record(uint32_t dev_blocks, uint32_t img_blocks) const
{
    return {dev_blocks,
            img_blocks,
            m_pages_per_blk,
            m_blk_bad_max,
            m_mainarea_sz_words,
            m_spare_sz_words,
            m_flash_prog_api_p,
            static_cast<uint8_t>(m_dev_width_bits),
            m_die_avail_start,
            m_die_img_start,
            m_die_avail_end,
            m_die_img_end,
            m_dev_avail_max};
}

// Looks up the id, then the name for the log, then builds the scheme. Each failure is raised with
// its own line and gives null. The caller keeps the result, which the destructor releases through
// DeleteObj.
BadBlockMgr* FlashFx41Composite::Construct(BB_SCHEME_PARAMS* record, int id)
{
    FlashProgAPI* api = m_flash_prog_api_p;
    char message[128];
    BBQueryFn query = nullptr;
    if (!GetBBSchemeCallBack(id, &query)) {
        std::snprintf(message, sizeof message, "%s ID=0x%2X", "Unsupported ", static_cast<unsigned>(id));
        api->ExceptionThrow(553, m_split.lines.unsupported, m_split.file, message);
        return nullptr;
    }
    const char* name = nullptr;
    if (!BBSchemeGetName(query, &name)) {
        api->ExceptionThrow(553, m_split.lines.no_name, m_split.file, "Error, BBM not contructed");
        return nullptr;
    }
    std::snprintf(message, sizeof message, "Bad blocking scheme = %s", name);
    api->EvtLogPost(message);
    BadBlockMgr* scheme = nullptr;
    if (!BBSchemeContruct(query, record, &scheme) || !scheme) {
        api->ExceptionThrow(553, m_split.lines.not_constructed, m_split.file, "Error, BBM not contructed");
        return nullptr;
    }
    return scheme;
}

uint32_t FlashFx41Composite::VolumeBlocks() { return m_fx41_bbm_p ? m_fx41_bbm_p->NumBlocksProgGet() : 0; }

// The map copies are the last two blocks that the volume programs: with m_first 96 and 3909 volume
// blocks the map starts at 96 + 3909 - 2 = 4003. Without a volume scheme the result is m_first.
uint32_t FlashFx41Composite::MapBlock() const
{
    return m_first + (m_fx41_bbm_p ? m_fx41_bbm_p->NumBlocksProgGet() : 2) - 2;
}

void FlashFx41Composite::InnerSchemesSetUp(const char* feature)
{
    FlashProgAPI* api = m_flash_prog_api_p;
    const FlashFx41Split::Lines& lines = m_split.lines;
    // The volume's records must not wrap: it needs blocks on the device and
    // in the image.
    const uint64_t tail = uint64_t{m_dev_blocks} - m_volume_end;
    // Blocks outside the volume, in front and behind, come off both the device and the image. With
    // 4096 of each, m_first 96 and a volume reaching the device's end, the volume gets 4000 of
    // each.
    const uint64_t taken = uint64_t{m_first} + tail;
    if (taken >= m_dev_blocks || m_img_blocks < taken) {
        RaiseF(553, lines.page_size, m_split.file, "the value of '%s' is over range!", feature);
        return;
    }
    const uint32_t volume_dev = static_cast<uint32_t>(m_dev_blocks - taken);
    const uint32_t volume_img = static_cast<uint32_t>(m_img_blocks - taken);
    // A scheme that already exists is kept, so a repeated call only initializes it again.
    if (!m_front_bbm_p) {
        BB_SCHEME_PARAMS record = Record(m_dev_blocks, m_img_blocks);
        m_front_bbm_p = Construct(&record, static_cast<int>(m_split.front_id));
    }
    if (!m_fx41_bbm_p) {
        BB_SCHEME_PARAMS record = Record(volume_dev, volume_img);
        m_fx41_bbm_p = Construct(&record, kFx41Id);
    }
    if (!m_front_bbm_p) {
        api->ExceptionThrow(553, lines.front_missing, m_split.file, m_split.front_missing);
        return;
    }
    // The front scheme must be initialized before the selection is saved below, since what is
    // saved is the selection it made.
    m_front_bbm_p->Initialize();
    m_front_bbm_p->NewImageDataNotify();
    if (!m_fx41_bbm_p) {
        api->ExceptionThrow(553, lines.fx41_missing, m_split.file, "FX41 not contructed");
        return;
    }
    // The inner 210 selects its map blocks by its own numbering, the
    // composite's blocks there: those keep the selection the front scheme
    // gave them unless they are the composite's own map blocks.
    const uint32_t inner_reserve = static_cast<uint32_t>(uint64_t{volume_dev} * 24 / 1024);
    const uint32_t own = volume_img - inner_reserve;
    // `own` wraps when the reserve exceeds the volume's image; the first test rules that out, and
    // the second keeps both blocks on the device. For 4000 volume blocks the reserve is 93 and
    // `own` 3907, while the map really lies at 4003 when m_first is 96.
    const bool own_known = inner_reserve <= volume_img && uint64_t{own} + 1 < m_dev_blocks;
    const int before[2] = {own_known && api->SectorSelGet(1, own), own_known && api->SectorSelGet(1, own + 1)};
    m_fx41_bbm_p->Initialize();
    m_fx41_bbm_p->NewImageDataNotify();
    // Valid only after the volume's Initialize, which settles how many blocks it programs.
    const uint32_t map = MapBlock();
    for (uint32_t k = 0; k < 2 && own_known; ++k)
        if (own + k != map && own + k != map + 1)
            api->SectorSelSet(1, own + k, before[k] ? 1 : 0);
    api->SectorSelSet(1, map, 1);
    api->SectorSelSet(1, map + 1, 1);
    api->SectorSelCommit(0, 0, 0);
}

void FlashFx41Composite::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    // Gives every socket a defined number even when the block is out of range.
    std::fill_n(phys, kMaxSockets, blk);
    if (blk < uint64_t{m_first} + m_data_offset_blks) {
        m_front_bbm_p->BlockNumTranslate(blk, phys);
        return;
    }
    if (blk < m_volume_end) {
        // Data blocks move down by m_data_offset_blks, the map blocks do not, as 210 finds its map
        // by its own number. The test above ensures blk >= m_first + m_data_offset_blks, so
        // subtracting both cannot wrap.
        const unsigned long b = blk < MapBlock() ? blk - m_data_offset_blks : blk;
        m_fx41_bbm_p->BlockNumTranslate(b - m_first, phys);
        for (int s = 0; s < kMaxSockets; ++s)
            phys[s] += m_first;
        return;
    }
    m_flash_prog_api_p->ExceptionThrow(553, m_split.lines.translate, m_split.file,
                                       "BlockNumTranslate() blk over range!");
}

// Ends with the volume's map, but never beyond the image or the device; the sum is formed in 64
// bits so that it cannot wrap.
uint32_t FlashFx41Composite::NumBlocksProgGet()
{
    return static_cast<uint32_t>(
        std::min<uint64_t>({m_img_blocks, m_dev_blocks, uint64_t{m_first} + VolumeBlocks()}));
}

void FlashFx41Composite::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                     ImagePageInfo& ipi)
{
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        m_flash_prog_api_p->ExceptionThrow(40, m_split.lines.page_range, m_split.file, nullptr);
        return;
    }
    mode = DATA_MODE_COMMON;
    // The image's page is the default, set before either inner scheme is asked.
    ImagePageGet(blk, page, data_p, ipi, m_split.file);
    // The front scheme also handles the volume's data blocks and the map blocks' pages from 1 on.
    if (blk < MapBlock() || page != 0) {
        m_front_bbm_p->PageDataGet(blk, page, mode, data_p, ipi);
        return;
    }
    if (blk >= m_volume_end) {
        m_flash_prog_api_p->ExceptionThrow(553, m_split.lines.page_over, m_split.file,
                                           "PageDataGet() block_num over range!");
        return;
    }
    m_fx41_bbm_p->PageDataGet(blk - m_first, 0, mode, data_p, ipi);
    // The marker goes over the first eight spare bytes, in the buffer that 210 handed out. Asking
    // for the page again writes the same bytes.
    for (int s = 0; s < kMaxSockets; ++s)
        if (data_p[s])
            std::copy_n(kMarker, 8, data_p[s] + m_mainarea_sz_bytes);
}

int FlashFx41Composite::ReportBadBlock(unsigned short socket_mask, unsigned long blk)
{
    const int own = BadBlockMgr::ReportBadBlock(socket_mask, blk);
    if (own)
        return own;
    const bool in_volume = blk >= m_first && blk < m_volume_end;
    // The front scheme is told of every block here, but for a block inside the volume the answer
    // returned is the volume's.
    if (m_split.front_sees_all) {
        const int front = m_front_bbm_p->ReportBadBlock(socket_mask, blk);
        return in_volume ? m_fx41_bbm_p->ReportBadBlock(socket_mask, blk - m_first) : front;
    }
    if (blk < m_first)
        return m_front_bbm_p->ReportBadBlock(socket_mask, blk);
    return in_volume ? m_fx41_bbm_p->ReportBadBlock(socket_mask, blk - m_first) : 0;
}

void FlashFx41Composite::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    m_front_bbm_p->NewDevicesNotify();
    m_fx41_bbm_p->NewDevicesNotify();
}

bool FlashFx41Composite::BadBlocksReadNotify()
{
    // The first true ends the chain, and the schemes after it are not notified.
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    if (m_front_bbm_p->BadBlocksReadNotify())
        return true;
    return m_fx41_bbm_p->BadBlocksReadNotify();
}

int FlashFx41Composite::QueryExpOnChipECCState(int blk)
{
    if (!m_split.volume_on_chip_ecc)
        return 0;
    // The sign is tested before the cast, which would turn a negative number into a huge block
    // that passes as part of the volume.
    return blk >= 0 && static_cast<uint32_t>(blk) >= m_first ? 15 : 0;
}
