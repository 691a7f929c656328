// What the simulated host's ExceptionThrow throws: the error that ends the
// current operation. The host's driver catches it around each operation; the
// product never catches it. Deliberately not a std::exception, so that no
// catch of a standard exception in the code under test swallows it.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

struct HostException {
    uint32_t code = 0;
    uint16_t line = 0;
    std::string file;
    std::string message;
    bool has_message = false; // false: the caller passed NULL

    // "code 31 at ..\LM_Phapi line 12: too many elements allocated"
    std::string describe() const;
};

} // namespace sim
