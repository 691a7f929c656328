// The spare code of the Monahans scheme with two 3-byte Hamming codes (201).
#pragma once

// Six bytes for the 512 bytes at `data`: for each half h (bytes 256h to
// 256h + 255), Compute256 (HammingLayouts.h) of the half with the two bytes
// of each of its byte pairs exchanged, at ecc[3h] to ecc[3h + 2].
void ECC_Monahans_2_3BByte(const unsigned char* data, unsigned char* ecc);
