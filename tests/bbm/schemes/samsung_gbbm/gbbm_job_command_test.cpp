// The GBBM 2.2 schemes through the job command, as their users run them: four
// sockets of 32 blocks with factory bad blocks in the locked area, the
// unlocked area and the RBA (a control-block position among them), the
// partition and EPIA settings in a features file; each socket's device dump
// and read-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/Gbbm22Plan.h"
#include "support/CommandJobImage.h"
#include "support/ProgsimProcess.h"
#include "support/TempDir.h"

// Writes one image and one features file, then runs the command once for each scheme against the
// same expectations. The dump is checked by device block, where a user block may sit on a
// replacement, and the read-out by image block, so the two need different lookups for the same
// data.
TEST(GbbmJobCommand, DevicesAndReadOutsHoldUserBlocksAndControlPages)
{
    using namespace gbbm22;
    TempDir dir;
    const std::vector<uint8_t> image = CommandJobImage(32);
    WriteFileBytes(dir / "image.bin", image);
    std::ostringstream f;
    for (const auto& [name, value] : Features())
        f << name << "=" << value << "\n";
    for (const auto& [name, text] : TextFeatures())
        f << name << "=" << text << "\n";
    const std::string features = f.str();
    WriteFileBytes(dir / "features.txt", std::vector<uint8_t>(features.begin(), features.end()));
    for (const char* scheme : {"95", "112"}) {
        SCOPED_TRACE(std::string("scheme ") + scheme);
        // Output paths carry the scheme number, so the second run can't be checked against files
        // left by the first.
        const std::string dump = dir / (std::string("dump-") + scheme);
        const std::string read = dir / (std::string("read-") + scheme);
        std::vector<std::string> args = {"--blocks", "32", "--scheme", scheme, "--features", dir / "features.txt",
                                         "--image", dir / "image.bin", "--dump", dump, "--read-out", read};
        std::array<std::set<uint32_t>, 4> bad;
        for (int s = 0; s < 4; ++s)
            bad[size_t(s)] = kPlans[s].bad;
        for (const std::string& a : BadBlockArguments(bad))
            args.push_back(a);
        const ProgsimOutcome o = RunProgsim(args);
        // A failed run ends the test here, since the checks below need the files it writes.
        ASSERT_EQ(o.status, 0) << o.out << o.err;
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE("socket index " + std::to_string(s));
            // File numbers run against the socket index: index 0 is socket-4.bin and index 3 is
            // socket-1.bin.
            const std::string file = "/socket-" + std::to_string(4 - s) + ".bin";
            const std::vector<uint8_t> device = ReadFileBytes(dump + file);
            const std::vector<uint8_t> back = ReadFileBytes(read + file);
            for (uint32_t l = 0; l < kUserBlocks; ++l) {
                EXPECT_TRUE(CommandBlockIs(device, UserBlock(s, l), image, l)) << "user block " << l;
                EXPECT_TRUE(CommandBlockIs(back, l, image, l)) << "read of user block " << l;
            }
            // Reading stops before the control blocks, so the rest of the read-out must be blank
            // although the device holds data there.
            for (uint32_t l = kUserBlocks; l < 32; ++l)
                EXPECT_TRUE(CommandBlockBlank(back, l)) << "read of block " << l;
            // One slot for each page of the 32 blocks, at block * kCommandPages + page. A slot
            // left empty marks a page with no expected content.
            std::vector<std::vector<uint8_t>> control(32 * kCommandPages);
            for (const PageOnDevice& p : ControlPages(s))
                control[p.block * kCommandPages + p.page] = p.bytes;
            // Goes through every page of each control block, not just the listed ones, so a stray
            // write to another page fails too.
            for (uint32_t c : kPlans[s].control) {
                for (uint32_t p = 0; p < kCommandPages; ++p) {
                    const auto at = device.begin() + std::ptrdiff_t((c * kCommandPages + p) * kCommandPage);
                    const std::vector<uint8_t> got(at, at + std::ptrdiff_t(kCommandPage));
                    const std::vector<uint8_t>& want = control[c * kCommandPages + p];
                    // An empty slot means the page must still be erased.
                    EXPECT_EQ(got, want.empty() ? xsr::Erased(kCommandPage) : want) << "block " << c << " page " << p;
                }
            }
        }
    }
}
