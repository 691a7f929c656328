// Generator polynomials of narrow-sense binary BCH codes, computed by the
// compiler: for a field GF(2^m) given by its field polynomial (alpha = x) and
// a number t of correctable bits, g(x) is the least common multiple of the
// minimal polynomials of alpha^1 .. alpha^2t.
//
// Usage, for a code whose generator is fixed:
//     constinit const auto kGen = BchGeneratorCoefficients<14, 0x402B, 18>();
//     BchParityLfsr lfsr(kGen);        // kGen.size() - 1 is the degree
// BchGeneratorFamily(m, field, t) gives the generators of every t' <= t in
// one evaluation (for tables of many t).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// A binary polynomial of degree up to 575: bit i of the whole (word 0 holds
// degrees 0 to 63) is the coefficient of x^i.
struct Gf2Polynomial {
    std::array<uint64_t, 9> bits{};
    int degree = 0;

    constexpr int Coefficient(int i) const { return int((bits[size_t(i / 64)] >> (i % 64)) & 1u); }
};

namespace bch_generator_detail {

constexpr uint32_t GfMultiply(uint32_t a, uint32_t b, int m, uint32_t field)
{
    uint32_t product = 0;
    while (b != 0) {
        if (b & 1u)
            product ^= a;
        b >>= 1;
        a <<= 1;
        if (a >> m)
            a ^= field;
    }
    return product;
}

// acc += p * x^shift, for 0 <= shift < 64.
constexpr void AddShifted(Gf2Polynomial& acc, const Gf2Polynomial& p, int shift)
{
    for (size_t w = acc.bits.size(); w-- > 0;) {
        uint64_t v = p.bits[w] << shift;
        if (shift != 0 && w > 0)
            v |= p.bits[w - 1] >> (64 - shift);
        acc.bits[w] ^= v;
    }
}

// True when alpha^e is a conjugate of alpha^j for an odd j below e, that is
// when its minimal polynomial is already a factor.
constexpr bool Covered(uint32_t e, uint32_t order, int m)
{
    for (uint32_t j = 1; j < e; j += 2) {
        uint32_t c = j;
        for (int s = 0; s < m; ++s) {
            if (c == e)
                return true;
            c = (2 * c) % order;
        }
    }
    return false;
}

} // namespace bch_generator_detail

template <int MaxT>
struct BchGenerators {
    std::array<Gf2Polynomial, MaxT + 1> g{}; // g[t]; g[0] = 1
};

// g[t] for t = 0 .. MaxT over GF(2^m) with the field polynomial `field` (the
// x^m term included, for example 0x201B for x^13 + x^4 + x^3 + x + 1).
// alpha^2j is a conjugate of alpha^j, so each step only brings in the
// minimal polynomial of alpha^(2t-1), unless an earlier one holds that root.
template <int MaxT>
constexpr BchGenerators<MaxT> BchGeneratorFamily(int m, uint32_t field)
{
    using namespace bch_generator_detail;
    const uint32_t order = (1u << m) - 1;
    BchGenerators<MaxT> family{};
    family.g[0].bits[0] = 1;
    for (int t = 1; t <= MaxT; ++t) {
        family.g[size_t(t)] = family.g[size_t(t) - 1];
        const uint32_t first = uint32_t(2 * t - 1);
        if (Covered(first, order, m))
            continue;
        uint32_t gamma = 1;
        for (uint32_t j = 0; j < first; ++j)
            gamma = GfMultiply(gamma, 2, m, field);
        // Minimal polynomial: the product of (x + gamma) over the conjugates
        // gamma, gamma^2, gamma^4, ... of alpha^first.
        std::array<uint32_t, 33> c{};
        c[0] = 1;
        int degree = 0;
        uint32_t e = first;
        do {
            for (int d = degree + 1; d >= 0; --d) {
                const uint32_t lower = d > 0 ? c[size_t(d) - 1] : 0;
                const uint32_t here = d <= degree ? GfMultiply(c[size_t(d)], gamma, m, field) : 0;
                c[size_t(d)] = lower ^ here;
            }
            ++degree;
            gamma = GfMultiply(gamma, gamma, m, field);
            e = (2 * e) % order;
        } while (e != first);
        Gf2Polynomial product{};
        for (int d = 0; d <= degree; ++d) {
            if (c[size_t(d)] > 1)
                throw "minimal polynomial with a coefficient outside GF(2)";
            if (c[size_t(d)] != 0)
                AddShifted(product, family.g[size_t(t)], d);
        }
        product.degree = family.g[size_t(t)].degree + degree;
        if (product.degree > 575)
            throw "generator of degree above 575";
        family.g[size_t(t)] = product;
    }
    return family;
}

// The generator of the t-bit code as coefficients (0 or 1) from degree 0 up;
// the array holds degree + 1 entries.
template <int M, uint32_t Field, int T>
constexpr auto BchGeneratorCoefficients()
{
    constexpr Gf2Polynomial g = BchGeneratorFamily<T>(M, Field).g[T];
    std::array<int, size_t(g.degree) + 1> coefficients{};
    for (int i = 0; i <= g.degree; ++i)
        coefficients[size_t(i)] = g.Coefficient(i);
    return coefficients;
}
