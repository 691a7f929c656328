// The engine's block walks played against four socket images, so that a
// scheme test can assert what lands on each device, byte for byte, and what
// a read would hand back.
//
//   SocketDevices dev(*scheme);                 // four erased devices
//   auto problems = ProgramWalk(*scheme, host(), dev, bad);
//   EXPECT_TRUE(problems.empty());
//   EXPECT_TRUE(dev.BlockEquals(s, phys, host().Image(), logical));
//   EXPECT_FALSE(dev.Programmed(s, phys, page));  // a page left out
//
// Program: every logical block below NumBlocksProgGet that job list 1
// selects is translated; each of its pages comes from PageDataGet over one
// window of the whole host image and is written to the translated block of
// each active socket, unless the page's pointer leaves that socket out (a
// left-out page stays erased and is not counted as programmed). Read: every
// logical block below NumBlocksReadGet, with no selection; a translation of
// 0xFFFFFFFF leaves the block out of that socket's read image.
// ReadIntoWindow reads as the engine's read does, page by page into the
// targets PageDataGetRead gives (a null target leaves the page out).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "platform/host/SimHost.h"
#include "support/SchemeFixture.h"

struct SocketDevices {
    explicit SocketDevices(const BadBlockMgr& scheme);

    uint32_t blocks;
    uint32_t pages;
    uint32_t page_bytes;
    uint64_t block_bytes;
    std::array<std::vector<uint8_t>, 4> data;       // by socket index, erased to 0xFF
    std::array<std::vector<uint8_t>, 4> programmed; // by socket index, one flag per page

    // Block `blk` of socket index s equals block `image_blk` of `image`.
    bool BlockEquals(int s, uint32_t blk, const std::vector<uint8_t>& image, uint32_t image_blk) const;
    bool BlockErased(int s, uint32_t blk) const;

    uint8_t* Page(int s, unsigned long blk, uint32_t page);
    const uint8_t* Page(int s, unsigned long blk, uint32_t page) const;
    std::vector<uint8_t> PageData(int s, uint32_t blk, uint32_t page) const;
    bool Programmed(int s, uint32_t blk, uint32_t page) const;
    uint32_t ProgrammedPages(int s) const;
};

// Problems found: a selected block with no physical block on an active
// socket, a write to one of the socket's bad blocks, a page programmed twice.
std::vector<std::string> ProgramWalk(BadBlockMgr& scheme, sim::SimHost& host, SocketDevices& devices,
                                     const SocketBadBlocks& bad);

// images[s] receives socket index s's read image (0xFF where nothing was
// read). Problems: a physical block at or beyond the device other than
// 0xFFFFFFFF.
std::vector<std::string> ReadWalk(BadBlockMgr& scheme, sim::SimHost& host, const SocketDevices& devices,
                                  std::array<std::vector<uint8_t>, 4>& images);

// The engine's read of socket index `socket` into `window`: logical blocks
// of the window's range below NumBlocksReadGet, each page copied to the
// target PageDataGetRead gives. Problems: a read beyond the device.
std::vector<std::string> ReadIntoWindow(BadBlockMgr& scheme, ImagePageInfo& window, const SocketDevices& devices,
                                        int socket);

// An image of `blocks` blocks of geometry g in which every page differs
// from the others and no byte is 0xFF (no page is erased data).
std::vector<uint8_t> PatternImage(const SchemeGeometry& g, uint32_t blocks);
// The bytes of page (blk, page) of an image of geometry g.
std::vector<uint8_t> ImagePage(const std::vector<uint8_t>& image, const SchemeGeometry& g, uint32_t blk,
                               uint32_t page);

// One logical block of a job and the image block it must carry.
struct Placement {
    uint32_t logical;
    uint32_t image_block;
};

// On every active socket, each placement's logical block lies where its
// translation puts it, equal to its image block of `image`, and every other
// block below `checked_blocks` is erased. Problems: what differs.
std::vector<std::string> PlacementProblems(BadBlockMgr& scheme, const SocketDevices& devices,
                                           const std::vector<uint8_t>& image, const std::vector<Placement>& placements,
                                           uint32_t checked_blocks);
// The same with each block of `logical` carrying its own image block.
std::vector<std::string> PlacementProblems(BadBlockMgr& scheme, const SocketDevices& devices,
                                           const std::vector<uint8_t>& image, const std::vector<uint32_t>& logical,
                                           uint32_t checked_blocks);
