// The job command for the customer schemes with pages or mappings of their
// own: a features file of the QMP table, one progsim run on four sockets,
// and each socket's dump by page.
//
//   TempDir dir;
//   const CommandDumps d = RunCommand(dir, 237, QmpFeatures({{0, 13, 10}}, true),
//                                     {"--blocks", "32", "--bad", "2:3"});
//   ASSERT_EQ(d.outcome.status, 0) << d.outcome.out << d.outcome.err;
//   EXPECT_EQ(DumpPage(d.dump[2], 0, 3), ...);      // by socket number
#pragma once

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "support/CommandJobImage.h"
#include "support/PartitionTables.h"
#include "support/ProgsimProcess.h"
#include "support/TempDir.h"

// "QMP Partition n Start/End/Length" (and Attribute 0) of partitions 1 to
// 16, those not given unused; then the extra lines.
inline std::string QmpFeatures(const std::vector<PartitionBounds>& parts, bool attribute,
                               const std::string& extra = "")
{
    std::ostringstream f;
    for (uint32_t n = 1; n <= 16; ++n) {
        const PartitionBounds b = n <= parts.size() ? parts[n - 1] : PartitionBounds{~0u, ~0u, ~0u};
        const std::string p = "QMP Partition " + std::to_string(n) + " ";
        f << p << "Start=" << b.start << "\n" << p << "End=" << b.end << "\n" << p << "Length=" << b.length << "\n";
        if (attribute)
            f << p << "Attribute=0\n";
    }
    f << extra;
    return f.str();
}

struct CommandDumps {
    ProgsimOutcome outcome;
    std::array<std::vector<uint8_t>, 5> dump; // by socket number; empty when none was written
};

// progsim with the scheme, the features file, the image and `args`, each
// socket's device dumped.
inline CommandDumps RunCommand(const TempDir& dir, uint32_t scheme, const std::string& features,
                               const std::vector<uint8_t>& image, std::vector<std::string> args)
{
    WriteFileBytes(dir / "features.txt", std::vector<uint8_t>(features.begin(), features.end()));
    WriteFileBytes(dir / "image.bin", image);
    args.insert(args.end(), {"--scheme", std::to_string(scheme), "--features", dir / "features.txt", "--image",
                             dir / "image.bin", "--dump", dir / "dump"});
    CommandDumps d;
    d.outcome = RunProgsim(args);
    for (int socket = 1; socket <= 4; ++socket)
        d.dump[size_t(socket)] = ReadFileBytes(dir / ("dump/socket-" + std::to_string(socket) + ".bin"));
    return d;
}

// Page `page` of block `block` of a dump that starts at block `first`.
inline std::vector<uint8_t> DumpPage(const std::vector<uint8_t>& dump, uint32_t block, uint32_t page,
                                     uint32_t first = 0)
{
    const size_t at = (block - first) * kCommandBlock + page * kCommandPage;
    if (block < first || dump.size() < at + kCommandPage)
        return {};
    return std::vector<uint8_t>(dump.begin() + static_cast<std::ptrdiff_t>(at),
                                dump.begin() + static_cast<std::ptrdiff_t>(at + kCommandPage));
}

// Page `page` of image block `block`.
inline std::vector<uint8_t> ImagePageOf(const std::vector<uint8_t>& image, uint32_t block, uint32_t page)
{
    return DumpPage(image, block, page);
}

// Every page of dump block `block` is image block `image_block`'s.
inline bool DumpBlockIs(const std::vector<uint8_t>& dump, uint32_t block, const std::vector<uint8_t>& image,
                        uint32_t image_block, uint32_t first = 0)
{
    for (uint32_t p = 0; p < kCommandPages; ++p)
        if (DumpPage(dump, block, p, first) != ImagePageOf(image, image_block, p))
            return false;
    return true;
}
