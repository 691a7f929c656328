// The reserved-area schemes with a map or table page through the job
// command, as its users run them: four sockets of 2,048 blocks on the
// accelerated FPGA, factory bad blocks in the user area, on a replacement
// candidate, on a map or table block, and socket 1 rejected for its bad
// blocks; what the command prints and each socket's dump of the blocks that
// hold the map pages and the replacements.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ReservedAreaPages.h"
#include "support/ProgsimProcess.h"
#include "support/TempDir.h"

namespace {

using namespace reserved_pages;

// Every block index passed to ImageBlock() must stay below this count. Image blocks past it carry
// no data, so replacements of high blocks such as 1976 are expected to read as erased.
constexpr uint32_t kImageBlocks = 16;

// Per block of the dump: its 64 pages.
using Blocks = std::map<uint32_t, std::vector<Bytes>>;

// `args` tells the command which blocks are bad and `bad` tells the test which to skip. The two
// are written separately and must name the same blocks, or the comparison covers a bad block or
// misses a good one.
struct CommandCase {
    uint32_t id;
    std::vector<std::string> args;           // bad blocks and features
    // Indexed directly by socket 1 to 4, so entry 0 stays empty.
    std::array<std::set<uint32_t>, 5> bad;   // by socket number
    // Both ends are inclusive. A block that `expected` returns outside this range is never
    // compared.
    uint32_t first, last;                    // the dumped blocks
    std::vector<std::string> lines;          // socket 1's rejection
    // Not called for socket 1. A dumped block missing from the returned map is expected to be
    // erased, so leaving one out is itself a check.
    std::function<Blocks(int socket)> expected;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.id; }

const Bytes& Image()
{
    static const Bytes image = [] {
        Bytes all = CommandJobImage(kImageBlocks);
        // ImageBlock() slices without bounds checks, so the image must be exactly 16 whole blocks
        // long.
        all.resize(size_t(kImageBlocks) * kCommandBlock);
        return all;
    }();
    return image;
}

std::vector<Bytes> ImageBlock(uint32_t l)
{
    std::vector<Bytes> pages;
    for (uint32_t p = 0; p < kCommandPages; ++p) {
        // The cast comes before the multiplication so that the byte offset is computed in size_t.
        // Page 3 of block 7 starts at (7 * kCommandPages + 3) * kCommandPage.
        const size_t at = (size_t(l) * kCommandPages + p) * kCommandPage;
        pages.emplace_back(Image().begin() + static_cast<std::ptrdiff_t>(at),
                           Image().begin() + static_cast<std::ptrdiff_t>(at + kCommandPage));
    }
    return pages;
}

// A block whose page 0 is `first` and whose other pages are `rest`.
std::vector<Bytes> Generated(const Bytes& first, const Bytes& rest)
{
    std::vector<Bytes> pages(kCommandPages, rest);
    pages[0] = first;
    return pages;
}

std::vector<Bytes> Erased() { return std::vector<Bytes>(kCommandPages, Bytes(kCommandPage, 0xFF)); }

std::vector<CommandCase> Cases()
{
    std::vector<CommandCase> cases;
    // Logical v on physical v + 1; block 0 the map and the bank pages.
    cases.push_back({277,
                     {"--bad", "3:5,2047", "--bad", "2:3,1990", "--bad", "1:0", "--feature",
                      "Check BB Marker In DataFile=0"},
                     {{{}, {0}, {3, 1990}, {5, 2047}, {}}},
                     0,
                     kImageBlocks - 1,
                     {"0 block is bad block on DUT1 \n"},
                     [](int socket) {
                         // Replacements are taken from 2047 downwards. On socket 3 that block is
                         // itself bad, so block 5 goes to 2046 and 2047 gets the empty pair {0,
                         // 0}; both count, which leaves 2045 as the next candidate. On socket 2
                         // block 3 takes 2047, and the reserve block 1990 has an empty pair but is
                         // not counted.
                         const Pairs slots = socket == 3 ? Pairs{{5, 2046}, {0, 0}}
                                             : socket == 2 ? Pairs{{3, 2047}, {0, 0}}
                                                           : Pairs{};
                         const uint32_t count = socket == 3 ? 2 : socket == 2 ? 1 : 0;
                         const uint32_t next = socket == 3 ? 2045 : socket == 2 ? 2046 : 2047;
                         Blocks b;
                         b[0] = Generated(Lge14Page(MapBytes(0x8192A5A6, count, next, slots, false)), Lge14Page());
                         // Starts at 2, so block 1 falls to the erased default and the data of
                         // logical block 0 is expected nowhere. Bad blocks get entries here too,
                         // such as block 5 on socket 3, but the comparison skips them. The
                         // replacements lie outside this dump and show only through the map page.
                         for (uint32_t p = 2; p < kImageBlocks; ++p)
                             b[p] = ImageBlock(p - 1);
                         return b;
                     }});
    // Map blocks 1976 (1977 where 1976 is bad) and 1983.
    cases.push_back({275,
                     {"--bad", "3:1976", "--bad", "2:7,2047", "--bad", "1:0"},
                     {{{}, {0}, {7, 2047}, {1976}, {}}},
                     1960,
                     2047,
                     {"Block 0 is bad on Skt1", "0 block is bad block on DUT1 \n"},
                     [](int socket) {
                         // Socket 3's bad map block 1976 is paired with 2047 and moves the next
                         // candidate to 2046, yet the count stays 0. Socket 2 counts both block 7
                         // and the bad candidate 2047.
                         const Bytes map = socket == 3   ? MapBytes(0x8192A5A7, 0, 2046, {{1976, 2047}}, true)
                                           : socket == 2 ? MapBytes(0x8192A5A7, 2, 2045, {{7, 2046}, {0, 0}}, true)
                                                         : MapBytes(0x8192A5A7, 0, 2047, {}, true);
                         // The pages after the map are generated from empty main data rather than
                         // left erased, unlike those of the next case.
                         const auto block = Generated(MainSparePage(map, SectorBchGf14T4),
                                                      MainSparePage({}, SectorBchGf14T4));
                         Blocks b;
                         b[socket == 3 ? 1977 : 1976] = block;
                         b[1983] = block;
                         if (socket == 2)
                             b[2046] = ImageBlock(7);
                         return b;
                     }});
    // Map blocks 1952 (1953 where 1952 is bad) and 1983; socket 1's map
    // area is crowded.
    std::vector<std::string> bcm_args = {"--bad", "3:1952", "--bad", "2:7,1960,2047", "--bad", "1:"};
    std::set<uint32_t> crowded;
    // Marks 31 blocks bad, leaving only 1952 good between 1952 and 1983, while the other sockets
    // hold two copies of the map there. One loop fills both the argument and the set so that they
    // cannot differ; it appends to the last argument, which must remain the "1:" one.
    for (uint32_t b = 1953; b <= 1983; ++b) {
        bcm_args.back() += (b == 1953 ? "" : ",") + std::to_string(b);
        crowded.insert(b);
    }
    cases.push_back({193,
                     bcm_args,
                     {{{}, crowded, {7, 1960, 2047}, {1952}, {}}},
                     1940,
                     2047,
                     {"Not enough blocks for bad block table area 1952 on DUT1 \n"},
                     [](int socket) {
                         // Here the bad map block 1952 is counted but gets the empty pair {0, 0}
                         // instead of a replacement, and so does block 1960 on socket 2, which has
                         // three pairs but a count of 2.
                         const Bytes map = socket == 3   ? MapBytes(0x8192A5A7, 1, 2046, {{0, 0}}, true)
                                           : socket == 2 ? MapBytes(0x8192A5A7, 2, 2045, {{7, 2046}, {0, 0}, {0, 0}}, true)
                                                         : MapBytes(0x8192A5A7, 0, 2047, {}, true);
                         const Bytes page = MainSparePage(map, SectorBchGf13T4);
                         Blocks b;
                         b[socket == 3 ? 1953 : 1952] = Generated(page, Bytes(kCommandPage, 0xFF));
                         b[1983] = Generated(page, Bytes(kCommandPage, 0xFF));
                         if (socket == 2)
                             b[2046] = ImageBlock(7);
                         return b;
                     }});
    // Table blocks 2046 (left out: bad on socket 2) and 2047.
    cases.push_back({218,
                     {"--bad", "3:10,2045", "--bad", "2:2046", "--bad", "1:2046,2047"},
                     {{{}, {2046, 2047}, {2046}, {10, 2045}, {}}},
                     1940,
                     2047,
                     {"Not enough blocks for bad block table area 2046 on DUT1 \n"},
                     [](int socket) {
                         Blocks b;
                         // With 2046 and 2047 set aside for tables, candidates start at 2045. That
                         // one is bad on socket 3, so block 10 goes to 2044 and 2045 is listed
                         // with 0. Socket 2's bad 2046 does not appear in its table.
                         b[2047] = Generated(socket == 3 ? HyundaiTable(2, {{10, 2044}, {2045, 0}}) : HyundaiTable(0, {}),
                                             Bytes(kCommandPage, 0xFF));
                         if (socket == 3)
                             b[2044] = ImageBlock(10);
                         return b;
                     }});
    return cases;
}

class MapPageJobCommand : public ::testing::TestWithParam<CommandCase> {};

} // namespace

TEST_P(MapPageJobCommand, DumpsHoldTheMapPagesAndReplacementsAndSocketOneIsRejected)
{
    const CommandCase& c = GetParam();
    TempDir dir;
    WriteFileBytes(dir / "image.bin", Image());
    std::vector<std::string> args = {"--scheme", std::to_string(c.id), "--fpga", "accelerated", "--ops",
                                     "erase,blank,program,verify", "--image", dir / "image.bin", "--dump", dir / "dump",
                                     "--dump-blocks", std::to_string(c.first) + "-" + std::to_string(c.last)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgsimOutcome o = RunProgsim(args);
    // Status 1 is expected although sockets 2 to 4 pass, because socket 1 is rejected.
    ASSERT_EQ(o.status, 1) << o.out << o.err;
    for (const std::string& line : c.lines) {
        // The search string adds its own newline, so one trailing newline is dropped first. The
        // newlines on both sides make the match cover a whole log line.
        const std::string shown = line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
        EXPECT_NE(o.out.find("\nlog: " + shown + "\n"), std::string::npos) << line << "\n" << o.out;
    }
    EXPECT_NE(o.out.find("\n  power-up   socket 1: rejected for its bad blocks (see the event log)\n"),
              std::string::npos)
        << o.out;
    for (const char* op : {"program       -           pass        pass        pass\n",
                           "verify        -           pass        pass        pass\n"})
        EXPECT_NE(o.out.find(std::string("\n") + op), std::string::npos) << op << o.out;

    for (int socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const Bytes dump = ReadFileBytes(dir / ("dump/socket-" + std::to_string(socket) + ".bin"));
        // Guards the comparison below, which reads the dump without checking its length.
        ASSERT_EQ(dump.size(), size_t(c.last - c.first + 1) * kCommandBlock);
        // The empty map makes every good block of the rejected socket expected as erased, so any
        // write to it fails the test.
        const Blocks expected = socket == 1 ? Blocks{} : c.expected(socket);
        for (uint32_t b = c.first; b <= c.last; ++b) {
            if (c.bad[size_t(socket)].count(b))
                continue;
            const auto it = expected.find(b);
            const std::vector<Bytes> pages = it != expected.end() ? it->second : Erased();
            for (uint32_t p = 0; p < kCommandPages; ++p) {
                // The dump begins at `first`, not at block 0: with a range from 1960, block 1976
                // starts 16 blocks into the file.
                const size_t at = (size_t(b - c.first) * kCommandPages + p) * kCommandPage;
                ASSERT_TRUE(std::equal(pages[p].begin(), pages[p].end(), dump.begin() + static_cast<std::ptrdiff_t>(at)))
                    << "block " << b << " page " << p;
            }
        }
    }
}

// The id becomes the test name, as in "Id277", so each case needs a different one.
INSTANTIATE_TEST_SUITE_P(Schemes, MapPageJobCommand, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return "Id" + std::to_string(info.param.id); });
