// Program and verify of a logical block that has no physical block
// (0xFFFFFFFF) on one socket: left out on that socket when the scheme hands
// it no page data there, refused when the scheme would have it written. A
// blank check has nothing to check there and leaves the socket out.
#include <gtest/gtest.h>

#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "include/Kernel.h"
#include "support/EngineFixture.h"

namespace {

constexpr unsigned long kNoBlock = 0xFFFFFFFFul;

// Every logical block on itself, except logical 2, which has no physical
// block on socket index 1 and no data for it, and logical 3, which has no
// physical block on socket index 2 but data for every socket.
class UnwrittenBlockScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    ~UnwrittenBlockScheme() override { kern::dbg_printf("UnwrittenBlockScheme: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<UnwrittenBlockScheme>(p); }
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override
    {
        for (int s = 0; s < kMaxSockets; ++s)
            phys[s] = (blk == 2 && s == 1) || (blk == 3 && s == 2) ? kNoBlock : blk;
    }
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override
    {
        BBMgr_Skip::PageDataGet(blk, page, mode, data_p, ipi);
        if (blk != 2)
            return;
        mode = DATA_MODE_PER_SOCKET;
        data_p[1] = nullptr;
    }
};

} // namespace

namespace unwritten_block_scheme {
BB_SCHEME_REGISTER("Test unwritten block", 9160, "..\\UnwrittenBlockScheme", UnwrittenBlockScheme::Construct);
}

class UnwrittenBlockTest : public EngineTest {};

TEST_F(UnwrittenBlockTest, TheSocketWithoutABlockIsLeftOutOrTheBlockRefused)
{
    UseGeometry(8, 2);
    host().SetFeature("Bad block handling type", 9160);
    StartJob();
    // Socket index 1 is off for logical 2 and socket index 2 for logical 3;
    // a page of old data on their physical blocks of those numbers stays.
    const std::vector<uint8_t> old(PageBytes(), 0x5A);
    device(1).SetArrayPage(2, 5, old);
    device(2).SetArrayPage(3, 5, old);
    size_t calls = host().CallsOf("SocketStateSet").size();
    EXPECT_EQ(Result(driver().BlankCheck()), 0);
    auto states = host().CallsOf("SocketStateSet");
    EXPECT_EQ(std::vector<sim::HostCall>(states.begin() + static_cast<std::ptrdiff_t>(calls), states.end()),
              (std::vector<sim::HostCall>{{"SocketStateSet", {3, 4}},
                                          {"SocketStateSet", {3, 1}},
                                          {"SocketStateSet", {2, 4}},
                                          {"SocketStateSet", {2, 1}}}));
    EXPECT_TRUE(host().MisCompares().empty());
    EXPECT_EQ(Result(driver().Erase()), 0);

    host().SetSelected(1, 3, false);
    const auto image = MakeImage(9);
    ImagePageInfo w = Window(image);
    for (auto op : {&sim::HostDriver::Program, &sim::HostDriver::Verify}) {
        const size_t calls = host().CallsOf("SocketStateSet").size();
        EXPECT_EQ(Result((driver().*op)(w)), 0);
        // Socket index 1 (socket 3) is off for logical block 2 only.
        const auto states = host().CallsOf("SocketStateSet");
        EXPECT_EQ(std::vector<sim::HostCall>(states.begin() + static_cast<std::ptrdiff_t>(calls), states.end()),
                  (std::vector<sim::HostCall>{{"SocketStateSet", {3, 4}}, {"SocketStateSet", {3, 1}}}));
    }
    EXPECT_TRUE(host().MisCompares().empty());
    for (int s = 0; s < 4; ++s)
        for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
            if (s == 1)
                ASSERT_TRUE(device(s).PageErased(2, p)) << p;
            else
                ASSERT_EQ(device(s).ArrayPage(2, p), ImagePage(image, 2, p)) << s << " " << p;
        }

    // Data for a socket without a block would be lost: refused, not addressed.
    host().SetSelected(1, 3, true);
    const sim::OpResult r = driver().Program(w);
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.exception.code, 40u);
    EXPECT_EQ(r.exception.message, "Logical block 3 has no physical block on socket 2");
    EXPECT_TRUE(device(2).PageErased(3, 0));
    Finish();
}
