// The i.MX28 / i.MX6 boot pages as the boot ROM's formats describe them,
// for the tests of the i.MX boot schemes (281, 325, 326): an FCB page with
// its checksum and parity bytes, a DBBT template page, and each socket's
// DBBT header and list pages and chip-ID page, byte by byte, with the BCH-8
// parity of every 512-byte chunk (metadata at 0 .. 9, chunk c's data at 10 +
// 525 c, its parity at 522 + 525 c; the code itself is checked against the
// reference vectors in the code tests).
//
//   Bytes fcb = FcbPage(image_page);            // checksum + parity bytes set
//   Bytes dbbt = DbbtTemplate(image_page);      // "DBBT" at 14 .. 17
//   EXPECT_EQ(page, DbbtHeaderPage(dbbt, {5, 9}));
//   EXPECT_EQ(page, DbbtListPage(2176, 2048, {5, 9}));
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bbm/schemes/imx/ImxCodes.h"

namespace imx_pages {

using Bytes = std::vector<uint8_t>;

inline void PutLe32(Bytes& page, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        page[at + size_t(k)] = static_cast<uint8_t>(v >> (8 * k));
}

inline uint32_t ByteSum(const Bytes& page, size_t first, size_t count)
{
    uint32_t sum = 0;
    for (size_t i = first; i < first + count; ++i)
        sum += page[i];
    return sum;
}

// The FCB's parity byte of b, written out bit by bit.
inline uint8_t FcbParity(uint8_t b)
{
    auto bit = [&](int k) { return (b >> k) & 1; };
    const int p0 = bit(6) ^ bit(5) ^ bit(3) ^ bit(2);
    const int p1 = bit(7) ^ bit(5) ^ bit(4) ^ bit(2) ^ bit(1);
    const int p2 = bit(7) ^ bit(6) ^ bit(5) ^ bit(1) ^ bit(0);
    const int p3 = bit(7) ^ bit(4) ^ bit(3) ^ bit(0);
    const int p4 = bit(6) ^ bit(4) ^ bit(3) ^ bit(2) ^ bit(1) ^ bit(0);
    return static_cast<uint8_t>(p0 | p1 << 1 | p2 << 2 | p3 << 3 | p4 << 4);
}

// An FCB page from `page`: the checksum of bytes 16 .. 523 at 12 .. 15 and
// the parity byte of byte 12 + i at 524 + i.
inline Bytes FcbPage(Bytes page)
{
    PutLe32(page, 12, ~ByteSum(page, 16, 508));
    for (size_t i = 0; i < 512; ++i)
        page[524 + i] = FcbParity(page[12 + i]);
    return page;
}

inline Bytes DbbtTemplate(Bytes page)
{
    std::memcpy(page.data() + 14, "DBBT", 4);
    return page;
}

// The BCH-8 parity of every chunk whose parity fits the page.
inline void ChunkParity(Bytes& page)
{
    for (size_t c = 0; c < page.size() / 512 && 535 + 525 * c <= page.size(); ++c)
        BCH_8bits_m13(page.data() + 10 + 525 * c, page.data() + 522 + 525 * c, c == 0 ? 0 : int(512 * c));
}

inline Bytes Swapped(Bytes page)
{
    for (size_t i = 0; i + 1 < page.size(); i += 2)
        std::swap(page[i], page[i + 1]);
    return page;
}

// A socket's header page for its listed `bad` blocks.
inline Bytes DbbtHeaderPage(Bytes page, const std::vector<uint32_t>& bad, bool swap = false)
{
    const uint32_t n = static_cast<uint32_t>(bad.size());
    PutLe32(page, 22, n);
    PutLe32(page, 26, 4 * n / 2048 + 1);
    PutLe32(page, 10, ~ByteSum(page, 14, 508));
    ChunkParity(page);
    return swap ? Swapped(page) : page;
}

inline Bytes DbbtListPage(size_t page_bytes, size_t main_bytes, const std::vector<uint32_t>& bad, bool swap = false)
{
    Bytes page(page_bytes, 0x00);
    std::fill_n(page.begin() + 1, 9, 0xFF);
    PutLe32(page, 14, static_cast<uint32_t>(bad.size()));
    for (size_t i = 0; i < bad.size(); ++i)
        PutLe32(page, 18 + 4 * i, bad[i]);
    page[main_bytes] = 0xFF;
    ChunkParity(page);
    return swap ? Swapped(page) : page;
}

// The chip-ID page of image page `image` with a 32-byte signature.
inline Bytes ChipIdPage(Bytes page, const Bytes& signature, bool swap = false)
{
    if (signature[0] != 0xFF || signature[1] != 0xFF)
        std::copy(signature.begin(), signature.begin() + 32, page.begin());
    if (std::all_of(page.begin(), page.begin() + 32, [](uint8_t b) { return b == 0xFF; }))
        return swap ? Swapped(page) : page;
    const Bytes first(page.begin(), page.begin() + 32);
    std::copy(first.begin(), first.end(), page.begin() + 10);
    std::fill_n(page.begin(), 10, 0xFF);
    ChunkParity(page);
    return swap ? Swapped(page) : page;
}

} // namespace imx_pages
