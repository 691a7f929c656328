// The PocketMory spare-area code: the 53-bit BCH parity against stored
// vectors, its linearity, the encoder's byte product, and the spare layout
// on the page sizes that have one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/schemes/samsung_xsr/BBMgr_SAM_PocketMory.h"
#include "support/RandomBytes.h"
#include "support/SchemeFixture.h"
#include "support/VectorFile.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Pm = BBMgr_SAMSUNG_Pocketmory;

// The seven output bytes give 56 bits for 53 bits of parity, so the code leaves the low three bits
// of the last byte at zero.
Bytes Parity(Bytes data)
{
    Bytes out(7);
    Pm::enc_reg(int(data.size()), data.data(), out.data());
    return out;
}

class PocketMoryCode : public SchemeTest {
protected:
    // The cast is unchecked: it relies on Construct returning a Pocketmory scheme for id 111.
    Pm* Scheme(uint32_t main_words, uint32_t spare_words)
    {
        SchemeGeometry g;
        g.main_words = main_words;
        g.spare_words = spare_words;
        return static_cast<Pm*>(Construct(111, g));
    }
};

} // namespace

TEST(PocketMoryParity, MatchesTheReferenceVectorsAndIsLinear)
{
    EXPECT_EQ(Parity({0x01}), HexBytes("e7b28627e45fe8"));
    EXPECT_EQ(Parity({'a', 'b', 'c'}), HexBytes("869410262540c0"));
    // All-zero data must give all-zero parity. A preset register or an inverted result would break
    // this, and with it the XOR check at the end of the test.
    EXPECT_EQ(Parity(Bytes(512, 0x00)), Bytes(7, 0x00));
    const auto rows = ReadVectorFile("bch_gf13_t4_x1_msb.txt");
    // An empty or cut-off vector file would otherwise let the loop below pass without comparing
    // anything.
    ASSERT_GE(rows.size(), 10u);
    for (const auto& row : rows) {
        const Bytes parity = Parity(HexBytes(row[0]));
        EXPECT_EQ(HexString(parity.data(), parity.size()), row[1]) << row[0].substr(0, 16);
        EXPECT_EQ(parity[6] & 0x07, 0) << "the low three bits of byte 6";
    }
    const Bytes a = RandomBytes(512, 3), b = RandomBytes(512, 4);
    Bytes sum(512);
    for (size_t i = 0; i < sum.size(); ++i)
        sum[i] = a[i] ^ b[i];
    Bytes both = Parity(a);
    const Bytes pb = Parity(b);
    for (size_t i = 0; i < 7; ++i)
        both[i] ^= pb[i];
    EXPECT_EQ(Parity(sum), both);
}

// enc_mult is the product one encoder step XORs in: the byte-wise encoder
// (feedback = input ^ register byte 0, shift, XOR the product) built on it
// gives enc_reg's parity.
TEST(PocketMoryParity, ByteProductDrivesTheByteWiseEncoder)
{
    for (const Bytes& data : {Bytes{0x01}, Bytes{'a', 'b', 'c'}, RandomBytes(512, 9)}) {
        uint8_t reg[7] = {};
        for (uint8_t in : data) {
            // Starting from a zero register, the first feedback equals the first input byte, so
            // for the single byte 0x01 the product is already the whole parity.
            uint8_t p[7];
            Pm::enc_mult(static_cast<uint8_t>(in ^ reg[0]), &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6]);
            // Ascending order matters, as each byte takes its right-hand neighbour before that one
            // is overwritten. Nothing shifts into byte 6, so it takes the product alone.
            for (int k = 0; k < 6; ++k)
                reg[k] = static_cast<uint8_t>(reg[k + 1] ^ p[k]);
            reg[6] = p[6];
        }
        EXPECT_EQ(Bytes(reg, reg + 7), Parity(data));
    }
}

// Flag 1 and 0 on 2,048 and 4,096 main bytes: every field where the layout
// puts it; bytes past the layout keep what the caller had.
TEST_F(PocketMoryCode, SpareLayoutOfEachPageSize)
{
    struct Case {
        uint32_t main, spare, records, meta;
    };
    // meta is records plus eight bytes per 512 main bytes: 16 + 4 * 8 = 48 and 24 + 8 * 8 = 88.
    for (const Case c : {Case{2048, 128, 16, 48}, Case{4096, 224, 24, 88}}) {
        for (uint8_t flag : {1, 0}) {
            SCOPED_TRACE(std::to_string(c.main) + " main bytes, flag " + std::to_string(flag));
            Destroy();
            Pm* s = Scheme(c.main, c.spare);
            Bytes page = RandomBytes(c.main + c.spare, c.main + flag);
            // 0x5A differs from both 0xFF and 0x00, so a fixed byte that was never written, or a
            // write past the layout, shows up in the comparison.
            std::fill(page.begin() + c.main, page.end(), 0x5A);
            s->MakeSpareData(page.data(), page.data() + c.main, flag);
            const uint8_t* spare = page.data() + c.main;

            Bytes want(c.spare, 0x5A);
            std::fill(want.begin(), want.begin() + c.records, 0xFF);
            want[1] = 0x00;
            want[8] = flag ? 0x00 : 0xFF;
            // Each 512-byte chunk has an eight-byte slot, seven of parity and a zero. On the small
            // page chunk 3, main bytes 1536 to 2047, goes to spare bytes 40 to 47.
            for (uint32_t k = 0; k < c.main / 512; ++k) {
                const Bytes p = Parity(Bytes(page.begin() + 512 * k, page.begin() + 512 * (k + 1)));
                std::copy(p.begin(), p.end(), want.begin() + c.records + 8 * k);
                want[c.records + 8 * k + 7] = 0x00;
            }
            // The second parity covers spare bytes 4 up to meta, 44 or 84 of them, padded with
            // 0xFF to 512. It has to be computed after the flag byte and the chunk parities are in
            // place, since it includes them.
            Bytes meta(512, 0xFF);
            std::copy(want.begin() + 4, want.begin() + c.meta, meta.begin());
            const Bytes pm = Parity(meta);
            std::copy(pm.begin(), pm.end(), want.begin() + c.meta);
            want[c.meta + 7] = 0x00;
            // The eight-byte slot is stored twice in a row, so the layout ends at byte 64 or 104.
            std::copy(want.begin() + c.meta, want.begin() + c.meta + 8, want.begin() + c.meta + 8);
            EXPECT_EQ(Bytes(spare, spare + c.spare), want);
            EXPECT_EQ(s->SpareBytesWritten(), c.meta + 16);
        }
    }
}

TEST_F(PocketMoryCode, OtherPageSizesGetOnlyTheFixedHead)
{
    Pm* s = Scheme(512, 16);
    Bytes page(512 + 16, 0x5A);
    s->MakeSpareData(page.data(), page.data() + 512, 1);
    // Flag 1 would clear byte 8 on the larger pages; here it stays 0x5A, as only the first four
    // bytes are written.
    EXPECT_EQ(Bytes(page.begin() + 512, page.end()),
              (Bytes{0xFF, 0x00, 0xFF, 0xFF, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}));
    EXPECT_EQ(Bytes(page.begin(), page.begin() + 512), Bytes(512, 0x5A));
}
