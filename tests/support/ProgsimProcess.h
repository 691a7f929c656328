// The job command as its users run it: the built progsim program started
// with its arguments, stdin empty, its output and exit status collected.
//
//   const ProgsimOutcome o = RunProgsim({"--blocks", "8", "--scheme", "26"});
//   EXPECT_EQ(o.status, 0) << o.err;
#pragma once

#include <string>
#include <vector>

struct ProgsimOutcome {
    int status = -1; // the exit status (128 + the signal when killed)
    std::string out, err;
};

// progsim sits in the build folder, one level above the test programs.
std::string ProgsimPath();
ProgsimOutcome RunProgsim(const std::vector<std::string>& args);
