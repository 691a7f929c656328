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
//
// Placements beyond the plain ones, each a field of the layout: table bytes
// interleaved with the spare areas of the sectors (table byte k at page byte
// k + table_skip * (k / table_run)), sectors longer than 512 bytes
// (sector_bytes), a fixed number of coded sectors (code_sectors), no version
// byte (has_version false). Offsets that count "after the main area" count
// from the `main_bytes` the caller passes: the i.MX27-style writers pass
// their table area there (TableAreaBytes).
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
    int32_t fixed_ff[2];        // bytes written 0xFF after the signature (kNone: none); after the
                                // main area too when the signature is
    uint8_t bad_pair;           // the pair value of a bad block
    uint8_t code_bytes;         // spare-code bytes per sector (0: no code)
    uint32_t code_at;           // page byte of sector 0's code ...
    uint32_t code_stride;       // ... and the distance from one sector's code to the next
    bool code_after_main;       // code_at counts from the end of the main area
    bool code_main_sectors;     // the sectors of the main area are coded, else of the whole page
    bool keep_image;            // the page starts as the image page, not as 0xFF
    Swap16 swap;
    uint32_t table_run = 0;           // table byte k at k + table_skip * (k / table_run); 0: at k
    uint32_t table_skip = 0;
    uint32_t sector_bytes = kSector;  // coded sector k starts at sector_bytes * k
    uint32_t code_sectors = 0;        // at most this many coded sectors (0: as many as fit)
    bool has_version = true;          // a version byte behind the signature

    // Layouts of the writers.
    static const MtdBbtPattern kB; // BCH24_45: "Bbt0" at 2059, no code
    static const MtdBbtPattern kX; // Xilinx: signature at 2056, 0xFF at 2061/2062, 3 bytes at 2100 + 3k
    static const MtdBbtPattern kM; // MPC8313: signature at 523, 3 bytes at 518 + 3k
    static const MtdBbtPattern kD; // DaVinci: the image page, 10 bytes at 2054 + 16k
    static const MtdBbtPattern kN; // NewSTO: signature at main + 8, 3 bytes at main + 16k + 2
    // i.MX35 / i.MX25 controller: four sectors of 528 bytes, table byte k at
    // k + 16 (k / 512), "Bbt0"/"1tbB" 01 FF FF at 512 .. 518, the nine
    // Reed-Solomon bytes of sector s at 528 s + 519; on a 16-bit bus the
    // i.MX35 writer exchanges the byte pairs after the codes when job
    // parameter 8 is 0, the i.MX25 one always, before them.
    static const MtdBbtPattern kI35;
    static const MtdBbtPattern kI25;
    // i.MX27 controller: T = main words / 4 table bytes from 0, the
    // signature (no version) at T, the 24-bit Hamming code of bytes 0 .. 511
    // and the 10-bit code of bytes T .. T + 2 at T + 6 .. T + 10 (T passed as
    // the main area).
    static const MtdBbtPattern kI27;
    // The i.MX Hamming table of the image: kI27 on a copy of the image page,
    // with "Bbt0" 01 FF at T.
    static const MtdBbtPattern kIH;

    // The table area of the i.MX27-style layouts.
    static constexpr uint32_t TableAreaBytes(uint32_t main_words) { return main_words / 4; }

    // Page byte of table byte k.
    uint64_t TableByteAt(uint64_t k) const { return table_run == 0 ? k : k + uint64_t{table_skip} * (k / table_run); }

    // Sectors that carry a code.
    uint32_t Sectors(uint32_t page_bytes, uint32_t main_bytes) const
    {
        if (code_bytes == 0)
            return 0;
        const uint32_t fit = (code_main_sectors ? main_bytes : page_bytes) / sector_bytes;
        return code_sectors != 0 && code_sectors < fit ? code_sectors : fit;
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
        const uint64_t table = TwoBitTable::Bytes(blocks);
        uint64_t end = table == 0 ? 0 : TableByteAt(table - 1) + 1;
        if (signature != kNone)
            end = std::max(end, SignatureAt(main_bytes) + (has_version ? 5 : 4));
        for (int32_t at : fixed_ff)
            if (at != kNone)
                end = std::max<uint64_t>(end, FixedAt(at, main_bytes) + 1);
        // The codes of the sectors the page must hold: all of code_sectors.
        const uint32_t sectors = code_sectors != 0 ? (code_bytes ? code_sectors : 0) : Sectors(page_bytes, main_bytes);
        if (sectors > 0) {
            end = std::max(end, CodeAt(sectors - 1, main_bytes) + code_bytes);
            end = std::max(end, uint64_t{sector_bytes} * sectors);
        }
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

    uint64_t FixedAt(int32_t at, uint32_t main_bytes) const
    {
        return uint64_t{static_cast<uint32_t>(at)} + (signature_after_main ? main_bytes : 0);
    }

    // The copy's signature and the version byte behind it, then the fixed
    // 0xFF bytes.
    void Stamp(uint8_t* page, uint32_t main_bytes, bool mirror, uint8_t version) const
    {
        if (signature != kNone) {
            const uint64_t at = SignatureAt(main_bytes);
            std::memcpy(page + at, TwoBitTable::Signature(mirror), 4);
            if (has_version)
                page[at + 4] = version;
        }
        for (int32_t at : fixed_ff)
            if (at != kNone)
                page[FixedAt(at, main_bytes)] = 0xFF;
    }

    // The listed bad blocks of a device of `blocks` blocks; marked(block,
    // page byte) after each.
    template <class F>
    void MarkList(uint8_t* page, uint32_t blocks, const BadBlockMgr::BadBlkTable* list, uint32_t count,
                  F&& marked) const
    {
        if (table_run == 0) {
            TwoBitTable::MarkList(page, TwoBitTable::Bytes(blocks), list, count, bad_pair, marked);
            return;
        }
        const uint64_t bytes = TwoBitTable::Bytes(blocks);
        for (uint32_t k = 0; list && k < count; ++k) {
            const uint32_t b = list[k].dwBlkNum;
            const uint32_t n = TwoBitTable::ByteOf(b);
            if (n >= bytes)
                continue;
            // Table byte n where the layout puts it.
            const uint64_t at = TableByteAt(n);
            TwoBitTable::MarkBad(page + (at - n), n + 1, b, bad_pair);
            marked(b, static_cast<uint32_t>(at));
        }
    }

    // bad(block) for each block below `blocks` whose pair in the first
    // `bytes` table bytes of the page is `pair`, read where the layout puts
    // them; none whose page byte lies at or past `page_bytes`.
    template <class F>
    void ForEach(const uint8_t* page, uint32_t page_bytes, uint64_t bytes, uint32_t blocks, uint8_t pair,
                 F&& bad) const
    {
        TwoBitTable::ForEachIn(
            [&](uint64_t n) {
                const uint64_t at = TableByteAt(n);
                return at < page_bytes ? page[at] : uint8_t{0xFF};
            },
            bytes, blocks, pair, bad);
    }

    // Each coded sector k in turn: code(k, sector bytes, where its code
    // goes). The code of a sector is stored before the next sector is
    // coded, so that a code stored inside a later sector is coded with it.
    template <class F>
    void Codes(uint8_t* page, uint32_t page_bytes, uint32_t main_bytes, F&& code) const
    {
        const uint32_t sectors = Sectors(page_bytes, main_bytes);
        for (uint32_t k = 0; k < sectors; ++k)
            code(k, page + uint64_t{sector_bytes} * k, page + CodeAt(k, main_bytes));
    }
};
