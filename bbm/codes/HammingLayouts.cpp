#include "bbm/codes/HammingLayouts.h"

#include "bbm/codes/BBMgr_ECC.h"
#include "bbm/codes/HammingParity.h"

namespace {

// Bit 0 first.
constexpr HammingBit kSchneider[24] = {
    Le(4), Lo(4), Le(5), Lo(5), Le(6), Lo(6), Le(7), Lo(7),
    Lo(0), Le(0), Lo(1), Le(1), Le(2), Lo(2), Le(3), Lo(3),
    Le(8), Lo(8), Ce(0), Co(0), Ce(1), Co(1), Ce(2), Co(2),
};

constexpr HammingBit kXil[24] = {
    Ce(0), Ce(1), Ce(2), Le(0), Le(1), Le(2), Le(3), Le(4),
    Le(5), Le(6), Le(7), Le(8), Co(0), Co(1), Co(2), Lo(0),
    Lo(1), Lo(2), Lo(3), Lo(4), Lo(5), Lo(6), Lo(7), Lo(8),
};

void Invert3(unsigned char* code)
{
    for (int i = 0; i < 3; ++i)
        code[i] = static_cast<unsigned char>(~code[i]);
}

} // namespace

void Compute512_Xil(const unsigned char* buffer, unsigned char* code, uint32_t offset)
{
    const HammingParities p = HammingParitiesOf(buffer + offset, 512);
    LayOutParities(p, kXil, code);
    if (p.total == 0)
        Invert3(code);
}

void Compute512_MPC8313(const unsigned char* buffer, unsigned char* code, uint32_t offset)
{
    EccGen_S(buffer + offset, code);
}

void ECC_Schneider_3BYTE(const unsigned char* data, int length, unsigned char* code)
{
    LayOutParities(HammingParitiesOf(data, length > 0 ? size_t(length) : 0), kSchneider, code);
    Invert3(code);
}
