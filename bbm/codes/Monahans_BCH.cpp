#include "bbm/codes/Monahans_BCH.h"

#include <vector>

#include "bbm/codes/BchParityLfsr.h"
#include "include/Kernel.h"

namespace {

constexpr int kFieldPolynomial = 0x8003; // x^15 + x + 1

constexpr std::array<int, BCH::kTableSize> MakeExpTable()
{
    std::array<int, BCH::kTableSize> table{};
    int value = 1;
    for (int e = 0; e < BCH::kFieldOrder; ++e) {
        if (e > 0 && value == 1)
            throw "x^15 + x + 1 is not primitive";
        table[size_t(e)] = value;
        value <<= 1;
        if (value & 0x8000)
            value ^= kFieldPolynomial;
    }
    table[BCH::kZero] = 0;
    return table;
}

constexpr std::array<int, BCH::kRootCount> MakeRootTable()
{
    std::array<int, BCH::kRootCount> roots{};
    size_t count = 0;
    for (int j = 1; j <= 32; ++j) {
        int r = j;
        for (int s = 0; s < 15; ++s) {
            bool seen = false;
            for (size_t i = 0; i < count; ++i)
                seen = seen || roots[i] == r;
            if (!seen) {
                if (count == roots.size())
                    throw "more conjugates than the generator's degree";
                roots[count++] = r;
            }
            r = (2 * r) % BCH::kFieldOrder;
        }
    }
    if (count != roots.size())
        throw "fewer conjugates than the generator's degree";
    return roots;
}

constexpr std::array<int, BCH::kTableSize> kExpTable = MakeExpTable();
constexpr std::array<int, BCH::kRootCount> kRootTable = MakeRootTable();
static_assert(kExpTable[15] == 3, "alpha^15 = alpha + 1");

} // namespace

constinit const std::array<int, BCH::kTableSize> BCH::exp2IntConversionTable = kExpTable;
constinit const std::array<int, BCH::kRootCount> BCH::root = kRootTable;

BCH::BCH()
{
    for (int e = 0; e < kTableSize; ++e)
        m_int2ExpConversionTable[size_t(exp2IntConversionTable[size_t(e)])] = e;

    // g := 1, then g := g * (x + alpha^r) for every root r.
    std::array<int, kParityBits + 1> product;
    m_generator.fill(kZero);
    m_generator[0] = 0;
    int degree = 0;
    for (int r : root) {
        const int factor[2] = {r, 0};
        polyMult(m_generator.data(), degree, factor, 1, product.data());
        ++degree;
        for (int i = 0; i <= degree; ++i)
            m_generator[size_t(i)] = product[size_t(i)];
    }
    // Exponent 0 (the element 1) becomes 1 and the zero element 0. A product
    // over whole conjugacy classes has no other coefficient.
    for (int& c : m_generator) {
        if (c == 0)
            c = 1;
        else if (c == kZero)
            c = 0;
        else
            kern::dbg_printf("BCH constructor error!\n");
    }
}

int BCH::multiply(int a, int b) const
{
    if (a == kZero || b == kZero)
        return kZero;
    return (a + b) % kFieldOrder;
}

int BCH::add(int a, int b) const
{
    return m_int2ExpConversionTable[size_t(exp2IntConversionTable[size_t(a)] ^ exp2IntConversionTable[size_t(b)])];
}

void BCH::polyMult(const int* p, int deg_p, const int* q, int deg_q, int* result) const
{
    for (int i = 0; i <= deg_p + deg_q; ++i)
        result[i] = kZero;
    for (int i = 0; i <= deg_p; ++i) {
        for (int j = 0; j <= deg_q; ++j)
            result[i + j] = add(result[i + j], multiply(p[i], q[j]));
    }
}

void BCH::findRemainderGF2(const int* dividend, int deg_dividend, const int* divisor, int deg_divisor,
                           int* remainder) const
{
    const int length = deg_dividend >= deg_divisor ? deg_dividend + 1 : deg_divisor;
    std::vector<unsigned char> running(size_t(length), 0);
    for (int i = 0; i <= deg_dividend; ++i)
        running[size_t(i)] = static_cast<unsigned char>(dividend[i] & 1);
    for (int d = deg_dividend; d >= deg_divisor; --d) {
        if (running[size_t(d)] == 0)
            continue;
        for (int i = 0; i <= deg_divisor; ++i)
            running[size_t(d - deg_divisor + i)] ^= static_cast<unsigned char>(divisor[i] & 1);
    }
    for (int i = 0; i < deg_divisor; ++i)
        remainder[i] = running[size_t(i)];
}

void BCH::encode(int* codeword, int* parity) const
{
    for (int i = 0; i < kParityBits; ++i)
        codeword[i] = 0;
    findRemainderGF2(codeword, kCodewordBits - 1, generator(), kParityBits, parity);
}

void CalBootRomEcc(const unsigned char* data, unsigned char* parity)
{
    // Built once: the field tables and g(x), then the byte-step table of the
    // divider. The data enter least significant bit first (byte 0 bit 0 is
    // the highest degree); parity byte j carries degrees 8j .. 8j + 7 from its
    // most significant bit down, the reverse of the register's byte order.
    static const BCH code;
    static BchParityLfsr lfsr(code.generator(), BCH::kParityBits);
    lfsr.Reset();
    lfsr.FeedLsbFirst(data, BCH::kDataBytes);
    for (int j = 0; j < BCH::kParityBytes; ++j)
        parity[j] = BitReverse8(lfsr.RemainderByte(8 * j));
}
