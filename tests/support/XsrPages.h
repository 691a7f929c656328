// The control pages of the GBBM and XSR layouts, written field by field from
// their formats, for the tests of those schemes: page control blocks,
// partition pages, bad-block maps, the EPIA page, the spare areas, and large
// pages assembled from 512-byte sectors with 16-byte spare records.
//
//   xsr::Bytes page = xsr::Erased(2176);
//   xsr::Pcb(page, "ULOCKPCH", 25);
//   xsr::LargeMarker(page, 2048);
//   const xsr::Bytes asm = xsr::Assemble(2176, 2048, {{{&page, 0, &page, true}, ...}});
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bbm/codes/BBMgr_ECC.h"
#include "bbm/codes/XsrHammingLayouts.h"

namespace xsr {

using Bytes = std::vector<uint8_t>;

inline Bytes Erased(size_t bytes) { return Bytes(bytes, 0xFF); }

inline void Le16(Bytes& p, size_t at, uint32_t v)
{
    p[at] = uint8_t(v);
    p[at + 1] = uint8_t(v >> 8);
}

inline void Le32(Bytes& p, size_t at, uint32_t v)
{
    Le16(p, at, v);
    Le16(p, at + 2, v >> 16);
}

// "ULOCKPCH" / "LOCKPCHD", 1, the partner's low 16 bits, eight zero bytes.
inline void Pcb(Bytes& page, const char* signature, uint32_t partner)
{
    std::memcpy(page.data(), signature, 8);
    Le16(page, 8, 1);
    Le16(page, 10, partner & 0xFFFF);
    for (size_t i = 12; i < 20; ++i)
        page[i] = 0;
}

using Partition = std::array<uint32_t, 4>; // ID, Attribute, Start, Length

// The signature (8 bytes), 0x00011000, the count, then the entries.
inline void PartitionPage(Bytes& page, const char* signature, const std::vector<Partition>& entries)
{
    std::memcpy(page.data(), signature, 8);
    Le32(page, 8, 0x00011000);
    Le32(page, 12, uint32_t(entries.size()));
    for (size_t k = 0; k < entries.size(); ++k)
        for (size_t f = 0; f < 4; ++f)
            Le32(page, 16 + 16 * k + 4 * f, entries[k][f]);
}

// Entries of (bad block, replacement - RBA start), 127 a sector, each
// sector headed FE FC 01 00; `sectors` headers are written.
inline void Map(Bytes& page, const std::vector<std::pair<uint32_t, uint32_t>>& entries, uint32_t sectors)
{
    for (uint32_t k = 0; k < sectors; ++k) {
        page[512 * k] = 0xFE;
        page[512 * k + 1] = 0xFC;
        page[512 * k + 2] = 0x01;
        page[512 * k + 3] = 0x00;
    }
    for (size_t j = 0; j < entries.size(); ++j) {
        const size_t at = 512 * (j / 127) + 4 + 4 * (j % 127);
        Le16(page, at, entries[j].first);
        Le16(page, at + 2, entries[j].second);
    }
}

// EPIAID, EPIASize, then 252 bytes of each text as stored (0xFF past what
// the text gave).
inline void Epia(Bytes& page, uint32_t id, uint32_t size, const Bytes& text1, const Bytes& text2)
{
    Le32(page, 0, id);
    Le32(page, 4, size);
    std::memcpy(page.data() + 8, text1.data(), std::min<size_t>(text1.size(), 252));
    std::memcpy(page.data() + 260, text2.data(), std::min<size_t>(text2.size(), 252));
}

// A text as the EPIA page stores it: the text and its terminator, at most
// 252 bytes, then 0xFF.
inline Bytes EpiaText(const std::string& text)
{
    Bytes out(252, 0xFF);
    const size_t n = std::min<size_t>(text.size() + 1, 252);
    std::memcpy(out.data(), text.c_str(), n);
    return out;
}

// The small-page spare of page number n: the page address (24 bits) for 0,
// 2 and 3, FE, the page's plain Hamming code; nothing for 1.
inline void SmallSpare(Bytes& page, size_t main_bytes, int n, uint32_t rba_start, uint32_t dev_blocks, uint32_t ppb)
{
    EccGen3(page.data(), false);
    const uint8_t code[3] = {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
    uint8_t* spare = page.data() + main_bytes;
    auto marker = [&](uint8_t* p) {
        p[0] = 0xFE;
        p[1] = p[2] = 0xFF;
        std::memcpy(p + 3, code, 3);
        p[6] = p[7] = 0;
        std::memset(p + 8, 0xFF, 5);
    };
    uint32_t address = 0;
    switch (n) {
    case 1:
        return;
    case 0:
        address = rba_start * ppb;
        break;
    case 2:
        address = (dev_blocks - 1) * ppb;
        break;
    case 3:
        address = rba_start * ppb + 2;
        break;
    default:
        marker(spare);
        return;
    }
    spare[0] = uint8_t(address);
    spare[1] = uint8_t(address >> 8);
    spare[2] = uint8_t(address >> 16);
    marker(spare + 3);
}

// The large-page marker: spare bytes 0-7 FF FF FF FF FF FE FF FF.
inline void LargeMarker(Bytes& page, size_t main_bytes)
{
    std::memset(page.data() + main_bytes, 0xFF, 8);
    page[main_bytes + 5] = 0xFE;
}

// The large-page marker with the page's four-byte XSR code in bytes 8-11.
inline void Xsr4Spare(Bytes& page, size_t main_bytes)
{
    LargeMarker(page, main_bytes);
    XsrEcc4(page.data(), page.data() + main_bytes + 8);
}

// The large-page marker with the page's ADI code in bytes 8-10.
inline void AdiSpare(Bytes& page, size_t main_bytes, uint32_t word_size)
{
    LargeMarker(page, main_bytes);
    AdiEcc(page.data(), page.data() + main_bytes + 8, word_size);
}

// The XSR record code of each of the four sectors into its record.
inline void RecordCodes(Bytes& page)
{
    for (size_t k = 0; k < 4; ++k)
        XsrRecordCodeM(page.data() + 512 * k, page.data() + 2048 + 16 * k);
}

// The 16-bit small-page spare: bytes 5 and 21 FE.
inline void Small16Spare(Bytes& page, size_t main_bytes)
{
    page[main_bytes + 5] = 0xFE;
    page[main_bytes + 21] = 0xFE;
}

// Bytes 2i and 2i + 1 exchanged over the whole page.
inline void Swap16(Bytes& page)
{
    for (size_t i = 0; i + 1 < page.size(); i += 2)
        std::swap(page[i], page[i + 1]);
}

// The page with its first 512 bytes repeated at 512.
inline Bytes Duplicated(Bytes page)
{
    std::memcpy(page.data() + 512, page.data(), 512);
    return page;
}

// One sector of an assembled page: 512 bytes of `page` from `offset`, the
// record copying the first 16 spare bytes of `record_of`, and the sector's
// complemented Hamming code in record bytes 8-10 when `code`.
struct Sector {
    const Bytes* page;
    size_t offset;
    const Bytes* record_of;
    bool code;
};

// 0xFF, sectors at 512k, records at 2,048 + 16k.
inline Bytes Assemble(size_t page_bytes, size_t main_bytes, const std::array<Sector, 4>& sectors)
{
    Bytes out = Erased(page_bytes);
    for (size_t k = 0; k < 4; ++k) {
        std::memcpy(out.data() + 512 * k, sectors[k].page->data() + sectors[k].offset, 512);
        uint8_t* record = out.data() + 2048 + 16 * k;
        std::memcpy(record, sectors[k].record_of->data() + main_bytes, 16);
        if (sectors[k].code) {
            EccGen3(out.data() + 512 * k, true);
            std::memcpy(record + 8, ecc_gen, 3);
        }
    }
    return out;
}

} // namespace xsr
