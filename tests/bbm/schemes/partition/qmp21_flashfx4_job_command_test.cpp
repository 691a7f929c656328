// "Qualcomm V2.1 FlashFXPro 4" (279) through the job command on 512 blocks
// of this device: three QMP partitions (0-39, 40-119, 120-199) and from 256
// the FlashFX volume, with bad blocks in the partitions and the volume and
// the volume's top two blocks bad on one socket (its maps move). Each
// partition's data where inner 115 maps them, the volume's where inner 210
// places them, the map pages with the FlashFX marker, everything else
// erased, the gap's blocks included; the module gives every host buffer and
// pool entry back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bbm/schemes/datalight/DatalightCodes.h"
#include "support/CommandJobImage.h"
#include "support/ProgsimProcess.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kBlocks = 512, kFirst = 256, kMapBlock = 506;

struct Partition {
    uint32_t start, end, length;
};
const Partition kPartitions[4] = {{0, 39, 36}, {40, 119, 72}, {120, 199, 72}, {256, 511, 250}};

Bytes PageAt(const Bytes& bytes, uint32_t block, uint32_t page)
{
    const size_t at = (size_t(block) * kCommandPages + page) * kCommandPage;
    return Bytes(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + kCommandPage));
}

// 210's map page of the volume (256 blocks, R 6, 250 user blocks; the
// counted fields with odd parity in their top bit) with its
// status byte and one record pair, then the composite's marker.
Bytes MapPage(int copy, const std::map<uint32_t, uint32_t>& entries)
{
    Bytes page(kCommandPage, 0xFF);
    const uint8_t head[32] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0xFA, 0x00, 0x00, 0x80, 0x11, 0x80,
                              0x00, 0x00, 0xFA, 0x00, 0x00, 0x80, 0x11, 0x80, 0x00, 0x08, 0xFF, 0xFF, 0x06, 0x80,
                              0x06, 0x80, 0xFF, 0xFF};
    std::copy_n(head, 32, page.begin());
    if (copy)
        page[14] = page[15] = 0xFF;
    for (const auto& [k, v] : entries)
        for (int i = 0; i < 4; ++i)
            page[32 + 4 * k + i] = static_cast<uint8_t>(v >> (8 * i));
    uint8_t record[3];
    DclEccRecord(DclEccGenerate(page.data(), 512), record);
    std::copy_n(record, 3, page.begin() + 2048 + 12);
    std::copy_n(record, 3, page.begin() + 2048 + 8);
    const uint8_t marker[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
    std::copy_n(marker, 8, page.begin() + 2048);
    return page;
}

} // namespace

TEST(QmpFx4JobCommand, PartitionsVolumeAndMapsOnEverySocket)
{
    TempDir dir;
    std::ostringstream f;
    f << "QMP Max Partitions=4\nQMP Data Offset=0\n";
    for (uint32_t i = 0; i < 4; ++i)
        f << "QMP Partition " << i << " Start=" << kPartitions[i].start << "\nQMP Partition " << i
          << " End=" << kPartitions[i].end << "\nQMP Partition " << i << " Length=" << kPartitions[i].length << "\n";
    const std::string features = f.str();
    WriteFileBytes(dir / "features", Bytes(features.begin(), features.end()));
    const Bytes image = CommandJobImage(kBlocks);
    WriteFileBytes(dir / "image.bin", image);
    const ProgsimOutcome o =
        RunProgsim({"--blocks", std::to_string(kBlocks), "--scheme", "279", "--features", dir / "features", "--fpga",
                    "accelerated", "--ops", "erase,program,verify", "--image", dir / "image.bin", "--bad", "4:10",
                    "--bad", "3:150,300", "--bad", "2:510,511", "--bad", "1:41,400", "--dump", dir / "dump"});
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("\nlog: m_FXstartBlock= #256 \n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\nlog: Bad blocking scheme = Qualcomm Multiple Partition v2.1\n"), std::string::npos);
    EXPECT_NE(o.out.find("\nlog: Bad blocking scheme = Datalight FlashFX Pro 4.1\n"), std::string::npos);

    struct Socket {
        int number;
        std::set<uint32_t> bad;
        std::map<uint32_t, uint32_t> volume_replacements; // composite logical -> physical
        uint32_t copy0;
        std::map<uint32_t, uint32_t> entries;
    };
    const uint32_t mc = 0x7FFFFFFF, fe = 0x7FFFFFFE, rep = 0x80000000;
    const Socket sockets[] = {
        {4, {10}, {}, 510, {{0, mc}, {1, mc}}},
        {3, {150, 300}, {{300, 509}}, 510, {{0, mc}, {1, mc}, {2, rep + 44}}},
        {2, {510, 511}, {}, 508, {{0, fe}, {1, fe}, {2, mc}, {3, mc}}},
        {1, {41, 400}, {{400, 509}}, 510, {{0, mc}, {1, mc}, {2, rep + 144}}},
    };
    for (const Socket& s : sockets) {
        SCOPED_TRACE("socket " + std::to_string(s.number));
        const Bytes dump = ReadFileBytes(dir / "dump" + "/socket-" + std::to_string(s.number) + ".bin");
        std::vector<int64_t> holds(kBlocks, -1);
        // The partitions: each data block on the next good block.
        for (int i = 0; i < 3; ++i) {
            uint32_t phys = kPartitions[i].start;
            for (uint32_t l = kPartitions[i].start; l < kPartitions[i].start + kPartitions[i].length; ++l, ++phys) {
                while (s.bad.count(phys))
                    ++phys;
                holds[phys] = l;
            }
        }
        // The volume: each block in its own place or its replacement.
        for (uint32_t l = kFirst; l < kMapBlock; ++l) {
            auto it = s.volume_replacements.find(l);
            holds[it == s.volume_replacements.end() ? l : it->second] = l;
        }
        for (uint32_t b = 0; b < kBlocks; ++b) {
            if (b == s.copy0 || b == s.copy0 + 1 || s.bad.count(b))
                continue;
            if (holds[b] >= 0)
                EXPECT_TRUE(CommandBlockIs(dump, b, image, uint32_t(holds[b]))) << "block " << b << " holds " << holds[b];
            else
                EXPECT_TRUE(CommandBlockBlank(dump, b)) << "block " << b;
        }
        // The map blocks: page 0 the map page with the marker, the other
        // pages the image's of the logical map blocks.
        for (int copy : {0, 1}) {
            const uint32_t phys = s.copy0 + uint32_t(copy);
            EXPECT_EQ(PageAt(dump, phys, 0), MapPage(copy, s.entries)) << copy;
            for (uint32_t p = 1; p < kCommandPages; p += 21)
                EXPECT_EQ(PageAt(dump, phys, p), PageAt(image, kMapBlock + uint32_t(copy), p)) << copy << " " << p;
        }
    }
}
