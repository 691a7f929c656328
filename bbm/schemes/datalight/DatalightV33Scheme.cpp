#include "bbm/schemes/datalight/DatalightV33Scheme.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bbm/schemes/datalight/DatalightCodes.h"
#include "include/Kernel.h"

namespace {

constexpr uint32_t kKindHeader = 0x10000000u;

void Put(uint8_t* at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

DatalightV33Scheme::DatalightV33Scheme(BB_SCHEME_CTOR_PARAMS, const DatalightV33Style& style)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_style(style)
{
    for (int s = 0; s < kMaxSockets; ++s) {
        m_HeaderPhyBlockNext[s] = m_dev_blocks - 1;
        m_HeaderPhyBlock[s] = m_dev_blocks - (style.header_in_highest ? 1 : 2);
    }
}

DatalightV33Scheme::~DatalightV33Scheme() { FreeBuffers(); }

void DatalightV33Scheme::FreeBuffers()
{
    for (int s = 0; s < kMaxSockets; ++s) {
        delete[] m_HeaderPage_p[s];
        delete[] m_PageBuf_p[s];
        m_HeaderPage_p[s] = m_PageBuf_p[s] = nullptr;
    }
    m_buffer_bytes = 0;
}

void DatalightV33Scheme::Initialize()
{
    ReserveRead();
    SetUp();
}

void DatalightV33Scheme::ReserveRead()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    uint32_t reserved = static_cast<uint32_t>(uint64_t{m_dev_blocks} * m_style.reserve_per_1024 / 1024);
    // A maximum that leaves no room for the two header blocks is ignored
    // as one at or above the device is.
    uint32_t value = 0;
    if (api->SFValueGet("BB: max allowed", &value) && value < m_dev_blocks && uint64_t{value} + 2 <= m_dev_blocks)
        reserved = value;
    m_blk_bad_max = reserved;
    m_ReservedAreaBlocks = reserved + 2;
    kern::dbg_printf("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", m_blk_bad_max, m_ReservedAreaBlocks);
    m_dwSerialNumber = 0;
    api->SFValueGet("Serial Number", &m_dwSerialNumber);
    kern::dbg_printf("Serial Number = 0x%X\n", m_dwSerialNumber);
}

void DatalightV33Scheme::SetUp()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    BadBlockMgr::Initialize();
    m_dwHeaderExtraBytes = m_ReservedAreaBlocks * 4 + 48;
    const uint32_t bytes = m_dwHeaderExtraBytes + m_page_total_bytes;
    if (m_buffer_bytes < bytes)
        FreeBuffers();
    for (int s = 0; s < kMaxSockets; ++s) {
        if (!m_HeaderPage_p[s])
            m_HeaderPage_p[s] = new (std::nothrow) uint8_t[bytes];
        if (!m_PageBuf_p[s])
            m_PageBuf_p[s] = new (std::nothrow) uint8_t[m_page_total_bytes];
        // The page buffer is handed out as the header pages: it is needed
        // as much as the header buffer.
        if (!m_HeaderPage_p[s] || !m_PageBuf_p[s]) {
            api->ExceptionThrow(553, m_style.memory_init, m_style.file, "NO enough memory gotten\n");
            return;
        }
        std::memset(m_HeaderPage_p[s], 0xFF, bytes);
        std::memset(m_PageBuf_p[s], 0xFF, m_page_total_bytes);
    }
    m_buffer_bytes = bytes;

    const uint32_t header = HeaderBlock();
    const uint32_t reserved = m_blk_bad_max;
    if (m_img_blocks < m_dev_blocks)
        PostF("WARNNING!!!!Only #%d blocks had been supported by the algo while this chips has #%d blocks, Please note "
              "the block#%dth within your data file have to be empty, otherwise this BBM CANNOT work properly!\n",
              static_cast<int>(m_img_blocks), static_cast<int>(m_dev_blocks), static_cast<int>(header));
    PostF("Please note the blocks from #%d to #%d of data file will be truncated as this is bad block reserved area!\n",
          static_cast<int>(m_dev_blocks - reserved), static_cast<int>(m_dev_blocks - 1));
    for (uint64_t b = m_dev_blocks; b-- > uint64_t{m_dev_blocks} - reserved;)
        if (b < m_img_blocks && b != header)
            api->SectorSelSet(1, static_cast<uint32_t>(b), 0);
    api->SectorSelSet(1, header, 1);
    api->SectorSelCommit(0, 0, 0);
    api->EvtLogPost("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
}

bool DatalightV33Scheme::Report(int s)
{
    return m_flash_prog_api_p->MisCompareReport(AlgorithmTypes::DEV_OP_E(6), static_cast<uint8_t>(1u << s), 0, 1) == 0;
}

bool DatalightV33Scheme::HeaderBlocksFind(int s, bool* refused)
{
    const BadBlkTable* list = m_bad_blk_list_p[s];
    const uint32_t n = m_bad_blk_listed[s];
    const int64_t top = int64_t{m_dev_blocks} - 1;
    const int64_t low = int64_t{m_dev_blocks} - m_blk_bad_max;
    // Moves `block` down past listed blocks while `more` holds after a pass
    // that moved it. The highest-header form walks the list downwards, and
    // a match on its first entry ends the passes.
    const auto skip = [&](int64_t& block, auto more) {
        bool moved;
        do {
            moved = false;
            if (m_style.header_in_highest) {
                for (uint32_t j = n; j-- > 0;)
                    if (list[j].dwBlkNum == block) {
                        --block;
                        moved = j != 0;
                    }
            } else {
                for (uint32_t j = 0; j < n; ++j)
                    if (list[j].dwBlkNum == block) {
                        --block;
                        moved = true;
                    }
            }
        } while (moved && more(block));
    };
    // The first search finds the highest good block; whatever ended its
    // passes, it must lie above the area's lower end.
    int64_t first = top;
    skip(first, [&](int64_t b) { return b > low; });
    if (first != top && first <= low) {
        PostF("FAILED to found m_HeaderPhyBlockNext at dut%d", s);
        *refused |= Report(s);
        return false;
    }
    int64_t second = first - 1;
    skip(second, [&](int64_t b) { return b >= low; });
    if (second < low) {
        PostF("FAILED to found m_HeaderPhyBlock at dut%d", s);
        *refused |= Report(s);
        return false;
    }
    // 206 records the highest good block and programs the header to the one
    // below it; 263 the other way round.
    const int64_t header = m_style.header_in_highest ? first : second;
    const int64_t next = m_style.header_in_highest ? second : first;
    m_HeaderPhyBlock[s] = static_cast<uint32_t>(header);
    m_HeaderPhyBlockNext[s] = static_cast<uint32_t>(next);
    return true;
}

bool DatalightV33Scheme::ReplacementsFind(int s, bool* refused)
{
    FlashProgAPI* api = m_flash_prog_api_p;
    BadBlkTable* list = m_bad_blk_list_p[s];
    const uint32_t n = m_bad_blk_listed[s];
    const int64_t low = int64_t{m_dev_blocks} - m_blk_bad_max;
    const int64_t header = m_HeaderPhyBlock[s], next = m_HeaderPhyBlockNext[s];
    const auto in_job = [&](int64_t b) {
        return b >= 0 && b < m_img_blocks && api->SectorSelGet(1, static_cast<uint32_t>(b));
    };
    int64_t cursor = m_dev_blocks;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t b = list[k].dwBlkNum;
        if (b > low) {
            list[k].dwAux = b;
            continue;
        }
        --cursor;
        for (bool moved = true; moved && cursor >= 0;) {
            moved = false;
            if (cursor == header || cursor == next) {
                --cursor;
                moved = true;
            }
            for (uint32_t j = n; j-- > 0;)
                if (list[j].dwBlkNum == cursor) {
                    --cursor;
                    moved = true;
                }
        }
        list[k].dwAux = cursor >= 0 ? static_cast<uint32_t>(cursor) : b;
        // Two logical blocks never share one physical block: the area's two
        // blocks below the top R are also programmed as their own. The
        // header's logical block is programmed into the header block, so
        // its own number (below the top when the image is shorter) is free.
        if (!in_job(b))
            continue;
        if (cursor < 0)
            PostF("No replacement block left for bad block %u at dut%d", b, s);
        else if (in_job(cursor) && cursor != HeaderBlock())
            PostF("Replacement block %u of bad block %u at dut%d is a block of the image", static_cast<uint32_t>(cursor),
                  b, s);
        else
            continue;
        *refused |= Report(s);
        return false;
    }
    return true;
}

bool DatalightV33Scheme::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool refused = false;
    for (int s = 0; s < kMaxSockets && !refused; ++s) {
        if (HeaderBlocksFind(s, &refused))
            ReplacementsFind(s, &refused);
    }
    if (refused)
        return true;
    return BMPBufferGenerate();
}

bool DatalightV33Scheme::BMPBufferGenerate()
{
    const uint32_t h = m_dwHeaderExtraBytes;
    const uint32_t areas = m_ReservedAreaBlocks;
    uint8_t log2_main = 0;
    while ((uint64_t{1} << log2_main) < m_mainarea_sz_bytes)
        ++log2_main;
    for (int s = 0; s < kMaxSockets; ++s) {
        uint8_t* header = m_HeaderPage_p[s];
        if (!header) {
            m_flash_prog_api_p->ExceptionThrow(553, m_style.memory_build, m_style.file, "NO enough memory gotten\n");
            return 15;
        }
        std::memset(header, 0xFF, h);
        std::memcpy(header, "dBBM5.00", 8);
        Put(header + 8, m_dwSerialNumber, 4);
        Put(header + 12, 12, 4);
        Put(header + 16, m_pages_per_blk, 2);
        header[18] = log2_main;
        header[19] = 0;
        Put(header + 20, areas, 2);
        Put(header + 22, 0, 2);
        Put(header + 24, m_dev_blocks - areas, 4);
        Put(header + 28, areas, 4);
        Put(header + 32, 1, 4);
        Put(header + 36, m_HeaderPhyBlockNext[s], 3);
        header[39] = 0;
        Put(header + 40, 0, 4);
        Put(header + 44, 0, 4);
        const auto entry = [&](uint32_t phys, uint32_t value) {
            const int64_t i = int64_t{m_dev_blocks} - phys;
            if (i >= 1 && i <= areas)
                Put(header + 44 + 4 * i, value, 4);
        };
        for (uint32_t k = 0; k < m_bad_blk_listed[s]; ++k)
            entry(m_bad_blk_list_p[s][k].dwAux, m_bad_blk_list_p[s][k].dwBlkNum & 0x0FFFFFFFu);
        entry(m_HeaderPhyBlock[s], kKindHeader | (m_HeaderPhyBlock[s] & 0x0FFFFFFFu));
        entry(m_HeaderPhyBlockNext[s], kKindHeader | (m_HeaderPhyBlockNext[s] & 0x0FFFFFFFu));
        Put(header + 44, DatalightHeaderCrc(header, h), 4);
        if (m_dev_word_size == 2)
            BBMgr_SwapEndian(header, h, nullptr, 16);
    }
    return false;
}

void DatalightV33Scheme::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    const bool header = blk == HeaderBlock();
    if (header)
        kern::dbg_printf("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n",
                         static_cast<int>(m_HeaderPhyBlock[0]), static_cast<int>(m_HeaderPhyBlock[1]),
                         static_cast<int>(m_HeaderPhyBlock[2]), static_cast<int>(m_HeaderPhyBlock[3]));
    for (int s = 0; s < kMaxSockets; ++s) {
        phys[s] = header ? m_HeaderPhyBlock[s] : blk;
        if (header)
            continue;
        if (const BadBlkTable* e = ListEntry(s, blk))
            phys[s] = e->dwAux;
    }
}

bool DatalightV33Scheme::HeaderPage(unsigned long blk, unsigned long page) const
{
    return blk == HeaderBlock() && m_mainarea_sz_bytes && page <= m_dwHeaderExtraBytes / m_mainarea_sz_bytes;
}

void DatalightV33Scheme::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                     ImagePageInfo& ipi)
{
    mode = DATA_MODE_COMMON;
    ImagePageGet(blk, page, data_p, ipi, m_style.file);
    if (!HeaderPage(blk, page))
        return;
    const uint8_t* image = data_p[0];
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s) {
        uint8_t* buffer = m_PageBuf_p[s];
        std::memcpy(buffer, image, m_page_total_bytes);
        std::memcpy(buffer, m_HeaderPage_p[s] + page * m_mainarea_sz_bytes, m_mainarea_sz_bytes);
        data_p[s] = buffer;
    }
}

void DatalightV33Scheme::SparePut(uint8_t* page, uint32_t at, const uint8_t* bytes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (uint64_t{at} + i < m_spare_sz_bytes)
            page[m_mainarea_sz_bytes + at + i] = bytes[i];
}

void DatalightV33Scheme::SwEccWrite(uint8_t* page, uint32_t from, bool spare_code, uint32_t lead)
{
    const uint32_t pieces = m_mainarea_sz_bytes / 512;
    for (uint32_t k = 0; k < pieces; ++k) {
        uint8_t code[3];
        NANDSwEccBytes(NANDCalcSwEcc(page + 512 * k, 512), code);
        SparePut(page, from + 3 * k, code, 3);
    }
    if (!spare_code)
        return;
    uint8_t block[512];
    std::memset(block, 0xFF, sizeof block);
    std::memcpy(block, page + m_mainarea_sz_bytes, std::min(lead, m_spare_sz_bytes));
    uint8_t code[2];
    NANDSwEccSpareBytes(NANDCalcSwEcc(block, 512), code);
    SparePut(page, from + 3 * pieces, code, 2);
}
