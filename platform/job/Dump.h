// What a job left on each simulated device, as files:
//   socket-N.bin      physical blocks first..last of socket N, every page of
//                     every block in order, page bytes (data then spare) each;
//                     the file starts at block `first`
//   socket-N-otp.bin  the device's OTP pages in order
#pragma once

#include <cstdint>
#include <string>

namespace sim {
class NandSockets;
}

namespace sim::job {

struct DumpRange {
    uint32_t first = 0;
    uint32_t last = UINT32_MAX; // inclusive; past the device: its last block
};

// Writes the two files of each socket in `sockets` (bit n − 1: socket n) into
// the existing directory `dir`. False with `error` set when a file cannot be
// written or the range holds no block of the device.
bool DumpDevices(NandSockets& nand, uint8_t sockets, const std::string& dir, const DumpRange& range,
                 std::string& error);

} // namespace sim::job
