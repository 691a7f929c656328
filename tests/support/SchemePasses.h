// The engine's block and page walks, played at the scheme level onto four
// simulated devices, so that a scheme test can assert what would land on
// each socket's device byte for byte before the engine itself runs the job.
//
//   SocketDevices dev(g);                       // erased devices of geometry g
//   ImagePageInfo w = host().MakeWindow(0, bytes, 0, blocks);
//   ProgramPass(*scheme(), host(), w, dev);     // as the engine's program
//   EXPECT_EQ(dev.PageBytes(1, 3, 0), ...);     // socket index 1, block 3, page 0
//   ReadPass(*scheme(), w, dev, 0);             // socket index 0 into the window
//
// The walks follow the engine's rules: logical blocks from the window's
// first block up to the scheme's bound (program: NumBlocksProgGet, read:
// NumBlocksReadGet); program asks the host's list 1 selection; a page whose
// pointers leave a socket out is not written there; a page left out on every
// socket is not written at all. Writing a page twice, or past the device, is
// a test failure, as it would be on a real device.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "support/SchemeFixture.h"

class SocketDevices {
public:
    explicit SocketDevices(const SchemeGeometry& g);

    uint32_t Blocks() const { return m_blocks; }
    uint32_t Pages() const { return m_pages; }
    uint32_t PageBytes() const { return m_page_bytes; }

    // The bytes of one page of socket index s's device.
    std::vector<uint8_t> PageData(int s, uint32_t blk, uint32_t page) const;
    bool Programmed(int s, uint32_t blk, uint32_t page) const;
    // Pages programmed on socket index s, in all.
    uint32_t ProgrammedPages(int s) const;
    // Writes `count` bytes into a page (as a program would), failing the test
    // when the page is already programmed or past the device.
    void Program(int s, unsigned long blk, uint32_t page, const uint8_t* data, uint32_t count);
    const uint8_t* Page(int s, unsigned long blk, uint32_t page) const;
    uint8_t* Page(int s, unsigned long blk, uint32_t page);

private:
    uint32_t m_blocks;
    uint32_t m_pages;
    uint32_t m_page_bytes;
    std::array<std::vector<uint8_t>, 4> m_data;
    std::array<std::vector<uint8_t>, 4> m_programmed;
};

// Image of `blocks` blocks of geometry g in which every page differs from
// every other and no page is erased data.
std::vector<uint8_t> PatternImage(const SchemeGeometry& g, uint32_t blocks);
// The bytes of image page (blk, page) of such an image.
std::vector<uint8_t> ImagePage(const std::vector<uint8_t>& image, const SchemeGeometry& g, uint32_t blk,
                               uint32_t page);

// The program walk onto the sockets of `active_mask` (bit = socket index).
void ProgramPass(BadBlockMgr& scheme, FlashProgAPI& host, ImagePageInfo& window, SocketDevices& devices,
                 unsigned active_mask = 0xF);
// The read walk of socket index `socket` into the window.
void ReadPass(BadBlockMgr& scheme, ImagePageInfo& window, const SocketDevices& devices, int socket);
