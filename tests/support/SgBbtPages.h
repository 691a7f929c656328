// The SG bad-block table pages as the tests expect them, built from the
// format's rules: a header page (copy number, table length, listed bad
// blocks) and a two-bit table page, each a whole device page, with one of
// the three code forms:
//   None      spare area 0xFF;
//   Ecc16     the 16-bit code of the 256 bytes at every eighth of the main
//             area in spare bytes 2k (low) and 2k + 1 (high); the code from
//             its bit rule (independent of the product's routine);
//   TwoSector the page in the two-sector BCH form (bytes 0 to 2,111), the
//             parity from the product's kilobyte code, which its own tests
//             hold against the reference vectors.
//
//   SgPageForm f = SgPageForm::Sg();                      // "Skip_SG_BBT"
//   auto header = SgHeaderPage(f, 1, 3);                  // BBT1, 3 bad blocks
//   auto table = SgTablePage(f, {5, 7, 300});
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bbm/schemes/skip_bbt/SkipBbtCodes.h"

struct SgPageForm {
    enum class Code { None, Ecc16, TwoSector };
    uint32_t page_bytes = 2176;
    uint32_t main_bytes = 2048;
    uint32_t blocks = 2048;
    uint32_t header_end = 31;     // header bytes 0 .. header_end - 1 start as 0x00
    uint32_t length = 512;        // the header's table length field
    Code code = Code::Ecc16;

    // "Skip_SG_BBT" and "Skip_SG_BBT_MPF" ("Hardware ECC" 0).
    static SgPageForm Sg(uint32_t blocks = 2048)
    {
        SgPageForm f;
        f.blocks = blocks;
        return f;
    }
    // "Skip SG BBT MPF V2".
    static SgPageForm V2(uint32_t blocks = 2048)
    {
        SgPageForm f;
        f.blocks = blocks;
        f.header_end = 64;
        f.length = (blocks / 4) & 0x1FFFFFFFu;
        f.code = Code::TwoSector;
        return f;
    }
};

// The 16-bit code of one 256-byte piece, from its rule: data bit i = bit
// i % 8 of byte i / 8; code bit k (0-10) the XOR of the bits whose index has
// bit k set, bit 12 / 13 of those whose index has bit 0 / 1 clear, bit 15
// the XOR of code bits 1-10 and 13.
inline uint16_t SgPieceCode(const uint8_t* piece)
{
    uint32_t code = 0;
    for (uint32_t i = 0; i < 2048; ++i) {
        if (!((piece[i / 8] >> (i % 8)) & 1))
            continue;
        for (uint32_t k = 0; k <= 10; ++k)
            if (i & (1u << k))
                code ^= 1u << k;
        if (!(i & 1))
            code ^= 1u << 12;
        if (!(i & 2))
            code ^= 1u << 13;
    }
    uint32_t p = (code >> 13) & 1;
    for (uint32_t k = 1; k <= 10; ++k)
        p ^= (code >> k) & 1;
    return static_cast<uint16_t>(code | p << 15);
}

inline void SgApplyCode(const SgPageForm& f, std::vector<uint8_t>& page)
{
    if (f.code == SgPageForm::Code::Ecc16) {
        for (uint32_t k = 0; k < 8; ++k) {
            const uint16_t c = SgPieceCode(page.data() + k * (f.main_bytes / 8));
            page[f.main_bytes + 2 * k] = static_cast<uint8_t>(c);
            page[f.main_bytes + 2 * k + 1] = static_cast<uint8_t>(c >> 8);
        }
    } else if (f.code == SgPageForm::Code::TwoSector) {
        const std::vector<uint8_t> data(page.begin(), page.begin() + 2048);
        uint8_t p0[32], p1[32];
        Ecc_bch_1kIn_Out32Byte(data.data(), p0);
        Ecc_bch_1kIn_Out32Byte(data.data() + 1024, p1);
        std::copy_n(data.begin(), 1024, page.begin());
        std::copy_n(p0, 32, page.begin() + 1024);
        std::copy_n(data.begin() + 1024, 1024, page.begin() + 1056);
        std::copy_n(p1, 32, page.begin() + 2080);
    }
}

inline void SgPutLe32(std::vector<uint8_t>& page, size_t at, uint32_t v)
{
    for (int b = 0; b < 4; ++b)
        page[at + size_t(b)] = static_cast<uint8_t>(v >> (8 * b));
}

inline std::vector<uint8_t> SgHeaderPage(const SgPageForm& f, uint32_t copy, uint32_t count)
{
    std::vector<uint8_t> page(f.page_bytes, 0xFF);
    std::fill_n(page.begin(), f.header_end, 0x00);
    page[0] = 'B';
    page[1] = 'B';
    page[2] = 'T';
    SgPutLe32(page, 8, copy);
    SgPutLe32(page, 12, f.length);
    SgPutLe32(page, 16, count);
    SgApplyCode(f, page);
    return page;
}

inline std::vector<uint8_t> SgTablePage(const SgPageForm& f, const std::vector<uint32_t>& bad)
{
    std::vector<uint8_t> page(f.page_bytes, 0xFF);
    for (uint32_t b : bad)
        page[b / 4] = static_cast<uint8_t>(page[b / 4] & ~(3u << (2 * (b % 4))));
    SgApplyCode(f, page);
    return page;
}
