// Fixture for the controller-ECC partition schemes (bbm/schemes/controller_ecc):
// the schemes of the partition template, their object, the event log, and
// the page data a scheme hands the engine for one page.
//
//   class MyTest : public EccTemplateTest {};
//   TEST_F(MyTest, Something)
//   {
//       SetTable({{0, 99, 90}, {2040, 2047, 2}});
//       host().SetFeature("BBT Enabled", 0);
//       Build(304);
//       ReportScan({{{5}, {}, {}, {}}});
//       const PageData p = Page(2047, 0);      // mode and each socket's bytes
//   }
//
// The host's image is generated on demand (ImageByte), so that windows over
// any block of the device carry known bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bbm/codes/BinaryGaloisField.h"
#include "bbm/codes/HammingLayouts.h"
#include "bbm/schemes/controller_ecc/ControllerEccPartition.h"
#include "support/PartitionFixture.h"

// The schemes of the template.
inline constexpr uint32_t kEccTemplateIds[] = {289, 291, 304, 318};

// A table layout of the template's schemes as its writer places it.
struct EccTableLayout {
    using Code = void (*)(const unsigned char* sector, unsigned char* code);
    uint32_t id;
    int signature; // page byte of the signature, version behind it; -1: none
    Code code;     // null: no code
    uint32_t code_bytes, code_at, stride;
    bool image; // starts as the image page
};

inline void XilSectorCode(const unsigned char* s, unsigned char* c) { Compute512_Xil(s, c, 0); }
inline void MpcSectorCode(const unsigned char* s, unsigned char* c) { Compute512_MPC8313(s, c, 0); }

inline constexpr EccTableLayout kEccTableLayouts[] = {
    {289, 2056, &XilSectorCode, 3, 2100, 3, false},
    {291, 523, &MpcSectorCode, 3, 518, 3, false},
    {304, 2059, nullptr, 0, 0, 0, false},
    {318, -1, &Compute512_ReedSolomon, 10, 2054, 16, true},
};

inline const EccTableLayout& EccTableLayoutOf(uint32_t id)
{
    for (const EccTableLayout& l : kEccTableLayouts)
        if (l.id == id)
            return l;
    ADD_FAILURE() << "no table layout for " << id;
    return kEccTableLayouts[0];
}

// Exchanges the two bytes of every 16-bit word.
inline std::vector<uint8_t> SwappedPairs(std::vector<uint8_t> page)
{
    for (size_t i = 0; i + 1 < page.size(); i += 2)
        std::swap(page[i], page[i + 1]);
    return page;
}

// The table page of scheme `id` as its layout defines it, for a page whose
// image bytes are `image`: the base (0xFF or the image page), the copy's
// signature and version 1, the two bits of each bad block cleared, the byte
// pairs exchanged when `swap`, then each 512-byte sector's code stored
// before the next sector is coded.
inline std::vector<uint8_t> ExpectedEccTablePage(uint32_t id, const std::vector<uint8_t>& image,
                                                 const std::vector<uint32_t>& bad, bool mirror, bool swap)
{
    const EccTableLayout& l = EccTableLayoutOf(id);
    std::vector<uint8_t> page = l.image ? image : std::vector<uint8_t>(image.size(), 0xFF);
    if (l.signature >= 0) {
        std::memcpy(page.data() + l.signature, mirror ? "1tbB" : "Bbt0", 4);
        page[static_cast<size_t>(l.signature) + 4] = 0x01;
    }
    for (uint32_t b : bad)
        page[b / 4] &= static_cast<uint8_t>(~(3u << (2 * (b % 4))));
    if (swap)
        page = SwappedPairs(page);
    if (l.code)
        for (uint32_t k = 0; k < page.size() / 512; ++k)
            l.code(page.data() + 512 * k, page.data() + l.code_at + l.stride * k);
    return page;
}

// An independent reference of the Sony table code: the Reed-Solomon code
// over GF(2^10) (x^10 + x^3 + 1, g(x) with the roots alpha .. alpha^8, one
// byte per symbol, the first byte the highest degree) taken over the
// inverted bytes, the coefficients R7 .. R0 as one 80-bit number (R7 in the
// lowest ten bits), its bytes least significant first, inverted.
inline unsigned Gf10Multiply(unsigned a, unsigned b)
{
    unsigned r = 0;
    for (int i = 0; i < 10; ++i) {
        if (b & (1u << i))
            r ^= a;
        a <<= 1;
        if (a & 0x400)
            a ^= 0x409;
    }
    return r;
}

inline std::array<uint8_t, 10> SonyParity(const uint8_t* data, size_t bytes)
{
    unsigned g[9] = {1}; // g(x), constant term first
    unsigned root = 1;
    for (int i = 1; i <= 8; ++i) {
        root = Gf10Multiply(root, 2);
        for (int j = i; j > 0; --j)
            g[j] = g[j - 1] ^ Gf10Multiply(g[j], root);
        g[0] = Gf10Multiply(g[0], root);
    }
    unsigned r[8] = {};
    for (size_t k = 0; k < bytes; ++k) {
        const unsigned f = (data[k] ^ 0xFFu) ^ r[7];
        for (int j = 7; j > 0; --j)
            r[j] = r[j - 1] ^ Gf10Multiply(g[j], f);
        r[0] = Gf10Multiply(g[0], f);
    }
    std::array<uint8_t, 10> out{};
    for (int j = 0; j < 8; ++j) // R(7 - j) at bits 10j ..
        for (int b = 0; b < 10; ++b)
            if (r[7 - j] & (1u << b))
                out[static_cast<size_t>((10 * j + b) / 8)] |= static_cast<uint8_t>(1u << ((10 * j + b) % 8));
    for (uint8_t& byte : out)
        byte = static_cast<uint8_t>(byte ^ 0xFF);
    return out;
}

// A Sony table page of `page_bytes` bytes for the listed bad blocks, from
// the format's own description (sectors of 540 bytes, parity of each sector
// holding bad blocks, sector 0's fixed bytes).
inline std::vector<uint8_t> ExpectedSonyTablePage(uint32_t page_bytes, uint32_t dev_blocks,
                                                  const std::vector<uint32_t>& bad, bool mirror)
{
    std::vector<uint8_t> page(page_bytes, 0xFF);
    page[522] = 0x01;
    std::memcpy(page.data() + 523, mirror ? "1tbB" : "Bbt0", 4);
    const auto fixed = SonyParity(page.data() + 522, 8);
    std::copy(fixed.begin(), fixed.end(), page.begin() + 530);
    for (uint32_t b : bad)
        page[540 * (b / 2048) + (b % 2048) / 4] &= static_cast<uint8_t>(~(3u << (2 * (b % 4))));
    const uint32_t sectors = dev_blocks > 2048 ? std::min(dev_blocks / 2048, 3u) : 1;
    for (uint32_t k = 0; k < sectors; ++k) {
        const uint8_t* sector = page.data() + 540 * k;
        if (std::all_of(sector, sector + 512, [](uint8_t x) { return x == 0xFF; }))
            continue; // its parity is erased
        const auto p = SonyParity(sector, 512);
        std::copy(p.begin(), p.end(), page.begin() + 540 * k + 512);
    }
    return page;
}

class EccTemplateTest : public PartitionSchemeTest {
protected:
    using Bytes = std::vector<uint8_t>;

    void SetUp() override
    {
        PartitionSchemeTest::SetUp();
        host().SetImageReader(
            [](uint64_t offset, uint8_t* out, size_t count) {
                for (size_t i = 0; i < count; ++i)
                    out[i] = ImageByte(offset + i);
            },
            uint64_t{1} << 40);
    }

    // Byte `offset` of the generated image.
    static uint8_t ImageByte(uint64_t offset)
    {
        const uint64_t x = offset * 0x9E3779B97F4A7C15ull;
        return static_cast<uint8_t>((x >> 56) ^ (offset >> 11));
    }

    ControllerEccPartition* Ecc() { return dynamic_cast<ControllerEccPartition*>(scheme()); }

    bool Logged(const std::string& line) const
    {
        for (const std::string& l : const_cast<EccTemplateTest*>(this)->host().EventLog())
            if (l == line)
                return true;
        return false;
    }

    bool LoggedPrefix(const std::string& prefix) const
    {
        for (const std::string& l : const_cast<EccTemplateTest*>(this)->host().EventLog())
            if (l.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    struct PageData {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        std::array<Bytes, 4> bytes; // by socket index; empty for a null pointer
        std::array<bool, 4> image{}; // the pointer is the window's
    };
    // PageDataGet for one page over a window that holds just that page (or
    // `pages` pages from it, the range `sectors` sectors long).
    PageData Page(unsigned long blk, unsigned long page, uint32_t pages = 1, uint32_t sectors = 1)
    {
        BadBlockMgr* s = scheme();
        const uint32_t bytes = s->m_page_sz_bytes;
        const uint64_t offset = (uint64_t{blk} * s->m_pages_per_blk + page) * bytes;
        ImagePageInfo ipi = host().MakeWindow(offset, pages * bytes, static_cast<uint32_t>(blk), sectors);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        unsigned char* data[4] = {};
        s->PageDataGet(blk, page, mode, data, ipi);
        PageData out;
        out.mode = mode;
        for (int k = 0; k < 4; ++k) {
            const unsigned char* p = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[k];
            if (p)
                out.bytes[k].assign(p, p + bytes);
            out.image[k] = p == ipi.beg_data_p;
        }
        host().ClearWindows();
        return out;
    }

    // The image's bytes of a page.
    Bytes ImagePageBytes(unsigned long blk, unsigned long page)
    {
        const uint32_t bytes = scheme()->m_page_sz_bytes;
        const uint64_t offset = (uint64_t{blk} * scheme()->m_pages_per_blk + page) * bytes;
        Bytes out(bytes);
        for (uint32_t i = 0; i < bytes; ++i)
            out[i] = ImageByte(offset + i);
        return out;
    }
};
