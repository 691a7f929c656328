#include "bbm/schemes/mediatek/MediaTekCodes.h"

#include "bbm/codes/HammingParity.h"
#include "bbm/schemes/skip/ByteFields.h"

namespace MediaTekCodes {

namespace {

// Bit i of the bit index: bits 0-2 its position in the byte, bits 3-10 the
// byte index.
constexpr HammingBit kBitIndexSet[11] = {Co(0), Co(1), Co(2), Lo(0), Lo(1), Lo(2), Lo(3), Lo(4), Lo(5), Lo(6), Lo(7)};
constexpr HammingBit kBitIndexClear[11] = {Ce(0), Ce(1), Ce(2), Le(0), Le(1), Le(2), Le(3), Le(4), Le(5), Le(6), Le(7)};

} // namespace

uint16_t calculate_ecc1(const uint8_t* piece)
{
    return static_cast<uint16_t>(LayOutParities(HammingParitiesOf(piece, kPieceBytes), kBitIndexSet));
}

uint16_t calculate_ecc2(const uint8_t* piece)
{
    return static_cast<uint16_t>(LayOutParities(HammingParitiesOf(piece, kPieceBytes), kBitIndexClear));
}

void UpdateECCLargeBlk(const uint8_t* main, uint8_t* spare)
{
    for (uint32_t j = 0; j < kLargePagePieces; ++j) {
        const HammingParities p = HammingParitiesOf(main + kPieceBytes * j, kPieceBytes);
        PutLe16(spare + kLargePageParityOffset[j], LayOutParities(p, kBitIndexSet));
        PutLe16(spare + kLargePageParityOffset[j] + 2, LayOutParities(p, kBitIndexClear));
    }
}

} // namespace MediaTekCodes
