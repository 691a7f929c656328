// The page and spare codes of the reserved-area and file-system-image
// schemes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/RandomBytes.h"
#include "tests/support/VectorFile.h"
#include "bbm/schemes/reserved_area/ReservedAreaCodes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Puts the most significant byte first whatever the host's byte order, to match the text in the
// vector files.
std::string Hex32(uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return HexString(b, 4);
}

TEST(ProtectedSectorCode, RoutineExamples)
{
    // One set bit at either end of the sector. Its 4096 bits need 12 bits of position: bit 0 gives
    // 0x0FFF0000 and bit 4095 gives 0x00000FFF, so the two halves of the code mirror each other.
    Bytes first(512, 0), last(512, 0);
    first[0] = 0x01;
    last[511] = 0x80;
    struct Case {
        const char* name;
        Bytes view;
        uint32_t ecc;
        uint8_t crc;
    };
    const Case cases[] = {
        {"zero", Bytes(512, 0), 0x00000000, 0x68},
        {"first byte 0x01", first, 0x0FFF0000, 0x7A},
        {"last byte 0x80", last, 0x00000FFF, 0x60},
    };
    for (const Case& c : cases) {
        // A start value other than 0 shows that the routine stores its result, even for the zero
        // sector whose code is 0.
        uint32_t ecc = 0xDEADBEEF;
        uint8_t crc = 0;
        GenerateECCandCRC_512(c.view.data(), &ecc, &crc);
        EXPECT_EQ(ecc, c.ecc) << c.name;
        EXPECT_EQ(crc, c.crc) << c.name;
    }
}

// Page order and the routine's view, the code and CRC of the view, and the 16
// spare bytes from the page order.
TEST(ProtectedSectorCode, MatchesTheVectors)
{
    const auto rows = ReadVectorFile("hamming32_crc8_512.txt");
    // The row count is checked because a file with no rows would let the loop pass without testing
    // anything.
    ASSERT_EQ(rows.size(), 10u);
    for (const auto& row : rows) {
        const Bytes page = HexBytes(row[0]), view = HexBytes(row[1]);
        uint32_t ecc = 0;
        uint8_t crc = 0;
        GenerateECCandCRC_512(view.data(), &ecc, &crc);
        EXPECT_EQ(Hex32(ecc), row[2]);
        EXPECT_EQ(HexString(&crc, 1), row[3]);
        uint8_t spare[18];
        std::memset(spare, 0x77, sizeof spare);
        ProtectedSectorSpare(page.data(), spare);
        EXPECT_EQ(HexString(spare, 16), row[4]);
        EXPECT_EQ(spare[16] & spare[17], 0x77);
    }
}

TEST(OknfsSectorCode, ReversesTheGroupsAndAppendsTheParity)
{
    Bytes in(528, 0x00);
    in[0] = 0x01;
    std::fill(in.begin() + 520, in.end(), 0xEE); // not read
    // The fill differs from both expected values, so a byte the routine fails to write is noticed.
    Bytes out(528, 0x33);
    shm_gen_ecc520(in.data(), out.data());
    // Each group of four bytes is reversed, which takes the 0x01 from index 0 to index 3.
    for (int i = 0; i < 520; ++i)
        ASSERT_EQ(out[size_t(i)], i == 3 ? 0x01 : 0x00) << i;
    EXPECT_EQ(HexString(out.data() + 520, 8), "0ad081d5d0989e4d");

    // Against long division over the field, stored beside the tests; in place
    // as well as into another buffer.
    const auto rows = ReadVectorFile("rs10_shm520.txt");
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& row : rows) {
        Bytes data = HexBytes(row[0]);
        ASSERT_EQ(data.size(), 520u);
        // The call in place writes its 8 parity bytes behind the 520 data bytes, so the buffer
        // needs room for them.
        data.resize(528, 0);
        Bytes separate(528);
        shm_gen_ecc520(data.data(), separate.data());
        EXPECT_EQ(HexString(separate.data() + 520, 8), row[1]);
        // The index mirrors within its group: i = 5 gives 4 + 3 - 1 = 6.
        for (size_t i = 0; i < 520; ++i)
            ASSERT_EQ(separate[i], data[(i & ~size_t(3)) + 3 - (i & 3)]) << i;
        // Comes last because it overwrites `data`, which the loop above still compares with.
        shm_gen_ecc520(data.data(), data.data());
        EXPECT_EQ(data, separate);
    }
}

TEST(BadBlockPageCodes, CrcAndBitPositionCode)
{
    const auto s = [](const char* t) { return Bytes(t, t + std::strlen(t)); };
    // The terminating zero of the string is not part of the data. Sixteen zero bytes have a
    // nonzero CRC, so the length of a run of zeros counts.
    const Bytes abc = s("abc"), zeros(16, 0);
    EXPECT_EQ(BadBlockPageCrc(abc.data(), abc.size()), 0x03794644u);
    EXPECT_EQ(BadBlockPageCrc(zeros.data(), zeros.size()), 0x08131C98u);
    for (const auto& row : ReadVectorFile("crc32_lsb_init1.txt")) {
        const Bytes data = HexBytes(row[0]);
        EXPECT_EQ(Hex32(BadBlockPageCrc(data.data(), data.size())), row[1]) << row[0].size() / 2 << " bytes";
    }

    // Again one set bit at either end, now of 2048 bytes. The first sets bits 0 to 15 of the code,
    // the last bits 14 to 29; byte 0 is cleared in between so that only one bit is set at a time.
    Bytes area(2048, 0);
    EXPECT_EQ(BitPositionCode(area.data(), area.size()), 0u);
    area[0] = 0x01;
    EXPECT_EQ(BitPositionCode(area.data(), area.size()), 0x0000FFFFu);
    area[0] = 0;
    area[2047] = 0x80;
    EXPECT_EQ(BitPositionCode(area.data(), area.size()), 0x3FFFC000u);
    const auto rows = ReadVectorFile("bitpos_code_2048.txt");
    ASSERT_EQ(rows.size(), 8u);
    for (const auto& row : rows) {
        const Bytes data = HexBytes(row[0]);
        EXPECT_EQ(Hex32(BitPositionCode(data.data(), data.size())), row[1]);
    }
}

TEST(UbiCodes, HeaderCrcWithoutFinalInversion)
{
    const auto rows = ReadVectorFile("crc32_reflected.txt");
    ASSERT_EQ(rows.size(), 9u);
    for (const auto& row : rows) {
        const Bytes data = HexBytes(row[0]);
        EXPECT_EQ(Hex32(UbiCrc32(0xFFFFFFFF, data.data(), data.size())), row[2]);
        // Continued over two pieces.
        const size_t half = data.size() / 2;
        // Without a final inversion the result of the first piece is the start value of the
        // second. With an odd size the second piece is the longer one.
        const uint32_t mid = UbiCrc32(0xFFFFFFFF, data.data(), half);
        EXPECT_EQ(Hex32(UbiCrc32(mid, data.data() + half, data.size() - half)), row[2]);
    }
}

TEST(UbiCodes, ReversedSectorCode)
{
    // The code takes 13 bytes; the 14th keeps its 0x5A to show that nothing is written behind
    // them.
    uint8_t out[14];
    std::memset(out, 0x5A, sizeof out);
    const Bytes zero(512, 0), erased(512, 0xFF);
    ReversedSectorBch8(zero.data(), out);
    EXPECT_EQ(HexString(out, 13), std::string(26, '0'));
    ReversedSectorBch8(erased.data(), out);
    EXPECT_EQ(HexString(out, 13), "08758b6f4836a6bc166158db52");
    EXPECT_EQ(out[13], 0x5A);
    // Against the 4096-step shift of the buffer and plain division, stored
    // beside the tests; the buffer is left as it was.
    const auto rows = ReadVectorFile("bch_gf13_t8_reversed512.txt");
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& row : rows) {
        const Bytes buffer = HexBytes(row[0]);
        // The code is computed over a copy, so that a change to its input would show against
        // `buffer`.
        Bytes copy = buffer;
        ReversedSectorBch8(copy.data(), out);
        EXPECT_EQ(HexString(out, 13), row[1]);
        EXPECT_EQ(copy, buffer);
    }
    // reverse_bytes gives the buffer the code expects.
    Bytes sector = RandomBytes(512, 6), reversed = sector;
    // Reverses all 512 bytes in place, not groups of four as the code above does.
    reverse_bytes(reversed.data());
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), reversed.rbegin()));
}

} // namespace
