#include "bbm/schemes/partition/MtdBbtPattern.h"

using Swap16 = MtdBbtPattern::Swap16;
constexpr int32_t kNone = MtdBbtPattern::kNone;

// name, signature, after main, fixed 0xFF bytes, bad pair, code bytes, code at,
// stride, after main, main sectors only, keep image, 16-bit bus
const MtdBbtPattern MtdBbtPattern::kB{
    'B', 2059, false, {kNone, kNone}, TwoBitTable::kBad, 0, 0, 0, false, false, false, Swap16::UnlessByteOrder,
};
const MtdBbtPattern MtdBbtPattern::kX{
    'X', 2056, false, {2061, 2062}, TwoBitTable::kBad, 3, 2100, 3, false, false, false, Swap16::Always,
};
const MtdBbtPattern MtdBbtPattern::kM{
    'M', 523, false, {kNone, kNone}, TwoBitTable::kBad, 3, 518, 3, false, false, false, Swap16::Always,
};
const MtdBbtPattern MtdBbtPattern::kD{
    'D', kNone, false, {kNone, kNone}, TwoBitTable::kBad, 10, 2054, 16, false, false, true, Swap16::Always,
};
const MtdBbtPattern MtdBbtPattern::kN{
    'N', 8, true, {kNone, kNone}, TwoBitTable::kLowCleared, 3, 2, 16, true, true, false, Swap16::Refused,
};
// name, signature, after main, fixed 0xFF bytes, bad pair, code bytes, code at,
// stride, after main, main sectors only, keep image, 16-bit bus, table run,
// table skip, sector bytes, coded sectors, version byte
const MtdBbtPattern MtdBbtPattern::kI35{
    '5', 512, false, {517, 518}, TwoBitTable::kBad, 9, 519, 528, false, false, false, Swap16::UnlessByteOrder,
    512, 16, 528, 4, true,
};
const MtdBbtPattern MtdBbtPattern::kI25{
    '2', 512, false, {517, 518}, TwoBitTable::kBad, 9, 519, 528, false, false, false, Swap16::Always,
    512, 16, 528, 4, true,
};
const MtdBbtPattern MtdBbtPattern::kI27{
    '7', 0, true, {kNone, kNone}, TwoBitTable::kBad, 5, 6, 0, true, false, false, Swap16::Always,
    0, 0, kSector, 1, false,
};
const MtdBbtPattern MtdBbtPattern::kIH{
    'H', 0, true, {5, kNone}, TwoBitTable::kBad, 5, 6, 0, true, false, true, Swap16::Always,
    0, 0, kSector, 1, true,
};
