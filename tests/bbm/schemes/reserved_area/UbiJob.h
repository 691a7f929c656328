// The UBI job of the job tests: three partitions (a plain one and two UBI
// ones with blank blocks) on 2,048-block devices, bad blocks inside a UBI
// partition's data, in its blank range, between partitions, and enough in
// the last partition to reject socket 1; and what each socket's device must
// hold after it, page by page.
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "UbiImage.h"
#include "bbm/codes/SectorSpareBch.h"
#include "bbm/schemes/reserved_area/ReservedAreaCodes.h"
#include "support/VectorFile.h"

namespace ubi_job {

using Bytes = std::vector<uint8_t>;
using ubi_image::Layout;

// By socket index: socket 3 with 14 (in partition 1's data) and 35 (between
// partitions), socket 2 with 30 (in partition 1's blank blocks), socket 1
// with four of partition 2's six blocks.
inline const std::vector<std::vector<uint32_t>>& Bad()
{
    static const std::vector<std::vector<uint32_t>> bad = {{}, {14, 35}, {30}, {40, 41, 42, 43}};
    return bad;
}
constexpr int kRejected = 3;

inline Bytes UbinizeHeader(const std::string& seq)
{
    for (const auto& row : ReadVectorFile("ubinize_ec_headers.txt"))
        if (row[0] == seq)
            return HexBytes(row[1]);
    return {};
}

// A page of 0xFF with `header` at its start.
inline Bytes HeaderPage(const Bytes& header)
{
    Bytes page(kCommandPage, 0xFF);
    std::copy(header.begin(), header.end(), page.begin());
    return page;
}

// Partition 0: 4 data blocks on 2..9; partition 1 (UBI): 10 on 12..31;
// partition 2 (UBI): 3 on 40..45. Logical 1..4, 5..14, 15..17 the data,
// 18..27 and 28..30 the blank blocks. In the image, page 0 of logical 7 is
// erased, page 5 of logical 8, and every blank block but 20.
inline Layout JobLayout()
{
    Layout l;
    l.blocks = 32;
    l.count = 3;
    l.records = {{0, 4, 2, 8, false}, {4, 10, 12, 20, true}, {14, 3, 40, 6, true}};
    l.ec_pages[1] = HeaderPage(UbinizeHeader("12345678"));
    l.ec_pages[2] = HeaderPage(UbinizeHeader("00000001"));
    l.erased = {{7, 0}, {8, 5}};
    for (uint32_t b = 18; b <= 30; ++b)
        if (b != 20)
            for (uint32_t p = 0; p < kCommandPages; ++p)
                l.erased.insert({b, p});
    return l;
}

// The erase-counter page scheme `id` writes for partition k.
inline Bytes EcPage(uint32_t id, const Layout& l, uint32_t k)
{
    if (id == 282 || id == 260)
        return l.ec_pages.at(k);
    Bytes page;
    if (id == 253) {
        page = HeaderPage(UbinizeHeader("12345678"));
        for (int q = 0; q < 4; ++q) {
            Bytes sector(page.begin() + 512 * q, page.begin() + 512 * (q + 1));
            reverse_bytes(sector.data());
            ReversedSectorBch8(sector.data(), page.data() + 2048 + 12 + 13 * q);
        }
    } else {
        Bytes h = UbinizeHeader("78563412");
        for (size_t i = 0; i + 3 < h.size(); i += 4) {
            std::swap(h[i], h[i + 3]);
            std::swap(h[i + 1], h[i + 2]);
        }
        page = HeaderPage(h);
        for (int q = 0; q < 4; ++q)
            SectorBchGf14T4(page.data() + 512 * q, page.data() + 2048 + 16 * q);
    }
    return page;
}

// The `index`-th good block of [start, start + size) on socket index s, or
// none (~0u).
inline uint32_t Good(int s, uint32_t start, uint32_t size, uint32_t index)
{
    const std::set<uint32_t> bad(Bad()[size_t(s)].begin(), Bad()[size_t(s)].end());
    for (uint32_t b = start; b < start + size; ++b)
        if (!bad.count(b) && index-- == 0)
            return b;
    return ~0u;
}

// (socket index, block, page) -> the page's bytes, for every page the job
// writes on the sockets it does not reject; every other page stays erased.
inline std::map<std::tuple<int, uint32_t, uint32_t>, Bytes> Written(uint32_t id, const Layout& l)
{
    std::map<std::tuple<int, uint32_t, uint32_t>, Bytes> pages;
    const bool blank_check = id != 282;
    for (int s = 0; s < 4; ++s) {
        if (s == kRejected)
            continue;
        if (id == 253) {
            // The boot record: the second and third records' starts plus
            // the socket's bad blocks below them, in pages.
            Bytes boot(kCommandPage, 0xFF);
            const uint8_t fixed[24] = {0x53, 0x34, 0x35, 0x33, 0x1F, 0x0B, 0x0E, 0x0E, 0x0F, 0x0E, 0x00, 0x00,
                                       0x33, 0x00, 0x00, 0x00, 0x05, 0x03, 0x03, 0x01, 0x40, 0x40, 0x01, 0x01};
            std::copy(fixed, fixed + 24, boot.begin());
            for (uint32_t k = 1; k <= 2; ++k) {
                uint32_t below = 0;
                for (uint32_t b : Bad()[size_t(s)])
                    below += b < l.records[k].pstart ? 1 : 0;
                ubi_image::PutLe32(boot.data() + 20 + 4 * k, 64 * (l.records[k].pstart + below));
            }
            boot[48] = 0x00;
            boot[49] = 0x08;
            boot[50] = 0x00;
            boot[51] = 0x00;
            for (int q = 0; q < 4; ++q) {
                Bytes sector(boot.begin() + 512 * q, boot.begin() + 512 * (q + 1));
                reverse_bytes(sector.data());
                ReversedSectorBch8(sector.data(), boot.data() + 2048 + 12 + 13 * q);
            }
            pages[{s, 0, 0}] = boot;
        }
        uint32_t blank = 18;
        for (uint32_t k = 0; k < l.records.size(); ++k) {
            const ubi_image::Record& r = l.records[k];
            for (uint32_t i = 0; i < r.lsize; ++i) {
                const uint32_t logical = r.lstart + 1 + i;
                const uint32_t phys = Good(s, r.pstart, r.psize, i);
                if (id == 253 && logical == 1)
                    continue; // left out with the boot record's block
                const bool blank_block = blank_check && r.ubi && l.erased.count({logical, 0});
                for (uint32_t p = 0; p < kCommandPages; ++p) {
                    if (blank_block && p > 0)
                        break;
                    pages[{s, phys, p}] = blank_block ? EcPage(id, l, k) : ubi_image::Page(l, logical, p);
                }
            }
            if (!r.ubi)
                continue;
            for (uint32_t i = 0; i < r.psize - r.lsize; ++i, ++blank) {
                const uint32_t phys = Good(s, r.pstart, r.psize, r.lsize + i);
                if (phys == ~0u || (blank_check && !l.erased.count({blank, 0})))
                    continue;
                pages[{s, phys, 0}] = EcPage(id, l, k);
            }
        }
    }
    return pages;
}

} // namespace ubi_job
