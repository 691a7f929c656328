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
