// "Skip MPF BTSS" (237): the table and status pages byte for byte, the four
// pages of logical block 0, the job list, what it refuses, and a job through
// the job command on four sockets.
#include <gtest/gtest.h>

#include <algorithm>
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

// Spaces go first, so expected bytes can be written in groups such as "badd b10c". The digits are
// then taken in pairs, and a digit left over at the end is ignored.
Bytes FromHex(std::string hex)
{
    hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
    Bytes b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        b.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return b;
}

// Sector k is main bytes 512k to 512k + 511, and its group starts at 2052 + 14k: 2052, 2066, 2080
// and 2094. The code function writes 13 bytes, so the 14th keeps the page's 0xFF. The call has to
// come after the last change to the main area, or the codes no longer match the data.
void CheckGroups(Bytes& page)
{
    for (uint32_t k = 0; k < 4; ++k)
        BttsSectorBch(page.data() + 512 * k, page.data() + 2048 + 4 + 14 * k);
}

// The pages from the format (the codes are checked against their vectors
// in customer_codes_test).
Bytes TablePage(const std::vector<uint32_t>& bad)
{
    // 2,048 main and 128 spare bytes, filled as erased first, so whatever is not written below is
    // expected to read 0xFF.
    Bytes page(2176, 0xFF);
    const uint8_t head[4] = {0xBA, 0xDD, 0xB1, 0x0C};
    std::copy_n(head, 4, page.begin());
    size_t at = 4;
    // Moves "at" along with each value. After the list it is therefore the number of bytes the CRC
    // covers: 6 for an empty list, 10 for two blocks.
    auto be16 = [&](uint32_t v) {
        page[at++] = uint8_t(v >> 8);
        page[at++] = uint8_t(v);
    };
    be16(uint32_t(bad.size()));
    for (uint32_t b : bad)
        be16(b & 0xFFFF);
    // The CRC is stored low byte first, unlike the count and the list: 0xF734 becomes 34 F7. It
    // must be in place before CheckGroups, as it lies in a sector the codes cover.
    const uint16_t crc = Crc16Btts(page.data(), at);
    page[at] = uint8_t(crc);
    page[at + 1] = uint8_t(crc >> 8);
    CheckGroups(page);
    return page;
}

// n is the socket's number of bad blocks, stored high byte first in bytes 4 and 5; the blocks
// themselves are not named on this page.
Bytes StatusPage(uint32_t n)
{
    Bytes page(2176, 0xFF);
    const uint8_t head[16] = {'S', 'T', 'A', 'T', uint8_t(n >> 8), uint8_t(n), 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    std::copy_n(head, 16, page.begin());
    // These four bytes lie inside the 2,020 bytes of the CRC, so they have to be cleared before it
    // is taken.
    std::fill_n(page.begin() + 1266, 4, 0x00);
    const uint16_t crc = Crc16Btts(page.data(), 2020);
    page[2020] = uint8_t(crc);
    page[2021] = uint8_t(crc >> 8);
    CheckGroups(page);
    return page;
}

class Btss : public PartitionSchemeTest {
protected:
    void SetUp() override
    {
        PartitionSchemeTest::SetUp();
        // Eight whole pages with their spare areas, 17,408 bytes. The refusal test shows that
        // eight pages of 2,112 bytes are too few.
        host().SetWorkSpaceSize(8 * 2176);
    }
    // Sets the Attribute of all 16 partitions, used or not, because the scheme refuses a table in
    // which even an unused partition's Attribute is missing.
    void SetBtssTable(const std::vector<PartitionBounds>& used)
    {
        SetTable(used);
        for (uint32_t n = 1; n <= 16; ++n)
            host().SetFeature(Name("QMP", n, "Attribute"), 0);
    }
    // 0xA5 stands for the image's data: a page the scheme leaves alone comes back filled with it,
    // one it supplies does not.
    Bytes Page(unsigned long blk, unsigned long page, int s) { return PageFor(blk, page, s, 0xA5).bytes; }
};

} // namespace

// A socket without bad blocks: BA DD B1 0C 00 00 34 F7, then 0xFF up to the
// spare area, the check groups of the sectors at main + 4 + 14k with their
// 14th byte 0xFF; the status page "STAT", 0, 00 01, 00 01, B8 1F at 2,020.
// With bad blocks the list big-endian. Pages 0-2 the table page, page 3 the
// status page, page 4 on the image's; every socket gets its own pages.
TEST_F(Btss, WritesTheTableAndStatusPagesIntoLogicalBlock0)
{
    SetBtssTable({{0, 99, 90}, {100, 199, 50}});
    // One socket is switched off before the build, yet the loop below expects the right pages for
    // all four.
    host().SetSocketActive(1, false);
    ASSERT_NE(Build(237), nullptr);
    EXPECT_FALSE(ReportScan({{{}, {5, 300}, {}, {7}}}));
    const Bytes empty = Page(0, 0, 0);
    EXPECT_EQ(Bytes(empty.begin(), empty.begin() + 8), FromHex("badd b10c 0000 34f7"));
    EXPECT_EQ(Bytes(empty.begin() + 8, empty.begin() + 2048), Bytes(2040, 0xFF));
    EXPECT_EQ(Bytes(empty.begin() + 2052, empty.begin() + 2065), FromHex("901c3a0d2d4915 0f806d90328c"));
    // Sectors 1 to 3 hold nothing but 0xFF, so they share one code. For k = 1 it fills bytes 2066
    // to 2078, and byte 2079 stays 0xFF.
    for (uint32_t k = 1; k < 4; ++k) {
        EXPECT_EQ(Bytes(empty.begin() + 2052 + 14 * k, empty.begin() + 2065 + 14 * k),
                  FromHex("10aed1f6126c653d68861adb4a"));
        EXPECT_EQ(empty[2065 + 14 * k], 0xFF);
    }
    // The literal bytes above tie the helper to fixed values; this comparison then covers the rest
    // of the page.
    EXPECT_EQ(empty, TablePage({}));
    const Bytes status = Page(0, 3, 0);
    EXPECT_EQ(Bytes(status.begin(), status.begin() + 10), FromHex("53544154 0000 0001 0001"));
    EXPECT_EQ(status[2020], 0xB8);
    EXPECT_EQ(status[2021], 0x1F);
    EXPECT_EQ(status, StatusPage(0));

    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const std::vector<uint32_t> bad = s == 1 ? std::vector<uint32_t>{5, 300} : s == 3 ? std::vector<uint32_t>{7}
                                                                                           : std::vector<uint32_t>{};
        for (uint32_t page : {0u, 1u, 2u})
            EXPECT_EQ(Page(0, page, s), TablePage(bad));
        EXPECT_EQ(Page(0, 3, s), StatusPage(uint32_t(bad.size())));
        EXPECT_EQ(PageFor(0, 3, s).mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    }
    // Count 2, then blocks 5 and 300, which is 0x012C.
    const Bytes two = Page(0, 0, 1);
    EXPECT_EQ(Bytes(two.begin() + 4, two.begin() + 10), FromHex("0002 0005 012c"));
    EXPECT_EQ(Page(0, 4, 0), Bytes(2176, 0xA5));
    EXPECT_EQ(Page(1, 0, 0), Bytes(2176, 0xA5));
}

// Only block 0 and each partition's data are in the job; logical block 0 in
// no partition stays on block 0; the partition maps skip each socket's bad
// blocks ("on DUT").
TEST_F(Btss, SelectsBlock0AndThePartitionsDataAndMapsAroundBadBlocks)
{
    SetBtssTable({{10, 99, 80}, {100, 199, 50}});
    ASSERT_NE(Build(237), nullptr);
    // Partition 1 has data in 10 to 89 and partition 2 in 100 to 149. What remains is deselected,
    // except block 0, which has to be programmed with the table pages.
    EXPECT_EQ(Deselected(), Concat({Range(1, 9), Range(90, 99), Range(150, 2047)}));
    // Block 10 is bad on the first socket, so its logical block 10 moves to 11, while logical
    // block 0 is not shifted.
    EXPECT_FALSE(ReportScan({{{10}, {}, {}, {}}}));
    EXPECT_EQ(Translate(0), (std::array<unsigned long, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Translate(10)[0], 11u);
    EXPECT_EQ(scheme()->HasSpecialBBmark(), 0);
    Destroy();
    // Ten blocks for nine of data leave one in reserve. Two bad blocks on socket index 2 leave
    // eight, so that socket is rejected: mask 0x4 is bit 2. The scan still returns false, and the
    // job goes on for the others.
    SetBtssTable({{0, 9, 9}});
    ASSERT_NE(Build(237), nullptr);
    EXPECT_FALSE(ReportScan({{{}, {}, {3, 4}, {}}}));
    EXPECT_EQ(RejectionMasks(host()), (std::vector<uint8_t>{0x4}));
    EXPECT_FALSE(LinesWith(host().EventLog(), "Not enough blocks in partition 0 on DUT2 \n").empty());
}

TEST_F(Btss, RefusesWhatItCannotServe)
{
    struct Case {
        const char* name;
        std::vector<PartitionBounds> table;
        SchemeGeometry g;
        uint32_t work_space;
        const char* removed; // a feature left out
        uint32_t code;
        std::string message;
    };
    SchemeGeometry long_list;
    // 1,021 entries need 4 + 2 + 2,042 + 2 = 2,050 bytes with head, count and CRC, two more than
    // the main area has.
    long_list.blk_bad_max = 1021;
    const Case cases[] = {
        {"Start past the device", {{2049, 2047, 1}}, {}, 8 * 2176, nullptr, 553, "Partition Start Address is invalid value."},
        {"Start + Length past the device", {{2000, 2047, 49}}, {}, 8 * 2176, nullptr, 553,
         "Partition Length is invalid value."},
        {"an unused partition's feature missing", {{0, 99, 90}}, {}, 8 * 2176, "QMP Partition 9 Attribute", 553,
         "Missing parameter: QMP Partition 9 Attribute"},
        {"eight pages of 2,112 bytes", {{0, 99, 90}}, {}, 8 * 2112, nullptr, 545,
         "Work Space not large enough, check Database !!!"},
        {"a 512-byte main area", {{0, 99, 90}}, Geometry(8, 512, 16), 8 * 2176, nullptr, 553,
         "Pages of 512 main and 16 spare bytes cannot hold the table pages"},
        {"a 32-byte spare area", {{0, 99, 90}}, Geometry(8, 2048, 32), 8 * 2176, nullptr, 553,
         "Pages of 2048 main and 32 spare bytes cannot hold the table pages"},
        {"a list longer than the main area", {{0, 99, 90}}, long_list, 8 * 2176, nullptr, 553,
         "A table of 1021 bad blocks does not fit a main area of 2048 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetBtssTable(c.table);
        // Has to follow SetBtssTable, which would set the feature again.
        if (c.removed)
            host().RemoveFeature(c.removed);
        host().SetWorkSpaceSize(c.work_space);
        const auto e = Raised([&] { Build(237, c.g); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, c.code);
        EXPECT_EQ(e->message, c.message);
        // The failed build is cleared away before the next case builds on the same host.
        Destroy();
    }
}

// Four sockets of 32 blocks: partition 1 = 0-13 with 10 of data, 2 = 14-27
// with 10; bad blocks inside partition 1 (which holds logical block 0).
TEST(BtssJobCommand, BlockZeroCarriesEachSocketsPagesAndThePartitionsTheImage)
{
    TempDir dir;
    const Bytes image = CommandJobImage(32);
    const CommandDumps d = RunCommand(dir, 237, QmpFeatures({{0, 13, 10}, {14, 27, 10}}, true), image,
                                      {"--blocks", "32", "--bad", "2:3", "--bad", "3:1,2", "--bad", "4:20"});
    ASSERT_EQ(d.outcome.status, 0) << d.outcome.out << d.outcome.err;
    // Indexed by socket number, so entry 0 is unused. It must match the --bad options above; the
    // sets also give the list in ascending order.
    const std::array<std::set<uint32_t>, 5> bad = {{{}, {}, {3}, {1, 2}, {20}}};
    for (int socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const auto& dump = d.dump[size_t(socket)];
        const auto& b = bad[size_t(socket)];
        const std::vector<uint32_t> listed(b.begin(), b.end());
        for (uint32_t page : {0u, 1u, 2u})
            EXPECT_EQ(DumpPage(dump, 0, page), TablePage(listed)) << page;
        EXPECT_EQ(DumpPage(dump, 0, 3), StatusPage(uint32_t(listed.size())));
        for (uint32_t page = 4; page < kCommandPages; ++page)
            ASSERT_EQ(DumpPage(dump, 0, page), ImagePageOf(image, 0, page)) << page;
        // First and one-past-last logical block of each partition's data. Block 0 is compared page
        // by page above, so the first run starts at 1, which holds because block 0 is good on all
        // four sockets.
        for (const std::array<uint32_t, 2> run : {std::array<uint32_t, 2>{1, 10}, {14, 24}}) {
            uint32_t at = run[0];
            for (uint32_t l = run[0]; l < run[1]; ++l, ++at) {
                // "at" is the physical block and steps over bad ones: on socket 3, with 1 and 2
                // bad, logical block 1 lies on 3 and 9 on 11. It starts afresh for each partition,
                // so a shift does not carry over.
                while (b.count(at))
                    ++at;
                EXPECT_TRUE(DumpBlockIs(dump, at, image, l)) << "logical block " << l << " on " << at;
            }
        }
    }
}
