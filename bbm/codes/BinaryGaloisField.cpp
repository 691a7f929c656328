#include "bbm/codes/BinaryGaloisField.h"

#include <bit>

#include "bbm/codes/Gf10ReedSolomon.h"
#include "bbm/codes/ReedSolomon.h"

namespace {

// The code's field and generator: those of the other sector code over
// GF(2^10) with roots alpha^1 .. alpha^8.
const ReedSolomonCode& DaVinciCode()
{
    return Gf10Roots1To8Code();
}

// A polynomial of any degree reduced by the field polynomial.
uint32_t Reduce(uint32_t v)
{
    for (int i = 31; i >= BinaryGaloisField::kDegree; --i)
        if (v & (uint32_t(1) << i))
            v ^= BinaryGaloisField::kPolynomial << (i - BinaryGaloisField::kDegree);
    return v;
}

} // namespace

int BinaryGaloisFieldElement::Order(BinaryGaloisFieldElement e)
{
    return e.m_value <= 1 ? 0 : 31 - std::countl_zero(e.m_value);
}

BinaryGaloisField::BinaryGaloisField()
{
    DaVinciCode();
}

BinaryGaloisFieldElement BinaryGaloisField::Multiply(BinaryGaloisFieldElement a, BinaryGaloisFieldElement b) const
{
    return DaVinciCode().Field().Multiply(Reduce(a.Value() & 0xFFFFu), Reduce(b.Value()));
}

BinaryGaloisFieldElement BinaryGaloisField::AlphaFromIndex(int i) const
{
    return DaVinciCode().Field().Exp(i);
}

void Compute512_ReedSolomon(const unsigned char* sector, unsigned char* parity)
{
    ReedSolomonEncoder rs(DaVinciCode());
    rs.FeedBytes(sector, 512, false);
    rs.Pack(parity, 10, {.highest_first = false, .symbol_lsb_first = true, .byte_lsb_first = true});
}
