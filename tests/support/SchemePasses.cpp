/*
 * Plays a scheme's program and read walks against four in-memory devices. ProgramPass asks the
 * scheme for physical blocks and page pointers and hands each page to SocketDevices::Program,
 * which refuses pages past the device or already written; ReadPass copies one device's pages back
 * to wherever the scheme points in the window. PatternImage and ImagePage supply the source image
 * and the bytes to compare with, using the same page size formula as the devices.
 */
#include "support/SchemePasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

// A page is main plus spare words times the bytes per word: 2048 + 128 words on an 8-bit bus and
// 1024 + 64 words on a 16-bit bus both give 2176 bytes. Data starts as 0xFF, like erased flash,
// and the programmed flags start at 0.
SocketDevices::SocketDevices(const SchemeGeometry& g)
    : m_blocks(g.dev_blocks),
      m_pages(g.pages_per_block),
      m_page_bytes((g.main_words + g.spare_words) * (g.bus_width / 8u))
{
    for (int s = 0; s < 4; ++s) {
        m_data[s].assign(size_t{m_blocks} * m_pages * m_page_bytes, 0xFF);
        m_programmed[s].assign(size_t{m_blocks} * m_pages, 0);
    }
}

const uint8_t* SocketDevices::Page(int s, unsigned long blk, uint32_t page) const
{
    // Pages lie one after another, so with 64 pages per block, block 3 page 2 is page 194 of the
    // buffer. Nothing is range-checked here; the caller must do that first.
    return m_data[s].data() + (size_t{blk} * m_pages + page) * m_page_bytes;
}

uint8_t* SocketDevices::Page(int s, unsigned long blk, uint32_t page)
{
    return m_data[s].data() + (size_t{blk} * m_pages + page) * m_page_bytes;
}

std::vector<uint8_t> SocketDevices::PageData(int s, uint32_t blk, uint32_t page) const
{
    const uint8_t* p = Page(s, blk, page);
    return {p, p + m_page_bytes};
}

bool SocketDevices::Programmed(int s, uint32_t blk, uint32_t page) const
{
    return m_programmed[s][size_t{blk} * m_pages + page] != 0;
}

uint32_t SocketDevices::ProgrammedPages(int s) const
{
    // Counting the value 1 is enough because a flag is only ever 0 or 1.
    return static_cast<uint32_t>(std::count(m_programmed[s].begin(), m_programmed[s].end(), 1));
}

void SocketDevices::Program(int s, unsigned long blk, uint32_t page, const uint8_t* data, uint32_t count)
{
    if (blk >= m_blocks || page >= m_pages) {
        ADD_FAILURE() << "socket index " << s << ": program of block " << blk << " page " << page
                      << " past the device";
        return;
    }
    // The flag is kept apart from the data, so a page programmed with nothing but 0xFF still
    // counts as programmed.
    uint8_t& programmed = m_programmed[s][size_t{blk} * m_pages + page];
    if (programmed) {
        ADD_FAILURE() << "socket index " << s << ": block " << blk << " page " << page << " programmed twice";
        // The first program's bytes stay in place, so later comparisons still see them.
        return;
    }
    programmed = 1;
    // A short count leaves the rest of the page at 0xFF, and a count above the page size is cut to
    // it.
    memcpy(Page(s, blk, page), data, std::min(count, m_page_bytes));
}

std::vector<uint8_t> PatternImage(const SchemeGeometry& g, uint32_t blocks)
{
    const size_t page_bytes = size_t{g.main_words + g.spare_words} * (g.bus_width / 8u);
    std::vector<uint8_t> image(size_t{blocks} * g.pages_per_block * page_bytes);
    for (size_t k = 0; k < image.size(); ++k) {
        // The modulo keeps values within 0 to 254. With 2176-byte pages, page 2 starts with 2, and
        // its next byte, k = 4353, is (14 + 4353) % 255 = 32.
        const size_t page = k / page_bytes;
        // Byte 0 of each page carries the page's own number; no byte is 0xFF.
        image[k] = static_cast<uint8_t>((k % page_bytes == 0 ? page : page * 7 + k) % 0xFF);
    }
    return image;
}

std::vector<uint8_t> ImagePage(const std::vector<uint8_t>& image, const SchemeGeometry& g, uint32_t blk,
                               uint32_t page)
{
    const size_t page_bytes = size_t{g.main_words + g.spare_words} * (g.bus_width / 8u);
    const size_t at = (size_t{blk} * g.pages_per_block + page) * page_bytes;
    return {image.begin() + at, image.begin() + at + page_bytes};
}

void ProgramPass(BadBlockMgr& scheme, FlashProgAPI& host, ImagePageInfo& window, SocketDevices& devices,
                 unsigned active_mask)
{
    // The sum is taken in 64 bits, so a large block count in the window cannot wrap round and end
    // the walk early.
    const uint64_t end = std::min<uint64_t>(uint64_t{window.first_blk} + window.num_blks, scheme.NumBlocksProgGet());
    for (uint64_t blk = window.first_blk; blk < end; ++blk) {
        // Deselected blocks are skipped before translation, so no device page of theirs gets
        // marked as programmed.
        if (host.SectorSelGet(1, static_cast<uint32_t>(blk)) == 0)
            continue;
        unsigned long phys[4] = {};
        scheme.BlockNumTranslate(static_cast<unsigned long>(blk), phys);
        for (uint32_t page = 0; page < devices.Pages(); ++page) {
            const uint32_t words = scheme.NumWordsProgPerPageGet(static_cast<unsigned long>(blk), page);
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
            unsigned char* data[4] = {};
            scheme.PageDataGet(static_cast<unsigned long>(blk), page, mode, data, window);
            for (int s = 0; s < 4; ++s) {
                if (!(active_mask & (1u << s)))
                    continue;
                // In common mode every active socket takes slot 0; otherwise each takes its own
                // slot. A null pointer leaves the page unprogrammed on that socket.
                const unsigned char* p = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[s];
                if (p)
                    devices.Program(s, phys[s], page, p, words * (scheme.m_dev_word_size));
            }
        }
    }
}

void ReadPass(BadBlockMgr& scheme, ImagePageInfo& window, const SocketDevices& devices, int socket)
{
    const uint64_t end = std::min<uint64_t>(uint64_t{window.first_blk} + window.num_blks, scheme.NumBlocksReadGet());
    for (uint64_t blk = window.first_blk; blk < end; ++blk) {
        unsigned long phys[4] = {};
        scheme.BlockNumTranslate(static_cast<unsigned long>(blk), phys);
        for (uint32_t page = 0; page < devices.Pages(); ++page) {
            const uint32_t words = scheme.NumWordsReadPerPageGet(static_cast<unsigned long>(blk), page);
            unsigned char* p = nullptr;
            scheme.PageDataGetRead(static_cast<unsigned long>(blk), page, p, window);
            // The scheme gave no destination, so the window is left untouched for this page.
            if (p == nullptr)
                continue;
            // The translated block has to be checked before Page() forms an address from it; the
            // page number is already bounded by the loop.
            if (phys[socket] >= devices.Blocks()) {
                ADD_FAILURE() << "read of block " << phys[socket] << " past the device";
                continue;
            }
            memcpy(p, devices.Page(socket, phys[socket], page),
                   std::min<uint32_t>(words * scheme.m_dev_word_size, devices.PageBytes()));
        }
    }
}
