#include "bbm/codes/Gf13Bch.h"

#include <array>
#include <memory>

#include "bbm/codes/BRCM_bch.h"

BchParityLfsr& Gf13BchEncoder(int t)
{
    static std::array<std::unique_ptr<BchParityLfsr>, 41> encoders;
    std::unique_ptr<BchParityLfsr>& encoder = encoders[static_cast<size_t>(t)];
    if (!encoder)
        encoder = std::make_unique<BchParityLfsr>(BchGeneratorTable(13, t), 13 * t);
    encoder->Reset();
    return *encoder;
}

void Gf13Bch8LsbFirst(const unsigned char* data, size_t bytes, unsigned char* parity)
{
    BchParityLfsr& lfsr = Gf13BchEncoder(8);
    lfsr.FeedLsbFirst(data, bytes);
    for (int b = 0; b < 13; ++b)
        parity[b] = BitReverse8(lfsr.RemainderByte(96 - 8 * b));
}

void Gf13BchMsbFirst(int t, const unsigned char* data, size_t bytes, unsigned char* parity)
{
    BchParityLfsr& lfsr = Gf13BchEncoder(t);
    lfsr.FeedMsbFirst(data, bytes);
    lfsr.PackMsbFirstLeft(parity, size_t(13 * t + 7) / 8);
}

void Gf13BchLsbFirst(int t, const unsigned char* data, size_t bytes, unsigned char* parity)
{
    BchParityLfsr& lfsr = Gf13BchEncoder(t);
    lfsr.FeedLsbFirst(data, bytes);
    lfsr.PackLsbFirst(parity);
}
