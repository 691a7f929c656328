/*
 * Plays a scheme's program and read jobs on byte arrays that stand for the devices in four
 * sockets. ProgramWalk asks the scheme where each selected logical block goes and where each
 * page's data lies, and copies it into SocketDevices. ReadWalk and ReadIntoWindow translate again
 * and copy the other way, into whole images or through a window, and PlacementProblems holds the
 * arrays against the image. Findings come back as lines of text, an empty list meaning none. The
 * walks and the placement check pass over inactive sockets, while ReadIntoWindow takes its socket
 * from the caller.
 */
#include "support/SchemeDeviceWalk.h"

#include <algorithm>
#include <cstring>

#include "frame/LM_Phapi.h"

namespace {

// A translation to this number means that the socket has no block for the logical one. ReadWalk
// accepts that and leaves its fill in place; ProgramWalk reports it like any other number past the
// device.
constexpr unsigned long kNoBlock = 0xFFFFFFFFul;

unsigned ActiveMask()
{
    if (!LM_Phapi::m_initialized)
        LM_Phapi::Initialize();
    return LM_Phapi::ActiveDUTMaskGet();
}

std::string Where(int s, unsigned long logical, unsigned long phys)
{
    return "socket index " + std::to_string(s) + " logical " + std::to_string(logical) + " physical " +
           std::to_string(phys);
}

} // namespace

// The sizes are copied from the scheme once, so its geometry must be set before this is built.
// Block sizes are computed in 64 bits because the offsets made from them can pass 4 GiB.
SocketDevices::SocketDevices(const BadBlockMgr& scheme)
    : blocks(scheme.m_dev_blocks),
      pages(scheme.m_pages_per_blk),
      page_bytes(scheme.m_page_sz_bytes),
      block_bytes(uint64_t{scheme.m_pages_per_blk} * scheme.m_page_sz_bytes)
{
    // Each device starts out erased, with no page marked as programmed.
    for (auto& d : data)
        d.assign(blocks * block_bytes, 0xFF);
    for (auto& p : programmed)
        p.assign(size_t{blocks} * pages, 0);
}

// Nothing is checked here: blk must be below blocks and page below pages, which the walks make
// sure of before they call.
uint8_t* SocketDevices::Page(int s, unsigned long blk, uint32_t page)
{
    return data[s].data() + blk * block_bytes + uint64_t{page} * page_bytes;
}

const uint8_t* SocketDevices::Page(int s, unsigned long blk, uint32_t page) const
{
    return data[s].data() + blk * block_bytes + uint64_t{page} * page_bytes;
}

std::vector<uint8_t> SocketDevices::PageData(int s, uint32_t blk, uint32_t page) const
{
    const uint8_t* p = Page(s, blk, page);
    return {p, p + page_bytes};
}

bool SocketDevices::Programmed(int s, uint32_t blk, uint32_t page) const
{
    return programmed[s][size_t{blk} * pages + page] != 0;
}

uint32_t SocketDevices::ProgrammedPages(int s) const
{
    // The flags are 0 or 1, so a page programmed twice counts once.
    return static_cast<uint32_t>(std::count(programmed[s].begin(), programmed[s].end(), 1));
}

bool SocketDevices::BlockEquals(int s, uint32_t blk, const std::vector<uint8_t>& image, uint32_t image_blk) const
{
    // A block past the device, or an image too short to hold image_blk, counts as unequal; this
    // also keeps the iterators below in range.
    if (blk >= blocks || (image_blk + 1) * block_bytes > image.size())
        return false;
    return std::equal(data[s].begin() + blk * block_bytes, data[s].begin() + (blk + 1) * block_bytes,
                      image.begin() + image_blk * block_bytes);
}

bool SocketDevices::BlockErased(int s, uint32_t blk) const
{
    // Judged by content and not by the programmed flags, so a block programmed with nothing but
    // 0xFF still counts as erased.
    return std::all_of(data[s].begin() + blk * block_bytes, data[s].begin() + (blk + 1) * block_bytes,
                       [](uint8_t b) { return b == 0xFF; });
}

std::vector<std::string> ProgramWalk(BadBlockMgr& scheme, sim::SimHost& host, SocketDevices& devices,
                                     const SocketBadBlocks& bad)
{
    std::vector<std::string> problems;
    const unsigned active = ActiveMask();
    ImagePageInfo window = host.MakeWindow(0, static_cast<uint32_t>(host.Image().size()), 0, devices.blocks);
    const uint32_t count = scheme.NumBlocksProgGet();
    for (uint32_t logical = 0; logical < count; ++logical) {
        if (!host.Selected(1, logical))
            continue;
        unsigned long phys[4] = {};
        scheme.BlockNumTranslate(logical, phys);
        bool written[4] = {};
        for (uint32_t page = 0; page < devices.pages; ++page) {
            // Set anew for each page, so that one page's mode does not carry over to the next.
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
            unsigned char* pointers[4] = {};
            scheme.PageDataGet(logical, page, mode, pointers, window);
            for (int s = 0; s < 4; ++s) {
                if (!(active & (1u << s)))
                    continue;
                if (phys[s] >= devices.blocks) {
                    // All pages of the block share this translation, so it is reported on page 0
                    // only: one line instead of 64 for a block of 64 pages.
                    if (page == 0)
                        problems.push_back("no physical block: " + Where(s, logical, phys[s]));
                    continue;
                }
                // In common mode a single source serves all sockets; otherwise each socket has its
                // own pointer, and a null one leaves the page out for that socket alone.
                const unsigned char* src = mode == BadBlockMgr::DATA_MODE_COMMON ? pointers[0] : pointers[s];
                if (src == nullptr)
                    continue; // left-out page
                uint8_t& programmed = devices.programmed[s][size_t{phys[s]} * devices.pages + page];
                // written is still false at the first page that has data, so a bad block is named
                // once per logical block, and not at all if every page is left out.
                if (!written[s] && std::count(bad[s].begin(), bad[s].end(), phys[s]))
                    problems.push_back("bad block written: " + Where(s, logical, phys[s]));
                // The flags live in devices, not in this walk. Two logical blocks sent to the same
                // physical block show up here, and so does a second walk over the same devices;
                // the later data overwrites the earlier.
                if (programmed)
                    problems.push_back("page " + std::to_string(page) + " programmed twice: " +
                                       Where(s, logical, phys[s]));
                written[s] = true;
                programmed = 1;
                std::memcpy(devices.Page(s, phys[s], page), src, devices.page_bytes);
            }
        }
    }
    host.ClearWindows();
    return problems;
}

std::vector<std::string> ReadWalk(BadBlockMgr& scheme, sim::SimHost&, const SocketDevices& devices,
                                  std::array<std::vector<uint8_t>, 4>& images)
{
    std::vector<std::string> problems;
    const unsigned active = ActiveMask();
    const uint32_t count = scheme.NumBlocksReadGet();
    // Blocks that are not read keep 0xFF and look blank in the image.
    for (auto& image : images)
        image.assign(count * devices.block_bytes, 0xFF);
    for (uint32_t logical = 0; logical < count; ++logical) {
        unsigned long phys[4] = {};
        scheme.BlockNumTranslate(logical, phys);
        for (int s = 0; s < 4; ++s) {
            if (!(active & (1u << s)) || phys[s] == kNoBlock)
                continue;
            if (phys[s] >= devices.blocks) {
                problems.push_back("read beyond the device: " + Where(s, logical, phys[s]));
                continue;
            }
            std::copy_n(devices.data[s].begin() + phys[s] * devices.block_bytes, devices.block_bytes,
                        images[s].begin() + logical * devices.block_bytes);
        }
    }
    return problems;
}

std::vector<std::string> ReadIntoWindow(BadBlockMgr& scheme, ImagePageInfo& window, const SocketDevices& devices,
                                        int socket)
{
    std::vector<std::string> problems;
    // The sum is taken in 64 bits so that it cannot wrap. A window of 8 blocks from 24 with 30
    // blocks to read covers 24 to 29.
    const uint64_t end =
        std::min<uint64_t>(uint64_t{window.first_blk} + window.num_blks, scheme.NumBlocksReadGet());
    for (uint64_t blk = window.first_blk; blk < end; ++blk) {
        const auto logical = static_cast<unsigned long>(blk);
        unsigned long phys[4] = {};
        scheme.BlockNumTranslate(logical, phys);
        for (uint32_t page = 0; page < devices.pages; ++page) {
            const uint32_t words = scheme.NumWordsReadPerPageGet(logical, page);
            unsigned char* target = nullptr;
            scheme.PageDataGetRead(logical, page, target, window);
            // Tested before the physical block, so a block whose pages have no target may lack a
            // valid translation without being reported.
            if (target == nullptr)
                continue;
            if (phys[socket] >= devices.blocks) {
                problems.push_back("read beyond the device: " + Where(socket, logical, phys[socket]));
                // The remaining pages would fail on the same block number, so one line per logical
                // block is enough.
                break;
            }
            // The scheme may ask for less than a page, as when the spare area is not read; the cap
            // keeps the copy within one page.
            std::memcpy(target, devices.Page(socket, phys[socket], page),
                        std::min<uint64_t>(uint64_t{words} * scheme.m_dev_word_size, devices.page_bytes));
        }
    }
    return problems;
}

std::vector<uint8_t> PatternImage(const SchemeGeometry& g, uint32_t blocks)
{
    // 1024 + 32 words on a 16-bit bus make 2112 bytes.
    const size_t page_bytes = size_t{g.main_words + g.spare_words} * (g.bus_width / 8u);
    std::vector<uint8_t> image(size_t{blocks} * g.pages_per_block * page_bytes);
    for (size_t k = 0; k < image.size(); ++k) {
        // The remainder by 255 lies in 0 to 254, so pattern data can never pass for erased flash,
        // which BlockErased relies on. Page numbers repeat after 255 pages: page 255 starts with
        // 0, as page 0 does.
        const size_t page = k / page_bytes;
        // Byte 0 of a page carries the page's number; no byte is 0xFF.
        image[k] = static_cast<uint8_t>((k % page_bytes == 0 ? page : page * 7 + k) % 0xFF);
    }
    return image;
}

std::vector<uint8_t> ImagePage(const std::vector<uint8_t>& image, const SchemeGeometry& g, uint32_t blk,
                               uint32_t page)
{
    const size_t page_bytes = size_t{g.main_words + g.spare_words} * (g.bus_width / 8u);
    // Block 2, page 3 with 64 pages per block is page 131 of the image.
    const size_t at = (size_t{blk} * g.pages_per_block + page) * page_bytes;
    return {image.begin() + at, image.begin() + at + page_bytes};
}

std::vector<std::string> PlacementProblems(BadBlockMgr& scheme, const SocketDevices& devices,
                                           const std::vector<uint8_t>& image, const std::vector<Placement>& placements,
                                           uint32_t checked_blocks)
{
    std::vector<std::string> problems;
    const unsigned active = ActiveMask();
    for (int s = 0; s < 4; ++s) {
        if (!(active & (1u << s)))
            continue;
        // Marks the blocks that hold the data expected of them; what remains must be erased.
        std::vector<bool> written(devices.blocks, false);
        for (const Placement& p : placements) {
            unsigned long phys[4] = {};
            scheme.BlockNumTranslate(p.logical, phys);
            // The range test comes first, so the cast to 32 bits and the write to written only see
            // valid block numbers.
            if (phys[s] >= devices.blocks ||
                !devices.BlockEquals(s, static_cast<uint32_t>(phys[s]), image, p.image_block)) {
                problems.push_back("data not in place: " + Where(s, p.logical, phys[s]));
                // The block stays unmarked, so wrong data in it can bring a second line from the
                // loop below.
                continue;
            }
            written[phys[s]] = true;
        }
        // Blocks from checked_blocks on are not searched for stray data, though placements there
        // are still compared.
        for (uint32_t b = 0; b < std::min(checked_blocks, devices.blocks); ++b)
            if (!written[b] && !devices.BlockErased(s, b))
                problems.push_back("socket index " + std::to_string(s) + " block " + std::to_string(b) +
                                   " written, no data of its own");
    }
    return problems;
}

std::vector<std::string> PlacementProblems(BadBlockMgr& scheme, const SocketDevices& devices,
                                           const std::vector<uint8_t>& image, const std::vector<uint32_t>& logical,
                                           uint32_t checked_blocks)
{
    std::vector<Placement> placements;
    // Here a logical block is expected to hold the image block of its own number; schemes that
    // shift data need the overload with explicit placements.
    for (uint32_t l : logical)
        placements.push_back({l, l});
    return PlacementProblems(scheme, devices, image, placements, checked_blocks);
}
