// Builds a load module's configuration record (big-endian, 4,164 bytes)
// around a KEY=VALUE text, for tests of the loader and the host driver.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test {

inline std::vector<uint8_t> ModuleRecord(const std::string& text)
{
    std::vector<uint8_t> r(0x44 + 0x1000, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        r[at] = uint8_t(v >> 24);
        r[at + 1] = uint8_t(v >> 16);
        r[at + 2] = uint8_t(v >> 8);
        r[at + 3] = uint8_t(v);
    };
    put32(0x00, 0x2BAD4ADAu);
    put32(0x04, 0x1000u);
    put32(0x08, static_cast<uint32_t>(text.size()));
    std::memcpy(&r[0x24], "OSE load module", 15);
    std::memcpy(&r[0x44], text.data(), text.size() < 0x1000 ? text.size() : 0x1000);
    return r;
}

} // namespace test
