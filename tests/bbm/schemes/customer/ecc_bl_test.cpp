// "Skip ECC BL" (261): the boot page of logical block 0 (the block record in
// bytes 8-39, the SmartMedia code of each chunk placed after it), which
// pages it rebuilds, its page forms and refusals, and a job through the job
// command on four sockets. Also the QMP mark lists of this family's schemes
// and their "Bad Block Marker Offset".
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "CommandJob.h"
#include "bbm/schemes/customer/CustomerCodes.h"
#include "support/PartitionFixture.h"
#include "support/SchemeChecks.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The boot page from an image page of `main` main bytes and the record of
// logical blocks 1 to 32 (the low bytes of their physical blocks).
Bytes BootPage(const Bytes& image_page, const std::vector<uint32_t>& physical, uint32_t main = 2048)
{
    Bytes page(image_page.size(), 0xFF);
    std::copy_n(image_page.begin(), main, page.begin());
    for (size_t i = 0; i < 32; ++i)
        page[8 + i] = i < physical.size() ? uint8_t(physical[i]) : 0xFF;
    for (uint32_t j = 0; j < 8; ++j) {
        uint8_t ecc1, ecc2, ecc3;
        SmartMediaEcc21(page.data() + 256 * j, &ecc1, &ecc2, &ecc3);
        page[main + 4 * j] = ecc2;
        page[main + 4 * j + 1] = ecc1;
        page[main + 4 * j + 2] = ecc3;
    }
    return page;
}

class EccBl : public PartitionSchemeTest {
protected:
    Bytes Page(unsigned long blk, unsigned long page, int s) { return PageFor(blk, page, s, 0xA5).bytes; }
    // Logical blocks 1 to 32 as socket index s translates them.
    std::vector<uint32_t> Record(int s)
    {
        std::vector<uint32_t> r;
        for (unsigned long l = 1; l <= 32 && l < scheme()->m_dev_blocks; ++l)
            r.push_back(uint32_t(Translate(l)[size_t(s)]));
        return r;
    }
};

} // namespace

// 256 bad blocks push logical block 1 to block 0x101 on socket index 2: byte
// 8 of its boot page is 0x01. The codes follow the record: other bad blocks
// change bytes 8 to 39 and the first chunk's code, not the others.
TEST_F(EccBl, PlacesTheBlockRecordAndCodesTheChunksAfterIt)
{
    SchemeGeometry g;
    g.blk_bad_max = 300;
    SetTable({{0, 599, 300}});
    ASSERT_NE(Build(261, g), nullptr);
    EXPECT_EQ(scheme()->HasSpecialBBmark(), 0);
    EXPECT_FALSE(ReportScan({{{}, {}, BlockRun(1, 256), {7}}}));
    EXPECT_EQ(Translate(1)[2], 0x101u);
    const Bytes image(2176, 0xA5);
    const Bytes pushed = Page(0, 0, 2);
    EXPECT_EQ(pushed[8], 0x01);
    EXPECT_EQ(pushed, BootPage(image, Record(2)));
    EXPECT_EQ(Page(0, 0, 0), BootPage(image, Record(0)));
    EXPECT_EQ(PageFor(0, 0, 0).mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    // Socket index 3's bad block 7 moves logical blocks 7 to 32.
    const Bytes moved = Page(0, 0, 3);
    EXPECT_EQ(moved, BootPage(image, Record(3)));
    EXPECT_NE(Bytes(moved.begin() + 8, moved.begin() + 40), Bytes(pushed.begin() + 8, pushed.begin() + 40));
    EXPECT_NE(Bytes(moved.begin() + 2048, moved.begin() + 2051), Bytes(pushed.begin() + 2048, pushed.begin() + 2051));
    EXPECT_EQ(Bytes(moved.begin() + 2052, moved.begin() + 2080), Bytes(pushed.begin() + 2052, pushed.begin() + 2080));

    // Only page 0 of logical block 0 is rebuilt.
    EXPECT_EQ(Page(0, 1, 2), image);
    EXPECT_EQ(Page(1, 0, 2), image);
    EXPECT_EQ(PageFor(1, 0, 2).mode, BadBlockMgr::DATA_MODE_COMMON);
}

// On a device of 20 blocks the record stops at the map's end; on a 16-bit
// bus the main area is copied once (the spare bytes are the codes and 0xFF);
// a main area below the eight chunks is refused.
TEST_F(EccBl, TheRecordAndThePageStayInsideTheirBounds)
{
    SchemeGeometry small;
    small.dev_blocks = small.img_blocks = 20;
    small.blk_bad_max = 2;
    host().SetSectorCount(20);
    SetTable({{0, 19, 15}});
    ASSERT_NE(Build(261, small), nullptr);
    EXPECT_FALSE(ReportScan({{{4}, {}, {}, {}}}));
    const Bytes page = Page(0, 0, 0);
    EXPECT_EQ(Record(0).size(), 19u);
    EXPECT_EQ(page, BootPage(Bytes(2176, 0xA5), Record(0)));
    EXPECT_EQ(Bytes(page.begin() + 8 + 19, page.begin() + 40), Bytes(13, 0xFF));
    Destroy();

    host().SetSectorCount(2048);
    SetTable({{0, 99, 90}});
    ASSERT_NE(Build(261, Geometry(16, 1024, 64)), nullptr);
    EXPECT_FALSE(ReportScan({}));
    EXPECT_EQ(Page(0, 0, 1), BootPage(Bytes(2176, 0xA5), Record(1)));
    Destroy();

    const auto e = Raised([&] { Build(261, Geometry(8, 512, 16)); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Page Size is not supported");
}

// Every QMP mark list of these schemes, offered or not, refuses an offset on
// or past its end code: entry 127 of the 128 of a spare byte each, 63 of
// the 64 of "MPF IECC".
TEST_F(EccBl, MarkListsRefuseAnOffsetOnTheirEndCode)
{
    for (const auto& [id, offset] : {std::pair{261u, 127u}, {259u, 127u}, {243u, 127u}, {257u, 63u}}) {
        SCOPED_TRACE(id);
        SetTable({{0, 99, 90}});
        host().SetFeature("Special BB Mark Valid", 1);
        host().SetFeature("Bad Block Marker Offset", offset);
        const auto e = Raised([&] { Build(id); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_NE(e->message.find("Bad Block Marker Offset"), std::string::npos) << e->message;
        Destroy();
        host().SetFeature("Bad Block Marker Offset", offset - 1);
        EXPECT_NE(Build(id), nullptr);
        Destroy();
    }
}

// Four sockets of 32 blocks, partition 1 = 0-13 with 10 of data (logical
// block 0's), 2 = 14-27 with 10; bad blocks in partition 1. The first
// chunk's code lies on spare byte 0, the usual mark: the engine's check of
// the marks in the programmed data is off.
TEST(EccBlJobCommand, BlockZerosFirstPageCarriesEachSocketsRecord)
{
    TempDir dir;
    const Bytes image = CommandJobImage(32);
    const CommandDumps d = RunCommand(dir, 261, QmpFeatures({{0, 13, 10}, {14, 27, 10}}, false), image,
                                      {"--blocks", "32", "--feature", "Check BB Marker In DataFile=0", "--bad", "2:1",
                                       "--bad", "3:5,6", "--bad", "1:20"});
    ASSERT_EQ(d.outcome.status, 0) << d.outcome.out << d.outcome.err;
    const std::array<std::set<uint32_t>, 5> bad = {{{}, {20}, {1}, {5, 6}, {}}};
    for (int socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const auto& dump = d.dump[size_t(socket)];
        const auto& b = bad[size_t(socket)];
        // Logical 1-13 and 14-27 each skip bad blocks from their start; 28
        // and up have no block.
        std::vector<uint32_t> physical(32, 0xFF);
        for (const std::array<uint32_t, 2> run : {std::array<uint32_t, 2>{0, 14}, {14, 28}}) {
            uint32_t at = run[0];
            for (uint32_t l = run[0]; l < run[1]; ++l, ++at) {
                while (b.count(at))
                    ++at;
                if (l >= 1)
                    physical[l - 1] = at;
                if (l < run[0] + 10 && l > 0) {
                    EXPECT_TRUE(DumpBlockIs(dump, at, image, l)) << "logical block " << l;
                }
            }
        }
        EXPECT_EQ(DumpPage(dump, 0, 0), BootPage(ImagePageOf(image, 0, 0), physical));
        for (uint32_t page = 1; page < kCommandPages; ++page)
            ASSERT_EQ(DumpPage(dump, 0, page), ImagePageOf(image, 0, page)) << page;
    }
}
