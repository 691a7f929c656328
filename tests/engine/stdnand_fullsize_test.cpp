// The device's full geometry (2048 blocks, 40 bad blocks allowed): a job
// over the last blocks of the scheme's range, where the row addresses use
// all three row cycles, and the OTP pages.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/EngineFixture.h"
#include "support/PageWindow.h"
#include "support/TestData.h"

class FullSizeTest : public EngineTest {};

TEST_F(FullSizeTest, AJobOverTheLastBlocksOfTheRangeLandsWhereSkipPutsThem)
{
    UseGeometry(2048, 40);
    FactoryBad(0, {2047});
    FactoryBad(1, {1, 1000, 2040});
    std::vector<uint32_t> many;
    for (uint32_t b = 100; b < 100 + 39 * 50; b += 50)
        many.push_back(b);
    for (uint32_t b : many)
        device(3).AddFactoryBadBlock(b);
    StartJob();
    EXPECT_TRUE(Logged("Skt1 bad blocks= <39> 100, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600, 650,"));

    const uint32_t logical = Blocks() - BadMax();
    const uint32_t first = logical - 4;
    const uint32_t sectors = Blocks() + kOtpPages - first;
    // The window holds every sector from `first` on: the range's last four
    // blocks, the reserve blocks past it (left erased), the OTP pages.
    const uint32_t otp_page0 = (Blocks() - first) * PagesPerBlock();
    std::vector<uint8_t> bytes;
    for (uint32_t p = 0; p < otp_page0 + kOtpPages; ++p) {
        auto page = TestPattern(PageBytes(), static_cast<uint8_t>(p * 11));
        std::memcpy(page.data(), &p, sizeof p);
        if (p < otp_page0 && p % PagesPerBlock() == 0)
            page[2048] = 0xFF; // a good block's mark
        if (p >= 4 * PagesPerBlock() && p < otp_page0)
            page.assign(PageBytes(), 0xFF);
        bytes.insert(bytes.end(), page.begin(), page.end());
    }
    auto window_over = [&](std::vector<uint8_t>& buffer) {
        ImagePageInfo w = PageWindow(buffer, uint64_t{first} * BlockBytes());
        w.first_blk = first;
        w.num_blks = sectors;
        return w;
    };
    // Only these blocks are erased (with the reserve past the range) and
    // blank-checked.
    host().SelectAll(0, false);
    for (uint32_t b = 0; b < Blocks(); ++b)
        host().SetSelected(1, b, b >= first);
    for (uint32_t b = first; b < Blocks(); ++b)
        host().SetSelected(0, b, true);

    ImagePageInfo w = window_over(bytes);
    EXPECT_EQ(Result(driver().Erase()), 0);
    EXPECT_EQ(Result(driver().BlankCheck()), 0);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    EXPECT_EQ(Result(driver().Verify(w)), 0);
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        // Read fills the range's blocks and the OTP pages.
        std::vector<uint8_t> read(bytes.size(), 0xFF);
        ImagePageInfo r = window_over(read);
        SelectReadSocket(s);
        EXPECT_EQ(Result(driver().Read(r)), 0);
        EXPECT_TRUE(read == bytes);
    }
    EXPECT_TRUE(host().MisCompares().empty());
    Finish();

    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        for (uint32_t l = first; l < logical; ++l) {
            const uint32_t phys = SkipPhysical(s, l);
            ASSERT_LT(phys, Blocks());
            for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                const size_t at = (size_t(l - first) * PagesPerBlock() + p) * PageBytes();
                ASSERT_EQ(device(s).ArrayPage(phys, p),
                          std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                               bytes.begin() + static_cast<std::ptrdiff_t>(at + PageBytes())))
                    << "logical " << l << " physical " << phys << " page " << p;
            }
        }
        for (uint32_t i = 0; i < kOtpPages; ++i) {
            const size_t at = (size_t(otp_page0) + i) * PageBytes();
            ASSERT_EQ(device(s).OtpPage(i), std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + PageBytes())));
        }
    }
    // Socket index 3 places logical block 2004 past its 39 bad blocks.
    EXPECT_EQ(SkipPhysical(3, first), first + 39);
}
