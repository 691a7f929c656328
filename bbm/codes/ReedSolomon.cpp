/*
 * Computes Reed-Solomon parity by polynomial division, turning field products into additions of
 * table logarithms. A code object works out the generator's coefficients and their logarithms
 * once; an encoder refers to it and holds only the running remainder. Both byte-level feed calls
 * pass their symbols through Feed, and Pack lays out the remainder without changing it. The
 * registers carry over from call to call, so a new message needs Reset first, and the code object
 * must outlive its encoders.
 */
#include "bbm/codes/ReedSolomon.h"

#include <memory>

GaloisField::GaloisField(int m, uint32_t polynomial)
    : m_bits(m), m_polynomial(polynomial), m_order((uint32_t(1) << m) - 1), m_exp(2 * size_t(m_order)),
      m_log(size_t(1) << m, 0)
{
    uint32_t x = 1;
    for (uint32_t i = 0; i < m_order; ++i) {
        m_exp[i] = m_exp[i + m_order] = static_cast<uint16_t>(x);
        m_log[x] = static_cast<uint16_t>(i);
        // The polynomial includes its x^m term, so the XOR also clears the overflow bit: for m =
        // 10 and 0x409, 0x200 doubles to 0x400 and becomes 0x009.
        x <<= 1;
        if (x >> m)
            x ^= polynomial;
    }
}

const GaloisField& SharedGaloisField(int m, uint32_t polynomial)
{
    // A handful of fields serve all codes; a new one is appended.
    static std::vector<std::unique_ptr<GaloisField>> fields;
    for (const auto& f : fields)
        if (f->Bits() == m && f->Polynomial() == polynomial)
            return *f;
    // Codes keep references to these fields, so each is its own heap object, whose address stays
    // the same when the vector grows.
    fields.push_back(std::make_unique<GaloisField>(m, polynomial));
    return *fields.back();
}

ReedSolomonCode::ReedSolomonCode(int m, uint32_t field_polynomial, int first_root, int parity_symbols)
    : m_field(SharedGaloisField(m, field_polynomial)), m_first_root(first_root),
      m_parity(parity_symbols < 1 ? 1 : parity_symbols > kMaxParity ? kMaxParity : parity_symbols)
{
    // g := 1, then g := g (x + alpha^(b + i)) for i = 0 .. n-1.
    m_generator[0] = 1;
    for (int i = 0; i < m_parity; ++i) {
        const uint32_t root = m_field.Exp((long long)first_root + i);
        // Going down reads each lower coefficient before it is replaced. With first root 1 and two
        // parity symbols over 0x409, the roots are 2 and 4: {1} becomes {2, 1}, then {8, 6, 1},
        // lowest degree first.
        for (int d = i + 1; d >= 0; --d) {
            const uint32_t lower = d > 0 ? m_generator[size_t(d) - 1] : 0;
            const uint32_t here = d <= i ? m_field.Multiply(m_generator[size_t(d)], root) : 0;
            m_generator[size_t(d)] = lower ^ here;
        }
    }
    // The log table holds 0 for element 0, the same as for element 1, so a zero coefficient needs
    // its own marker.
    for (int j = 0; j < m_parity; ++j)
        m_generator_log[size_t(j)] = m_generator[size_t(j)] == 0 ? kNoLog : m_field.Log(m_generator[size_t(j)]);
}

void ReedSolomonEncoder::Feed(uint32_t symbol)
{
    const GaloisField& gf = m_code.m_field;
    const int n = m_code.m_parity;
    const uint32_t f = (symbol ^ m_reg[size_t(n) - 1]) & gf.Order();
    // Zero has no logarithm; with f = 0 no generator term is added and the step is a plain shift.
    if (f == 0) {
        for (int j = n - 1; j > 0; --j)
            m_reg[size_t(j)] = m_reg[size_t(j) - 1];
        m_reg[0] = 0;
        return;
    }
    const uint32_t lf = gf.Log(f);
    auto times = [&](int j) -> uint32_t {
        const uint32_t lg = m_code.m_generator_log[size_t(j)];
        return lg == ReedSolomonCode::kNoLog ? 0 : gf.ExpOfLogSum(lf, lg);
    };
    for (int j = n - 1; j > 0; --j)
        m_reg[size_t(j)] = m_reg[size_t(j) - 1] ^ times(j);
    m_reg[0] = times(0);
}

void ReedSolomonEncoder::FeedBytes(const unsigned char* data, size_t bytes, bool reversed)
{
    const int m = m_code.m_field.Bits();
    for (size_t i = 0; i < bytes; ++i) {
        uint32_t s = data[i];
        if (reversed) {
            // Bit 7 lands on bit m - 8, so this needs m of at least 8; for m = 10, byte 0x01
            // becomes 0x200.
            s = 0;
            for (int k = 0; k < 8; ++k)
                if (data[i] & (1u << k))
                    s |= uint32_t(1) << (m - 1 - k);
        }
        Feed(s);
    }
}

void ReedSolomonEncoder::FeedBitStream(const unsigned char* data, size_t bytes, bool lsb_first)
{
    const int m = m_code.m_field.Bits();
    uint32_t symbol = 0;
    int have = 0;
    for (size_t i = 0; i < bytes; ++i) {
        for (int b = 0; b < 8; ++b) {
            const unsigned bit = lsb_first ? (data[i] >> b) & 1u : (data[i] >> (7 - b)) & 1u;
            if (lsb_first)
                symbol |= uint32_t(bit) << have;
            else
                symbol = (symbol << 1) | bit;
            if (++have == m) {
                Feed(symbol);
                symbol = 0;
                have = 0;
            }
        }
    }
    // For m = 10, 512 bytes give 409 symbols and 6 bits over, which move up by 4 unless the low
    // bit came first. The padding happens at the end of each call, so a stream fed in pieces must
    // be split at multiples of m bits.
    if (have > 0)
        Feed(lsb_first ? symbol : symbol << (m - have));
}

void PackSymbolBits(const uint32_t* symbols, size_t count, int bits, const RsPacking& packing, unsigned char* out,
                    size_t out_bytes)
{
    for (size_t k = 0; k < out_bytes; ++k)
        out[k] = 0;
    size_t pos = size_t(packing.lead_zero_bits < 0 ? 0 : packing.lead_zero_bits);
    for (size_t s = 0; s < count; ++s) {
        for (int b = 0; b < bits; ++b, ++pos) {
            const int k = packing.symbol_lsb_first ? b : bits - 1 - b;
            if (((symbols[s] >> k) & 1u) == 0 || pos / 8 >= out_bytes)
                continue;
            const unsigned shift = packing.byte_lsb_first ? unsigned(pos % 8) : unsigned(7 - pos % 8);
            out[pos / 8] |= static_cast<unsigned char>(1u << shift);
        }
    }
}

void ReedSolomonEncoder::Pack(unsigned char* out, size_t bytes, const RsPacking& packing) const
{
    const int n = m_code.m_parity;
    uint32_t ordered[ReedSolomonCode::kMaxParity];
    for (int j = 0; j < n; ++j)
        ordered[j] = packing.highest_first ? m_reg[size_t(n - 1 - j)] : m_reg[size_t(j)];
    PackSymbolBits(ordered, size_t(n), m_code.m_field.Bits(), packing, out, bytes);
}
