#include "bbm/codes/BRCM_bch.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "bbm/codes/BchGenerator.h"
#include "bbm/codes/BchParityLfsr.h"

namespace {

constexpr int kMaxT = 40;

// Field polynomials, the x^m term included.
constexpr uint32_t kField13 = 0x201B; // x^13 + x^4 + x^3 + x + 1
constexpr uint32_t kField14 = 0x5803; // x^14 + x^12 + x^11 + x + 1

constexpr BchGenerators<kMaxT> kFamily13 = BchGeneratorFamily<kMaxT>(13, kField13);
constexpr BchGenerators<kMaxT> kFamily14 = BchGeneratorFamily<kMaxT>(14, kField14);

template <int M, int T>
constexpr std::array<int, M * T + 1> GeneratorCoefficients()
{
    constexpr const Gf2Polynomial& g = (M == 13 ? kFamily13 : kFamily14).g[T];
    static_assert(g.degree == M * T, "every step up to t = 40 brings a new minimal polynomial");
    std::array<int, M * T + 1> coefficients{};
    for (int i = 0; i <= M * T; ++i)
        coefficients[size_t(i)] = g.Coefficient(i);
    return coefficients;
}

} // namespace

#define NANDALG_DEFINE_GTX(t)                                                                       \
    constinit const std::array<int, 13 * (t) + 1> gtx13_##t = GeneratorCoefficients<13, (t)>();    \
    constinit const std::array<int, 14 * (t) + 1> gtx14_##t = GeneratorCoefficients<14, (t)>();
NANDALG_BCH_T_LIST(NANDALG_DEFINE_GTX)
#undef NANDALG_DEFINE_GTX

namespace {

#define NANDALG_GTX13_ENTRY(t) gtx13_##t.data(),
#define NANDALG_GTX14_ENTRY(t) gtx14_##t.data(),
const int* const kGtx13[kMaxT] = {NANDALG_BCH_T_LIST(NANDALG_GTX13_ENTRY)};
const int* const kGtx14[kMaxT] = {NANDALG_BCH_T_LIST(NANDALG_GTX14_ENTRY)};
#undef NANDALG_GTX13_ENTRY
#undef NANDALG_GTX14_ENTRY

// One divider per (m, t), built from its table at first use.
BchParityLfsr& Encoder(int m, int t)
{
    static std::unique_ptr<BchParityLfsr> encoders[2][kMaxT];
    std::unique_ptr<BchParityLfsr>& slot = encoders[m - 13][t - 1];
    if (!slot)
        slot = std::make_unique<BchParityLfsr>(BchGeneratorTable(m, t), m * t);
    return *slot;
}

} // namespace

const int* BchGeneratorTable(int m, int t)
{
    if (t < 1 || t > kMaxT)
        return nullptr;
    if (m == 13)
        return kGtx13[t - 1];
    if (m == 14)
        return kGtx14[t - 1];
    return nullptr;
}

int BRCM_bch(const unsigned char* data, unsigned char* parity, int m, int n, int k, int t, int D, int Q)
{
    if (BchGeneratorTable(m, t) == nullptr)
        return -1;
    const long long parity_bits = (long long)m * t;
    if ((long long)n - k != parity_bits || k < 0 || D < 0 || Q < 0)
        return -1;
    if (8LL * D > k || 8LL * Q < parity_bits)
        return -1;
    BchParityLfsr& lfsr = Encoder(m, t);
    lfsr.Reset();
    lfsr.FeedMsbFirst(data, size_t(D));
    lfsr.FeedZeroBits((unsigned long)(k - 8LL * D));
    lfsr.PackMsbFirst(parity, size_t(Q));
    return 0;
}

int BCH_ECC_General(const unsigned char* data, unsigned char* parity, int t, unsigned char* parity_bytes)
{
    if (t < 1 || t > kMaxT)
        return -1;
    const int k = 4224 - 14 * t;
    const int data_bytes = k / 8;
    const int q = 528 - data_bytes;
    if (parity_bytes != nullptr)
        *parity_bytes = static_cast<unsigned char>(q);
    return BRCM_bch(data, parity, 14, 4224, k, t, data_bytes, q);
}

int Swap4Byte(unsigned char* buf, unsigned long len, unsigned char* dst)
{
    unsigned char* work = buf;
    if (dst != nullptr) {
        if (len != 0)
            std::memmove(dst, buf, len);
        work = dst;
    }
    if (len % 4 != 0)
        return 0;
    for (unsigned long i = 0; i < len; i += 4) {
        std::swap(work[i], work[i + 3]);
        std::swap(work[i + 1], work[i + 2]);
    }
    return 1;
}
