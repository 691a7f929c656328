// Paths of the reference data under tests/data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline std::string TestDataPath(const std::string& name)
{
    return std::string(NANDALG_TESTDATA_DIR) + "/" + name;
}

// A page-sized test pattern that differs from byte to byte and from seed to
// seed (no run of 0xFF, so a page holding it never looks erased).
inline std::vector<uint8_t> TestPattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 7));
    return v;
}
