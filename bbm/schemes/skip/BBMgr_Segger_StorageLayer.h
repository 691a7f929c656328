// "Skip with Segger StorageLayer": the Segger skip layout, and in every page of
// block 0 the file system's ECC256 codes in the spare area, one per 256-byte
// chunk of the 2,048-byte main area.
//
// ECC256 of a chunk: the chunk as 64 big-endian 32-bit words; data bit b of
// byte i has the address A = 32 * (i / 4) + 8 * (3 - i % 4) + b. For each
// address bit k, Pk / P'k is the parity of the bits whose address has bit k
// set / clear. The 24-bit value V holds (P'k, Pk) pairs, P' in the even bit:
// bits 0-1 k = 3, bits 2-3 k = 4, bits 4-15 k = 5 to 10, bits 16-17 zero,
// bits 18-19 k = 0, 20-21 k = 1, 22-23 k = 2. The code is V ^ 0xFCFFFF.
//
// Spare layout of a block-0 page (from the first spare byte; E0, E1 the
// codes of chunks 2g and 2g + 1, g = 0 to 3):
//   16g + 8  E1 & 0xFF           16g + 12  (E0 >> 8) & 0xFF
//   16g + 9  (E1 >> 8) & 0xFF    16g + 13  the image's byte 16g + 12
//   16g + 10 the image's 16g + 11 16g + 14  ((E0 >> 16) | 3) & 0xFF
//   16g + 11 ((E1 >> 16) | 3)    16g + 15  E0 & 0xFF
// that is, each chunk's three stored bytes at spare offsets 13, 8, 29, 24,
// 45, 40, 61, 56 (chunks 0 to 7), then the two bytes of each 16-bit half of
// the 4-byte group holding them swapped.
#pragma once

#include <cstdint>

#include "bbm/schemes/skip/BBMgr_Segger.h"

// The ECC256 code of the 256 bytes at `data`, in the low 24 bits.
uint32_t FS__ECC256_Calc(const uint8_t* data);
// The code's three stored bytes: (ecc >> 8) & 0xFF, ecc & 0xFF and
// ((ecc >> 16) | 3) & 0xFF.
void FS__ECC256_Store(uint8_t* out, uint32_t ecc);

class BBMgr_Segger_StorageLayer : public BBMgr_Segger {
public:
    BBMgr_Segger_StorageLayer(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Segger_StorageLayer() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // Only 2,048-byte main areas, with room for the codes in the spare area.
    void Initialize() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;

    // Copies the page at data_p[0] into the work page, writes the codes of
    // its chunks into the copy's spare area and points every socket at it.
    void CaculateEccAndStore(unsigned char** data_p);
};
