// Device faults of a job, in the terms a programmer's operator uses: socket
// numbers 1 to 4 and physical blocks of the simulated device.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sim {
class NandSockets;
}

namespace sim::job {

struct DeviceFaults {
    struct Block {
        int socket;
        uint32_t block;
    };
    struct Page {
        int socket;
        uint32_t block;
        uint32_t page;
    };
    struct Flips {
        int socket;
        uint32_t block;
        uint32_t page;
        uint32_t count; // bits flipped on every read of the page
    };

    std::vector<Block> bad;           // factory bad blocks
    uint32_t random_bad = 0;          // further factory bad blocks per socket, drawn from `seed`
    uint64_t seed = 1;
    std::vector<Page> fail_program;   // the program of that page fails
    std::vector<Block> fail_erase;    // every erase of that block fails
    std::vector<Flips> flips;
};

// Applies the faults to the four devices. The random bad blocks avoid block
// 0 and the blocks already bad on that socket. Throws std::invalid_argument
// for a socket, block, page or count outside the device.
void ApplyFaults(NandSockets& sockets, const DeviceFaults& faults);

// The factory bad blocks of each socket (index socket number − 1), in order.
std::array<std::vector<uint32_t>, 4> FactoryBadBlocks(NandSockets& sockets);

} // namespace sim::job
