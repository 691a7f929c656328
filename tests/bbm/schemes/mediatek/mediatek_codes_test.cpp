// The MediaTek spare codes: the three line/column parity codes against their
// known answers and the reference vectors, the spare checksum, and where the
// two placing routines put codes, values and checksums in form A and form B.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/schemes/mediatek/MediaTekCodes.h"
#include "support/VectorFile.h"

namespace {

using Bytes = std::vector<uint8_t>;
using MediaTekCodes::Form;
using MediaTekCodes::SparePage;

// The chosen routine is given pointers and no length, so `data` must really hold `length` bytes. A
// length other than 512 or 256 takes the 8-byte code. GetECCVal takes the data first, the two
// make_ecc routines the output first.
Bytes Code(size_t length, const Bytes& data)
{
    // The 0xA5 fill makes a code byte that the routine leaves unwritten show up in the comparison.
    Bytes out(length == 512 ? 4 : length == 256 ? 3 : 2, 0xA5);
    if (length == 512)
        MediaTekCodes::GetECCVal(data.data(), out.data());
    else if (length == 256)
        MediaTekCodes::make_ecc_256_ECC2(out.data(), data.data());
    else
        MediaTekCodes::make_ecc_8_ECC2(out.data(), data.data());
    return out;
}

Bytes OneBitFirst(size_t length)
{
    Bytes d(length, 0x00);
    d[0] = 0x01;
    return d;
}

} // namespace

TEST(MediaTekCodes, KnownAnswersAndReferenceVectors)
{
    struct Case {
        size_t length;
        Bytes data, code;
    };
    // The parities each cover an even number of bits, so 256 bytes of 0xFF and of 0x00 share the
    // code 7F F7 FF. A single set bit flips one parity of each pair: 11 bits for 256 bytes (7F to
    // 00, F7 to 07), 12 bits for 512 (00 00 to FF 0F).
    const Case cases[] = {
        {512, Bytes(512, 0xFF), {0x00, 0x00, 0x00, 0x00}}, {512, OneBitFirst(512), {0xFF, 0x0F, 0x00, 0x00}},
        {256, Bytes(256, 0xFF), {0x7F, 0xF7, 0xFF}},       {256, Bytes(256, 0x00), {0x7F, 0xF7, 0xFF}},
        {256, OneBitFirst(256), {0x00, 0x07, 0xFF}},       {8, Bytes(8, 0xFF), {0x7F, 0x7F}},
        {8, OneBitFirst(8), {0x00, 0x7F}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Code(c.length, c.data), c.code) << c.length << " bytes";
    int rows = 0;
    for (const auto& row : ReadVectorFile("hamming_lp_cp.txt")) {
        ASSERT_EQ(row.size(), 3u);
        const size_t length = std::stoul(row[0]);
        const Bytes data = HexBytes(row[1]);
        // Checked before Code runs, which could otherwise read past the end of a short row.
        ASSERT_EQ(data.size(), length);
        EXPECT_EQ(Code(length, data), HexBytes(row[2])) << "row " << rows;
        ++rows;
    }
    // Without this count an empty or truncated vector file would pass, since the loop body would
    // check little or nothing.
    EXPECT_GT(rows, 20);
    EXPECT_EQ(MediaTekCodes::SwapEndian(0x12AB), 0xAB12);
}

TEST(MediaTekCodes, SpareChecksumMatchesTheReferenceVectors)
{
    for (const auto& row : ReadVectorFile("spare_word_sum16.txt")) {
        const Bytes spare = HexBytes(row[0]);
        // The second column is parsed as hexadecimal; the spare's length comes from the row
        // itself.
        EXPECT_EQ(MediaTekCodes::SpareChecksum(spare.data(), static_cast<uint32_t>(spare.size())),
                  std::stoul(row[1], nullptr, 16))
            << row[0];
    }
}

namespace {

// A main area of `sectors` 512-byte sectors, each different.
Bytes Sectors(size_t bytes)
{
    // The parameter counts bytes. i * 7 repeats every 256 bytes, so only the (i >> 9) * 31 term
    // tells sectors apart: sector 0 starts with 3, sector 1 with 34. A code taken from the wrong
    // sector is thus noticed.
    Bytes d(bytes);
    for (size_t i = 0; i < bytes; ++i)
        d[i] = static_cast<uint8_t>(i * 7 + (i >> 9) * 31 + 3);
    return d;
}

Bytes EccValOf(const Bytes& main, size_t sector)
{
    Bytes out(4);
    MediaTekCodes::GetECCVal(main.data() + 512 * sector, out.data());
    return out;
}

// Overwrites in place and never grows `spare`; the caller keeps at + bytes.size() within it.
void Put(Bytes& spare, size_t at, const Bytes& bytes) { std::copy(bytes.begin(), bytes.end(), spare.begin() + at); }

} // namespace

// The placement table: 2048 pages with 64 spare bytes and 512 pages with 16,
// value set and clear, each form; every spare byte not written keeps 0xA5.
TEST(MediaTekCodes, SetSpareAreaValuesPlacesCodesValueAndChecksum)
{
    struct Case {
        const char* name;
        SparePage page;
        // What the call asks for, while `value` below is what must appear. They differ under FMD
        // 5, where the codes take their value positions but no value is written.
        bool with_value;
        std::vector<std::pair<size_t, size_t>> codes; // (spare offset, sector)
        bool value;                                   // the value at 4 (2048) or 12 (512)
        bool checksum;
    };
    const SparePage a2048{2048, 64, 1, Form::A, 0}, b2048{2048, 64, 1, Form::B, 0};
    const SparePage a512{512, 16, 1, Form::A, 0}, b512{512, 16, 1, Form::B, 0};
    const SparePage b2048_fmd5{2048, 64, 1, Form::B, 0x500};
    // Four codes of 4 bytes back to back fill 44 to 59. Bytes 60 and 61 keep the fill, and the
    // checksum takes 62 and 63.
    const std::vector<std::pair<size_t, size_t>> clear4 = {{44, 0}, {48, 1}, {52, 2}, {56, 3}};
    const Case cases[] = {
        {"form A, 2048, clear", a2048, false, clear4, false, true},
        {"form B, 2048, clear", b2048, false, clear4, false, true},
        {"form A, 2048, value: two sectors", a2048, true, {{8, 0}, {24, 1}}, true, false},
        {"form B, 2048, value: four sectors", b2048, true, {{8, 0}, {24, 1}, {40, 2}, {56, 3}}, true, false},
        {"form B, 2048, value under FMD 5", b2048_fmd5, true, {{8, 0}, {24, 1}, {40, 2}, {56, 3}}, false, false},
        {"form A, 512, clear", a512, false, {{8, 0}}, false, true},
        {"form B, 512, clear", b512, false, {{8, 0}}, false, true},
        {"form A, 512, value", a512, true, {{0, 0}}, true, false},
        {"form B, 512, value", b512, true, {{0, 0}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t main_bytes = c.page.main_words, spare_bytes = c.page.spare_words;
        const Bytes main = Sectors(main_bytes);
        Bytes spare(spare_bytes, 0xA5);
        MediaTekCodes::SetSpareAreaValues(c.page, main.data(), spare.data(), c.with_value, 0x12345678);
        // Starts from the same fill as `spare`, so the final comparison also catches writes
        // outside the listed places.
        Bytes want(spare_bytes, 0xA5);
        for (auto [at, sector] : c.codes)
            Put(want, at, EccValOf(main, sector));
        if (c.value)
            Put(want, main_bytes == 2048 ? 4 : 12, {0x78, 0x56, 0x34, 0x12});
        // Comes after the codes are placed, because the sum covers them; it is stored low byte
        // first.
        if (c.checksum) {
            const uint16_t sum = MediaTekCodes::SpareChecksum(want.data(), static_cast<uint32_t>(spare_bytes));
            Put(want, spare_bytes - 2, {uint8_t(sum), uint8_t(sum >> 8)});
        }
        EXPECT_EQ(spare, want);
    }
}

// The ECC2 placement: per sector at 16i (2048) or 0 the two half codes at +8
// and +11, and with the FDM code the code of bytes +0 to +7 at +14.
TEST(MediaTekCodes, SetSpareAreaValuesVer2PlacesHalfCodesAndTheFdmCode)
{
    struct Case {
        const char* name;
        SparePage page;
        bool fdm;
        size_t sectors;
    };
    const Case cases[] = {
        {"form A, 2048, FDM code: two sectors", {2048, 64, 1, Form::A, 0}, true, 2},
        {"form A, 2048, no FDM code", {2048, 64, 1, Form::A, 0}, false, 4},
        {"form B, 2048, FDM code", {2048, 64, 1, Form::B, 0}, true, 4},
        {"form B, 512, FDM code", {512, 16, 1, Form::B, 0}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes main = Sectors(c.page.main_words);
        Bytes spare(c.page.spare_words);
        // Distinct bytes give the FDM code real input and make a stray write visible.
        for (size_t i = 0; i < spare.size(); ++i)
            spare[i] = static_cast<uint8_t>(0x40 + i);
        // Copied before the call, so that the expected codes are built from the untouched spare.
        Bytes want = spare;
        MediaTekCodes::SetSpareAreaValues_Ver2(c.page, main.data(), spare.data(), c.fdm);
        for (size_t i = 0; i < c.sectors; ++i) {
            // For sector 3 of a 2048 page g is 48: half codes at 56 and 59, 3 bytes each, then the
            // 2-byte FDM code at 62, which exactly fills the 16-byte group.
            const size_t g = c.page.main_words == 2048 ? 16 * i : 0;
            MediaTekCodes::make_ecc_256_ECC2(want.data() + g + 8, main.data() + 512 * i);
            MediaTekCodes::make_ecc_256_ECC2(want.data() + g + 11, main.data() + 512 * i + 256);
            // Reads bytes +0 to +7, which the half codes from +8 on leave alone.
            if (c.fdm)
                MediaTekCodes::make_ecc_8_ECC2(want.data() + g + 14, want.data() + g);
        }
        EXPECT_EQ(spare, want);
    }
}

// On a 16-bit bus form A counts main-area words, form B bytes; the checksum
// lies in the spare's last two bytes.
TEST(MediaTekCodes, PageSizeTestsAndChecksumOnASixteenBitBus)
{
    // Form A compares the word count itself with 2048. Form B multiplies by the bus bytes first:
    // 1024 * 2 passes, 2048 * 2 = 4096 does not.
    EXPECT_TRUE(MediaTekCodes::Is2048Page({2048, 64, 2, Form::A, 0}));
    EXPECT_FALSE(MediaTekCodes::Is2048Page({1024, 64, 2, Form::A, 0}));
    EXPECT_TRUE(MediaTekCodes::Is2048Page({1024, 64, 2, Form::B, 0}));
    EXPECT_FALSE(MediaTekCodes::Is2048Page({2048, 64, 2, Form::B, 0}));

    const SparePage page{1024, 32, 2, Form::B, 0}; // 2048 + 64 bytes
    const Bytes main = Sectors(2048);
    Bytes spare(64, 0xA5);
    MediaTekCodes::SetSpareAreaValues(page, main.data(), spare.data(), false, 0);
    // Taken after the checksum was stored, so the next two checks rely on SpareChecksum leaving
    // the spare's last two bytes out.
    const uint16_t sum = MediaTekCodes::SpareChecksum(spare.data(), 64);
    EXPECT_EQ(spare[62], uint8_t(sum));
    EXPECT_EQ(spare[63], uint8_t(sum >> 8));
    // Bytes 30 and 31 are where the checksum would land if the 32 spare words were counted as
    // bytes.
    EXPECT_EQ(spare[30], 0xA5);
    EXPECT_EQ(spare[31], 0xA5);
    // Form A takes the same page as a one-sector page.
    Bytes spare_a(64, 0xA5);
    // With 1024 words form A does not see a 2048 page, so the 512 placement applies: sector 0's
    // code at 0 and the value at 12.
    MediaTekCodes::SetSpareAreaValues({1024, 32, 2, Form::A, 0}, main.data(), spare_a.data(), true, 7);
    EXPECT_EQ(Bytes(spare_a.begin(), spare_a.begin() + 4), EccValOf(main, 0));
    EXPECT_EQ(Bytes(spare_a.begin() + 12, spare_a.begin() + 16), (Bytes{7, 0, 0, 0}));

    EXPECT_TRUE(MediaTekCodes::PlacingFits({2048, 64, 1, Form::B, 0}));
    // 32 spare bytes cannot hold form B's later codes, which reach byte 59.
    EXPECT_FALSE(MediaTekCodes::PlacingFits({2048, 32, 1, Form::B, 0}));
    // A main area of 256 bytes is shorter than the 512-byte sector one code covers.
    EXPECT_FALSE(MediaTekCodes::PlacingFits({256, 16, 1, Form::B, 0}));
}
