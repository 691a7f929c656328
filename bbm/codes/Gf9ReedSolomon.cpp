#include "bbm/codes/Gf9ReedSolomon.h"

#include "bbm/codes/ReedSolomon.h"

namespace {

constexpr int kSectorT = 4;
constexpr int kSymbolBits = 9;
constexpr uint32_t kSymbolMask = (1u << kSymbolBits) - 1;

const ReedSolomonCode& SectorCode()
{
    static const ReedSolomonCode code(kSymbolBits, 0x211, 1, 2 * kSectorT);
    return code;
}

} // namespace

void calc_ecc(const unsigned char* input, unsigned char* ecc)
{
    unsigned char inverted[kGf9SectorInput];
    for (uint32_t k = 0; k < kGf9SectorInput; ++k)
        inverted[k] = static_cast<unsigned char>(input[k] ^ 0xFF);
    ReedSolomonEncoder rs(SectorCode());
    rs.FeedBitStream(inverted, kGf9SectorInput, true);
    unsigned int r[2 * kSectorT];
    for (int j = 0; j < 2 * kSectorT; ++j)
        r[j] = rs.Remainder(j);
    calc_spare(0, kSectorT, r, ecc + kGf9ParityOffset);
}

void calc_spare(char flag, int n, unsigned int* registers, unsigned char* out)
{
    if (n < 1 || n > kSectorT || flag != 0)
        return;
    Gf9PackParityInverted(registers, 2 * n, out, (size_t(kSymbolBits) * size_t(2 * n) + 7) / 8);
}

void Gf9PackParityInverted(const unsigned int* registers, int count, unsigned char* out, size_t bytes)
{
    constexpr int kMaxSymbols = 16;
    constexpr size_t kMaxBytes = (kSymbolBits * kMaxSymbols + 7) / 8;
    if (count < 0)
        count = 0;
    if (count > kMaxSymbols)
        count = kMaxSymbols;
    const size_t stream_bytes = (size_t(kSymbolBits) * size_t(count) + 7) / 8;
    if (bytes > stream_bytes)
        bytes = stream_bytes;
    uint32_t symbols[kMaxSymbols];
    for (int j = 0; j < count; ++j)
        symbols[j] = registers[count - 1 - j] & kSymbolMask;
    unsigned char packed[kMaxBytes];
    PackSymbolBits(symbols, size_t(count), kSymbolBits, {.highest_first = true, .symbol_lsb_first = true, .byte_lsb_first = true},
                   packed, bytes);
    for (size_t k = 0; k < bytes; ++k)
        out[k] = static_cast<unsigned char>(packed[k] ^ 0xFF);
}
