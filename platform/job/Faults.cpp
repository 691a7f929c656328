#include "platform/job/Faults.h"

#include <random>
#include <stdexcept>
#include <string>

#include "platform/nand/NandSockets.h"

namespace sim::job {

namespace {

NandDevice& DeviceOf(NandSockets& sockets, int socket)
{
    if (socket < 1 || socket > 4)
        throw std::invalid_argument("socket " + std::to_string(socket) + " (sockets are 1 to 4)");
    return sockets.device(4 - socket);
}

void CheckBlock(const NandGeometry& g, uint32_t block)
{
    if (block >= g.blocks)
        throw std::invalid_argument("block " + std::to_string(block) + " (the device has " +
                                    std::to_string(g.blocks) + " blocks)");
}

void CheckPage(const NandGeometry& g, uint32_t block, uint32_t page)
{
    CheckBlock(g, block);
    if (page >= g.pages_per_block)
        throw std::invalid_argument("page " + std::to_string(page) + " (a block has " +
                                    std::to_string(g.pages_per_block) + " pages)");
}

} // namespace

void ApplyFaults(NandSockets& sockets, const DeviceFaults& faults)
{
    const NandGeometry& g = sockets.geometry();
    for (const auto& b : faults.bad) {
        NandDevice& d = DeviceOf(sockets, b.socket);
        CheckBlock(g, b.block);
        d.AddFactoryBadBlock(b.block);
    }
    if (faults.random_bad) {
        // The raw generator output is the same on every platform (the
        // standard's distributions are not), so a seed names one layout.
        std::mt19937_64 rng(faults.seed);
        for (int socket = 1; socket <= 4; ++socket) {
            NandDevice& d = DeviceOf(sockets, socket);
            uint32_t candidates = 0;
            for (uint32_t b = 1; b < g.blocks; ++b)
                candidates += d.IsFactoryBad(b) ? 0 : 1;
            if (faults.random_bad > candidates)
                throw std::invalid_argument(std::to_string(faults.random_bad) + " random bad blocks (socket " +
                                            std::to_string(socket) + " has " + std::to_string(candidates) +
                                            " good blocks after block 0)");
            for (uint32_t n = 0; n < faults.random_bad;) {
                const uint32_t b = 1 + static_cast<uint32_t>(rng() % (g.blocks - 1));
                if (d.IsFactoryBad(b))
                    continue;
                d.AddFactoryBadBlock(b);
                ++n;
            }
        }
    }
    for (const auto& p : faults.fail_program) {
        NandDevice& d = DeviceOf(sockets, p.socket);
        CheckPage(g, p.block, p.page);
        d.FailProgram(p.block, p.page);
    }
    for (const auto& b : faults.fail_erase) {
        NandDevice& d = DeviceOf(sockets, b.socket);
        CheckBlock(g, b.block);
        d.FailErase(b.block);
    }
    for (const auto& f : faults.flips) {
        NandDevice& d = DeviceOf(sockets, f.socket);
        CheckPage(g, f.block, f.page);
        const uint32_t page_bytes = g.PageBytes();
        if (f.count == 0 || f.count > page_bytes * 8)
            throw std::invalid_argument("flip count " + std::to_string(f.count) + " (1 to " +
                                        std::to_string(page_bytes * 8) + " bits a page)");
        // One bit per byte from the page's start, then the next bit of each
        // byte again.
        for (uint32_t i = 0; i < f.count; ++i)
            d.FlipBits(f.block, f.page, i % page_bytes, static_cast<uint8_t>(1u << (i / page_bytes)));
    }
}

std::array<std::vector<uint32_t>, 4> FactoryBadBlocks(NandSockets& sockets)
{
    std::array<std::vector<uint32_t>, 4> out;
    for (int socket = 1; socket <= 4; ++socket) {
        NandDevice& d = sockets.device(4 - socket);
        for (uint32_t b = 0; b < sockets.geometry().blocks; ++b)
            if (d.IsFactoryBad(b))
                out[socket - 1].push_back(b);
    }
    return out;
}

} // namespace sim::job
