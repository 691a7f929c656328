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
