// Multiplication in GF(2^m) the slow way, as an independent reference for the
// tests of the codes: the carry-less product reduced by the field polynomial
// (its x^m term included) one bit at a time.
#pragma once

#include <cstdint>

inline uint32_t GfMultiplySlow(uint32_t a, uint32_t b, int m, uint32_t field)
{
    uint32_t product = 0;
    for (; b != 0; b >>= 1) {
        if (b & 1)
            product ^= a;
        a <<= 1;
        if (a >> m)
            a ^= field;
    }
    return product;
}
