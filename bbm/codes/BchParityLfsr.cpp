#include "bbm/codes/BchParityLfsr.h"

namespace {

constexpr std::array<uint8_t, 256> MakeBitReverseTable()
{
    std::array<uint8_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        for (int b = 0; b < 8; ++b) {
            if (v & (1u << b))
                r |= 0x80u >> b;
        }
        table[v] = static_cast<uint8_t>(r);
    }
    return table;
}

constexpr std::array<uint8_t, 256> kBitReverse = MakeBitReverseTable();

// Zero message bytes for FeedZeroBits.
constexpr unsigned char kZeroBytes[64] = {};

} // namespace

uint8_t BitReverse8(uint8_t value)
{
    return kBitReverse[value];
}

namespace {

int StepOf(int bytes_per_step)
{
    return bytes_per_step == 1 || bytes_per_step == 2 || bytes_per_step == 4 || bytes_per_step == 8
        ? bytes_per_step
        : BchParityLfsr::kDefaultBytesPerStep;
}

} // namespace

BchParityLfsr::BchParityLfsr(const int* generator, int degree, int bytes_per_step)
    : m_degree(degree), m_words((degree + 63) / 64), m_step(StepOf(bytes_per_step)),
      m_table(size_t(StepOf(bytes_per_step)) * 256 * size_t((degree + 63) / 64))
{
    // Feedback taps: the coefficients of x^0 to x^(r-1); the coefficient of
    // x^i sits at position r - 1 - i counted from the register's top bit.
    for (int i = 0; i < m_degree; ++i) {
        if (generator[i] & 1) {
            const int p = m_degree - 1 - i;
            m_feedback[size_t(p / 64)] |= uint64_t(1) << (63 - p % 64);
        }
    }
    // Table j, row v: what is left after feeding the byte v into a clear
    // register bit by bit, followed by n - 1 - j zero bytes.
    const size_t words = size_t(m_words);
    for (unsigned v = 0; v < 256; ++v) {
        Reset();
        for (int b = 7; b >= 0; --b)
            ShiftInBit(((v >> b) & 1u) != 0);
        for (int j = m_step - 1; j >= 0; --j) {
            for (size_t w = 0; w < words; ++w)
                m_table[(size_t(j) * 256 + v) * words + w] = m_reg[w];
            if (j > 0)
                for (int b = 0; b < 8; ++b)
                    ShiftInBit(false);
        }
    }
    Reset();
}

namespace {

std::array<int, BchParityLfsr::kMaxDegree + 1> Coefficients(const Gf2Polynomial& g)
{
    std::array<int, BchParityLfsr::kMaxDegree + 1> c{};
    for (int i = 0; i <= g.degree && i <= BchParityLfsr::kMaxDegree; ++i)
        c[size_t(i)] = g.Coefficient(i);
    return c;
}

} // namespace

BchParityLfsr::BchParityLfsr(const Gf2Polynomial& g, int bytes_per_step)
    : BchParityLfsr(Coefficients(g).data(), g.degree, bytes_per_step)
{
}

void BchParityLfsr::Reset()
{
    m_reg.fill(0);
}

// One step of the bit-serial divider: the bit leaving the top of the
// register, plus the message bit, decides whether g(x) is subtracted.
void BchParityLfsr::ShiftInBit(bool bit)
{
    const bool feedback = bit != ((m_reg[0] >> 63) != 0);
    for (int w = 0; w + 1 < m_words; ++w)
        m_reg[size_t(w)] = (m_reg[size_t(w)] << 1) | (m_reg[size_t(w) + 1] >> 63);
    m_reg[size_t(m_words) - 1] <<= 1;
    if (feedback) {
        for (int w = 0; w < m_words; ++w)
            m_reg[size_t(w)] ^= m_feedback[size_t(w)];
    }
}

// N message bytes a step: with the N bytes XORed into the register's top 8N
// bits, each of those bytes selects a row of its own table. The register is
// copied into a fixed-size local so that it stays in machine registers.
template <int W, int N, bool kReflect>
void BchParityLfsr::Feed(const unsigned char* data, size_t bytes)
{
    constexpr int kBits = 8 * N;
    uint64_t r[W];
    for (int w = 0; w < W; ++w)
        r[w] = m_reg[size_t(w)];
    const uint64_t* table = m_table.data();
    const uint64_t* last = table + size_t(N - 1) * 256 * W; // the one-byte table
    size_t i = 0;
    // The loops of a step are unrolled in full (their bounds are constants),
    // so that the register and the step's sum stay in machine registers.
    for (; i + N <= bytes; i += N) {
        uint64_t in = 0;
#pragma GCC unroll 8
        for (int j = 0; j < N; ++j)
            in = (in << 8) | (kReflect ? kBitReverse[data[i + size_t(j)]] : data[i + size_t(j)]);
        const uint64_t top = (r[0] >> (64 - kBits)) ^ in;
        uint64_t next[W];
#pragma GCC unroll 9
        for (int w = 0; w + 1 < W; ++w)
            next[w] = kBits == 64 ? r[w + 1] : (r[w] << (kBits % 64)) | (r[w + 1] >> ((64 - kBits) % 64));
        next[W - 1] = kBits == 64 ? 0 : r[W - 1] << (kBits % 64);
#pragma GCC unroll 8
        for (int j = 0; j < N; ++j) {
            const uint64_t* row = table + (size_t(j) * 256 + size_t((top >> (8 * (N - 1 - j))) & 0xFFu)) * W;
#pragma GCC unroll 9
            for (int w = 0; w < W; ++w)
                next[w] ^= row[w];
        }
#pragma GCC unroll 9
        for (int w = 0; w < W; ++w)
            r[w] = next[w];
    }
    for (; i < bytes; ++i) {
        const unsigned in = kReflect ? kBitReverse[data[i]] : data[i];
        const uint64_t* row = last + size_t((r[0] >> 56) ^ in) * W;
        for (int w = 0; w + 1 < W; ++w)
            r[w] = ((r[w] << 8) | (r[w + 1] >> 56)) ^ row[w];
        r[W - 1] = (r[W - 1] << 8) ^ row[W - 1];
    }
    for (int w = 0; w < W; ++w)
        m_reg[size_t(w)] = r[w];
}

template <int W>
void BchParityLfsr::FeedWidth(const unsigned char* data, size_t bytes, bool reflect)
{
    switch (m_step) {
    case 1:
        reflect ? Feed<W, 1, true>(data, bytes) : Feed<W, 1, false>(data, bytes);
        break;
    case 2:
        reflect ? Feed<W, 2, true>(data, bytes) : Feed<W, 2, false>(data, bytes);
        break;
    case 4:
        reflect ? Feed<W, 4, true>(data, bytes) : Feed<W, 4, false>(data, bytes);
        break;
    default:
        reflect ? Feed<W, 8, true>(data, bytes) : Feed<W, 8, false>(data, bytes);
        break;
    }
}

void BchParityLfsr::FeedBytes(const unsigned char* data, size_t bytes, bool reflect)
{
    if (bytes == 0)
        return;
#define NANDALG_LFSR_CASE(W)                                                                        \
    case W:                                                                                         \
        FeedWidth<W>(data, bytes, reflect);                                                         \
        break;
    switch (m_words) {
        NANDALG_LFSR_CASE(1)
        NANDALG_LFSR_CASE(2)
        NANDALG_LFSR_CASE(3)
        NANDALG_LFSR_CASE(4)
        NANDALG_LFSR_CASE(5)
        NANDALG_LFSR_CASE(6)
        NANDALG_LFSR_CASE(7)
        NANDALG_LFSR_CASE(8)
        NANDALG_LFSR_CASE(9)
    default:
        break;
    }
#undef NANDALG_LFSR_CASE
    static_assert(kMaxWords == 9, "one case per register width");
}

void BchParityLfsr::FeedMsbFirst(const unsigned char* data, size_t bytes)
{
    FeedBytes(data, bytes, false);
}

void BchParityLfsr::FeedLsbFirst(const unsigned char* data, size_t bytes)
{
    FeedBytes(data, bytes, true);
}

void BchParityLfsr::FeedZeroBits(unsigned long count)
{
    // A clear register stays clear under zero bits.
    bool clear = true;
    for (int w = 0; w < m_words; ++w)
        clear = clear && m_reg[size_t(w)] == 0;
    if (clear)
        return;
    unsigned long bytes = count / 8;
    while (bytes > 0) {
        const size_t chunk = bytes < sizeof kZeroBytes ? size_t(bytes) : sizeof kZeroBytes;
        FeedBytes(kZeroBytes, chunk, false);
        bytes -= chunk;
    }
    for (unsigned long i = 0; i < count % 8; ++i)
        ShiftInBit(false);
}

void BchParityLfsr::FeedBitsMsbFirst(uint32_t value, int count)
{
    for (int b = count > 32 ? 31 : count - 1; b >= 0; --b)
        ShiftInBit(((value >> b) & 1u) != 0);
}

uint8_t BchParityLfsr::RemainderByte(int d0) const
{
    // Degrees d0 + 7 .. d0 sit at positions start .. start + 7 from the top.
    const int start = m_degree - 8 - d0;
    if (start >= 0 && start + 8 <= 64 * m_words) {
        const int w = start / 64;
        const int off = start % 64;
        uint64_t v = m_reg[size_t(w)] << off;
        if (off > 56)
            v |= m_reg[size_t(w) + 1] >> (64 - off);
        return static_cast<uint8_t>(v >> 56);
    }
    unsigned out = 0;
    for (int b = 0; b < 8; ++b) {
        const int degree = d0 + b;
        if (degree < 0 || degree >= m_degree)
            continue;
        const int p = m_degree - 1 - degree;
        out |= unsigned((m_reg[size_t(p / 64)] >> (63 - p % 64)) & 1u) << b;
    }
    return static_cast<uint8_t>(out);
}

void BchParityLfsr::PackMsbFirst(unsigned char* out, size_t count) const
{
    for (size_t j = 0; j < count; ++j)
        out[j] = RemainderByte(int(8 * (count - 1 - j)));
}

void BchParityLfsr::PackMsbFirstLeft(unsigned char* out, size_t count) const
{
    for (size_t j = 0; j < count; ++j)
        out[j] = RemainderByte(m_degree - 8 * int(j + 1));
}

void BchParityLfsr::PackLsbFirst(unsigned char* out) const
{
    const int whole = m_degree / 8;
    for (int j = 0; j < whole; ++j)
        out[j] = BitReverse8(RemainderByte(m_degree - 8 * (j + 1)));
    const int rest = m_degree % 8;
    if (rest == 0)
        return;
    // The last `rest` coefficients, x^(rest - 1) .. x^0, in bits 0 .. rest - 1.
    const unsigned keep = 0xFFu << rest;
    const unsigned bits = BitReverse8(RemainderByte(-8 + rest)) & ~keep & 0xFFu;
    out[whole] = static_cast<unsigned char>((out[whole] & keep) | bits);
}
