// The DPS page's sector code and field offsets, from their definitions, for
// the DPS scheme's tests: the code over 256 16-bit words (each bit's pair of
// word-index parities, each word bit's pair of position parities, all
// complemented) and the little-endian fields.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

inline uint32_t ReferenceWordEcc(const uint16_t* w)
{
    uint32_t e = 0;
    for (int k = 0; k < 8; ++k) {
        unsigned clear = 0, set = 0;
        for (int j = 0; j < 256; ++j) {
            const unsigned p = unsigned(std::popcount(unsigned(w[j]))) & 1u;
            ((j >> k) & 1 ? set : clear) ^= p;
        }
        e |= clear << (2 * k) | set << (2 * k + 1);
    }
    for (int jb = 0; jb < 4; ++jb) {
        unsigned clear = 0, set = 0;
        for (int j = 0; j < 256; ++j)
            for (int b = 0; b < 16; ++b)
                ((b >> jb) & 1 ? set : clear) ^= (w[j] >> b) & 1u;
        e |= clear << (16 + 2 * jb) | set << (17 + 2 * jb);
    }
    return e ^ 0xFFFFFFu;
}

// Sector s of a DPS page (528 bytes each) as 256 words, byte 2j the low byte
// of word j.
inline std::vector<uint16_t> SectorWords(const uint8_t* page, int s)
{
    std::vector<uint16_t> w(256);
    for (int j = 0; j < 256; ++j)
        w[size_t(j)] = uint16_t(page[528 * s + 2 * j] | page[528 * s + 2 * j + 1] << 8);
    return w;
}

inline void PutLe32(std::vector<uint8_t>& page, uint32_t offset, uint32_t v)
{
    for (int b = 0; b < 4; ++b)
        page[offset + uint32_t(b)] = uint8_t(v >> (8 * b));
}

// The block field of record k (records 9 on step over sector 0's spare bytes).
inline uint32_t RecordOffset(int k) { return k < 9 ? 104 + 48 * uint32_t(k) : 120 + 48 * uint32_t(k); }

// The four sector codes of a DPS page written at 518 + 528 s.
inline void PutSectorCodes(std::vector<uint8_t>& page)
{
    for (int sector = 0; sector < 4; ++sector) {
        const uint32_t ecc = ReferenceWordEcc(SectorWords(page.data(), sector).data());
        for (int b = 0; b < 3; ++b)
            page[size_t(528 * sector + 518 + b)] = uint8_t(ecc >> (8 * b));
    }
}
