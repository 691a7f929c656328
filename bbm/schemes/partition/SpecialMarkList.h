// Special bad-block-mark code lists of the partition schemes: the list the
// engine's scan reads when a scheme answers HasSpecialBBmark with true.
//
// One u16 per spare-area bus word from the first; 0 = not part of the mark,
// 1/2 = whole word, 3/4 = under mask 0xFF00, 5/6 = under mask 0x00FF (odd
// codes AND the sockets' results, even codes OR them); 15 ends the list.
//
// The lists live in host memory (MemAlloc/MemFree). Every builder returns a
// finished list or, after raising through the host, null: a refused set-up
// leaves no half-built list behind for a later initialisation to keep.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace SpecialMarkList {

// `entries` zeroed u16 of host memory; 553 when the host has none.
uint16_t* Alloc(BadBlockMgr& scheme, uint32_t entries, const char* file);
// The same, null without a raise when the host has none.
uint16_t* TryAlloc(BadBlockMgr& scheme, uint32_t entries);
void Free(BadBlockMgr& scheme, uint16_t* list);

// A fixed list: the codes of `codes` (the end code among them) at the start
// of `entries` zeroed u16 (at least the codes); 553 when the host has none.
template <size_t N>
uint16_t* FixedBuild(BadBlockMgr& scheme, const uint16_t (&codes)[N], uint32_t entries, const char* file)
{
    uint16_t* list = Alloc(scheme, entries > N ? entries : static_cast<uint32_t>(N), file);
    if (list)
        for (size_t i = 0; i < N; ++i)
            list[i] = codes[i];
    return list;
}

// The QMP rule over `entries` entries (at least the end code), end code in
// the last. Reads "Special BB Mark Valid", "Bad Block Marker Offset" and
// "Bad Block Mark Masks" (each 0 when absent). 8-bit bus: 3 at entry 0, at
// entry 5 on 512-byte pages and at the offset when valid. 16-bit bus: 1 at
// entry 0, at entry 5 on 256-word pages and at the offset when valid; with
// valid, masks 1 turn those into 3 and masks 2 into 5. An offset on or past
// the end code is refused (553, naming the feature); another bus width: 553.
//
// Variants of the rule:
//   small_page_mark_only  on an 8-bit bus with 512-byte pages the usual mark
//                         is at entry 5 alone, not at entries 0 and 5;
//   width_message         the text of the bus-width error.
struct QmpRule {
    bool small_page_mark_only = false;
    const char* width_message = "device data width specified niether 16 nor 8!?";
};
uint16_t* QmpBuild(BadBlockMgr& scheme, uint32_t entries, const char* file, const QmpRule& rule = {});

// The v2.1 rule: 64 entries, end code in the last. The default position is
// entry 5 on an 8-bit bus with 512-byte pages, else 0; the optional feature
// "BB Mark position" gives a second mark byte in the spare area. 8-bit bus:
// 3 at both entries; 16-bit bus: 1 at the default and at the position ÷ 2.
// A position whose entry is on or past the end code is refused (553, naming
// the feature); another bus width: 553.
uint16_t* MarkPositionBuild(BadBlockMgr& scheme, const char* file);

} // namespace SpecialMarkList
