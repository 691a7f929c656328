// The codes of the i.MX controller schemes: the BCH-8 chunk code and the page
// layout of the i.MX28/i.MX6 controller, the boot blocks' checksum and byte
// parity, the i.MX25/35 Reed-Solomon sector code and the older controllers'
// Hamming codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/SimKernel.h"
#include "tests/support/BchReference.h"
#include "tests/support/RandomBytes.h"
#include "tests/support/VectorFile.h"
#include "bbm/codes/BBMgr_ECC.h"
#include "bbm/codes/BRCM_bch.h"
#include "bbm/codes/Gf9ReedSolomon.h"
#include "bbm/schemes/imx/ImxCodes.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Xor(const Bytes& a, const Bytes& b)
{
    Bytes x(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        x[i] = a[i] ^ b[i];
    return x;
}

// --- BCH-8 -------------------------------------------------------------------------

// The parity of a chunk given whole: 522 bytes (metadata first) as the page's
// first chunk, else 512 bytes.
Bytes Bch8(const Bytes& chunk)
{
    Bytes parity(14, 0xA5);
    if (chunk.size() == 522)
        BCH_8bits_m13(chunk.data() + 10, parity.data(), 0);
    else
        BCH_8bits_m13(chunk.data(), parity.data(), 512);
    EXPECT_EQ(parity[13], 0xA5);
    parity.pop_back();
    return parity;
}

TEST(ImxBch8, KnownChunksAndVectors)
{
    Init_BCH_8bits_m13();
    EXPECT_EQ(Bch8(Bytes(522, 0)), Bytes(13, 0));
    EXPECT_EQ(Bch8(Bytes(512, 0)), Bytes(13, 0));
    const Bytes ff = Bch8(Bytes(512, 0xFF));
    EXPECT_EQ(HexString(ff.data(), 13), "08758b6f4836a6bc166158db52");
    // Same bytes, two chunk lengths (4,176 and 4,096 bits).
    const Bytes same = RandomBytes(522, 1);
    EXPECT_NE(Bch8(same), Bch8(Bytes(same.begin() + 10, same.end())));

    const auto rows = ReadVectorFile("bch_gf13_t8_chunk.txt");
    ASSERT_GE(rows.size(), 8u);
    for (const auto& row : rows) {
        const Bytes data = HexBytes(row[1]);
        ASSERT_EQ(data.size(), std::stoul(row[0]));
        const Bytes parity = Bch8(data);
        EXPECT_EQ(HexString(parity.data(), 13), row[3]) << row[1].substr(0, 16);
        // The cell reading: parity byte b, bit 7 - k is the coefficient of
        // x^(96 - 8b + k), in the remainder written as a 104-bit number.
        const Bytes rem = HexBytes(row[2]);
        for (int j = 0; j < 104; ++j) {
            const int b = (103 - j) / 8, k = j - (96 - 8 * b);
            const unsigned cell = (parity[size_t(b)] >> (7 - k)) & 1u;
            ASSERT_EQ(cell, (rem[size_t(12 - j / 8)] >> (j % 8)) & 1u) << "x^" << j;
        }
    }
}

// Random chunks against plain long division by the product of the minimal
// polynomials of alpha^1 .. alpha^16, and linearity.
TEST(ImxBch8, IsTheRemainderOfLongDivisionAndLinear)
{
    const int* g = BchGeneratorTable(13, 8);
    for (unsigned seed = 1; seed <= 3; ++seed) {
        for (size_t length : {522u, 512u}) {
            const Bytes a = RandomBytes(length, seed), b = RandomBytes(length, seed + 20);
            const std::vector<int> rem = BchReferenceRemainder(BchMessageBits(a, false), g, 104);
            Bytes expected(13, 0);
            for (int j = 0; j < 104; ++j)
                if (rem[size_t(j)])
                    expected[size_t((103 - j) / 8)] |= uint8_t(0x80 >> (j - (96 - 8 * ((103 - j) / 8))));
            EXPECT_EQ(Bch8(a), expected) << length;
            EXPECT_EQ(Bch8(Xor(a, b)), Xor(Bch8(a), Bch8(b))) << length;
        }
    }
}

TEST(ImxChunkLayout, ChunksThatFitThePage)
{
    const struct {
        size_t page;
        size_t chunks;
    } cases[] = {{2112, 4}, {2176, 4}, {528, 0}, {534, 0}, {535, 1}, {4096 + 224, 8}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ImxChunkCount(c.page), c.chunks) << c.page << " bytes";
}

// The page takes the metadata, the data chunk by chunk and each chunk's
// parity; a metadata byte changes only the first chunk's parity; bytes the
// layout does not reach stay.
TEST(ImxChunkLayout, PlacesMetadataDataAndParity)
{
    const Bytes meta = RandomBytes(10, 2), data = RandomBytes(2048, 3);
    for (size_t size : {2112u, 2176u}) {
        Bytes page(size, 0x5A);
        ASSERT_EQ(ImxLayOutPage(meta.data(), data.data(), data.size(), page.data(), page.size()), 4u);
        EXPECT_TRUE(std::equal(meta.begin(), meta.end(), page.begin()));
        Bytes first(page.begin(), page.begin() + 522);
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + 512, first.begin() + 10));
        EXPECT_EQ(Bytes(page.begin() + 522, page.begin() + 535), Bch8(first));
        for (size_t c = 1; c < 4; ++c) {
            const Bytes chunk(page.begin() + long(10 + 525 * c), page.begin() + long(522 + 525 * c));
            EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), data.begin() + long(512 * c))) << "chunk " << c;
            EXPECT_EQ(Bytes(page.begin() + long(522 + 525 * c), page.begin() + long(535 + 525 * c)), Bch8(chunk));
        }
        EXPECT_TRUE(std::all_of(page.begin() + 2110, page.end(), [](uint8_t v) { return v == 0x5A; })) << size;

        Bytes other_meta = meta;
        other_meta[9] ^= 0x01;
        Bytes again(size, 0x5A);
        ImxLayOutPage(other_meta.data(), data.data(), data.size(), again.data(), again.size());
        EXPECT_NE(Bytes(again.begin() + 522, again.begin() + 535), Bytes(page.begin() + 522, page.begin() + 535));
        EXPECT_TRUE(std::equal(page.begin() + 535, page.end(), again.begin() + 535));
    }
    // A short data run leaves the rest of the data areas as they were, coded.
    Bytes page(2112, 0xFF);
    const Bytes signature = RandomBytes(32, 4);
    const Bytes erased(10, 0xFF);
    ASSERT_EQ(ImxLayOutPage(erased.data(), signature.data(), 32, page.data(), page.size()), 4u);
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), page.begin() + 10));
    EXPECT_TRUE(std::all_of(page.begin() + 42, page.begin() + 522, [](uint8_t v) { return v == 0xFF; }));
    EXPECT_EQ(Bytes(page.begin() + 1047, page.begin() + 1060), Bch8(Bytes(512, 0xFF)));
    // No chunk fits a 528-byte page: nothing is written.
    Bytes small(528, 0x33);
    EXPECT_EQ(ImxLayOutPage(meta.data(), data.data(), data.size(), small.data(), small.size()), 0u);
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](uint8_t v) { return v == 0x33; }));
}

// --- Boot control blocks ----------------------------------------------------------

TEST(ImxBootBlocks, ChecksumAndByteParity)
{
    const auto sums = ReadVectorFile("byte_sum_checksum.txt");
    ASSERT_GE(sums.size(), 8u);
    for (const auto& row : sums) {
        const Bytes data = row[0] == "-" ? Bytes{} : HexBytes(row[0]);
        const uint32_t sum = ComputeCheckSum_IMX28(data.data(), data.size());
        const uint8_t le[4] = {uint8_t(sum), uint8_t(sum >> 8), uint8_t(sum >> 16), uint8_t(sum >> 24)};
        EXPECT_EQ(HexString(le, 4), row[1]) << row[0].substr(0, 16);
    }
    EXPECT_EQ(ComputeCheckSum_IMX28(Bytes(508, 0xFF).data(), 508), ~uint32_t{508 * 255});

    const auto parities = ReadVectorFile("fcb_byte_parity.txt");
    ASSERT_EQ(parities.size(), 256u);
    for (const auto& row : parities)
        EXPECT_EQ(FcbByteParity(uint8_t(std::stoul(row[0], nullptr, 16))), std::stoul(row[1], nullptr, 16)) << row[0];
    // Single bits: the parity bits each data bit feeds.
    const uint8_t single[8] = {0x1C, 0x16, 0x13, 0x19, 0x1A, 0x07, 0x15, 0x0E};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(FcbByteParity(uint8_t(1u << k)), single[k]) << "bit " << k;
    EXPECT_EQ(FcbByteParity(0x00), 0x00);
}

// --- Reed-Solomon sector code ------------------------------------------------------

std::string Rs9(const Bytes& page, int offset)
{
    uint8_t ecc[10];
    ecc[9] = 0xA5;
    const Bytes before = page;
    EXPECT_EQ(ComputeNFC_ECC_IMX35(page.data(), ecc, offset), 0);
    EXPECT_EQ(ecc[9], 0xA5);
    EXPECT_EQ(page, before);
    return HexString(ecc, 9);
}

TEST(ImxRs9, KnownSectorsAndVectors)
{
    EXPECT_EQ(Rs9(Bytes(528, 0xFF), 0), "ffffffffffffffffff");
    Bytes table(528, 0xFF);
    const uint8_t main_pattern[5] = {'B', 'b', 't', '0', 0x01};
    std::memcpy(table.data() + 512, main_pattern, 5);
    EXPECT_EQ(Rs9(table, 0), "c87ca1acf5d962b7eb");
    std::memcpy(table.data() + 512, "1tbB", 4);
    EXPECT_EQ(Rs9(table, 0), "c82b8bc6309aeb9b35");

    const auto rows = ReadVectorFile("rs9_sector528.txt");
    ASSERT_GE(rows.size(), 8u);
    for (const auto& row : rows) {
        // The sector at offset 1584 of a page, and bytes 519-527 changed.
        Bytes page = RandomBytes(2112, 6);
        const Bytes sector = HexBytes(row[0]);
        std::copy(sector.begin(), sector.end(), page.begin() + 1584);
        EXPECT_EQ(Rs9(page, 1584), row[1]);
        std::fill(page.begin() + 1584 + 519, page.begin() + 1584 + 528, 0x00);
        EXPECT_EQ(Rs9(page, 1584), row[1]);
    }
}

TEST(ImxRs9, TheI25FormTracesItsBytes)
{
    const Bytes sector = RandomBytes(528, 7);
    uint8_t ecc25[9], ecc35[9];
    sim::clear_debug_text();
    EXPECT_EQ(ComputeNFC_ECC_IMX25(sector.data(), ecc25, 0), 0);
    ComputeNFC_ECC_IMX35(sector.data(), ecc35, 0);
    EXPECT_EQ(HexString(ecc25, 9), HexString(ecc35, 9));
    char line[64];
    int at = std::snprintf(line, sizeof line, "ECC : ");
    for (uint8_t b : ecc25)
        at += std::snprintf(line + at, sizeof line - size_t(at), "%2X ", b);
    std::snprintf(line + at, sizeof line - size_t(at), "\n");
    EXPECT_EQ(sim::debug_text(), line);
}

TEST(ImxRs9, SpareWriterBoundsItsPairs)
{
    unsigned int regs[16];
    for (unsigned j = 0; j < 16; ++j)
        regs[j] = (j * 97u + 5u) & 0x1FF;
    auto written = [&](int pairs, int expected_result) {
        Bytes sector(560, 0x3C);
        EXPECT_EQ(calc_spare(pairs, regs, sector.data()), expected_result) << pairs;
        size_t first = sector.size(), last = 0;
        for (size_t i = 0; i < sector.size(); ++i)
            if (sector[i] != 0x3C) {
                first = std::min(first, i);
                last = i;
            }
        return std::pair{sector, first <= last ? std::pair{first, last + 1} : std::pair{size_t(0), size_t(0)}};
    };
    // Four pairs: nine bytes at 519 .. 527, as the sector code's own packing.
    const auto [four, span4] = written(4, 0);
    uint8_t ref[9];
    calc_spare(0, 4, regs, ref);
    EXPECT_EQ(HexString(four.data() + 519, 9), HexString(ref, 9));
    EXPECT_GE(span4.first, 519u);
    EXPECT_LE(span4.second, 528u);
    // Eight pairs fill the 18-byte stream; no pairs, or pairs outside 0 .. 8,
    // write nothing.
    EXPECT_LE(written(8, 0).second.second, 519u + 18u);
    for (int pairs : {0, 9, -1, 100})
        EXPECT_EQ(written(pairs, pairs == 0 ? 0 : -1).second, (std::pair{size_t(0), size_t(0)})) << pairs;
    // One pair: r1 then r0, nine bits each from bit 0, into 9 / 4 = 2 bytes.
    unsigned int one[2] = {0x000, 0x1FF};
    Bytes sector(530, 0x3C);
    EXPECT_EQ(calc_spare(1, one, sector.data()), 0);
    EXPECT_EQ(HexString(sector.data() + 519, 3), "00fe3c");
}

// --- Hamming codes of the older controllers ----------------------------------------

TEST(ImxHamming, KnownSectorsAndVectors)
{
    EXPECT_EQ(make_ecc_512byte(Bytes(512, 0xFF).data()), 0xFFFFFFu);
    EXPECT_EQ(make_ecc_512byte(Bytes(512, 0x00).data()), 0xFFFFFFu);
    EXPECT_EQ(make_ecc_3byte(Bytes(3, 0xFF).data()), 0x3FFu);
    const auto rows = ReadVectorFile("hamming24_and_10.txt");
    ASSERT_GE(rows.size(), 8u);
    for (const auto& row : rows) {
        const Bytes data = HexBytes(row[1]);
        const bool sector = row[0] == "512";
        ASSERT_EQ(data.size(), sector ? 512u : 3u);
        const uint32_t code = sector ? make_ecc_512byte(data.data()) : make_ecc_3byte(data.data());
        const uint8_t le[3] = {uint8_t(code), uint8_t(code >> 8), uint8_t(code >> 16)};
        EXPECT_EQ(HexString(le, sector ? 3 : 2), row[2]) << row[1].substr(0, 16);
    }
    int bits[9];
    parity_code(char(0x80), bits);
    EXPECT_EQ(bits[7], 1);
    EXPECT_EQ(bits[8], 1);
    EXPECT_EQ(std::count(bits, bits + 7, 0), 7);
}

TEST(ImxHamming, SingleBitFlipsAndTheSharedParities)
{
    const Bytes base = RandomBytes(512, 8);
    const uint32_t code = make_ecc_512byte(base.data());
    for (size_t byte : {0u, 1u, 2u, 77u, 256u, 383u, 510u, 511u}) {
        for (int bit : {0, 3, 7}) {
            Bytes s = base;
            s[byte] ^= uint8_t(1u << bit);
            const uint32_t diff = make_ecc_512byte(s.data()) ^ code;
            for (int pair = 0; pair < 8; ++pair)
                EXPECT_EQ((diff >> (2 * pair)) & 3u, ((byte >> (pair + 1)) & 1u) ? 2u : 1u) << byte << "." << bit;
            EXPECT_EQ((diff >> 22) & 3u, (byte & 1u) ? 2u : 1u) << byte << "." << bit;
            EXPECT_EQ(__builtin_popcount((diff >> 16) & 0x3Fu), 3) << byte << "." << bit;
        }
    }
    // The parities of EccGen3 in another order: its bits 2 .. 17 are ours
    // 0 .. 15, its 18 .. 23 ours 16 .. 21, its 0 and 1 ours 22 and 23.
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const Bytes data = RandomBytes(512, seed + 30);
        EccGen3(data.data(), true);
        const uint32_t g = uint32_t{ecc_gen[0]} | uint32_t{ecc_gen[1]} << 8 | uint32_t{ecc_gen[2]} << 16;
        EXPECT_EQ(make_ecc_512byte(data.data()), ((g >> 2) & 0xFFFFu) | ((g >> 18) & 0x3Fu) << 16 | (g & 3u) << 22);
    }
    for (unsigned seed = 1; seed <= 8; ++seed)
        EXPECT_EQ(make_ecc_3byte(RandomBytes(3, seed).data()) >> 10, 0u);
}

} // namespace
