// The customer partition schemes through the job command, as its users run
// them: four sockets of 32 blocks, factory bad blocks inside partitions, at
// a partition's start and enough to fail socket 2 in partition 2; what the
// command prints, each socket's device dump and read-out. The four further
// registrations of "Qualcomm Multiple Partition style" leave everything as
// scheme 26 does but the scheme's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CustomerSchemes.h"
#include "support/CommandJobImage.h"
#include "support/ProgsimProcess.h"
#include "support/TempDir.h"

namespace {

constexpr uint32_t kBlocks = 32;
constexpr uint32_t kPages = kCommandPages;
constexpr size_t kPage = kCommandPage;

struct Bounds {
    uint32_t start, end, length;
};
// The reserves are 2, 1, 1, 1, 2 and 2 blocks, and blocks 30 and 31 are in no partition. Socket 2
// has 6 and 8 bad in partition 2, which leaves two good blocks for three of data.
const std::vector<Bounds> kSix = {{0, 5, 4}, {6, 9, 3}, {10, 13, 3}, {14, 17, 3}, {18, 23, 4}, {24, 29, 4}};
// By socket number.
const std::array<std::set<uint32_t>, 5> kBad = {{{}, {25, 31}, {6, 8}, {18}, {2}}};

// Also used for the end of a range: page 0 of block 22 is where block 21 ends.
uint8_t* PageAt(std::vector<uint8_t>& image, uint32_t block, uint32_t page)
{
    return image.data() + (size_t(block) * kPages + page) * kPage;
}

// Logical pages 1/3 and 19/0 are erased data, 26/5 all but its last byte.
std::vector<uint8_t> Image()
{
    std::vector<uint8_t> image = CommandJobImage(kBlocks);
    std::fill_n(PageAt(image, 1, 3), kPage, 0xFF);
    std::fill_n(PageAt(image, 19, 0), kPage, 0xFF);
    std::fill_n(PageAt(image, 26, 5), kPage - 1, 0xFF);
    return image;
}

std::string Features(const CustomerScheme& c)
{
    std::ostringstream f;
    // A scheme requires the features of all its partitions, so those behind the sixth are written
    // too, with all bits set to mark them as unused.
    for (uint32_t n = 1; n <= c.partitions; ++n) {
        const Bounds b = n <= kSix.size() ? kSix[n - 1] : Bounds{~0u, ~0u, ~0u};
        const std::string p = std::string(c.prefix) + " Partition " + std::to_string(n) + " ";
        f << p << "Start=" << b.start << "\n" << p << "End=" << b.end << "\n" << p << "Length=" << b.length << "\n";
    }
    f << "QMP Partition 5 validpagecnt=" << 3 * kPages + 10 << "\n";
    f << "QMP Partition 6 validpagecnt=" << 3 * kPages << "\n";
    return f.str();
}

// Entry 0 is unused in both arrays, and read[2] stays empty because socket 2 is rejected.
struct CommandRun {
    ProgsimOutcome outcome;
    std::array<std::vector<uint8_t>, 5> dump, read; // by socket number
};

// The caller must have written image.bin to the directory. The other files carry the scheme's
// number, so a second run with another scheme does not overwrite the first one's. The --bad
// options have to match kBad, from which the expected contents are worked out.
CommandRun RunScheme(const TempDir& dir, uint32_t id, const std::string& features)
{
    const std::string tag = std::to_string(id);
    WriteFileBytes(dir / ("features-" + tag), std::vector<uint8_t>(features.begin(), features.end()));
    CommandRun run;
    run.outcome = RunProgsim({"--blocks", std::to_string(kBlocks), "--scheme", tag, "--features",
                              dir / ("features-" + tag), "--image", dir / "image.bin", "--bad", "4:2", "--bad", "3:18",
                              "--bad", "2:6,8", "--bad", "1:25,31", "--dump", dir / ("dump-" + tag), "--read-out",
                              dir / ("read-" + tag)});
    for (int socket = 1; socket <= 4; ++socket) {
        const std::string file = "/socket-" + std::to_string(socket) + ".bin";
        run.dump[size_t(socket)] = ReadFileBytes(dir / ("dump-" + tag) + file);
        if (socket != 2)
            run.read[size_t(socket)] = ReadFileBytes(dir / ("read-" + tag) + file);
    }
    return run;
}

// The command's output without the lines that name the scheme.
std::string WithoutSchemeLines(const std::string& out)
{
    // rfind with position 0 tests whether the line starts with the text, so a line that has it
    // further on is kept.
    std::istringstream in(out);
    std::string line, kept;
    while (std::getline(in, line))
        if (line.rfind("progsim: scheme ", 0) != 0 && line.rfind("log: Bad blocking scheme = ", 0) != 0)
            kept += line + "\n";
    return kept;
}

class CustomerJobCommand : public ::testing::TestWithParam<CustomerScheme> {};

} // namespace

TEST_P(CustomerJobCommand, TheDevicesHoldEachPartitionsDataAndSocketTwoIsRejected)
{
    const CustomerScheme& c = GetParam();
    TempDir dir;
    const std::vector<uint8_t> image = Image();
    WriteFileBytes(dir / "image.bin", image);
    const CommandRun run = RunScheme(dir, c.id, Features(c));
    const ProgsimOutcome& o = run.outcome;
    // One rejected socket is enough for status 1, although the other three pass.
    ASSERT_EQ(o.status, 1) << o.out << o.err;
    // The partition is given as an index from 0, so 1 means partition 2.
    const std::string line = ShortPartitionLine(c, 1, 2);
    // The last character of the log line is cut off and a line feed put in its place, so the match
    // covers a whole line of the output.
    EXPECT_NE(o.out.find("\nlog: " + line.substr(0, line.size() - 1) + "\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\n  power-up   socket 2: rejected for its bad blocks (see the event log)\n"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("\nread          pass        -           pass        pass\n"), std::string::npos) << o.out;

    // Harman V2 leaves the pages of partitions 5 and 6 behind their counts
    // in their last data blocks (logical 21 and 27) unwritten; they read
    // back erased.
    std::vector<uint8_t> held = image;
    // The page with the count's own number is still written. Partition 5 has its data from block
    // 18, so 3 * kPages + 10 is page 10 of block 21 and the erased part starts at page 11; for
    // partition 6 it is page 0 of block 27, and page 1 is the first erased.
    if (c.id == 221) {
        std::fill(PageAt(held, 21, 11), PageAt(held, 22, 0), 0xFF);
        std::fill(PageAt(held, 27, 1), PageAt(held, 28, 0), 0xFF);
    }
    for (int socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const std::set<uint32_t>& bad = kBad[size_t(socket)];
        const std::vector<uint8_t>& dump = run.dump[size_t(socket)];
        // Physical block to the logical block it holds, -1 for none. For socket 2 all stay at -1,
        // so its good blocks are expected blank: it was rejected before programming.
        std::vector<int64_t> holds(kBlocks, -1);
        if (socket != 2) {
            for (const Bounds& p : kSix) {
                uint32_t b = p.start;
                for (uint32_t l = p.start; l < p.start + p.length; ++l, ++b) {
                    // On socket 3 block 18 is bad, so logical blocks 18 to 21 lie on 19 to 22,
                    // still within the End of 23.
                    while (bad.count(b))
                        ++b;
                    ASSERT_LE(b, p.end);
                    holds[b] = l;
                }
            }
        }
        for (uint32_t b = 0; b < kBlocks; ++b) {
            // Nothing is expected of a bad block's contents.
            if (bad.count(b))
                continue;
            // The dump is indexed by physical block, the read-out by logical block, so the same
            // data is looked up at two different places.
            if (holds[b] >= 0) {
                EXPECT_TRUE(CommandBlockIs(dump, b, held, static_cast<uint32_t>(holds[b]))) << "block " << b;
                EXPECT_TRUE(CommandBlockIs(run.read[size_t(socket)], static_cast<uint32_t>(holds[b]), held,
                                    static_cast<uint32_t>(holds[b])))
                    << "logical block " << holds[b] << " read back";
            } else {
                EXPECT_TRUE(CommandBlockBlank(dump, b)) << "block " << b;
            }
        }
        if (socket != 2) {
            // These blocks are in no partition, so the image's data for them must not show up in
            // the read-out.
            for (uint32_t l : {30u, 31u})
                EXPECT_TRUE(CommandBlockBlank(run.read[size_t(socket)], l)) << "logical block " << l << " read";
        }
    }

    if (c.alias) {
        // The same features, image and bad blocks under scheme 26, so any difference comes from
        // the scheme number.
        const CommandRun qmp = RunScheme(dir, 26, Features(c));
        EXPECT_EQ(WithoutSchemeLines(o.out), WithoutSchemeLines(qmp.outcome.out));
        // The filter removes this line from both outputs, so the name is checked by itself.
        EXPECT_NE(o.out.find("\nlog: Bad blocking scheme = " + std::string(c.name) + "\n"), std::string::npos);
        for (int socket = 1; socket <= 4; ++socket) {
            EXPECT_TRUE(run.dump[size_t(socket)] == qmp.dump[size_t(socket)]) << "socket " << socket;
            EXPECT_TRUE(run.read[size_t(socket)] == qmp.read[size_t(socket)]) << "socket " << socket;
        }
    }
}

// Names each case after its scheme, such as "Id190". GoogleTest needs these names to be unique, so
// no scheme may be listed twice.
INSTANTIATE_TEST_SUITE_P(Schemes, CustomerJobCommand, ::testing::ValuesIn(CustomerSchemes()),
                         [](const auto& info) { return "Id" + std::to_string(info.param.id); });
