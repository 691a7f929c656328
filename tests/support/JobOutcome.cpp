/*
 * Turns a job result into text that the pass check attaches to its failures, and separately
 * collects read-out data into one buffer per socket.
 */
#include "JobOutcome.h"

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

std::string DescribeJob(const sim::job::JobResult& r)
{
    // Indexed by the numeric outcome, so the strings must keep the enum's order.
    static const char* const kOutcome[] = {"-", "pass", "FAIL", "not run"};
    std::ostringstream out;
    out << "loaded " << r.loaded << ", disconnected " << r.disconnected << "\n";
    for (const auto& op : r.operations) {
        out << sim::job::OperationName(op.op) << ": ran " << op.ran << ", value " << op.value;
        if (op.raised)
            out << ", raised " << op.exception.describe();
        out << ", sockets 1-4";
        for (auto o : op.sockets)
            out << " " << kOutcome[static_cast<int>(o)];
        // The closing std::dec matters: the stream stays in hex otherwise, and a later value of 16
        // would print as 10.
        for (const auto& m : op.reports)
            out << "; report op " << m.op << " mask 0x" << std::hex << int(m.socket_mask) << " address 0x"
                << m.address << " data 0x" << m.data << std::dec;
        out << "\n";
    }
    for (const auto& p : r.problems)
        out << "problem: " << p << "\n";
    return out.str();
}

void ExpectJobPassed(const sim::job::JobResult& r)
{
    // A failed expectation does not stop the function, so the reports are still checked.
    EXPECT_TRUE(r.Passed()) << DescribeJob(r);
    for (const auto& op : r.operations)
        EXPECT_TRUE(op.reports.empty()) << sim::job::OperationName(op.op) << " reported failures\n" << DescribeJob(r);
}

std::function<void(int, uint64_t, const uint8_t*, size_t)> ReadOutInto(std::array<std::vector<uint8_t>, 4>& reads)
{
    // The array is captured by reference and must outlive the callback.
    return [&reads](int socket, uint64_t offset, const uint8_t* data, size_t bytes) {
        std::vector<uint8_t>& read = reads[static_cast<size_t>(4 - socket)];
        // A chunk that crosses the end is dropped whole: 2,048 bytes at offset 3,072 of a
        // 4,096-byte buffer copy nothing.
        if (offset + bytes <= read.size())
            std::copy(data, data + bytes, read.begin() + static_cast<std::ptrdiff_t>(offset));
    };
}
