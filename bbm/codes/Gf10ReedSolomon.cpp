#include "bbm/codes/Gf10ReedSolomon.h"

#include "bbm/codes/ReedSolomon.h"

const ReedSolomonCode& Gf10Roots1To8Code()
{
    static const ReedSolomonCode code(10, 0x409, 1, 8);
    return code;
}

void Calculate_ECC(const unsigned char* sector, unsigned char* spare)
{
    ReedSolomonEncoder rs(Gf10Roots1To8Code());
    for (int j = 0; j < 256; ++j) {
        rs.Feed(sector[2 * j + 1]);
        rs.Feed(sector[2 * j]);
    }
    for (int j = 0; j < 3; ++j) {
        rs.Feed(spare[2 * j + 1]);
        rs.Feed(spare[2 * j]);
    }
    // The 80-bit string most significant bit first, then each 16-bit word
    // stored low byte first.
    unsigned char string[10];
    rs.Pack(string, sizeof string, {.highest_first = true, .symbol_lsb_first = false, .byte_lsb_first = false});
    for (int k = 0; k < 5; ++k) {
        spare[6 + 2 * k] = string[2 * k + 1];
        spare[7 + 2 * k] = string[2 * k];
    }
}
