// A UBI image as the UBI schemes read it, generated page by page: block 0
// the header block (the partition count at byte 4, the records at 512, the
// IsUBIFS bytes at 752, page k + 1 partition k's erase-counter page), then
// the data blocks, each page of CommandJobImage's pattern unless a test
// makes it erased; every data block's page 0 carries the image sequence
// number at byte 24 and a good block's mark.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "platform/job/Image.h"
#include "support/CommandJobImage.h"

namespace ubi_image {

using Bytes = std::vector<uint8_t>;

struct Record {
    uint32_t lstart, lsize, pstart, psize;
    bool ubi;
};

struct Layout {
    uint32_t blocks = 2048;              // image blocks
    uint32_t page_bytes = kCommandPage;  // main + spare
    uint32_t count = 0;                  // the header's partition count
    std::vector<Record> records;
    std::map<uint32_t, Bytes> ec_pages;  // partition -> page (k + 1) of block 0
    uint8_t seq[4] = {0x12, 0x34, 0x56, 0x78};
    std::set<std::pair<uint32_t, uint32_t>> erased; // (block, page) of the image left 0xFF
    bool swap16 = false;                 // the records stored for a 16-bit device
};

inline void PutLe32(uint8_t* p, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = uint8_t(v >> (8 * k));
}

// Page (block, page) of the layout's image.
inline Bytes Page(const Layout& l, uint32_t block, uint32_t page)
{
    Bytes bytes(l.page_bytes, 0xFF);
    if (block == 0) {
        if (page == 0) {
            PutLe32(bytes.data() + 4, l.count);
            for (size_t k = 0; k < l.records.size() && k < 15; ++k) {
                const Record& r = l.records[k];
                uint8_t* at = bytes.data() + 512 + 16 * k;
                PutLe32(at, r.lstart);
                PutLe32(at + 4, r.lsize);
                PutLe32(at + 8, r.pstart);
                PutLe32(at + 12, r.psize);
                bytes[752 + k] = r.ubi ? 1 : 0;
            }
            if (l.swap16)
                for (size_t k = 512; k < 752; k += 2)
                    std::swap(bytes[k], bytes[k + 1]);
            for (size_t k = l.records.size(); k < 15; ++k) {
                std::memset(bytes.data() + 512 + 16 * k, 0, 16);
                bytes[752 + k] = 0;
            }
        }
        const auto ec = l.ec_pages.find(page - 1);
        if (page > 0 && ec != l.ec_pages.end())
            bytes = ec->second;
        return bytes;
    }
    if (block >= l.blocks || l.erased.count({block, page}))
        return bytes;
    CommandJobPage(block * kCommandPages + page, bytes.data());
    if (page == 0) {
        std::memcpy(bytes.data() + 24, l.seq, 4);
        bytes[2048] = 0xFF;
    }
    return bytes;
}

inline uint64_t Size(const Layout& l) { return (uint64_t{l.blocks} * kCommandPages + kCommandOtpPages) * l.page_bytes; }

// Fills out[0, count) from `offset` of the layout's image.
inline void Read(const Layout& l, uint64_t offset, uint8_t* out, size_t count)
{
    while (count > 0) {
        const uint64_t p = offset / l.page_bytes, in = offset % l.page_bytes;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, l.page_bytes - in));
        const uint32_t block = static_cast<uint32_t>(p / kCommandPages);
        if (block < l.blocks) {
            const Bytes page = Page(l, block, static_cast<uint32_t>(p % kCommandPages));
            std::memcpy(out, page.data() + in, n);
        } else {
            std::memset(out, 0xFF, n);
        }
        out += n;
        offset += n;
        count -= n;
    }
}

class Source final : public sim::job::ImageSource {
public:
    explicit Source(Layout l) : m_l(std::move(l)) {}
    uint64_t DataSize() const override { return Size(m_l); }
    const Layout& layout() const { return m_l; }

protected:
    void ReadData(uint64_t offset, uint8_t* out, size_t count) const override { ubi_image::Read(m_l, offset, out, count); }

private:
    Layout m_l;
};

} // namespace ubi_image
