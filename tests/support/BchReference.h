// A bit-serial reference for the BCH parity of scheme tests: the classic
// systematic shift-register division, one message bit at a time, written
// from the definition and independent of the product's table-driven divider.
#pragma once

#include <cstdint>
#include <vector>

// The remainder of m(x) * x^r divided by g(x) (g[i] the coefficient of x^i,
// g[r] = 1). `message` lists the coefficients of m(x) from the highest degree
// down. Result: r coefficients, index i that of x^i.
inline std::vector<int> BchReferenceRemainder(const std::vector<int>& message, const int* g, int r)
{
    std::vector<int> p(size_t(r), 0);
    // Plain indexing: the loop runs once per message bit and coefficient,
    // which must stay quick in unoptimised test builds too.
    int* q = p.data();
    for (int bit : message) {
        const int feedback = (bit ^ q[r - 1]) & 1;
        for (int j = r - 1; j >= 1; --j)
            q[j] = q[j - 1] ^ (feedback & g[j]);
        q[0] = feedback & g[0];
    }
    return p;
}

// The bits of `bytes`, each byte most significant bit first (true) or least
// significant bit first (false), in byte order.
inline std::vector<int> BchMessageBits(const std::vector<uint8_t>& bytes, bool msb_first)
{
    std::vector<int> bits;
    bits.reserve(bytes.size() * 8);
    for (uint8_t b : bytes)
        for (int k = 0; k < 8; ++k)
            bits.push_back((b >> (msb_first ? 7 - k : k)) & 1);
    return bits;
}
