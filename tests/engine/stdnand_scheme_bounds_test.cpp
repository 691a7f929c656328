// What the engine does with what a scheme hands it beyond the device: a
// logical block with no physical block (0xFFFFFFFF) on some sockets, and a
// special-mark list longer than the device's spare area.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "include/Kernel.h"
#include "support/EngineFixture.h"

namespace {

constexpr unsigned long kNoBlock = 0xFFFFFFFFul;

// Every logical block of the device on itself, except logical 2, which has
// no physical block on socket index 1, and logical 3, which has none on any
// socket.
class UnmappedScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    ~UnmappedScheme() override { kern::dbg_printf("UnmappedScheme: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<UnmappedScheme>(p); }
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override
    {
        for (int s = 0; s < kMaxSockets; ++s)
            phys[s] = blk == 3 || (blk == 2 && s == 1) ? kNoBlock : blk;
    }
};

// "Skip Bad Blocks" with a special-mark list made for a larger page: the
// mark at the first spare word, the end code 200 words past the spare area.
class LongMarkListScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~LongMarkListScheme() override { kern::dbg_printf("LongMarkListScheme: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<LongMarkListScheme>(p); }
    int HasSpecialBBmark() override { return 1; }
    unsigned short* GetSpecialBBmark() override
    {
        m_codes.assign(m_spare_sz_words + 200, 0);
        m_codes[0] = 3;
        m_codes.back() = 15;
        return m_codes.data();
    }

private:
    std::vector<unsigned short> m_codes;
};

} // namespace

namespace unmapped_scheme {
BB_SCHEME_REGISTER("Test unmapped blocks", 9150, "..\\UnmappedScheme", UnmappedScheme::Construct);
}
namespace long_mark_list_scheme {
BB_SCHEME_REGISTER("Test long mark list", 9151, "..\\LongMarkListScheme", LongMarkListScheme::Construct);
}

class SchemeBoundsTest : public EngineTest {};

TEST_F(SchemeBoundsTest, ABlockWithNoPhysicalBlockIsLeftOutOfThatSocketsRead)
{
    UseGeometry(8, 2);
    host().SetFeature("Bad block handling type", 9150);
    StartJob();
    // The host leaves the two blocks out of the program and verify.
    host().SetSelected(1, 2, false);
    host().SetSelected(1, 3, false);
    const auto image = MakeImage(5);
    ImagePageInfo w = Window(image);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    EXPECT_EQ(Result(driver().Verify(w)), 0);

    const size_t block = BlockBytes();
    auto block_of = [block](const std::vector<uint8_t>& bytes, uint32_t b) {
        return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(b * block),
                                    bytes.begin() + static_cast<std::ptrdiff_t>((b + 1) * block));
    };
    const std::vector<uint8_t> untouched(block, 0x00);
    for (int s : {1, 0}) {
        SCOPED_TRACE(s);
        const size_t calls = host().CallsOf("SocketStateSet").size();
        const auto read = ReadBack(s, image.size());
        for (uint32_t b : {0u, 1u, 4u, 7u})
            EXPECT_EQ(block_of(read, b), block_of(image, b)) << b;
        EXPECT_EQ(block_of(read, 3), untouched);
        const auto states = host().CallsOf("SocketStateSet");
        const std::vector<sim::HostCall> made(states.begin() + static_cast<std::ptrdiff_t>(calls), states.end());
        if (s == 1) {
            // Its own read leaves logical 2 out: no socket is switched.
            EXPECT_EQ(block_of(read, 2), untouched);
            EXPECT_TRUE(made.empty());
        } else {
            // Socket index 0 reads logical 2 with socket index 1 (socket 3)
            // switched off for the block.
            EXPECT_EQ(block_of(read, 2), std::vector<uint8_t>(block, 0xFF));
            EXPECT_EQ(made, (std::vector<sim::HostCall>{{"SocketStateSet", {3, 4}}, {"SocketStateSet", {3, 1}}}));
        }
    }

    // A selected block with no physical block is refused, not addressed.
    host().SetSelected(1, 2, true);
    const sim::OpResult r = driver().Program(w);
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.exception.code, 40u);
    EXPECT_EQ(r.exception.message, "Logical block 2 has no physical block on socket 3");
    Finish();
}

TEST_F(SchemeBoundsTest, AMarkListLongerThanTheSpareAreaEndsWithIt)
{
    UseGeometry(8, 2);
    FactoryBad(1, {3});
    FactoryBad(3, {6});
    host().SetFeature("Bad block handling type", 9151);
    StartJob();
    std::vector<uint8_t> info(8, 0);
    info[3] = 0x2;
    info[6] = 0x8;
    EXPECT_EQ(std::vector<uint8_t>(engine()->PrimaryBadBlockInfo(), engine()->PrimaryBadBlockInfo() + 8), info);
    Finish();
    // The fixture's violation log holds no read past the end of a page.
}
