#include "bbm/schemes/mediatek/MediaTekCodes.h"

#include <cstddef>

#include "bbm/codes/HammingParity.h"
#include "bbm/schemes/skip/ByteFields.h"

namespace MediaTekCodes {

namespace {

// Bit i of the bit index: bits 0-2 its position in the byte, bits 3-10 the
// byte index.
constexpr HammingBit kBitIndexSet[11] = {Co(0), Co(1), Co(2), Lo(0), Lo(1), Lo(2), Lo(3), Lo(4), Lo(5), Lo(6), Lo(7)};
constexpr HammingBit kBitIndexClear[11] = {Ce(0), Ce(1), Ce(2), Le(0), Le(1), Le(2), Le(3), Le(4), Le(5), Le(6), Le(7)};

// GetECCVal, bit 0 first.
constexpr HammingBit kEccVal[32] = {
    Ce(0), Ce(1), Ce(2), Le(0), Le(1), Le(2), Le(3), Le(4),
    Le(5), Le(6), Le(7), Le(8), kHammingZero, kHammingZero, kHammingZero, kHammingZero,
    Co(0), Co(1), Co(2), Lo(0), Lo(1), Lo(2), Lo(3), Lo(4),
    Lo(5), Lo(6), Lo(7), Lo(8), kHammingZero, kHammingZero, kHammingZero, kHammingZero};
// The complemented codes, bit 0 first, before the complement: a constant 0
// of the code is a One here.
constexpr HammingBit kEcc256[24] = {
    Le(1), Le(2), Le(3), Le(4), Le(5), Le(6), Le(7), kHammingOne,
    Lo(5), Lo(6), Lo(7), kHammingOne, Ce(0), Ce(1), Ce(2), Le(0),
    Co(0), Co(1), Co(2), Lo(0), Lo(1), Lo(2), Lo(3), Lo(4)};
constexpr HammingBit kEcc8[16] = {
    Ce(0), Ce(1), Ce(2), Le(0), Le(1), Le(2), kHammingTotal, kHammingOne,
    Co(0), Co(1), Co(2), Lo(0), Lo(1), Lo(2), Lo(3), kHammingOne};

constexpr uint32_t kSector = 512;

template <size_t N>
void Complemented(const uint8_t* data, size_t bytes, const HammingBit (&layout)[N], uint8_t* out)
{
    LayOutParities(HammingParitiesOf(data, bytes), layout, out);
    for (size_t i = 0; i < N / 8; ++i)
        out[i] = static_cast<uint8_t>(~out[i]);
}

uint32_t SpareBytes(const SparePage& page) { return page.spare_words * page.word_size; }

// Sectors coded by SetSpareAreaValues (value) or SetSpareAreaValues_Ver2
// (FDM code) with the flag given.
uint32_t Sectors(const SparePage& page, bool flag)
{
    if (!Is2048Page(page))
        return 1;
    return page.form == Form::A && flag ? 2 : 4;
}

} // namespace

void GetECCVal(const uint8_t* data, uint8_t* ecc) { LayOutParities(HammingParitiesOf(data, kSector), kEccVal, ecc); }

void make_ecc_256_ECC2(uint8_t* ecc, const uint8_t* data) { Complemented(data, 256, kEcc256, ecc); }

void make_ecc_8_ECC2(uint8_t* ecc, const uint8_t* data) { Complemented(data, 8, kEcc8, ecc); }

uint16_t SpareChecksum(const uint8_t* spare, uint32_t bytes)
{
    uint32_t sum = 0;
    for (uint32_t k = 0; k + 1 < bytes / 2; ++k)
        sum += uint32_t{spare[2 * k]} | uint32_t{spare[2 * k + 1]} << 8;
    return static_cast<uint16_t>(sum);
}

bool Is2048Page(const SparePage& page)
{
    return page.form == Form::A ? page.main_words == 2048 : page.main_words * page.word_size == 2048;
}

bool PlacingFits(const SparePage& page)
{
    const bool large = Is2048Page(page);
    return uint64_t{page.main_words} * page.word_size >= uint64_t{kSector} * Sectors(page, false) &&
           SpareBytes(page) >= (large ? 64u : 16u);
}

void SetSpareAreaValues(const SparePage& page, const uint8_t* data, uint8_t* spare, bool with_value, int value)
{
    const bool large = Is2048Page(page);
    const uint32_t sectors = page.form == Form::B ? Sectors(page, false) : Sectors(page, with_value);
    for (uint32_t i = 0; i < sectors; ++i) {
        const uint32_t at = with_value ? (large ? 8 + 16 * i : 0) : (large ? 44 + 4 * i : 8 + 4 * i);
        GetECCVal(data + kSector * i, spare + at);
    }
    if (with_value) {
        if (page.form == Form::B && page.fmd_version == kFmd5)
            return;
        PutLe32(spare + (large ? 4 : 12), static_cast<uint32_t>(value));
        return;
    }
    const uint32_t bytes = SpareBytes(page);
    PutLe16(spare + bytes - 2, SpareChecksum(spare, bytes));
}

void SetSpareAreaValues_Ver2(const SparePage& page, const uint8_t* data, uint8_t* spare, bool with_fdm_ecc)
{
    const bool large = Is2048Page(page);
    const uint32_t sectors = Sectors(page, with_fdm_ecc);
    for (uint32_t i = 0; i < sectors; ++i) {
        uint8_t* group = spare + (large ? 16 * i : 0);
        make_ecc_256_ECC2(group + 8, data + kSector * i);
        make_ecc_256_ECC2(group + 11, data + kSector * i + 256);
        if (with_fdm_ecc)
            make_ecc_8_ECC2(group + 14, group);
    }
}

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
