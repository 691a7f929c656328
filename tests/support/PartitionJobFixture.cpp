#include "PartitionJobFixture.h"

#include <algorithm>
#include <string>

std::set<uint32_t> PartitionJobTest::Bad(int socket_index)
{
    std::set<uint32_t> bad = BadBlocks(socket_index);
    const auto& extra = m_extra_bad[static_cast<size_t>(socket_index)];
    bad.insert(extra.begin(), extra.end());
    return bad;
}

PartitionJobTest::Layout PartitionJobTest::EmptyLayout()
{
    Layout layout;
    for (auto& s : layout)
        s.block.assign(Blocks(), kErased);
    return layout;
}

std::array<uint32_t, 4> PartitionJobTest::PlaceRun(Layout& layout, std::array<uint32_t, 4> first,
                                                   uint32_t first_image, uint32_t count, uint32_t limit,
                                                   const SocketBlocks& skip)
{
    std::array<uint32_t, 4> next{};
    for (int s = 0; s < 4; ++s) {
        auto bad = Bad(s);
        bad.insert(skip[static_cast<size_t>(s)].begin(), skip[static_cast<size_t>(s)].end());
        uint32_t b = first[static_cast<size_t>(s)];
        for (uint32_t k = 0; k < count; ++k) {
            while (bad.count(b))
                ++b;
            if (b >= limit || b >= Blocks())
                break;
            EXPECT_EQ(layout[static_cast<size_t>(s)].block[b], kErased)
                << "the layout puts two image blocks on block " << b << " of socket index " << s;
            layout[static_cast<size_t>(s)].block[b] = first_image + k;
            ++b;
        }
        next[static_cast<size_t>(s)] = b;
    }
    return next;
}

void PartitionJobTest::RunJob(const std::vector<uint8_t>& image)
{
    m_bad_before.clear();
    for (int s = 0; s < 4; ++s)
        for (uint32_t b : Bad(s))
            for (uint32_t p = 0; p < PagesPerBlock(); ++p)
                m_bad_before[{uint32_t(s), b, p}] = device(s).ArrayPage(b, p);
    const size_t reports = host().MisCompares().size();
    ImagePageInfo w = Window(image);
    EXPECT_EQ(Result(driver().Erase()), 0);
    EXPECT_EQ(Result(driver().BlankCheck()), 0);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    EXPECT_EQ(Result(driver().Verify(w)), 0);
    for (size_t k = reports; k < host().MisCompares().size(); ++k) {
        const auto& m = host().MisCompares()[k];
        ADD_FAILURE() << "report op " << m.op << " mask " << int(m.socket_mask) << " address " << m.address;
    }
}

void PartitionJobTest::ExpectDevices(const std::vector<uint8_t>& image, const Layout& layout, BadFill fill)
{
    const std::vector<uint8_t> zeros(PageBytes(), 0x00);
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket index " + std::to_string(s));
        const SocketLayout& l = layout[static_cast<size_t>(s)];
        const auto bad = Bad(s);
        for (uint32_t b = 0; b < Blocks(); ++b) {
            for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                const auto page = device(s).ArrayPage(b, p);
                const auto generated = l.pages.find({b, p});
                if (bad.count(b)) {
                    ASSERT_EQ(l.block[b], kErased) << "the layout puts data on bad block " << b;
                    const auto before = m_bad_before.find({uint32_t(s), b, p});
                    ASSERT_NE(before, m_bad_before.end()) << "RunJob did not run";
                    if (fill == BadFill::Zeros && p < 2)
                        ASSERT_EQ(page, zeros) << "bad block " << b << " page " << p << " not zero-filled";
                    else
                        ASSERT_EQ(page, before->second) << "bad block " << b << " page " << p << " changed";
                } else if (generated != l.pages.end()) {
                    ASSERT_EQ(page, generated->second) << "block " << b << " page " << p << " (generated)";
                } else if (l.block[b] == kErased) {
                    ASSERT_TRUE(device(s).PageErased(b, p)) << "block " << b << " page " << p << " not erased";
                } else {
                    ASSERT_EQ(page, ImagePage(image, static_cast<uint32_t>(l.block[b]), p))
                        << "block " << b << " page " << p << " (image block " << l.block[b] << ")";
                }
            }
        }
    }
}

PartitionJobTest::ReadPlanT PartitionJobTest::ReadPlan(const Layout& layout, const std::vector<uint32_t>& left_out)
{
    ReadPlanT plan;
    for (int s = 0; s < 4; ++s) {
        auto& p = plan[static_cast<size_t>(s)];
        p.assign(Blocks(), kAnyRead);
        for (int64_t k : layout[static_cast<size_t>(s)].block)
            if (k >= 0)
                p[static_cast<size_t>(k)] = k;
        for (uint32_t l : left_out)
            p[l] = kLeftOut;
    }
    return plan;
}

void PartitionJobTest::ExpectReadBack(const std::vector<uint8_t>& image, const ReadPlanT& plan)
{
    const size_t block_bytes = BlockBytes();
    const std::vector<uint8_t> zeros(block_bytes, 0x00);
    for (int s = 0; s < 4; ++s) {
        if (plan[static_cast<size_t>(s)].empty())
            continue;
        SCOPED_TRACE("read of socket index " + std::to_string(s));
        const auto read = ReadBack(s, image.size());
        ASSERT_EQ(read.size(), image.size());
        for (uint32_t l = 0; l < Blocks(); ++l) {
            const int64_t want = plan[static_cast<size_t>(s)][l];
            if (want == kAnyRead)
                continue;
            const auto at = read.begin() + static_cast<std::ptrdiff_t>(l * block_bytes);
            const std::vector<uint8_t> got(at, at + static_cast<std::ptrdiff_t>(block_bytes));
            if (want == kLeftOut) {
                EXPECT_TRUE(got == zeros) << "logical block " << l << " was read";
            } else if (want == kAsDevice) {
                for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                    const auto held = device(s).ArrayPage(l, p);
                    EXPECT_TRUE(std::equal(held.begin(), held.end(),
                                           got.begin() + static_cast<std::ptrdiff_t>(p * PageBytes())))
                        << "logical block " << l << " page " << p << " does not read back as the device holds it";
                }
            } else {
                const auto from = image.begin() + static_cast<std::ptrdiff_t>(uint64_t(want) * block_bytes);
                EXPECT_TRUE(std::equal(got.begin(), got.end(), from))
                    << "logical block " << l << " does not read back as image block " << want;
            }
        }
        for (uint32_t i = 0; i < kOtpPages; ++i) {
            const auto at = read.begin() + static_cast<std::ptrdiff_t>(Blocks() * block_bytes + i * PageBytes());
            EXPECT_TRUE(std::equal(at, at + PageBytes(), ImageOtpPage(image, i).begin())) << "OTP page " << i;
        }
    }
}

void PartitionJobTest::ExpectNoReports()
{
    for (const auto& m : host().MisCompares())
        ADD_FAILURE() << "report op " << m.op << " mask " << int(m.socket_mask) << " address " << m.address;
    EXPECT_FALSE(LoggedPrefix("Inconsistent Bad Block Info"));
}

std::vector<uint32_t> PartitionJobTest::Deselected(int list)
{
    std::vector<uint32_t> out;
    for (uint32_t b = 0; b < Blocks(); ++b)
        if (!host().Selected(list, b))
            out.push_back(b);
    return out;
}

std::vector<uint8_t> PartitionJobTest::ImageWithMainMark(unsigned seed, uint32_t first, uint32_t count)
{
    std::vector<uint8_t> image = MakeImage(seed);
    for (uint32_t b = 0; b < Blocks(); ++b)
        for (uint32_t p = 0; p < 2; ++p)
            std::fill_n(image.begin() + static_cast<std::ptrdiff_t>((size_t(b) * PagesPerBlock() + p) * PageBytes() + first),
                        count, 0xFF);
    return image;
}
