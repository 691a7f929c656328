// The simulated programmer's protocol-violation log. Device models (NAND,
// FPGA state machine, mass-storage engine) and the simulated host append a
// line whenever the code under test drives them in a way the real hardware
// would not accept (a wrong cycle order, a read while busy, a double free of
// a host buffer...). Every job leaves it empty unless a test expects a
// violation; the test fixture checks it at the end of every test.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class ViolationLog {
public:
    void add(std::string text);
    std::vector<std::string> entries() const;
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    void clear();
    // True when some entry contains `fragment`.
    bool contains(const std::string& fragment) const;
    // All entries, one a line (for failure messages).
    std::string text() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// The one log of the simulated programmer.
ViolationLog& violations();

} // namespace sim
