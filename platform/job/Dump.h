// What a job left on each simulated device, as files, and devices started
// from such files:
//   socket-N.bin      physical blocks first..last of socket N, every page of
//                     every block in order, page bytes (data then spare) each;
//                     the file starts at block `first`
//   socket-N-otp.bin  the device's OTP pages in order
//   socket-N-bad.txt  the device's factory bad blocks, one a line (lines
//                     starting with # are comments); written only with a dump
//                     of the whole device, since the contents alone do not
//                     say which blocks were bad from the factory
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

// False with `error` set when `range` holds no block of a device of
// `blocks` blocks.
bool CheckDumpRange(uint32_t blocks, const DumpRange& range, std::string& error);

// Writes the files of each socket in `sockets` (bit n − 1: socket n) into
// the existing directory `dir`. False with `error` set when a file cannot be
// written or the range holds no block of the device.
bool DumpDevices(NandSockets& nand, uint8_t sockets, const std::string& dir, const DumpRange& range,
                 std::string& error);

// Gives each socket in `sockets` the device a whole-device dump in `dir`
// holds: its blocks, its OTP pages and its factory bad blocks. False with
// `error` set, naming the file, when a file is missing, cannot be read, is
// not of the whole device or lists a block outside it (every file is
// checked before any device is changed; only a read error midway leaves a
// device partly loaded).
bool LoadDevices(NandSockets& nand, uint8_t sockets, const std::string& dir, std::string& error);

} // namespace sim::job
