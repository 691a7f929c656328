// The codes of the skip schemes with a bad-block table: the PalmOne page CRC,
// the SG table pages' 16-bit code, and the t = 18 BCH code over GF(2^14) on
// 1 KiB sectors with its two-sector page form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/BchReference.h"
#include "tests/support/RandomBytes.h"
#include "tests/support/VectorFile.h"
#include "bbm/codes/BchGenerator.h"
#include "bbm/schemes/skip_bbt/SkipBbtCodes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// --- CRC-32 of the PalmOne table page ----------------------------------------------

// The page routine as described: a table of 0x04C11DB7 built by shifting, the
// first four bytes loaded inverted, one table step per further byte.
uint32_t TableRoutine(const Bytes& data)
{
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 24;
        for (int b = 0; b < 8; ++b)
            r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        table[i] = r;
    }
    uint32_t reg = ~(uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16 | uint32_t{data[2]} << 8 | data[3]);
    for (size_t i = 4; i < data.size(); ++i)
        reg = table[reg >> 24] ^ ((reg << 8) | data[i]);
    return ~reg;
}

// The table page of a 2,048-byte main area: head magic, count and entries
// little-endian, tail magic, 0xFF.
Bytes PalmOnePage(const std::vector<uint32_t>& bad)
{
    Bytes page(2048, 0xFF);
    const uint8_t head[4] = {0xCE, 0xFA, 0xAD, 0xBA}, tail[4] = {0xAF, 0xDE, 0xFE, 0xCA};
    std::memcpy(page.data(), head, 4);
    auto le = [&](size_t at, uint32_t v) {
        for (int b = 0; b < 4; ++b)
            page[at + size_t(b)] = uint8_t(v >> (8 * b));
    };
    le(4, uint32_t(bad.size()));
    for (size_t i = 0; i < bad.size(); ++i)
        le(8 + 4 * i, bad[i]);
    std::memcpy(page.data() + 8 + 4 * bad.size(), tail, 4);
    return page;
}

TEST(PalmOneCrc, KnownPagesAndVectors)
{
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc32Msb(check, sizeof check), 0x0376E6E7u);
    for (const auto& [bad, crc] : {std::pair{std::vector<uint32_t>{}, 0xC56225A0u},
                                   std::pair{std::vector<uint32_t>{5, 300}, 0xEEA53465u}}) {
        const Bytes page = PalmOnePage(bad);
        EXPECT_EQ(calc_crc(page.data(), 2048), crc);
        // The last four main bytes are 0xFF: the CRC of all the others.
        EXPECT_EQ(Crc32Msb(page.data(), 2044), crc);
    }
    const auto rows = ReadVectorFile("crc32_msb_table.txt");
    ASSERT_GE(rows.size(), 8u);
    for (const auto& row : rows) {
        const Bytes data = HexBytes(row[0]);
        EXPECT_EQ(calc_crc(data.data(), uint32_t(data.size())), std::stoul(row[1], nullptr, 16)) << row[0];
        EXPECT_EQ(Crc32Msb(data.data(), data.size() - 4), std::stoul(row[2], nullptr, 16)) << row[0];
    }
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const Bytes data = RandomBytes(100 + 37 * seed, seed);
        EXPECT_EQ(calc_crc(data.data(), uint32_t(data.size())), TableRoutine(data));
    }
    // Shorter than the register: only the bytes there are, read back.
    const uint8_t two[2] = {0x12, 0x34};
    EXPECT_EQ(calc_crc(two, 2), 0x1234u);
}

// --- The SG table pages' 16-bit code ----------------------------------------------

// The code as the rule over bit indices i = 8 byte + bit.
uint32_t SgRule(const uint8_t* sector)
{
    unsigned bit[16] = {};
    for (unsigned i = 0; i < 2048; ++i) {
        if (((sector[i / 8] >> (i % 8)) & 1u) == 0)
            continue;
        for (int k = 0; k <= 10; ++k)
            bit[k] ^= (i >> k) & 1u;
        bit[12] ^= ~i & 1u;
        bit[13] ^= (~i >> 1) & 1u;
    }
    for (int k = 1; k <= 10; ++k)
        bit[15] ^= bit[k];
    bit[15] ^= bit[13];
    uint32_t code = 0;
    for (int k = 0; k < 16; ++k)
        code |= bit[k] << k;
    return code;
}

TEST(SgTableCode, KnownSectorsAndTheRule)
{
    uint32_t out[5];
    Bytes sector(256, 0);
    NAND_m_Ecc1Calculate(sector.data(), out, 256);
    EXPECT_EQ(out[0], 0u);
    sector[0] = 0x01;
    NAND_m_Ecc1Calculate(sector.data(), out, 256);
    EXPECT_EQ(out[0], 0xB000u);
    // Four sectors in one call; a length that is not a multiple of 256 codes
    // its whole sectors only.
    const Bytes data = RandomBytes(1024 + 100, 3);
    std::fill(std::begin(out), std::end(out), 0xDEADu);
    NAND_m_Ecc1Calculate(data.data(), out, uint32_t(data.size()));
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(out[s], SgRule(data.data() + 256 * s)) << "sector " << s;
    EXPECT_EQ(out[4], 0xDEADu);
    // Linear: code(a ^ b) = code(a) ^ code(b).
    Bytes x(256);
    for (size_t i = 0; i < 256; ++i)
        x[i] = data[i] ^ data[256 + i];
    NAND_m_Ecc1Calculate(x.data(), out + 4, 256);
    EXPECT_EQ(out[4], out[0] ^ out[1]);
}

// --- BCH over GF(2^14) -------------------------------------------------------------

std::string Parity1k(const Bytes& sector)
{
    uint8_t parity[33];
    parity[32] = 0xA5;
    const Bytes before = sector;
    Ecc_bch_1kIn_Out32Byte(sector.data(), parity);
    EXPECT_EQ(parity[32], 0xA5);
    EXPECT_EQ(sector, before);
    return HexString(parity, 32);
}

// The first kilobyte of the table signature pages: "Bbt0" or "1tbB", 0x01,
// FF FF FF, 0x10 x 8, 0x20 x 4, the 38-character text and a zero byte, then
// 0xFF.
Bytes SignatureSector(const char* pattern)
{
    Bytes s(1024, 0xFF);
    std::memcpy(s.data(), pattern, 4);
    s[4] = 0x01;
    std::fill(s.begin() + 8, s.begin() + 16, 0x10);
    std::fill(s.begin() + 16, s.begin() + 20, 0x20);
    const char text[] = "STMicroelectronics U-Boot (stm24_0120)";
    static_assert(sizeof text == 39);
    std::memcpy(s.data() + 20, text, 38);
    s[58] = 0x00;
    return s;
}

TEST(BchGf14, KnownSectorsAndVectors)
{
    EXPECT_EQ(Parity1k(Bytes(1024, 0)), std::string(64, '0'));
    EXPECT_EQ(Parity1k(Bytes(1024, 0xFF)), "4e580c7d698f04463c7cc28e2a3ee1baef92ddece5658cc88ef165c00333d900");
    // The stored signature constants but for bits 4-7 of their last byte.
    EXPECT_EQ(Parity1k(SignatureSector("Bbt0")), "0072db1957c45aea2c4a2d64f028fab51e2490b65751f8df42901abb5d55ab09");
    EXPECT_EQ(Parity1k(SignatureSector("1tbB")), "71df0122b0e58095657b4a5aa89d0253dd5aaf70c3a5353d761217072804cd05");
    const auto rows = ReadVectorFile("bch_gf14_t18_1k.txt");
    ASSERT_GE(rows.size(), 8u);
    for (const auto& row : rows)
        EXPECT_EQ(Parity1k(HexBytes(row[0])), row[1]);
    // Linear.
    const Bytes a = RandomBytes(1024, 7), b = RandomBytes(1024, 8);
    Bytes x(1024);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = a[i] ^ b[i];
    const Bytes pa = HexBytes(Parity1k(a)), pb = HexBytes(Parity1k(b));
    Bytes sum(32);
    for (size_t i = 0; i < 32; ++i)
        sum[i] = pa[i] ^ pb[i];
    EXPECT_EQ(Parity1k(x), HexString(sum.data(), 32));
}

// One value per char: the same code on a whole sector, and on a message that
// is not a whole number of bytes, against plain long division.
TEST(BchGf14, CharEncoderMatchesTheByteCode)
{
    const Bytes sector = RandomBytes(1024, 11);
    std::vector<char> bits(8192), codeword(8444, 7);
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = char((sector[i / 8] >> (i % 8)) & 1);
    ASSERT_EQ(bch_encoder(codeword.data(), bits.data(), 0, 8192, 8444), 0);
    EXPECT_TRUE(std::equal(bits.begin(), bits.end(), codeword.begin()));
    uint8_t packed[32] = {};
    for (size_t j = 0; j < 252; ++j)
        packed[j / 8] |= uint8_t((codeword[8192 + j] & 1) << (j % 8));
    EXPECT_EQ(HexString(packed, 32), Parity1k(sector));

    constexpr auto g = BchGeneratorCoefficients<14, 0x402B, 18>();
    std::vector<int> message;
    for (int i = 0; i < 13; ++i)
        message.push_back(bits[size_t(i)]);
    const std::vector<int> rem = BchReferenceRemainder(message, g.data(), 252);
    ASSERT_EQ(bch_encoder(codeword.data(), bits.data(), 0, 13, 13 + 252), 0);
    for (int j = 0; j < 252; ++j)
        EXPECT_EQ(codeword[size_t(13 + j)], rem[size_t(251 - j)]) << "parity value " << j;

    std::vector<char> untouched(8444, 7);
    EXPECT_EQ(bch_encoder(untouched.data(), bits.data(), 1, 8192, 8444), -1);
    EXPECT_EQ(bch_encoder(untouched.data(), bits.data(), 0, 8192, 8443), -1);
    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](char c) { return c == 7; }));
}

// The two-sector form on a 2,176-byte page: the data where it belongs, the
// parities of the data as it was, nothing at or past byte 2,112 touched. On
// an exactly 2,112-byte buffer it stays inside it; a shorter one is refused.
TEST(BchGf14, TwoSectorPageForm)
{
    const Bytes data = RandomBytes(2048, 21);
    Bytes page = RandomBytes(2176, 22);
    std::copy(data.begin(), data.end(), page.begin());
    const Bytes spare_tail(page.begin() + 2112, page.end());
    ASSERT_TRUE(GenEccReConstruct(page.data(), page.size()));
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 1024, page.begin()));
    EXPECT_EQ(HexString(page.data() + 1024, 32), Parity1k(Bytes(data.begin(), data.begin() + 1024)));
    EXPECT_TRUE(std::equal(data.begin() + 1024, data.end(), page.begin() + 1056));
    EXPECT_EQ(HexString(page.data() + 2080, 32), Parity1k(Bytes(data.begin() + 1024, data.end())));
    EXPECT_EQ(Bytes(page.begin() + 2112, page.end()), spare_tail);

    std::vector<uint8_t> exact(data.begin(), data.end());
    exact.resize(2112, 0x5A);
    ASSERT_TRUE(GenEccReConstruct(exact.data(), exact.size()));
    EXPECT_TRUE(std::equal(exact.begin(), exact.end(), page.begin()));

    Bytes short_page = RandomBytes(2111, 23);
    const Bytes before = short_page;
    EXPECT_FALSE(GenEccReConstruct(short_page.data(), short_page.size()));
    EXPECT_EQ(short_page, before);
}

} // namespace
