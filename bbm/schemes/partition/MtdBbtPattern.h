// MtdBbtPattern: the one-page bad-block table in the style of the MTD flash
// bad-block table, as the controller-ECC partition schemes (and the schemes
// built on them) write it per socket into page 0 of two blocks: a main copy
// marked "Bbt0" and a mirror copy marked "1tbB", each followed by a version
// byte, the two-bit block table (TwoBitTable.h) from byte 0, and a spare code
// per 512-byte sector.
//
// The byte positions are fixed per writer, the same whatever the page size;
// each writer's positions are data (a layout below), and the steps are the
// same for all of them:
//
//   const MtdBbtPattern& l = MtdBbtPattern::kX;
//   l.Fill(page, page_bytes, nullptr);                      // 0xFF (or the image page)
//   l.Stamp(page, main_bytes, mirror, 1);                   // signature, version, fixed 0xFF bytes
//   l.MarkList(page, dev_blocks, list, listed, marked);     // the bad blocks
//   ... exchange the bytes of 16-bit words where the layout says so ...
//   l.Codes(page, page_bytes, main_bytes, code);            // code(sector, out) per sector
//
// Needed(page, main) gives the bytes a layout writes for a page and a device:
// a page shorter than that cannot hold the table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "bbm/schemes/partition/TwoBitTable.h"

struct MtdBbtPattern {
    // How the page goes out on a 16-bit bus.
    enum class Swap16 : uint8_t {
        Always,          // the bytes of every 16-bit word exchanged
        UnlessByteOrder, // exchanged only when job parameter 8 is 0
        Refused,         // the writer serves 8-bit buses only
    };
    static constexpr uint32_t kSector = 512;
    static constexpr int32_t kNone = -1;

    char name;                  // 'B', 'X', 'M', 'D', 'N'
    int32_t signature;          // page byte of the signature (kNone: no signature, no version)
    bool signature_after_main;  // the offset counts from the end of the main area
    int32_t fixed_ff[2];        // bytes written 0xFF after the signature (kNone: none)
    uint8_t bad_pair;           // the pair value of a bad block
    uint8_t code_bytes;         // spare-code bytes per sector (0: no code)
    uint32_t code_at;           // page byte of sector 0's code ...
    uint32_t code_stride;       // ... and the distance from one sector's code to the next
    bool code_after_main;       // code_at counts from the end of the main area
    bool code_main_sectors;     // the sectors of the main area are coded, else of the whole page
    bool keep_image;            // the page starts as the image page, not as 0xFF
    Swap16 swap;

    // Layouts of the writers.
    static const MtdBbtPattern kB; // BCH24_45: "Bbt0" at 2059, no code
    static const MtdBbtPattern kX; // Xilinx: signature at 2056, 0xFF at 2061/2062, 3 bytes at 2100 + 3k
    static const MtdBbtPattern kM; // MPC8313: signature at 523, 3 bytes at 518 + 3k
    static const MtdBbtPattern kD; // DaVinci: the image page, 10 bytes at 2054 + 16k
    static const MtdBbtPattern kN; // NewSTO: signature at main + 8, 3 bytes at main + 16k + 2

    // Sectors that carry a code.
    uint32_t Sectors(uint32_t page_bytes, uint32_t main_bytes) const
    {
        return code_bytes == 0 ? 0 : (code_main_sectors ? main_bytes : page_bytes) / kSector;
    }
    uint64_t SignatureAt(uint32_t main_bytes) const
    {
        return uint64_t{static_cast<uint32_t>(signature)} + (signature_after_main ? main_bytes : 0);
    }
    uint64_t CodeAt(uint32_t k, uint32_t main_bytes) const
    {
        return uint64_t{code_at} + uint64_t{code_stride} * k + (code_after_main ? main_bytes : 0);
    }

    // Bytes of the page the layout writes for a device of `blocks` blocks:
    // the table, the signature and version, the fixed bytes and the codes.
    uint64_t Needed(uint32_t page_bytes, uint32_t main_bytes, uint32_t blocks) const
    {
        uint64_t end = TwoBitTable::Bytes(blocks);
        if (signature != kNone)
            end = std::max(end, SignatureAt(main_bytes) + 5);
        for (int32_t at : fixed_ff)
            if (at != kNone)
                end = std::max<uint64_t>(end, uint64_t{static_cast<uint32_t>(at)} + 1);
        const uint32_t sectors = Sectors(page_bytes, main_bytes);
        if (sectors > 0)
            end = std::max(end, CodeAt(sectors - 1, main_bytes) + code_bytes);
        return end;
    }

    // 0xFF, or the image page where the layout keeps it.
    void Fill(uint8_t* page, uint32_t page_bytes, const uint8_t* image) const
    {
        if (keep_image && image)
            std::memcpy(page, image, page_bytes);
        else
            std::fill_n(page, page_bytes, uint8_t{0xFF});
    }

    // The copy's signature and the version byte behind it, then the fixed
    // 0xFF bytes.
    void Stamp(uint8_t* page, uint32_t main_bytes, bool mirror, uint8_t version) const
    {
        if (signature != kNone) {
            const uint64_t at = SignatureAt(main_bytes);
            std::memcpy(page + at, TwoBitTable::Signature(mirror), 4);
            page[at + 4] = version;
        }
        for (int32_t at : fixed_ff)
            if (at != kNone)
                page[at] = 0xFF;
    }

    // The listed bad blocks of a device of `blocks` blocks; marked(block,
    // byte index) after each.
    template <class F>
    void MarkList(uint8_t* page, uint32_t blocks, const BadBlockMgr::BadBlkTable* list, uint32_t count,
                  F&& marked) const
    {
        TwoBitTable::MarkList(page, TwoBitTable::Bytes(blocks), list, count, bad_pair, marked);
    }

    // Each coded sector k in turn: code(k, sector bytes, where its code
    // goes). The code of a sector is stored before the next sector is
    // coded, so that a code stored inside a later sector is coded with it.
    template <class F>
    void Codes(uint8_t* page, uint32_t page_bytes, uint32_t main_bytes, F&& code) const
    {
        const uint32_t sectors = Sectors(page_bytes, main_bytes);
        for (uint32_t k = 0; k < sectors; ++k)
            code(k, page + uint64_t{kSector} * k, page + CodeAt(k, main_bytes));
    }
};
