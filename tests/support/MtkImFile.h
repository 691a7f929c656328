// The IM file and the FS regions of "MTK WCT/SE2/CS5 Style V310" images,
// written into a sparse MtkWctImage in the layout the scheme's header
// describes (bbm/schemes/mediatek/BBMgr_MTK_WCT_V310.h):
//
//   MtkWctImage image(2048, 64, 2048, 128);
//   MtkImFile im;                               // this device's header
//   im.code_images = {{1, 2}, {3, 2}};          // the boot images
//   im.images = {{10, 1}, {12, 4, 0x41}, {100, 200, 0x04}};
//   im.ctrl = Iota(0, 60);                      // the control information
//   im.WriteTo(image);                          // header and tables, block 0
//   MtkImRegion r{...};
//   WriteFsRegion(image, 100, r);               // header and table, block 100
//   PutCbrCount(image, 10, 1);                  // byte 20 of the CBR's block
//
// Every word is little-endian; with `x16` the image holds each 16-bit
// unit's two bytes exchanged, as the 16-bit bus carries them.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "bbm/schemes/mediatek/BBMgr_MTK_WCT_V310.h"
#include "support/MtkWctImage.h"

struct MtkImRecord {
    uint32_t start = 0, count = 0, flags = 0, fourth = 0;
};

// An FS region: header words and the table (entry = block × 256 + group).
struct MtkImRegion {
    uint32_t h0 = 1, group_num = 1, data_blocks = 0, rvd_start = 0, mapping_table_size = 16;
    std::vector<uint32_t> table;
};

namespace MtkIm {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& b, size_t at, uint32_t v)
{
    if (b.size() < at + 4)
        b.resize(at + 4, 0xFF);
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// `bytes` (in byte order) into the image's main areas from main-area
// position `position` (counted over the main areas from the image's start).
inline void WriteMain(MtkWctImage& image, uint64_t position, Bytes bytes, bool x16 = false)
{
    if (x16) {
        if (bytes.size() % 2)
            bytes.push_back(0xFF);
        for (size_t k = 0; k + 1 < bytes.size(); k += 2)
            std::swap(bytes[k], bytes[k + 1]);
    }
    const uint32_t main = image.MainBytes();
    size_t done = 0;
    while (done < bytes.size()) {
        const uint64_t at = position + done;
        const size_t n = std::min<size_t>(bytes.size() - done, main - at % main);
        image.PutBytes(image.MainOffset(at), Bytes(bytes.begin() + done, bytes.begin() + done + n));
        done += n;
    }
}

inline std::vector<uint32_t> Iota(uint32_t first, uint32_t count)
{
    std::vector<uint32_t> v(count);
    for (uint32_t k = 0; k < count; ++k)
        v[k] = first + k;
    return v;
}

// An image page (main, then spare) in the device's format: 528-byte sectors
// of 512 main and 16 spare bytes, the rest of the spare after them.
inline Bytes DeviceFormat(const Bytes& page, uint32_t main = 2048)
{
    Bytes out;
    const uint32_t sectors = main / 512;
    for (uint32_t i = 0; i < sectors; ++i) {
        out.insert(out.end(), page.begin() + 512 * i, page.begin() + 512 * (i + 1));
        out.insert(out.end(), page.begin() + main + 16 * i, page.begin() + main + 16 * (i + 1));
    }
    out.insert(out.end(), page.begin() + main + 16 * sectors, page.end());
    return out;
}

// A generated page as the device gets it: converted, each sector given the
// scheme's BCH code (checked against a bit-serial division in its tests).
inline Bytes Generated(const Bytes& page, uint32_t main = 2048)
{
    Bytes out = DeviceFormat(page, main);
    for (uint32_t i = 0; i < main / 512; ++i)
        BBMgr_MTK_WCT_V310::make_ecc_512_4bit_v31(out.data() + 528 * i);
    return out;
}

} // namespace MtkIm

struct MtkImFile {
    // Header fields (this device: 128 KB blocks of 2048-byte pages, 8 bits).
    uint32_t block_kb = 128, page_bytes = 2048, io_width = 8, feature_set = 0;
    uint32_t ecc_version = 3, fdm_version = 0x500, imex_version = 1;
    // IM offsets of the tables and the image table's record count (-1: its
    // size).
    uint32_t code_at = 0x100, image_at = 0x800, ctrl_at = 0x1000;
    int64_t image_count = -1;

    std::vector<MtkImRecord> code_images, images;
    std::vector<uint32_t> ctrl;
    // Header words written over the fields above (IM offset -> value).
    std::map<uint32_t, uint32_t> header_words;

    MtkIm::Bytes Bytes() const
    {
        MtkIm::Bytes b(48, 0);
        MtkIm::Put32(b, 0, block_kb << 16 | page_bytes);
        MtkIm::Put32(b, 8, feature_set << 8 | io_width);
        MtkIm::Put32(b, 12, ecc_version << 16 | fdm_version);
        MtkIm::Put32(b, 16, imex_version << 16);
        MtkIm::Put32(b, 20, code_at);
        MtkIm::Put32(b, 24, image_at);
        MtkIm::Put32(b, 28, ctrl_at);
        MtkIm::Put32(b, 32, image_count < 0 ? static_cast<uint32_t>(images.size()) : static_cast<uint32_t>(image_count));
        auto records = [&](uint32_t at, const std::vector<MtkImRecord>& rs) {
            for (size_t k = 0; k < rs.size(); ++k) {
                MtkIm::Put32(b, at + 16 * k, rs[k].start);
                MtkIm::Put32(b, at + 16 * k + 4, rs[k].count);
                MtkIm::Put32(b, at + 16 * k + 8, rs[k].flags);
                MtkIm::Put32(b, at + 16 * k + 12, rs[k].fourth);
            }
        };
        records(code_at, code_images);
        records(image_at, images);
        MtkIm::Put32(b, ctrl_at, static_cast<uint32_t>(ctrl.size()));
        for (size_t k = 0; k < ctrl.size(); ++k)
            MtkIm::Put32(b, ctrl_at + 4 + 4 * k, ctrl[k]);
        for (auto [at, v] : header_words)
            MtkIm::Put32(b, at, v);
        return b;
    }
    void WriteTo(MtkWctImage& image, bool x16 = false) const { MtkIm::WriteMain(image, 0, Bytes(), x16); }
};

// The region's header at the first byte of `block` and its table from byte 48.
inline void WriteFsRegion(MtkWctImage& image, uint32_t block, uint32_t pages_per_block, const MtkImRegion& r,
                          bool x16 = false)
{
    MtkIm::Bytes b(48, 0);
    MtkIm::Put32(b, 0, r.h0);
    MtkIm::Put32(b, 4, r.group_num);
    MtkIm::Put32(b, 8, static_cast<uint32_t>(r.table.size()));
    MtkIm::Put32(b, 12, r.data_blocks);
    MtkIm::Put32(b, 20, r.rvd_start);
    MtkIm::Put32(b, 28, r.mapping_table_size);
    for (size_t e = 0; e < r.table.size(); ++e)
        MtkIm::Put32(b, 48 + 4 * e, r.table[e]);
    MtkIm::WriteMain(image, uint64_t{block} * pages_per_block * image.MainBytes(), b, x16);
}

// The CBR's normal block count at byte 20 of its first block.
inline void PutCbrCount(MtkWctImage& image, uint32_t block, uint32_t count) { image.PutWord(image.PageOffset(block, 0) + 20, count); }
