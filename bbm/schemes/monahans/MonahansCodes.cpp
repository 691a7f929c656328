#include "bbm/schemes/monahans/MonahansCodes.h"

#include "bbm/codes/HammingLayouts.h"

void ECC_Monahans_2_3BByte(const unsigned char* data, unsigned char* ecc)
{
    unsigned char half[256];
    for (int h = 0; h < 2; ++h) {
        for (int i = 0; i < 256; i += 2) {
            half[i] = data[256 * h + i + 1];
            half[i + 1] = data[256 * h + i];
        }
        Compute256(half, ecc + 3 * h);
    }
}
