// What a whole job through the job layer did, for failure messages, and the
// checks every job fixture makes of a job that must pass.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/job/Job.h"

// Each operation: whether it ran, its value, what it raised, each socket's
// outcome and every failure report; then the job layer's problems.
std::string DescribeJob(const sim::job::JobResult& r);

// Every operation ran and every socket passed it, with no failure report.
void ExpectJobPassed(const sim::job::JobResult& r);

// A read-out callback that copies each socket's read into reads[4 - socket]
// (socket index order), ignoring bytes past the buffer's end.
std::function<void(int, uint64_t, const uint8_t*, size_t)> ReadOutInto(std::array<std::vector<uint8_t>, 4>& reads);
