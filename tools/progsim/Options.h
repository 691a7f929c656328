// The job command's flags.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/job/Dump.h"
#include "platform/job/Faults.h"
#include "platform/job/Job.h"

namespace progsim {

struct Options {
    bool help = false;
    bool list_schemes = false;
    bool debug = false;

    std::string image;       // empty: the demonstration image
    std::string write_image; // where to save the job's image, if anywhere

    // The scheme, features, job parameters, sockets, host policy and
    // operations; the image and the observers are the program's.
    sim::job::JobSpec job;
    uint32_t blocks = 2048; // of the simulated device
    sim::job::DeviceFaults faults;
    sim::job::FpgaKind fpga = sim::job::FpgaKind::Standard;

    std::string devices_dir; // start from the devices a previous --dump left there
    std::string dump_dir;
    std::optional<sim::job::DumpRange> dump_blocks;
    std::string read_out_dir;
};

// Parses the command line (argv[0] is skipped). False with `error` set on
// bad input: an unknown flag, a missing or malformed value, an unreadable
// features file.
bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error);

// A number as the flags take it: decimal, or hexadecimal after 0x; with
// `allow_negative` a leading minus gives the 32-bit two's complement.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t& value, bool allow_negative = false);

const char* UsageText();

} // namespace progsim
