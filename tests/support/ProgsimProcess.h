// The job command as its users run it: the built progsim program started
// with its arguments, stdin empty, its output and exit status collected.
//
//   const ProgsimOutcome o = RunProgsim({"--blocks", "8", "--scheme", "26"});
//   EXPECT_EQ(o.status, 0) << o.err;
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct ProgsimOutcome {
    int status = -1; // the exit status (128 + the signal when killed)
    std::string out, err;
};

// progsim sits in the build folder, one level above the test programs.
std::string ProgsimPath();
ProgsimOutcome RunProgsim(const std::vector<std::string>& args);

// The "--bad SOCKET:BLOCK,..." arguments of factory bad blocks given by
// socket index (socket number 4 - index); none for a socket without any.
std::vector<std::string> BadBlockArguments(const std::array<std::set<uint32_t>, 4>& by_index);
