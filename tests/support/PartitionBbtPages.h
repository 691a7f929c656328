// The generated pages of the partition-line table schemes (ICERA header
// copies, Motorola tables, L5000 last-block pages) as their formats
// describe them, built here apart from the schemes: the expected bytes of
// scheme and job tests.
//
//   Bytes h = IceraHeaderPage(image_page, {2048, 0, {4, 5, 6, 7}, 0}, layout);
//   Bytes t = L5000Page(2176, false, {5, 256}, false);
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/schemes/partition_bbt/PartitionBbtCodes.h"
#include "support/BchReference.h"

namespace bbt_pages {

using Bytes = std::vector<uint8_t>;

// The two bytes of every 16-bit word exchanged.
inline Bytes Exchanged(Bytes page)
{
    for (size_t i = 0; i + 1 < page.size(); i += 2)
        std::swap(page[i], page[i + 1]);
    return page;
}

inline void PutLe(uint8_t* p, uint64_t v, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        p[k] = static_cast<uint8_t>(v >> (8 * k));
}

// ---- ICERA ------------------------------------------------------------------

struct IceraLayout {
    uint32_t main = 2048;
    bool bch4 = false; // 240
    bool x16 = false;
};

// The header checksum over 4-byte groups b0 b1 b2 b3: (b1 << 16 | b0 << 8 |
// b2) summed, folded with an OR while above 0xFFFF, complemented.
inline uint32_t IceraChecksum(const uint8_t* p, uint32_t bytes)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i + 4 <= bytes; i += 4)
        sum += uint32_t{p[i + 1]} << 16 | uint32_t{p[i]} << 8 | p[i + 2];
    while (sum > 0xFFFF)
        sum = (sum & 0xFFFF) | (sum >> 16);
    return ~sum;
}

// The 14-bit fragment code: the XOR of the fragment's bytes folded into
// c3..c0, the XOR of the indices of the bytes of odd parity above them.
inline uint32_t IceraFragmentCode(const uint8_t* p, uint32_t bytes)
{
    uint32_t x = 0, index = 0;
    for (uint32_t i = 0; i < bytes; ++i) {
        x ^= p[i];
        if (__builtin_parity(p[i]))
            index ^= i;
    }
    auto b = [&](int k) { return (x >> k) & 1u; };
    const uint32_t c0 = b(0) ^ b(1) ^ b(5) ^ b(6) ^ b(7), c1 = b(1) ^ b(3) ^ b(4) ^ b(7);
    const uint32_t c2 = b(0) ^ b(1) ^ b(2) ^ b(4) ^ b(6), c3 = b(0) ^ b(2) ^ b(3) ^ b(5);
    return index << 4 | c3 << 3 | c2 << 2 | c1 << 1 | c0;
}

// The 52-bit BCH remainder as the right-shifting 64-bit register computes
// it: bytes in order, each least significant bit first, at most 8,139 bits.
inline uint64_t IceraParity(const uint8_t* p, uint32_t bytes)
{
    const uint64_t c = 0x000974798D860000ull;
    uint64_t s = 0;
    const uint32_t bits = std::min<uint32_t>(bytes * 8, 8139);
    for (uint32_t i = 0; i < bits; ++i) {
        const uint64_t feedback = ((p[i / 8] >> (i % 8)) & 1u) ^ (s & 1u);
        s >>= 1;
        if (feedback)
            s ^= c;
    }
    return s & ((uint64_t{1} << 52) - 1);
}

inline uint32_t IceraFieldAt(uint32_t main, uint32_t f) { return main + 8 + 16 * f; }

// A page in device byte order with its fragments' codes: 528-byte fragments
// from byte 0, the code of fragment f at main + 8 + 16 f, in fragment order;
// 152: two bytes, the field itself 0 while its fragment is coded; 240:
// eight bytes, the last fragment 520 bytes long.
inline Bytes IceraCoded(Bytes page, const IceraLayout& l)
{
    const uint32_t fragments = static_cast<uint32_t>(page.size() / 528);
    for (uint32_t f = 0; f < fragments; ++f) {
        uint8_t* field = page.data() + IceraFieldAt(l.main, f);
        if (l.bch4) {
            const uint32_t length = f + 1 == fragments ? 520 : 528;
            PutLe(field, IceraParity(page.data() + 528 * f, length), 8);
        } else {
            field[0] = field[1] = 0;
            PutLe(field, IceraFragmentCode(page.data() + 528 * f, 528), 2);
        }
    }
    return page;
}

struct IceraHeader {
    uint32_t dev_blocks;
    uint32_t copy;
    std::array<uint32_t, 4> starts; // S1 .. S4 on the socket
    uint32_t boot_end;              // 240's E
};

// Page 0 of a header copy: the image page with the fields in device byte
// order, the checksum of bytes 4-59, the codes; in bus order.
inline Bytes IceraHeaderPage(const Bytes& image_page, const IceraHeader& h, const IceraLayout& l)
{
    Bytes page = l.x16 ? Exchanged(image_page) : image_page;
    PutLe(page.data() + 16, h.dev_blocks, 4);
    PutLe(page.data() + 20, h.copy & 0xFF, 4);
    for (int c = 0; c < 4; ++c)
        PutLe(page.data() + 24 + 4 * c, h.starts[size_t(c)], 4);
    if (l.bch4)
        PutLe(page.data() + 56, h.boot_end, 4);
    PutLe(page.data(), IceraChecksum(page.data() + 4, 56), 4);
    page = IceraCoded(page, l);
    return l.x16 ? Exchanged(page) : page;
}

// Page 1: main bytes 0x00 with bit b mod 8 of byte b / 8 for each bad
// block, spare bytes 0xFF, the codes; in bus order.
inline Bytes IceraBitmapPage(uint32_t page_bytes, const std::vector<uint32_t>& bad, const IceraLayout& l)
{
    Bytes page(page_bytes, 0xFF);
    std::fill_n(page.begin(), l.main, 0x00);
    for (uint32_t b : bad)
        page[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
    page = IceraCoded(page, l);
    return l.x16 ? Exchanged(page) : page;
}

// ---- L5000 --------------------------------------------------------------------

// The 7-byte code of the last-block pages: t = 4 over GF(2^13) (g =
// 0x14523043AB86AB), bytes most significant bit first, x^51 in bit 7 of
// the first byte.
inline std::array<uint8_t, 7> L5000Code(const uint8_t* p, uint32_t bytes)
{
    static const std::vector<int> g = [] {
        std::vector<int> c(53);
        for (int i = 0; i <= 52; ++i)
            c[size_t(i)] = int((0x14523043AB86ABull >> i) & 1u);
        return c;
    }();
    const std::vector<int> r = BchReferenceRemainder(BchMessageBits(Bytes(p, p + bytes), true), g.data(), 52);
    std::array<uint8_t, 7> out{};
    for (int i = 0; i < 52; ++i)
        if (r[size_t(51 - i)])
            out[size_t(i / 8)] |= static_cast<uint8_t>(0x80u >> (i % 8));
    return out;
}

// The signature page (page 0) or a socket's table page (page 1) of the
// table block: four 519-byte sectors of 512 data bytes and their codes, 29
// free bytes at 2076 and their code at 2105; the rest 0xFF.
inline Bytes L5000Page(uint32_t page_bytes, bool signature, const std::vector<uint32_t>& bad, bool x16)
{
    Bytes page(page_bytes, 0xFF);
    const uint8_t sig[4] = {0xBB, 0xBB, 0xAC, 0xAC};
    if (signature) {
        page[3] = 0x00;
        std::copy(sig, sig + 4, page.begin() + 28);
    } else {
        std::copy(sig, sig + 4, page.begin() + 2084);
        for (uint32_t b : bad)
            if (b < 1024)
                page[519 * (b / 256) + 2 * (b % 256) + 1] = 0x3F;
    }
    for (uint32_t k = 0; k < 4; ++k) {
        const auto c = L5000Code(page.data() + 519 * k, 512);
        std::copy(c.begin(), c.end(), page.begin() + 519 * k + 512);
    }
    const auto c = L5000Code(page.data() + 2076, 29);
    std::copy(c.begin(), c.end(), page.begin() + 2105);
    return x16 ? Exchanged(page) : page;
}

// ---- Motorola --------------------------------------------------------------------

struct MotorolaLayout {
    uint32_t dev_blocks = 2048;
    uint32_t main = 2048;
    uint32_t page_bytes = 2176;
    uint32_t bad_max = 40;
    bool x16 = false;
    uint32_t Pool() const { return dev_blocks - bad_max - 5; }
};

// Page `page` of a socket's BBT image (two bits a block, least significant
// pair first, 00 bad) or BBM image (16-bit entries: replacement - R,
// 0xFFFF none), in bus order; `replacements` pairs each replaced block with
// its replacement.
inline Bytes MotorolaBbtPage(const MotorolaLayout& l, uint32_t page, const std::vector<uint32_t>& bad)
{
    Bytes p(l.page_bytes, 0xFF);
    for (uint32_t b : bad) {
        if (b / (4 * l.main) != page)
            continue;
        // Device byte order: byte b / 4, pair b mod 4.
        const uint32_t byte = (b / 4) % l.main;
        p[l.x16 ? byte ^ 1u : byte] &= static_cast<uint8_t>(~(3u << (2 * (b % 4))));
    }
    return p;
}

inline Bytes MotorolaBbmPage(const MotorolaLayout& l, uint32_t page,
                             const std::vector<std::pair<uint32_t, uint32_t>>& replacements)
{
    Bytes p(l.page_bytes, 0xFF);
    for (auto [b, r] : replacements) {
        if (2 * b / l.main != page)
            continue;
        const uint32_t at = 2 * b % l.main;
        const uint32_t v = r - l.Pool();
        p[at] = static_cast<uint8_t>(l.x16 ? v >> 8 : v);
        p[at + 1] = static_cast<uint8_t>(l.x16 ? v : v >> 8);
    }
    return p;
}

// A table page as a table block carries it: the 3-byte code of each
// 512-byte main sector from spare byte 40 (16-bit bus: two sectors as c1
// c0 d0 c2 d2 d1), and on page 0 spare byte 1 = 0x00 and the marker in the
// last four bytes.
inline Bytes MotorolaTablePage(const MotorolaLayout& l, Bytes page, bool first_page, const char* marker)
{
    const uint32_t sectors = l.main / 512;
    uint8_t* spare = page.data() + l.main + 40;
    for (uint32_t s = 0; s < sectors; ++s) {
        uint8_t c[3];
        ECC_Hamming_3BYTE(page.data() + 512 * s, c, l.x16 ? 2 : 1);
        if (!l.x16) {
            std::copy(c, c + 3, spare + 3 * s);
            continue;
        }
        // c0 c1 c2 of an even sector at device bytes 3s .. 3s + 2, of an odd
        // one d0 d1 d2 behind them; stored with each pair exchanged.
        for (int k = 0; k < 3; ++k)
            spare[(3 * s + uint32_t(k)) ^ 1u] = c[k];
    }
    if (first_page) {
        page[l.main + 1] = 0x00;
        std::memcpy(page.data() + l.page_bytes - 4, marker, 4);
    }
    return page;
}

} // namespace bbt_pages
