// The table schemes of the partition line through the job command, as their
// users run them: four sockets of 32 blocks (4 bad blocks allowed), each
// with factory bad blocks where the scheme cares, every page of every
// block of each device dump held against the layout and the generated
// pages; for ICERA a second job over the same devices that reads the
// bitmaps back, and one whose corrupted bitmap makes it fall back to the
// mark scan.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/CommandJobImage.h"
#include "support/PartitionBbtPages.h"
#include "support/ProgsimProcess.h"
#include "support/TempDir.h"

namespace {

using bbt_pages::Bytes;
using BadByIndex = std::array<std::set<uint32_t>, 4>;

constexpr uint32_t kBlocks = 32;

// What one socket's device must hold, page by page: erased, a factory bad
// block (pages 0 and 1 zeros), an image block or a generated page.
class ExpectedDevice {
public:
    explicit ExpectedDevice(const std::set<uint32_t>& bad)
        : m_pages(size_t(kBlocks) * kCommandPages, Bytes(kCommandPage, 0xFF))
    {
        for (uint32_t b : bad)
            for (uint32_t p = 0; p < 2; ++p)
                Page(b, p).assign(kCommandPage, 0x00);
    }
    Bytes& Page(uint32_t block, uint32_t page) { return m_pages[size_t(block) * kCommandPages + page]; }
    void ImageBlock(uint32_t block, const Bytes& image, uint32_t image_block, uint32_t from_page = 0)
    {
        for (uint32_t p = from_page; p < kCommandPages; ++p)
            Page(block, p) = CommandPage(image, image_block, p);
    }
    // Every page of `dump`; the first difference named.
    void Expect(const Bytes& dump)
    {
        ASSERT_EQ(dump.size(), size_t(kBlocks) * kCommandBlock);
        for (uint32_t b = 0; b < kBlocks; ++b)
            for (uint32_t p = 0; p < kCommandPages; ++p)
                ASSERT_EQ(CommandPage(dump, b, p), Page(b, p)) << "block " << b << " page " << p;
    }

private:
    std::vector<Bytes> m_pages;
};

// The `logical` block's skip position from `start` over a socket's bad blocks.
uint32_t Skip(uint32_t logical, uint32_t start, const std::set<uint32_t>& bad)
{
    uint32_t phys = logical;
    for (uint32_t b : bad)
        if (start <= b && b <= phys)
            ++phys;
    return phys;
}

std::vector<std::string> LogLinesWith(const std::string& out, const std::string& part)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("log: ", 0) == 0 && line.find(part) != std::string::npos)
            lines.push_back(line);
    return lines;
}

void WriteFeatures(const std::string& path, const std::vector<std::pair<std::string, uint32_t>>& features)
{
    std::ostringstream f;
    for (const auto& [name, value] : features)
        f << name << "=" << value << "\n";
    const std::string text = f.str();
    WriteFileBytes(path, Bytes(text.begin(), text.end()));
}

std::vector<std::pair<std::string, uint32_t>> SmpTable(const std::vector<std::array<uint32_t, 3>>& parts)
{
    std::vector<std::pair<std::string, uint32_t>> features;
    for (uint32_t n = 1; n <= 16; ++n) {
        const std::array<uint32_t, 3> v = n <= parts.size() ? parts[n - 1] : std::array<uint32_t, 3>{~0u, ~0u, ~0u};
        const std::string p = "SMP Partition " + std::to_string(n) + " ";
        features.push_back({p + "Start", v[0]});
        features.push_back({p + "End", v[1]});
        features.push_back({p + "Length", v[2]});
    }
    return features;
}

// A first job: the image written, the devices dumped to dir/dump.
ProgsimOutcome FirstJob(const TempDir& dir, uint32_t id, const BadByIndex& bad, const Bytes& image,
                        const std::vector<std::pair<std::string, uint32_t>>& features)
{
    WriteFileBytes(dir / "image.bin", image);
    WriteFeatures(dir / "features.txt", features);
    std::vector<std::string> args = {"--blocks",   std::to_string(kBlocks), "--scheme", std::to_string(id),
                                     "--features", dir / "features.txt",    "--image",  dir / "image.bin",
                                     "--dump",     dir / "dump"};
    const auto bad_args = BadBlockArguments(bad);
    args.insert(args.end(), bad_args.begin(), bad_args.end());
    return RunProgsim(args);
}

Bytes Dump(const TempDir& dir, int socket_index, const std::string& folder = "dump")
{
    return ReadFileBytes(dir / (folder + "/socket-" + std::to_string(4 - socket_index) + ".bin"));
}

class IceraJobCommand : public ::testing::TestWithParam<uint32_t> {};

} // namespace

// Header copies 0-3 ("Max BB" 2), two boot copies of two blocks from 4,
// the file system at 10: partition 1 10-15 (its budget the 2 blocks up to
// partition 2), partition 2 18-23. Bad blocks: socket 4 a header copy and
// a boot block, socket 3 two boot blocks, socket 2 one block in each
// partition (partition 2's start), socket 1 two header copies and two
// blocks of partition 2.
TEST_P(IceraJobCommand, WritesTheHeaderCopiesAndReadsTheirBitmapsBack)
{
    const uint32_t id = GetParam();
    const bool bch4 = id == 240;
    TempDir dir;
    const Bytes image = CommandJobImage(kBlocks);
    const BadByIndex bad = {{{2, 5}, {4, 6}, {11, 18}, {1, 3, 20, 21}}};
    const std::vector<std::pair<std::string, uint32_t>> features = {
        {"ICERA: Max BB in Header Area", 2},
        {"ICERA: Boot Code Blocks", 2},
        {"ICERA: Boot Code Copies", 2},
        {"ICERA: Filesystem Start Block", 10},
        {"ICERA: Filesystem 1st Partition Blocks", 6},
        {"ICERA: Filesystem 2nd Partition Start Block", 18},
        {"ICERA: Filesystem 2nd Partition Blocks", 6},
    };
    const ProgsimOutcome first = FirstJob(dir, id, bad, image, features);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("Job passed on sockets 1, 2, 3, 4."), std::string::npos);
    const auto lists = LogLinesWith(first.out, " bad blocks= ");
    EXPECT_EQ(lists, (std::vector<std::string>{"log: Skt4 bad blocks= < 2> 2, 5,", "log: Skt3 bad blocks= < 2> 4, 6,",
                                               "log: Skt2 bad blocks= < 2> 11, 18,",
                                               "log: Skt1 bad blocks= < 4> 1, 3, 20, 21,"}));

    const bbt_pages::IceraLayout layout{2048, bch4, false};
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket index " + std::to_string(s));
        const auto& b = bad[size_t(s)];
        ExpectedDevice dev(b);
        const std::vector<uint32_t> listed(b.begin(), b.end());
        for (uint32_t copy = 0; copy < 4; ++copy) {
            if (b.count(copy))
                continue; // left unwritten
            bbt_pages::IceraHeader h{kBlocks, copy, {}, Skip(4 + 4 * 2 - 1, 4, b)};
            for (uint32_t c = 0; c < 4; ++c)
                h.starts[c] = Skip(4 + 2 * c, 4, b);
            dev.Page(copy, 0) = bbt_pages::IceraHeaderPage(CommandPage(image, copy, 0), h, layout);
            dev.Page(copy, 1) = bbt_pages::IceraBitmapPage(kCommandPage, listed, layout);
            dev.ImageBlock(copy, image, copy, 2);
        }
        for (const auto& [first_logical, count] : {std::pair{4u, 4u}, {10u, 6u}, {18u, 6u}})
            for (uint32_t l = first_logical; l < first_logical + count; ++l)
                dev.ImageBlock(Skip(l, first_logical, b), image, l);
        dev.Expect(Dump(dir, s));
    }

    // A second job verifies the same devices with the bad blocks read from
    // the bitmaps (a bad header copy reads as zeros, a valid page that adds
    // no bad block).
    const ProgsimOutcome second =
        RunProgsim({"--blocks", std::to_string(kBlocks), "--scheme", std::to_string(id), "--features",
                    dir / "features.txt", "--feature", "bad block detection=1", "--image", dir / "image.bin",
                    "--devices", dir / "dump", "--ops", "verify"});
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_FALSE(LogLinesWith(second.out, "BBM Use BBMARK_TABLE BB mark style").empty());
    EXPECT_TRUE(LogLinesWith(second.out, "As error met").empty()) << second.out;
    EXPECT_EQ(LogLinesWith(second.out, " bad blocks= "), lists);

    // One flipped bit in socket 2's bitmap of copy 1: the read-back is
    // refused and the job falls back to the marks.
    std::filesystem::copy(dir / "dump", dir / "corrupt");
    Bytes dump = Dump(dir, 2);
    dump[kCommandBlock + kCommandPage + 100] ^= 0x10;
    WriteFileBytes(dir / "corrupt/socket-2.bin", dump);
    const ProgsimOutcome third =
        RunProgsim({"--blocks", std::to_string(kBlocks), "--scheme", std::to_string(id), "--features",
                    dir / "features.txt", "--feature", "bad block detection=2", "--image", dir / "image.bin",
                    "--devices", dir / "corrupt", "--ops", "erase,program,verify", "--dump", dir / "again"});
    ASSERT_EQ(third.status, 0) << third.out << third.err;
    EXPECT_EQ(LogLinesWith(third.out, "BB_TableAnalyzeResult ECC mismatch!").size(), 1u);
    EXPECT_EQ(LogLinesWith(third.out, "Use BBMARK_DEFAULT BB mark style As error met").size(), 1u);
    EXPECT_EQ(LogLinesWith(third.out, " bad blocks= "), lists);
    EXPECT_EQ(Dump(dir, 2, "again"), Dump(dir, 2));
}

INSTANTIATE_TEST_SUITE_P(Schemes, IceraJobCommand, ::testing::Values(152u, 240u),
                         [](const auto& info) { return "Id" + std::to_string(info.param); });

// D = 28, R = 23: data blocks 0-22 on themselves or their replacements from
// the pool, the tables (logical 23-27) on each socket's five topmost good
// blocks. Bad blocks: socket 4 a data block, socket 3 two, socket 2 a data
// block and the pool's first block, socket 1 a data block and the two top
// blocks.
TEST(MotorolaJobCommand, ReplacesBadBlocksAndWritesTheTablesOnTheTopBlocks)
{
    TempDir dir;
    const Bytes image = CommandJobImage(kBlocks);
    const BadByIndex bad = {{{5}, {3, 10}, {7, 23}, {22, 30, 31}}};
    const ProgsimOutcome o = FirstJob(dir, 174, bad, image, {});
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("Job passed on sockets 1, 2, 3, 4."), std::string::npos);

    bbt_pages::MotorolaLayout l;
    l.dev_blocks = kBlocks;
    l.bad_max = 4;
    const uint32_t R = l.Pool();
    const char* const markers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket index " + std::to_string(s));
        const auto& b = bad[size_t(s)];
        ExpectedDevice dev(b);
        // The pool's good blocks below the tables, in order.
        std::vector<uint32_t> tables, pool;
        for (uint32_t at = kBlocks; at-- > 0 && tables.size() < 5;)
            if (!b.count(at))
                tables.push_back(at);
        for (uint32_t at = R; at < kBlocks; ++at)
            if (!b.count(at) && std::find(tables.begin(), tables.end(), at) == tables.end())
                pool.push_back(at);
        std::vector<std::pair<uint32_t, uint32_t>> replaced;
        uint32_t position = 0;
        for (uint32_t block : b) {
            if (block < R)
                replaced.push_back({block, pool.at(position)});
            ++position;
        }
        for (uint32_t logical = 0; logical < R; ++logical) {
            uint32_t phys = logical;
            for (auto [from, to] : replaced)
                if (from == logical)
                    phys = to;
            dev.ImageBlock(phys, image, logical);
        }
        const std::vector<uint32_t> listed(b.begin(), b.end());
        for (uint32_t k = 0; k < 5; ++k) {
            const Bytes table = k < 3 ? bbt_pages::MotorolaBbtPage(l, 0, listed) : bbt_pages::MotorolaBbmPage(l, 0, replaced);
            dev.Page(tables[k], 0) = bbt_pages::MotorolaTablePage(l, table, true, markers[k]);
        }
        dev.Expect(Dump(dir, s));
    }
}

// Partition 1 0-15 with 12 blocks of data, partition 2 16-31 with 10; the
// table block is each socket's highest good block: pages 0 and 1 the
// signature and the socket's table, the rest image block 31. Bad blocks:
// socket 4 one in partition 1, socket 3 three in a row in partition 2,
// socket 2 the last three, socket 1 one in each partition, the top one.
TEST(L5000JobCommand, WritesTheTablePagesIntoEachSocketsLastGoodBlock)
{
    TempDir dir;
    const Bytes image = CommandJobImage(kBlocks);
    const BadByIndex bad = {{{5}, {2, 18, 19, 20}, {29, 30, 31}, {11, 31}}};
    const ProgsimOutcome o = FirstJob(dir, 117, bad, image, SmpTable({{0, 15, 12}, {16, 31, 10}}));
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("Job passed on sockets 1, 2, 3, 4."), std::string::npos);
    EXPECT_TRUE(LogLinesWith(o.out, " on SKT ").empty()) << o.out;

    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket index " + std::to_string(s));
        const auto& b = bad[size_t(s)];
        ExpectedDevice dev(b);
        for (const auto& [first_logical, count] : {std::pair{0u, 12u}, {16u, 10u}}) {
            uint32_t at = first_logical;
            for (uint32_t l = first_logical; l < first_logical + count; ++l, ++at) {
                while (b.count(at))
                    ++at;
                dev.ImageBlock(at, image, l);
            }
        }
        uint32_t table = kBlocks - 1;
        while (b.count(table))
            --table;
        dev.Page(table, 0) = bbt_pages::L5000Page(kCommandPage, true, {}, false);
        dev.Page(table, 1) = bbt_pages::L5000Page(kCommandPage, false, std::vector<uint32_t>(b.begin(), b.end()), false);
        dev.ImageBlock(table, image, kBlocks - 1, 2);
        dev.Expect(Dump(dir, s));
    }
}
