// Reproducible pseudo-random test data.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

// Takes the low byte of each mt19937 output, a sequence the C++ standard fixes for each seed.
inline std::vector<uint8_t> RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}
