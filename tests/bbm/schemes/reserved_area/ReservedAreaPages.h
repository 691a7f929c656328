// What the reserved-area schemes' generated pages must hold, built from
// their formats for the job tests (pages of 2,048 + 128 bytes), and an image
// whose pages carry data only in chosen blocks.
#pragma once

#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "bbm/codes/Gf10ReedSolomon.h"
#include "bbm/codes/SectorSpareBch.h"
#include "platform/job/Image.h"
#include "support/CommandJobImage.h"

namespace reserved_pages {

using Bytes = std::vector<uint8_t>;
using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr uint32_t kPage = 2176, kMain = 2048;

inline void Put32(uint8_t* p, uint32_t v, bool big_endian)
{
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<uint8_t>(v >> (big_endian ? 24 - 8 * k : 8 * k));
}

// The bad-block map's bytes: signature, count, next free block, then a slot
// per pair.
inline Bytes MapBytes(uint32_t signature, uint32_t count, uint32_t next, const Pairs& slots, bool big_endian)
{
    Bytes map(12 + 8 * slots.size());
    Put32(map.data(), signature, big_endian);
    Put32(map.data() + 4, count, big_endian);
    Put32(map.data() + 8, next, big_endian);
    for (size_t k = 0; k < slots.size(); ++k) {
        Put32(map.data() + 12 + 8 * k, slots[k].first, big_endian);
        Put32(map.data() + 16 + 8 * k, slots[k].second, big_endian);
    }
    return map;
}

// Block 0's pages of "RBALGE14": four sectors of 512 data bytes, six 0xFF
// and the sector code; the page's last 64 bytes zero. No map: the bank page.
inline Bytes Lge14Page(const Bytes& map = {})
{
    Bytes page(kPage, 0x00);
    for (size_t q = 0; q < 4; ++q) {
        uint8_t* sector = page.data() + 528 * q;
        for (size_t i = 0; i < 512 && 512 * q + i < map.size(); ++i)
            sector[i] = map[512 * q + i];
        std::memset(sector + 512, 0xFF, 6);
        Calculate_ECC(sector, sector + 512);
    }
    return page;
}

// A page of the duplicated maps: the map at the start of a zero main area,
// the spare area 0xFF but for each sector's code in bytes 9-15 of its chunk.
inline Bytes MainSparePage(const Bytes& map, void (*code)(const unsigned char*, unsigned char*))
{
    Bytes page(kPage, 0x00);
    std::copy(map.begin(), map.end(), page.begin());
    std::fill(page.begin() + kMain, page.end(), 0xFF);
    for (size_t q = 0; q < 4; ++q)
        code(page.data() + 512 * q, page.data() + kMain + 16 * q);
    return page;
}

// The table page's code (a three-byte Hamming code of 512 bytes, every bit
// inverted), written out from its definition: line parities LPk1 / LPk0 of
// the bytes whose index has bit k set / clear, column parities CPk1 / CPk0
// of the bit positions with bit k set / clear, laid out LP31 LP30 LP21 LP20
// LP11 LP10 LP01 LP00 | LP71 .. LP40 | CP21 CP20 CP11 CP10 CP01 CP00 LP81
// LP80, most significant bit first.
inline Bytes TableCode(const uint8_t* data)
{
    int lp[9][2] = {}, cp[3][2] = {};
    for (int i = 0; i < 512; ++i)
        for (int bit = 0; bit < 8; ++bit) {
            const int v = (data[i] >> bit) & 1;
            for (int k = 0; k < 9; ++k)
                lp[k][(i >> k) & 1] ^= v;
            for (int k = 0; k < 3; ++k)
                cp[k][(bit >> k) & 1] ^= v;
        }
    auto pairs = [&](int from) {
        int byte = 0;
        for (int k = from + 3; k >= from; --k)
            byte = byte << 2 | lp[k][1] << 1 | lp[k][0];
        return byte;
    };
    const int b2 = cp[2][1] << 7 | cp[2][0] << 6 | cp[1][1] << 5 | cp[1][0] << 4 | cp[0][1] << 3 | cp[0][0] << 2 |
                   lp[8][1] << 1 | lp[8][0];
    return {uint8_t(~pairs(0)), uint8_t(~pairs(4)), uint8_t(~b2)};
}

// The "HYUNDAI" table page: 81 7E, the count, the 16-bit entries, 0xFF; the
// code in bytes 6-8 of the first `spare_copied` spare bytes.
inline Bytes HyundaiTable(uint32_t count, const Pairs& entries, uint32_t main = kMain, uint32_t page_bytes = kPage,
                          uint32_t spare_copied = 64)
{
    Bytes page(page_bytes, 0xFF);
    page[0] = 0x81;
    page[1] = 0x7E;
    page[2] = uint8_t(count);
    page[3] = uint8_t(count >> 8);
    size_t at = 4;
    for (const auto& [bad, rep] : entries)
        for (uint32_t v : {bad, rep}) {
            page[at++] = uint8_t(v);
            page[at++] = uint8_t(v >> 8);
        }
    const Bytes code = TableCode(page.data());
    Bytes spare(64, 0xFF);
    std::copy(code.begin(), code.end(), spare.begin() + 6);
    std::copy_n(spare.begin(), spare_copied, page.begin() + main);
    return page;
}

// The first `blocks` blocks of CommandJobImage (no OTP pages), as an image
// file of the job-command tests.
inline Bytes CommandImageOf(uint32_t blocks)
{
    Bytes image = CommandJobImage(blocks);
    image.resize(size_t(blocks) * kCommandBlock);
    return image;
}

// An image of `blocks` blocks (and the 30 OTP pages) whose pages in the
// chosen blocks are those of CommandJobImage, with a good block's mark on
// page 0; every other byte 0xFF.
class SparseImage final : public sim::job::ImageSource {
public:
    SparseImage(uint32_t blocks, std::set<uint32_t> data_blocks) : m_blocks(blocks), m_data(std::move(data_blocks)) {}
    uint64_t DataSize() const override { return (uint64_t{m_blocks} * kCommandPages + kCommandOtpPages) * kPage; }
    bool HasData(uint32_t block) const { return m_data.count(block) != 0; }
    // Page `page` of image block `block`.
    Bytes Page(uint32_t block, uint32_t page) const
    {
        Bytes bytes(kPage, 0xFF);
        if (HasData(block)) {
            CommandJobPage(block * kCommandPages + page, bytes.data());
            if (page == 0)
                bytes[kMain] = 0xFF;
        }
        return bytes;
    }

protected:
    void ReadData(uint64_t offset, uint8_t* out, size_t count) const override
    {
        while (count > 0) {
            const uint64_t p = offset / kPage, in = offset % kPage;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(count, kPage - in));
            const uint32_t block = static_cast<uint32_t>(p / kCommandPages);
            if (block < m_blocks) {
                const Bytes page = Page(block, static_cast<uint32_t>(p % kCommandPages));
                std::memcpy(out, page.data() + in, n);
            } else {
                std::memset(out, 0xFF, n);
            }
            out += n;
            offset += n;
            count -= n;
        }
    }

private:
    uint32_t m_blocks;
    std::set<uint32_t> m_data;
};

} // namespace reserved_pages
