// A device image for the MediaTek WCT schemes' tests, held sparsely: every
// page is erased (0xFF) unless a test writes it, so that a whole 2048-block
// image costs only the pages it names. It is an image source for a job
// (platform/job/Image.h) and a reader for the simulated host:
//
//   MtkWctImage image(2048, 64, 2048, 128);
//   image.MarkBlocks(0, 2048);                     // page 0 of each block names it
//   image.PutWord(image.PageOffset(15, 0), 300);   // a table word, in bus order
//   image.ServeTo(host());                         // ImageBufGet and windows
//
// Words are little-endian; on a 16-bit bus (`x16`) the image holds every
// 16-bit word's two bytes exchanged, as the device's bus delivers them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/host/SimHost.h"
#include "platform/job/Image.h"

// Little-endian fields of the pages the tests build, and the space page's
// sum of its first 67 words at byte 268.
namespace MtkPage {
inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutLe16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutSpaceSum(std::vector<uint8_t>& page)
{
    uint32_t sum = 0;
    for (size_t w = 0; w < 67; ++w)
        sum += Le32(page, 4 * w);
    PutLe32(page, 268, sum);
}
} // namespace MtkPage

class MtkWctImage final : public sim::job::ImageSource {
public:
    using Bytes = std::vector<uint8_t>;

    MtkWctImage(uint32_t blocks, uint32_t pages_per_block, uint32_t main_bytes, uint32_t spare_bytes,
                bool x16 = false, uint32_t otp_pages = 30)
        : m_blocks(blocks), m_pages(pages_per_block), m_main(main_bytes), m_spare(spare_bytes), m_x16(x16),
          m_otp(otp_pages)
    {
    }

    uint64_t DataSize() const override { return (uint64_t{m_blocks} * m_pages + m_otp) * PageBytes(); }
    uint32_t PageBytes() const { return m_main + m_spare; }
    uint32_t MainBytes() const { return m_main; }
    uint64_t PageOffset(uint32_t block, uint32_t page) const
    {
        return (uint64_t{block} * m_pages + page) * PageBytes();
    }
    // The image offset of a position counted in main-area bytes.
    uint64_t MainOffset(uint64_t position) const { return position / m_main * PageBytes() + position % m_main; }

    Bytes Page(uint32_t block, uint32_t page) const { return PageAt(uint64_t{block} * m_pages + page); }
    void SetPage(uint32_t block, uint32_t page, Bytes bytes) { m_store[uint64_t{block} * m_pages + page] = bytes; }

    // Page 0 of each block first..end-1 carries its block number and a few
    // bytes more in its first main bytes (the mark byte stays 0xFF).
    void MarkBlocks(uint32_t first, uint32_t end)
    {
        for (uint32_t b = first; b < end; ++b) {
            Bytes page(PageBytes(), 0xFF);
            for (int i = 0; i < 4; ++i)
                page[i] = static_cast<uint8_t>(b >> (8 * i));
            for (uint32_t i = 4; i < 16; ++i)
                page[i] = static_cast<uint8_t>(b * 7 + i);
            m_store[uint64_t{b} * m_pages] = page;
        }
    }
    // Every byte of the page different from its neighbours (no 0xFF run).
    void FillPage(uint32_t block, uint32_t page, uint8_t seed)
    {
        Bytes bytes(PageBytes());
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 7));
        bytes[m_main] = bytes[m_main + 1] = 0xFF; // not a bad-block mark
        SetPage(block, page, bytes);
    }

    void PutBytes(uint64_t offset, const Bytes& bytes)
    {
        for (size_t i = 0; i < bytes.size(); ++i) {
            const uint64_t at = offset + i;
            Bytes& page = Writable(at / PageBytes());
            page[at % PageBytes()] = bytes[i];
        }
    }
    // A 32-bit little-endian word at an image offset, in bus order.
    void PutWord(uint64_t offset, uint32_t value)
    {
        Bytes b = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                   static_cast<uint8_t>(value >> 24)};
        if (m_x16) {
            std::swap(b[0], b[1]);
            std::swap(b[2], b[3]);
        }
        PutBytes(offset, b);
    }

    void ServeTo(sim::SimHost& host) const
    {
        host.SetImageReader([this](uint64_t offset, uint8_t* out, size_t count) { Read(offset, out, count); },
                            DataSize());
    }

protected:
    void ReadData(uint64_t offset, uint8_t* out, size_t count) const override
    {
        while (count > 0) {
            const uint64_t index = offset / PageBytes();
            const uint32_t in_page = static_cast<uint32_t>(offset % PageBytes());
            const size_t n = std::min<size_t>(count, PageBytes() - in_page);
            auto it = m_store.find(index);
            if (it == m_store.end())
                std::fill(out, out + n, uint8_t{0xFF});
            else
                std::copy(it->second.begin() + in_page, it->second.begin() + in_page + n, out);
            out += n;
            offset += n;
            count -= n;
        }
    }

private:
    Bytes PageAt(uint64_t index) const
    {
        auto it = m_store.find(index);
        return it == m_store.end() ? Bytes(PageBytes(), 0xFF) : it->second;
    }
    Bytes& Writable(uint64_t index)
    {
        auto it = m_store.find(index);
        if (it == m_store.end())
            it = m_store.emplace(index, Bytes(PageBytes(), 0xFF)).first;
        return it->second;
    }

    uint32_t m_blocks, m_pages, m_main, m_spare;
    bool m_x16;
    uint32_t m_otp;
    std::map<uint64_t, Bytes> m_store;
};
